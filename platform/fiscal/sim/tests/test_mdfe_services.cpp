// The MDF-e client against the simulated authority on loopback: status, the
// synchronous and the batch reception, the query, the three events, and the paths
// where a number could be spent twice (a lost answer, a duplicate, a denial, a
// code nobody knows). Every request that left validates with xmllint against the
// layer's schemas, and every proc document against its own.
#include "platform/fiscal/sim/testsupport/GTestQtPrinters.h"
#include "platform/fiscal/MdfeDocument.h"
#include "platform/fiscal/SchemaValidator.h"
#include "platform/fiscal/sim/testsupport/SimTestBed.h"
#include "platform/fiscal/testsupport/TestDocuments.h"
#include "platform/fiscal/tests/ToolRun.h"
#include "platform/fiscal/ws/FiscalServiceError.h"
#include "platform/fiscal/ws/MdfeWebServices.h"
#include "platform/testsupport/TestEnv.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using Outcome = NfeDelivery::Outcome;

// The suite shares one SimTestBed, and each test starts it again from a reset configuration.
// Clients made by client() write their log lines into the fixture's list, where the tests look for
// the messages a lost answer or an unknown code must leave.
class MdfeServicesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        bed = new SimTestBed(TestEnv::newDir(QStringLiteral("mdfe-sim")));
        schemaDir = TestEnv::newDir(QStringLiteral("mdfe-schemas"));
        // xmllint runs as a separate process and cannot open Qt resource paths, so the schemas are
        // copied to a real folder, all side by side under their own names.
        for (const QString& f : QDir(QStringLiteral(":/fiscal/schemas/mdfe")).entryList(QDir::Files))
            QFile::copy(QStringLiteral(":/fiscal/schemas/mdfe/") + f, schemaDir + QLatin1Char('/') + f);
    }
    static void TearDownTestSuite()
    {
        delete bed;
        bed = nullptr;
    }
    void SetUp() override
    {
        // Reset comes before start, so that the authority does not come up with the denied issuers
        // or other settings an earlier test left in the configuration.
        bed->resetConfig();
        bed->start();
        log.clear();
    }

    std::unique_ptr<MdfeWebServices> client(const QString& exchange = QString())
    {
        NfeServiceConfig c = bed->clientConfig(58, QStringLiteral("SP"));
        c.exchangeFolder = exchange;
        // The callback captures the fixture, so a client must not be used after its test has
        // ended.
        c.log = [this](const QString& line) { log << line; };
        return std::make_unique<MdfeWebServices>(c);
    }

    QByteArray signedManifest(MdfeWebServices& ws, qint64 number, int nfes = 2)
    {
        MdfeDocument d = TestDocuments::mdfe(nfes, bed->companyCnpj(), number);
        // The QR code address belongs to the client, so it has to be in the document before
        // toXml() produces the bytes that are signed.
        d.qrCodeBase = ws.qrCodeBase();
        return ws.sign(d.toXml());
    }

    static QString keyOf(const QByteArray& signedMdfe) { return MdfeDocument::fromXml(signedMdfe).key().digits(); }

    // One builder serves the three event types, so it fills the reason, the closing place and
    // date, and the driver whatever the type asked for.
    MdfeEvent event(const QString& key, const char* type, int sequence = 1)
    {
        MdfeEvent e;
        e.CNPJ = bed->companyCnpj();
        e.chMDFe = key;
        e.dhEvento = QDateTime::currentDateTime();
        e.tpEvento = QString::fromLatin1(type);
        e.nSeqEvento = sequence;
        // Read from the authority's own state, so the manifest must have been delivered first; for
        // a key it does not hold, value() returns a default entry without a protocol from the
        // authority.
        e.nProt = bed->authority().state().manifests.value(key).nProt;
        e.xJust = QStringLiteral("Viagem cancelada pelo cliente");
        e.dtEnc = QDate::currentDate();
        e.cUF = QStringLiteral("42");
        e.cMun = QStringLiteral("4205407");
        e.driverName = QStringLiteral("PEDRO INCLUÍDO");
        e.driverCpf = QStringLiteral("16899535009");
        return e;
    }

    // Each finding becomes a failure of its own that does not end the test, so one run shows all
    // the schema errors of a document.
    static void expectValid(const QByteArray& xml, const char* what)
    {
        for (const auto& f : SchemaValidator::validate(xml))
            ADD_FAILURE() << what << ": " << f.path.toStdString() << " " << f.message.toStdString();
    }

    static SimTestBed* bed;
    static QString schemaDir;
    QStringList log;
};

SimTestBed* MdfeServicesTest::bed = nullptr;
QString MdfeServicesTest::schemaDir;

