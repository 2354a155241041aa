// The web-service client against the simulated authority on loopback: every
// service, the proc documents it assembles, the checks made before a request leaves
// and the recovery of lost answers without a second number.
#include "platform/fiscal/sim/testsupport/GTestQtPrinters.h"
#include "platform/fiscal/CertificateStore.h"
#include "platform/fiscal/NfeXmlWriter.h"
#include "platform/fiscal/SchemaValidator.h"
#include "platform/fiscal/XmlSigner.h"
#include "platform/fiscal/sim/testsupport/SampleNfe.h"
#include "platform/fiscal/sim/testsupport/SimTestBed.h"
#include "platform/fiscal/testsupport/TestDocuments.h"
#include "platform/fiscal/ws/NfeWebServices.h"
#include "platform/fiscal/ws/ProcAssembly.h"
#include "platform/fiscal/ws/SoapEnvelope.h"
#include "platform/testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

using Kind = FiscalServiceError::Kind;
using Outcome = NfeDelivery::Outcome;

// All tests of the suite share one simulated authority, whose settings go back to their defaults
// before each test. A test changes bed->config() first, then calls start(), and only then creates
// a client. Document numbers differ from test to test, which also keeps the keys easy to tell
// apart in a failure message.
class WebServicesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { bed = new SimTestBed(TestEnv::newDir(QStringLiteral("ws-sim"))); }
    static void TearDownTestSuite()
    {
        delete bed;
        bed = nullptr;
    }
    void SetUp() override { bed->resetConfig(); }

    // Starts the authority with the settings the test made.
    void start() { bed->start(); }

    // Builds a client for the bed's authority, optionally with another certificate for the
    // connection. That certificate is separate from the one a document is signed with, and some
    // tests depend on the two being different. The log callback writes into this fixture, so a
    // client must not outlive its test.
    std::unique_ptr<NfeWebServices> client(int model = 55, std::shared_ptr<const SigningCertificate> cert = nullptr)
    {
        NfeServiceConfig c = bed->clientConfig(model);
        if (cert)
            c.certificate = cert;
        c.timeoutMs = 5000; // the time-out case waits this long; everything else answers at once
        c.log = [this](const QString& line) { logLines << line; };
        auto ws = std::make_unique<NfeWebServices>(c);
        // Replaces the waiting between attempts with nothing, so that tests which poll a receipt
        // or send again finish at once.
        ws->setPause([](int) {});
        return ws;
    }

    // Signs the infNFe element of the document. Content changed before this call is covered by the
    // signature; content changed afterwards breaks it.
    static QByteArray sign(const QByteArray& xml, const SigningCertificate& cert)
    {
        return XmlSigner(cert).sign(xml, QStringLiteral("infNFe"));
    }
    QByteArray signedNfe(const SampleNfe& sample) { return sign(sample.xml(), *bed->companyCertificate()); }

    // Returns the messages instead of a yes or no, so that a comparison with an empty list prints
    // what the schema objected to.
    static QStringList schemaFailures(const QByteArray& xml, const char* schema)
    {
        QStringList out;
        for (const SchemaFailure& f : SchemaValidator::validate(xml, QString::fromLatin1(schema)))
            out << f.message;
        return out;
    }

    // Counts the documents the authority holds under one number of series 1, whatever their keys
    // are. A result of 1 is the proof that a retry did not produce a second document for the same
    // number.
    int documentsNumbered(int number, int model = 55) const
    {
        return int(bed->authority().state().documentsNumbered(bed->companyCnpj(), model, 1, number).size());
    }

    // Fills in what every event type needs. Fields of a particular type, such as the justification
    // or the text of a correction, are added by the caller.
    NfeEvent event(const char* type, const QString& key, int sequence = 1) const
    {
        NfeEvent e;
        e.tpEvento = QString::fromLatin1(type);
        e.chNFe = key;
        e.CNPJ = bed->companyCnpj();
        e.dhEvento = QDateTime::currentDateTime();
        e.nSeqEvento = sequence;
        return e;
    }
    // A cancellation must quote the protocol number under which the document was authorised; the
    // authority compares the two.
    NfeEvent cancellation(const QString& key, const QString& protocol, int sequence = 1) const
    {
        NfeEvent e = event(NfeEvent::Cancellation, key, sequence);
        e.nProt = protocol;
        e.xJust = QStringLiteral("Cancelamento por erro na digitação do pedido");
        return e;
    }

    static SimTestBed* bed;
    QStringList logLines;
};

SimTestBed* WebServicesTest::bed = nullptr;

// Codes 108 and 109 come back as ordinary results of the kind ServiceDown and do not raise, so a
// caller has to look at inOperation().
TEST_F(WebServicesTest, StatusAnswersInOperationAndPausedServices)
{
    start();
    auto ws = client();
    const ServiceStatusResult up = ws->status();
    EXPECT_TRUE(up.inOperation());
    EXPECT_EQ(up.status.kind, StatusKind::ServiceUp);
    EXPECT_EQ(up.cUF, 35);

    for (auto [fault, code] : {std::pair{SimFault::Kind::Pause108, 108}, std::pair{SimFault::Kind::Pause109, 109}}) {
        // The last value is how often the fault strikes. With 1 it hits only the next status
        // request, so each turn of the loop sees its own code and the final request is answered
        // normally.
        bed->authority().addFault({fault, QStringLiteral("status"), 1});
        const ServiceStatusResult down = ws->status();
        EXPECT_FALSE(down.inOperation());
        EXPECT_EQ(down.status.cStat, code);
        EXPECT_EQ(down.status.kind, StatusKind::ServiceDown);
    }
    EXPECT_TRUE(ws->status().inOperation()) << "a fault strikes only as often as it was told";
}

