/*
 * Gives each test its own database file by copying a template that the first suite to run builds
 * and seeds. SetUp copies the file, opens `db` on it and points the process-wide day log at a new
 * folder; TearDown undoes this in an order that closes the connections before the file goes. The
 * seeding helpers all write through `db`, so they work only between the two.
 */
#include "core/lookups/tests/LookupsFixture.h"

#include "core/base/Config.h"
#include "core/base/DayLog.h"
#include "core/base/testsupport/ShopDatabase.h"
#include "core/base/testsupport/TestQueries.h"
#include "platform/testsupport/TestEnv.h"

#include <QDateTime>
#include <QFile>

namespace {

DbConnectionParams paramsFor(const QString& database)
{
    DbConnectionParams p;
    p.database = database;
    p.user = QStringLiteral("SYSDBA");
    return p;
}

// A reference to the one static path, so SetUpTestSuite can assign it; while it is empty, no
// template has been built.
QString& templatePath()
{
    static QString p;
    return p;
}

} // namespace

void LookupsFixture::SetUpTestSuite()
{
    // Google Test calls this once for each suite that derives from the fixture, so later suites in
    // the program stop here and reuse the template.
    if (!templatePath().isEmpty())
        return;
    templatePath() = CopyShopDatabase(QStringLiteral("shop-template"));
    DbConnection c(paramsFor(templatePath()));
    // What every document needs to point at: a city, a company, a product group, a
    // user, an operation type and a payment method.
    for (const char* sql : {
             "INSERT INTO CITY (CIT_ID, CIT_NAME, CIT_UF) VALUES (1, 'SAO PAULO', 'SP')",
             "INSERT INTO COMPANY (COP_ID, COP_NAME, CIT_ID) VALUES (1, 'LOJA', 1)",
             "INSERT INTO GROUPPRODUCT (GRP_ID, GRP_DESCRIPTION) VALUES (1, 'GERAL')",
             "INSERT INTO USERS (USU_ID, USU_NAME, USU_LOGIN, USU_STATUS, USU_TYPEUSER) VALUES (1, 'ADMIN', 'ADMIN', 'A', 1)",
             "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS) VALUES (1, 'VENDA', 'A')",
             "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_QTDEPARCEL, PAY_INTBILLET) VALUES (1, 'A VISTA', 1, 0)",
         })
        c.execute(QString::fromLatin1(sql));
    // Closed before any test copies the file, so that no attachment is still writing to it.
    c.close();
}

void LookupsFixture::SetUp()
{
    path = TestEnv::newDatabasePath(QStringLiteral("shop"));
    // A failed copy leaves SetUp here, before `db` is opened on a file that is not there.
    ASSERT_TRUE(QFile::copy(templatePath(), path));
    // QFile::copy carries the source's permissions over, so write access is set before the server
    // opens the copy.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    db.open(paramsFor(path));
    m_logFolder = TestEnv::newDir(QStringLiteral("log"));
    SetDayLogFolder(m_logFolder);
    // logLines opens 20260309.log by name, so this date and that file name must change together.
    SetDayLogClock([] { return QDateTime(QDate(2026, 3, 9), QTime(10, 0, 0)); });
    Config().SQLLog = false;
}

void LookupsFixture::TearDown()
{
    // Log folder and clock outlive the fixture object; left set, they would reach into whatever
    // runs next.
    SetDayLogFolder(QString());
    SetDayLogClock(nullptr);
    db.close();
    m_broken.close();
    QFile::remove(path);
}

void LookupsFixture::exec(const QString& sql, const QVariantMap& params)
{
    ExecOrFail(db, sql, params);
}

QVariant LookupsFixture::value(const QString& sql, const QVariantMap& params)
{
    return ValueOrFail(db, sql, params);
}

int LookupsFixture::count(const QString& table, const QString& where)
{
    return CountRows(db, table, where);
}

void LookupsFixture::addCity(int id, const QString& uf)
{
    exec(QStringLiteral("INSERT INTO CITY (CIT_ID, CIT_NAME, CIT_UF) VALUES (:ID, :NAME, :UF)"),
         {{"ID", id}, {"NAME", QStringLiteral("CIDADE %1").arg(id)}, {"UF", uf}});
}

void LookupsFixture::addCompany(int id)
{
    exec(QStringLiteral("INSERT INTO COMPANY (COP_ID, COP_NAME) VALUES (:ID, :NAME)"),
         {{"ID", id}, {"NAME", QStringLiteral("EMPRESA %1").arg(id)}});
}

void LookupsFixture::addCustomer(int id, const QString& name)
{
    exec(QStringLiteral("INSERT INTO PEOPLE (PEO_ID, PEO_NAME) VALUES (:ID, :NAME)"), {{"ID", id}, {"NAME", name}});
}

void LookupsFixture::addProduct(int id, const QString& barcode, const QString& ncm, const QString& status)
{
    // A null QString is stored as SQL NULL, while an empty one is stored as an empty string, so a
    // test can seed either case. Group 1 comes from the template.
    exec(QStringLiteral("INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRD_DESCRIPTION, PRD_BARCODE, PRD_NCM, PRD_STATUS) "
                        "VALUES (:ID, 1, :DESCR, :BARCODE, :NCM, :STATUS)"),
         {{"ID", id},
          {"DESCR", QStringLiteral("PRODUTO %1").arg(id)},
          {"BARCODE", barcode.isNull() ? QVariant() : QVariant(barcode)},
          {"NCM", ncm.isNull() ? QVariant() : QVariant(ncm)},
          {"STATUS", status}});
}

QStringList LookupsFixture::logLines() const
{
    QFile f(m_logFolder + QStringLiteral("/20260309.log"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // The log ends its lines with CR LF; skipping empty parts drops the piece after the last one.
    QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // The first 22 characters are the stamp.
    for (QString& l : lines)
        l = l.mid(22);
    return lines;
}

DbConnection& LookupsFixture::brokenConnection()
{
    // Opening first gives the connection real parameters; closing it then makes the next query
    // fail for want of an attachment.
    m_broken.open(paramsFor(path));
    m_broken.close();
    return m_broken;
}