TEST_F(MdfeServicesTest, AuthorisesQueriesAndAssemblesTheProcsFromTheSignedBytes)
{
    const QString exchange = TestEnv::newDir(QStringLiteral("mdfe-exchange"));
    auto ws = client(exchange);
    EXPECT_TRUE(ws->status().inOperation());

    const QByteArray signedMdfe = signedManifest(*ws, 10);
    const QString key = keyOf(signedMdfe);
    const NfeDelivery d = ws->deliver(signedMdfe);
    ASSERT_EQ(d.outcome, Outcome::Authorised) << d.status.text().toStdString();
    EXPECT_EQ(d.sends, 1);
    ASSERT_TRUE(d.protocol);
    EXPECT_EQ(d.protocol->chNFe, key);
    EXPECT_EQ(d.protocol->nProt.size(), 15);
    // The last 7 bytes left out are the length of the closing tag </MDFe>; everything before them
    // must appear in the proc byte for byte, because re-serialised XML could break the signature.
    EXPECT_TRUE(d.protocol->nfeProc.contains(signedMdfe.mid(0, signedMdfe.size() - 7))) << "the signed bytes as they were";
    expectValid(d.protocol->nfeProc, "mdfeProc");
    // Reading the proc back shows that the parser takes the document inside its wrapper together
    // with the protocol.
    const MdfeDocument back = MdfeDocument::fromXml(d.protocol->nfeProc);
    EXPECT_EQ(back.protocol.nProt, d.protocol->nProt);
    EXPECT_EQ(back.protocol.cStat, QStringLiteral("100"));

    // The authority's protocol signature verifies with the command-line tool.
    const QString protFile = WriteTemp(exchange, QStringLiteral("prot.xml"), d.protocol->xml);
    // Without a DTD xmlsec1 does not know which attribute is an ID, so the Id of infProt is named
    // for it; otherwise the signature's reference could not be resolved. The test's CA is the
    // trust anchor.
    const ToolResult verified = RunTool(QStringLiteral("xmlsec1"),
                                        {QStringLiteral("--verify"), QStringLiteral("--trusted-pem"), bed->pki().caCertPath(),
                                         QStringLiteral("--id-attr:Id"), QStringLiteral("http://www.portalfiscal.inf.br/mdfe:infProt"),
                                         protFile});
    EXPECT_TRUE(verified.ok()) << verified.err.toStdString();

    const ProtocolQueryResult q = ws->query(key);
    EXPECT_EQ(q.status.cStat, 100);
    ASSERT_TRUE(q.protocol);
    EXPECT_EQ(q.protocol->nProt, d.protocol->nProt);

    // The batch path: received, then processed with its protocol.
    const QByteArray second = signedManifest(*ws, 11);
    // 103 means the batch was received and gives a receipt, not yet an outcome; the manifest's own
    // result comes with the fetch, where 104 says the batch was processed.
    const AuthorisationResult batch = ws->authoriseBatch(second, 7);
    ASSERT_EQ(batch.batch.cStat, 103);
    // The signed bytes are passed again because the proc is put together from them and the
    // protocol fetched.
    const AuthorisationResult fetched = ws->fetchReceipt(batch.receipt, second);
    EXPECT_EQ(fetched.batch.cStat, 104);
    ASSERT_EQ(fetched.protocols.size(), 1);
    EXPECT_TRUE(fetched.protocols.first().authorised());
    expectValid(fetched.protocols.first().nfeProc, "mdfeProc of the batch");

    // Number 99 was never delivered, so its key is well formed but unknown to the authority, which
    // answers 217.
    EXPECT_EQ(ws->query(TestDocuments::mdfe(1, bed->companyCnpj(), 99).key().digits()).status.cStat, 217);

    // Every request that left, against its schema with xmllint (the compressed
    // reception is kept as the document it carried).
    const QStringList requests = QDir(exchange).entryList({QStringLiteral("*-ped-*.xml"), QStringLiteral("*-env-*.xml")});
    // Six is one request for each call above: status, synchronous reception, query, batch, receipt
    // and the query for number 99. Without this floor, an empty folder would let the loop below
    // pass without checking anything.
    EXPECT_GE(requests.size(), 6) << requests.join(QLatin1Char(' ')).toStdString();
    for (const QString& name : requests) {
        QFile f(QDir(exchange).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray xml = f.readAll();
        expectValid(xml, name.toLatin1().constData());
        // A second opinion besides SchemaValidator, from a tool outside the program. mid(5) drops
        // the folder, so mdfe/x.xsd becomes x.xsd, the name under which SetUpTestSuite() copied
        // it.
        const ToolResult lint = RunTool(QStringLiteral("xmllint"),
                                        {QStringLiteral("--noout"), QStringLiteral("--schema"),
                                         schemaDir + QLatin1Char('/') + SchemaValidator::schemaFor(xml).mid(5),
                                         f.fileName()});
        EXPECT_TRUE(lint.ok()) << name.toStdString() << ": " << lint.err.toStdString();
    }
}

TEST_F(MdfeServicesTest, ALostAnswerIsFoundByTheKeyWithoutASecondNumber)
{
    // In the first three cases the authority has already recorded the manifest, so the query by
    // key finds it and one send is enough. Refuse stops the request before processing: the query
    // finds nothing and the same document goes out a second time, hence 2.
    const struct {
        const char* name;
        SimFault::Kind fault;
        int sends;
    } cases[] = {
        {"connection dropped after the manifest was authorised", SimFault::Kind::Drop, 1},
        {"answer held past the client's time-out", SimFault::Kind::Delay, 1},
        {"answer that is not XML", SimFault::Kind::Malformed, 1},
        {"connection dropped before the authority processed it", SimFault::Kind::Refuse, 2},
    };
    int number = 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh start for each case, so that the counts of manifests and queries below belong to
        // this case alone.
        bed->start();
        log.clear();
        // With times 1 the fault hits the first reception and is then used up, so the second send
        // of the Refuse case gets through. Naming the SOAP operation keeps it away from the query.
        bed->authority().addFault({c.fault, QStringLiteral("MDFeRecepcaoSinc"), 1});
        auto ws = client();
        const QByteArray signedMdfe = signedManifest(*ws, ++number);
        const NfeDelivery d = ws->deliver(signedMdfe);
        EXPECT_EQ(d.outcome, Outcome::Authorised) << d.message.toStdString();
        EXPECT_EQ(d.sends, c.sends);
        ASSERT_TRUE(d.protocol);
        expectValid(d.protocol->nfeProc, "recovered mdfeProc");
        const SimAuthorityState state = bed->authority().state();
        EXPECT_EQ(state.manifests.size(), 1) << "one number, one manifest";
        // One query in the Refuse case too: the second send brings its own answer and needs no
        // further question.
        EXPECT_EQ(state.requestsByService.value(QStringLiteral("protocol-query")), 1)
            << "the outcome came from the query by key";
        EXPECT_TRUE(log.join(QLatin1Char('\n')).contains(QStringLiteral("resposta perdida")));
    }
}

