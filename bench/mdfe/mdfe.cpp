// The MDF-e's two figures, for a manifest carrying 500 NF-e:
// - building, signing and validating it in process (its modal checked against its
//   own schema too), per document, beside signing the same XML with the xmlsec1
//   command-line tool (a process per document); aim: at least 10 times faster;
// - the authorisation round trip through the simulated authority on loopback (the
//   client's schema check, the compressed SOAP POST over mutual TLS, the
//   authority's checks and signed protocol, the client's reading of the answer, its
//   check of the protocol's signature and the mdfeProc), beside a bare HTTPS POST
//   of the same bytes by the curl tool to a server that only answers the same
//   answer bytes, both on a new connection per document; aim: at most 1.5 times.
// Each pair is timed in alternating turns so that the load of the shared machine
// weighs on both alike; the signing figures are the fastest round. Prints the
// figures and their ratios; asserts nothing.
//     build/bench/bench_mdfe [rounds]
#include "bench/support/BareSoapPost.h"
#include "platform/fiscal/MdfeDocument.h"
#include "platform/fiscal/SchemaValidator.h"
#include "platform/fiscal/XmlSigner.h"
#include "platform/fiscal/sim/testsupport/SimTestBed.h"
#include "platform/fiscal/testsupport/TestDocuments.h"
#include "platform/fiscal/ws/MdfeWebServices.h"
#include "platform/fiscal/ws/SoapEnvelope.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kNfes = 500;

void Write(const QString& path, const QByteArray& data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

void Run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    QTemporaryDir dir;
    SimTestBed bed(dir.path());
    bed.start();
    const XmlSigner signer(*bed.companyCertificate());
    const MdfeDocument doc = TestDocuments::mdfe(kNfes, bed.companyCnpj(), 1);

    // Warm-up: the schemas are compiled once per process.
    const QByteArray signedXml = signer.sign(doc.toXml());
    if (!SchemaValidator::validate(signedXml).isEmpty()) {
        std::fprintf(stderr, "the benchmark manifest does not validate\n");
        return 1;
    }

    // The same document with an empty signature template, as xmlsec1 --sign wants it.
    QString templ = QString::fromUtf8(signedXml);
    for (const char* element : {"DigestValue", "SignatureValue", "X509Certificate"})
        templ.replace(QRegularExpression(QStringLiteral("<%1>[^<]*</%1>").arg(QLatin1String(element))),
                      QStringLiteral("<%1></%1>").arg(QLatin1String(element)));
    const QString in = dir.filePath(QStringLiteral("template.xml"));
    Write(in, templ.toUtf8());
    const QStringList signArgs{QStringLiteral("--sign"), QStringLiteral("--pkcs12"), bed.companyPkcs12(),
                               QStringLiteral("--pwd"), bed.companyPassword(), QStringLiteral("--id-attr:Id"),
                               QStringLiteral("http://www.portalfiscal.inf.br/mdfe:infMDFe"), QStringLiteral("--output"),
                               dir.filePath(QStringLiteral("signed.xml")), in};

    std::vector<double> ours;
    std::vector<double> tool;
    QElapsedTimer t;
    for (int round = 0; round < rounds; ++round) {
        t.start();
        for (int i = 0; i < 5; ++i) {
            if (!SchemaValidator::validate(signer.sign(doc.toXml())).isEmpty())
                return 1;
        }
        ours.push_back(double(t.nsecsElapsed()) / 1e6 / 5);
        t.start();
        Run(QStringLiteral("xmlsec1"), signArgs);
        tool.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    const double oursMs = *std::min_element(ours.begin(), ours.end());
    const double toolMs = *std::min_element(tool.begin(), tool.end());

    // The round trip: manifests numbered apart, signed before the clock starts.
    const int documents = rounds * 2;
    QList<QByteArray> manifests;
    for (int i = 0; i < documents + 1; ++i)
        manifests << signer.sign(TestDocuments::mdfe(kNfes, bed.companyCnpj(), 100 + i).toXml());
    {
        MdfeWebServices ws(bed.clientConfig(58));
        ws.authorise(manifests.takeLast());
    }
    const auto table = bed.authority().endpoints();
    const EndpointTable::Endpoint& endpoint =
        table->require(58, QStringLiteral("SVRS"), TaxEnvironment::Homologation, NfeService::SyncAuthorisation);
    const QByteArray envelope = SoapEnvelope::wrapCompressed(endpoint, manifests.first(), 35);
    BareSoapPost bare(bed, dir.path(), SoapEnvelope::contentType(endpoint), envelope);
    qint64 tripNs = 0;
    qint64 bareNs = 0;
    for (int i = 0; i < documents; ++i) {
        t.start();
        MdfeWebServices ws(bed.clientConfig(58));
        const AuthorisationResult r = ws.authorise(manifests.at(i));
        tripNs += t.nsecsElapsed();
        if (r.protocols.isEmpty() || !r.protocols.first().authorised() || r.protocols.first().nfeProc.isEmpty()) {
            std::fprintf(stderr, "manifest %d not authorised: %s\n", i, qPrintable(r.batch.text()));
            return 1;
        }
        if (!bare.hasReply()) {
            bare.setReply(SoapEnvelope::wrapAnswer(endpoint, r.answerXml));
            bare.post(); // curl's own first start
        }
        t.start();
        bare.post();
        bareNs += t.nsecsElapsed();
    }
    const double trip = double(tripNs) / 1e6 / documents;
    const double bareMs = double(bareNs) / 1e6 / documents;

    std::printf("MDF-e with %d NF-e, %lld bytes signed, %lld bytes compressed in the request\n", kNfes,
                qlonglong(signedXml.size()), qlonglong(envelope.size()));
    std::printf("build + sign + validate in process: %8.3f ms per document (fastest of %d rounds)\n", oursMs, rounds);
    std::printf("sign with the xmlsec1 tool:         %8.3f ms per document (fastest of %d rounds)\n", toolMs, rounds);
    std::printf("ratio xmlsec1 / ours: %.1f (aim: at least 10)\n", toolMs / oursMs);
    std::printf("authorisation round trip through the simulated authority: %8.2f ms per document\n", trip);
    std::printf("bare HTTPS POST of the same bytes with curl:              %8.2f ms per document\n", bareMs);
    std::printf("ratio round trip / bare POST: %.2f (aim: at most 1.5)\n", trip / bareMs);
    return 0;
}
