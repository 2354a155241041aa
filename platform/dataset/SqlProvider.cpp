#include "platform/dataset/SqlProvider.h"

#include "platform/dataset/DataSetError.h"
#include "platform/dataset/SqlQuery.h"
#include "platform/dataset/UpdateSql.h"

#include <QMap>

#include <map>
#include <tuple>

namespace {

DataSetError fromDb(const DbError& e)
{
    return DataSetError(e.message(), int(e.code()));
}

FieldType fieldTypeOf(const DbColumn& c)
{
    switch (c.type) {
    case DbType::SmallInt: return FieldType::SmallInt;
    case DbType::Integer: return FieldType::Integer;
    case DbType::BigInt: return FieldType::LargeInt;
    case DbType::Decimal: return FieldType::Money;
    case DbType::Float:
    case DbType::Double: return FieldType::Float;
    case DbType::Char: return FieldType::FixedChar;
    case DbType::VarChar: return FieldType::String;
    case DbType::TextBlob: return FieldType::Memo;
    case DbType::Blob: return FieldType::Blob;
    case DbType::Date: return FieldType::Date;
    case DbType::Time: return FieldType::Time;
    case DbType::Timestamp: return FieldType::DateTime;
    case DbType::Boolean: return FieldType::Boolean;
    case DbType::Unknown: break;
    }
    return FieldType::Unknown;
}

// Trailing blanks of a CHAR name from the system tables.
QString trimmedName(const QVariant& v)
{
    return v.toString().trimmed();
}

} // namespace

// The statements of one apply by shape: the same fields (one dataset's), kind and
// fields holding a new value make the same statement, so thousands of records of one
// shape build it once.
struct SqlProvider::ApplyShapes {
    struct Key {
        const std::vector<FieldDef>* fields;
        UpdateKind kind;
        QString table;
        std::vector<bool> written;
        bool readBack = true;
        bool operator<(const Key& o) const
        {
            return std::tie(fields, kind, table, written, readBack) < std::tie(o.fields, o.kind, o.table, o.written, o.readBack);
        }
    };
    struct Shape {
        UpdateStatement statement; // its values are those of the first record
        std::shared_ptr<DbStatement> prepared;
        // Keeps the field list alive, so its address names it for as long as the
        // shape is kept (a dataset hands out the same list while its fields stay).
        std::shared_ptr<const std::vector<FieldDef>> fields;
    };
    std::map<Key, Shape> shapes;
    // Records come in runs of one shape: the last one is tried first, and the key and
    // the values are gathered into the same buffers every time.
    Shape* last = nullptr;
    const Key* lastKey = nullptr;
    Key scratch;
    QVariantList values;

    Shape& shapeOf(const RecordChange& change, bool readBack)
    {
        scratch.readBack = readBack;
        scratch.fields = change.fields.get();
        scratch.kind = change.kind;
        scratch.table = change.table;
        scratch.written.resize(size_t(change.fieldCount()));
        for (int i = 0; i < change.fieldCount(); ++i)
            scratch.written[size_t(i)] = change.field(i).providerFlags.testFlag(ProviderFlag::InUpdate) && change.hasNewValue(i);
        if (last && lastKey->fields == scratch.fields && lastKey->kind == scratch.kind && lastKey->table == scratch.table
            && lastKey->written == scratch.written && lastKey->readBack == readBack)
            return *last;
        auto it = shapes.find(scratch);
        if (it == shapes.end()) {
            // Kept from apply to apply; a handful of shapes per provider is the norm.
            if (shapes.size() >= 64) {
                clear();
                scratch.fields = change.fields.get();
            }
            it = shapes.emplace(scratch, Shape{BuildUpdateStatement(change, readBack), nullptr, change.fields}).first;
        }
        last = &it->second;
        lastKey = &it->first;
        return *last;
    }

    void clear()
    {
        shapes.clear();
        last = nullptr;
        lastKey = nullptr;
        values.clear();
    }
};

SqlProvider::SqlProvider(QObject* parent) : DataSetProvider(parent), m_shapes(std::make_unique<ApplyShapes>())
{
    static unsigned providers = 0;
    m_serial = ++providers;
}

SqlProvider::~SqlProvider()
{
    if (m_tx && m_savepoint.isEmpty())
        m_tx->rollback();
    m_tx.reset();
    m_shapes->clear();
    m_statements.clear();
}

void SqlProvider::SetDataSet(SqlQuery* query)
{
    m_query = query;
    m_shapes->clear();
    m_statements.clear();
    m_described.clear();
    m_tables.clear();
    m_updateTables.clear();
}

QString SqlProvider::CommandText() const
{
    return m_query ? m_query->SQL() : QString();
}

DbConnection& SqlProvider::connection() const
{
    if (!m_query || !m_query->Connection())
        throw DataSetError(QStringLiteral("O provedor '%1' não tem consulta ou conexão").arg(objectName()));
    return *m_query->Connection();
}