TEST_F(WebServicesTest, SynchronousAuthorisationAssemblesAValidNfeProc)
{
    start();
    auto ws = client();
    SampleNfe sample;
    sample.number = 10;
    const QByteArray nfe = signedNfe(sample);

    const AuthorisationResult r = ws->authorise({nfe}, 1, true);
    // The batch has a status of its own, separate from that of each document in it: 104 says that
    // the batch was processed, and the protocol says what became of the document.
    EXPECT_EQ(r.batch.cStat, 104);
    ASSERT_EQ(r.protocols.size(), 1);
    const NfeProtocol& p = r.protocols.first();
    EXPECT_TRUE(p.authorised());
    EXPECT_EQ(p.chNFe, sample.key());
    EXPECT_EQ(p.nProt.size(), 15);
    // The digest in the protocol ties the authority's answer to exactly these signed bytes; a
    // later test shows what happens when they differ.
    EXPECT_EQ(p.digVal, ProcAssembly::SignatureDigest(nfe));
    ASSERT_FALSE(p.nfeProc.isEmpty());
    EXPECT_TRUE(p.nfeProc.contains(nfe)) << "the signed bytes are stored as they were sent";
    EXPECT_EQ(schemaFailures(p.nfeProc, "procNFe_v4.00.xsd"), QStringList());

    // xmllint, on its own, agrees that the stored document is a valid nfeProc.
    const QString file = QDir(TestEnv::newDir(QStringLiteral("proc"))).filePath(QStringLiteral("proc.xml"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(p.nfeProc);
    f.close();
    const QString schemas = QStringLiteral(TIVRA_SCHEMA_DIR);
    QProcess lint;
    // Runs the external tool against the same schema as a second opinion on the project's own
    // validator. The test therefore needs xmllint on the path, and fails at the wait below if it
    // cannot be started.
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--schema"),
                                           schemas + QStringLiteral("/procNFe_v4.00.xsd"), file});
    ASSERT_TRUE(lint.waitForFinished(60000));
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().constData();

    EXPECT_EQ(documentsNumbered(10), 1);
}

// Uses documents far fuller than the small sample, one for each model, to show that what the
// writer produces passes signing, validation, authorisation and assembly.
TEST_F(WebServicesTest, FullDocumentsOfBothModelsAreAuthorised)
{
    // The test document carries every tax group the writer knows, of both regimes
    // at once; the authority's regime rule is not what this is about.
    bed->config().regimeRules = false;
    start();
    for (int model : {55, 65}) {
        SCOPED_TRACE(model);
        NfeDocument doc = model == 55 ? TestDocuments::nfe(6, bed->companyCnpj(), 500)
                                      : TestDocuments::nfce(bed->companyCnpj(), 501);
        // The fixed emission time of the test document is replaced by the present, because the
        // authority refuses an NFC-e issued too long ago.
        doc.ide.dhEmi = QDateTime::currentDateTime();
        const QByteArray nfe = sign(NfeXmlWriter::write(doc), *bed->companyCertificate());
        const NfeDelivery d = client(model)->deliver(nfe, 1, true);
        EXPECT_EQ(d.outcome, Outcome::Authorised) << qPrintable(d.status.text());
        ASSERT_TRUE(d.protocol);
        EXPECT_EQ(schemaFailures(d.protocol->nfeProc, "procNFe_v4.00.xsd"), QStringList());
    }
}

// An asynchronous batch is answered in two steps: sending brings only a receipt and no protocols,
// and the protocols come from fetchReceipt() once the authority has finished.
TEST_F(WebServicesTest, AsynchronousBatchIsFetchedByItsReceipt)
{
    // One round of processing means that the first fetch is answered 105, still in process, and
    // the second 104 with the protocols.
    bed->config().processingRounds = 1;
    start();
    auto ws = client();
    SampleNfe a, b;
    a.number = 20;
    b.number = 21;
    const QList<QByteArray> nfes{signedNfe(a), signedNfe(b)};

    const AuthorisationResult sent = ws->authorise(nfes, 7, false);
    EXPECT_EQ(sent.batch.cStat, 103);
    EXPECT_EQ(sent.receipt.size(), 15);
    EXPECT_TRUE(sent.protocols.isEmpty());

    // The signed documents are handed in again with the receipt, because the answer carries only
    // protocols and the nfeProc has to be built from both.
    const AuthorisationResult busy = ws->fetchReceipt(sent.receipt, nfes);
    EXPECT_EQ(busy.batch.cStat, 105);
    const AuthorisationResult done = ws->fetchReceipt(sent.receipt, nfes);
    EXPECT_EQ(done.batch.cStat, 104);
    ASSERT_EQ(done.protocols.size(), 2);
    for (const QString& key : {a.key(), b.key()}) {
        const NfeProtocol* p = done.protocolFor(key);
        ASSERT_NE(p, nullptr) << qPrintable(key);
        EXPECT_TRUE(p->authorised());
        EXPECT_FALSE(p->nfeProc.isEmpty());
    }
    // A receipt the authority does not know is reported as status 106 and not as an exception.
    EXPECT_EQ(ws->fetchReceipt(QStringLiteral("351000000000999"), nfes).batch.cStat, 106);
}

// Shows that deliver() does the polling itself: with two rounds of processing it asks for the
// receipt until the protocol is there. Those fetches are not counted in sends, which stays at 1
// because the document went out once.
TEST_F(WebServicesTest, DeliverFollowsAnAsynchronousBatchToItsProtocol)
{
    bed->config().processingRounds = 2;
    start();
    auto ws = client();
    SampleNfe sample;
    sample.number = 30;
    const NfeDelivery d = ws->deliver(signedNfe(sample), 3, false);
    EXPECT_EQ(d.outcome, Outcome::Authorised);
    EXPECT_EQ(d.sends, 1);
    EXPECT_EQ(d.receipt.size(), 15);
    ASSERT_TRUE(d.protocol);
    EXPECT_FALSE(d.protocol->nfeProc.isEmpty());
}

