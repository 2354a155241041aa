#pragma once
// One field of a client dataset: its definition, the settings the data module gives
// it (label, display format, provider flags, required, read-only, a display-text
// handler) and typed access to its value in the dataset's active record (the edit
// buffer while editing or inserting, else the current record).
// Owned by its dataset; a field object lives as long as the dataset, so pointers to
// it stay valid across Close and Open (a field the new result lacks is unbound and
// throws on access). Reading converts as the system always did: a null reads as 0,
// "" or an invalid date, so callers test isNull() first where null matters.
// Writing outside Edit/Insert, to a read-only field, or a text that is no value of
// the field's type throws DataSetError.

#include "platform/base/Money.h"
#include "platform/dataset/FieldDef.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>

#include <functional>

class ClientDataSet;

class DataField final
{
public:
    // Text shown for the field in place of the formatted value (the data module's
    // display handlers: codes shown as words, masks laid over documents...).
    using GetTextHandler = std::function<QString(const DataField& field)>;

    DataField(ClientDataSet* dataSet, const QString& name);
    DataField(const DataField&) = delete;
    DataField& operator=(const DataField&) = delete;

    ClientDataSet* dataSet() const { return m_dataSet; }
    const QString& name() const { return m_def.name; }
    FieldType type() const { return m_def.type; }
    FieldKind kind() const { return m_def.kind; }
    int size() const { return m_def.size; }
    int scale() const { return m_def.scale; }
    int index() const { return m_index; } // position in the record; -1 when unbound
    const FieldDef& def() const { return m_def; }

    QString displayLabel() const { return m_def.displayLabel.isEmpty() ? m_def.name : m_def.displayLabel; }
    void setDisplayLabel(const QString& label);
    const QString& displayFormat() const { return m_def.displayFormat; }
    void setDisplayFormat(const QString& format);
    ProviderFlags providerFlags() const { return m_def.providerFlags; }
    void setProviderFlags(ProviderFlags flags);
    bool required() const { return m_def.required; }
    void setRequired(bool required);
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool visible() const { return m_visible; }
    void setVisible(bool visible) { m_visible = visible; }
    void setOnGetText(GetTextHandler handler) { m_getText = std::move(handler); }

    QVariant value() const;
    bool isNull() const;
    // Value before the record's unapplied changes (the value as fetched or last
    // applied); null for an inserted record.
    QVariant oldValue() const;

    QString asString() const;
    int asInteger() const;
    qlonglong asLargeInt() const;
    double asFloat() const;
    Money asMoney() const;
    QDate asDate() const;
    QTime asTime() const;
    QDateTime asDateTime() const;
    bool asBoolean() const;
    QByteArray asBytes() const;
    // The text a grid or edit shows: the display handler's text, else the value laid
    // into the display format, else asString(). Empty for null.
    QString displayText() const;

    // Converts to the field's type: "" clears a non-text field, texts are parsed
    // ("12,50" and "12.50" for numbers, "dd/mm/yyyy" for dates), text longer than the
    // field's size is cut, and a NUMERIC/DECIMAL data field rounds to its scale, halves
    // away from zero, as the server does when it stores a value of more decimals.
    void setValue(const QVariant& value);
    void setAsString(const QString& v) { setValue(QVariant(v)); }
    void setAsInteger(int v) { setValue(QVariant(v)); }
    void setAsLargeInt(qlonglong v) { setValue(QVariant(v)); }
    void setAsFloat(double v) { setValue(QVariant(v)); }
    void setAsMoney(Money v) { setValue(QVariant::fromValue(v)); }
    void setAsDate(const QDate& v) { setValue(QVariant(v)); }
    void setAsTime(const QTime& v) { setValue(QVariant(v)); }
    void setAsDateTime(const QDateTime& v) { setValue(QVariant(v)); }
    void setAsBoolean(bool v) { setValue(QVariant(v)); }
    void clear() { setValue(QVariant()); }

    // Converts `value` as setValue would, without storing it.
    QVariant convert(const QVariant& value) const;

private:
    friend class ClientDataSet;
    void bind(int index, const FieldDef& fromResult);
    void unbind() { m_index = -1; }
    void copySettings(const DataField& other);

    ClientDataSet* m_dataSet;
    FieldDef m_def;
    int m_index = -1;
    bool m_readOnly = false;
    bool m_visible = true;
    bool m_labelSet = false;
    bool m_formatSet = false;
    bool m_flagsSet = false;
    bool m_requiredSet = false;
    GetTextHandler m_getText;
};

// Conversions shared by fields, filters and locate.
namespace FieldValue {
// `value` as the given type (see DataField::setValue); throws DataSetError.
QVariant Convert(const QVariant& value, FieldType type, int size, const QString& fieldName);
// The plain text of a value (asString): numbers with a decimal comma, dates
// "dd/mm/yyyy", times "hh:nn:ss".
QString ToText(const QVariant& value, FieldType type);
}
