#pragma once
// Fixtures of the schema tests: a scratch embedded database with an open session, the
// day-log lines written since a mark, a full picture of a database (metadata read from
// the RDB$ tables and every row) to prove that a rerun changed nothing, and the ini
// file the library's exports read.

#include "schema/SchemaSession.h"

#include "core/base/testsupport/DayLogMark.h"
#include "platform/db/DbConnection.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <ostream>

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

// Every column (position, type, nullability, default), constraint, index and
// procedure of the database's user objects, and every row of every table, as sorted
// text lines.
QStringList DatabasePicture(DbConnection& db);
// The metadata part only.
QStringList MetadataPicture(DbConnection& db);

// Writes TestEnv::home()/Zafiranta.ini naming `database`, with the credentials
// scrambled as the programs read them; an empty database text removes the file.
void WriteZafirantaIni(const QString& database);

// The step list of a test fixture folder under schema/tests.
QString FixtureDir(const QString& name);
