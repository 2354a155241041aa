/*
 * Rewrites :NAME markers to ? in one left-to-right scan and records which name each ? stands for.
 * Each step of the scan consumes a whole token, such as a literal, a comment, a marker or a word,
 * or else a single character. Literals and comments are copied verbatim, so colons, parentheses
 * and AS inside them have no effect. For example, A = :X OR B = :Y OR C = :x gives the names X, Y
 * and the markers 0, 1, 0.
 */
#include "platform/db/DbNamedParams.h"

#include <QHash>

namespace {

// Accepts ASCII letters and the underscore only. A colon before a digit is therefore no marker,
// and the slice A[1:5] passes unchanged.
bool isIdentStart(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}

bool isIdentChar(QChar c)
{
    return isIdentStart(c) || (c >= u'0' && c <= u'9') || c == u'$';
}

// Index just past the comment or blank run starting at i, or i when there is none.
qsizetype skipBlank(const QString& s, qsizetype i)
{
    const qsizetype n = s.size();
    // Loops because blanks and comments can alternate. A line comment stops at its newline, which
    // the next pass takes as a blank; an unclosed block comment runs to the end of the text.
    for (;;) {
        if (i < n && s[i].isSpace()) {
            ++i;
        } else if (i + 1 < n && s[i] == u'-' && s[i + 1] == u'-') {
            while (i < n && s[i] != u'\n')
                ++i;
        } else if (i + 1 < n && s[i] == u'/' && s[i + 1] == u'*') {
            const qsizetype end = s.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else {
            return i;
        }
    }
}

// Moves i past the word so the caller can go on from there; the result is empty when i is not at a
// word.
QString wordAt(const QString& s, qsizetype& i)
{
    const qsizetype start = i;
    while (i < s.size() && isIdentChar(s[i]))
        ++i;
    return s.mid(start, i - start).toUpper();
}

QChar closingOf(QChar open)
{
    switch (open.unicode()) {
    case u'(': return u')';
    case u'[': return u']';
    case u'{': return u'}';
    case u'<': return u'>';
    default: return open;
    }
}

} // namespace

DbNamedSql ParseNamedParameters(const QString& sql)
{
    DbNamedSql r;
    if (!sql.contains(u':') && !sql.contains(u'?')) {
        r.sql = sql;
        return r;
    }

    // What kind of statement: DDL is left alone, EXECUTE BLOCK only up to its body.
    qsizetype probe = skipBlank(sql, 0);
    const QString first = wordAt(sql, probe);
    static const QStringList ddl = {QStringLiteral("CREATE"), QStringLiteral("ALTER"), QStringLiteral("RECREATE"),
                                    QStringLiteral("DROP"), QStringLiteral("DECLARE"), QStringLiteral("COMMENT"),
                                    QStringLiteral("GRANT"), QStringLiteral("REVOKE")};
    if (ddl.contains(first)) {
        r.sql = sql;
        return r;
    }
    bool stopAtAs = false;
    if (first == QLatin1String("EXECUTE")) {
        probe = skipBlank(sql, probe);
        // EXECUTE PROCEDURE gives false here, so its whole text is scanned for markers.
        stopAtAs = wordAt(sql, probe) == QLatin1String("BLOCK");
    }

    QHash<QString, int> index;
    auto nameIndex = [&](const QString& name) {
        auto it = index.constFind(name);
        if (it != index.cend())
            return *it;
        r.names.append(name);
        index.insert(name, int(r.names.size() - 1));
        return int(r.names.size() - 1);
    };

    QString out;
    out.reserve(sql.size());
    const qsizetype n = sql.size();
    int positional = 0;
    int depth = 0;
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        const qsizetype start = i;
        if (c == u'\'' || c == u'"') {
            // Literal or quoted identifier; a doubled quote stays inside.
            ++i;
            while (i < n) {
                if (sql[i] == c) {
                    if (i + 1 < n && sql[i + 1] == c) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            out.append(QStringView(sql).mid(start, i - start));
        } else if ((c == u'q' || c == u'Q') && i + 2 < n && sql[i + 1] == u'\''
                   && (i == 0 || !isIdentChar(sql[i - 1]))) {
            // q'{...}' with a delimiter of the writer's choice.
            const QChar close = closingOf(sql[i + 2]);
            i += 3;
            // The literal ends only where the closing delimiter is followed directly by a quote,
            // so in q'{a}b}' the first closing brace is content.
            while (i < n && !(sql[i] == close && i + 1 < n && sql[i + 1] == u'\''))
                ++i;
            i = qMin(n, i + 2);
            out.append(QStringView(sql).mid(start, i - start));
        } else if ((c == u'-' && i + 1 < n && sql[i + 1] == u'-') || (c == u'/' && i + 1 < n && sql[i + 1] == u'*')) {
            // This may also take in blanks and comments that follow; all of it is copied.
            i = skipBlank(sql, i);
            out.append(QStringView(sql).mid(start, i - start));
        } else if (c == u':' && i + 1 < n && isIdentStart(sql[i + 1])) {
            ++i;
            while (i < n && isIdentChar(sql[i]))
                ++i;
            r.markers.append(nameIndex(sql.mid(start + 1, i - start - 1).toUpper()));
            out.append(u'?');
        } else if (c == u'?') {
            ++i;
            // The first ? is named 1. No :NAME can clash with it, since those cannot start with a
            // digit.
            r.markers.append(nameIndex(QString::number(++positional)));
            out.append(u'?');
        } else if (isIdentChar(c)) {
            while (i < n && isIdentChar(sql[i]))
                ++i;
            const QStringView word = QStringView(sql).mid(start, i - start);
            // In EXECUTE BLOCK (X INT = CAST(:P AS INT)) AS BEGIN, the first AS is at depth 2 and
            // is passed over; the second is at depth 0, so the rest is copied untouched.
            if (stopAtAs && depth == 0 && word.compare(QLatin1String("AS"), Qt::CaseInsensitive) == 0) {
                out.append(QStringView(sql).mid(start));
                break;
            }
            out.append(word);
        } else {
            if (c == u'(')
                ++depth;
            else if (c == u')')
                --depth;
            out.append(c);
            ++i;
        }
    }
    r.sql = out;
    return r;
}
