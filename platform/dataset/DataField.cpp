/*
 * Turns loose values into the type a field declares and back into text, and gives a field access
 * to its dataset's active record. FieldValue::Convert is the strict way in, behind convert() and
 * getters such as asMoney; ToText is the way out, and Convert also uses it for a non-text value
 * bound for a text field. A field stores no value: value() asks the dataset at each call, by
 * m_index once bind() has set it, or by the field itself for an aggregate. Settings made through
 * the setters are flagged, so that a later bind() keeps them over the result's definition.
 */
#include "platform/dataset/DataField.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetError.h"
#include "platform/dataset/DisplayFormat.h"
#include "platform/dataset/ValueOps.h"

#include <cmath>

namespace {

using ValueOps::Kind;

// Being noreturn, it can end a switch case or a function that must return a value, so no case
// falls through into the next.
[[noreturn]] void badValue(const QVariant& v, const QString& field, const char* what)
{
    // The code stays at its default 0, which marks the error as raised by the dataset layer and
    // not by the database.
    throw DataSetError(QStringLiteral("'%1' não é um valor %2 válido para o campo '%3'")
                           .arg(v.toString(), QLatin1String(what), field));
}

QVariant parsedNumber(const QVariant& v, const QString& field, const char* what)
{
    QVariant n;
    // The error quotes the text as it was given, before trimming.
    if (!ValueOps::ParseNumber(v.toString().trimmed(), n))
        badValue(v, field, what);
    return n;
}

// Accepts only values that are whole already and throws for the rest; rounding is left to
// asInteger and asLargeInt, which deal with fractions before calling this.
qlonglong toInteger(const QVariant& v, const QString& field)
{
    QVariant n = v;
    Kind k = ValueOps::KindOf(v);
    // The parser decides what kind of number a text holds, so the kind is read again from its
    // result. "12,50" arrives below as a number with a fraction and is refused, not cut to 12.
    if (k == Kind::Text) {
        n = parsedNumber(v, field, "inteiro");
        k = ValueOps::KindOf(n);
    }
    switch (k) {
    case Kind::Int:
        return n.toLongLong();
    case Kind::Bool:
        return n.toBool() ? 1 : 0;
    case Kind::Money: {
        const Money m = n.value<Money>();
        // Truncating changes the amount only if it has a fraction: 12.50 becomes 12 and differs,
        // so it is refused, while 12.00 stays equal and passes.
        if (m.rounded(0, Rounding::Truncate) != m)
            badValue(v, field, "inteiro");
        return m.toScaled(0);
    }
    case Kind::Float: {
        const double d = n.toDouble();
        // NaN fails the first test because it differs from itself. The limit lies just under the
        // largest qlonglong, about 9.22e18, since casting a double beyond the range is undefined.
        if (d != std::trunc(d) || std::fabs(d) > 9.2e18)
            badValue(v, field, "inteiro");
        return qlonglong(d);
    }
    default:
        badValue(v, field, "inteiro");
    }
}

} // namespace

