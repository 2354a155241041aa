/*
 * Gives QVariant values one set of rules for comparing, sorting, arithmetic and reading text.
 * KindOf sorts a value into a Kind, and the other operations choose their path by that kind:
 * numbers meet in the wider of their two kinds, and text beside a number or a date is parsed
 * first. Compare, Equal and SortCompare share compareImpl and differ in collation and in how they
 * treat pairs that cannot be compared. Failure is reported by a false result or a null QVariant,
 * not by an exception raised here. The two collators are the only state built on first use.
 */
#include "platform/dataset/ValueOps.h"

#include "platform/base/Money.h"

#include <QCollator>
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>

#include <algorithm>
#include <cmath>

namespace ValueOps {

namespace {

// The id of a registered type is known only at run time, so it cannot be a case label; KindOf
// tests it after its switch.
const int kMoneyType = qMetaTypeId<Money>();

qlonglong toInt(const QVariant& v)
{
    return v.typeId() == QMetaType::Bool ? (v.toBool() ? 1 : 0) : v.toLongLong();
}

// The callers come here when numericMeet gave Money, or for a division of two integers, so neither
// side is a Float and no rounding from double takes place.
Money toMoney(const QVariant& v)
{
    switch (KindOf(v)) {
    case Kind::Money:
        return v.value<Money>();
    case Kind::Int:
    case Kind::Bool:
        return Money::fromInt(toInt(v));
    case Kind::Float:
        return Money::fromDoubleRounded(v.toDouble());
    default:
        return Money();
    }
}

double toDouble(const QVariant& v)
{
    switch (KindOf(v)) {
    case Kind::Money:
        return v.value<Money>().toDouble();
    case Kind::Int:
    case Kind::Bool:
        return double(toInt(v));
    default:
        return v.toDouble();
    }
}

// Needs only operator<, so the same code serves numbers, Money, dates, times and byte arrays.
template <typename T>
int threeWay(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The widest numeric kind of the two.
Kind numericMeet(Kind a, Kind b)
{
    // Float is tested first because it wins over Money as well: Money with Float is worked out in
    // double, Money with Int stays Money.
    if (a == Kind::Float || b == Kind::Float)
        return Kind::Float;
    if (a == Kind::Money || b == Kind::Money)
        return Kind::Money;
    return Kind::Int;
}

const QCollator& collator(bool caseInsensitive)
{
    // Built once and kept, since a sort asks for a collator at every comparison and setting one up
    // is costly.
    static const QCollator sensitive = [] {
        QCollator c(QLocale(QLocale::Portuguese, QLocale::Brazil));
        c.setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    static const QCollator insensitive = [] {
        QCollator c(QLocale(QLocale::Portuguese, QLocale::Brazil));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return caseInsensitive ? insensitive : sensitive;
}

// Trailing blanks do not count, so a padded "ABC  " equals "ABC". Without collation the texts are
// compared by character code, which keeps apart different texts that the collator might call
// equal.
int compareText(const QString& a, const QString& b, bool caseInsensitive, bool collate)
{
    const QString ta = RightTrimmed(a);
    const QString tb = RightTrimmed(b);
    if (!collate)
        return ta.compare(tb, caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
    const int c = collator(caseInsensitive).compare(ta, tb);
    // A case-insensitive tie is returned as it is, because the code comparison below would
    // separate "abc" from "ABC" again.
    if (c != 0 || caseInsensitive)
        return c;
    // The collation may call different texts equal; keep the order total.
    return ta.compare(tb);
}

// Brings a value to the target kind, or returns false when there is no reading for it, which makes
// the pair incomparable. A Time, for instance, has no date and cannot become a DateTime.
bool toDateTimeLike(const QVariant& v, Kind target, QVariant& out)
{
    const Kind k = KindOf(v);
    if (k == target) {
        out = v;
        return true;
    }
    if (k == Kind::Text) {
        const QString s = v.toString().trimmed();
        if (target == Kind::Date) {
            QDate d;
            if (!ParseDate(s, d))
                return false;
            out = d;
            return true;
        }
        if (target == Kind::Time) {
            QTime t;
            if (!ParseTime(s, t))
                return false;
            out = t;
            return true;
        }
        QDateTime dt;
        if (!ParseDateTime(s, dt))
            return false;
        out = dt;
        return true;
    }
    // A plain date counts as midnight, so it sorts before 10:00 of the same day.
    if (target == Kind::DateTime && k == Kind::Date) {
        out = QDateTime(v.toDate(), QTime(0, 0));
        return true;
    }
    if (target == Kind::Date && k == Kind::DateTime) {
        out = QDateTime(v.toDateTime());
        return true;
    }
    return false;
}

bool isTemporal(Kind k)
{
    return k == Kind::Date || k == Kind::Time || k == Kind::DateTime;
}

// Returns false when the two values have no common order, and result is then left unset. The order
// of the tests matters: pairs of like kinds and temporal values are settled before the looser
// readings of text and Bool further down.
bool compareImpl(const QVariant& a, const QVariant& b, bool ci, bool collate, int& result)
{
    Kind ka = KindOf(a);
    Kind kb = KindOf(b);
    // Null has no order here, so Equal finds two nulls unequal; SortCompare places nulls by itself
    // before calling.
    if (ka == Kind::Null || kb == Kind::Null)
        return false;
    if (ka == Kind::Bool && kb == Kind::Bool) {
        result = threeWay(a.toBool(), b.toBool());
        return true;
    }
    if (IsNumber(ka) && IsNumber(kb)) {
        switch (numericMeet(ka, kb)) {
        case Kind::Float:
            result = threeWay(toDouble(a), toDouble(b));
            return true;
        case Kind::Money:
            result = threeWay(toMoney(a), toMoney(b));
            return true;
        default:
            result = threeWay(toInt(a), toInt(b));
            return true;
        }
    }
    if (ka == Kind::Text && kb == Kind::Text) {
        result = compareText(a.toString(), b.toString(), ci, collate);
        return true;
    }
    if (isTemporal(ka) || isTemporal(kb)) {
        // A date against a date-time compares as date-times; a text is read as the
        // other side's kind.
        Kind target = isTemporal(ka) ? ka : kb;
        // Two different temporal kinds meet as DateTime. Beside a text the target stays the kind
        // of the temporal side, so a text holding date and time does not parse against a plain
        // Date and the pair is incomparable.
        if (isTemporal(ka) && isTemporal(kb) && ka != kb)
            target = Kind::DateTime;
        QVariant ca, cb;
        if (!toDateTimeLike(a, target, ca) || !toDateTimeLike(b, target, cb))
            return false;
        if (target == Kind::Date)
            result = threeWay(ca.toDate(), cb.toDate());
        else if (target == Kind::Time)
            result = threeWay(ca.toTime(), cb.toTime());
        else
            result = threeWay(ca.toDateTime(), cb.toDateTime());
        return true;
    }
    if ((IsNumber(ka) && kb == Kind::Text) || (ka == Kind::Text && IsNumber(kb))) {
        const QVariant& text = ka == Kind::Text ? a : b;
        QVariant n;
        // The parsed number takes the place of the text and the operands keep their sides, so the
        // sign holds: "10" against 9 gives 1, where a text comparison would put "10" first. The
        // second call cannot come back here, as both sides are numbers by then.
        if (ParseNumber(text.toString().trimmed(), n)) {
            return ka == Kind::Text ? compareImpl(n, b, ci, collate, result)
                                    : compareImpl(a, n, ci, collate, result);
        }
        result = compareText(a.toString(), b.toString(), ci, collate);
        return true;
    }
    if (ka == Kind::Bytes && kb == Kind::Bytes) {
        result = threeWay(a.toByteArray(), b.toByteArray());
        return true;
    }
    // A Bool against another kind compares by truth value, so 5 equals true. For a text, QVariant
    // takes empty, "0" and "false" as false and anything else as true.
    if (ka == Kind::Bool || kb == Kind::Bool) {
        result = threeWay(a.toBool(), b.toBool());
        return true;
    }
    return false;
}

enum class Op { Add, Sub, Mul, Div };

// Null on either side gives null, and so does an operand that is neither a number nor a text that
// parses as one. Dates and Bools therefore have no arithmetic.
QVariant arith(const QVariant& a, const QVariant& b, Op op)
{
    Kind ka = KindOf(a);
    Kind kb = KindOf(b);
    if (ka == Kind::Null || kb == Kind::Null)
        return QVariant();
    // Two texts are joined even when both look like numbers: "2" + "3" is "23", while "2" + 1 is 3
    // and "2" - "3" is -1.
    if (op == Op::Add && ka == Kind::Text && kb == Kind::Text)
        return a.toString() + b.toString();
    QVariant na = a, nb = b;
    if (ka == Kind::Text) {
        if (!ParseNumber(a.toString().trimmed(), na))
            return QVariant();
        ka = KindOf(na);
    }
    if (kb == Kind::Text) {
        if (!ParseNumber(b.toString().trimmed(), nb))
            return QVariant();
        kb = KindOf(nb);
    }
    if (!IsNumber(ka) || !IsNumber(kb))
        return QVariant();
    Kind meet = numericMeet(ka, kb);
    if (meet == Kind::Int && op == Op::Div)
        meet = Kind::Money; // 5 / 2 is 2.5, kept exact
    switch (meet) {
    case Kind::Float: {
        const double x = toDouble(na), y = toDouble(nb);
        switch (op) {
        case Op::Add: return x + y;
        case Op::Sub: return x - y;
        case Op::Mul: return x * y;
        // A zero divisor gives null, here and in the Money branch, rather than infinity or an
        // error.
        case Op::Div: return y == 0.0 ? QVariant() : QVariant(x / y);
        }
        break;
    }
    case Kind::Money: {
        const Money x = toMoney(na), y = toMoney(nb);
        switch (op) {
        case Op::Add: return QVariant::fromValue(x + y);
        case Op::Sub: return QVariant::fromValue(x - y);
        case Op::Mul: return QVariant::fromValue(x.mul(y));
        case Op::Div: return y.isZero() ? QVariant() : QVariant::fromValue(x.div(y));
        }
        break;
    }
    default: {
        const qlonglong x = toInt(na), y = toInt(nb);
        switch (op) {
        case Op::Add: return x + y;
        case Op::Sub: return x - y;
        case Op::Mul: return x * y;
        // Not reached: a division of two integers was moved to Money above, so 5 / 0 also ends in
        // the zero test there.
        case Op::Div: break;
        }
        break;
    }
    }
    return QVariant();
}

} // namespace

// A variant that has a type but no value is Null as well. In Qt 6 a variant holding an empty
// QString is not null, so it stays Text and reaches the text rules.
Kind KindOf(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return Kind::Null;
    const int t = v.typeId();
    switch (t) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return Kind::Int;
    case QMetaType::Double:
    case QMetaType::Float:
        return Kind::Float;
    case QMetaType::QString:
    case QMetaType::QChar:
        return Kind::Text;
    case QMetaType::QDate:
        return Kind::Date;
    case QMetaType::QTime:
        return Kind::Time;
    case QMetaType::QDateTime:
        return Kind::DateTime;
    case QMetaType::Bool:
        return Kind::Bool;
    case QMetaType::QByteArray:
        return Kind::Bytes;
    default:
        break;
    }
    if (t == kMoneyType)
        return Kind::Money;
    return Kind::Other;
}

// Bool is left out on purpose of the rules above: it takes no part in arithmetic and is compared
// by truth value.
bool IsNumber(Kind k)
{
    return k == Kind::Int || k == Kind::Money || k == Kind::Float;
}

// A false return means that the values have no order, not that they differ; result may be read
// only after true. Texts follow the Brazilian Portuguese collation.
bool Compare(const QVariant& a, const QVariant& b, bool caseInsensitive, int& result)
{
    return compareImpl(a, b, caseInsensitive, true, result);
}

// Incomparable values, nulls among them, are unequal. Texts are matched without collation, so a
// case-insensitive Compare may give 0 where this returns false.
bool Equal(const QVariant& a, const QVariant& b, bool caseInsensitive)
{
    int r = 0;
    return compareImpl(a, b, caseInsensitive, false, r) && r == 0;
}

int SortCompare(const QVariant& a, const QVariant& b, bool caseInsensitive)
{
    const bool na = KindOf(a) == Kind::Null;
    const bool nb = KindOf(b) == Kind::Null;
    // Nulls come first and tie with each other.
    if (na || nb)
        return na == nb ? 0 : (na ? -1 : 1);
    int r = 0;
    if (compareImpl(a, b, caseInsensitive, true, r))
        return r;
    // A sort needs an answer for every pair, so values without a common order, such as a date and
    // a number, fall back to their text forms.
    return compareText(a.toString(), b.toString(), caseInsensitive, true);
}

QVariant Add(const QVariant& a, const QVariant& b) { return arith(a, b, Op::Add); }
QVariant Subtract(const QVariant& a, const QVariant& b) { return arith(a, b, Op::Sub); }
QVariant Multiply(const QVariant& a, const QVariant& b) { return arith(a, b, Op::Mul); }
QVariant Divide(const QVariant& a, const QVariant& b) { return arith(a, b, Op::Div); }

// Text is not parsed here, unlike in the two-operand functions: negating "5" gives null, while
// subtracting "5" from 0 gives -5.
QVariant Negate(const QVariant& a)
{
    switch (KindOf(a)) {
    case Kind::Int: return -toInt(a);
    case Kind::Money: return QVariant::fromValue(-a.value<Money>());
    case Kind::Float: return -a.toDouble();
    default: return QVariant();
    }
}

// Tries the narrowest kind first: a whole number becomes Int, one whose decimals fit Money::Scale
// becomes Money, and a longer fraction becomes Float. Blanks are not accepted among the digits, so
// the callers trim first. On failure out keeps its value.
bool ParseNumber(const QString& text, QVariant& out)
{
    if (text.isEmpty())
        return false;
    bool ok = false;
    const qlonglong i = text.toLongLong(&ok);
    if (ok) {
        out = i;
        return true;
    }
    // Only plain numbers: sign, digits, "." and ",".
    for (QChar c : text) {
        // Keeps out forms that a conversion to double would take, such as "1e5" or "nan".
        if (!c.isDigit() && c != QLatin1Char('.') && c != QLatin1Char(',') && c != QLatin1Char('-')
            && c != QLatin1Char('+'))
            return false;
    }
    // The decimal mark as Money::parse decides it: the last of "," and "." when both
    // occur, else a single one of them.
    const int lastComma = int(text.lastIndexOf(QLatin1Char(',')));
    const int lastDot = int(text.lastIndexOf(QLatin1Char('.')));
    int mark = -1;
    if (lastComma >= 0 && lastDot >= 0)
        mark = std::max(lastComma, lastDot);
    else if (lastComma >= 0 && text.count(QLatin1Char(',')) == 1)
        mark = lastComma;
    else if (lastDot >= 0 && text.count(QLatin1Char('.')) == 1)
        mark = lastDot;
    // In "1.234,56" the last comma is at 5 and the last dot at 1, so the mark is 5 and the
    // decimals are 8 - 5 - 1 = 2. In "1.234.567" neither rule finds a mark, and the text counts as
    // having no decimals.
    const int decimals = mark < 0 ? 0 : int(text.size()) - mark - 1;
    if (decimals <= Money::Scale) {
        if (auto m = Money::parse(text)) {
            out = QVariant::fromValue(*m);
            return true;
        }
        return false;
    }
    QString t = text;
    // A mark exists here, because without one decimals is 0 and the Money branch has already
    // returned.
    const QChar decimalMark = text.at(mark);
    t.remove(decimalMark == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(','));
    t.replace(decimalMark, QLatin1Char('.'));
    const double d = t.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return false;
    out = d;
    return true;
}

// The first format that yields a valid date wins, with day before month wherever slashes are used.
// On failure out is left as it was.
bool ParseDate(const QString& text, QDate& out)
{
    const QString t = text.trimmed();
    for (const char* f : {"dd/MM/yyyy", "d/M/yyyy", "dd/MM/yy", "yyyy-MM-dd", "dd.MM.yyyy"}) {
        QDate d = QDate::fromString(t, QLatin1String(f));
        if (d.isValid()) {
            // Qt reads a two-digit year as 19xx, so years before 1950 move up a century: 24
            // becomes 1924 and then 2024, while 75 stays 1975.
            if (QLatin1String(f) == QLatin1String("dd/MM/yy") && d.year() < 1950)
                d = d.addYears(100);
            out = d;
            return true;
        }
    }
    return false;
}

bool ParseTime(const QString& text, QTime& out)
{
    const QString t = text.trimmed();
    // Seconds may be missing and then count as zero; milliseconds are accepted only after a
    // two-digit hour.
    for (const char* f : {"hh:mm:ss", "h:mm:ss", "hh:mm", "h:mm", "hh:mm:ss.zzz"}) {
        const QTime tm = QTime::fromString(t, QLatin1String(f));
        if (tm.isValid()) {
            out = tm;
            return true;
        }
    }
    return false;
}

bool ParseDateTime(const QString& text, QDateTime& out)
{
    const QString t = text.trimmed();
    const int blank = t.indexOf(QLatin1Char(' '));
    const int tee = t.indexOf(QLatin1Char('T'));
    // A blank is preferred as separator and the ISO "T" is used only without one. The text was
    // trimmed first, so a leading blank cannot be taken for the cut.
    const int cut = blank >= 0 ? blank : tee;
    QDate d;
    if (cut < 0) {
        if (!ParseDate(t, d))
            return false;
        out = QDateTime(d, QTime(0, 0));
        return true;
    }
    QTime tm;
    // Both halves must parse: a valid date followed by an unreadable time fails as a whole and
    // leaves out untouched.
    if (!ParseDate(t.left(cut), d) || !ParseTime(t.mid(cut + 1), tm))
        return false;
    out = QDateTime(d, tm);
    return true;
}

// Strips only the blank character, not tabs or line breaks, and keeps leading blanks. A text with
// nothing to strip is returned as it is, sharing its data instead of copying it.
QString RightTrimmed(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    return n == s.size() ? s : s.left(n);
}

} // namespace ValueOps
