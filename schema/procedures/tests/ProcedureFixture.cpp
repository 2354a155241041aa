/*
 * Gives each database test its own private copy of a small shop. A template database is built once
 * per process, filled with master rows and closed; then every test copies that file, opens the
 * copy, and deletes it afterwards, so no test sees another's writes. Tests add sales through
 * insertSale and read results back as text through rows and value. Database errors are caught here
 * and become test failures, except in tryExec, which hands the message to its caller.
 */
#include "schema/procedures/tests/ProcedureFixture.h"

#include "core/base/testsupport/ShopDatabase.h"
#include "platform/base/Money.h"
#include "platform/testsupport/TestEnv.h"

#include <QFile>

namespace {

// Path of the finished template, shared by all suites in the process. Empty means it has not been
// built yet.
QString g_template;

// Turns one database value into the text that tests compare, with fixed decimals so that
// expectations don't depend on default number formatting: a double 1.5 becomes "1.500", a Money of
// the same amount has two decimals.
QString cell(const QVariant& v)
{
    // Null comes first, so it reads as "<null>" and stays distinct from an empty string, which
    // later conversions would not ensure.
    if (!v.isValid() || v.isNull())
        return QStringLiteral("<null>");
    if (v.typeId() == qMetaTypeId<Money>())
        return v.value<Money>().toPlain(2);
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return QString::number(v.toDouble(), 'f', 3);
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(Qt::ISODate);
    // Trimming drops the blanks that pad fixed-width CHAR columns, but also any leading or
    // trailing blanks in the data itself.
    return v.toString().trimmed();
}

// The master rows of a small shop.
const char* const kShop[] = {
    "INSERT INTO CITY (CIT_ID, CIT_NAME, CIT_UF) VALUES (1, 'SAO PAULO', 'SP')",
    "INSERT INTO COMPANY (COP_ID, COP_NAME, CIT_ID, COP_STATUS) VALUES (1, 'LOJA', 1, 'A')",
    "INSERT INTO COMPANY (COP_ID, COP_NAME, CIT_ID, COP_STATUS) VALUES (2, 'FILIAL', 1, 'A')",
    "INSERT INTO USERS (USU_ID, USU_NAME, USU_LOGIN, USU_STATUS, USU_TYPEUSER) VALUES (1, 'ADMIN', 'ADMIN', 'A', 1)",
    "INSERT INTO USERS (USU_ID, USU_NAME, USU_LOGIN, USU_STATUS, USU_TYPEUSER) VALUES (5, 'CAIXA', 'CAIXA', 'A', 0)",
    "INSERT INTO USERSXPOINTSALE (UPS_ID, UPS_NAME, UPS_LOGIN, UPS_STATUS, UPS_PASSWORD) VALUES (5, 'CAIXA', 'CAIXA', 'A', '1B')",
    "INSERT INTO USERSXPOINTSALE (UPS_ID, UPS_NAME, UPS_LOGIN, UPS_STATUS, UPS_PASSWORD) VALUES (6, 'NOVO', 'NOVO', 'A', '2C')",
    "INSERT INTO PEOPLE (PEO_ID, PEO_NAME, CIT_ID) VALUES (10, 'CLIENTE', 1)",
    "INSERT INTO PEOPLE (PEO_ID, PEO_NAME, CIT_ID) VALUES (999999, 'AJUSTE', 1)",
    "INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, CIT_ID) VALUES (999999, 'AJUSTE', 1)",
    "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_QTDEPARCEL, PAY_INTBILLET) VALUES (1, 'DINHEIRO', 0, 0)",
    "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_QTDEPARCEL, PAY_INTBILLET) VALUES (2, 'CREDIARIO 3X', 3, 30)",
    "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_QTDEPARCEL, PAY_INTBILLET, PAY_CREDITDEBIT, PAY_TAXCREDITDEBIT) "
    "VALUES (3, 'CARTAO', 1, 0, 'S', 2.50)",
    "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_QTDEPARCEL, PAY_INTBILLET, PAY_CREDITDEBIT, PAY_TAXCREDITDEBIT) "
    "VALUES (4, 'CARTAO 2X', 2, 30, 'S', 3.00)",
    "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_QTDEPARCEL, PAY_INTBILLET) VALUES (999999, 'AJUSTE', 0, 0)",
    "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERECF, TPT_TYPEOPERATION, COP_ID) "
    "VALUES (50, 'VENDA ECF', 'A', 'S', 1, 1)",
    "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERECF) VALUES (999999, 'AJUSTE', 'A', 'N')",
    "INSERT INTO SALESMAN (SLM_ID, SLM_NAME, SLM_STATUS, USU_ECF) VALUES (7, 'VENDEDOR DO CAIXA', 'A', 5)",
    "INSERT INTO SALESMAN (SLM_ID, SLM_NAME, SLM_STATUS) VALUES (3, 'VENDEDOR', 'A')",
    "INSERT INTO POSXSETTIGNS (PST_ID, PST_TERMINAL, COP_ID, PST_TYPEEQUIPAMENT) VALUES (1, 1, 1, 'E')",
    "INSERT INTO POSXSETTIGNS (PST_ID, PST_TERMINAL, COP_ID, PST_TYPEEQUIPAMENT) VALUES (2, 2, 1, 'E')",
    "INSERT INTO SESSIONPRODUCT (SSP_ID, SSP_DESCRIPTION, SSP_STATUS) VALUES (1, 'MERCEARIA', 'A')",
    "INSERT INTO GROUPPRODUCT (GRP_ID, GRP_DESCRIPTION, GRP_STATUS, SSP_ID) VALUES (1, 'GRAOS', 'A', 1)",
    "INSERT INTO SUBGROUP (SBG_ID, SBG_DESCRIPTION, SBG_STATUS, SSP_ID, GRP_ID) VALUES (1, 'ARROZ E FEIJAO', 'A', 1, 1)",
    "INSERT INTO PRODUCT (PRD_ID, PRD_DESCRIPTION, PRD_BARCODE, PRD_STATUS, PRD_CONTROLSTOCK, PRD_TYPEDISCOUNT, "
    "SSP_ID, GRP_ID, SBG_ID) VALUES (100, 'ARROZ', '7890000000100', 'A', 'S', 'P', 1, 1, 1)",
    "INSERT INTO PRODUCT (PRD_ID, PRD_DESCRIPTION, PRD_BARCODE, PRD_STATUS, PRD_CONTROLSTOCK, PRD_TYPEDISCOUNT, "
    "SSP_ID, GRP_ID, SBG_ID) VALUES (101, 'FEIJAO', '7890000000101', 'A', 'S', 'P', 1, 1, 1)",
    "INSERT INTO PRODUCT (PRD_ID, PRD_DESCRIPTION, PRD_BARCODE, PRD_STATUS, PRD_CONTROLSTOCK, PRD_TYPEDISCOUNT, "
    "SSP_ID, GRP_ID, SBG_ID, PRD_PESADO) VALUES (102, 'CAFE A GRANEL', '', 'A', 'S', 'P', 1, 1, 1, 'S')",
};

} // namespace