// The heart of it: whatever happens to the answer, the document ends authorised
// under its one number, and nothing but the same bytes is ever sent again.
TEST_F(WebServicesTest, LostAnswersAreRecoveredWithoutASecondNumber)
{
    // In the first three cases the authority already holds the document, so asking for its
    // protocol is enough and it is sent once. In the last the authority never processed it; the
    // query shows that the key is unknown, and only then are the same bytes sent a second time.
    const struct {
        const char* name;
        SimFault::Kind fault;
        int sends;
    } cases[] = {
        {"connection dropped after the document was authorised", SimFault::Kind::Drop, 1},
        {"answer held past the client's time-out", SimFault::Kind::Delay, 1},
        {"answer that is not XML", SimFault::Kind::Malformed, 1},
        {"connection dropped before the authority processed it", SimFault::Kind::Refuse, 2},
    };
    int number = 40;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The authority is started anew for each case, which lets the count of protocol queries
        // below be exactly 1 every time.
        start();
        bed->authority().addFault({c.fault, QStringLiteral("authorisation"), 1});
        auto ws = client();
        SampleNfe sample;
        // Counted up before use, so the cases take the numbers 41 to 44 and none of them meets a
        // document of another.
        sample.number = ++number;
        const QByteArray nfe = signedNfe(sample);

        const NfeDelivery d = ws->deliver(nfe, 1, true);
        EXPECT_EQ(d.outcome, Outcome::Authorised) << qPrintable(d.message);
        EXPECT_EQ(d.sends, c.sends);
        ASSERT_TRUE(d.protocol);
        EXPECT_EQ(d.protocol->chNFe, sample.key());
        EXPECT_TRUE(d.protocol->nfeProc.contains(nfe));
        EXPECT_EQ(documentsNumbered(number), 1);
        EXPECT_EQ(bed->authority().state().requestsByService.value(QStringLiteral("protocol-query")), 1)
            << "the outcome came from the protocol query";
        EXPECT_FALSE(logLines.isEmpty()) << "the lost answer is in the day log";
    }
}

// Calls authorise() directly, without the recovery that deliver() adds. The dropped answer then
// reaches the caller as AnswerLost, and the check of the authority's records shows why it must not
// be read as "not sent".
TEST_F(WebServicesTest, ALostAnswerIsNeverTakenForNotSent)
{
    start();
    bed->authority().addFault({SimFault::Kind::Drop, QStringLiteral("authorisation"), 1});
    auto ws = client();
    SampleNfe sample;
    sample.number = 50;
    try {
        ws->authorise({signedNfe(sample)}, 1, true);
        FAIL() << "a dropped answer must raise";
    } catch (const FiscalServiceError& e) {
        EXPECT_EQ(e.kind(), Kind::AnswerLost);
        EXPECT_TRUE(e.outcomeUnknown());
    }
    EXPECT_EQ(documentsNumbered(50), 1) << "the authority did authorise it";
}

// Drops both the answer to the authorisation and the answer to the query that would have cleared
// it up. deliver() does not raise in that case; it returns Pending with a message, and the caller
// must keep the signed bytes for a later recover().
TEST_F(WebServicesTest, UnreachableRecoveryLeavesTheDocumentPendingUntilAskedAgain)
{
    start();
    bed->authority().addFault({SimFault::Kind::Drop, QStringLiteral("authorisation"), 1});
    bed->authority().addFault({SimFault::Kind::Drop, QStringLiteral("protocol-query"), 1});
    auto ws = client();
    SampleNfe sample;
    sample.number = 55;
    const QByteArray nfe = signedNfe(sample);

    const NfeDelivery pending = ws->deliver(nfe, 1, true);
    EXPECT_EQ(pending.outcome, Outcome::Pending);
    EXPECT_FALSE(pending.settled());
    EXPECT_FALSE(pending.message.isEmpty());

    // Both faults are used up by now, so this query gets through and finds the document authorised
    // on the first send.
    const NfeDelivery later = ws->recover(nfe);
    EXPECT_EQ(later.outcome, Outcome::Authorised);
    ASSERT_TRUE(later.protocol);
    EXPECT_FALSE(later.protocol->nfeProc.isEmpty());
    EXPECT_EQ(documentsNumbered(55), 1);
}

// Separates two refusals that look alike. With 204 the authority holds the same key, so the
// document may already be authorised and its protocol can be fetched; with 539 the number is held
// by a different key, and nothing can be recovered for this document.
TEST_F(WebServicesTest, DuplicatesAreAnsweredWithTheOriginalKeyAndRecovered)
{
    start();
    auto ws = client();
    SampleNfe sample;
    sample.number = 60;
    const QByteArray nfe = signedNfe(sample);
    ASSERT_TRUE(ws->authorise({nfe}, 1, true).protocols.first().authorised());

    // The same document again: 204, and the protocol query brings its protocol.
    const AuthorisationResult again = ws->authorise({nfe}, 2, true);
    ASSERT_EQ(again.protocols.size(), 1);
    // authorise() passes the 204 on as it came; only deliver() goes on to ask for the protocol and
    // turns it into Authorised.
    EXPECT_EQ(again.protocols.first().status.cStat, 204);
    EXPECT_EQ(again.protocols.first().chNFe, sample.key());
    const NfeDelivery d = ws->deliver(nfe, 3, true);
    EXPECT_EQ(d.outcome, Outcome::Authorised);
    ASSERT_TRUE(d.protocol);
    EXPECT_EQ(d.protocol->digVal, ProcAssembly::SignatureDigest(nfe));

    // The same number under another code: 539, naming the key that holds it.
    SampleNfe other = sample;
    // The code is part of the key, so changing it gives a new key for the same model, series and
    // number, which is what provokes 539.
    other.code = 87654321;
    const NfeDelivery refused = ws->deliver(signedNfe(other), 4, true);
    EXPECT_EQ(refused.outcome, Outcome::Rejected);
    EXPECT_EQ(refused.status.cStat, 539);
    EXPECT_TRUE(refused.status.xMotivo.contains(sample.key())) << qPrintable(refused.status.xMotivo);
    EXPECT_EQ(documentsNumbered(60), 1);
}

