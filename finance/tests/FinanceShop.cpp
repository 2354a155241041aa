/*
 * Builds one seeded database on first use and gives each test its own copy, so tests can change
 * rows freely without touching one another. SetUp() opens the copy, reads the server's date and
 * logs a supervisor on; TearDown() undoes this and deletes the file. In between, the helpers
 * insert rows by SQL with dates counted from that one date. Amounts are mostly placed in the SQL
 * as literals, while keys, dates and texts are bound, with absent references bound as NULL.
 */
#include "finance/tests/FinanceShop.h"

#include "core/base/testsupport/ShopDatabase.h"
#include "core/base/testsupport/TestQueries.h"
#include "core/logon/PasswordHash.h"
#include "core/session/Session.h"
#include "platform/testsupport/ScratchDbParams.h"
#include "platform/testsupport/TestEnv.h"

#include <QFile>

namespace financetest {

namespace {

// Run from top to bottom, so a row comes after the rows it refers to: the city before the
// companies, the agency before the bank, the bank before the boleto form. The ids are those of the
// constants in FinanceShop.h, and a change in one place needs the same change in the other. The
// back office users are not here because their password hashes are computed at run time.
const char* const kSeed[] = {
    "INSERT INTO CITY (CIT_ID, CIT_NAME, CIT_UF, CIT_IBGE) VALUES (1, 'CURITIBA', 'PR', 4106902)",
    "INSERT INTO COMPANY (COP_ID, COP_NAME, COP_FANTASY, COP_STATUS, CIT_ID, COP_DOC, COP_TYPE) "
    "VALUES (1, 'LOJA MODELO LTDA', 'LOJA MODELO', 'A', 1, '11222333000181', 1)",
    "INSERT INTO COMPANY (COP_ID, COP_NAME, COP_FANTASY, COP_STATUS, CIT_ID, COP_DOC, COP_TYPE) "
    "VALUES (2, 'FILIAL NORTE LTDA', 'FILIAL NORTE', 'A', 1, '11222333000262', 1)",
    "INSERT INTO PEOPLE (PEO_ID, PEO_NAME, PEO_FANTASY, PEO_DOC, CIT_ID, PEO_STATUS, PEO_TYPE) "
    "VALUES (1, 'ANA PEREIRA', 'ANA', '12345678909', 1, 'A', 0)",
    "INSERT INTO PEOPLE (PEO_ID, PEO_NAME, PEO_FANTASY, PEO_DOC, CIT_ID, PEO_STATUS, PEO_TYPE) "
    "VALUES (2, 'BRUNO COSTA', 'BRUNO', '11144477735', 1, 'A', 0)",
    "INSERT INTO AGENCYABANK (AGB_ID, AGB_NUMBER, AGB_DESCRIPTION) VALUES (1, '001', 'BANCO DO BRASIL')",
    "INSERT INTO BANK (BAN_ID, AGB_ID, BAN_NUMBERBANK, BAN_AGEN, BAN_ACCOUNT, BAN_DIGIT, BAN_STATUS) "
    "VALUES (1, 1, 1, '0001', '12345', '6', 'A')",
    "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_STATUS, PAY_QTDEPARCEL, PAY_INTBILLET, PAY_FINANCIAL, "
    "PAY_GERBILLET, PAY_CREDITDEBIT) VALUES (1, 'DINHEIRO', 'A', 0, 0, 'S', 'N', 'N')",
    "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_STATUS, PAY_QTDEPARCEL, PAY_INTBILLET, PAY_FINANCIAL, "
    "PAY_GERBILLET, PAY_CREDITDEBIT, BAN_ID) VALUES (2, 'BOLETO', 'A', 2, 30, 'S', 'S', 'N', 1)",
    "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_STATUS, PAY_QTDEPARCEL, PAY_INTBILLET, PAY_FINANCIAL, "
    "PAY_GERBILLET, PAY_CREDITDEBIT) VALUES (3, 'CARTAO', 'A', 1, 30, 'S', 'N', 'S')",
    "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_STATUS, PAY_QTDEPARCEL, PAY_INTBILLET, PAY_FINANCIAL, "
    "PAY_GERBILLET, PAY_CREDITDEBIT) VALUES (4, '3 VEZES', 'A', 3, 30, 'S', 'N', 'N')",
    "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_STATUS, PAY_QTDEPARCEL, PAY_INTBILLET, PAY_FINANCIAL, "
    "PAY_GERBILLET, PAY_CREDITDEBIT) VALUES (5, 'CHEQUE', 'A', 0, 0, 'N', 'N', 'N')",
    "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERFINAN, TPT_GERECF, TPT_TYPEOPERATION, COP_ID) "
    "VALUES (1, 'RECEBIMENTO', 'A', 'S', 'N', 5, 1)",
    "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERFINAN, TPT_GERECF, TPT_TYPEOPERATION, COP_ID) "
    "VALUES (2, 'PEDIDO', 'A', 'S', 'N', 4, 1)",
    "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERFINAN, TPT_GERECF, TPT_TYPEOPERATION, COP_ID) "
    "VALUES (3, 'VENDA ECF', 'A', 'S', 'S', 8, 1)",
    "INSERT INTO SALESMAN (SLM_ID, SLM_NAME, CIT_ID, SLM_STATUS, USU_ECF) VALUES (1, 'CARLOS VENDEDOR', 1, 'A', 1)",
    "INSERT INTO USERSXPOINTSALE (UPS_ID, UPS_NAME, UPS_LOGIN, UPS_STATUS, UPS_PASSWORD) "
    "VALUES (1, 'MARIA SILVA', 'MARIA', 'A', 'AB12')",
    "INSERT INTO USERSXPOINTSALE (UPS_ID, UPS_NAME, UPS_LOGIN, UPS_STATUS, UPS_PASSWORD) "
    "VALUES (7, 'PEDRO OPERADOR', 'PEDRO', 'A', 'CD34')",
    "INSERT INTO POSXSETTIGNS (PST_ID, PST_TERMINAL, PST_DESCRIPTION, PEO_ID) VALUES (1, 1, 'CAIXA 01', 1)",
    "INSERT INTO POSXSETTIGNS (PST_ID, PST_TERMINAL, PST_DESCRIPTION, PEO_ID) VALUES (2, 2, 'CAIXA 02', 1)",
};

// Prepares the file that the tests copy and returns its path. The connection is local, so it is
// gone before the first copy is taken.
QString makeTemplate()
{
    const QString path = CopyShopDatabase(QStringLiteral("finance"));
    DbConnection c(ScratchDbParams(path));
    for (const char* sql : kSeed)
        ExecOrFail(c, QString::fromUtf8(sql));
    // USU_TYPEUSER is 1 for MARIA and 0 for JOSE, the same values that tests hand to logOnAs();
    // the two must agree, since a session is set up without reading this table here.
    ExecOrFail(c,
               QStringLiteral("INSERT INTO USERS (USU_ID, USU_NAME, USU_LOGIN, USU_PASSWORD, USU_STATUS, USU_TYPEUSER) "
                              "VALUES (1, 'MARIA SILVA', 'MARIA', :P, 'A', 1)"),
               {{QStringLiteral("P"), HashPassword(QStringLiteral("SUP1"), 1000)}});
    ExecOrFail(c,
               QStringLiteral("INSERT INTO USERS (USU_ID, USU_NAME, USU_LOGIN, USU_PASSWORD, USU_STATUS, USU_TYPEUSER) "
                              "VALUES (2, 'JOSE CAIXA', 'JOSE', :P, 'A', 0)"),
               {{QStringLiteral("P"), HashPassword(QStringLiteral("CX1"), 1000)}});
    // Parameters that came with the copied shop are dropped, so that a test sees only those that
    // SetUp() or the test itself writes.
    ExecOrFail(c, QStringLiteral("DELETE FROM SYSTEMPARAMETERSXCOMP"));
    // The tests' own rows take the low keys; what the code draws starts above them.
    for (const char* name : {"ACR_ID", "OSP_ID", "ODX_ID"})
        ExecOrFail(c,
                   QStringLiteral("INSERT INTO SEQUENCES (SEQ_NAME, SEQ_CTRLNBR, SEQ_START, SEQ_END, SEQ_VALUE, SEQ_STATUS, "
                                  "SEQ_REGUSER) VALUES (:NAME, 1, 1, 99999999, 1000, 'A', 'ADM')"),
                   {{QStringLiteral("NAME"), QString::fromLatin1(name)}});
    return path;
}

// Gives an SQL literal: 2.50 becomes '2.50' and a null pointer becomes NULL without quotes. The
// text goes in unchanged, so it must not contain an apostrophe.
QString quoted(const char* v)
{
    return v ? QStringLiteral("'%1'").arg(QString::fromUtf8(v)) : QStringLiteral("NULL");
}

// Turns an id into a value to bind. Zero or less means no reference: key(10) binds 10, while
// key(0) gives an invalid QVariant, which is bound as NULL.
QVariant key(int v)
{
    return v > 0 ? QVariant(v) : QVariant();
}

} // namespace

// The static is initialised by the first call and kept for the whole run, so the seeding and the
// password hashing are paid for once and not for each test.
const QString& FinanceShopTemplate()
{
    static const QString path = makeTemplate();
    return path;
}

void FinanceShop::SetUp()
{
    path = TestEnv::newDatabasePath(QStringLiteral("finance"));
    // A failed copy stops SetUp() here, before a connection is opened on a file that is not there.
    ASSERT_TRUE(QFile::copy(FinanceShopTemplate(), path));
    // QFile::copy carries the template's permissions over to the copy, so write access for the
    // owner is set explicitly.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    db.open(ScratchDbParams(path));
    dayLog.start();
    boxes = std::make_unique<MessageRecorder>();
    // The date is taken from the server because the SQL under test compares with CURRENT_DATE. It
    // must be read before a helper inserts a dated row, as they count from m_today.
    m_today = db.queryValue(QStringLiteral("SELECT CURRENT_DATE FROM RDB$DATABASE")).toDate();
    // The supervisor is the default; a test that needs the clerk calls logOnAs() again before it
    // opens its form.
    logOnAs(kMaria, "MARIA", 1);
    // Both companies start with zero rates, so no interest turns up in a total unless a test sets
    // its own rate.
    for (int company : {kCompany, kBranch}) {
        parameter("RISEDAY", QStringLiteral("0"), company);
        parameter("UPDATEDISCOUNT", QStringLiteral("0"), company);
    }
}

// The session is global and outlives the fixture, so it is cleared here. The file can go only
// after db has let go of it.
void FinanceShop::TearDown()
{
    CurrentSession().clear();
    boxes.reset();
    dayLog.stop();
    db.close();
    QFile::remove(path);
}

// Puts a user straight into the session; no password is passed. The login serves as the name too,
// and the company is kCompany whoever logs on, so a test of the branch has to name it in its rows.
void FinanceShop::logOnAs(int userId, const char* login, int type)
{
    CurrentSession().logOn(path, {userId, QString::fromLatin1(login), QString::fromLatin1(login), type},
                           {kCompany, QStringLiteral("11222333000181")});
}

// Looks for part anywhere in a line, case included, and stops at the first line that has it.
bool FinanceShop::logged(const QString& part) const
{
    for (const QString& line : dayLog.lines())
        if (line.contains(part))
            return true;
    return false;
}

void FinanceShop::exec(const QString& sql, const QVariantMap& params)
{
    ExecOrFail(db, sql, params);
}

QVariant FinanceShop::value(const QString& sql, const QVariantMap& params)
{
    return db.queryValue(sql, params);
}

// An invalid result becomes zero, so an expected Money() does not prove that a row exists; use
// count() where that matters.
Money FinanceShop::money(const QString& sql, const QVariantMap& params)
{
    const QVariant v = value(sql, params);
    return v.isValid() ? v.value<Money>() : Money();
}

// The condition goes in as SQL text. Its default, 1 = 1, counts the whole table.
int FinanceShop::count(const QString& table, const QString& where)
{
    return CountRows(db, table, where);
}

// Inserts one title as described by the row. The operation type is fixed at 2 and the user at 1,
// so a test that needs another user updates the row afterwards. The entry date is 60 days back
// whatever the due and payment dates are, and the cash day tests rely on that for card titles.
// paidDaysAgo = 0 means paid today, and a negative number leaves the payment date NULL.
void FinanceShop::title(const TitleRow& t)
{
    // Three amounts are set into the text, so 100.00 reaches the server as an exact decimal; a
    // missing interest becomes NULL, not zero. ACR_GROUPED takes the first that is set of grouped,
    // link and the row's own id: id 5 with link 1 is grouped under 1, and without a link under 5.
    // The terminal is filled in only for a title of a counter sale, which must therefore have been
    // made at kTerminal.
    exec(QStringLiteral("INSERT INTO ACCOUNTRECEIVABLE (ACR_ID, ACR_GROUPED, COP_ID, PEO_ID, PAY_ID, TPT_ID, ODS_ID, DVS_ID, "
                        "POS_ID, PST_ID, USU_ID, ACR_SYSDATE, ACR_DATEVENCTO, ACR_DATEPAYMENT, ACR_NUMBERPARC, ACR_VALUE, "
                        "ACR_VALUEDOWNLOADED, ACR_VALUEJURO, ACR_VALUEMULTA, ACR_VALUEACRESCIMO, ACR_VALUEDISCOUNT, "
                        "ACR_STATUS, ACR_ID_LINK) VALUES (:ID, :GROUPED, :COP, :PEO, :PAY, 2, :ODS, :DVS, :POS, :PST, 1, "
                        ":SYSDATE, :DUE, :PAID, :PARC, %1, %2, %3, 0, 0, 0, :STATUS, :LINK)")
             .arg(QString::fromLatin1(t.value), QString::fromLatin1(t.received), quoted(t.interest)),
         {{QStringLiteral("ID"), t.id},
          {QStringLiteral("GROUPED"), t.grouped ? t.grouped : (t.link ? t.link : t.id)},
          {QStringLiteral("COP"), t.company},
          {QStringLiteral("PEO"), t.customer},
          {QStringLiteral("PAY"), key(t.payment)},
          {QStringLiteral("ODS"), key(t.order)},
          {QStringLiteral("DVS"), key(t.invoice)},
          {QStringLiteral("POS"), key(t.sale)},
          {QStringLiteral("PST"), t.sale ? QVariant(int(kTerminal)) : QVariant()},
          {QStringLiteral("SYSDATE"), m_today.addDays(-60)},
          {QStringLiteral("DUE"), m_today.addDays(t.dueInDays)},
          {QStringLiteral("PAID"), t.paidDaysAgo >= 0 ? QVariant(m_today.addDays(-t.paidDaysAgo)) : QVariant()},
          {QStringLiteral("PARC"), QString::fromLatin1(t.instalment)},
          {QStringLiteral("STATUS"), QString::fromLatin1(t.status)},
          {QStringLiteral("LINK"), key(t.link)}});
}

// The number is the id plus 500, so order 10 has number 510 and code that mixes the two up gives
// itself away. One total fills both value columns, because arg() replaces each %1.
void FinanceShop::order(int id, int company, const char* total, int customer)
{
    exec(QStringLiteral("INSERT INTO ORDERSALE (ODS_ID, ODS_NUMBER, SYS_DATE, ODS_DATE, ODS_DATEDELIVERY, PEO_ID, USU_ID, COP_ID, TPT_ID, PAY_ID, "
                        "SLM_ID, ODS_STATUS, ODS_VALUETOTGERAL, ODS_VALUETOTUNIT, ODS_VALUEDISCOUNT) "
                        "VALUES (:ID, :NUM, :D, :D, :D, :PEO, 1, :COP, 2, 1, 1, 'F', %1, %1, 0)")
             .arg(QString::fromLatin1(total)),
         {{QStringLiteral("ID"), id}, {QStringLiteral("NUM"), id + 500}, {QStringLiteral("D"), m_today.addDays(-60)},
          {QStringLiteral("PEO"), customer}, {QStringLiteral("COP"), company}});
}

// The value is always 100 and the customer is 1; a test that needs another value updates the row.
// The payment form is bound as given, without key(), so zero would be stored as 0 and not as NULL.
void FinanceShop::invoice(int id, int number, int company, int payment)
{
    exec(QStringLiteral("INSERT INTO DRIVESALE (DVS_ID, SYS_DATE, DVS_DATE, DVS_NUMBER, DVS_STATUS, PEO_ID, USU_ID, COP_ID, "
                        "TPT_ID, PAY_ID, SLM_ID, DVS_VALUETOTGERAL) VALUES (:ID, :D, :D, :NUM, 'P', 1, 1, :COP, 2, :PAY, 1, 100)"),
         {{QStringLiteral("ID"), id}, {QStringLiteral("D"), m_today.addDays(-60)}, {QStringLiteral("NUM"), number},
          {QStringLiteral("COP"), company}, {QStringLiteral("PAY"), payment}});
}

// An operator or order of 0 is stored as NULL, while presale and terminal are stored as given.
// POS_CCF is the id plus 9000, so sale 30 gets 9030 and cannot be taken for the id.
void FinanceShop::sale(int id, int daysAgo, int company, int operatorId, const char* change, const char* status, int order,
                       int presale, int terminal)
{
    exec(QStringLiteral("INSERT INTO POINTSALE (POS_ID, PST_ID, SYS_DATE, PEO_ID, UPS_ID, COP_ID, ODS_ID, POS_STATUS, "
                        "POS_VLRRTROCO, POS_PRESALE, POS_CCF, POS_NUMBER, POS_EXPORTED) "
                        "VALUES (:ID, :PST, :D, 1, :UPS, :COP, :ODS, :STATUS, %1, :PRE, :CCF, 0, 'N')")
             .arg(QString::fromLatin1(change)),
         {{QStringLiteral("ID"), id}, {QStringLiteral("PST"), terminal}, {QStringLiteral("D"), m_today.addDays(-daysAgo)},
          {QStringLiteral("UPS"), key(operatorId)}, {QStringLiteral("COP"), company}, {QStringLiteral("ODS"), key(order)},
          {QStringLiteral("STATUS"), QString::fromLatin1(status)}, {QStringLiteral("PRE"), presale},
          {QStringLiteral("CCF"), id + 9000}});
}

// The line refers to its sale by number and terminal together, so pass the terminal that was given
// to sale().
void FinanceShop::saleLine(int sale, int line, int payment, const char* value, int terminal)
{
    exec(QStringLiteral("INSERT INTO POINTSALEXPAYMENT (PSP_ID, POS_ID, PST_ID, PAY_ID, PSP_VALUEBUY, PPS_EXPORTED) "
                        "VALUES (:PSP, :POS, :PST, :PAY, %1, 'N')")
             .arg(QString::fromLatin1(value)),
         {{QStringLiteral("PSP"), line}, {QStringLiteral("POS"), sale}, {QStringLiteral("PST"), terminal},
          {QStringLiteral("PAY"), payment}});
}

// Writes or overwrites: a second call for the same code and company replaces the value, which is
// how a test changes the zero rate that SetUp() wrote. The value is stored as text, so 2,5 and
// even a word can be saved.
void FinanceShop::parameter(const char* code, const QString& v, int company)
{
    exec(QStringLiteral("UPDATE OR INSERT INTO SYSTEMPARAMETERSXCOMP (SP_CODE, COP_ID, SP_VALUE, SP_TYPE, SP_STATUS, "
                        "SP_REGDATE, SP_REGUSER) VALUES (:CODE, :COP, :V, 'BACKOFFICE', 'A', CURRENT_DATE, 'TESTE') "
                        "MATCHING (SP_CODE, COP_ID)"),
         {{QStringLiteral("CODE"), QString::fromLatin1(code)}, {QStringLiteral("COP"), company}, {QStringLiteral("V"), v}});
}

// Inserts a single row of type F and leaves the titles of the day as they are. Ids are counted up
// from 100001 in each test, so several days can be closed without a clash.
void FinanceShop::closeCashDay(const QDate& day)
{
    exec(QStringLiteral("INSERT INTO CLOSINGCASH (CLC_ID, CLC_SYSDATE, CLC_VALUE, USU_ID, CLC_TYPE, CLC_DESCRIPTION) "
                        "VALUES (:ID, :D, 0, 1, 'F', 'FECHAMENTO')"),
         {{QStringLiteral("ID"), ++m_next}, {QStringLiteral("D"), day}});
}

} // namespace financetest
