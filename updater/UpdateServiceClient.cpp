/*
 * Asks the update service over HTTP for the version a customer must run and turns the answer into
 * a RequiredVersionRow. The constructor fixes scheme, account and timeouts; setServer must supply
 * the host before requiredVersion is called, or that call throws. A refusal, another bad status
 * and a malformed body end in NetError, while an empty row list is a normal answer without a
 * version.
 */
#include "updater/UpdateServiceClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

namespace {

// Accepts a column sent as a JSON number or as a string: 12 and "12" both give "12". Seventeen
// significant digits keep a whole number such as 20260102 out of exponent form. Null or a missing
// column gives an empty text.
QString field(const QJsonObject& row, const char* name)
{
    const QJsonValue v = row.value(QLatin1String(name));
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 17);
    return v.toString();
}

} // namespace

QString RequiredVersionRow::text() const
{
    return major + QLatin1Char('.') + minor + QLatin1Char('.') + release + QLatin1Char('.') + build;
}

UpdateServiceClient::UpdateServiceClient(const QString& scheme, const QString& user, const QString& password,
                                         const QString& caFile)
    : m_scheme(scheme)
{
    m_options.user = user;
    m_options.password = password;
    m_options.caFile = caFile;
    m_options.connectTimeoutMs = kConnectTimeoutMs;
    m_options.timeoutMs = kRequestTimeoutMs;
    m_options.maxRedirects = 0;
}

void UpdateServiceClient::setServer(const QString& host, int port)
{
    m_host = host;
    m_port = port;
}

QString UpdateServiceClient::baseUrl() const
{
    QUrl u;
    u.setScheme(m_scheme);
    u.setHost(m_host);
    u.setPort(m_port);
    return u.toString();
}

std::optional<RequiredVersionRow> UpdateServiceClient::requiredVersion(const QString& document, const QString& softCode)
{
    if (m_options.user.isEmpty())
        throw NetError(QStringLiteral("Usuário do serviço de atualização não configurado"));
    QUrl url(baseUrl());
    if (!url.isValid() || m_host.isEmpty())
        throw NetError(QStringLiteral("Endereço do serviço de atualização inválido: %1").arg(m_host));
    url.setPath(QStringLiteral("/v1/versao-requerida"));
    QUrlQuery q;
    // Encoded beforehand because QUrlQuery leaves a plus sign as it is, which servers commonly
    // read as a space; "a+b" goes out as "a%2Bb".
    q.addQueryItem(QStringLiteral("documento"), QString::fromLatin1(QUrl::toPercentEncoding(document)));
    q.addQueryItem(QStringLiteral("software"), QString::fromLatin1(QUrl::toPercentEncoding(softCode)));
    url.setQuery(q);

    HttpClient http(m_options);
    const HttpResponse r = http.get(url.toString(QUrl::FullyEncoded));
    const QJsonDocument json = QJsonDocument::fromJson(r.body);
    if (r.status == 401)
        throw NetError(QStringLiteral("O serviço de atualização recusou o usuário %1 (HTTP 401)").arg(m_options.user));
    if (r.status != 200) {
        // An error body is optional: without a JSON object or its "error" text only the status is
        // reported, as in "HTTP 503".
        const QString why = json.isObject() ? json.object().value(QLatin1String("error")).toString() : QString();
        throw NetError(QStringLiteral("O serviço de atualização respondeu HTTP %1%2")
                           .arg(r.status)
                           .arg(why.isEmpty() ? QString() : QStringLiteral(": ") + why));
    }
    if (!json.isObject() || !json.object().value(QLatin1String("rows")).isArray())
        throw NetError(QStringLiteral("Resposta inválida do serviço de atualização"));
    const QJsonArray rows = json.object().value(QLatin1String("rows")).toArray();
    if (rows.isEmpty())
        return std::nullopt;
    const QJsonObject row = rows.first().toObject();
    RequiredVersionRow v;
    v.major = field(row, "SOFTVER_MAJOR");
    v.minor = field(row, "SOFTVER_MINOR");
    v.release = field(row, "SOFTVER_RELEASE");
    v.build = field(row, "SOFTVER_BUILD");
    v.releaseDate = field(row, "SOFTVER_RELEASEDATE");
    v.url = field(row, "SOFTVER_URL");
    return v;
}