// A protocol whose digest is not that of the bytes sent is never assembled, and it
// is no refusal either: the authority holds the key, so the number may be spent
// and the outcome stays open for a person to settle.
TEST_F(WebServicesTest, AProtocolForOtherBytesLeavesTheNumberToBeSettled)
{
    start();
    auto ws = client();
    SampleNfe sample;
    sample.number = 65;
    const QByteArray first = signedNfe(sample);
    const AuthorisationResult receipt = ws->authorise({first}, 1, false);
    ASSERT_FALSE(receipt.receipt.isEmpty());

    // Same key, other content: the authority's protocol is not about these bytes.
    SampleNfe changed = sample;
    // The product is not part of the key, so both documents share one key while their digests
    // differ.
    changed.product = QStringLiteral("OUTRO PRODUTO");
    const QByteArray other = signedNfe(changed);
    try {
        ws->fetchReceipt(receipt.receipt, {other});
        FAIL() << "a protocol whose digest differs must not be assembled";
    } catch (const FiscalServiceError& e) {
        EXPECT_EQ(e.kind(), Kind::ProtocolMismatch);
        EXPECT_TRUE(e.outcomeUnknown());
    }
    // Both ways of settling the document must stop at Pending: asking for the protocol alone, and
    // sending the changed bytes, whose key the authority already knows.
    for (const NfeDelivery& d : {ws->recover(other), ws->deliver(other, 2, true)}) {
        EXPECT_EQ(d.outcome, Outcome::Pending);
        EXPECT_FALSE(d.settled());
        EXPECT_FALSE(d.protocol);
        EXPECT_TRUE(d.message.contains(QStringLiteral("o número pode estar usado"))) << d.message.toStdString();
        // The message carries the digest of the local bytes, so that a person can compare it with
        // the one the authority registered.
        EXPECT_TRUE(d.message.contains(ProcAssembly::SignatureDigest(other))) << d.message.toStdString();
    }
    EXPECT_EQ(documentsNumbered(65), 1);
    // The original bytes still match the protocol, so the document they belong to can be recovered
    // as usual.
    EXPECT_EQ(ws->recover(first).outcome, Outcome::Authorised);
}

TEST_F(WebServicesTest, DocumentsFailingTheSchemaAreNotSentAndNameTheField)
{
    start();
    auto ws = client();
    SampleNfe sample;
    sample.number = 70;
    QByteArray xml = sample.xml();
    // The code is shortened from eight digits to four before signing, so the signature is right
    // and the schema alone can object.
    xml.replace("<NCM>19059090</NCM>", "<NCM>1905</NCM>");
    try {
        ws->authorise({sign(xml, *bed->companyCertificate())}, 1, true);
        FAIL() << "a document that fails the schema must not be sent";
    } catch (const FiscalServiceError& e) {
        EXPECT_EQ(e.kind(), Kind::Schema);
        EXPECT_TRUE(e.field().contains(QLatin1String("NCM"))) << qPrintable(e.field());
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Falha na validação dos dados"))) << qPrintable(e.message());
    }
    // No request at all reached the authority, so the check ran on the client's side and the
    // number is still free.
    EXPECT_EQ(bed->authority().requestCount(), 0);
}

