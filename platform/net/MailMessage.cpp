/*
 * Builds a complete mail message as bytes in memory: headers, then an HTML body alone or followed
 * by attachments. Addresses are checked and attachments read before any output is assembled, so a
 * bad address or an unreadable file throws with nothing half built. Names and subject pass through
 * helpers that flatten line breaks and encode what is not ASCII, while the bodies go out as
 * base64. The address check can also be called on its own.
 */
#include "platform/net/MailMessage.h"

#include "platform/net/NetError.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QUrl>
#include <QUuid>

namespace {

const QByteArray kCrLf = QByteArrayLiteral("\r\n");

// Tab passes, but DEL and the other control characters do not.
bool isAscii(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() > 0x7e || (c.unicode() < 0x20 && c != QLatin1Char('\t')))
            return false;
    return true;
}

// Outside text must not open a header of its own.
QString oneLine(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return out;
}

// RFC 2047 encoded words of at most 45 bytes of text each (60 once encoded), cut on
// character boundaries, folded onto continuation lines.
QByteArray encodedWords(const QString& text)
{
    const QString line = oneLine(text);
    // ASCII text of 900 characters or more is encoded too, since that splits it into folded lines.
    if (isAscii(line) && line.size() < 900)
        return line.toLatin1();
    QList<QByteArray> words;
    QByteArray chunk;
    for (qsizetype i = 0; i < line.size();) {
        // A surrogate pair is taken whole: an emoji is two QChars but one 4-byte UTF-8 sequence,
        // and with 43 bytes already in the chunk it starts the next word.
        const qsizetype n = (line.at(i).isHighSurrogate() && i + 1 < line.size()) ? 2 : 1;
        const QByteArray c = line.mid(i, n).toUtf8();
        if (chunk.size() + c.size() > 45) {
            words << chunk;
            chunk.clear();
        }
        chunk += c;
        i += n;
    }
    if (!chunk.isEmpty())
        words << chunk;
    QByteArray out;
    for (const QByteArray& w : words) {
        if (!out.isEmpty())
            out += kCrLf + ' ';
        out += "=?UTF-8?B?" + w.toBase64() + "?=";
    }
    return out;
}

QByteArray mailbox(const QString& name, const QString& address)
{
    if (name.trimmed().isEmpty())
        return address.toLatin1();
    const QString clean = oneLine(name).trimmed();
    if (isAscii(clean)) {
        QString quoted = clean;
        // Backslashes are doubled first; the other way round, the ones added before quotes would
        // be doubled too. Ana "Bia" becomes "Ana \"Bia\"".
        quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
        return '"' + quoted.toLatin1() + "\" <" + address.toLatin1() + '>';
    }
    return encodedWords(clean) + " <" + address.toLatin1() + '>';
}

QByteArray base64Lines(const QByteArray& data)
{
    const QByteArray b64 = data.toBase64();
    QByteArray out;
    // 100 bytes make 136 characters, sent as lines of 76 and 60; with two line ends that is the
    // 140 reserved.
    out.reserve(b64.size() + b64.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < b64.size(); i += 76)
        out += b64.mid(i, 76) + kCrLf;
    return out;
}

