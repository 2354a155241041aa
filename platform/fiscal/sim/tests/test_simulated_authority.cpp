// The simulated authority on its own terms: who it lets in, what it checks in a
// request that no client of ours would send, the rules that hang on its clock, how
// its faults count down, and the program that serves it from another process.
#include "platform/fiscal/sim/testsupport/GTestQtPrinters.h"
#include "platform/fiscal/CertificateStore.h"
#include "platform/fiscal/NfeXmlWriter.h"
#include "platform/fiscal/XmlSigner.h"
#include "platform/fiscal/sim/testsupport/SampleNfe.h"
#include "platform/fiscal/sim/testsupport/SimTestBed.h"
#include "platform/fiscal/testsupport/TestDocuments.h"
#include "platform/fiscal/ws/CurlSoapTransport.h"
#include "platform/fiscal/ws/NfeAnswers.h"
#include "platform/fiscal/ws/NfeMessages.h"
#include "platform/fiscal/ws/NfeWebServices.h"
#include "platform/testsupport/TestEnv.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

using Kind = FiscalServiceError::Kind;

// Runs an authority simulator and real clients against each other over TLS, with one bed of
// certificates, server and configuration shared by the whole suite. Tests put their faults, clock
// or limits into bed->config() first, then call start(), and only then ask for endpoints or a
// client. post() and statusCode() send hand-made messages past the client's own checks, while
// client() goes through NfeWebServices as a program would. What the authority recorded, such as
// its documents and request counts, is read back through authority().state().
class SimulatedAuthorityTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { bed = new SimTestBed(TestEnv::newDir(QStringLiteral("sim"))); }
    static void TearDownTestSuite()
    {
        delete bed;
        bed = nullptr;
    }
    // The bed outlives each test, so a fault list, clock or query limit set by one test has to be
    // put back before the next one begins.
    void SetUp() override { bed->resetConfig(); }

    // A request sent as it is, past every check our own client makes.
    SoapEnvelope::Answer post(NfeService service, const QByteArray& message,
                              std::shared_ptr<const SigningCertificate> cert = nullptr, int model = 55)
    {
        // Kept in a local because e may refer into the table until the request has gone out.
        const auto table = bed->authority().endpoints();
        const EndpointTable::Endpoint& e =
            table->require(model, QStringLiteral("SP"), TaxEnvironment::Homologation, service);
        TransportSettings s;
        // The server's certificate comes from the bed's own test authority, which curl would not
        // know without this file.
        s.caFile = bed->pki().caCertPath();
        CurlSoapTransport t(s, cert ? cert : bed->companyCertificate());
        const SoapResponse r = t.post({e.url, SoapEnvelope::contentType(e), SoapEnvelope::wrap(e, message), 5000});
        // A SOAP fault makes parse() throw FiscalServiceError, so callers get a value back only
        // when the service gave a real answer.
        return SoapEnvelope::Answer::parse(r.body);
    }

    int statusCode(NfeService service, const QByteArray& message, std::shared_ptr<const SigningCertificate> cert = nullptr)
    {
        const SoapEnvelope::Answer a = post(service, message, cert);
        // An answer with an infInut group carries its cStat inside that group, others directly
        // under the message. A missing or non-numeric cStat becomes 0, which matches no code
        // expected here.
        const XmlTree::Node* inf = a.message().child(QStringLiteral("infInut"));
        return (inf ? *inf : a.message()).childText(QStringLiteral("cStat")).toInt();
    }

    QByteArray signedNfe(const SampleNfe& s) const
    {
        // Uses the same company certificate that post() presents by default, so the signer and the
        // transmitter agree.
        return XmlSigner(*bed->companyCertificate()).sign(s.xml(), QStringLiteral("infNFe"));
    }

    std::unique_ptr<NfeWebServices> client()
    {
        auto ws = std::make_unique<NfeWebServices>(bed->clientConfig());
        // The client's waits return at once, so they cost a test no real time.
        ws->setPause([](int) {});
        return ws;
    }

    // Static because SetUpTestSuite() runs before any fixture object exists.
    static SimTestBed* bed;
};

SimTestBed* SimulatedAuthorityTest::bed = nullptr;

