#pragma once
// The e-mail component's settings: what LoadCompanyMail sets from the company row
// and what it was built with. The password is clear, in memory only. Value type.

#include <QString>

struct MailSettings {
    QString from;
    QString fromName;
    QString host;
    QString user;
    QString password;
    QString port;
    bool tls = false;
    bool ssl = false;
    bool readingConfirmation = false;
    bool useThread = false;

    int attempts = 3;
    QString charset = QStringLiteral("UTF-8");
    QString sourceCharset = QStringLiteral("CP1252");
};
