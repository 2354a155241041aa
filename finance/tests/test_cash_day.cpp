/*
 * Runs the closing of a cash day against a real database and checks what it leaves in the tables.
 * Closing writes one CLOSINGCASH row of type Z for each title it takes and moves cash titles, with
 * their orders and invoices, to status Z; reopening takes the Z rows away again. Supplies (C) and
 * withdrawals (D) share that table but are counted apart. Some tests add triggers that refuse a
 * write, to see that a failure is reported and that a day is closed whole or not at all.
 */
#include "finance/CashDay.h"
#include "finance/tests/FinanceShop.h"

#include <gtest/gtest.h>

using namespace financetest;
using finance::CashDay;

namespace {

// MARIA's four titles of today come to 100 + 55.50 + 10000 + 80 = 10235.50, the card title
// counting at its value and not at the 70 received. JOSE's title adds 30.
class CashDayTest : public FinanceShop
{
protected:
    // Three cash titles of MARIA, one card title and one cash title of JOSE, all
    // received today; an order and an invoice behind two of them.
    void SetUp() override
    {
        FinanceShop::SetUp();
        order(10);
        invoice(20, 2001);
        title({.id = 1, .value = "100.00", .order = 10, .received = "100.00", .paidDaysAgo = 0});
        // Payment 0 is stored as NULL, so the form has to be found through invoice 20. Received
        // differs from value, which shows which of the two is used.
        title({.id = 2, .value = "50.00", .invoice = 20, .payment = 0, .received = "55.50", .paidDaysAgo = 0});
        title({.id = 3, .value = "10000.00", .received = "10000.00", .paidDaysAgo = 0});
        title({.id = 4, .value = "80.00", .payment = kCard, .received = "70.00", .paidDaysAgo = 0});
        title({.id = 5, .value = "30.00", .received = "30.00", .paidDaysAgo = 0});
        // title() always writes user 1, so the title is handed to JOSE afterwards.
        exec("UPDATE ACCOUNTRECEIVABLE SET USU_ID = 2 WHERE ACR_ID = 5");
        // Received yesterday, so it must stay out of today's figures and appear among the earlier
        // open days.
        title({.id = 6, .value = "99.00", .received = "99.00", .paidDaysAgo = 1});
    }
    QString status(int acr) { return value("SELECT ACR_STATUS FROM ACCOUNTRECEIVABLE WHERE ACR_ID = :ID", {{"ID", acr}}).toString(); }
    // Counts the rows of closed titles only; supplies and withdrawals of the same day have other
    // types and are left out.
    int closingRows(const QDate& day)
    {
        return count("CLOSINGCASH", QStringLiteral("CLC_TYPE = 'Z' AND CLC_SYSDATE = '%1'").arg(day.toString(Qt::ISODate)));
    }
    // Built with the fixture, before SetUp() has opened db, so it can be used only from SetUp()
    // onwards.
    CashDay cash{db, kMaria};
};

TEST_F(CashDayTest, TheDayListResolvesPaymentFormsAndFiltersByUserAndForm)
{
    const auto all = cash.LoadDay(today());
    ASSERT_EQ(all.size(), 5) << "yesterday's title stays out";
    EXPECT_EQ(all[1].payId, int(kCash)) << "a title without its own form takes the invoice's";
    // Amounts are in ten-thousandths: 555000 is the 55.50 received, not the title's value of 50.
    EXPECT_EQ(all[1].value, Money::fromUnits(555000));
    EXPECT_EQ(all[3].value, Money::fromUnits(800000)) << "a card title counts at its full value";
    // The filter is a user and a payment form, and 0 leaves that part open.
    EXPECT_EQ(cash.LoadDay(today(), {kJose, 0}).size(), 1);
    EXPECT_EQ(cash.LoadDay(today(), {0, kCard}).size(), 1);
    EXPECT_EQ(cash.Totals(today(), {kMaria, 0}).received, Money::fromUnits(102355000));
}

// The closing once said success after skipping a refused title and left the day
// half closed; now a refusal anywhere leaves the whole day as it was.
TEST_F(CashDayTest, ARefusedTitleLeavesTheWholeDayOpen)
{
    exec("CREATE EXCEPTION E_TEST_CLOSE 'recusado pelo teste'");
    // Only title 3 is refused, so the other titles can be closed before or after it; the checks
    // below show that none of that work remains.
    exec("CREATE TRIGGER T_TEST_CLOSE FOR ACCOUNTRECEIVABLE BEFORE UPDATE AS BEGIN "
         "IF (NEW.ACR_ID = 3) THEN EXCEPTION E_TEST_CLOSE; END");
    const Outcome r = cash.Close(today(), 0);
    EXPECT_TRUE(r.failed());
    EXPECT_TRUE(r.text().contains("recusado pelo teste")) << r.text().toStdString();
    EXPECT_EQ(closingRows(today()), 0);
    EXPECT_EQ(status(1), "O");
    EXPECT_EQ(value("SELECT ODS_STATUS FROM ORDERSALE WHERE ODS_ID = 10").toString(), "F");
    EXPECT_FALSE(cash.IsClosed(today()));
    // With the trigger gone the same call must succeed, which shows that the failed attempt left
    // nothing in the way.
    exec("DROP TRIGGER T_TEST_CLOSE");
    EXPECT_TRUE(cash.Close(today(), 0).ok());
    EXPECT_TRUE(cash.IsClosed(today()));
}

// Closing for one user once closed the day for everybody with the others' titles
// left open; the day now stays open until every user's titles are closed.
TEST_F(CashDayTest, ClosingOneUserThenTheRestAndReopening)
{
    const Outcome mine = cash.Close(today(), kMaria);
    ASSERT_TRUE(mine.ok()) << mine.text().toStdString();
    EXPECT_EQ(mine.message, "Caixa Fechado com Sucesso!");
    // Four rows though only three titles change status: the card title gets its closing row but
    // stays at O.
    EXPECT_EQ(closingRows(today()), 4);
    EXPECT_EQ(status(1), "Z");
    EXPECT_EQ(status(4), "O") << "a card title keeps its status";
    EXPECT_EQ(status(5), "O") << "JOSE's title is not MARIA's to close";
    EXPECT_EQ(value("SELECT ODS_STATUS FROM ORDERSALE WHERE ODS_ID = 10").toString(), "Z");
    EXPECT_EQ(value("SELECT DVS_STATUS FROM DRIVESALE WHERE DVS_ID = 20").toString(), "Z");
    EXPECT_FALSE(cash.IsClosed(today()));
    // A supply is posted while JOSE's title is still open. It must be accepted here, refused once
    // the day is closed, and still be there after the reopening.
    EXPECT_TRUE(cash.PostCashMovement(today(), 'C', "troco", Money::fromInt(5)).ok()) << "still open";

    EXPECT_TRUE(cash.Close(today(), 0).ok());
    EXPECT_EQ(closingRows(today()), 5) << "only JOSE's title was left";
    EXPECT_TRUE(cash.IsClosed(today()));
    // Closing a day that has nothing left to close is reported as Nothing, a result of its own.
    EXPECT_EQ(cash.Close(today(), 0).kind, Outcome::Nothing);
    EXPECT_EQ(cash.PostCashMovement(today(), 'C', "troco", Money::fromInt(5)).message, "Caixa já Fechado!");

    // Both ends of the period are included, so the same date twice reopens exactly one day.
    EXPECT_TRUE(cash.Reopen(today(), today()).ok());
    EXPECT_EQ(closingRows(today()), 0);
    EXPECT_EQ(count("CLOSINGCASH", "CLC_TYPE = 'C'"), 1) << "supplies stay";
    EXPECT_FALSE(cash.IsClosed(today()));
    EXPECT_TRUE(cash.Close(today(), 0).ok());
    // Five again, and not six: the titles are open once more, and the supply is not of type Z.
    EXPECT_EQ(closingRows(today()), 5);
}

TEST_F(CashDayTest, TheScreenClosesADayAsTheProcedureDoes)
{
    // An earlier day closed by the procedure, and today closed here, hold the same rows.
    title({.id = 11, .value = "100.00", .order = 10, .received = "100.00", .paidDaysAgo = 3});
    // Titles 11 to 13 repeat titles 1 to 3 three days earlier; the last digit of the id is what
    // pairs them in the query below.
    title({.id = 12, .value = "50.00", .invoice = 20, .payment = 0, .received = "55.50", .paidDaysAgo = 3});
    title({.id = 13, .value = "10000.00", .received = "10000.00", .paidDaysAgo = 3});
    exec(QStringLiteral("EXECUTE PROCEDURE SP_CLOSINGCASH('%1', '%1', 1)").arg(today().addDays(-3).toString(Qt::ISODate)));
    // Titles 4 and 5 have no counterpart on the earlier day, so they are removed before today is
    // closed.
    exec("DELETE FROM ACCOUNTRECEIVABLE WHERE ACR_ID IN (4, 5)");
    ASSERT_TRUE(cash.Close(today(), 0).ok());
    // Turns a day's closing rows into lines of text. MOD(ACR_ID, 10) makes 11 and 1 alike, so two
    // days can be compared line by line.
    auto rows = [&](const QDate& day) {
        QStringList out;
        const DbResult r = db.query("SELECT MOD(ACR_ID, 10) AS A, CLC_VALUE, USU_ID, CLC_TYPE FROM CLOSINGCASH "
                                    "WHERE CLC_SYSDATE = :D ORDER BY 1", {{"D", day}});
        for (int i = 0; i < r.rowCount(); ++i)
            out << QStringLiteral("%1 %2 %3 %4").arg(r.value(i, 0).toString(), r.value(i, 1).value<Money>().toPlain(2),
                                                      r.value(i, 2).toString(), r.value(i, 3).toString());
        return out;
    };
    EXPECT_EQ(rows(today()), rows(today().addDays(-3)));
    // Two empty lists would be equal as well, so the number of rows is checked too.
    EXPECT_EQ(rows(today()).size(), 3);
}

TEST_F(CashDayTest, MovementsAndReopeningRefuseBadInput)
{
    // units are ten-thousandths, so 10000 is 1.00. The last case is MARIA's 102355000 plus JOSE's
    // 300000 and one unit more: the smallest amount above the balance.
    struct Case { char kind; const char* reason; qint64 units; const char* message; const char* field; };
    const Case cases[] = {
        {'D', "", 10000, "Preencha o campo Sangria de Caixa", "CLC_DESCRIPTION"},
        {'C', "  ", 10000, "Preencha o campo Reforço de Caixa", "CLC_DESCRIPTION"},
        {'C', "troco", 0, "Informe o valor da sangria!", "CLC_VALUE"},
        {'D', "banco", -10000, "Informe o valor da sangria!", "CLC_VALUE"},
        {'D', "banco", 102355001 + 300000, "A sangria não pode ser maior que o saldo em caixa!", "CLC_VALUE"},
    };
    for (const Case& c : cases) {
        const Outcome r = cash.PostCashMovement(today(), c.kind, QString::fromUtf8(c.reason), Money::fromUnits(c.units));
        EXPECT_TRUE(r.refused()) << c.message;
        EXPECT_EQ(r.message, QString::fromUtf8(c.message));
        EXPECT_EQ(r.field, QString::fromLatin1(c.field));
    }
    // A refused movement must not leave a row behind.
    EXPECT_EQ(count("CLOSINGCASH"), 0);

    // The day's balance is every user's received money: a withdrawal of all of it is allowed.
    const Money balance = cash.Totals(today()).balance();
    ASSERT_TRUE(cash.PostCashMovement(today(), 'C', "troco", Money::fromInt(20)).ok());
    ASSERT_TRUE(cash.PostCashMovement(today(), 'C', "troco", Money::fromInt(30)).ok());
    // The supplies of 20 and 30 raise what may be taken out by 50, so this withdrawal empties the
    // cash exactly and sits on the limit that is still allowed.
    ASSERT_TRUE(cash.PostCashMovement(today(), 'D', "banco", balance + Money::fromInt(50)).ok());
    const finance::CashTotals t = cash.Totals(today());
    EXPECT_EQ(t.supply, Money::fromInt(50));
    // Withdrawals are totalled as negative amounts, so the balance comes from adding them.
    EXPECT_EQ(t.withdrawal, -(balance + Money::fromInt(50)));
    EXPECT_EQ(t.balance(), Money());
    // The reason was typed in lower case and is stored in capitals.
    EXPECT_EQ(value("SELECT FIRST 1 CLC_DESCRIPTION FROM CLOSINGCASH").toString(), "TROCO");

    EXPECT_EQ(cash.Reopen({}, today()).field, "DtInicial");
    EXPECT_EQ(cash.Reopen(today(), {}).message, "Informe a Data Final para reabertura do Caixa!");
    // The day is closed first, so that a backwards period which was carried out anyway would show
    // as an open day.
    ASSERT_TRUE(cash.Close(today(), 0).ok());
    const Outcome backwards = cash.Reopen(today(), today().addDays(-1));
    EXPECT_TRUE(backwards.refused()) << "a period ending before it starts is no period";
    EXPECT_TRUE(cash.IsClosed(today()));
}

TEST_F(CashDayTest, EarlierOpenDaysAreListedAndClosedByTheProcedure)
{
    title({.id = 21, .value = "40.00", .received = "40.00", .paidDaysAgo = 2});
    // A card title paid today but entered 60 days ago: it must be listed under its entry day and
    // not under today.
    title({.id = 22, .value = "60.00", .payment = kCard, .received = "0", .paidDaysAgo = 0});   // entered 60 days ago
    const auto days = cash.EarlierOpenDays(today());
    // Yesterday (title 6), two days ago (title 21) and 60 days ago (the card titles 4 and 22),
    // latest day first.
    ASSERT_EQ(days.size(), 3) << "today's own titles are no earlier day";
    EXPECT_EQ(days[0].day, today().addDays(-1));
    EXPECT_EQ(days[0].total, Money::fromInt(99));
    EXPECT_EQ(days[1].day, today().addDays(-2));
    EXPECT_EQ(days[2].day, today().addDays(-60));
    // Card titles count at their value here too, whatever was received: 60 with nothing received
    // and 80 with 70.
    EXPECT_EQ(days[2].total, Money::fromInt(60 + 80)) << "card titles count on their entry day";

    // Only two of the three days are passed, so the one from 60 days ago must still be listed
    // afterwards.
    ASSERT_TRUE(cash.CloseEarlierDays({days[0].day, days[1].day}).ok());
    EXPECT_EQ(closingRows(today().addDays(-1)), 1);
    EXPECT_EQ(closingRows(today().addDays(-2)), 1);
    EXPECT_EQ(cash.EarlierOpenDays(today()).size(), 1);
    EXPECT_EQ(closingRows(today()), 0) << "the screen's own day stays open";

    exec("CREATE EXCEPTION E_TEST_SP 'recusado pelo teste'");
    // Refuses each insert into CLOSINGCASH, so the procedure fails on the remaining day. The
    // failure has to reach both the caller and the day log.
    exec("CREATE TRIGGER T_TEST_SP FOR CLOSINGCASH BEFORE INSERT AS BEGIN EXCEPTION E_TEST_SP; END");
    const Outcome failed = cash.CloseEarlierDays({days[2].day});
    EXPECT_TRUE(failed.failed());
    EXPECT_TRUE(logged("Erro ao Executar SP_CLOSINGCASH"));
}

} // namespace
