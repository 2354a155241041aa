#pragma once
// Client of the update service: one question over HTTP(S) with Basic
// authentication, "which version must the customer with this document run of this
// product, and where is its package?"
//
//     GET /v1/versao-requerida?documento=<doc>&software=<code>
//     200 {"rows": [{"SOFTVER_MAJOR": "1", "SOFTVER_MINOR": "4", "SOFTVER_RELEASE": "5",
//                    "SOFTVER_BUILD": "12", "SOFTVER_RELEASEDATE": "2026-01-02",
//                    "SOFTVER_URL": "https://.../version_1_4_5_12.zip"}]}
//     (no row for an unknown or inactive customer); 401 for a refused account;
//     other statuses {"error": "..."}.
//
// One client per thread; requiredVersion() throws NetError with a text fit for the
// log, never holding the password.

#include "platform/net/HttpClient.h"

#include <QString>

#include <memory>
#include <optional>

struct RequiredVersionRow {
    QString major, minor, release, build, releaseDate, url;
    // major.minor.release.build, each as the service wrote it.
    QString text() const;
};

class UpdateServiceClient final
{
public:
    UpdateServiceClient(const QString& scheme, const QString& user, const QString& password, const QString& caFile);

    void setServer(const QString& host, int port);
    QString baseUrl() const;

    // The first row for the customer and product; nullopt when there is none.
    std::optional<RequiredVersionRow> requiredVersion(const QString& document, const QString& softCode);

    // The service's Basic-authentication timing: 3 s to connect, long requests.
    static constexpr int kConnectTimeoutMs = 3000;
    static constexpr int kRequestTimeoutMs = 1000000;

private:
    QString m_scheme;
    QString m_host;
    int m_port = 0;
    HttpClientOptions m_options;
};