// The documents here are signed correctly by the company; what is wrong is the certificate the
// client is configured with. Two bad certificates are tried with two calls each, an authorisation
// and a cancellation, and all four must end as a Certificate error with its reason.
TEST_F(WebServicesTest, CertificatesAreCheckedBeforeAnythingLeaves)
{
    start();
    TestCertificateOptions expired;
    expired.validFrom = QDateTime::currentDateTimeUtc().addYears(-2);
    expired.validUntil = QDateTime::currentDateTimeUtc().addDays(-1);
    TestCertificateOptions stranger;
    stranger.cnpj = QStringLiteral("99888777000161");
    const struct {
        const char* name;
        std::shared_ptr<const SigningCertificate> cert;
        const char* message;
    } cases[] = {
        {"expired", bed->issue(QStringLiteral("expired"), expired, expired.validFrom.addDays(1)), "Validade Expirada"},
        {"another company's", bed->issue(QStringLiteral("stranger"), stranger), "não é o do emitente"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ws = client(55, c.cert);
        SampleNfe sample;
        sample.number = 75;
        const QByteArray nfe = signedNfe(sample);
        for (const std::function<void()>& call : std::initializer_list<std::function<void()>>{
                 [&] { ws->authorise({nfe}, 1, true); },
                 [&] { ws->sendEvents(1, {cancellation(sample.key(), QStringLiteral("135240000000001"))}); },
             }) {
            try {
                call();
                ADD_FAILURE() << "the request must be refused";
            } catch (const FiscalServiceError& e) {
                EXPECT_EQ(e.kind(), Kind::Certificate);
                EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << qPrintable(e.message());
            }
        }
    }
    try {
        // Even a call that sends no document is stopped by an expired certificate. The certificate
        // of another company is not tried here, because only the first case is used.
        client(55, cases[0].cert)->status();
        ADD_FAILURE() << "an expired certificate must not even ask the status";
    } catch (const FiscalServiceError& e) {
        EXPECT_EQ(e.kind(), Kind::Certificate);
    }
    EXPECT_EQ(bed->authority().requestCount(), 0);
}

// The reverse of the test above: the client's own certificate is in order and the signature inside
// the document is not. These documents do leave, and the refusal is the authority's, each with its
// own code.
TEST_F(WebServicesTest, TheAuthorityRefusesWhatItCannotTrust)
{
    // No issuer may count as irregular here, so that a denial for that reason cannot take the
    // place of the signature codes.
    bed->config().irregularIssuers.clear();
    start();
    auto ws = client();
    TestCertificateOptions stranger;
    stranger.cnpj = QStringLiteral("99888777000161");
    const auto strangerCert = bed->issue(QStringLiteral("signer-stranger"), stranger);

    // The company's own CNPJ on a certificate that expired, and on one of an
    // authority the tax authority does not trust.
    TestCertificateOptions expired;
    expired.cnpj = bed->companyCnpj();
    expired.validFrom = QDateTime::currentDateTimeUtc().addYears(-2);
    expired.validUntil = QDateTime::currentDateTimeUtc().addDays(-1);
    const auto expiredCert = bed->issue(QStringLiteral("signer-expired"), expired, expired.validFrom.addDays(1));
    TestPki otherPki(TestEnv::newDir(QStringLiteral("ws-other-ca")), QStringLiteral("AC ESTRANHA"));
    TestCertificateOptions own;
    own.cnpj = bed->companyCnpj();
    // This certificate carries the company's CNPJ and is valid today; only the authority that
    // issued it is foreign. That isolates the check of the issuer from the checks of owner and
    // date.
    const SigningCertificate foreignCert = CertificateStore::openPkcs12(
        otherPki.writePkcs12(otherPki.issue(QStringLiteral("foreign"), own), QStringLiteral("senha"), QStringLiteral("foreign.pfx")),
        QStringLiteral("senha"), QDateTime::currentDateTimeUtc());

    SampleNfe byStranger;
    byStranger.number = 80;
    SampleNfe tampered;
    tampered.number = 81;
    QByteArray altered = signedNfe(tampered);
    // Done after signing, so the document stays well formed while its content no longer matches
    // the signed digest.
    altered.replace("PRODUTO TESTE", "PRODUTO TROCADO");
    SampleNfe late;
    late.number = 82;
    SampleNfe foreign;
    foreign.number = 83;
    const struct {
        const char* name;
        QByteArray nfe;
        int cStat;
    } cases[] = {
        {"signed by a certificate of another CNPJ", sign(byStranger.xml(), *strangerCert), 213},
        {"altered after signing", altered, 297},
        {"signed by an expired certificate", sign(late.xml(), *expiredCert), 291},
        {"signed by a certificate of an untrusted authority", sign(foreign.xml(), foreignCert), 293},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const NfeDelivery d = ws->deliver(c.nfe, 1, true);
        EXPECT_EQ(d.outcome, Outcome::Rejected);
        EXPECT_EQ(d.status.cStat, c.cStat);
        EXPECT_EQ(d.status.kind, StatusKind::Rejected);
    }
    // None of the four left a document behind, which separates a rejection from a denial, where
    // the authority keeps one.
    EXPECT_TRUE(bed->authority().state().documents.isEmpty());
}

// A denial is final and documented: unlike a rejection it comes with a protocol and an assembled
// nfeProc, and a later query for the key still answers 301. The number is used up and must not be
// given to another document.
TEST_F(WebServicesTest, DenialsSpendTheNumberAndKeepTheirProtocol)
{
    bed->config().irregularIssuers = {bed->companyCnpj()};
    start();
    auto ws = client();
    SampleNfe sample;
    sample.number = 85;
    const NfeDelivery d = ws->deliver(signedNfe(sample), 1, true);
    EXPECT_EQ(d.outcome, Outcome::Denied);
    EXPECT_EQ(d.status.cStat, 301);
    EXPECT_EQ(d.status.kind, StatusKind::Denied);
    ASSERT_TRUE(d.protocol);
    EXPECT_FALSE(d.protocol->nfeProc.isEmpty());
    EXPECT_EQ(ws->queryProtocol(sample.key()).status.cStat, 301);
}

// The sample is dated 20 minutes back, which is beyond what the authority accepts for model 65.
// Client and document must both be set to that model, because the service address follows the one
// and the key the other.
TEST_F(WebServicesTest, LateNfceIsRefused)
{
    start();
    auto ws = client(65);
    SampleNfe sample;
    sample.model = 65;
    sample.number = 90;
    sample.recipientDoc.clear();
    sample.issued = QDateTime::currentDateTime().addSecs(-20 * 60);
    const NfeDelivery d = ws->deliver(signedNfe(sample), 1, true);
    EXPECT_EQ(d.outcome, Outcome::Rejected);
    EXPECT_EQ(d.status.cStat, 704);
    // The text the point of sale compares when the code is not at hand.
    EXPECT_EQ(d.status.xMotivo, QStringLiteral("Rejeição: NFC-e com Data-Hora de emissão atrasada"));
}

// Follows one key through its life as the query reports it: 217 while unknown, 100 once
// authorised, and 101 after the cancellation, when the answer also brings the registered event.
TEST_F(WebServicesTest, ProtocolQueryTellsWhereADocumentStands)
{
    start();
    auto ws = client();
    SampleNfe sample;
    sample.number = 95;
    EXPECT_EQ(ws->queryProtocol(sample.key()).status.cStat, 217);

    const NfeProtocol authorised = ws->authorise({signedNfe(sample)}, 1, true).protocols.first();
    const ProtocolQueryResult found = ws->queryProtocol(sample.key());
    EXPECT_EQ(found.status.cStat, 100);
    ASSERT_TRUE(found.protocol);
    EXPECT_EQ(found.protocol->nProt, authorised.nProt);

    ASSERT_EQ(ws->sendEvents(1, {cancellation(sample.key(), authorised.nProt)}).events.first().status.cStat, 135);
    const ProtocolQueryResult cancelled = ws->queryProtocol(sample.key());
    EXPECT_EQ(cancelled.status.cStat, 101);
    EXPECT_EQ(cancelled.status.kind, StatusKind::Cancelled);
    EXPECT_EQ(cancelled.eventProcs.size(), 1);

    QString wrongDigit = sample.key();
    // The check digit is the last of the 44 digits, at index 43. A 0 becomes 1 and anything else
    // becomes 0, so the result differs from the right digit in every case. The client notices this
    // itself and raises before sending.
    wrongDigit[43] = QLatin1Char(wrongDigit.at(43) == QLatin1Char('0') ? '1' : '0');
    try {
        ws->queryProtocol(wrongDigit);
        FAIL() << "a key with a wrong check digit must not be sent";
    } catch (const FiscalServiceError& e) {
        EXPECT_EQ(e.kind(), Kind::InvalidKey);
    }
}

// The two refused attempts come first on purpose of order: neither of them is registered, so the
// correct cancellation after them still gets 135. Once that one is registered, the same event
// again is answered 573 as a duplicate.
TEST_F(WebServicesTest, CancellationIsRegisteredOnceAndAssembledAsProcEvento)
{
    start();
    auto ws = client();
    SampleNfe sample;
    sample.number = 100;
    const NfeProtocol p = ws->authorise({signedNfe(sample)}, 1, true).protocols.first();

    const EventBatchResult wrongProtocol = ws->sendEvents(1, {cancellation(sample.key(), QStringLiteral("135240000009999"))});
    EXPECT_EQ(wrongProtocol.events.first().status.cStat, 222);
    // The protocol number is right this time and only the sequence is 2, which the authority does
    // not accept for a cancellation.
    const EventBatchResult laterSequence = ws->sendEvents(2, {cancellation(sample.key(), p.nProt, 2)});
    EXPECT_EQ(laterSequence.events.first().status.cStat, 594);

    const EventBatchResult done = ws->sendEvents(3, {cancellation(sample.key(), p.nProt)});
    // As with documents, the batch status 128 only says that the batch was handled; 135 on the
    // event itself says that it was registered.
    EXPECT_EQ(done.batch.cStat, 128);
    ASSERT_EQ(done.events.size(), 1);
    const EventResult& e = done.events.first();
    EXPECT_EQ(e.status.cStat, 135);
    EXPECT_TRUE(e.registered());
    EXPECT_EQ(e.nProt.size(), 15);
    EXPECT_EQ(schemaFailures(e.procEvento, "procEventoCancNFe_v1.00.xsd"), QStringList());

    EXPECT_EQ(ws->sendEvents(4, {cancellation(sample.key(), p.nProt)}).events.first().status.cStat, 573);
}

// Unlike a cancellation, a correction letter may be repeated for one document, provided each takes
// a new sequence. Using 1 again is answered 573, and 2 is registered.
TEST_F(WebServicesTest, CorrectionLettersTakeTheNextFreeSequence)
{
    start();
    auto ws = client();
    SampleNfe sample;
    sample.number = 105;
    ASSERT_TRUE(ws->authorise({signedNfe(sample)}, 1, true).protocols.first().authorised());
    // The sequence serves as the batch number as well, so the second letter with sequence 1
    // repeats both values.
    auto letter = [&](int sequence) {
        NfeEvent e = event(NfeEvent::CorrectionLetter, sample.key(), sequence);
        e.xCorrecao = QStringLiteral("Campo(s) com irregularidade(s): endereço - Retificações: Rua B, 20");
        return ws->sendEvents(sequence, {e}).events.first();
    };
    EXPECT_EQ(letter(1).status.cStat, 135);
    EXPECT_EQ(letter(1).status.cStat, 573);
    const EventResult second = letter(2);
    EXPECT_EQ(second.status.cStat, 135);
    EXPECT_EQ(schemaFailures(second.procEvento, "procCCeNFe_v1.00.xsd"), QStringList());
}

TEST_F(WebServicesTest, ManifestationGoesToTheNationalEnvironment)
{
    start();
    auto ws = client();
    SampleNfe received;
    received.number = 110;
    // The company is issuer and recipient at once, which lets a single client authorise the
    // document and then manifest as its receiver.
    received.recipientDoc = bed->companyCnpj();
    ASSERT_TRUE(ws->authorise({signedNfe(received)}, 1, true).protocols.first().authorised());
    SampleNfe unknown;
    unknown.number = 111;
    // Sends one event of the given type. The justification is set for both types used here, and
    // the schema check on the confirmation passes with it set.
    auto manifest = [&](const QString& key, const char* type) {
        NfeEvent e = event(type, key);
        e.xJust = QStringLiteral("Mercadoria devolvida ao transportador");
        return ws->sendEvents(1, {e});
    };
    const EventBatchResult confirmed = manifest(received.key(), NfeEvent::Confirmation);
    // 91 is the code of the national environment; a cancellation would carry the code of the
    // state's authority instead.
    EXPECT_EQ(confirmed.cOrgao, 91);
    EXPECT_EQ(confirmed.events.first().status.cStat, 135);
    EXPECT_EQ(schemaFailures(confirmed.events.first().procEvento, "procConfRecebtoNFe_v1.00.xsd"), QStringList());
    // The document with this key was never sent to the authority. The event is accepted all the
    // same, but with 136 in place of 135, so callers must treat both codes as registered events.
    EXPECT_EQ(manifest(unknown.key(), NfeEvent::NotPerformed).events.first().status.cStat, 136);
    EXPECT_EQ(bed->authority().state().requestsByService.value(QStringLiteral("event")), 2);
}

// Number 120 is used by an authorised document and 121 to 123 are then voided. Every later request
// is measured against these two facts, so the order of the calls matters.
TEST_F(WebServicesTest, VoidingRangesFollowTheAuthorityRules)
{
    start();
    auto ws = client();
    SampleNfe used;
    used.number = 120;
    ASSERT_TRUE(ws->authorise({signedNfe(used)}, 1, true).protocols.first().authorised());
    auto voidRange = [&](int first, int last) {
        NfeVoiding v;
        v.CNPJ = bed->companyCnpj();
        v.ano = QDate::currentDate().year();
        v.serie = 1;
        v.nNFIni = first;
        v.nNFFin = last;
        v.xJust = QStringLiteral("NUMERACAO DE NOTA INEXISTENTE");
        return ws->voidNumbers(v);
    };
    const VoidingResult voided = voidRange(121, 123);
    EXPECT_EQ(voided.status.cStat, 102);
    EXPECT_EQ(voided.status.kind, StatusKind::NumberVoided);
    EXPECT_EQ(schemaFailures(voided.procInut, "procInutNFe_v4.00.xsd"), QStringList());

    // The same range again gives 563, a range that only overlaps at 123 gives 256, and 119 to 120
    // gives 241 because 120 belongs to a document.
    EXPECT_EQ(voidRange(121, 123).status.cStat, 563);
    EXPECT_EQ(voidRange(123, 125).status.cStat, 256);
    EXPECT_EQ(voidRange(119, 120).status.cStat, 241);
    // A refused request yields no procInut, so a caller cannot store it as proof of a voided range
    // by mistake.
    EXPECT_TRUE(voidRange(119, 120).procInut.isEmpty());

    SampleNfe onVoided;
    onVoided.number = 122;
    // The effect on documents: 122 lies inside the voided range, so the authority refuses a
    // document with that number.
    EXPECT_EQ(ws->deliver(signedNfe(onVoided), 2, true).status.cStat, 206);
    EXPECT_EQ(bed->authority().state().voided.size(), 1);
}

// Reads the distribution service as a client would page through it: start after position 0, take
// what comes, and continue from the position the answer reports.
TEST_F(WebServicesTest, DistributionHandsOutTheDocumentsOfTheInterestedParty)
{
    start();
    auto ws = client();
    SampleNfe toUs;
    toUs.number = 130;
    toUs.recipientDoc = bed->companyCnpj();
    const QByteArray nfe = signedNfe(toUs);
    ASSERT_TRUE(ws->authorise({nfe}, 1, true).protocols.first().authorised());

    DistributionRequest after;
    after.authorUf = 35;
    after.interestedDoc = bed->companyCnpj();
    after.value = QStringLiteral("0");
    const DistributionResult found = ws->distribution(after);
    EXPECT_EQ(found.status.cStat, 138);
    ASSERT_EQ(found.documents.size(), 1);
    EXPECT_EQ(found.documents.first().schema, QStringLiteral("procNFe_v4.00.xsd"));
    EXPECT_TRUE(found.documents.first().xml.contains(nfe)) << "docZip unpacked to the nfeProc";

    // Continuing from the reported position finds nothing new and is answered 137, which is the
    // normal end of the paging and no error.
    after.value = found.ultNSU;
    EXPECT_EQ(ws->distribution(after).status.cStat, 137);

    // Copied from the paging request and then switched to a lookup by key, so the value now holds
    // a key and not a position.
    DistributionRequest byKey = after;
    byKey.mode = DistributionRequest::Mode::ByKey;
    byKey.value = toUs.key();
    EXPECT_EQ(ws->distribution(byKey).documents.size(), 1);
}

TEST_F(WebServicesTest, TheRecipientGetsTheSummaryUntilItManifestsAndACorruptDocZipIsRefused)
{
    // With this setting the authority hands the recipient only a summary until an event from the
    // recipient is registered for the document.
    bed->config().summaryUntilManifested = true;
    start();
    auto ws = client();
    SampleNfe toUs;
    toUs.number = 131;
    toUs.recipientDoc = bed->companyCnpj();
    ASSERT_TRUE(ws->authorise({signedNfe(toUs)}, 1, true).protocols.first().authorised());
    DistributionRequest byKey;
    byKey.mode = DistributionRequest::Mode::ByKey;
    byKey.authorUf = 35;
    byKey.interestedDoc = bed->companyCnpj();
    byKey.value = toUs.key();
    // The same request is made three times in this test. The answer changes from summary to full
    // document only because of the event sent between the first two, and the schema name is what
    // tells the two forms apart.
    const DistributionResult summary = ws->distribution(byKey);
    ASSERT_EQ(summary.documents.size(), 1);
    EXPECT_EQ(summary.documents.first().schema, QStringLiteral("resNFe_v1.01.xsd"));
    EXPECT_TRUE(summary.documents.first().xml.contains(toUs.key().toUtf8()));

    NfeEvent aware = event(NfeEvent::Awareness, toUs.key());
    ASSERT_TRUE(ws->sendEvents(2, {aware}).events.first().registered());
    const DistributionResult whole = ws->distribution(byKey);
    ASSERT_EQ(whole.documents.size(), 1);
    EXPECT_EQ(whole.documents.first().schema, QStringLiteral("procNFe_v4.00.xsd"));

    // Damages the packed content of the next distribution answer only. The envelope around it
    // stays readable, so the error has to come from unpacking the document.
    bed->authority().addFault({SimFault::Kind::CorruptDocZip, QStringLiteral("distribution"), 1});
    try {
        ws->distribution(byKey);
        ADD_FAILURE() << "a docZip that is no gzip stream was read";
    } catch (const FiscalServiceError& e) {
        EXPECT_EQ(e.kind(), FiscalServiceError::Kind::MalformedAnswer);
    }
}

// Sends a document and a cancellation with an exchange folder set, then checks the names of the
// files left there and searches all of them for the certificate's password and the proxy's.
TEST_F(WebServicesTest, UserFilesOfTheExchangeCarryNoSecret)
{
    start();
    NfeServiceConfig c = bed->clientConfig();
    const QString folder = TestEnv::newDir(QStringLiteral("xml"));
    c.exchangeFolder = folder;
    c.transport.proxyPassword = QStringLiteral("proxy-secret-987");
    NfeWebServices ws(c);
    SampleNfe sample;
    sample.number = 140;
    // The batch number 9 is what the names 9-env-lot.xml and 9-rec.xml checked below are made
    // from, while the files of the cancellation are named after the document's key.
    const NfeProtocol p = ws.authorise({signedNfe(sample)}, 9, true).protocols.first();
    ws.sendEvents(1, {cancellation(sample.key(), p.nProt)});

    const QDir dir(folder);
    for (const QString& name : {sample.key() + QStringLiteral("-ped-can.xml"), sample.key() + QStringLiteral("-can.xml"),
                                QStringLiteral("9-env-lot.xml"), QStringLiteral("9-rec.xml")})
        EXPECT_TRUE(dir.exists(name)) << qPrintable(name);
    // Goes through whatever is in the folder and not only the four names above, so a file added to
    // the exchange later is searched as well.
    for (const QString& name : dir.entryList(QDir::Files)) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        EXPECT_FALSE(text.contains(bed->companyPassword().toUtf8())) << qPrintable(name);
        EXPECT_FALSE(text.contains("proxy-secret-987")) << qPrintable(name);
    }
}

