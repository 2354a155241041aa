#pragma once
// Test helper: the arguments of a loopback SMTP server (smtp_server.py of
// platform/net/tests) that offers STARTTLS with a certificate of its own, whose
// authority the program folder's ini names in [EMAIL] CERTIFICADOSCA, the way a
// shop trusts a mail server of its own. Mail logs in over TLS only, so every test
// that sends mail through the shop's settings starts one. Never throws.

#include "platform/net/tests/LocalServer.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// "--out" `out`, the mode, the certificate and its key; empty when openssl could not
// make the certificate or the ini could not be written.
QStringList TrustedMailServerArguments(const QString& out);

// That server, writing each mail it takes into `out`, logging in the shop's test
// sender "loja@exemplo.com.br" with "Mail-S3nha", with `extra` arguments (addresses
// it refuses...); it ends by itself after a minute. Null when no certificate could be
// made; the caller checks started().
std::unique_ptr<LocalServer> StartTrustedMailServer(const QString& out, const QStringList& extra = {});

// The mails that server wrote into `out`, one JSON object each, in the order of their
// file names.
QList<QJsonObject> ReceivedMails(const QString& out);
