#pragma once
// Test helper: the arguments of a loopback SMTP server (smtp_server.py of
// platform/net/tests) that offers STARTTLS with a certificate of its own, whose
// authority the program folder's ini names in [EMAIL] CERTIFICADOSCA, the way a
// shop trusts a mail server of its own. Mail logs in over TLS only, so every test
// that sends mail through the shop's settings starts one. Never throws.

#include <QString>
#include <QStringList>

// "--out" `out`, the mode, the certificate and its key; empty when openssl could not
// make the certificate or the ini could not be written.
QStringList TrustedMailServerArguments(const QString& out);
