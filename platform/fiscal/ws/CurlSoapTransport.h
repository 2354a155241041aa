#pragma once
// The SOAP transport over libcurl (OpenSSL): HTTPS with the client's certificate
// (mutual TLS), the server verified against the given CA store (or the system's)
// and its host name, the TLS versions of the policy, the company's proxy or none
// (the environment's proxy variables are ignored), one bounded time-out for the
// whole exchange. Keeps one handle and its cached connection for its life; one
// thread at a time. Failures as SoapTransport says; their texts never hold the
// proxy password.

#include "platform/fiscal/ws/SoapTransport.h"
#include "platform/fiscal/SigningCertificate.h"

#include <memory>
#include <optional>

typedef void CURL;

enum class TlsVersion { Tls10, Tls11, Tls12, Tls13 };

struct TlsPolicy {
    TlsVersion minimum = TlsVersion::Tls12;
    std::optional<TlsVersion> maximum; // none: the newest both sides speak
};

struct TransportSettings {
    QString caFile; // PEM bundle of trusted roots; empty: the system store
    TlsPolicy tls;
    QString proxyHost;
    int proxyPort = 0;
    QString proxyUser;
    QString proxyPassword;
};

class CurlSoapTransport final : public SoapTransport
{
public:
    // The certificate (may be null: no client certificate) is presented to the server.
    CurlSoapTransport(TransportSettings settings, std::shared_ptr<const SigningCertificate> certificate);
    ~CurlSoapTransport() override;
    CurlSoapTransport(const CurlSoapTransport&) = delete;
    CurlSoapTransport& operator=(const CurlSoapTransport&) = delete;

    SoapResponse post(const SoapRequest& request) override;

private:
    TransportSettings m_settings;
    std::shared_ptr<const SigningCertificate> m_certificate;
    CURL* m_curl = nullptr;
};