TEST_F(WebServicesTest, AnswersSignedByAnUntrustedAuthorityAreRefused)
{
    TestPki other(TestEnv::newDir(QStringLiteral("other-pki")), QStringLiteral("AC ESTRANHA"));
    TestCertificateOptions o;
    o.cnpj = QStringLiteral("46377222000129");
    const TestIssuedCertificate issued = other.issue(QStringLiteral("forger"), o);
    // Replaces the certificate the authority signs its answers with, using one from a separate
    // test authority the client does not trust. This has to happen before start(), like any other
    // change of the settings.
    bed->config().signer = std::make_shared<const SigningCertificate>(CertificateStore::openPkcs12(
        other.writePkcs12(issued, QStringLiteral("x"), QStringLiteral("forger.pfx")), QStringLiteral("x")));
    start();
    auto ws = client();
    SampleNfe sample;
    sample.number = 150;
    try {
        ws->authorise({signedNfe(sample)}, 1, true);
        FAIL() << "a protocol signed outside the trusted authorities must not be taken";
    } catch (const FiscalServiceError& e) {
        EXPECT_EQ(e.kind(), Kind::AnswerSignature);
        // The document did reach the authority and may have been registered there, so refusing the
        // answer leaves the result open. It must not be treated as a rejection.
        EXPECT_TRUE(e.outcomeUnknown());
    }
}

