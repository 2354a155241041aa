#include "platform/fbservice/FbServiceAddress.h"

#include <QRegularExpression>

FbServiceAddress ServiceAddressFor(const QString& database)
{
    // A host is at least two characters before the first colon, without path
    // separators apart from the "/port" suffix: "C:\x.fdb" is a drive, not a host.
    static const QRegularExpression server(QStringLiteral("^([^:/\\\\]{2,}(?:/[0-9]+)?):(.+)$"));
    const QString text = database.trimmed();
    const QRegularExpressionMatch m = server.match(text);
    FbServiceAddress address;
    if (m.hasMatch()) {
        address.manager = m.captured(1) + QStringLiteral(":service_mgr");
        address.path = m.captured(2);
        address.embedded = false;
    } else {
        address.manager = QStringLiteral("service_mgr");
        address.path = text;
    }
    return address;
}