DbConnectionParams ProcedureTest::paramsFor(const QString& path)
{
    DbConnectionParams p;
    p.database = path;
    p.user = QStringLiteral("SYSDBA");
    // A draw that waited on itself would hang the test run; let it fail instead.
    p.lockTimeoutSeconds = 20;
    return p;
}

// Builds the template on the first call and returns the cached path afterwards.
const QString& ProcedureTest::templatePath()
{
    if (!g_template.isEmpty())
        return g_template;
    // The library's database with the procedures it created, and a small shop in it.
    const QString path = CopyShopDatabase(QStringLiteral("procedures-template"));
    {
        // Rows are inserted in array order, so a row must stand after those it refers to: the city
        // before its companies, the product group before its subgroup.
        DbConnection c(paramsFor(path));
        for (const char* sql : kShop)
            c.execute(QString::fromLatin1(sql));
        // SetUp copies the template as a plain file, so this connection must be finished with it
        // first.
        c.close();
    }
    // Stored only after the inserts succeed; if one throws, the path stays empty and a half-filled
    // template is never handed out.
    g_template = path;
    return g_template;
}

void ProcedureTest::SetUpTestSuite()
{
    // Pays the cost of building before the first test instead of inside it; later suites find the
    // cached path.
    templatePath();
}

void ProcedureTest::SetUp()
{
    path = TestEnv::newDatabasePath(QStringLiteral("procedures"));
    // A failed copy ends SetUp here, before the database is opened, and the test body is skipped.
    ASSERT_TRUE(QFile::copy(templatePath(), path));
    // The copy takes over the template's permissions, so owner read and write are set explicitly
    // before opening.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    db.open(paramsFor(path));
}

void ProcedureTest::TearDown()
{
    // Closing comes before removal because some platforms refuse to delete an open file.
    db.close();
    QFile::remove(path);
}

// A failure is recorded but not fatal: the test carries on with its next statement.
void ProcedureTest::exec(const QString& sql)
{
    const QString error = tryExec(sql);
    if (!error.isEmpty())
        ADD_FAILURE() << sql.toStdString() << ": " << error.toStdString();
}

QString ProcedureTest::tryExec(const QString& sql)
{
    try {
        db.executeDirect(sql);
        return QString();
    } catch (const DbError& e) {
        // An empty result means success, so an error without text still has to return something.
        return e.message().isEmpty() ? QStringLiteral("failed") : e.message();
    }
}

// Returns the first column of the first row. Both no rows and a failed query give an empty string,
// while a database null gives "<null>". The text is cut at the first '|', so the value itself must
// not contain one.
QString ProcedureTest::value(const QString& sql)
{
    const QStringList r = rows(sql);
    if (r.isEmpty())
        return QString();
    return r.first().section(QLatin1Char('|'), 0, 0);
}