TEST_F(SimulatedAuthorityTest, OnlyCertificatesOfItsAuthoritiesGetIn)
{
    bed->start();
    // A second authority with its own root, which the server was not told to trust.
    TestPki other(TestEnv::newDir(QStringLiteral("other")), QStringLiteral("AC DE FORA"));
    const TestIssuedCertificate foreign = other.issue(QStringLiteral("foreign"));
    NfeServiceConfig c = bed->clientConfig();
    c.certificate = std::make_shared<const SigningCertificate>(CertificateStore::openPkcs12(
        other.writePkcs12(foreign, QStringLiteral("x"), QStringLiteral("foreign.pfx")), QStringLiteral("x")));
    NfeWebServices ws(c);
    try {
        ws.status();
        FAIL() << "a certificate of an unknown authority must be refused";
    } catch (const FiscalServiceError& e) {
        // NotSent, as opposed to AnswerLost, tells the caller that the authority cannot have acted
        // on the request.
        EXPECT_EQ(e.kind(), Kind::NotSent) << qPrintable(e.message());
    }
    // Confirms from the server's side that nothing reached the service; value() also gives 0 for a
    // service that was never counted.
    EXPECT_EQ(bed->authority().state().requestsByService.value(QStringLiteral("status")), 0);
}

TEST_F(SimulatedAuthorityTest, AnExpiredTransmitterCertificateIsAnsweredWith281)
{
    bed->start();
    TestCertificateOptions o;
    // Validity ran from two years ago to three days ago, but the issuer is the bed's own. Unlike
    // the foreign certificate, this one therefore gets as far as a parsed answer, and the refusal
    // is a cStat.
    o.validFrom = QDateTime::currentDateTimeUtc().addYears(-2);
    o.validUntil = QDateTime::currentDateTimeUtc().addDays(-3);
    const auto expired = bed->issue(QStringLiteral("old"), o, o.validFrom.addDays(1));
    EXPECT_EQ(statusCode(NfeService::Status, NfeMessages::statusRequest(TaxEnvironment::Homologation, 35), expired), 281);
}

TEST_F(SimulatedAuthorityTest, RequestsAreCheckedAsTheAuthorityChecksThem)
{
    bed->start();
    SampleNfe sample;
    sample.number = 7;
    QByteArray badNfe = sample.xml();
    // The damage is done before signing, so the signature fits the altered text and the two-digit
    // CFOP is what gets refused.
    badNfe.replace("<CFOP>5102</CFOP>", "<CFOP>51</CFOP>");
    const QByteArray signedBad = XmlSigner(*bed->companyCertificate()).sign(badNfe, QStringLiteral("infNFe"));
    QByteArray badBatch = NfeMessages::authorisationRequest(1, true, {signedNfe(sample)});
    SampleNfe second;
    // A different number gives a different key, so the batch of two is refused for its size and
    // not for holding the same document twice.
    second.number = 8;
    QString wrongDigit = sample.key();
    // Raises the last of the 44 digits by one, wrapping round: 4 becomes 5 and 9 becomes (9 + 1) %
    // 10 = 0. The result always differs from the right digit.
    wrongDigit[43] = QLatin1Char(char('0' + (wrongDigit.at(43).unicode() - '0' + 1) % 10));
    // idLote lies outside the signed NF-e, so only the batch breaks its schema while the document
    // inside stays valid. That separates 225 from the 215 of the next case.
    badBatch.replace("<idLote>1</idLote>", "<idLote>lote</idLote>");
    const struct {
        const char* name;
        NfeService service;
        QByteArray message;
        int cStat;
    } cases[] = {
        {"status of a state this authority does not serve", NfeService::Status,
         NfeMessages::statusRequest(TaxEnvironment::Homologation, 43), 410},
        {"status for the other environment", NfeService::Status,
         NfeMessages::statusRequest(TaxEnvironment::Production, 35), 252},
        {"batch that fails its schema", NfeService::Authorisation, badBatch, 225},
        {"document that fails its schema", NfeService::Authorisation,
         NfeMessages::authorisationRequest(1, true, {signedBad}), 215},
        {"synchronous batch of two", NfeService::Authorisation,
         NfeMessages::authorisationRequest(1, true, {signedNfe(sample), signedNfe(second)}), 764},
        {"query of a key with a wrong check digit", NfeService::ProtocolQuery,
         NfeMessages::protocolQueryRequest(TaxEnvironment::Homologation, wrongDigit), 236},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(statusCode(c.service, c.message), c.cStat);
    }
    // None of the refused requests may leave a document behind, not even number 7, which was valid
    // in itself.
    EXPECT_TRUE(bed->authority().state().documents.isEmpty());
}

