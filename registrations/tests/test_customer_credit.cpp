// A customer's merchandise credit: the statement the customer record nests (without
// the movements of cancelled sales and inactive orders), its balance, and the manual
// credit written with its cash row in one transaction, refused on a closed cash day
// and for a missing payment or a value not above zero.
#include "registrations/CustomerCredit.h"
#include "registrations/TDmBasic.h"
#include "registrations/tests/RegistrationsFixture.h"

#include "platform/dataset/ClientDataSet.h"

namespace {

using R = RegistrationResult;

// The expected texts depend on this day: the refusal names it as 09/03/2026, and the correction
// test expects the next day as 2026-03-10.
const QDate kDay(2026, 3, 9);

class CustomerCredit : public RegistrationsFixture
{
protected:
    void SetUp() override
    {
        // The base set-up comes first and the base tear-down last, so this fixture's own rows and
        // hooks live entirely inside the base fixture's span.
        RegistrationsFixture::SetUp();
        prepareCustomers();
        // Key 5 is the customer that credit() and loadStatement() use; changing it here alone
        // would leave both pointing at nobody.
        exec("INSERT INTO PEOPLE (PEO_ID, PEO_NAME, CIT_ID, PEO_STATUS) VALUES (5, 'MARIA', 1, 'A')");
    }
    void TearDown() override
    {
        // The people dataset belongs to the module DmBasic() returns, not to the fixture, so an
        // open statement has to be closed by hand.
        DmBasic().cdsPeople->Close();
        // The catch-up installed by the last test captures a local variable by reference. Left in
        // place, it would point to a variable that no longer exists.
        SetPointSaleCatchUp(nullptr);
        RegistrationsFixture::TearDown();
    }