// Null stays null for every type. Errors quote the original value, not the half-converted one.
QVariant FieldValue::Convert(const QVariant& value, FieldType type, int size, const QString& fieldName)
{
    const Kind k = ValueOps::KindOf(value);
    if (k == Kind::Null)
        return QVariant();
    const bool text = k == Kind::Text;
    // An empty text means "no value" for numbers, dates, booleans and blobs, so it becomes null
    // before any parser sees it. For text types it remains an empty string, distinct from null.
    if (text && value.toString().isEmpty() && type != FieldType::String && type != FieldType::FixedChar
        && type != FieldType::Memo && type != FieldType::Unknown)
        return QVariant();
    switch (type) {
    case FieldType::Unknown:
        return value;
    case FieldType::SmallInt:
    case FieldType::Integer: {
        const qlonglong i = toInteger(value, fieldName);
        // Checked before narrowing, so 3000000000 raises an error and does not wrap to a negative
        // int.
        if (i < INT_MIN || i > INT_MAX)
            badValue(value, fieldName, "inteiro");
        return int(i);
    }
    case FieldType::LargeInt:
        return toInteger(value, fieldName);
    case FieldType::Float: {
        // Only text is parsed; other kinds go straight to the switch. Dates, times and bytes have
        // no case there and are refused.
        QVariant n = text ? parsedNumber(value, fieldName, "numérico") : value;
        switch (ValueOps::KindOf(n)) {
        case Kind::Money:
            return n.value<Money>().toDouble();
        case Kind::Int:
            return double(n.toLongLong());
        case Kind::Float:
            return n.toDouble();
        case Kind::Bool:
            return n.toBool() ? 1.0 : 0.0;
        default:
            badValue(value, fieldName, "numérico");
        }
    }
    case FieldType::Money: {
        QVariant n = text ? parsedNumber(value, fieldName, "numérico") : value;
        switch (ValueOps::KindOf(n)) {
        case Kind::Money:
            return n;
        case Kind::Int:
            return QVariant::fromValue(Money::fromInt(n.toLongLong()));
        case Kind::Float:
            // A double rarely holds a decimal fraction exactly, so it is rounded on its way into
            // Money.
            return QVariant::fromValue(Money::fromDoubleRounded(n.toDouble()));
        case Kind::Bool:
            return QVariant::fromValue(Money::fromInt(n.toBool() ? 1 : 0));
        default:
            badValue(value, fieldName, "numérico");
        }
    }
    case FieldType::String:
    case FieldType::FixedChar:
    case FieldType::Memo: {
        // Type Unknown makes ToText keep the time of a DateTime, which type Date would drop.
        QString s = k == Kind::Text ? value.toString() : FieldValue::ToText(value, FieldType::Unknown);
        // A size of 0 sets no limit, and a memo is never cut. With size 3, "ABCDE" is stored as
        // "ABC" without an error.
        if (type != FieldType::Memo && size > 0 && s.size() > size)
            s.truncate(size);
        return s;
    }
    case FieldType::Blob:
        if (k == Kind::Bytes)
            return value;
        return value.toString().toUtf8();
    case FieldType::Date: {
        if (k == Kind::Date)
            return value;
        // The time of day is dropped.
        if (k == Kind::DateTime)
            return value.toDateTime().date();
        QDate d;
        // Only text is parsed, so a number given to a date field is an error and is not taken as a
        // day count.
        if (text && ValueOps::ParseDate(value.toString(), d))
            return d;
        badValue(value, fieldName, "de data");
    }
    case FieldType::Time: {
        if (k == Kind::Time)
            return value;
        if (k == Kind::DateTime)
            return value.toDateTime().time();
        QTime t;
        if (text && ValueOps::ParseTime(value.toString(), t))
            return t;
        badValue(value, fieldName, "de hora");
    }
    case FieldType::DateTime: {
        if (k == Kind::DateTime)
            return value;
        // A plain date becomes midnight at the start of that day.
        if (k == Kind::Date)
            return QDateTime(value.toDate(), QTime(0, 0));
        QDateTime dt;
        if (text && ValueOps::ParseDateTime(value.toString(), dt))
            return dt;
        badValue(value, fieldName, "de data e hora");
    }
    case FieldType::Boolean: {
        if (k == Kind::Bool)
            return value;
        // Any integer but 0 counts as true, so 2 and -1 do as well.
        if (k == Kind::Int)
            return value.toLongLong() != 0;
        // Trimmed and put in upper case, so " s " matches "S". A text outside the two lists below
        // is an error, not false.
        const QString s = value.toString().trimmed().toUpper();
        if (s == QLatin1String("TRUE") || s == QLatin1String("S") || s == QLatin1String("T") || s == QLatin1String("1"))
            return true;
        if (s == QLatin1String("FALSE") || s == QLatin1String("N") || s == QLatin1String("F") || s == QLatin1String("0"))
            return false;
        badValue(value, fieldName, "lógico");
    }
    }
    // Reached only by a type without a case above, since each case returns or throws.
    return value;
}

