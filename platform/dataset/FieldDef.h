#pragma once
// Description of one column of a client dataset: what the provider learnt from the
// statement's metadata (name, kind, size, scale, required, origin) plus what the data
// module adds (display label and format, provider flags). Plain value type.

#include <QFlags>
#include <QString>

enum class FieldType {
    Unknown,
    SmallInt,
    Integer,
    LargeInt,
    Float,     // DOUBLE PRECISION / FLOAT: double
    Money,     // NUMERIC / DECIMAL: Money (four decimals), `scale` keeps the column's own
    String,    // VARCHAR: QString
    FixedChar, // CHAR: QString, trailing blanks kept as the database sends them
    Memo,      // text BLOB: QString
    Blob,      // binary BLOB: QByteArray
    Date,      // QDate
    Time,      // QTime
    DateTime,  // QDateTime
    Boolean,   // bool
};

// How a field takes part in applying changes to the provider's table.
enum class ProviderFlag {
    InUpdate = 0x1, // written by INSERT and UPDATE
    InWhere = 0x2,  // compared with its old value when an UPDATE or DELETE finds the row
    InKey = 0x4,    // part of the row's key (always in the WHERE clause)
};
Q_DECLARE_FLAGS(ProviderFlags, ProviderFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(ProviderFlags)

// What a field is: a column of the result, a value computed per record by the
// dataset's calculation callback, or an aggregate over the visible records.
enum class FieldKind {
    Data,
    Calculated,
    Aggregate,
};

struct FieldDef {
    QString name;
    FieldType type = FieldType::Unknown;
    int size = 0;  // characters of String/FixedChar
    int scale = 0; // decimals of Money (a data field rounds to 1-3 of them; 0 keeps all four)
    int precision = 0;
    bool required = false;
    // Column of a table: relation and column it comes from (empty for expressions).
    QString originTable;
    QString originColumn;
    ProviderFlags providerFlags;
    QString displayLabel;
    QString displayFormat;
    FieldKind kind = FieldKind::Data;

    // A column of an in-memory dataset (CreateDataSet).
    static FieldDef of(const QString& name, FieldType type, int size = 0, int scale = 0)
    {
        FieldDef d;
        d.name = name;
        d.type = type;
        d.size = size;
        d.scale = scale;
        return d;
    }
};

// True for the numeric kinds.
bool IsNumericType(FieldType t);
bool IsBlobType(FieldType t);