// Each row becomes one string, its cells joined by '|', for example "100|ARROZ|<null>". On an
// error the test is marked failed and the rows gathered so far are returned.
QStringList ProcedureTest::rows(const QString& sql)
{
    QStringList out;
    try {
        const DbResult r = db.query(sql);
        for (int i = 0; i < r.rowCount(); ++i) {
            QStringList cells;
            for (int c = 0; c < r.columnCount(); ++c)
                cells << cell(r.value(i, c));
            out << cells.join(QLatin1Char('|'));
        }
    } catch (const DbError& e) {
        ADD_FAILURE() << sql.toStdString() << ": " << e.message().toStdString();
    }
    return out;
}

// Writes the sale header, then its items, then its payments. Amounts and quantities are text
// pasted unquoted into the SQL, so they may be expressions that the database evaluates.
void ProcedureTest::insertSale(const CounterSale& s)
{
    QStringList gross;
    for (const SaleItem& i : s.items)
        if (!i.cancelled)
            gross << QStringLiteral("(%1 * %2)").arg(i.unit, i.quantity);
    // An explicit total wins. Otherwise the items not cancelled are summed: 10.00 x 2 and 5.00 x 1
    // give "(10.00 * 2)+(5.00 * 1)". Discounts are not subtracted, and with no such items the
    // total is 0.
    const QString total = !s.total.isEmpty() ? s.total : gross.isEmpty() ? QStringLiteral("0") : gross.join(QLatin1Char('+'));
    exec(QStringLiteral("INSERT INTO POINTSALE (POS_ID, PST_ID, COP_ID, SYS_DATE, PEO_ID, UPS_ID, POS_STATUS, POS_CANCEL, "
                        "POS_VLRRTROCO, POS_VALUEDISCOUNT, POS_VALUETOTGERAL, ODS_ID, POS_PRESALE) "
                        "VALUES (%1, %2, %3, '%4', %5, %6, '%7', '%8', %9, %10, %11, %12, %13)")
             .arg(s.sale)
             .arg(s.terminal)
             .arg(s.company)
             .arg(s.date.toString(Qt::ISODate))
             .arg(s.customer)
             .arg(s.operatorId)
             .arg(s.status, s.cancel, s.change, s.discount, total)
             .arg(s.order ? QString::number(s.order) : QStringLiteral("NULL"))
             .arg(s.presale));
    // Numbering starts at 1 and counts cancelled items too. Item 2 of sale 3 gets IPT_ID 302 and
    // its reversal 352, so ids stay distinct for up to 50 items per sale.
    int number = 0;
    for (const SaleItem& i : s.items) {
        ++number;
        // May be an expression, which is why the reversal puts parentheses around it before
        // negating. The unit price of a cancelled item must carry no sign, since a second minus
        // would start an SQL comment.
        const QString itemTotal = i.total.isEmpty() ? QStringLiteral("%1 * %2").arg(i.unit, i.quantity) : i.total;
        const QString insert = QStringLiteral(
            "INSERT INTO ITEMPOINTSALE (IPT_ID, POS_ID, PST_ID, IPS_ID, PRD_ID, IPS_QUANTIDY, IPS_VALUEUNIT, "
            "IPS_VALUEDISCOUNT, IPS_VALUETOT, IPS_CANCEL, SYS_DATE) VALUES (%1, %2, %3, %4, %5, %6, %7, %8, %9, '%10', '%11')");
        exec(insert.arg(s.sale * 100 + number)
                 .arg(s.sale)
                 .arg(s.terminal)
                 .arg(number)
                 .arg(i.product)
                 .arg(i.quantity, i.unit, i.discount, itemTotal, i.cancelled ? QStringLiteral("S") : QStringLiteral("N"))
                 .arg(s.date.toString(Qt::ISODate)));
        // A cancelled item is followed by its reversal row: same number and quantity,
        // the unit value negated.
        if (i.cancelled)
            exec(insert.arg(s.sale * 100 + 50 + number)
                     .arg(s.sale)
                     .arg(s.terminal)
                     .arg(number)
                     .arg(i.product)
                     .arg(i.quantity, QStringLiteral("-") + i.unit, QStringLiteral("0"),
                          QStringLiteral("-(%1)").arg(itemTotal), QStringLiteral("S"))
                     .arg(s.date.toString(Qt::ISODate)));
    }
    // Payment row ids come from the caller, unlike the item ids derived above, and the amounts are
    // not compared with the sale's total.
    for (const SalePayment& p : s.payments)
        exec(QStringLiteral("INSERT INTO POINTSALEXPAYMENT (PSP_ID, PAY_ID, POS_ID, PST_ID, PSP_VALUEBUY) "
                            "VALUES (%1, %2, %3, %4, %5)")
                 .arg(p.row)
                 .arg(p.form)
                 .arg(s.sale)
                 .arg(s.terminal)
                 .arg(p.value));
}
