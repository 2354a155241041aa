// Times the authorisation round trip of one NF-e with 50 items through the
// simulated authority on loopback: the client's schema check, the SOAP POST over
// mutual TLS, the authority's schema check, signature check and signed protocol,
// the client's reading of the answer, its check of the protocol's signature and
// the nfeProc. Set beside a bare HTTPS POST of the same bytes, with the same
// client certificate, made by the curl command-line tool to a server that only
// answers the same answer bytes. Both open a new connection per document, as a
// program that sends now and then does. Prints the figures and the ratio (aim: at
// most 1.5); asserts nothing. Documents are signed before the clock starts.
//     build/bench/bench_fiscal_roundtrip [documents]
#include "bench/support/BareSoapPost.h"
#include "platform/fiscal/NfeXmlWriter.h"
#include "platform/fiscal/XmlSigner.h"
#include "platform/fiscal/sim/testsupport/SimTestBed.h"
#include "platform/fiscal/testsupport/TestDocuments.h"
#include "platform/fiscal/ws/NfeMessages.h"
#include "platform/fiscal/ws/NfeWebServices.h"
#include "platform/fiscal/ws/SoapEnvelope.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

QByteArray signedDocument(const SimTestBed& bed, qint64 number)
{
    NfeDocument doc = TestDocuments::nfe(50, bed.companyCnpj(), number);
    doc.ide.dhEmi = QDateTime::currentDateTime();
    return XmlSigner(*bed.companyCertificate()).sign(NfeXmlWriter::write(doc), QStringLiteral("infNFe"));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int documents = argc > 1 ? std::atoi(argv[1]) : 40;
    QTemporaryDir dir;
    SimTestBed bed(dir.path());
    bed.start();

    QList<QByteArray> nfes;
    for (int i = 0; i < documents + 1; ++i)
        nfes << signedDocument(bed, 1000 + i);

    // Warm-up: the schemas are compiled and the tables read once per process.
    {
        NfeWebServices ws(bed.clientConfig());
        ws.authorise({nfes.takeLast()}, 1, true);
    }

    // The baseline: the same request bytes, posted by curl to a server that only
    // answers the authority's answer bytes.
    const auto table = bed.authority().endpoints();
    const EndpointTable::Endpoint& endpoint =
        table->require(55, QStringLiteral("SP"), TaxEnvironment::Homologation, NfeService::Authorisation);
    const QByteArray envelope = SoapEnvelope::wrap(endpoint, NfeMessages::authorisationRequest(1, true, {nfes.first()}));
    BareSoapPost bare(bed, dir.path(), SoapEnvelope::contentType(endpoint), envelope);
    QByteArray reply;

    // One of each in turn, so that the load of a shared machine falls on both alike.
    qint64 oursNs = 0;
    qint64 bareNs = 0;
    QElapsedTimer clock;
    for (int i = 0; i < documents; ++i) {
        clock.start();
        NfeWebServices ws(bed.clientConfig());
        const AuthorisationResult r = ws.authorise({nfes.at(i)}, i + 2, true);
        oursNs += clock.nsecsElapsed();
        if (r.protocols.isEmpty() || !r.protocols.first().authorised() || r.protocols.first().nfeProc.isEmpty()) {
            std::fprintf(stderr, "document %d not authorised: %s\n", i, qPrintable(r.batch.text()));
            return 1;
        }
        if (reply.isEmpty()) {
            reply = SoapEnvelope::wrapAnswer(endpoint, r.answerXml);
            bare.setReply(reply);
            bare.post(); // curl's own first start
        }
        clock.start();
        bare.post();
        bareNs += clock.nsecsElapsed();
    }
    const double ours = double(oursNs) / 1e6 / documents;
    const double bareMs = double(bareNs) / 1e6 / documents;

    std::printf("NF-e with 50 items, %d documents, request %lld bytes, answer %lld bytes\n", documents,
                qlonglong(envelope.size()), qlonglong(reply.size()));
    std::printf("authorisation round trip through the simulated authority: %8.2f ms per document\n", ours);
    std::printf("bare HTTPS POST of the same bytes with curl:              %8.2f ms per document\n", bareMs);
    std::printf("ratio round trip / bare POST: %.2f (aim: at most 1.5)\n", ours / bareMs);
    return 0;
}
