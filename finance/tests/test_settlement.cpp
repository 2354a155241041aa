// Settling receivables: what a full settlement, a partial settlement and a reversal
// write into the title rows, the dialog's checks in their order, the closed cash
// day decided title by title, and the run's account of what it did.
#include "finance/ReceivableSearch.h"
#include "finance/ReceivableSettlement.h"
#include "finance/TDmAccReceivable.h"
#include "finance/tests/FinanceShop.h"

using namespace financetest;

namespace {

// The tests follow the way of the screen: search, mark rows, hand them to the service with the
// dialog's input, then read the stored rows back.
class Settlement : public FinanceShop
{
protected:
    void SetUp() override
    {
        FinanceShop::SetUp();
        dm = std::make_unique<TDmAccReceivable>(db);
        // The service asks this function whether a cash day is closed. It looks into the fixture's
        // set at the time of the call, so a test can close a day after set-up. kJose is the user
        // that settled rows must carry.
        service = std::make_unique<ReceivableSettlement>(*dm, [this](const QDate& d) { return closed.contains(d); }, kJose);
    }

    // The interest rate comes from the RISEDAY parameter, so a test that needs a certain rate must
    // store it before searching. Settlement works from the figures in these rows. A title number
    // of 0 leaves that filter off.
    QList<ReceivableRow> search(ReceivableStatus status, int titleNumber = 0)
    {
        ReceivableFilter f;
        f.companyId = kCompany;
        f.status = status;
        f.titleNumber = titleNumber;
        f.rate = ReadRiseDay(db, kCompany).value;
        const SqlWithParams s = BuildReceivableSearch(f);
        dm->OpenSearch(s.sql, s.params);
        return dm->SearchRows();
    }

    // Works on its own copy of the rows and sets the mark on each of them, so rows whose ids are
    // not listed end up unmarked whatever they were before.
    static QList<ReceivableRow> marking(QList<ReceivableRow> rows, const QList<int>& ids)
    {
        for (ReceivableRow& r : rows)
            r.marked = ids.contains(r.id);
        return rows;
    }

    static ReceivableRow row(const QList<ReceivableRow>& rows, int id)
    {
        for (const ReceivableRow& r : rows)
            if (r.id == id)
                return r;
        // ADD_FAILURE does not stop the test; the caller goes on with an empty row and the test is
        // still reported as failed.
        ADD_FAILURE() << "no row " << id;
        return {};
    }

    // A full settlement that passes the dialog's checks. Codes are text, as typed, and resolve to
    // the cash form, the receipt operation and the shop's account.
    SettlementInput input()
    {
        SettlementInput in;
        in.paymentCode = QStringLiteral("1");
        in.operationTypeCode = QStringLiteral("1");
        in.bankAccountCode = QStringLiteral("1");
        in.paymentDate = today();
        in.note = QStringLiteral("PAGO NO BALCAO");
        return in;
    }

    // Reads the whole row into a map by column name, so a test can check many columns with one
    // query. A NULL date reads as an invalid variant.
    QVariantMap rowOf(int id)
    {
        const DbResult r = db.query("SELECT * FROM ACCOUNTRECEIVABLE WHERE ACR_ID = :ID", {{"ID", id}});
        QVariantMap out;
        for (int c = 0; c < r.columnCount(); ++c)
            out.insert(r.columns()[c].name, r.value(0, c));
        return out;
    }