std::shared_ptr<DbStatement> SqlProvider::statement(const QString& sql)
{
    auto it = m_statements.find(sql);
    if (it != m_statements.end() && (*it)->isValid())
        return *it;
    auto st = std::make_shared<DbStatement>(connection().prepare(sql));
    // Shapes of one dataset repeat; a handful of texts per provider is the norm.
    if (m_statements.size() > 64)
        m_statements.clear();
    m_statements.insert(sql, st);
    return st;
}

const SqlProvider::TableInfo& SqlProvider::tableInfo(const QString& table)
{
    auto it = m_tables.find(table);
    if (it != m_tables.end())
        return *it;
    TableInfo info;
    // Every provider asks this of each table it writes, on every program start: one
    // statement, prepared once on the connection, brings the columns and the key.
    const DbResult cols = connection()
                              .prepareOnce(QStringLiteral(
                                  "SELECT RF.RDB$FIELD_NAME, "
                                  "CASE WHEN RF.RDB$DEFAULT_SOURCE IS NOT NULL OR F.RDB$DEFAULT_SOURCE IS NOT NULL "
                                  "  OR RF.RDB$IDENTITY_TYPE IS NOT NULL THEN 1 ELSE 0 END, "
                                  "CASE WHEN F.RDB$COMPUTED_BLR IS NOT NULL THEN 1 ELSE 0 END, "
                                  "(SELECT FIRST 1 S.RDB$FIELD_POSITION FROM RDB$RELATION_CONSTRAINTS C "
                                  "  JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = C.RDB$INDEX_NAME "
                                  "  WHERE C.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
                                  "  AND C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' AND S.RDB$FIELD_NAME = RF.RDB$FIELD_NAME) "
                                  "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                                  "WHERE RF.RDB$RELATION_NAME = :T"))
                              .query({{QStringLiteral("T"), table}});
    QMap<int, QString> key; // by position in the key
    for (int r = 0; r < cols.rowCount(); ++r) {
        const QString name = trimmedName(cols.value(r, 0));
        info.hasDefault.insert(name, cols.value(r, 1).toInt() != 0);
        info.computed.insert(name, cols.value(r, 2).toInt() != 0);
        if (const QVariant position = cols.value(r, 3); !position.isNull())
            key.insert(position.toInt(), name);
    }
    info.key = key.values();
    return *m_tables.insert(table, info);
}

const QString& SqlProvider::updateTableOf(const QString& sql)
{
    auto it = m_updateTables.constFind(sql);
    if (it == m_updateTables.constEnd()) {
        if (m_updateTables.size() > 64)
            m_updateTables.clear();
        it = m_updateTables.insert(sql, UpdateTableOf(sql));
    }
    return *it;
}

void SqlProvider::describeFields(const QList<DbColumn>& columns, FetchResult& result)
{
    const TableInfo* info = nullptr;
    if (m_fetchMetadata && !result.updateTable.isEmpty())
        info = &tableInfo(result.updateTable);
    result.fields.reserve(size_t(columns.size()));
    for (const DbColumn& c : columns) {
        FieldDef f;
        f.name = c.name;
        f.type = fieldTypeOf(c);
        f.size = (c.type == DbType::Char || c.type == DbType::VarChar) ? c.length : 0;
        f.scale = c.scale;
        f.originTable = c.relation;
        f.originColumn = c.field;
        const bool own = !c.field.isEmpty() && c.relation.compare(result.updateTable, Qt::CaseInsensitive) == 0;
        if (own && !(info && info->computed.value(c.field))) {
            f.providerFlags = ProviderFlag::InUpdate;
            if (info && info->key.contains(c.field))
                f.providerFlags |= ProviderFlag::InWhere | ProviderFlag::InKey;
            f.required = info && !c.nullable && !info->hasDefault.value(c.field);
        }
        result.fields.push_back(f);
    }
}

FetchResult SqlProvider::Fetch(const QString& commandText, const QVariantMap& params)
{
    const QString sql = commandText.isEmpty() ? CommandText() : commandText;
    if (sql.trimmed().isEmpty())
        throw DataSetError(QStringLiteral("O provedor '%1' não tem instrução SQL").arg(objectName()));
    FetchResult result;
    try {
        DbStatement& st = *statement(sql);
        // Parameters the caller left unset go as NULL, as they always did.
        QVariantMap bound;
        for (const QString& name : st.parameterNames()) {
            const auto it = params.constFind(name);
            bound.insert(name, it == params.constEnd() ? QVariant() : *it);
        }
        DbCursor cursor = m_fetchTx ? st.open(*m_fetchTx, bound) : st.open(bound);
        const QList<DbColumn>& columns = cursor.columns();
        result.updateTable = updateTableOf(sql);
        describeFields(columns, result);
        const int n = int(columns.size());
        result.rows.reserve(256);
        while (cursor.next()) {
            std::vector<QVariant> row(static_cast<size_t>(n));
            cursor.readRow(row.data());
            result.rows.push_back(std::move(row));
        }
    } catch (const DbError& e) {
        throw fromDb(e);
    }
    return result;
}

bool SqlProvider::Describe(const QString& commandText, FetchResult& result)
{
    const QString sql = commandText.isEmpty() ? CommandText() : commandText;
    if (sql.trimmed().isEmpty())
        throw DataSetError(QStringLiteral("O provedor '%1' não tem instrução SQL").arg(objectName()));
    result = FetchResult();
    try {
        const std::shared_ptr<DbStatement> st = statement(sql);
        const auto known = m_described.constFind(sql);
        if (known != m_described.constEnd() && known->statement.lock() == st) {
            result = known->fields;
            return true;
        }
        result.updateTable = updateTableOf(sql);
        describeFields(st->columns(), result);
        if (m_described.size() > 64)
            m_described.clear();
        m_described.insert(sql, {st, result});
    } catch (const DbError& e) {
        throw fromDb(e);
    }
    return true;
}

void SqlProvider::BeginFetchBatch()
{
    if (m_fetchDepth++ > 0)
        return;
    DbTransactionOptions options;
    options.readOnly = true;
    try {
        // Inside a joined transaction the fetches read there, and see its rows.
        if (connection().joinedTransaction().isActive())
            return;
        m_fetchTx.emplace(connection().begin(options));
    } catch (const DbError&) {
        // Each fetch then reads in a transaction of its own and says what went wrong.
        m_fetchTx.reset();
    }
}

void SqlProvider::EndFetchBatch() noexcept
{
    if (m_fetchDepth == 0 || --m_fetchDepth > 0 || !m_fetchTx)
        return;
    try {
        m_fetchTx->commit();
    } catch (const DbError&) {
        m_fetchTx->rollback();
    }
    m_fetchTx.reset();
}

void SqlProvider::StartTransaction()
{
    m_savepoint.clear();
    try {
        DbTransaction joined = connection().joinedTransaction();
        if (joined.isActive()) {
            // The caller commits: the apply stands or falls alone behind a savepoint,
            // one name per provider (an apply may run inside another provider's).
            const QString savepoint = QStringLiteral("DSP_APPLY_%1").arg(m_serial);
            joined.setSavepoint(savepoint);
            m_tx.emplace(std::move(joined));
            m_savepoint = savepoint;
            return;
        }
        m_tx.emplace(connection().begin());
    } catch (const DbError& e) {
        m_tx.reset();
        throw fromDb(e);
    }
}

void SqlProvider::Commit()
{
    if (!m_tx)
        return;
    try {
        if (m_beforeCommit)
            m_beforeCommit(*m_tx);
        if (m_savepoint.isEmpty())
            m_tx->commit();
        else
            m_tx->releaseSavepoint(m_savepoint);
    } catch (const DbError& e) {
        // Rollback() follows and needs the savepoint.
        if (m_savepoint.isEmpty())
            m_tx.reset();
        throw fromDb(e);
    }
    m_tx.reset();
    m_savepoint.clear();
}

void SqlProvider::Rollback() noexcept
{
    if (m_tx && !m_savepoint.isEmpty()) {
        try {
            m_tx->rollbackToSavepoint(m_savepoint);
            m_tx->releaseSavepoint(m_savepoint);
        } catch (const DbError&) {
            // The joined transaction is gone or broken: its owner hears it at its commit.
        }
    } else if (m_tx) {
        m_tx->rollback();
    }
    m_tx.reset();
    m_savepoint.clear();
}

void SqlProvider::ApplyChange(const RecordChange& change)
{
    ApplyShapes::Shape& shape = m_shapes->shapeOf(change, m_readBack);
    const UpdateStatement& us = shape.statement;
    if (us.sql.isEmpty())
        return;
    QVariantList& values = m_shapes->values;
    values.clear();
    values.reserve(qsizetype(us.sources.size()));
    for (const UpdateStatement::ValueSource& v : us.sources)
        values << (v.old ? change.oldValue(v.field) : change.newValue(v.field));
    try {
        if (!shape.prepared || !shape.prepared->isValid())
            shape.prepared = statement(us.sql);
        DbStatement& st = *shape.prepared;
        // The statement lists its names upper-cased in first-appearance order, which
        // is the order the builder produced them in.
        if (!us.returning.empty()) {
            const DbResult row = st.query(*m_tx, values);
            StoredValues stored;
            if (row.rowCount() == 1 && row.columnCount() == int(us.returning.size())) {
                stored.reserve(us.returning.size());
                for (size_t k = 0; k < us.returning.size(); ++k)
                    stored.emplace_back(us.returning[k], row.value(0, int(k)));
            }
            SetStoredValues(std::move(stored));
            return;
        }
        const qint64 rows = st.execute(*m_tx, values);
        if (change.kind != UpdateKind::Insert && rows != 1)
            throw DataSetError(QStringLiteral("Registro não encontrado ou alterado por outro usuário"));
    } catch (const DbError& e) {
        throw fromDb(e);
    }
}
