/*
 * Turns CSV text into rows keyed by column name and keeps each table loaded from the resources in
 * a process-wide map. get() looks in the map first and parses the resource only on a miss, all
 * under one mutex; select() then filters the rows in memory.
 */
#include "platform/fiscal/FiscalTable.h"

#include "platform/fiscal/FiscalError.h"

#include <QFile>

#include <map>
#include <mutex>

// Stands outside any namespace because Q_INIT_RESOURCE declares the function it calls and cannot
// be used within one.
static void InitFiscalDataResources()
{
    Q_INIT_RESOURCE(fiscal_data);
}

namespace {

QList<QStringList> ParseCsv(const QString& text)
{
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    // Tells a blank line, which is skipped, from a record whose only field is empty, such as a
    // line holding just "".
    bool any = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // A doubled quote inside quotes is one literal quote: "a""b" reads as a"b.
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted = true;
            any = true;
        } else if (c == QLatin1Char(',')) {
            record << field;
            field.clear();
            any = true;
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
            if (any || !field.isEmpty()) {
                record << field;
                records << record;
            }
            record.clear();
            field.clear();
            any = false;
        } else {
            field += c;
            any = true;
        }
    }
    // The last record may end without a line break.
    if (any || !field.isEmpty()) {
        record << field;
        records << record;
    }
    return records;
}

} // namespace

FiscalTable FiscalTable::parse(const QString& name, const QByteArray& csv)
{
    FiscalTable table;
    table.m_name = name;
    const auto records = ParseCsv(QString::fromUtf8(csv));
    if (records.isEmpty())
        return table;
    table.m_columns = records.first();
    for (int r = 1; r < records.size(); ++r) {
        Row row;
        // A record shorter than the header gets empty values; fields beyond the header are
        // dropped.
        for (int c = 0; c < table.m_columns.size(); ++c)
            row.insert(table.m_columns[c], records[r].value(c));
        table.m_rows << row;
    }
    return table;
}

const FiscalTable& FiscalTable::get(const QString& name)
{
    static std::mutex lock;
    static std::map<QString, FiscalTable> tables;
    std::lock_guard<std::mutex> guard(lock);
    auto it = tables.find(name);
    if (it != tables.end())
        return it->second;
    InitFiscalDataResources();
    QFile file(QStringLiteral(":/fiscal/data/%1.csv").arg(name));
    if (name.contains(QLatin1Char('/')) || !file.open(QIODevice::ReadOnly))
        throw FiscalError(FiscalErrorKind::TableEntryMissing, QStringLiteral("Tabela fiscal %1 não encontrada").arg(name));
    // References into a std::map survive later insertions, so the one returned stays good after
    // the lock is released.
    return tables.emplace(name, parse(name, file.readAll())).first->second;
}

// Compares exact text. An empty `where` matches every row, and an unknown column reads as empty.
QList<FiscalTable::Row> FiscalTable::select(const Row& where) const
{
    QList<Row> out;
    for (const Row& row : m_rows) {
        bool match = true;
        for (auto it = where.cbegin(); match && it != where.cend(); ++it)
            match = row.value(it.key()) == it.value();
        if (match)
            out << row;
    }
    return out;
}
