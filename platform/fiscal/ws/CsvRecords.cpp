/*
 * Splits the text into rows in a single pass over its characters, then pairs the fields of the
 * later rows with the names in the first. The pass keeps two states, inside quotes or not and
 * field begun or not, and notes the line each row starts on for the error messages.
 */
#include "platform/fiscal/ws/CsvRecords.h"

#include "platform/fiscal/ws/FiscalServiceError.h"

#include <QStringList>

namespace {

[[noreturn]] void fail(const QString& table, int line, const QString& what)
{
    throw FiscalServiceError(FiscalServiceError::Kind::Configuration,
                             QStringLiteral("Tabela %1, linha %2: %3").arg(table).arg(line).arg(what));
}

} // namespace

QList<CsvRecord> ParseCsvRecords(const QByteArray& bytes, const QString& tableName)
{
    const QString text = QString::fromUtf8(bytes);
    QList<QStringList> rows;
    QList<int> rowLines;
    QStringList row;
    QString field;
    bool quoted = false;
    bool fieldStarted = false;
    int line = 1;
    int rowLine = 1;

    auto endField = [&] {
        row << field;
        field.clear();
        fieldStarted = false;
    };
    auto endRow = [&] {
        endField();
        // A blank line arrives as one empty field and is dropped, as is a line holding only "".
        if (!(row.size() == 1 && row.first().isEmpty())) {
            rows << row;
            rowLines << rowLine;
        }
        row.clear();
    };

    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // A doubled quote stands for one and is skipped as a pair: "a ""b""" yields a "b".
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                // A break inside quotes belongs to the field; counting it keeps later line numbers
                // right, while rowLine stays at the row's start.
                if (c == QLatin1Char('\n'))
                    ++line;
                field += c;
            }
            continue;
        }
        // A quote opens a quoted field only at its beginning; in a"b it is an ordinary character.
        if (c == QLatin1Char('"') && !fieldStarted) {
            quoted = true;
            fieldStarted = true;
        } else if (c == QLatin1Char(',')) {
            endField();
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
            continue;
        } else if (c == QLatin1Char('\n')) {
            endRow();
            ++line;
            rowLine = line;
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    if (quoted)
        fail(tableName, rowLine, QStringLiteral("aspas sem fechamento"));
    // Completes a last line without a line break; "a," still gets its empty second field. After a
    // final break there is nothing left to add.
    if (fieldStarted || !row.isEmpty())
        endRow();

    QList<CsvRecord> records;
    if (rows.isEmpty())
        return records;
    const QStringList header = rows.first();
    for (int r = 1; r < rows.size(); ++r) {
        const QStringList& fields = rows.at(r);
        if (fields.size() != header.size())
            fail(tableName, rowLines.at(r),
                 QStringLiteral("%1 campos, o cabeçalho tem %2").arg(fields.size()).arg(header.size()));
        CsvRecord record;
        // With a repeated column name the later column's value replaces the earlier one.
        for (int f = 0; f < header.size(); ++f)
            record.insert(header.at(f), fields.at(f));
        records << record;
    }
    return records;
}
