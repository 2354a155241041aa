/*
 * Cleans texts for the tax files and writes finished files to disk. Both cleaning functions first
 * ask AlreadyClean, which lets an ordinary text through without rebuilding it; otherwise
 * AsciiTaxText runs CleanTaxText before it strips accents. WriteWholeFile reports a failure by
 * throwing TaxFileError.
 */
#include "platform/taxfiles/TaxText.h"

#include <QSaveFile>

namespace {

// Printable ASCII without `|`, with single blanks between words only: a text that
// both cleanings give back unchanged (most names, codes and descriptions).
bool AlreadyClean(const QString& text)
{
    const char16_t* u = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    if (n > 0 && (u[0] == u' ' || u[n - 1] == u' '))
        return false;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = u[i];
        // Looking back at u[i - 1] needs i > 0, which holds because a leading blank was already
        // turned away above.
        if (c < 0x20 || c >= 0x7F || c == u'|' || (c == u' ' && u[i - 1] == u' '))
            return false;
    }
    return true;
}

} // namespace

QString CleanTaxText(const QString& text)
{
    if (AlreadyClean(text))
        return text;
    QString out;
    out.reserve(text.size());
    bool blank = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool control = u < 0x20 || (u >= 0x7F && u < 0xA0) || u == 0x2028 || u == 0x2029;
        if (u == u'|' || (control && u != u'\t' && u != u'\n' && u != u'\r'))
            continue;
        if (control || c.isSpace()) { // tabs and line breaks become one blank
            // The blank is only remembered here and written before the next kept character, so
            // trailing ones vanish; while `out` is empty nothing is remembered, so leading ones
            // vanish too.
            blank = !out.isEmpty();
            continue;
        }
        if (blank)
            out += QLatin1Char(' ');
        blank = false;
        out += c;
    }
    return out;
}

QString AsciiTaxText(const QString& text)
{
    if (AlreadyClean(text))
        return text;
    // Compatibility decomposition splits "ã" into "a" and a combining tilde, so the ASCII filter
    // below drops just the mark.
    const QString decomposed = CleanTaxText(text).normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F)
            out += c;
    }
    return out.trimmed();
}

QString DigitsOnly(const QString& text)
{
    QString out;
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9')
            out += c;
    return out;
}

void WriteWholeFile(const QString& path, const QByteArray& content)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw TaxFileError(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(path, file.errorString()));
    // Only commit() replaces `path`; a short write skips it and leaves an earlier file as it was.
    if (file.write(content) != content.size() || !file.commit()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw TaxFileError(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(path, reason));
    }
}
