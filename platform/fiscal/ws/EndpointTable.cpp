/*
 * Turns rows of text into a table of service addresses and answers lookups in it by model,
 * authority, environment and service. The CSV reader and the built-in lists both end in fromTable,
 * which refuses unusable or repeated rows, using find for the second check. A process-wide default
 * pointer, guarded by a mutex, falls back to the built-in table until another is installed.
 */
#include "platform/fiscal/ws/EndpointTable.h"

#include <QStringList>

#include "platform/fiscal/FiscalTable.h"
#include "platform/fiscal/ws/FiscalServiceError.h"

#include <mutex>

namespace {

// Configuration is a kind for which outcomeUnknown() is false, so MdfeWebServices::deliver
// rethrows it from a send instead of asking the authority about the document.
[[noreturn]] void fail(const QString& what)
{
    throw FiscalServiceError(FiscalServiceError::Kind::Configuration, what);
}

QString environmentText(TaxEnvironment environment)
{
    return environment == TaxEnvironment::Production ? QStringLiteral("produção") : QStringLiteral("homologação");
}

std::mutex g_defaultMutex;
std::shared_ptr<const EndpointTable> g_default;

} // namespace

QString EndpointTable::Endpoint::soapNamespace() const
{
    return (model == 58 ? QStringLiteral("http://www.portalfiscal.inf.br/mdfe/wsdl/")
                        : QStringLiteral("http://www.portalfiscal.inf.br/nfe/wsdl/")) +
           soapOperation;
}

// The operation closes the namespace and the method follows after a slash: NFeAutorizacao4 with
// nfeAutorizacaoLote ends in "NFeAutorizacao4/nfeAutorizacaoLote".
QString EndpointTable::Endpoint::soapAction() const
{
    return soapNamespace() + QLatin1Char('/') + soapMethod;
}

EndpointTable EndpointTable::fromCsv(const QByteArray& csv)
{
    return fromTable(FiscalTable::parse(QStringLiteral("endpoints"), csv));
}

EndpointTable EndpointTable::fromTable(const FiscalTable& rows)
{
    EndpointTable t;
    for (const FiscalTable::Row& r : rows.rows()) {
        Endpoint e;
        bool ok = false;
        e.model = r.value(QStringLiteral("model")).toInt(&ok);
        const auto environment = TaxEnvironmentFromName(r.value(QStringLiteral("environment")));
        const auto service = NfeServiceFromName(r.value(QStringLiteral("service")));
        e.authority = r.value(QStringLiteral("authority"));
        e.soapOperation = r.value(QStringLiteral("soap_operation"));
        e.soapMethod = r.value(QStringLiteral("soap_method"));
        e.layoutVersion = r.value(QStringLiteral("layout_version"));
        e.url = r.value(QStringLiteral("url"));
        // The SOAP names and the layout version may be empty, but a row without an authority or an
        // address is refused. The message quotes the raw cells, because the environment or service
        // may be the very text that was not recognised.
        if (!ok || !environment || !service || e.authority.isEmpty() || e.url.isEmpty())
            fail(QStringLiteral("Tabela endpoints: linha inválida (%1 %2 %3 %4)")
                     .arg(r.value(QStringLiteral("model")), e.authority, r.value(QStringLiteral("environment")),
                          r.value(QStringLiteral("service"))));
        e.environment = *environment;
        e.service = *service;
        // Looks among the rows accepted so far, so the second of two rows with the same four-part
        // key stops the load. Without this, find would return the first and hide the other.
        if (t.find(e.model, e.authority, e.environment, e.service))
            fail(QStringLiteral("Tabela endpoints: %1 %2 %3 %4 repetido")
                     .arg(e.model)
                     .arg(e.authority, TaxEnvironmentName(e.environment), NfeServiceName(e.service)));
        t.m_entries << e;
    }
    return t;
}

QByteArray EndpointTable::toCsv() const
{
    QByteArray csv("model,authority,environment,service,soap_operation,soap_method,layout_version,url\n");
    for (const Endpoint& e : m_entries)
        csv += QStringList{QString::number(e.model), e.authority, TaxEnvironmentName(e.environment),
                           NfeServiceName(e.service), e.soapOperation, e.soapMethod, e.layoutVersion, e.url}
                   .join(QLatin1Char(','))
                   .toUtf8() +
               '\n';
    return csv;
}

const EndpointTable& EndpointTable::builtIn()
{
    // Built on the first call, under the language's thread-safe initialisation of local statics.
    // If a list fails to load, the exception leaves the static unset and the next call tries
    // again.
    static const EndpointTable table = [] {
        EndpointTable t = fromTable(FiscalTable::get(QStringLiteral("endpoints")));
        t.m_entries += fromTable(FiscalTable::get(QStringLiteral("mdfe-endpoints"))).m_entries;
        return t;
    }();
    return table;
}

// The match is exact, including the case of the authority. The pointer leads into this table's own
// list, so it must not outlive the table.
const EndpointTable::Endpoint* EndpointTable::find(int model, const QString& authority, TaxEnvironment environment,
                                                   NfeService service) const
{
    for (const Endpoint& e : m_entries) {
        if (e.model == model && e.service == service && e.environment == environment && e.authority == authority)
            return &e;
    }
    return nullptr;
}

const EndpointTable::Endpoint& EndpointTable::require(int model, const QString& authority,
                                                      TaxEnvironment environment, NfeService service) const
{
    const Endpoint* e = find(model, authority, environment, service);
    if (!e)
        fail(QStringLiteral("Endereço do serviço %1 não cadastrado para %2 (modelo %3, %4)")
                 .arg(NfeServiceName(service), authority)
                 .arg(model)
                 .arg(environmentText(environment)));
    return *e;
}

EndpointTable EndpointTable::rerouted(const std::function<QString(const Endpoint&)>& address) const
{
    EndpointTable t = *this;
    // `address` sees the row with its old URL still in place, so it can derive the new one from
    // it. The source table keeps its rows.
    for (Endpoint& e : t.m_entries)
        e.url = address(e);
    return t;
}

std::shared_ptr<const EndpointTable> DefaultEndpointTable()
{
    std::lock_guard lock(g_defaultMutex);
    // The built-in table is a static that is never deleted through this pointer, hence the deleter
    // that does nothing.
    if (!g_default)
        g_default = std::shared_ptr<const EndpointTable>(&EndpointTable::builtIn(), [](const EndpointTable*) {});
    return g_default;
}

void SetDefaultEndpointTable(std::shared_ptr<const EndpointTable> table)
{
    // Callers that already took the old table keep it alive through their own pointer. Installing
    // null brings the built-in table back at the next DefaultEndpointTable call.
    std::lock_guard lock(g_defaultMutex);
    g_default = std::move(table);
}