QByteArray rfc2822Date(const QDateTime& date)
{
    const QLocale c = QLocale::c();
    const int offset = date.offsetFromUtc() / 60;
    // The sign is taken out before dividing, or the remainder would be negative too: -210 minutes
    // gives "-0330".
    const QString zone = QStringLiteral("%1%2%3")
                             .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                             .arg(qAbs(offset) / 60, 2, 10, QLatin1Char('0'))
                             .arg(qAbs(offset) % 60, 2, 10, QLatin1Char('0'));
    return (c.toString(date, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")) + zone).toLatin1();
}

// The file name parameter: plain when it is ASCII, else RFC 2231 in UTF-8.
QByteArray fileNameParameter(const char* key, const QString& name)
{
    const QString clean = oneLine(name);
    // A double quote would end the quoted value early, so such a name takes the encoded form even
    // when it is ASCII.
    if (isAscii(clean) && !clean.contains(QLatin1Char('"')))
        return QByteArray(key) + "=\"" + clean.toLatin1() + '"';
    return QByteArray(key) + "*=UTF-8''" + QUrl::toPercentEncoding(clean);
}

} // namespace

bool IsMailAddress(const QString& address)
{
    static const QRegularExpression pattern(QStringLiteral("^[^\\s@<>,;\"()\\[\\]\\\\]+@[^\\s@<>,;\"()\\[\\]\\\\]+$"));
    // The ASCII test also rejects a trailing line feed, which "$" lets past, and makes the later
    // toLatin1() calls on addresses lossless.
    return pattern.match(address).hasMatch() && isAscii(address);
}

QByteArray BuildMimeMessage(const MailMessage& message, const QDateTime& date)
{
    const QString from = message.fromAddress.trimmed();
    const QString to = message.to.trimmed();
    if (!IsMailAddress(from))
        throw NetError(QStringLiteral("endereço do remetente inválido: ") + oneLine(from));
    if (!IsMailAddress(to))
        throw NetError(QStringLiteral("endereço do destinatário inválido: ") + oneLine(to));
    QStringList cc;
    for (const QString& copy : message.cc) {
        if (!IsMailAddress(copy.trimmed()))
            throw NetError(QStringLiteral("endereço de cópia inválido: ") + oneLine(copy));
        cc << copy.trimmed();
    }

    struct Part {
        QString name;
        QByteArray type;
        QByteArray data;
    };
    QList<Part> parts;
    const QMimeDatabase mimes;
    for (const QString& path : message.attachments) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw NetError(QStringLiteral("não foi possível ler o anexo ") + path);
        // The type comes from the file's extension alone; its content is not examined.
        parts.append({QFileInfo(path).fileName(), mimes.mimeTypeForFile(path, QMimeDatabase::MatchExtension).name().toLatin1(),
                      f.readAll()});
    }

    const QString domain = from.mid(from.indexOf(QLatin1Char('@')) + 1);
    QByteArray out;
    out += "Date: " + rfc2822Date(date) + kCrLf;
    out += "From: " + mailbox(message.fromName, from) + kCrLf;
    out += "To: " + to.toLatin1() + kCrLf;
    if (!cc.isEmpty())
        out += "Cc: " + cc.join(QStringLiteral(", ")).toLatin1() + kCrLf;
    out += "Subject: " + encodedWords(message.subject) + kCrLf;
    out += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + '@' + domain.toLatin1() + '>' + kCrLf;
    out += "MIME-Version: 1.0" + kCrLf;

    const QByteArray htmlHeaders = "Content-Type: text/html; charset=UTF-8" + kCrLf + "Content-Transfer-Encoding: base64" + kCrLf;
    const QByteArray htmlBody = base64Lines(message.html.toUtf8());
    if (parts.isEmpty()) {
        // Without attachments the HTML headers join the message's own, and the extra line break
        // ends the header block.
        out += htmlHeaders + kCrLf + htmlBody;
        return out;
    }
    // The base64 alphabet has no "_", so no encoded body can contain this boundary.
    const QByteArray boundary = "=_" + QUuid::createUuid().toString(QUuid::Id128).toLatin1();
    out += "Content-Type: multipart/mixed; boundary=\"" + boundary + '"' + kCrLf + kCrLf;
    out += "This is a multi-part message in MIME format." + kCrLf;
    out += "--" + boundary + kCrLf + htmlHeaders + kCrLf + htmlBody;
    for (const Part& p : parts) {
        out += "--" + boundary + kCrLf;
        out += "Content-Type: " + p.type + "; " + fileNameParameter("name", p.name) + kCrLf;
        out += "Content-Disposition: attachment; " + fileNameParameter("filename", p.name) + kCrLf;
        out += "Content-Transfer-Encoding: base64" + kCrLf + kCrLf;
        out += base64Lines(p.data);
    }
    // The trailing "--" marks the end; without it a reader may take the message as cut short.
    out += "--" + boundary + "--" + kCrLf;
    return out;
}
