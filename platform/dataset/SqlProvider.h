#pragma once
// The dataset provider over Firebird (the "dsp" of a data module): opens its query's
// statement, or the command text its client dataset sends, and fetches every row;
// applies a change log in one transaction of the query's connection with the
// statements of UpdateSql.h, prepared once per shape and reused; within one apply a
// shape's statement is built once, and its other records only gather their values.
// An insert that leaves written columns empty reads back what the database stored
// in them (RETURNING), which the dataset then shows.
// Field flags come from the statement's metadata and the system tables: columns of
// the first table after FROM are written (computed columns are not), its primary key
// finds the row, a NOT NULL column without a default is required; columns of joined
// tables and expressions are never written. With metadata fetching off (the named
// ad-hoc queries) nothing is looked up in the system tables: no field is required or
// a key, so such a dataset is for reading unless the caller flags its fields.
// An UPDATE or DELETE that touches no row fails its record ("Registro não encontrado
// ou alterado por outro usuário"), so a row changed by another user meanwhile is not
// overwritten where the WHERE clause compares it. Database errors become DataSetError
// with the server's code. A caller may add its own statements to an apply: the
// before-commit hook runs inside the apply's transaction once every change went
// through, so what it checks or writes stands or falls with the records. While the
// connection has a joined transaction (DbConnection::joinTransaction) an apply works
// inside it behind a savepoint instead: undone alone when it fails, committed by the
// transaction's owner, and the fetches read there too. Owned by its QObject parent;
// UI thread only.

#include "platform/dataset/DataSetProvider.h"
#include "platform/db/DbConnection.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class SqlQuery;

class SqlProvider final : public DataSetProvider
{
    Q_OBJECT
public:
    explicit SqlProvider(QObject* parent = nullptr);
    ~SqlProvider() override;

    void SetDataSet(SqlQuery* query);
    SqlQuery* DataSet() const { return m_query; }
    void SetFetchMetadata(bool on)
    {
        m_fetchMetadata = on;
        m_described.clear();
    }
    bool FetchMetadata() const { return m_fetchMetadata; }
    // On (the default), an insert brings back what the database filled into the
    // columns it left empty (defaults, triggers), for the dataset to show. Off for a
    // bulk load that never shows the written records again.
    void SetReadBack(bool on) { m_readBack = on; }
    bool ReadBack() const { return m_readBack; }

    // Runs in the apply's transaction after the last change and before the commit;
    // throwing (DataSetError, or the DbError of a statement) rolls the whole apply
    // back and reaches the caller of ApplyUpdates. Empty by default.
    using BeforeCommit = std::function<void(DbTransaction& transaction)>;
    void SetBeforeCommit(BeforeCommit hook) { m_beforeCommit = std::move(hook); }

    FetchResult Fetch(const QString& commandText, const QVariantMap& params) override;
    // From the prepared statement's metadata, without running it.
    bool Describe(const QString& commandText, FetchResult& result) override;
    // The fetches of one batch share a read-only transaction.
    void BeginFetchBatch() override;
    void EndFetchBatch() noexcept override;
    QString CommandText() const override;

protected:
    void StartTransaction() override;
    void Commit() override;
    void Rollback() noexcept override;
    void ApplyChange(const RecordChange& change) override;

private:
    struct TableInfo {
        QStringList key;
        QHash<QString, bool> hasDefault; // column -> a default applies when left null
        QHash<QString, bool> computed;
    };

    struct ApplyShapes;

    DbConnection& connection() const;
    std::shared_ptr<DbStatement> statement(const QString& sql);
    // The table a statement writes to, parsed once per text.
    const QString& updateTableOf(const QString& sql);
    void describeFields(const QList<DbColumn>& columns, FetchResult& result);
    const TableInfo& tableInfo(const QString& table);

    QPointer<SqlQuery> m_query;
    bool m_fetchMetadata = true;
    bool m_readBack = true;
    QHash<QString, std::shared_ptr<DbStatement>> m_statements;
    // What Describe told of a statement, kept while that prepared statement lives.
    struct Described {
        std::weak_ptr<DbStatement> statement;
        FetchResult fields;
    };
    QHash<QString, Described> m_described;
    std::unique_ptr<ApplyShapes> m_shapes; // of the apply under way
    QHash<QString, TableInfo> m_tables;
    QHash<QString, QString> m_updateTables;
    std::optional<DbTransaction> m_tx;
    QString m_savepoint; // set while an apply works inside a joined transaction
    unsigned m_serial = 0;
    std::optional<DbTransaction> m_fetchTx;
    int m_fetchDepth = 0;
    BeforeCommit m_beforeCommit;
};