QString FieldValue::ToText(const QVariant& value, FieldType type)
{
    switch (ValueOps::KindOf(value)) {
    case Kind::Null:
        return QString();
    case Kind::Money:
        return DisplayFormat::MoneyText(value.value<Money>());
    case Kind::Float:
        return DisplayFormat::FloatText(value.toDouble());
    case Kind::Date:
        return DisplayFormat::DateText(value.toDate());
    case Kind::Time:
        return DisplayFormat::TimeText(value.toTime());
    case Kind::DateTime:
        // The field's type matters only here: a date field whose value carries a time still shows
        // the date alone.
        return type == FieldType::Date ? DisplayFormat::DateText(value.toDateTime().date())
                                       : DisplayFormat::DateTimeText(value.toDateTime());
    case Kind::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case Kind::Bytes:
        return QString::fromUtf8(value.toByteArray());
    default:
        return value.toString();
    }
}

DataField::DataField(ClientDataSet* dataSet, const QString& name) : m_dataSet(dataSet)
{
    m_def.name = name;
}

// Takes the whole definition from the result, then puts back the settings that were flagged. A
// label set in code survives each Open, while an unflagged one follows the result.
void DataField::bind(int index, const FieldDef& fromResult)
{
    // Copied first, because the next assignment overwrites the settings to be put back.
    const FieldDef mine = m_def;
    m_def = fromResult;
    m_index = index;
    if (m_labelSet)
        m_def.displayLabel = mine.displayLabel;
    if (m_formatSet)
        m_def.displayFormat = mine.displayFormat;
    if (m_flagsSet)
        m_def.providerFlags = mine.providerFlags;
    if (m_requiredSet)
        m_def.required = mine.required;
}

// Copies the flags along with the definition, so the copy's later bind() keeps the same settings.
// The owning dataset and m_index are left alone, as they belong to this field's own place.
void DataField::copySettings(const DataField& o)
{
    m_def = o.m_def;
    m_readOnly = o.m_readOnly;
    m_visible = o.m_visible;
    m_labelSet = o.m_labelSet;
    m_formatSet = o.m_formatSet;
    m_flagsSet = o.m_flagsSet;
    m_requiredSet = o.m_requiredSet;
    m_getText = o.m_getText;
}

// The flag, not the text, tells bind() to keep the label, so even an empty label set here is kept.
void DataField::setDisplayLabel(const QString& label)
{
    m_def.displayLabel = label;
    m_labelSet = true;
}

void DataField::setDisplayFormat(const QString& format)
{
    m_def.displayFormat = format;
    m_formatSet = true;
}

void DataField::setProviderFlags(ProviderFlags flags)
{
    m_def.providerFlags = flags;
    m_flagsSet = true;
}

void DataField::setRequired(bool required)
{
    m_def.required = required;
    m_requiredSet = true;
}

QVariant DataField::value() const
{
    // An aggregate has no place in the record, so the dataset looks it up by the field object and
    // not by index.
    if (m_def.kind == FieldKind::Aggregate)
        return m_dataSet->aggregateValue(this);
    return m_dataSet->fieldValue(m_index);
}

bool DataField::isNull() const
{
    if (m_def.kind == FieldKind::Aggregate)
        return ValueOps::KindOf(value()) == Kind::Null;
    return ValueOps::KindOf(m_dataSet->fieldValue(m_index)) == Kind::Null;
}

QVariant DataField::oldValue() const
{
    return m_dataSet->fieldOldValue(m_index);
}

// Ignores the display format and the display handler; displayText() applies those.
QString DataField::asString() const
{
    return FieldValue::ToText(value(), m_def.type);
}

int DataField::asInteger() const
{
    const QVariant v = value();
    if (ValueOps::KindOf(v) == Kind::Null)
        return 0;
    // A fraction is rounded here, halves away from zero, where toInteger would throw: 2.5 gives 3
    // and -2.5 gives -3. Text still goes to toInteger, so "2,5" throws.
    if (ValueOps::KindOf(v) == Kind::Float)
        return int(std::lround(v.toDouble()));
    if (ValueOps::KindOf(v) == Kind::Money)
        return int(v.value<Money>().toScaled(0));
    return int(toInteger(v, m_def.name));
}

