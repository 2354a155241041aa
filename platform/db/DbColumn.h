#pragma once
// Description of one column of a result (or one parameter of a statement), as the
// server describes it after prepare. The client dataset reads `relation` and `field`
// to know which columns belong to the table its provider writes. Value type.

#include <QString>

// The Firebird kinds, and the QVariant type each one reads as:
//   SmallInt, Integer -> int         BigInt -> qlonglong
//   Decimal (NUMERIC/DECIMAL of any storage, scale > 0) -> Money
//   Float, Double -> double          Char, VarChar -> QString (OCTETS: QByteArray)
//   TextBlob -> QString              Blob -> QByteArray
//   Date -> QDate   Time -> QTime    Timestamp -> QDateTime (local time)
//   Boolean -> bool                  NULL of any kind -> invalid QVariant
enum class DbType {
    Unknown,
    SmallInt,
    Integer,
    BigInt,
    Decimal,
    Float,
    Double,
    Char,
    VarChar,
    TextBlob,
    Blob,
    Date,
    Time,
    Timestamp,
    Boolean,
};

struct DbColumn {
    QString name;      // the alias, as the result names the column
    QString field;     // the column's own name in `relation`; empty for expressions
    QString relation;  // the table (or view) the column comes from; empty for expressions
    DbType type = DbType::Unknown;
    int size = 0;      // bytes of the value in the message (text: characters x bytes per character)
    int length = 0;    // characters for Char/VarChar, else equal to size
    int scale = 0;     // decimals of a Decimal (NUMERIC(15,2) -> 2), else 0
    int subType = 0;   // blob sub-type; for integer storage 1 = NUMERIC, 2 = DECIMAL
    int charSet = 0;   // Firebird character set id of texts (4 = UTF8, 1 = OCTETS)
    bool nullable = true;
};