    // Builds a credit for customer 5 that has not been saved: creditId is left alone, so the first
    // save inserts. The value must be text that Money::parse accepts, with a decimal comma
    // ("100,00") or without decimals ("10", "-5").
    static ManualCredit credit(const char* value, const char* payment = "1", QDate date = kDay)
    {
        ManualCredit c;
        c.customerId = 5;
        c.date = date;
        c.paymentCode = QString::fromLatin1(payment);
        c.value = Money::parse(QString::fromLatin1(value)).value();
        c.userId = 7;
        return c;
    }
    // SaveManualCredit takes a function that answers whether a day is closed, so false here means
    // that every day is open.
    static bool open(const QDate&) { return false; }
    void closeDay(const QDate& day)
    {
        // Type 'F' is what marks the day as closed; the cash row of a credit has type 'O'. The
        // fixed key 900 stays well away from the keys the saves draw, which start at 11.
        exec("INSERT INTO CLOSINGCASH (CLC_ID, CLC_SYSDATE, CLC_VALUE, CLC_TYPE) VALUES (900, :D, 10, 'F')", {{"D", day}});
    }
    // Reads the statement afresh. The parameter is set while the people dataset is closed, and
    // opening it for customer 5 also fills the nested credit dataset. The reference returned
    // belongs to the shared module and is usable until TearDown closes the customer.
    ClientDataSet& loadStatement()
    {
        TDmBasic& b = DmBasic();
        b.cdsPeople->Close();
        b.cdsPeople->SetParam("PEO_ID", 5);
        b.cdsPeople->Open();
        return *b.cdsPeopleCredit;
    }
};

TEST_F(CustomerCredit, ACreditIsWrittenWithItsCashRowOfTheSameValueDateAndUser)
{
    ManualCredit c = credit("100,00");
    const R r = SaveManualCredit(db, c, open);
    ASSERT_EQ(r.kind, R::Done) << r.text().toStdString();
    // The save writes the new key back into the caller's object. The counter stands at 10 before
    // the first credit, so the first key drawn is 11.
    EXPECT_EQ(c.creditId, 11);
    const DbResult x = db.query("SELECT ODX_ID, PEO_ID, SYS_DATE, ODX_STATUS, ODX_VALUETOTGERAL, PAY_ID, ODS_ID, POS_ID "
                                "FROM ORDEREXTRACT");
    ASSERT_EQ(x.rowCount(), 1);
    EXPECT_EQ(x.value(0, "PEO_ID").toInt(), 5);
    EXPECT_EQ(x.value(0, "SYS_DATE").toDate(), kDay);
    EXPECT_EQ(x.value(0, "ODX_STATUS").toString(), "A");
    EXPECT_EQ(x.value(0, "ODX_VALUETOTGERAL").value<Money>(), Money::fromInt(100));
    EXPECT_EQ(x.value(0, "PAY_ID").toInt(), 1);
    // A manual credit has neither an order nor a sale behind it, so both references must be NULL,
    // not 0.
    EXPECT_FALSE(x.value(0, "ODS_ID").isValid());
    EXPECT_FALSE(x.value(0, "POS_ID").isValid());
    const DbResult cash = db.query("SELECT CLC_ID, CLC_SYSDATE, CLC_VALUE, USU_ID, CLC_TYPE, ODX_ID, ACR_ID FROM CLOSINGCASH");
    ASSERT_EQ(cash.rowCount(), 1);
    EXPECT_EQ(cash.value(0, "CLC_ID").toInt(), 11);
    EXPECT_EQ(cash.value(0, "CLC_SYSDATE").toDate(), kDay);
    EXPECT_EQ(cash.value(0, "CLC_VALUE").value<Money>(), Money::fromInt(100));
    EXPECT_EQ(cash.value(0, "USU_ID").toInt(), 7);
    EXPECT_EQ(cash.value(0, "CLC_TYPE").toString(), "O");
    // ODX_ID is the link from the cash row to the credit. The cash row's own key is also 11 here,
    // but that equality is not the link.
    EXPECT_EQ(cash.value(0, "ODX_ID").toInt(), 11);
    EXPECT_FALSE(cash.value(0, "ACR_ID").isValid());
}

TEST_F(CustomerCredit, ACashRowTheDatabaseRefusesLeavesNoCreditAndTheNextTryWritesBoth)
{
    exec("CREATE EXCEPTION E_CASH_REFUSED 'caixa recusado'");
    // The trigger lets the credit row in and stops only the cash row, so the failure falls between
    // the two inserts and shows whether the first one is rolled back.
    exec("CREATE TRIGGER T_CASH_REFUSED FOR CLOSINGCASH BEFORE INSERT AS BEGIN EXCEPTION E_CASH_REFUSED; END");
    ManualCredit c = credit("50,00");
    const R r = SaveManualCredit(db, c, open);
    ASSERT_EQ(r.kind, R::Failed);
    EXPECT_EQ(r.message, "Erro ao grava registro");
    // The message is the fixed text for the user; the database's own words arrive separately in
    // the reason.
    EXPECT_TRUE(r.reason.contains("caixa recusado")) << r.reason.toStdString();
    EXPECT_EQ(c.creditId, 0) << "the dialog keeps a new credit";
    EXPECT_EQ(count("ORDEREXTRACT"), 0);
    EXPECT_EQ(count("CLOSINGCASH"), 0);
    EXPECT_FALSE(logLines().filter("Erro ao grava registro").isEmpty());

    exec("DROP TRIGGER T_CASH_REFUSED");
    // The same object is saved again. Because its creditId stayed 0 after the failure, this try
    // inserts a new credit instead of looking for one to correct.
    ASSERT_EQ(SaveManualCredit(db, c, open).kind, R::Done);
    EXPECT_EQ(count("ORDEREXTRACT"), 1);
    EXPECT_EQ(count("CLOSINGCASH", "ODX_ID = " + QString::number(c.creditId)), 1);
}

// One refused save: the value and payment as typed, whether the day counts as closed, and the
// message and column name the answer must carry. Messages hold accented letters and are read as
// UTF-8.
struct RefusedCredit {
    const char* name;
    const char* value;
    const char* payment;
    bool closedDay;
    const char* message;
    const char* field;
};

TEST_F(CustomerCredit, RefusedCreditsWriteNothing)
{
    // Payment 2 has to exist so that the value is the only fault in "value_below_zero", which uses
    // it.
    exec("INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_QTDEPARCEL, PAY_INTBILLET) VALUES (2, 'CARTAO', 1, 0)");
    // A blank payment is reported as missing, while text that is no number ("1x") and a number
    // without a row ("9") share the "inválido" message.
    const RefusedCredit cases[] = {
        {"closed_day", "10", "1", true, "Caixa do dia [ 09/03/2026 ] já fechado!", "SYS_DATE"},
        {"no_payment", "10", " ", false, "O Campo F de Pagto deve ser preenchido!", "PAY_ID"},
        {"payment_no_number", "10", "1x", false, "O campo F de Pagto é inválido", "PAY_ID"},
        {"payment_unknown", "10", "9", false, "O campo F de Pagto é inválido", "PAY_ID"},
        {"value_zero", "0", "1", false, "O Campo Valor deve ser maior que zero!", "ODX_VALUETOTGERAL"},
        {"value_below_zero", "-5", "2", false, "O Campo Valor deve ser maior que zero!", "ODX_VALUETOTGERAL"},
    };
    for (const RefusedCredit& k : cases) {
        SCOPED_TRACE(k.name);
        ManualCredit c = credit(k.value, k.payment);
        const bool closed = k.closedDay;
        // The function closes kDay alone, and only for the case that asks for it; the other cases
        // must reach the payment and value checks.
        const R r = SaveManualCredit(db, c, [closed](const QDate& d) { return closed && d == kDay; });
        EXPECT_EQ(r.kind, R::Refused);
        EXPECT_EQ(r.message, QString::fromUtf8(k.message));
        EXPECT_EQ(r.field, QString::fromLatin1(k.field));
    }
    EXPECT_EQ(count("ORDEREXTRACT"), 0);
    EXPECT_EQ(count("CLOSINGCASH"), 0);
    EXPECT_EQ(value("SELECT SEQ_VALUE FROM SEQUENCES WHERE SEQ_NAME = 'ODX_ID'").toInt(), 10) << "no key drawn";

    // The connection module's own test of the day: a closing row of type 'F' closes it,
    // the day after stays open.
    closeDay(kDay);
    EXPECT_TRUE(CashDayIsClosed(kDay));
    EXPECT_FALSE(CashDayIsClosed(kDay.addDays(1)));
    // The day tested is the credit's own date: with 9 March closed, a credit dated 10 March is
    // still written.
    ManualCredit next = credit("10", "1", kDay.addDays(1));
    EXPECT_EQ(SaveManualCredit(db, next, CashDayIsClosed).kind, R::Done);
}

TEST_F(CustomerCredit, ACorrectionRewritesTheCreditAndItsCashRowAndCreditsOfOtherDocumentsStay)
{
    ManualCredit c = credit("100");
    ASSERT_EQ(SaveManualCredit(db, c, open).kind, R::Done);
    // The object now carries the key from the first save, so saving it again updates that credit
    // and its cash row instead of adding a second pair.
    c.value = Money::fromInt(120);
    c.date = kDay.addDays(1);
    ASSERT_EQ(SaveManualCredit(db, c, open).kind, R::Done);
    EXPECT_EQ(count("ORDEREXTRACT"), 1);
    EXPECT_EQ(value("SELECT ODX_VALUETOTGERAL || ' ' || SYS_DATE FROM ORDEREXTRACT").toString(), "120.00 2026-03-10");
    EXPECT_EQ(value("SELECT CLC_VALUE || ' ' || CLC_SYSDATE FROM CLOSINGCASH").toString(), "120.00 2026-03-10");

    // A credit a sale made has no cash row of this dialog's.
    exec("INSERT INTO ORDEREXTRACT (ODX_ID, PEO_ID, PAY_ID, ODX_STATUS, ODX_VALUETOTGERAL) VALUES (50, 5, 1, 'A', 30)");
    EXPECT_TRUE(CreditHasCashRow(db, c.creditId));
    EXPECT_FALSE(CreditHasCashRow(db, 50));
    ManualCredit other = credit("99");
    // Credit 50 exists and is active but has no cash row, which is what gets the correction
    // refused. Its value must stay 30, not become 99.
    other.creditId = 50;
    const R r = SaveManualCredit(db, other, open);
    EXPECT_EQ(r.kind, R::Refused);
    EXPECT_EQ(value("SELECT ODX_VALUETOTGERAL FROM ORDEREXTRACT WHERE ODX_ID = 50").value<Money>(), Money::fromInt(30));
}

TEST_F(CustomerCredit, StatementLeavesOutCancelledSalesAndInactiveOrdersAndSumsTheRest)
{
    // Sale 1 stands, sale 2 is cancelled (POS_CANCEL 'S') and order 7 is inactive. The movements
    // below hang on these three rows.
    for (const char* sql : {
             "INSERT INTO POSXSETTIGNS (PST_ID, PST_TERMINAL, PST_DESCRIPTION) VALUES (1, 1, 'CAIXA 1')",
             "INSERT INTO USERSXPOINTSALE (UPS_ID, UPS_NAME) VALUES (1, 'CAIXA')",
             "INSERT INTO USERS (USU_ID, USU_NAME, USU_LOGIN) VALUES (7, 'ANA', 'ANA')",
             "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS) VALUES (4, 'PEDIDO', 'A')",
             "INSERT INTO POINTSALE (POS_ID, PST_ID, PEO_ID, UPS_ID, POS_CCF, POS_CANCEL) VALUES (1, 1, 5, 1, 101, 'N')",
             "INSERT INTO POINTSALE (POS_ID, PST_ID, PEO_ID, UPS_ID, POS_CCF, POS_CANCEL) VALUES (2, 1, 5, 1, 102, 'S')",
             "INSERT INTO ORDERSALE (ODS_ID, PEO_ID, USU_ID, ODS_DATE, ODS_DATEDELIVERY, COP_ID, TPT_ID, ODS_STATUS, PAY_ID) "
             "VALUES (7, 5, 7, '2026-03-02', '2026-03-02', 1, 4, 'I', 1)",
         })
        exec(QString::fromLatin1(sql));
    ManualCredit c = credit("100");
    ASSERT_EQ(SaveManualCredit(db, c, open).kind, R::Done);
    exec("INSERT INTO ORDEREXTRACT (ODX_ID, PEO_ID, POS_ID, PST_ID, ODX_STATUS, ODX_VALUETOTGERAL) VALUES (20, 5, 1, 1, 'A', -30)");
    exec("INSERT INTO ORDEREXTRACT (ODX_ID, PEO_ID, POS_ID, PST_ID, ODX_STATUS, ODX_VALUETOTGERAL) VALUES (21, 5, 2, 1, 'A', -40)");
    exec("INSERT INTO ORDEREXTRACT (ODX_ID, PEO_ID, ODS_ID, ODX_STATUS, ODX_VALUETOTGERAL) VALUES (22, 5, 7, 'A', -15)");
    exec("INSERT INTO ORDEREXTRACT (ODX_ID, PEO_ID, ODX_STATUS, ODX_VALUETOTGERAL) VALUES (23, 5, 'I', -5)");

    ClientDataSet& s = loadStatement();
    ASSERT_EQ(s.RecordCount(), 2);
    // 100 from the manual credit less 30 from sale 1 gives 70. The -40 of the cancelled sale, the
    // -15 of the inactive order and the -5 of the movement that is itself inactive are left out;
    // counting them would give 10.
    EXPECT_EQ(CreditStatementBalance(s), Money::fromInt(70));
    ASSERT_TRUE(s.Locate("Id", 20));
    // The -30 shows as a debit and the 100 as a credit. The text is trimmed so that padding from
    // the database does not matter.
    EXPECT_EQ(s.FieldByName("Tipo")->asString().trimmed(), "DEBITO");
    EXPECT_EQ(s.FieldByName("Nro Cupom")->asInteger(), 101);
    ASSERT_TRUE(s.Locate("Id", c.creditId));
    EXPECT_EQ(s.FieldByName("Tipo")->asString().trimmed(), "CREDITO");
    EXPECT_EQ(s.FieldByName("Forma de Pagto")->asString(), "DINHEIRO");
}

TEST_F(CustomerCredit, TheCatchUpRunsBeforeTheStatementAndAFailureIsOnlyLogged)
{
    int ran = 0;
    // Returning false reports a failed catch-up. Recording the company in the captured variable
    // proves that the function ran and which company it was given.
    SetPointSaleCatchUp([&ran](DbConnection&, int company) {
        ran = company;
        return false;
    });
    SyncPointSaleCredit(db, 1);
    EXPECT_EQ(ran, 1);
    // The whole log is compared, so the failure must leave exactly this one line.
    EXPECT_EQ(logLines(), QStringList{"Erro ao sincronizar Financeiro PointSale com Zafiranta..."});
}

} // namespace