TEST_F(SimulatedAuthorityTest, AddressesAndActionsMustBeTheServicesOwn)
{
    bed->start();
    TransportSettings s;
    s.caFile = bed->pki().caCertPath();
    CurlSoapTransport t(s, bed->companyCertificate());
    // The same valid message goes out in both requests, so only the address or the action can
    // cause the refusal.
    const QByteArray message = NfeMessages::statusRequest(TaxEnvironment::Homologation, 35);
    const auto table = bed->authority().endpoints();
    const EndpointTable::Endpoint& e = table->require(55, QStringLiteral("SP"), TaxEnvironment::Homologation, NfeService::Status);

    EXPECT_EQ(t.post({bed->authority().baseUrl() + QStringLiteral("/55/XX/homologation/status"),
                      SoapEnvelope::contentType(e), SoapEnvelope::wrap(e, message), 5000})
                  .httpStatus,
              404);
    // The address is right and only the action is foreign. The authority answers with a SOAP fault
    // under HTTP 500, and the body must still parse into a ServiceFault.
    const SoapResponse wrongAction =
        t.post({e.url, "application/soap+xml; charset=utf-8; action=\"urn:other\"", SoapEnvelope::wrap(e, message), 5000});
    EXPECT_EQ(wrongAction.httpStatus, 500);
    try {
        SoapEnvelope::Answer::parse(wrongAction.body);
        FAIL();
    } catch (const FiscalServiceError& err) {
        EXPECT_EQ(err.kind(), Kind::ServiceFault);
    }
}

TEST_F(SimulatedAuthorityTest, FaultsStrikeAsOftenAsConfigured)
{
    // The last value is the number of strikes: the fault uses itself up after two requests and the
    // third is answered normally.
    bed->config().faults = {{SimFault::Kind::Drop, QString(), 2}};
    bed->start();
    auto ws = client();
    for (int i = 0; i < 2; ++i) {
        try {
            ws->status();
            // ADD_FAILURE, unlike FAIL, does not leave the test, so the second strike is still
            // tried.
            ADD_FAILURE() << "strike " << i;
        } catch (const FiscalServiceError& e) {
            EXPECT_EQ(e.kind(), Kind::AnswerLost);
        }
    }
    EXPECT_TRUE(ws->status().inOperation());

    // With -1 the fault does not run out; it holds until clearFaults().
    bed->authority().addFault({SimFault::Kind::Pause109, QStringLiteral("status"), -1});
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ws->status().status.cStat, 109);
    bed->authority().clearFaults();
    EXPECT_TRUE(ws->status().inOperation());
    // 2 dropped + 1 answered + 3 paused + 1 answered = 7. Requests count even when a fault strikes
    // them, and the total shows that the client did not repeat a dropped status query by itself.
    EXPECT_EQ(bed->authority().state().requestsByService.value(QStringLiteral("status")), 7);
}

TEST_F(SimulatedAuthorityTest, ClockRulesForCancellationAndRepeatedQueries)
{
    // Shared because the configuration keeps a copy of the lambda in the bed, which outlives this
    // test's locals.
    auto clock = std::make_shared<QDateTime>(QDateTime::currentDateTime());
    bed->config().now = [clock] { return *clock; };
    bed->config().statusQueriesPerMinute = 2;
    bed->start();
    auto ws = client();
    EXPECT_EQ(ws->status().status.cStat, 107);
    EXPECT_EQ(ws->status().status.cStat, 107);
    // The third query within one simulated minute exceeds the limit of two. Moving the clock 61
    // seconds on clears the minute, and the next query gets 107 again.
    EXPECT_EQ(ws->status().status.cStat, 656);
    *clock = clock->addSecs(61);
    EXPECT_EQ(ws->status().status.cStat, 107);

    // Authorises a document, moves the clock on and then cancels it. The clock is never set back,
    // so only the hours between authorisation and cancellation matter.
    auto cancel = [&](int number, qint64 hoursLater) {
        SampleNfe s;
        s.number = number;
        const NfeProtocol p = ws->authorise({signedNfe(s)}, 1, true).protocols.first();
        *clock = clock->addSecs(hoursLater * 3600);
        NfeEvent e;
        e.tpEvento = QString::fromLatin1(NfeEvent::Cancellation);
        e.chNFe = s.key();
        e.CNPJ = bed->companyCnpj();
        // Stays at real time while the simulated clock moves, so the different codes below come
        // from the authority's clock and not from the event's date.
        e.dhEvento = QDateTime::currentDateTime();
        e.nProt = p.nProt;
        e.xJust = QStringLiteral("Desistência do comprador após a emissão");
        return ws->sendEvents(1, {e}).events.first().status.cStat;
    };
    EXPECT_EQ(cancel(1, 2), 135);
    EXPECT_EQ(cancel(2, 30), 155);
    // 24 * 8 = 192 hours. The three delays fall on either side of two limits: 2 hours is in time,
    // 30 hours is accepted as late, and 192 hours is refused.
    EXPECT_EQ(cancel(3, 24 * 8), 501);
}