qlonglong DataField::asLargeInt() const
{
    const QVariant v = value();
    if (ValueOps::KindOf(v) == Kind::Null)
        return 0;
    // Same order as asInteger: null, float and money are settled first, and the strict toInteger
    // gets the rest.
    if (ValueOps::KindOf(v) == Kind::Float)
        return std::llround(v.toDouble());
    if (ValueOps::KindOf(v) == Kind::Money)
        return v.value<Money>().toScaled(0);
    return toInteger(v, m_def.name);
}

double DataField::asFloat() const
{
    const QVariant v = value();
    // A stored double is returned at once, without the kind lookup and conversion.
    if (v.typeId() == QMetaType::Double)
        return v.toDouble();
    if (ValueOps::KindOf(v) == Kind::Null)
        return 0.0;
    return FieldValue::Convert(v, FieldType::Float, 0, m_def.name).toDouble();
}

Money DataField::asMoney() const
{
    const QVariant v = value();
    // A stored Money is returned untouched and never passes through a double, which could change
    // its last digits.
    if (v.userType() == qMetaTypeId<Money>())
        return v.value<Money>();
    if (ValueOps::KindOf(v) == Kind::Null)
        return Money();
    return FieldValue::Convert(v, FieldType::Money, 0, m_def.name).value<Money>();
}

QDate DataField::asDate() const
{
    const QVariant v = value();
    // Null must be settled before Convert, which would return an invalid QVariant for it; here it
    // reads as an invalid date.
    if (ValueOps::KindOf(v) == Kind::Null)
        return QDate();
    return FieldValue::Convert(v, FieldType::Date, 0, m_def.name).toDate();
}

QTime DataField::asTime() const
{
    const QVariant v = value();
    if (ValueOps::KindOf(v) == Kind::Null)
        return QTime();
    return FieldValue::Convert(v, FieldType::Time, 0, m_def.name).toTime();
}

QDateTime DataField::asDateTime() const
{
    const QVariant v = value();
    if (ValueOps::KindOf(v) == Kind::Null)
        return QDateTime();
    return FieldValue::Convert(v, FieldType::DateTime, 0, m_def.name).toDateTime();
}

bool DataField::asBoolean() const
{
    const QVariant v = value();
    if (ValueOps::KindOf(v) == Kind::Null)
        return false;
    // Text follows Convert's lists, so "S" reads as true and an unlisted word throws.
    return FieldValue::Convert(v, FieldType::Boolean, 0, m_def.name).toBool();
}

QByteArray DataField::asBytes() const
{
    const QVariant v = value();
    if (ValueOps::KindOf(v) == Kind::Bytes)
        return v.toByteArray();
    // Values that are not bytes give the UTF-8 of their plain text; a null gives an empty array.
    return asString().toUtf8();
}

QString DataField::displayText() const
{
    // The handler comes before the null test, so it can give a null a text of its own. It receives
    // this field and must read it through value() or asString(), as displayText() would call it
    // again without end.
    if (m_getText)
        return m_getText(*this);
    const QVariant v = value();
    if (ValueOps::KindOf(v) == Kind::Null)
        return QString();
    if (!m_def.displayFormat.isEmpty())
        return DisplayFormat::FormatValue(m_def.displayFormat, v);
    return asString();
}

QVariant DataField::convert(const QVariant& value) const
{
    // Type and size come first, then the scale. With scale 2, an amount of 10.125 leaves as 10.13;
    // a null stays null, as the isValid() test skips the rounding.
    QVariant v = FieldValue::Convert(value, m_def.type, m_def.size, m_def.name);
    // A column of fewer decimals than Money keeps would store the value rounded; the
    // record holds what the table will, so the grid, the aggregates and the change log
    // agree with it. (Scale 0 is a field of an in-memory table, with no column behind.)
    if (m_def.type == FieldType::Money && m_def.kind == FieldKind::Data && m_def.scale > 0
        && m_def.scale < Money::Scale && v.isValid())
        v = QVariant::fromValue(v.value<Money>().rounded(m_def.scale, Rounding::HalfUp));
    return v;
}

void DataField::setValue(const QVariant& value)
{
    // The raw value is passed on with the field, so the dataset can use this field's own rules.
    m_dataSet->setFieldValue(this, value);
}
