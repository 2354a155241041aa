#pragma once
// What the web-service client needs of a transport: one HTTPS POST of a SOAP
// request, answered by the HTTP status and body. The client is given one (the
// libcurl transport in programs, the same against the simulated authority in the
// tests). Implementations throw FiscalServiceError: NotSent when nothing of the
// request left (no connection, refused certificate, time-out before sending),
// AnswerLost when the request went out and no complete answer came back.

#include <QByteArray>
#include <QString>

struct SoapRequest {
    QString url;
    QByteArray contentType;
    QByteArray body;
    int timeoutMs = 0;
};

struct SoapResponse {
    int httpStatus = 0;
    QByteArray body;
};

class SoapTransport
{
public:
    virtual ~SoapTransport() = default;
    virtual SoapResponse post(const SoapRequest& request) = 0;
};