TEST_F(MdfeServicesTest, DuplicatesDenialsAndUnknownCodesAreSettledAsTheyAre)
{
    auto ws = client();
    const QByteArray first = signedManifest(*ws, 30);
    ASSERT_EQ(ws->deliver(first).outcome, Outcome::Authorised);

    // The same bytes again: 204 names this key, and the query settles it.
    const NfeDelivery same = ws->deliver(first);
    EXPECT_EQ(same.outcome, Outcome::Authorised);
    ASSERT_TRUE(same.protocol);

    // The same number under another code: 204 names the key the authority holds.
    MdfeDocument other = TestDocuments::mdfe(2, bed->companyCnpj(), 30);
    // The code is part of the access key, so number 30 now has a different key. The query cannot
    // settle this one as the client's own document; the delivery must end as rejected and its
    // message must name the key that holds the number.
    other.ide.code = QStringLiteral("87654321");
    const NfeDelivery taken = ws->deliver(ws->sign(other.toXml()));
    EXPECT_EQ(taken.outcome, Outcome::Rejected);
    EXPECT_EQ(taken.status.cStat, 204);
    EXPECT_TRUE(taken.message.contains(keyOf(first))) << taken.message.toStdString();
    EXPECT_EQ(bed->authority().state().manifests.size(), 1);

    // Denials: the number is spent, and the mdfeProc kept.
    for (int code : {301, 302, 303}) {
        // Inserting under the same CNPJ replaces the code of the round before, and the start that
        // follows brings the authority up with the new one.
        bed->config().deniedManifestIssuers.insert(bed->companyCnpj(), code);
        bed->start();
        auto denied = client();
        // Adding the code gives each round its own number: 341, 342 and 343.
        const NfeDelivery d = denied->deliver(signedManifest(*denied, 40 + code));
        EXPECT_EQ(d.outcome, Outcome::Denied) << code;
        EXPECT_EQ(d.status.cStat, code);
        EXPECT_EQ(d.status.kind, StatusKind::Denied);
        // A denial still carries a protocol, unlike a plain rejection, so there is a proc to
        // validate and keep.
        ASSERT_TRUE(d.protocol) << code;
        expectValid(d.protocol->nfeProc, "denied mdfeProc");
    }

    // A code the status list does not hold stays unknown and is logged.
    bed->resetConfig();
    bed->start();
    bed->authority().addFault({SimFault::Kind::Status, QStringLiteral("MDFeRecepcaoSinc"), 1, 987});
    auto ws2 = client();
    const NfeDelivery unknown = ws2->deliver(signedManifest(*ws2, 50));
    // An unknown code must not be taken for an authorisation: the outcome is a rejection, while
    // the kind still tells the caller that the code itself was not recognised.
    EXPECT_EQ(unknown.outcome, Outcome::Rejected);
    EXPECT_EQ(unknown.status.cStat, 987);
    EXPECT_EQ(unknown.status.kind, StatusKind::Unknown);
    EXPECT_TRUE(log.join(QLatin1Char('\n')).contains(QStringLiteral("desconhecido 987")));

    // A paused service says so.
    bed->authority().addFault({SimFault::Kind::Pause108, QStringLiteral("status"), 1});
    EXPECT_EQ(ws2->status().status.cStat, 108);
}

