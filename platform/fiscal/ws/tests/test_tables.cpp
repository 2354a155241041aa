// The reference tables as the layer reads them: the CSV reader, the status codes,
// the authorities of each state and the addresses they resolve to.
#include "platform/fiscal/sim/testsupport/GTestQtPrinters.h"
#include "platform/fiscal/ws/AuthorityTable.h"
#include "platform/fiscal/ws/EndpointTable.h"
#include "platform/fiscal/ws/FiscalServiceError.h"
#include "platform/fiscal/ws/ServiceRouter.h"
#include "platform/fiscal/ws/StatusCodeTable.h"

#include <gtest/gtest.h>

namespace {

using Kind = FiscalServiceError::Kind;

// Runs a call that must fail on its configuration and hands back the message, so that a test can
// check what it names. Without an error it records a failure and returns an empty string, which
// makes the caller's contains() check fail as well. Exceptions of other types are not caught here
// and reach the test itself.
QString configurationError(const std::function<void()>& f)
{
    try {
        f();
    } catch (const FiscalServiceError& e) {
        EXPECT_EQ(e.kind(), Kind::Configuration);
        return e.message();
    }
    ADD_FAILURE() << "no error";
    return QString();
}

// Checks the mapping from a numeric code to the kind the callers branch on. Several codes may
// share a kind: 103 and 105 are both Processing, 101 and 155 both Cancelled, 301 and 303 both
// Denied, whereas 104 stands apart as BatchProcessed.
TEST(StatusCodeTable, ClassifiesByTheOfficialList)
{
    const StatusCodeTable& codes = StatusCodeTable::builtIn();
    const struct {
        int cStat;
        StatusKind kind;
    } cases[] = {
        {100, StatusKind::Authorised},     {101, StatusKind::Cancelled},  {102, StatusKind::NumberVoided},
        {103, StatusKind::Processing},     {104, StatusKind::BatchProcessed}, {105, StatusKind::Processing},
        {106, StatusKind::BatchNotFound},  {107, StatusKind::ServiceUp},  {108, StatusKind::ServiceDown},
        {109, StatusKind::ServiceDown},    {135, StatusKind::Event},      {136, StatusKind::Event},
        {137, StatusKind::Distribution},   {155, StatusKind::Cancelled},  {204, StatusKind::Rejected},
        {301, StatusKind::Denied},         {303, StatusKind::Denied},     {656, StatusKind::Rejected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cStat);
        const StatusInfo s = codes.classify(c.cStat, QStringLiteral("motivo"));
        EXPECT_EQ(s.kind, c.kind);
        EXPECT_TRUE(s.known());
    }
    // The table's own message is read through find(); it is independent of the reason text that
    // was handed to classify() above.
    EXPECT_EQ(codes.find(204)->message, QStringLiteral("Duplicidade de NF-e [nRec:999999999999999]"));
}

TEST(StatusCodeTable, AnUnknownCodeStaysUnknownWithItsReason)
{
    const StatusCodeTable& codes = StatusCodeTable::builtIn();
    // Stops the test should the table ever gain code 1000, because the checks that follow only
    // mean something for a code it does not list.
    ASSERT_FALSE(codes.find(1000));
    const StatusInfo s = codes.classify(1000, QStringLiteral("Rejeição: regra nova da nota técnica"));
    EXPECT_EQ(s.kind, StatusKind::Unknown);
    EXPECT_FALSE(s.known());
    EXPECT_EQ(s.xMotivo, QStringLiteral("Rejeição: regra nova da nota técnica"));
    EXPECT_EQ(s.text(), QStringLiteral("1000 - Rejeição: regra nova da nota técnica"));

    // A kind word the reader does not know fails the whole load, and the message quotes the word
    // so that the row can be found.
    EXPECT_TRUE(configurationError([] { StatusCodeTable::fromCsv("cstat,message,kind,note\n100,x,good,\n"); })
                    .contains(QLatin1String("good")));
}

// Looks up 27 states for two models, 54 entries in all, and then checks a few exact values and the
// two ways a lookup is refused.
TEST(AuthorityTable, EveryStateHasItsAuthorityForBothModels)
{
    const AuthorityTable& t = AuthorityTable::builtIn();
    const QStringList states = QStringLiteral("AC AL AM AP BA CE DF ES GO MA MG MS MT PA PB PE PI PR RJ RN RO RR RS SC "
                                              "SE SP TO")
                                   .split(QLatin1Char(' '));
    for (const QString& uf : states) {
        for (int model : {55, 65}) {
            SCOPED_TRACE(qPrintable(uf + QString::number(model)));
            const AuthorityTable::Entry& e = t.entry(uf, model);
            EXPECT_FALSE(e.normalAuthority.isEmpty());
            // Goes back from the numeric state code to the letters, so an entry carrying another
            // state's code is noticed.
            EXPECT_EQ(t.uf(e.cUF), uf);
            // Ties the contingency authority to the model: it must be filled for 55 and empty for
            // 65. The refusal of model 65 on the contingency route, checked at the end of this
            // test, is the other side of the same rule.
            EXPECT_EQ(e.svcAuthority.isEmpty(), model == 65);
        }
    }
    EXPECT_EQ(t.cUF(QStringLiteral("SP")), 35);
    EXPECT_EQ(t.entry(QStringLiteral("AM"), 55).svcAuthority, QStringLiteral("SVC-RS"));
    EXPECT_EQ(t.entry(QStringLiteral("AM"), 55).svcTpEmis, 7);
    EXPECT_TRUE(configurationError([&] { t.entry(QStringLiteral("XX"), 55); }).contains(QLatin1String("XX")));
    EXPECT_TRUE(configurationError([&] { t.authorityFor(QStringLiteral("SP"), 65, EmissionRoute::Contingency); })
                    .contains(QStringLiteral("NFC-e não é autorizada pela SVC")));
}

TEST(ServiceRouter, ResolvesEachStateToItsAuthoritysAddress)
{
    // No endpoint table is handed over here; the manifest test further down passes one of its own
    // to provoke a conflict.
    const ServiceRouter router(nullptr);
    // The cases cover a state with its own authority (SP), states served by a shared one (AC by
    // SVRS, MA by SVAN), both contingency authorities, model 65, and distribution, which goes to
    // AN although the state asked for is MG.
    const struct {
        int model;
        const char* uf;
        TaxEnvironment env;
        EmissionRoute route;
        NfeService service;
        const char* authority;
        const char* operation;
    } cases[] = {
        {55, "SP", TaxEnvironment::Homologation, EmissionRoute::Normal, NfeService::Authorisation, "SP", "NFeAutorizacao4"},
        {55, "AC", TaxEnvironment::Production, EmissionRoute::Normal, NfeService::Status, "SVRS", "NFeStatusServico4"},
        {55, "MA", TaxEnvironment::Production, EmissionRoute::Normal, NfeService::ProtocolQuery, "SVAN", "NFeConsultaProtocolo4"},
        {55, "SP", TaxEnvironment::Production, EmissionRoute::Contingency, NfeService::Authorisation, "SVC-AN", "NFeAutorizacao4"},
        {55, "AM", TaxEnvironment::Homologation, EmissionRoute::Contingency, NfeService::Event, "SVC-RS", "NFeRecepcaoEvento4"},
        {65, "BA", TaxEnvironment::Homologation, EmissionRoute::Normal, NfeService::NumberVoiding, "SVRS", "NFeInutilizacao4"},
        {55, "MG", TaxEnvironment::Production, EmissionRoute::Normal, NfeService::Distribution, "AN", "NFeDistribuicaoDFe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uf);
        const EndpointTable::Endpoint& e = router.resolve(c.model, QString::fromLatin1(c.uf), c.env, c.route, c.service);
        EXPECT_EQ(e.authority, QString::fromLatin1(c.authority));
        EXPECT_EQ(e.soapOperation, QString::fromLatin1(c.operation));
        EXPECT_EQ(e.environment, c.env);
        EXPECT_TRUE(e.url.startsWith(QLatin1String("https://"))) << qPrintable(e.url);
        // The action is put together from the WSDL namespace, the operation, a slash and the
        // method, so the operation and method columns of the table must match the service exactly.
        EXPECT_EQ(e.soapAction(), QStringLiteral("http://www.portalfiscal.inf.br/nfe/wsdl/") + e.soapOperation +
                                      QLatin1Char('/') + e.soapMethod);
    }
    // The national address is asked for without a state, unlike resolve().
    EXPECT_EQ(router.national(TaxEnvironment::Homologation, NfeService::Event).url,
              QStringLiteral("https://hom1.nfe.fazenda.gov.br/NFeRecepcaoEvento4/NFeRecepcaoEvento4.asmx"));
}

// Walks the table's own entries instead of a fixed list of states, so a row added later is covered
// without touching the test. Each entry is resolved for six services in two environments, 12 times
// on the normal route, and model 55 another 12 times on the contingency route, which model 65 does
// not have.
TEST(ServiceRouter, EveryStateReachesTheServicesOfEmission)
{
    const ServiceRouter router(nullptr);
    for (const AuthorityTable::Entry& a : AuthorityTable::builtIn().entries()) {
        for (TaxEnvironment env : {TaxEnvironment::Production, TaxEnvironment::Homologation}) {
            for (NfeService s : {NfeService::Status, NfeService::Authorisation, NfeService::AuthorisationResult,
                                 NfeService::ProtocolQuery, NfeService::NumberVoiding, NfeService::Event}) {
                SCOPED_TRACE(qPrintable(QStringLiteral("%1 %2 %3 %4")
                                            .arg(a.uf)
                                            .arg(a.model)
                                            .arg(TaxEnvironmentName(env), NfeServiceName(s))));
                EXPECT_NO_THROW(router.resolve(a.model, a.uf, env, EmissionRoute::Normal, s));
                if (a.model == 55) {
                    EXPECT_NO_THROW(router.resolve(a.model, a.uf, env, EmissionRoute::Contingency, s));
                }
            }
        }
    }
}

// Model 58 does not go through a state's own authority: seven different states all end at SVRS.
// The operation and method names are those of the MDF-e services, so the same NfeService value
// leads to another SOAP action than it does for model 55.
TEST(ServiceRouter, EveryStatesManifestGoesToTheOneAuthorityOfTheTable)
{
    const ServiceRouter router(nullptr);
    const struct {
        const char* uf;
        TaxEnvironment env;
        NfeService service;
        const char* operation;
        const char* method;
    } cases[] = {
        {"SP", TaxEnvironment::Homologation, NfeService::SyncAuthorisation, "MDFeRecepcaoSinc", "mdfeRecepcao"},
        {"AM", TaxEnvironment::Production, NfeService::Authorisation, "MDFeRecepcao", "mdfeRecepcaoLote"},
        {"BA", TaxEnvironment::Production, NfeService::AuthorisationResult, "MDFeRetRecepcao", "mdfeRetRecepcao"},
        {"RS", TaxEnvironment::Homologation, NfeService::Event, "MDFeRecepcaoEvento", "mdfeRecepcaoEvento"},
        {"MA", TaxEnvironment::Production, NfeService::ProtocolQuery, "MDFeConsulta", "mdfeConsultaMDF"},
        {"AC", TaxEnvironment::Homologation, NfeService::Status, "MDFeStatusServico", "mdfeStatusServicoMDF"},
        {"PR", TaxEnvironment::Production, NfeService::UnclosedQuery, "MDFeConsNaoEnc", "mdfeConsNaoEnc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        const EndpointTable::Endpoint& e =
            router.resolve(58, QString::fromLatin1(c.uf), c.env, EmissionRoute::Normal, c.service);
        EXPECT_EQ(e.authority, QStringLiteral("SVRS"));
        EXPECT_EQ(e.layoutVersion, QStringLiteral("3.00"));
        // The host tells the environments apart, so a production case that resolved to the
        // homologation host would fail here.
        EXPECT_TRUE(e.url.contains(c.env == TaxEnvironment::Production ? QLatin1String("https://mdfe.svrs")
                                                                       : QLatin1String("https://mdfe-homologacao.svrs")))
            << qPrintable(e.url);
        EXPECT_EQ(e.soapAction(), QStringLiteral("http://www.portalfiscal.inf.br/mdfe/wsdl/%1/%2")
                                      .arg(QLatin1String(c.operation), QLatin1String(c.method)));
    }
    // A table that names two authorities for the MDF-e is not guessed between.
    const QByteArray header = "model,authority,environment,service,soap_operation,soap_method,layout_version,url\n";
    // Each service has just one row in this table, so a search by service alone would see no
    // conflict. The error must come from the model's rows naming both SVRS and SVAN.
    const auto two = std::make_shared<const EndpointTable>(EndpointTable::fromCsv(
        header + "58,SVRS,production,MDFeStatusServico,MDFeStatusServico,m,3.00,https://a\n"
                 "58,SVAN,production,MDFeConsulta,MDFeConsulta,m,3.00,https://b\n"));
    const QString message = configurationError([&] {
        ServiceRouter(two).resolve(58, QStringLiteral("SP"), TaxEnvironment::Production, EmissionRoute::Normal,
                                   NfeService::Status);
    });
    EXPECT_TRUE(message.contains(QLatin1String("mais de um autorizador"))) << qPrintable(message);
}

// The lookup has to fail with a message that names both the service and the state, because those
// two tell the reader which row the table lacks.
TEST(ServiceRouter, AMissingAddressIsAnErrorNeverAGuess)
{
    const ServiceRouter router(nullptr);
    const QString message = configurationError([&] {
        router.resolve(55, QStringLiteral("AM"), TaxEnvironment::Production, EmissionRoute::Normal,
                       NfeService::RegistryQuery);
    });
    EXPECT_TRUE(message.contains(QLatin1String("registry-query"))) << qPrintable(message);
    EXPECT_TRUE(message.contains(QLatin1String("AM"))) << qPrintable(message);
}

// Covers two rules of the table: a second row for the same model, authority, environment and
// service is refused while loading, and rerouted() changes the address only.
TEST(EndpointTable, RepeatedRowsAreRefusedAndReroutingKeepsTheNames)
{
    const QByteArray header = "model,authority,environment,service,soap_operation,soap_method,layout_version,url\n";
    const QByteArray row = "55,SP,production,status,NFeStatusServico4,nfeStatusServicoNF,4.00,https://a/b\n";
    EXPECT_TRUE(configurationError([&] { EndpointTable::fromCsv(header + row + row); }).contains(QLatin1String("repetido")));

    // The callback receives the whole endpoint, so the new address can depend on it; here the
    // authority SP becomes the path. This is how a table can be pointed at a server on loopback
    // while the SOAP names stay those of the real services.
    const EndpointTable moved = EndpointTable::fromCsv(header + row).rerouted(
        [](const EndpointTable::Endpoint& e) { return QStringLiteral("https://127.0.0.1:1/") + e.authority; });
    // require() is keyed by the authority and not by the state, which happen to read the same for
    // SP.
    const EndpointTable::Endpoint& e = moved.require(55, QStringLiteral("SP"), TaxEnvironment::Production, NfeService::Status);
    EXPECT_EQ(e.url, QStringLiteral("https://127.0.0.1:1/SP"));
    EXPECT_EQ(e.soapMethod, QStringLiteral("nfeStatusServicoNF"));
}

} // namespace
