/*
 * Stands in for a database server: Fetch looks a statement up by its exact text and returns the
 * rows its filter accepts, and ApplyChange writes one logged change back to the same tables. The
 * base class drives StartTransaction, ApplyChange and then Commit or Rollback, and each of these
 * leaves a line in `journal`. Since tables are read at the time of the call, a later Fetch sees
 * earlier writes. Tests may also edit `tables` directly to imitate another user.
 */
#pragma once
// A provider over tables held in memory, for the engine's tests: statements are
// registered by their text (table + row filter on the parameters), applying writes
// the tables row by row, finding rows by key and WHERE fields with old values as the
// database would, and a transaction snapshot makes rollback real. A test can refuse
// chosen records (beforeWrite throws) and read back the journal of what was sent.

#include "platform/dataset/DataSetError.h"
#include "platform/dataset/DataSetProvider.h"

#include <QMap>
#include <QStringList>

#include <functional>

inline FieldDef Fd(const QString& name, FieldType type, ProviderFlags flags = ProviderFlag::InUpdate, int size = 0)
{
    FieldDef f;
    f.name = name;
    f.type = type;
    f.size = size;
    f.providerFlags = flags;
    return f;
}

// InKey and InWhere make ApplyChange look the row up by this field's old value; InKey also puts it
// in the uniqueness check on insert.
inline FieldDef KeyFd(const QString& name)
{
    return Fd(name, FieldType::Integer, ProviderFlag::InUpdate | ProviderFlag::InWhere | ProviderFlag::InKey);
}

class FakeProvider final : public DataSetProvider
{
public:
    struct Table {
        std::vector<FieldDef> fields;
        std::vector<std::vector<QVariant>> rows;
        // Exact, case-sensitive match; -1 when the table has no such column.
        int column(const QString& name) const
        {
            for (size_t i = 0; i < fields.size(); ++i)
                if (fields[i].name == name)
                    return int(i);
            return -1;
        }
    };
    using RowFilter = std::function<bool(const Table& t, const std::vector<QVariant>& row, const QVariantMap& params)>;
    // An empty `where` accepts every row.
    struct Query {
        QString table;
        RowFilter where;
    };

    QMap<QString, Table> tables;
    QMap<QString, Query> queries;
    QStringList journal;            // "begin", "INSERT T", "UPDATE T", "DELETE T", "commit", "rollback"
    // A change is added before its write is tried, so refused ones are here too, and a rollback
    // doesn't remove them.
    std::vector<RecordChange> seen; // every change that reached the database
    // Called after the change is journaled and before a table is touched; throwing here refuses
    // the change.
    std::function<void(const RecordChange&)> beforeWrite;
    QList<QVariantMap> fetchParams;

    void addQuery(const QString& sql, const QString& table, RowFilter where = {}) { queries.insert(sql, {table, std::move(where)}); }

    // Rows of `table` whose `column` equals the parameter of the same name.
    static RowFilter byParam(const QString& column)
    {
        // The column must exist in the table, because the index is used without a check for -1.
        return [column](const Table& t, const std::vector<QVariant>& row, const QVariantMap& p) {
            return SameValue(row[size_t(t.column(column))], p.value(column));
        };
    }

    FetchResult Fetch(const QString& commandText, const QVariantMap& params) override
    {
        // Recorded before the lookup, so a fetch that fails on an unknown statement still counts.
        fetchParams << params;
        if (!queries.contains(commandText))
            throw DataSetError(QStringLiteral("Dynamic SQL Error: %1").arg(commandText), 335544569);
        const Query q = queries.value(commandText);
        const Table& t = tables[q.table];
        FetchResult r;
        r.fields = t.fields;
        r.updateTable = q.table;
        for (const auto& row : t.rows) {
            if (!q.where || q.where(t, row, params))
                r.rows.push_back(row);
        }
        return r;
    }

