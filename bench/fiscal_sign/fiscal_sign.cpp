// Builds, signs and validates an NF-e with 50 items, as an invoice is sent, and
// times it per document beside signing the same XML with the xmlsec1 command-line
// tool (a process per document, the way a shell script would sign). The two are
// timed in alternating rounds and each figure is its fastest round, as the other
// benchmarks take the best of their runs, so that load on the shared machine
// weighs on neither alone. Prints the figures
// and their ratio; the aim is at least 10 times faster. Asserts nothing.
//     build/bench/bench_fiscal_sign [rounds]
#include "platform/fiscal/NfeXmlWriter.h"
#include "platform/fiscal/SchemaValidator.h"
#include "platform/fiscal/XmlSigner.h"
#include "platform/fiscal/testsupport/TestDocuments.h"
#include "platform/fiscal/testsupport/TestSigner.h"

#include <QCoreApplication>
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

constexpr int kItems = 50;
constexpr int kDocumentsPerRound = 40;
constexpr int kToolRunsPerRound = 2;

double Fastest(const std::vector<double>& v)
{
    return *std::min_element(v.begin(), v.end());
}

void Write(const QString& path, const QByteArray& data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    QTemporaryDir dir;
    const TestSigner signing(dir.path());
    const QString& pfx = signing.pfxPath;
    const XmlSigner signer(signing.certificate);
    const NfeDocument doc = TestDocuments::nfe(kItems);

    // Warm-up: the schemas are compiled once per process.
    const QByteArray signedXml = signer.sign(NfeXmlWriter::write(doc));
    if (!SchemaValidator::validate(signedXml).isEmpty()) {
        std::fprintf(stderr, "the benchmark document does not validate\n");
        return 1;
    }

    // The same document with an empty signature template, as xmlsec1 --sign wants it.
    QString templ = QString::fromUtf8(signedXml);
    for (const char* element : {"DigestValue", "SignatureValue", "X509Certificate"})
        templ.replace(QRegularExpression(QStringLiteral("<%1>[^<]*</%1>").arg(QLatin1String(element))),
                      QStringLiteral("<%1></%1>").arg(QLatin1String(element)));
    const QString in = dir.path() + QStringLiteral("/template.xml");
    const QString out = dir.path() + QStringLiteral("/signed.xml");
    Write(in, templ.toUtf8());
    const QStringList args{QStringLiteral("--sign"), QStringLiteral("--pkcs12"), pfx, QStringLiteral("--pwd"),
                           QStringLiteral("1234"), QStringLiteral("--id-attr:Id"),
                           QStringLiteral("http://www.portalfiscal.inf.br/nfe:infNFe"), QStringLiteral("--output"), out, in};

    const QByteArray unsignedXml = NfeXmlWriter::write(doc);
    std::vector<double> ours;
    std::vector<double> signOnly;
    std::vector<double> tool;
    qint64 bytes = 0;
    QElapsedTimer t;
    for (int round = 0; round < rounds; ++round) {
        // A few untimed documents bring the caches back after the tool's process.
        for (int i = 0; i < 3; ++i)
            SchemaValidator::validate(signer.sign(NfeXmlWriter::write(doc)));
        t.start();
        for (int i = 0; i < kDocumentsPerRound; ++i) {
            const QByteArray xml = signer.sign(NfeXmlWriter::write(doc));
            if (!SchemaValidator::validate(xml).isEmpty())
                return 1;
            bytes = xml.size();
        }
        ours.push_back(double(t.nsecsElapsed()) / 1e6 / kDocumentsPerRound);
        t.start();
        for (int i = 0; i < kDocumentsPerRound; ++i)
            signer.sign(unsignedXml);
        signOnly.push_back(double(t.nsecsElapsed()) / 1e6 / kDocumentsPerRound);
        t.start();
        for (int i = 0; i < kToolRunsPerRound; ++i) {
            QProcess p;
            p.start(QStringLiteral("xmlsec1"), args);
            if (!p.waitForFinished(60000) || p.exitCode() != 0) {
                std::fprintf(stderr, "xmlsec1 failed: %s\n", p.readAllStandardError().constData());
                return 1;
            }
        }
        tool.push_back(double(t.nsecsElapsed()) / 1e6 / kToolRunsPerRound);
    }
    const double oursMs = Fastest(ours);
    const double signMs = Fastest(signOnly);
    const double toolMs = Fastest(tool);

    std::printf("NF-e with %d items, %lld bytes signed; %d rounds of %d documents and %d tool runs\n", kItems,
                static_cast<long long>(bytes), rounds, kDocumentsPerRound, kToolRunsPerRound);
    std::printf("build + sign + validate in process: %8.3f ms per document (fastest round)\n", oursMs);
    std::printf("sign with the xmlsec1 tool:         %8.3f ms per document (fastest round)\n", toolMs);
    std::printf("ratio xmlsec1 / ours: %.1f (aim: at least 10)\n", toolMs / oursMs);
    std::printf("of which signing alone: %8.3f ms per document, ratio xmlsec1 / signing %.1f\n", signMs,
                toolMs / signMs);
    return 0;
}
