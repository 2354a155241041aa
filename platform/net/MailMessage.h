#pragma once
// One e-mail as the back office sends it: one sender, one recipient and any copy
// recipients, a subject, an HTML body in UTF-8 and files attached under their own names. BuildMimeMessage
// turns it into the text an SMTP server receives (CRLF lines, base64 parts, UTF-8
// headers as encoded words). Value type; the builder throws NetError.

#include <QDateTime>
#include <QString>
#include <QStringList>

struct MailMessage {
    QString fromAddress;
    QString fromName;
    QString to;
    QStringList cc; // copy recipients: named in the "Cc" header, each receives it too
    QString subject;
    QString html;
    QStringList attachments; // file paths; each goes under its file name
};

// A plain address "local@domain": no blanks, angle brackets, line breaks or commas.
bool IsMailAddress(const QString& address);

// Throws NetError (not transient) for an address that is no address or an
// attachment that cannot be read, naming the file.
QByteArray BuildMimeMessage(const MailMessage& message, const QDateTime& date = QDateTime::currentDateTime());