TEST_F(SimulatedAuthorityTest, ServesFromAProgramOfItsOwn)
{
    // The bed is not started here; it only lends its certificates and their paths.
    const SimAuthorityConfig& c = bed->config();
    // If an ASSERT returns early, the destructor kills the process, so no server is left running.
    QProcess server;
    server.setProgram(QStringLiteral(TIVRA_SIM_SERVER));
    server.setArguments({QStringLiteral("--cert"), c.tls.serverCertPath, QStringLiteral("--key"), c.tls.serverKeyPath,
                         QStringLiteral("--ca"), c.tls.trustedCaPaths.first()});
    server.start();
    ASSERT_TRUE(server.waitForStarted(30000));
    ASSERT_TRUE(server.waitForReadyRead(30000)) << server.readAllStandardError().constData();
    // The program announces itself with a line such as "port 40123". value() gives an empty entry
    // for a short line, so the check below fails instead of reading past the end.
    const QList<QByteArray> line = server.readLine().trimmed().split(' ');
    ASSERT_EQ(line.value(0), QByteArray("port"));
    const int port = line.value(1).toInt();

    NfeServiceConfig cc;
    cc.uf = QStringLiteral("SP");
    cc.certificate = bed->companyCertificate();
    cc.transport.caFile = bed->pki().caCertPath();
    // Keeps the built-in entries but points each address at the local port, with the path made of
    // model, authority, environment and service.
    cc.endpoints = std::make_shared<const EndpointTable>(EndpointTable::builtIn().rerouted([port](const EndpointTable::Endpoint& e) {
        return QStringLiteral("https://127.0.0.1:%1/%2/%3/%4/%5")
            .arg(port)
            .arg(e.model)
            .arg(e.authority, TaxEnvironmentName(e.environment), NfeServiceName(e.service));
    }));
    NfeWebServices ws(cc);
    EXPECT_TRUE(ws.status().inOperation());
    SampleNfe s;
    s.number = 900;
    EXPECT_EQ(ws.deliver(signedNfe(s), 1, true).outcome, NfeDelivery::Outcome::Authorised);

    // End of input is the server's signal to stop; exit code 0 then shows that it ended by itself.
    server.closeWriteChannel();
    ASSERT_TRUE(server.waitForFinished(30000));
    EXPECT_EQ(server.exitCode(), 0);
}

// The regime and total rules: the CST or CSOSN that the issuer's CRT forbids, and
// each total that its items do not add up to, are refused with their codes.
TEST_F(SimulatedAuthorityTest, RegimeAndTotalRulesRefuseWhatThePublishedRulesRefuse)
{
    bed->start();
    const auto ws = client();
    // Gives each ICMSSN item an ICMS group with CST 41 instead. Without this, every case under CRT
    // 3 would stop at 591 before showing its own code.
    const auto simplesOnly = [](NfeDocument& d) {
        // The normal-regime document without its Simples item.
        for (NfeDocument::Item& it : d.det)
            if (it.imposto.ICMS.name().startsWith(QLatin1String("ICMSSN")))
                it.imposto.ICMS = NfeTaxGroup::icms(QStringLiteral("0"), QStringLiteral("41"));
    };
    // One cent is enough for a refusal: the totals are compared without tolerance.
    const Money cent = Money::fromUnits(100);
    const struct {
        const char* name;
        std::function<void(NfeDocument&)> change;
        int cStat;
    } cases[] = {
        {"CSOSN under CRT 3", [](NfeDocument&) {}, 591},
        {"CST under CRT 1", [&](NfeDocument& d) { simplesOnly(d); d.emitente.CRT = QStringLiteral("1"); }, 590},
        {"CST under CRT 2", [&](NfeDocument& d) { simplesOnly(d); d.emitente.CRT = QStringLiteral("2"); }, 100},
        {"products", [&](NfeDocument& d) { simplesOnly(d); d.total.ICMSTot.vProd += cent; }, 564},
        {"discount", [&](NfeDocument& d) { simplesOnly(d); d.total.ICMSTot.vDesc += cent; }, 537},
        {"ICMS", [&](NfeDocument& d) { simplesOnly(d); d.total.ICMSTot.vICMS += cent; }, 532},
        {"freight", [&](NfeDocument& d) { simplesOnly(d); d.total.ICMSTot.vFrete += cent; }, 535},
        {"invoice total", [&](NfeDocument& d) { simplesOnly(d); d.total.ICMSTot.vNF += cent; }, 610},
    };
    int number = 900;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case takes a new number, 901 to 908, so no document can be refused as a repeat of
        // an earlier one.
        NfeDocument doc = TestDocuments::nfe(6, bed->companyCnpj(), ++number);
        doc.ide.dhEmi = QDateTime::currentDateTime();
        // The change comes before writing and signing, so the signature covers it and the refusal
        // comes from the rule under test.
        c.change(doc);
        const QByteArray nfe = XmlSigner(*bed->companyCertificate()).sign(NfeXmlWriter::write(doc));
        const NfeDelivery d = ws->deliver(nfe, number, true);
        EXPECT_EQ(d.status.cStat, c.cStat) << d.status.text().toStdString();
    }
}

} // namespace
