#pragma once
// The Sintegra file: 126-character records, one per line, laid out by one table of
// positions, widths and kinds per record type. A record is filled by field name with
// typed values (texts, integers, dates, Money); the layout does the rest: documents and
// codes reduced to their digits, numbers zero-padded (a document number keeps its last
// digits), texts cleaned, padded and cut, amounts in cents, quantities in thousandths.
//
//   SintegraRecord r50("50");
//   r50.set("CNPJ", supplier.cnpj).set("DATA", entry).set("VALOR_TOTAL", total);
//   SintegraFile file;
//   file.add(r10); file.add(r11); file.add(r50);
//   const SintegraFile::Built built = file.build(); // ordered lines and the 90 totals
//
// Invalid values (a negative amount, an integer that does not fit, a field the record
// does not have) throw TaxFileError.

#include "platform/base/Money.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>
#include <vector>

namespace sintegra {

constexpr int LineWidth = 126;

enum class Kind {
    Fixed,    // the record's own constant (type, subtype)
    Text,     // X: cleaned, left-aligned, blank-padded, cut
    Digits,   // N: only the digits of a text, zero-padded; longer ones keep the last digits
    Integer,  // N: zero-padded; a value that does not fit is refused
    Date,     // N: yyyyMMdd, zeros when absent
    Cents,    // N: Money with two implied decimals
    Thousandths, // N: Money with three implied decimals
    Blank,    // X: blanks
};

struct Field {
    const char* name;
    int start; // 1-based
    int width;
    Kind kind;
    const char* fixed = nullptr;
};

struct RecordLayout {
    const char* type; // "10", "60M", ...
    QList<Field> fields;
};

// Every record type the file knows, in the file's order of types.
const QList<RecordLayout>& Layouts();
// Throws TaxFileError for a type the file does not know.
const RecordLayout& LayoutOf(const QString& type);

class SintegraRecord
{
public:
    using Value = std::variant<QString, qint64, QDate, Money>;

    explicit SintegraRecord(const QString& type);

    SintegraRecord& set(const char* field, const QString& value);
    SintegraRecord& set(const char* field, const char* value) { return set(field, QString::fromUtf8(value)); }
    SintegraRecord& set(const char* field, qint64 value);
    SintegraRecord& set(const char* field, int value) { return set(field, qint64(value)); }
    SintegraRecord& set(const char* field, const QDate& value);
    SintegraRecord& set(const char* field, Money value);

    const QString& type() const { return m_type; }
    // A field as it stands on the line (padded), for keys and messages.
    QString field(const char* name) const;
    // The 126 characters of the record (laid out once, until a value changes).
    QByteArray line() const;

private:
    // Fields are mostly set in the layout's order: the search starts after the last one found.
    int indexOf(const char* name) const;
    const Field& fieldOf(const char* name) const { return m_layout->fields[indexOf(name)]; }
    // Appends the field's characters to `out`.
    void format(int index, QByteArray& out) const;
    SintegraRecord& store(const char* name, Value value, bool (*accepts)(Kind), const char* what);

    QString m_type;
    const RecordLayout* m_layout;
    std::vector<std::optional<Value>> m_values; // by the layout's field order
    mutable QByteArray m_line;
    mutable int m_next = 0; // where the next field search starts
};

class SintegraFile
{
public:
    struct Built {
        QByteArray content;   // every line with its CR LF
        QStringList leftOut;  // the records that could not be placed, in words
        int lines = 0;
    };

    // Any record but 90, which the file writes itself.
    void add(const SintegraRecord& record);
    void add(SintegraRecord&& record);

    // The file in the layout's order: 10, 11, 50, 51, 53, 54, each 60M with its 60A,
    // 60D and 60I of the same equipment and day, 60R, 70, 74, 75 (one per product code,
    // the first one given), then the 90 lines. A 60A, 60D or 60I without its 60M is
    // left out and named. Throws TaxFileError without a record 10 or 11.
    Built build() const;

    // build(), written whole under `path` or not at all.
    Built write(const QString& path) const;

private:
    QList<SintegraRecord> m_records;
};

} // namespace sintegra