// A transport that answers what the test says, for answers no authority of ours
// gives.
class CannedTransport final : public SoapTransport
{
public:
    // Takes the answer over once; every later post() returns a copy of it, whatever the request
    // says.
    explicit CannedTransport(SoapResponse r) : m_response(std::move(r)) {}
    SoapResponse post(const SoapRequest&) override { return m_response; }

private:
    SoapResponse m_response;
};

TEST_F(WebServicesTest, UnknownCodesAndForeignAnswersAreReportedAsTheyAre)
{
    start();
    const auto table = bed->authority().endpoints();
    const EndpointTable::Endpoint& status =
        table->require(55, QStringLiteral("SP"), TaxEnvironment::Homologation, NfeService::Status);
    // The answer is wrapped for the same endpoint the client will ask, so the envelope fits the
    // service and only the code inside is unusual.
    const QByteArray newCode = SoapEnvelope::wrapAnswer(
        status, "<retConsStatServ versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>2</tpAmb>"
                "<verAplic>X</verAplic><cStat>143</cStat><xMotivo>Regra de nota técnica nova</xMotivo><cUF>35</cUF>"
                "<dhRecbto>2024-05-06T10:00:00-03:00</dhRecbto></retConsStatServ>");
    NfeServiceConfig c = bed->clientConfig();
    c.log = [this](const QString& line) { logLines << line; };
    // The client takes ownership of the transport, so this one and those in the loop below never
    // touch the simulated authority.
    NfeWebServices ws(c, std::make_unique<CannedTransport>(SoapResponse{200, newCode}));
    const ServiceStatusResult r = ws.status();
    EXPECT_EQ(r.status.cStat, 143);
    // A code absent from the table is not turned into an error or a guess: number and reason are
    // passed on, the kind is Unknown, and the service does not count as being in operation.
    EXPECT_EQ(r.status.kind, StatusKind::Unknown);
    EXPECT_FALSE(r.inOperation());
    // The unknown code leaves exactly one line in the log, with the number and the authority's own
    // wording.
    ASSERT_EQ(logLines.size(), 1);
    EXPECT_TRUE(logLines.first().contains(QStringLiteral("143 - Regra de nota técnica nova"))) << qPrintable(logLines.first());

    // Three answers that cannot be read as a status: an HTTP error page, an envelope cut in half,
    // and a well-formed answer with the root element of another service. The first is a
    // ServiceFault and the other two are MalformedAnswer.
    const struct {
        const char* name;
        SoapResponse response;
        Kind kind;
    } cases[] = {
        {"a gateway's error page", {503, "<html><body>Service Unavailable</body></html>"}, Kind::ServiceFault},
        {"an answer cut short", {200, newCode.left(newCode.size() / 2)}, Kind::MalformedAnswer},
        {"another service's answer", {200, SoapEnvelope::wrapAnswer(status, "<retInutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"/>")},
         Kind::MalformedAnswer},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        NfeWebServices broken(bed->clientConfig(), std::make_unique<CannedTransport>(k.response));
        try {
            broken.status();
            ADD_FAILURE() << "must raise";
        } catch (const FiscalServiceError& e) {
            EXPECT_EQ(e.kind(), k.kind) << qPrintable(e.message());
            // In each case something answered after the request had gone out, so none of these
            // kinds may claim that it was not processed.
            EXPECT_TRUE(e.outcomeUnknown());
        }
    }
}

} // namespace
