/*
 * Gives each registration test a database file to work on and takes it away afterwards. The first
 * suite builds the template; SetUp copies it, or a derived one, resets the shared Config and opens
 * two connections to the copy, the program's and the test's own `db`. The helpers write and read
 * through `db`. TearDown undoes this in an order that closes the connections before the file is
 * removed.
 */
#include "registrations/tests/RegistrationsFixture.h"

#include "core/base/Config.h"
#include "core/base/DayLog.h"
#include "core/base/testsupport/ShopDatabase.h"
#include "core/base/testsupport/TestQueries.h"
#include "core/conexao/TDmConexao.h"
#include "core/params/SystemParameters.h"
#include "core/sql/SqlConnections.h"
#include "platform/testsupport/ScratchDbParams.h"
#include "platform/testsupport/TestEnv.h"

#include <QDateTime>
#include <QFile>
#include <QHash>

namespace {

// Empty until the first suite has built the template, which is what SetUpTestSuite checks.
QString& templatePath()
{
    static QString p;
    return p;
}

// The copy each sharing suite works on, by suite name.
QHash<QString, QString>& sharedCopies()
{
    static QHash<QString, QString> copies;
    return copies;
}

} // namespace

// Defined here and not in the header, where TDmConexao is only declared: the unique_ptr member
// needs the full type to delete it.
RegistrationsFixture::RegistrationsFixture() = default;
RegistrationsFixture::~RegistrationsFixture() = default;

void RegistrationsFixture::SetUpTestSuite()
{
    // googletest calls this for each suite, but the template is shared by the whole test program.
    if (!templatePath().isEmpty())
        return;
    // The shared shop database with the two cities every address here points at.
    templatePath() = CopyShopDatabase(QStringLiteral("shop-template"));
    DbConnection c(ScratchDbParams(templatePath()));
    for (const char* sql : {
             "INSERT INTO CITY (CIT_ID, CIT_NAME, CIT_UF, CIT_IBGE, CIT_RECFED) VALUES (1, 'SAO PAULO', 'SP', 3550308, 7107)",
             "INSERT INTO CITY (CIT_ID, CIT_NAME, CIT_UF, CIT_IBGE, CIT_RECFED) VALUES (2, 'CURITIBA', 'PR', 4106902, 7535)",
         })
        c.execute(QString::fromLatin1(sql));
    // Closed before a test copies the file, so that no copy is taken of a database still open
    // here.
    c.close();
}

void RegistrationsFixture::SetUp()
{
    const QString suite = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_suite()->name());
    // Without sharing each test is fresh. With sharing only the first test of the suite is: it
    // enters its path in sharedCopies(), and the later ones find it there.
    m_fresh = !sharesDatabase() || !sharedCopies().contains(suite);
    if (m_fresh) {
        path = TestEnv::newDatabasePath(QStringLiteral("shop"));
        ASSERT_TRUE(QFile::copy(templateDatabase(), path));
        // QFile::copy carries over the source's permissions, and the copy has to be writable.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        if (sharesDatabase())
            sharedCopies().insert(suite, path);
    } else {
        path = sharedCopies().value(suite);
    }
    m_log.start();
    // Config is shared by the program, so it goes back to its defaults before ConnectDataBase,
    // whatever an earlier test left in it.
    Config() = TConfig();
    Config().User_Name = QStringLiteral("SYSDBA");
    ASSERT_TRUE(ConnectDataBase(path));
    db.open(ScratchDbParams(path));
}

QString RegistrationsFixture::templateDatabase() const
{
    return templatePath();
}

// The name alone identifies a template: a second call with the same name and another seed gets the
// first file, and its seed is not run. A failed copy is not recorded, so the next call tries
// again.
QString RegistrationsFixture::derivedTemplate(const QString& name, const std::function<void(DbConnection&)>& seed)
{
    static QHash<QString, QString> made;
    const auto it = made.constFind(name);
    if (it != made.constEnd())
        return *it;
    const QString file = TestEnv::newDatabasePath(name);
    if (!QFile::copy(templatePath(), file))
        return QString();
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    {
        DbConnection c(ScratchDbParams(file));
        seed(c);
        c.close();
    }
    // Recorded only after the seed has run, so a seed that throws leaves no half-filled template
    // to be handed out.
    made.insert(name, file);
    return file;
}

void RegistrationsFixture::TearDown()
{
    // The module goes first, while the shop connection is still open.
    conexao.reset();
    db.close();
    SqlConection().close();
    m_log.stop();
    Config() = TConfig();
    // A shared copy stays on disk for the next test of the suite.
    if (!sharesDatabase())
        QFile::remove(path);
}