    // Members are destroyed in reverse order, so the service goes first, then the data module it
    // refers to, then the set its closed-day function reads. Keep the declarations in this order.
    QSet<QDate> closed;
    std::unique_ptr<TDmAccReceivable> dm;
    std::unique_ptr<ReceivableSettlement> service;
};

TEST_F(Settlement, FullSettlementWritesItsColumnsFromTheSearchAndTheDialog)
{
    // Stored before the search, which reads the rate.
    parameter("RISEDAY", QStringLiteral("2"));
    title({.id = 1, .value = "100.00", .dueInDays = -45, .payment = kThree, .received = "10.00"});
    title({.id = 2, .value = "50.00", .dueInDays = -1, .payment = kCard});
    const OutcomeWith<SettlementReport> r = service->SettleInFull(marking(search(ReceivableStatus::Overdue), {1, 2}), input());
    ASSERT_TRUE(r.ok()) << r.text().toStdString();
    EXPECT_EQ(r.value.done, 2);
    EXPECT_EQ(r.message, "2 título(s) baixado(s).");

    const QVariantMap billet = rowOf(1);
    ASSERT_FALSE(billet.isEmpty());
    EXPECT_EQ(billet["ACR_DATEREDUCTION"].toDate(), today());
    EXPECT_EQ(billet["ACR_DATEPAYMENT"].toDate(), today());
    EXPECT_EQ(billet["ACR_VALUEJURO"].value<Money>(), Money::fromInt(3));
    // The amount replaces the 10,00 received earlier instead of being added to it: the column
    // holds what this settlement brought in, the balance plus interest.
    EXPECT_EQ(billet["ACR_VALUEDOWNLOADED"].value<Money>(), Money::fromInt(93)) << "100 - 10 + 3 of interest";
    EXPECT_EQ(billet["ACR_VALUE"].value<Money>(), Money::fromInt(100));
    EXPECT_EQ(billet["USU_ID"].toInt(), kJose);
    EXPECT_EQ(billet["ACR_NOTE"].toString(), "PAGO NO BALCAO");
    EXPECT_EQ(billet["TPT_ID"].toInt(), kReceipt);
    // The title was created with kThree; the form chosen in the dialog takes its place, unlike the
    // card title below.
    EXPECT_EQ(billet["PAY_ID"].toInt(), kCash);
    EXPECT_EQ(billet["BAN_ID"].toInt(), kAccount);
    EXPECT_EQ(billet["ACR_STATUS"].toString(), "O");

    const QVariantMap card = rowOf(2);
    // The card title is told apart by its own payment form, since the input does not set
    // creditDebitPayment. It ends with status 'Z' where the other title keeps 'O'.
    EXPECT_EQ(card["ACR_STATUS"].toString(), "Z");
    EXPECT_EQ(card["PAY_ID"].toInt(), kCard) << "a card title keeps its payment form";
    // 50 x 2 / 100 = 1; 1 / 30 for one day is 0,03 in cents; 50,00 + 0,03 = 50,03, or 500300
    // units.
    EXPECT_EQ(card["ACR_VALUEDOWNLOADED"].value<Money>(), Money::fromUnits(500300)) << "a day's interest on 50,00 at 2 %";
}

TEST_F(Settlement, TheReceivedAmountOfAFullSettlementFollowsTheTotalsSign)
{
    // Title 1 has a total of 100 - 130 = -30 and title 2 a total of 0. The negative total must not
    // be written as a negative receipt: title 1 ends with 100 and title 2 with 0.
    title({.id = 1, .value = "100.00", .dueInDays = 2, .received = "130.00"});
    title({.id = 2, .value = "100.00", .dueInDays = 2, .received = "100.00"});
    ASSERT_TRUE(service->SettleInFull(marking(search(ReceivableStatus::Due), {1, 2}), input()).ok());
    EXPECT_EQ(money("SELECT ACR_VALUEDOWNLOADED FROM ACCOUNTRECEIVABLE WHERE ACR_ID = 1"), Money::fromInt(100));
    EXPECT_EQ(money("SELECT ACR_VALUEDOWNLOADED FROM ACCOUNTRECEIVABLE WHERE ACR_ID = 2"), Money());
}

// The closed day was skipped for every row when the current row was a card title.
TEST_F(Settlement, AClosedCashDayIsDecidedTitleByTitle)
{
    // Today is also the payment date in input(), so the closed day applies to both titles.
    closed.insert(today());
    title({.id = 1, .dueInDays = 2, .payment = kCard});
    title({.id = 2, .dueInDays = 2, .payment = kCash});
    SettlementInput in = input();
    // With this flag the dialog's check lets a closed day through, which leaves the decision to
    // the run: the card title is settled and the cash title is refused.
    in.creditDebitPayment = true;
    const OutcomeWith<SettlementReport> r = service->SettleInFull(marking(search(ReceivableStatus::Due), {1, 2}), in);
    EXPECT_EQ(r.value.done, 1);
    ASSERT_EQ(r.value.failures.size(), 1);
    EXPECT_TRUE(r.value.failures[0].startsWith("Título 2 parcela 1: Caixa do dia ["));
    EXPECT_TRUE(r.warns) << "the run says which titles it left";
    EXPECT_FALSE(value("SELECT ACR_DATEPAYMENT FROM ACCOUNTRECEIVABLE WHERE ACR_ID = 1").isNull());
    EXPECT_TRUE(value("SELECT ACR_DATEPAYMENT FROM ACCOUNTRECEIVABLE WHERE ACR_ID = 2").isNull());
}

TEST_F(Settlement, ARunNamesTheTitlesItCouldNotSettleAndWhy)
{
    title({.id = 1, .dueInDays = 2});
    title({.id = 2, .dueInDays = 2});
    // The rows are read while both titles are open, and title 2 is paid afterwards. The run
    // therefore holds a stale row for it and must find out from the database that it is no longer
    // open.
    const QList<ReceivableRow> rows = marking(search(ReceivableStatus::Due), {1, 2});
    exec("UPDATE ACCOUNTRECEIVABLE SET ACR_DATEPAYMENT = CURRENT_DATE WHERE ACR_ID = 2");
    const OutcomeWith<SettlementReport> r = service->SettleInFull(rows, input());
    EXPECT_EQ(r.value.done, 1);
    EXPECT_EQ(r.value.failures, QStringList{"Título 2 parcela 1: já baixado ou excluído por outro usuário"});
    EXPECT_TRUE(r.message.startsWith("1 título(s) baixado(s).\nNão foram alterados:"));

    // With nothing marked the run is refused with a message of its own; it does not report a
    // success with a count of zero.
    const OutcomeWith<SettlementReport> none = service->SettleInFull(marking(rows, {}), input());
    EXPECT_TRUE(none.refused());
    EXPECT_EQ(none.message, "Nenhum a registro baixado");
}

TEST_F(Settlement, TheDialogsChecksComeInTheirOrder)
{
    // Yesterday is closed and today is not, so just the cases that move the payment date to
    // yesterday meet a closed day.
    closed.insert(today().addDays(-1));
    // Type 9 exists and is active but is of kind 2, so its refusal comes from the kind and not
    // from a missing row.
    exec("INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_TYPEOPERATION, COP_ID) "
         "VALUES (9, 'OUTRA', 'A', 2, 1)");
    // Each case spoils one field of an input that is otherwise valid. The first amount equals the
    // total of 100, which shows that a partial amount must be strictly below it. The closed day
    // has no fixed message because its text contains the date.
    const struct {
        const char* name;
        std::function<void(SettlementInput&)> change;
        const char* field;
        const char* message;
    } cases[] = {
        {"amount not below the total", [](SettlementInput& i) { i.amount = Money::fromInt(100); }, "ACR_VALUEDOWNLOADED",
         "O Valor da Baixa parcial deve menor que o valor do titulo!"},
        {"closed day", [this](SettlementInput& i) { i.paymentDate = today().addDays(-1); }, "ACR_DATEPAYMENT",
         nullptr},
        {"amount zero", [](SettlementInput& i) { i.amount = Money(); }, "ACR_VALUEDOWNLOADED",
         "O Valor da Baixa deve ser preenchido!"},
        {"no payment form", [](SettlementInput& i) { i.paymentCode.clear(); }, "PAY_ID", "Forma de Pagamento deve ser preenchida!"},
        {"payment form not financial", [](SettlementInput& i) { i.paymentCode = "5"; }, "PAY_ID", "Forma de Pagamento invalida!"},
        {"unknown payment form", [](SettlementInput& i) { i.paymentCode = "77"; }, "PAY_ID", "Forma de Pagamento invalida!"},
        {"unknown bank account", [](SettlementInput& i) { i.bankAccountCode = "8"; }, "BAN_ID", "Conta Bancária invalida!"},
        {"no operation type", [](SettlementInput& i) { i.operationTypeCode.clear(); }, "TPT_ID",
         "O Tipo de operação deve ser preenchido!"},
        {"operation type of another kind", [](SettlementInput& i) { i.operationTypeCode = "9"; }, "TPT_ID",
         "O campo Tipo de Operação é inválido"},
        {"no payment date", [](SettlementInput& i) { i.paymentDate = QDate(); }, "ACR_DATEPAYMENT",
         "A Data de Pagto deve ser preenchido!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so that a spoiled field does not leak into the next one. 30 is
        // a valid part of the total of 100.
        SettlementInput in = input();
        in.partial = true;
        in.amount = Money::fromInt(30);
        c.change(in);
        const Outcome r = CheckSettlementInput(db, in, Money::fromInt(100), [this](const QDate& d) { return closed.contains(d); });
        EXPECT_TRUE(r.refused());
        EXPECT_EQ(r.field, c.field);
        if (c.message)
            EXPECT_EQ(r.message, QString::fromUtf8(c.message));
        else
            EXPECT_EQ(r.message, ClosedCashDayMessage(today().addDays(-1)));
    }
    // A full settlement, so no amount has to be given. The function passed in calls all days
    // closed, and the card flag alone lets the input through.
    SettlementInput card = input();
    card.paymentDate = today().addDays(-1);
    card.creditDebitPayment = true;
    EXPECT_TRUE(CheckSettlementInput(db, card, Money::fromInt(100), [](const QDate&) { return true; }).ok())
        << "a card title may settle on a closed day";
}

TEST_F(Settlement, APartialSettlementAddsALinkedPaidRowAndTheFullOneSettlesTheBalance)
{
    order(10);
    title({.id = 1, .value = "100.00", .dueInDays = 5, .order = 10});
    SettlementInput in = input();
    // Calling SettlePartially is what makes this a partial settlement; the test does not set the
    // partial flag itself.
    in.amount = Money::fromInt(30);
    const Outcome done = service->SettlePartially(row(search(ReceivableStatus::Due), 1), in);
    ASSERT_TRUE(done.ok()) << done.text().toStdString();

    // The main row adds up what was received but gets no payment date, and that keeps it among the
    // open titles.
    EXPECT_EQ(money("SELECT ACR_VALUEDOWNLOADED FROM ACCOUNTRECEIVABLE WHERE ACR_ID = 1"), Money::fromInt(30));
    EXPECT_TRUE(value("SELECT ACR_DATEPAYMENT FROM ACCOUNTRECEIVABLE WHERE ACR_ID = 1").isNull());
    EXPECT_EQ(value("SELECT ODS_STATUS FROM ORDERSALE WHERE ODS_ID = 10").toString(), "P");
    // The receipt itself is a second row, linked to the title and already paid. It repeats the
    // full value of 100 with 30 received, so adding up ACR_VALUE over both rows would count the
    // title twice.
    const DbResult part = db.query("SELECT * FROM ACCOUNTRECEIVABLE WHERE ACR_ID_LINK = 1");
    ASSERT_EQ(part.rowCount(), 1);
    EXPECT_EQ(part.value(0, "ACR_GROUPED").toInt(), 1);
    EXPECT_EQ(part.value(0, "ACR_VALUEDOWNLOADED").value<Money>(), Money::fromInt(30));
    EXPECT_EQ(part.value(0, "ACR_VALUE").value<Money>(), Money::fromInt(100));
    EXPECT_EQ(part.value(0, "ACR_DATEPAYMENT").toDate(), today());
    EXPECT_EQ(part.value(0, "ACR_DATEREDUCTION").toDate(), today());
    EXPECT_EQ(part.value(0, "ACR_NUMBERPARC").toString(), "1");
    EXPECT_EQ(part.value(0, "ODS_ID").toInt(), 10);
    EXPECT_EQ(part.value(0, "USU_ID").toInt(), kJose);
    EXPECT_EQ(part.value(0, "TPT_ID").toInt(), kReceipt);
    EXPECT_EQ(part.value(0, "ACR_STATUS").toString(), "O");
    // The bank account chosen in the dialog is not written to the partial row, though a full
    // settlement does write it.
    EXPECT_TRUE(part.value(0, "BAN_ID").isNull());

    // The linked row has a payment date and is not listed as due, so the main row comes back alone
    // with 100 - 30 = 70 to pay.
    const QList<ReceivableRow> open = search(ReceivableStatus::Due);
    ASSERT_EQ(open.size(), 1);
    EXPECT_EQ(open[0].total, Money::fromInt(70));
    ASSERT_TRUE(service->SettleInFull(marking(open, {1}), input()).ok());
    // The 30 on the main row is overwritten by the 70 settled now. The linked row still holds the
    // 30, so the sum over both is the title's 100 and no money is counted twice.
    EXPECT_EQ(money("SELECT ACR_VALUEDOWNLOADED FROM ACCOUNTRECEIVABLE WHERE ACR_ID = 1"), Money::fromInt(70));
    EXPECT_EQ(money("SELECT SUM(ACR_VALUEDOWNLOADED) FROM ACCOUNTRECEIVABLE"), Money::fromInt(100));
}

TEST_F(Settlement, APartialSettlementIsRefusedWithTheTitleUnchanged)
{
    title({.id = 1, .value = "100.00", .dueInDays = 5});
    SettlementInput in = input();
    // An amount equal to the balance is no longer partial and has to go through a full settlement.
    in.amount = Money::fromInt(100);
    const Outcome r = service->SettlePartially(row(search(ReceivableStatus::Due), 1), in);
    EXPECT_EQ(r.message, "O Valor da Baixa parcial deve menor que o valor do titulo!");
    // Still a single row: the refusal comes before a linked row is added.
    EXPECT_EQ(count("ACCOUNTRECEIVABLE"), 1);
    EXPECT_EQ(money("SELECT ACR_VALUEDOWNLOADED FROM ACCOUNTRECEIVABLE"), Money());
}

TEST_F(Settlement, AReversalDeletesTheMarkedPartialRowsAndReopensTheMainRow)
{
    // The title was paid as 30 in part and 70 at the end. Marking the partial row deletes it and
    // reopens the main row with nothing received. Marking the main row undoes the 70 alone: both
    // rows stay, and the main row goes back to the 30 it showed after the partial payment.
    const struct {
        const char* name;
        QList<int> marked;
        int rowsLeft;
        Money received;
    } cases[] = {
        {"the partial row", {2}, 1, Money()},
        {"the main row", {1}, 2, Money::fromInt(30)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Linked rows point to main rows, so they are deleted first.
        exec("DELETE FROM ACCOUNTRECEIVABLE WHERE ACR_ID_LINK IS NOT NULL");
        exec("DELETE FROM ACCOUNTRECEIVABLE");
        // Orders are not cleared between the passes, so each pass takes an id of its own: 11 for
        // the first case and 12 for the second.
        order(10 + c.rowsLeft);
        title({.id = 1, .value = "100.00", .dueInDays = -5, .order = 10 + c.rowsLeft, .received = "70.00", .paidDaysAgo = 1});
        title({.id = 2, .value = "100.00", .dueInDays = -5, .order = 10 + c.rowsLeft, .received = "30.00", .paidDaysAgo = 3,
               .link = 1});
        // A cash closing entry for title 1. Both reversals reopen that title, so the entry must be
        // gone after either of them.
        exec("INSERT INTO CLOSINGCASH (CLC_ID, CLC_SYSDATE, CLC_VALUE, USU_ID, CLC_TYPE, ACR_ID) VALUES (77, CURRENT_DATE, 70, 1, 'Z', 1)");
        // Searching paid titles by number 1 lists the main row and the row linked to it, so that
        // either can be marked.
        const OutcomeWith<SettlementReport> r = service->Reverse(marking(search(ReceivableStatus::Paid, 1), c.marked));
        ASSERT_TRUE(r.ok()) << r.text().toStdString();
        EXPECT_EQ(r.message, "1 título(s) estornado(s).");
        EXPECT_EQ(count("ACCOUNTRECEIVABLE"), c.rowsLeft);
        const QVariantMap main = rowOf(1);
        EXPECT_EQ(main["ACR_VALUEDOWNLOADED"].value<Money>(), c.received);
        EXPECT_FALSE(main["ACR_DATEPAYMENT"].isValid());
        EXPECT_FALSE(main["ACR_DATEREDUCTION"].isValid());
        EXPECT_EQ(main["ACR_STATUS"].toString(), "O");
        EXPECT_EQ(count("CLOSINGCASH", "ACR_ID = 1"), 0);
    }
}

// Marks over several titles reversed the first title only.
TEST_F(Settlement, AReversalOverSeveralTitlesReversesEachOfThem)
{
    // Two instalments of one invoice, the second not yet due. Both are paid, so both are listed
    // whatever their due dates.
    invoice(20, 345);
    title({.id = 1, .value = "50.00", .dueInDays = -5, .invoice = 20, .instalment = "1", .received = "50.00", .paidDaysAgo = 1});
    title({.id = 2, .value = "50.00", .dueInDays = 25, .invoice = 20, .instalment = "2", .received = "50.00", .paidDaysAgo = 1});
    const OutcomeWith<SettlementReport> r = service->Reverse(marking(search(ReceivableStatus::Paid), {1, 2}));
    EXPECT_EQ(r.value.done, 2);
    EXPECT_EQ(count("ACCOUNTRECEIVABLE", "ACR_DATEPAYMENT IS NULL AND ACR_STATUS = 'O' AND ACR_VALUEDOWNLOADED = 0"), 2);
}

TEST_F(Settlement, NothingIsReversedWhenAMarkedTitleWasPaidOnAClosedDay)
{
    // Title 1 was paid yesterday, which is open, and title 2 two days ago, which is closed. Unlike
    // a settlement, which decides title by title, a reversal is all or nothing: title 1 could be
    // reversed alone, yet both must keep their payment dates.
    title({.id = 1, .dueInDays = -5, .received = "100.00", .paidDaysAgo = 1});
    title({.id = 2, .dueInDays = -5, .received = "100.00", .paidDaysAgo = 2});
    closed.insert(today().addDays(-2));
    const OutcomeWith<SettlementReport> r = service->Reverse(marking(search(ReceivableStatus::Paid), {1, 2}));
    EXPECT_TRUE(r.refused());
    EXPECT_EQ(r.message, ClosedCashDayMessage(today().addDays(-2)));
    EXPECT_EQ(count("ACCOUNTRECEIVABLE", "ACR_DATEPAYMENT IS NOT NULL"), 2);
}

} // namespace