    QVariant cell(const QString& table, int row, const QString& column) const
    {
        // On a const QMap, operator[] returns a copy, which the reference keeps alive until the
        // end of the method; an unknown name gives an empty table. The row is not range-checked,
        // so a -1 from find must not be passed on.
        const Table& t = tables[table];
        return t.rows[size_t(row)][size_t(t.column(column))];
    }
    int rowCount(const QString& table) const { return int(tables[table].rows.size()); }
    // Index of the row whose key column holds `key`; -1 when absent.
    int find(const QString& table, const QString& column, const QVariant& key) const
    {
        const Table& t = tables[table];
        for (size_t i = 0; i < t.rows.size(); ++i)
            if (SameValue(t.rows[i][size_t(t.column(column))], key))
                return int(i);
        return -1;
    }

protected:
    void StartTransaction() override
    {
        // Only `tables` is saved; the journal and `seen` keep growing across a rollback.
        m_snapshot = tables;
        journal << QStringLiteral("begin");
    }
    void Commit() override { journal << QStringLiteral("commit"); }
    void Rollback() noexcept override
    {
        tables = m_snapshot;
        journal << QStringLiteral("rollback");
    }

    void ApplyChange(const RecordChange& c) override
    {
        seen.push_back(c);
        // Indexed by the numeric value of UpdateKind, so the order must stay insert, modify,
        // delete.
        static const char* names[] = {"INSERT", "UPDATE", "DELETE"};
        journal << QStringLiteral("%1 %2").arg(QLatin1String(names[int(c.kind)]), c.table);
        if (beforeWrite)
            beforeWrite(c);
        Table& t = tables[c.table];
        if (c.kind == UpdateKind::Insert) {
            // Starts as all nulls, so a column that the change lacks, or that isn't flagged
            // InUpdate, is stored as null.
            std::vector<QVariant> row(t.fields.size());
            for (int i = 0; i < c.fieldCount(); ++i) {
                const int col = t.column(c.field(i).name);
                if (col >= 0 && c.field(i).providerFlags.testFlag(ProviderFlag::InUpdate))
                    row[size_t(col)] = c.newValue(i);
            }
            // Imitates a primary key: the insert is refused when all InKey columns equal those of
            // an existing row. With ITEMS, (2, 10) clashes with the seeded row while (1, 12)
            // doesn't. A table without key fields accepts duplicates.
            for (const auto& other : t.rows) {
                bool same = true;
                bool anyKey = false;
                for (size_t k = 0; k < t.fields.size(); ++k) {
                    if (t.fields[k].providerFlags.testFlag(ProviderFlag::InKey)) {
                        anyKey = true;
                        same = same && SameValue(other[k], row[k]);
                    }
                }
                if (anyKey && same)
                    throw DataSetError(QStringLiteral("violation of PRIMARY or UNIQUE KEY constraint on table %1").arg(c.table), 335544665);
            }
            t.rows.push_back(row);
            return;
        }
        std::vector<size_t> hits;
        for (size_t r = 0; r < t.rows.size(); ++r) {
            bool match = true;
            // Builds the WHERE clause from old values, so a row is still found after its key was
            // edited in the dataset. Fields flagged neither InKey nor InWhere take no part.
            for (int i = 0; i < c.fieldCount() && match; ++i) {
                const FieldDef& f = c.field(i);
                if (!(f.providerFlags & (ProviderFlag::InKey | ProviderFlag::InWhere)))
                    continue;
                const int col = t.column(f.name);
                match = col >= 0 && SameValue(t.rows[r][size_t(col)], c.oldValue(i));
            }
            if (match)
                hits.push_back(r);
        }
        // Exactly one row must match. None means it was deleted or a compared field has changed
        // since the fetch.
        if (hits.size() != 1)
            throw DataSetError(QStringLiteral("Registro não encontrado ou alterado por outro usuário"));
        if (c.kind == UpdateKind::Delete) {
            t.rows.erase(t.rows.begin() + std::ptrdiff_t(hits[0]));
            return;
        }
        // Only fields with a new value are written, so columns the user left alone keep what the
        // table holds now.
        for (int i = 0; i < c.fieldCount(); ++i) {
            const int col = t.column(c.field(i).name);
            if (col >= 0 && c.field(i).providerFlags.testFlag(ProviderFlag::InUpdate) && c.hasNewValue(i))
                t.rows[hits[0]][size_t(col)] = c.newValue(i);
        }
    }

private:
    QMap<QString, Table> m_snapshot;
};