void RegistrationsFixture::exec(const QString& sql, const QVariantMap& params)
{
    ExecOrFail(db, sql, params);
}

QVariant RegistrationsFixture::value(const QString& sql, const QVariantMap& params)
{
    return ValueOrFail(db, sql, params);
}

int RegistrationsFixture::count(const QString& table, const QString& where)
{
    return CountRows(db, table, where);
}

// Deleting first leaves one row whether or not the key was there, so callers can reset a counter
// as often as they like.
void RegistrationsFixture::setSequence(const QString& name, int v)
{
    exec(QStringLiteral("DELETE FROM SEQUENCES WHERE SEQ_NAME = :N"), {{"N", name}});
    exec(QStringLiteral("INSERT INTO SEQUENCES (SEQ_NAME, SEQ_VALUE, SEQ_STATUS) VALUES (:N, :V, 'A')"), {{"N", name}, {"V", v}});
}

// In a suite that shares its copy these rows outlive the test, so they are to be added only when
// freshDatabase() is true.
void RegistrationsFixture::addParentRows()
{
    for (const char* sql : {
             "INSERT INTO SESSIONPRODUCT (SSP_ID, SSP_DESCRIPTION) VALUES (1, 'BEBIDAS')",
             "INSERT INTO SESSIONPRODUCT (SSP_ID, SSP_DESCRIPTION) VALUES (2, 'LIMPEZA')",
             "INSERT INTO GROUPPRODUCT (GRP_ID, GRP_DESCRIPTION, SSP_ID) VALUES (5, 'REFRIGERANTES', 1)",
             "INSERT INTO GROUPPRODUCT (GRP_ID, GRP_DESCRIPTION, SSP_ID) VALUES (6, 'DETERGENTES', 2)",
             "INSERT INTO AGENCYABANK (AGB_ID, AGB_NUMBER, AGB_DESCRIPTION) VALUES (3, '341', 'ITAU')",
             "INSERT INTO GROUPCOSTCENTER (GCC_ID, GCC_DESCRIPTION) VALUES (3, 'DESPESAS')",
             "INSERT INTO GROUPCOSTCENTER (GCC_ID, GCC_DESCRIPTION) VALUES (8, 'RECEITAS')",
             "INSERT INTO SUBGROUPCOSTCENTER (SCC_ID, SCC_DESCRIPTION, GCC_ID) VALUES (4, 'ALUGUEL', 3)",
             "INSERT INTO SUBGROUPCOSTCENTER (SCC_ID, SCC_DESCRIPTION, GCC_ID) VALUES (5, 'VENDAS', 8)",
         })
        exec(QString::fromLatin1(sql));
    // 10 is above the highest id inserted here, 8.
    for (const char* name : {"SPP_ID", "GRP_ID", "CIT_ID", "AGB_ID", "GCC_ID", "SCC_ID"})
        setSequence(QString::fromLatin1(name), 10);
}

QStringList RegistrationsFixture::logLines() const
{
    return m_log.lines();
}

void RegistrationsFixture::prepareCustomers()
{
    conexao = std::make_unique<TDmConexao>();
    // The module reads the ini file when it is made; the test folder has none.
    Config().User_Name = QStringLiteral("SYSDBA");
    for (const char* sql : {
             "INSERT INTO COMPANY (COP_ID, COP_NAME, CIT_ID, COP_STATUS) VALUES (1, 'LOJA', 1, 'A')",
             "INSERT INTO CITY (CIT_ID, CIT_NAME, CIT_UF, CIT_IBGE, CIT_RECFED) VALUES (3, 'CORDOBA', 'EX', 9999999, 9999)",
             "INSERT INTO SALESMAN (SLM_ID, SLM_NAME, CIT_ID, SLM_STATUS) VALUES (1, 'JOAO', 1, 'A')",
             "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_QTDEPARCEL, PAY_INTBILLET) VALUES (1, 'DINHEIRO', 1, 0)",
         })
        exec(QString::fromLatin1(sql));
    SeedSystemParameters(db);
    // The module was made before the company row was inserted; reopening the dataset reads it in.
    conexao->cdsCompany->Close();
    conexao->cdsCompany->Open();
    for (const char* name : {"PEO_ID", "PPD_ID", "PER_ID", "PPA_ID", "ODX_ID", "CLC_ID"})
        setSequence(QString::fromLatin1(name), 10);
}

// Only updates, so on the plain template prepareCustomers() has to seed the parameters first.
void RegistrationsFixture::setParameter(const QString& code, const QString& v)
{
    exec(QStringLiteral("UPDATE SYSTEMPARAMETERSXCOMP SET SP_VALUE = :V WHERE SP_CODE = :C"), {{"V", v}, {"C", code}});
}
