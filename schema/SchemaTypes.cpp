/*
 * Turns column types into one spelling and answers small questions about a type text. A catalogue
 * text goes through CanonicalTypeText and a column's RDB$FIELDS values through CanonicalFieldType;
 * the two must spell a type identically, because callers compare the results as plain strings. A
 * spelling changed in one therefore has to change in the other. ZeroValueLiteral expects that
 * canonical spelling, while the remaining functions work on the raw text, clauses included.
 * Nothing is kept between calls except the compiled patterns.
 */
#include "schema/SchemaTypes.h"

#include <QRegularExpression>

namespace {

// The scale is written even when it is 0, so NUMERIC(9) read from a text and a scaleless NUMERIC
// column both end as NUMERIC(9,0).
QString exactNumeric(const QString& word, int precision, int scale)
{
    return QStringLiteral("%1(%2,%3)").arg(word).arg(precision).arg(scale);
}

} // namespace

QString CanonicalTypeText(const QString& typeText)
{
    // The two-word names stand before the general word, otherwise DOUBLE PRECISION would be cut to
    // DOUBLE. There is no anchor at the end, so DEFAULT and NOT NULL clauses after the type are
    // ignored.
    static const QRegularExpression re(
        QStringLiteral("^\\s*(DOUBLE\\s+PRECISION|CHARACTER\\s+VARYING|CHAR\\s+VARYING|[A-Z_]+)"
                       "(?:\\s*\\(\\s*(\\d+)\\s*(?:,\\s*(\\d+)\\s*)?\\))?"
                       "(?:\\s+SUB_TYPE\\s+([A-Z0-9_-]+))?"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(typeText);
    if (!m.hasMatch())
        return QString();
    // Inner blanks are collapsed as well, so DOUBLE and PRECISION parted by several spaces still
    // equal the name tested below.
    QString word = m.captured(1).toUpper().simplified();
    const bool hasLen = !m.captured(2).isEmpty();
    const int a = m.captured(2).toInt();
    const int b = m.captured(3).toInt();
    if (word == QLatin1String("INT"))
        word = QStringLiteral("INTEGER");
    if (word == QLatin1String("SMALLINT") || word == QLatin1String("INTEGER") || word == QLatin1String("BIGINT")
        || word == QLatin1String("FLOAT") || word == QLatin1String("DATE") || word == QLatin1String("TIME")
        || word == QLatin1String("TIMESTAMP") || word == QLatin1String("BOOLEAN")
        || word == QLatin1String("DOUBLE PRECISION"))
        return word;
    if (word == QLatin1String("REAL"))
        return QStringLiteral("FLOAT");
    // Without a length the precision is 9; without a scale the empty capture converts to 0.
    // DECIMAL(15,2) keeps both numbers.
    if (word == QLatin1String("NUMERIC") || word == QLatin1String("DECIMAL"))
        return exactNumeric(word, hasLen ? a : 9, b);
    if (word == QLatin1String("CHAR") || word == QLatin1String("CHARACTER"))
        return QStringLiteral("CHAR(%1)").arg(hasLen ? a : 1);
    // A VARCHAR needs its length, so one without it counts as unreadable and gives an empty
    // result.
    if (word == QLatin1String("VARCHAR") || word == QLatin1String("CHARACTER VARYING") || word == QLatin1String("CHAR VARYING"))
        return hasLen ? QStringLiteral("VARCHAR(%1)").arg(a) : QString();
    // Sub-type words become numbers because the catalogue stores numbers: BLOB SUB_TYPE TEXT gives
    // BLOB SUB_TYPE 1, and a plain BLOB gives 0.
    if (word == QLatin1String("BLOB")) {
        QString sub = m.captured(4).toUpper();
        if (sub.isEmpty() || sub == QLatin1String("BINARY"))
            sub = QStringLiteral("0");
        else if (sub == QLatin1String("TEXT"))
            sub = QStringLiteral("1");
        return QStringLiteral("BLOB SUB_TYPE %1").arg(sub);
    }
    return QString();
}

QString CanonicalFieldType(const QVariant& fieldType, const QVariant& subType, const QVariant& precision,
                           const QVariant& scale, const QVariant& charLength)
{
    const int type = fieldType.toInt();
    const int sub = subType.toInt();
    const int sc = -scale.toInt();
    // Firebird stores exact numerics as integers with a negative scale. Type 8 with sub-type 1,
    // precision 9 and scale -2 becomes NUMERIC(9,2); with sub-type 0 and scale 0 it is INTEGER.
    // The default precision serves when the catalogue holds none.
    auto integral = [&](const char* plain, int defaultPrecision) {
        if (sub == 1 || sub == 2 || sc > 0)
            return exactNumeric(sub == 1 ? QStringLiteral("NUMERIC") : QStringLiteral("DECIMAL"),
                                precision.isValid() && precision.toInt() > 0 ? precision.toInt() : defaultPrecision, sc);
        return QString::fromLatin1(plain);
    };
    switch (type) {
    case 7: return integral("SMALLINT", 4);
    case 8: return integral("INTEGER", 9);
    case 16: return integral("BIGINT", 18);
    case 10: return QStringLiteral("FLOAT");
    case 27: return QStringLiteral("DOUBLE PRECISION");
    case 12: return QStringLiteral("DATE");
    case 13: return QStringLiteral("TIME");
    case 35: return QStringLiteral("TIMESTAMP");
    case 23: return QStringLiteral("BOOLEAN");
    case 14: return QStringLiteral("CHAR(%1)").arg(charLength.toInt());
    case 37: return QStringLiteral("VARCHAR(%1)").arg(charLength.toInt());
    case 261: return QStringLiteral("BLOB SUB_TYPE %1").arg(sub);
    // CanonicalTypeText never yields this form, so an unlisted type code compares as different
    // from any readable text.
    default: return QStringLiteral("TYPE %1").arg(type);
    }
}

QString FirebirdTypeText(const QString& typeText)
{
    // The lookbehinds spare the NULL of NOT NULL and DEFAULT NULL, while INTEGER NULL becomes
    // INTEGER.
    static const QRegularExpression bareNull(QStringLiteral("(?<!NOT)(?<!DEFAULT)\\s+NULL\\b"), QRegularExpression::CaseInsensitiveOption);
    QString out = typeText;
    out.replace(bareNull, QString());
    return out.trimmed();
}

bool TypeTextHasNotNull(const QString& typeText)
{
    static const QRegularExpression re(QStringLiteral("\\bNOT\\s+NULL\\b"), QRegularExpression::CaseInsensitiveOption);
    return re.match(typeText).hasMatch();
}

bool TypeTextHasDefault(const QString& typeText)
{
    static const QRegularExpression re(QStringLiteral("\\bDEFAULT\\b"), QRegularExpression::CaseInsensitiveOption);
    return re.match(typeText).hasMatch();
}

QString TypeTextWithoutNotNull(const QString& typeText)
{
    // The blanks before the clause go with it, so a DEFAULT that follows keeps a single separator.
    static const QRegularExpression re(QStringLiteral("\\s*\\bNOT\\s+NULL\\b"), QRegularExpression::CaseInsensitiveOption);
    QString out = typeText;
    out.replace(re, QString());
    return out.trimmed();
}

QString ZeroValueLiteral(const QString& canonicalType)
{
    if (canonicalType.startsWith(QLatin1String("CHAR")) || canonicalType.startsWith(QLatin1String("VARCHAR")))
        return QStringLiteral("''");
    if (canonicalType == QLatin1String("DATE"))
        return QStringLiteral("CURRENT_DATE");
    if (canonicalType == QLatin1String("TIME"))
        return QStringLiteral("CURRENT_TIME");
    if (canonicalType == QLatin1String("TIMESTAMP"))
        return QStringLiteral("CURRENT_TIMESTAMP");
    if (canonicalType == QLatin1String("BOOLEAN"))
        return QStringLiteral("FALSE");
    // An empty result tells the caller that there is no literal to fill in, for blobs as for an
    // unreadable type.
    if (canonicalType.startsWith(QLatin1String("BLOB")))
        return QString();
    if (canonicalType.isEmpty())
        return QString();
    return QStringLiteral("0");
}