TEST_F(MdfeServicesTest, EventsAreRegisteredOnceWithTheirProcs)
{
    auto ws = client();
    const QByteArray first = signedManifest(*ws, 60);
    ASSERT_EQ(ws->deliver(first).outcome, Outcome::Authorised);
    const QString key = keyOf(first);

    // A driver included on the road.
    QByteArray signedEvent;
    const EventResult included = ws->sendEvent(event(key, MdfeEvent::DriverInclusion), &signedEvent);
    EXPECT_EQ(included.status.cStat, 135) << included.status.text().toStdString();
    // The start of the signed event must stand unchanged in the proc; the first 200 bytes are
    // compared.
    EXPECT_TRUE(included.procEvento.contains(signedEvent.mid(0, 200)));
    expectValid(included.procEvento, "procEventoMDFe inclusion");
    // Looks past the answer into the authority's state, where the driver's CPF must now be on the
    // manifest.
    EXPECT_TRUE(bed->authority().state().manifests.value(key).drivers.contains(QStringLiteral("16899535009")));

    // The same sequence again is a duplicate; one that skips a step is 594, after
    // which the next step is taken.
    EXPECT_EQ(ws->sendEvent(event(key, MdfeEvent::DriverInclusion)).status.cStat, 573);
    const EventResult refused = ws->sendEvent(event(key, MdfeEvent::Cancellation, 2));
    EXPECT_EQ(refused.status.cStat, 594);
    EXPECT_TRUE(refused.procEvento.isEmpty());
    // The injected code is answered in place of the service, so nothing is registered and sequence
    // 3 is still free for the real cancellation that follows.
    bed->authority().addFault({SimFault::Kind::Status, QStringLiteral("event"), 1, 987});
    EXPECT_EQ(ws->sendEvent(event(key, MdfeEvent::Cancellation, 3)).status.kind, StatusKind::Unknown);

    const EventResult cancelled = ws->sendEvent(event(key, MdfeEvent::Cancellation, 3));
    EXPECT_EQ(cancelled.status.cStat, 135);
    expectValid(cancelled.procEvento, "procEventoMDFe cancellation");
    // The query reports the manifest's present state: 101, cancelled, where it was 100 before.
    EXPECT_EQ(ws->query(key).status.cStat, 101);
    // Two procs, the inclusion and the cancellation: the duplicate, the 594 and the injected 987
    // left none behind.
    EXPECT_EQ(ws->query(key).eventProcs.size(), 2);
    EXPECT_EQ(ws->sendEvent(event(key, MdfeEvent::Closing, 4)).status.cStat, 218) << "a cancelled manifest is not closed";

    // Closing another manifest: registered, and nothing after it.
    const QByteArray second = signedManifest(*ws, 61);
    ASSERT_EQ(ws->deliver(second).outcome, Outcome::Authorised);
    // Sequences are counted for each manifest, so this one begins again at the default of 1 and
    // the refused inclusion after it uses 2.
    const EventResult closed = ws->sendEvent(event(keyOf(second), MdfeEvent::Closing));
    EXPECT_EQ(closed.status.cStat, 135);
    expectValid(closed.procEvento, "procEventoMDFe closing");
    EXPECT_EQ(ws->sendEvent(event(keyOf(second), MdfeEvent::DriverInclusion, 2)).status.cStat, 609);

    // Nothing leaves for a key of the wrong model or a short reason.
    MdfeEvent bad = event(key, MdfeEvent::Cancellation, 5);
    bad.xJust = QStringLiteral("curta");
    // Caught by hand rather than with EXPECT_THROW because the kind and the field are checked too:
    // the caller must learn that the schema refused detEvento/xJust.
    try {
        ws->sendEvent(bad);
        ADD_FAILURE() << "a short reason was sent";
    } catch (const FiscalServiceError& e) {
        EXPECT_EQ(e.kind(), FiscalServiceError::Kind::Schema);
        EXPECT_EQ(e.field(), QStringLiteral("detEvento/xJust"));
    }
    // An NF-e key has the same shape as a manifest's but another model in it, so the client must
    // throw instead of asking the authority.
    EXPECT_THROW(ws->query(TestDocuments::nfeKey(bed->companyCnpj(), 1)), FiscalServiceError);
}

} // namespace
