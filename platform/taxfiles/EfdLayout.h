#pragma once
// The EFD ICMS/IPI file: one register per line, fields between `|`, decimal commas,
// dates ddmmyyyy, Latin-1. A register is filled by field name with typed values; its
// field list depends on the layout version, which the period decides (CodVerFor). The
// file adds what the layout requires around the registers it is given: the opening
// and closing register of every block (an empty block is x001 "1" and x990 "2"), the
// line counts, the 9900 per register code and 9999.
//
//   EfdFile file(QDate(2026, 11, 1), QDate(2026, 11, 30)); // a whole month, or throws
//   EfdRecord r0000("0000");
//   r0000.set("NOME", company.name).setDocument("CNPJ", "CPF", company.document);
//   file.add(r0000);
//   ...
//   file.write(path);
//
// Invalid values (a field the register does not have in that version, a negative
// amount, a document of neither 11 nor 14 digits) throw TaxFileError.

#include "platform/base/Money.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

#include <variant>

namespace efd {

enum class Kind {
    Text,    // C: cleaned of `|`, line breaks and control characters, cut to its size
    Number,  // N without decimals: digits; a field of exact size is zero-padded
    Date,    // N 008*: ddmmyyyy
    Decimal, // N with decimals: Money with its decimals and a comma
};

struct Field {
    const char* name;
    Kind kind;
    int size = 0;       // 0 = no maximum
    bool exact = false; // the size is the exact length
    int decimals = 0;
    int fromVersion = 0;   // first COD_VER that has the field
};

struct Register {
    const char* code;
    QList<Field> fields; // after REG
};

// The COD_VER of the layout in force on the period's last day; refuses a period
// before the first layout.
int CodVerFor(const QDate& periodEnd);

// The register's fields in the given version; throws TaxFileError for a code the
// writer does not know.
QList<Field> FieldsOf(const QString& code, int version);

class EfdRecord
{
public:
    using Value = std::variant<QString, qint64, QDate, Money>;

    explicit EfdRecord(const QString& code);

    EfdRecord& set(const char* field, const QString& value);
    EfdRecord& set(const char* field, const char* value) { return set(field, QString::fromUtf8(value)); }
    EfdRecord& set(const char* field, qint64 value);
    EfdRecord& set(const char* field, int value) { return set(field, qint64(value)); }
    EfdRecord& set(const char* field, const QDate& value);
    EfdRecord& set(const char* field, Money value);
    // A person's document into one of the two fields by its length: 14 digits to the
    // CNPJ field, 11 to the CPF field, the other left empty.
    EfdRecord& setDocument(const char* cnpjField, const char* cpfField, const QString& document);

    const QString& code() const { return m_code; }
    bool has(const char* field) const { return m_values.contains(QString::fromLatin1(field)); }
    // The line in the given version, without its line break (laid out once, until a
    // value changes).
    QByteArray line(int version) const;

private:
    QString m_code;
    const QList<Field>* m_fields; // the register's table, which lives as long as the program
    QHash<QString, Value> m_values;
    mutable QByteArray m_line;
    mutable int m_lineVersion = 0;
};

class EfdFile
{
public:
    struct Built {
        QByteArray content;
        int lines = 0;
    };

    // Refuses (TaxFileError) a period that is not one whole calendar month.
    EfdFile(const QDate& start, const QDate& end);

    int version() const { return m_version; }

    // Registers of blocks 0 to 1 other than the openings and closings, which the file
    // writes. Block 0 is put in register order; the others keep the order given (a
    // C100, then its C170 and C190 lines).
    void add(const EfdRecord& record);

    // The file; 0000 gets the version and the period. Throws TaxFileError when a
    // required register (0000, 0005, E100 with E110, 1010) is missing.
    Built build() const;
    Built write(const QString& path) const;

private:
    QDate m_start;
    QDate m_end;
    int m_version;
    QList<EfdRecord> m_records;
};

} // namespace efd
