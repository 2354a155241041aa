#pragma once
// Fixtures of the schema tests: a scratch embedded database with an open session, the
// day-log lines written since a mark, a full picture of a database (metadata read from
// the RDB$ tables and every row) to prove that a rerun changed nothing, and the ini
// file the library's exports read.

#include "schema/SchemaSession.h"

#include "core/base/testsupport/DayLogMark.h"
#include "platform/db/DbConnection.h"

#include <QString>
#include <QSet>
#include <QStringList>

#include <memory>
#include <ostream>
#include <string>

// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

// A new empty database, attached, with a session over it.
class ScratchDb final
{
public:
    explicit ScratchDb(const QString& hint);
    // A copy of `sourceFile` (a detached database), attached.
    ScratchDb(const QString& hint, const QString& sourceFile);
    const QString& path() const { return m_path; }
    DbConnection& db() { return *m_db; }
    SchemaSession& session() { return *m_session; }
    // Runs DDL or DML that sets a test up; fails the test when the server refuses it.
    void exec(const QString& sql);
    // The first column of the first row as text ("" for no row, "<null>" for NULL).
    QString value(const QString& sql);
    // Detaches and attaches again, so that the session sees only what was committed.
    void reopen();

private:
    QString m_path;
    std::unique_ptr<DbConnection> m_db;
    std::unique_ptr<SchemaSession> m_session;
};

// The key counters' table SEQUENCES, as the base list makes it.
void CreateSequencesTable(ScratchDb& db);

// Every column (position, type, nullability, default), constraint, index and
// procedure of the database's user objects, and every row of every table, as sorted
// text lines.
QStringList DatabasePicture(DbConnection& db);
// The metadata part only.
QStringList MetadataPicture(DbConnection& db);

// Every user table and view with its columns (position, type, default, NOT NULL),
// keys, unique constraints and indexes, one block per relation in name order, read
// from the system tables: the form the reviewed snapshot of a new database takes.
QStringList MetadataSnapshot(DbConnection& db);
// The same without column positions, columns in name order within their table: what
// an older layout brought forward is compared by, since its columns came in another
// order.
QStringList DefinitionsIgnoringPositions(const QStringList& metadataSnapshot);
// User tables (views left out), in name order.
QStringList UserTables(DbConnection& db);
// A cell as one line of text ("<null>", 0x.. for bytes, dates in ISO form).
QString CellText(const QVariant& v);
// Every row of every user table as "TABLE COL=value|COL=value...", the rows of each
// table sorted, with `masked` columns ("TABLE.COLUMN") left out.
QStringList TableRows(DbConnection& db, const QSet<QString>& masked = {});
// The lines only one side has, in their order, for a readable failure.
std::string Difference(const QStringList& expected, const QStringList& actual, int limit = 60);

// Writes TestEnv::home()/Zafiranta.ini naming `database`, with the credentials
// scrambled as the programs read them; an empty database text removes the file.
void WriteZafirantaIni(const QString& database);

// The step list of a test fixture folder under schema/tests.
QString FixtureDir(const QString& name);
