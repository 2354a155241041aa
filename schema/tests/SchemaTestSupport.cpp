#include "schema/tests/SchemaTestSupport.h"

#include "core/base/testsupport/IniDatabaseSection.h"
#include "platform/base/Money.h"
#include "platform/testsupport/ScratchDbParams.h"
#include "platform/testsupport/TestEnv.h"

#include <QDate>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

QString text(const QVariant& v)
{
    if (!v.isValid())
        return QStringLiteral("<null>");
    if (v.typeId() == QMetaType::QByteArray)
        return QString::fromLatin1(v.toByteArray().toHex());
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>().toPlain(4);
    return v.toString();
}

QStringList rowsOf(DbConnection& db, const QString& sql, const QString& prefix)
{
    QStringList out;
    const DbResult r = db.query(sql);
    for (int i = 0; i < r.rowCount(); ++i) {
        QStringList cells;
        for (int c = 0; c < r.columnCount(); ++c)
            cells << text(r.value(i, c)).trimmed();
        out << prefix + cells.join(QLatin1Char('|'));
    }
    return out;
}

} // namespace

ScratchDb::ScratchDb(const QString& hint)
    : m_path(TestEnv::createDatabase(hint))
{
    m_db = std::make_unique<DbConnection>(ScratchDbParams(m_path));
    m_session = std::make_unique<SchemaSession>(*m_db);
}

void ScratchDb::exec(const QString& sql)
{
    try {
        m_db->executeDirect(sql);
    } catch (const DbError& e) {
        ADD_FAILURE() << sql.toStdString() << ": " << e.message().toStdString();
    }
}

QString ScratchDb::value(const QString& sql)
{
    try {
        const DbResult r = m_db->query(sql);
        if (r.isEmpty())
            return QString();
        return text(r.value(0, 0)).trimmed();
    } catch (const DbError& e) {
        ADD_FAILURE() << sql.toStdString() << ": " << e.message().toStdString();
        return QString();
    }
}

void ScratchDb::reopen()
{
    m_session.reset();
    m_db->close();
    m_db->open(ScratchDbParams(m_path));
    m_session = std::make_unique<SchemaSession>(*m_db);
}

QStringList MetadataPicture(DbConnection& db)
{
    QStringList out;
    out += rowsOf(db,
                  QStringLiteral("SELECT RF.RDB$RELATION_NAME, RF.RDB$FIELD_POSITION, RF.RDB$FIELD_NAME, F.RDB$FIELD_TYPE, "
                                 "F.RDB$FIELD_SUB_TYPE, F.RDB$FIELD_PRECISION, F.RDB$FIELD_SCALE, F.RDB$CHARACTER_LENGTH, "
                                 "COALESCE(RF.RDB$NULL_FLAG, 0), CAST(RF.RDB$DEFAULT_SOURCE AS VARCHAR(200)) "
                                 "FROM RDB$RELATION_FIELDS RF JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
                                 "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE WHERE R.RDB$SYSTEM_FLAG = 0"),
                  QStringLiteral("column "));
    out += rowsOf(db,
                  QStringLiteral("SELECT C.RDB$RELATION_NAME, C.RDB$CONSTRAINT_NAME, C.RDB$CONSTRAINT_TYPE, S.RDB$FIELD_NAME, "
                                 "S.RDB$FIELD_POSITION FROM RDB$RELATION_CONSTRAINTS C LEFT JOIN RDB$INDEX_SEGMENTS S "
                                 "ON S.RDB$INDEX_NAME = C.RDB$INDEX_NAME WHERE C.RDB$CONSTRAINT_TYPE IN "
                                 "('PRIMARY KEY', 'FOREIGN KEY', 'UNIQUE')"),
                  QStringLiteral("constraint "));
    out += rowsOf(db,
                  QStringLiteral("SELECT I.RDB$RELATION_NAME, I.RDB$INDEX_NAME, S.RDB$FIELD_NAME, S.RDB$FIELD_POSITION "
                                 "FROM RDB$INDICES I JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
                                 "WHERE COALESCE(I.RDB$SYSTEM_FLAG, 0) = 0"),
                  QStringLiteral("index "));
    out += rowsOf(db, QStringLiteral("SELECT RDB$PROCEDURE_NAME FROM RDB$PROCEDURES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"),
                  QStringLiteral("procedure "));
    std::sort(out.begin(), out.end());
    return out;
}

QStringList DatabasePicture(DbConnection& db)
{
    QStringList out = MetadataPicture(db);
    const DbResult tables = db.query(QStringLiteral(
        "SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 AND RDB$VIEW_BLR IS NULL"));
    for (int i = 0; i < tables.rowCount(); ++i) {
        const QString t = tables.value(i, 0).toString().trimmed();
        QStringList rows = rowsOf(db, QStringLiteral("SELECT * FROM %1").arg(t), QStringLiteral("row %1 ").arg(t));
        std::sort(rows.begin(), rows.end());
        out += rows;
    }
    return out;
}

void WriteZafirantaIni(const QString& database)
{
    const QString path = TestEnv::home() + QStringLiteral("/Zafiranta.ini");
    QFile::remove(path);
    if (database.isEmpty())
        return;
    WriteIniDatabaseSection(path, database, QStringLiteral("masterkey"));
}

QString FixtureDir(const QString& name)
{
    return QStringLiteral(TIVRA_SCHEMA_TEST_DIR "/") + name;
}
