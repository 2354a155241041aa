// Ctrl+I's rules without the window, on a copy of the counter's test shop whose
// orders and pre-sales the back office's own modules make: the day's list with its
// modes, ticks and payments; an order and a pre-sale made counter sales (grouped
// items, line discounts adding up to the sale's, the header's payment or the
// order's rows); two counters on one database taking the same order once; the
// orders that cannot be taken left for the back office.
#include "pos/CounterSale.h"
#include "pos/CounterTef.h"
#include "pos/OrderImport.h"
#include "pos/TDmBasicEcf.h"
#include "pos/TefSaleEvents.h"
#include "pos/testsupport/BackOfficeOrders.h"
#include "pos/testsupport/PosFixture.h"
#include "pos/testsupport/QuietTefScreen.h"

#include "core/base/testsupport/TestQueries.h"
#include "core/sql/Sequences.h"
#include "core/system/SystemInfo.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/testsupport/ScratchDbParams.h"

#include <gtest/gtest.h>

#include <memory>

using namespace postest;

namespace {

// Turns a database value into text so a whole row can be compared as one string. Money and doubles
// get two decimals, so a quantity of 3 reads "3.00". A NULL reads "NULL", which keeps it apart
// from an empty text, and keys and status letters go through unchanged.
QString Decimal(const QVariant& v)
{
    if (v.userType() == qMetaTypeId<Money>())
        return v.value<Money>().toPlain(2);
    if (v.isNull())
        return QStringLiteral("NULL");
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'f', 2);
    return v.toString();
}

// One counter: its own connection, data module and sale rules, on a terminal that
// drives no device (the receipt is the screen's).
struct Counter {
    // Opens the connection first, because the objects built after it work on that database. A
    // constructor cannot use ASSERT, so the result of loading the terminal is kept in loaded for
    // the test to check.
    Counter(const QString& path, const QString& machineKey)
    {
        db.open(ScratchDbParams(path));
        // Runs before LoadTerminal so the terminal is loaded with these settings. There is no
        // WHERE, so it changes each terminal's row in the shop copy, including that of another
        // counter on the same database.
        ExecOrFail(db, QStringLiteral("UPDATE POSXSETTIGNS SET PST_TYPEEQUIPAMENT = 'C', PST_MODEL = 1"));
        ecf = std::make_unique<TDmBasicEcf>(db);
        loaded = ecf->LoadTerminal(machineKey).ok();
        events = std::make_unique<TefSaleEvents>(ecf->TerminalKind(), ecf->Devices, screen);
        tef = std::make_unique<CounterTef>(*events);
        sale = std::make_unique<CounterSale>(*ecf, *tef);
        sale->OperatorId = kOperator;
        import = std::make_unique<OrderImport>(*sale);
    }
    // Takes the objects down in the reverse order of their making, since each was built on the
    // ones before it. Doing it by hand lets the connection close last, after its users are gone.
    ~Counter()
    {
        import.reset();
        sale.reset();
        tef.reset();
        events.reset();
        ecf.reset();
        db.close();
    }
    // The order found by number and ticked.
    QList<ImportOrderRow> tick(int order)
    {
        // The search by number leaves one row in the list, so the toggle that follows falls on
        // this order. An order that is not found gives a failed search or an empty result, which
        // is why callers check the size before using the row.
        EXPECT_TRUE(import->Search(QDate::currentDate(), QString::number(order)).ok());
        import->ToggleTick();
        return import->TickedOrders();
    }

    // Declared before the pointers below, so the connection and the screen are destroyed after the
    // objects built on them.
    DbConnection db;
    QuietTefScreen screen;
    bool loaded = false;
    // Held by pointer because these can be built only once the constructor body has opened the
    // database.
    std::unique_ptr<TDmBasicEcf> ecf;
    std::unique_ptr<TefSaleEvents> events;
    std::unique_ptr<CounterTef> tef;
    std::unique_ptr<CounterSale> sale;
    std::unique_ptr<OrderImport> import;
};

class OrderImportTest : public ::testing::Test
{
protected:
    // Each test gets its own copy of the shop, so orders and changed settings do not leak between
    // tests. The fixture keeps a connection apart from the counter's, so its queries read what the
    // counter has committed to the database.
    void SetUp() override
    {
        path = CopyPosShop(QStringLiteral("order-import"));
        db.open(ScratchDbParams(path));
        SeedBackOfficeOrders(db);
        counter = std::make_unique<Counter>(path, GetVolumeSerial());
        ASSERT_TRUE(counter->loaded);
    }
    void TearDown() override
    {
        // The counter goes first, which closes its own connection to the copy before the fixture
        // closes the second one.
        counter.reset();
        db.close();
    }
    QVariant value(const QString& sql, const QVariantMap& p = {}) { return db.queryValue(sql, p); }
    // The order's taken mark: 'N' while it waits to be imported, 'S' once a counter has taken it.
    QString exported(int order)
    {
        return value(QStringLiteral("SELECT ODS_EXPORTED FROM ORDERSALE WHERE ODS_ID = :O"), {{"O", order}}).toString();
    }
    // Counts the sales that point back to the order, so 0 means nothing was stored and 2 would
    // mean it was taken twice.
    int salesOf(int order)
    {
        return value(QStringLiteral("SELECT COUNT(*) FROM POINTSALE WHERE ODS_ID = :O"), {{"O", order}}).toInt();
    }
    // Makes the order through the back office's module and returns its number. It uses EXPECT
    // because ASSERT does not compile in a function that returns a value; after a failure the test
    // goes on with whatever number came back.
    int order(const QList<OrderLine>& lines, int payment = kCash)
    {
        const OutcomeWith<int> made = MakeOrder(db, lines, payment);
        EXPECT_TRUE(made.ok()) << made.text().toStdString();
        return made.value;
    }
    // The sale of the order: "status total discount received change".
    QString saleOf(int order)
    {
        const DbResult r = db.query(QStringLiteral("SELECT POS_STATUS, POS_VALUETOTGERAL, POS_VALUEDISCOUNT, POS_VLRRECEBIDO, "
                                                   "POS_VLRRTROCO FROM POINTSALE WHERE ODS_ID = :O"),
                                    {{"O", order}});
        QStringList out;
        // The isEmpty test keeps row 0 from being read when the order has no sale, and the result
        // is then an empty string.
        for (int c = 0; c < r.columnCount() && !r.isEmpty(); ++c)
            out << Decimal(r.value(0, c));
        return out.join(' ');
    }
    // "number:product:quantity:unit:total:discount" per item.
    QStringList itemsOf(int order)
    {
        // The join uses both POS_ID and PST_ID because a sale is identified by its number together
        // with its terminal. The order number is on the sale and not on its items.
        const DbResult r = db.query(QStringLiteral("SELECT IPS.IPS_ID, IPS.PRD_ID, IPS.IPS_QUANTIDY, IPS.IPS_VALUEUNIT, "
                                                   "IPS.IPS_VALUETOT, IPS.IPS_VALUEDISCOUNT FROM ITEMPOINTSALE IPS "
                                                   "INNER JOIN POINTSALE POS ON POS.POS_ID = IPS.POS_ID AND POS.PST_ID = IPS.PST_ID "
                                                   "WHERE POS.ODS_ID = :O ORDER BY IPS.IPS_ID"),
                                    {{"O", order}});
        QStringList out;
        for (int i = 0; i < r.rowCount(); ++i) {
            QStringList cells;
            for (int c = 0; c < r.columnCount(); ++c)
                cells << Decimal(r.value(i, c));
            out << cells.join(':');
        }
        return out;
    }
    QStringList paymentsOf(int order)
    {
        // Ordered by PSP_ID, so the expected lists also fix the order in which the payments were
        // stored. One entry reads payment:value, such as "3:40.29".
        const DbResult r = db.query(QStringLiteral("SELECT PSP.PAY_ID, PSP.PSP_VALUEBUY FROM POINTSALEXPAYMENT PSP "
                                                   "INNER JOIN POINTSALE POS ON POS.POS_ID = PSP.POS_ID AND POS.PST_ID = PSP.PST_ID "
                                                   "WHERE POS.ODS_ID = :O ORDER BY PSP.PSP_ID"),
                                    {{"O", order}});
        QStringList out;
        for (int i = 0; i < r.rowCount(); ++i)
            out << r.value(i, 0).toString() + ":" + Decimal(r.value(i, 1));
        return out;
    }
    // Walks the data set itself, so the cursor ends at the end of the list. Tests with several
    // rows call Locate afterwards; with a single row the later calls still work on that row.
    static QList<int> listed(ClientDataSet* list)
    {
        QList<int> ids;
        for (list->First(); !list->Eof(); list->Next())
            ids << list->FieldByName(QStringLiteral("ODS_ID"))->asInteger();
        return ids;
    }

    QString path;
    DbConnection db;
    std::unique_ptr<Counter> counter;
};

} // namespace

TEST(OrderImportDiscount, TheHeadersDiscountTheLinesDoNotCarryIsLaidOnTheItems)
{
    // Dereferences the parse result without a check, so the amounts in the table must be well
    // formed.
    const auto m = [](const char* t) { return *Money::parse(QString::fromLatin1(t)); };
    // What is shared out is the header's discount less what the lines already carry, in proportion
    // to each item's net value. For the fourth case 5.00 - 2.00 leaves 3.00 over nets of 18.00 and
    // 10.00: the first gets 3.00 x 18 / 28 = 1.93, making 3.93, and the last takes the remaining
    // 1.07. In the third, 1.00 over three equal items gives 0.33 twice and 0.34 to the last. In
    // the fifth, 50.00 is cut to the totals, 30.00.
    const struct {
        const char* name;
        const char* header;
        QList<const char*> totals, lineDiscounts, expected;
    } cases[] = {
        {"the lines carry it all", "3.00", {"20.00", "10.00"}, {"2.00", "1.00"}, {"2.00", "1.00"}},
        {"a header discount in proportion", "3.00", {"20.00", "10.00"}, {"0", "0"}, {"2.00", "1.00"}},
        {"the last takes the rounding", "1.00", {"10.00", "10.00", "10.00"}, {"0", "0", "0"}, {"0.33", "0.33", "0.34"}},
        {"beside the line discounts", "5.00", {"20.00", "10.00"}, {"2.00", "0"}, {"3.93", "1.07"}},
        {"never below zero", "50.00", {"20.00", "10.00"}, {"0", "0"}, {"20.00", "10.00"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<ImportedItem> items;
        for (int i = 0; i < c.totals.size(); ++i) {
            ImportedItem it;
            it.total = m(c.totals[i]);
            it.discount = m(c.lineDiscounts[i]);
            items << it;
        }
        Money expectedSum;
        for (int i = 0; i < items.size(); ++i)
            expectedSum += m(c.expected[i]);
        // The call changes the items in place and returns the sum of their discounts, so it has to
        // come before the loop that reads each one.
        EXPECT_EQ(LayHeaderDiscount(items, m(c.header)), expectedSum);
        for (int i = 0; i < items.size(); ++i)
            EXPECT_EQ(items[i].discount, m(c.expected[i])) << i;
    }
}

TEST_F(OrderImportTest, TheListShowsTheDaysOrdersStillToTakeWithTheirPaymentsTicksAndQuestions)
{
    // Four orders, of which two must be listed: one is marked as taken and one is moved to the day
    // before, so each falls out of the list for its own reason.
    const int cash = order({{kRice, "1"}});
    const OutcomeWith<int> preSale = MakePreSale(db, {QStringLiteral("7891000100103")}, {{kCash, "10,00"}, {kCard, "15,90"}});
    ASSERT_TRUE(preSale.ok()) << preSale.text().toStdString();
    const int taken = order({{kBeans, "1"}});
    const int yesterday = order({{kBeans, "2"}});
    ExecOrFail(db, QStringLiteral("UPDATE ORDERSALE SET ODS_EXPORTED = 'S' WHERE ODS_ID = :O"), {{"O", taken}});
    ExecOrFail(db, QStringLiteral("UPDATE ORDERSALE SET ODS_DATE = CURRENT_DATE - 1 WHERE ODS_ID = :O"), {{"O", yesterday}});
    OrderImport& import = *counter->import;

    ASSERT_FALSE(import.ConsultationMode());
    // An empty number means no filter by order, so the date and the taken mark alone decide what
    // is listed.
    ASSERT_TRUE(import.Search(QDate::currentDate(), QString()).ok());
    EXPECT_EQ(listed(import.List()), (QList<int>{cash, preSale.value}));
    // The pre-sale's payment rows; the order without them and without receivables
    // shows its (empty) receivables.
    import.List()->Locate(QStringLiteral("ODS_ID"), preSale.value);
    // Which data set comes back depends on the list's current row, so the cursor has to be on the
    // wanted order before the call.
    ClientDataSet* payments = import.RefreshPayments();
    EXPECT_EQ(payments, import.cdsImpSalexPayOrd);
    QStringList rows;
    for (payments->First(); !payments->Eof(); payments->Next())
        rows << payments->FieldByName(QStringLiteral("PAY_ID"))->asString() + ":" +
                    payments->FieldByName(QStringLiteral("OSP_VALUEBUY"))->asMoney().toPlain(2);
    EXPECT_EQ(rows, (QStringList{"1:10.00", "3:15.90"}));
    import.List()->Locate(QStringLiteral("ODS_ID"), cash);
    EXPECT_EQ(import.RefreshPayments(), import.cdsImpSalePayAcc);

    // The refusals of the search and of "Transmitir".
    const struct {
        QDate date;
        const char* number;
        const char* field;
        const char* text;
    } refusals[] = {
        {QDate(), "", "ODS_DATE", "A Data da Venda deve ser preenchida!"},
        {QDate::currentDate(), "12A", "ODS_ID", "O Nro do Pedido deve ser um número!"},
    };
    // A refusal carries the field at fault as well as the message, so both are compared. The texts
    // go through fromUtf8 because they hold accented letters.
    for (const auto& r : refusals) {
        const Outcome refused = import.Search(r.date, QString::fromLatin1(r.number));
        EXPECT_EQ(refused.kind, Outcome::Refused);
        EXPECT_EQ(refused.field, QString::fromLatin1(r.field));
        EXPECT_EQ(refused.message, QString::fromUtf8(r.text));
    }
    // Narrows the list to the pre-sale, so that the tick and the buyer set below land on that row.
    ASSERT_TRUE(import.Search(QDate::currentDate(), QString::number(preSale.value)).ok());
    EXPECT_EQ(listed(import.List()), QList<int>{preSale.value});
    EXPECT_EQ(import.CheckConfirm().message, QStringLiteral("Não há Venda(s) Marcada(s)!"));
    import.ToggleTick();
    import.SetBuyer(QStringLiteral("12345678909"), QStringLiteral("ANA COMPRADORA"));
    // The first call, without an answer, returns the question. The answer is matched by the
    // question's own text, so adding that message to the confirmations lets the same check pass.
    const Outcome question = import.CheckConfirm();
    ASSERT_TRUE(question.asks());
    EXPECT_EQ(question.message, QStringLiteral("Deseja transmitir venda(s) marcada(s) ?"));
    Confirmations yes;
    yes.add(question.message);
    EXPECT_TRUE(import.CheckConfirm(yes).ok());
    const QList<ImportOrderRow> ticked = import.TickedOrders();
    ASSERT_EQ(ticked.size(), 1);
    // The buyer typed on the list travels with the ticked row, which is what ImportOrder receives.
    EXPECT_EQ(ticked[0].orderId, preSale.value);
    EXPECT_EQ(ticked[0].buyerDocument, QStringLiteral("12345678909"));
    EXPECT_EQ(ticked[0].buyerName, QStringLiteral("ANA COMPRADORA"));
    // A customer's document that is none (wrong check digits) does not go on the sale.
    import.SetBuyer(QStringLiteral("12345678900"), QStringLiteral("CONSUMIDOR"));
    EXPECT_EQ(import.TickedOrders().value(0).buyerDocument, QString());
    import.ToggleTick();
    EXPECT_TRUE(import.TickedOrders().isEmpty());
    // Nothing of the list is written back.
    EXPECT_EQ(value(QStringLiteral("SELECT PEO_NAME FROM PEOPLE WHERE PEO_ID = 888888")).toString(),
              QStringLiteral("CONSUMIDOR FINAL"));
}

TEST_F(OrderImportTest, ConsultationModeListsTheImportPaymentsAndImportsNothing)
{
    const int first = order({{kRice, "1"}});
    // Written straight to PAYMENTIMPORT, the source of the payments shown in this mode. One rice
    // at 25.90 makes the payment match the order's value.
    ExecOrFail(db, QStringLiteral("INSERT INTO PAYMENTIMPORT (PAY_ID, ODS_ID, OSP_VALUEBUY, PAY_DESCRIPTION) "
                                  "VALUES (1, :O, 25.90, 'DINHEIRO')"),
               {{"O", first}});
    ExecOrFail(db, QStringLiteral("UPDATE POSXSETTIGNS SET PST_IMPORTSALE = 'S'"));
    // A new counter is built after the setting is changed, because the fixture's counter loaded
    // its terminal before that.
    Counter consulting(path, GetVolumeSerial());
    OrderImport& import = *consulting.import;
    ASSERT_TRUE(import.ConsultationMode());
    ASSERT_TRUE(import.Search(QDate::currentDate(), QString()).ok());
    EXPECT_EQ(import.List(), import.cdsConsultImport);
    EXPECT_EQ(listed(import.List()), QList<int>{first});
    EXPECT_EQ(import.List()->FieldByName(QStringLiteral("ODS_VALUETOTUNIT"))->asMoney(), Cents(2590));
    ClientDataSet* payments = import.RefreshPayments();
    EXPECT_EQ(payments, import.cdsConsultPayment);
    EXPECT_EQ(payments->FieldByName(QStringLiteral("OSP_VALUEBUY"))->asMoney(), Cents(2590));
    import.ToggleTick();
    EXPECT_EQ(import.CheckConfirm().message, QStringLiteral("Deseja enviar venda(s) marcada(s) para o Emissor Fiscal ?"));
    // The row is ticked, yet this mode hands over no orders to import, so the order keeps its 'N'.
    EXPECT_TRUE(import.TickedOrders().isEmpty());
    EXPECT_EQ(exported(first), QStringLiteral("N"));
}

TEST_F(OrderImportTest, AnOrderBecomesOneSaleWithItsLinesGroupedItsDiscountsAndItsHeaderPayment)
{
    // Rice twice at one price with 10 % off, beans with 0,50 off.
    const int made = order({{kRice, "2", "10"}, {kBeans, "1", "0.50"}, {kRice, "1", "10"}});
    // Rice gives 5.18 on 51.80 and 2.59 on 25.90, and beans give 0.50: 8.27 in all. The goods come
    // to 77.70 + 8.49 = 86.19, which leaves 77.92 to pay.
    EXPECT_EQ(Decimal(value(QStringLiteral("SELECT ODS_VALUEDISCOUNT FROM ORDERSALE WHERE ODS_ID = :O"), {{"O", made}})),
              QStringLiteral("8.27"));
    EXPECT_EQ(Decimal(value(QStringLiteral("SELECT ODS_VALUETOTGERAL FROM ORDERSALE WHERE ODS_ID = :O"), {{"O", made}})),
              QStringLiteral("77.92"));
    QStringList shown;
    OrderImportHooks hooks;
    // Each call replaces the lines kept before, so after the import the list holds the last screen
    // shown. The lambda holds a reference to shown, which must therefore outlive the import.
    hooks.showSale = [&shown](const ImportedSaleScreen& s) {
        shown = s.receiptLines;
        shown << s.customer << s.subtotal.toPlain(2);
    };
    const ImportedOrder done = counter->import->ImportOrder(counter->tick(made).value(0), hooks);
    ASSERT_EQ(done.end, ImportedOrder::End::Imported) << done.outcome.text().toStdString();
    EXPECT_TRUE(done.payment.completed);
    // The sale's POS_VALUETOTGERAL is the value before the discount, 86.19, while the order's
    // ODS_VALUETOTGERAL is already net, 77.92. The two columns are not interchangeable despite
    // their names.
    EXPECT_EQ(saleOf(made), QStringLiteral("C 86.19 8.27 77.92 0.00"));
    // The two rice lines become one item of 3.00 with their discounts added, 5.18 + 2.59 = 7.77.
    // The item takes the place of the first rice line, so beans stay second.
    EXPECT_EQ(itemsOf(made), (QStringList{"1:1:3.00:25.90:77.70:7.77", "2:2:1.00:8.49:8.49:0.50"}));
    EXPECT_EQ(paymentsOf(made), QStringList{"1:77.92"});
    EXPECT_EQ(exported(made), QStringLiteral("S"));
    // Stops the test here if too few lines came, since the check below reads the last four: two
    // items, the customer and the subtotal.
    ASSERT_GE(shown.size(), 4);
    EXPECT_EQ(shown.mid(shown.size() - 4), (QStringList{ReceiptItemLine({1, kRice, "ARROZ TIPO 1 5KG", Cents(300), "UN", "", Cents(2590), Cents(7770)}),
                                                       ReceiptItemLine({2, kBeans, "FEIJAO CARIOCA 1KG", Cents(100), "UN", "", Cents(849), Cents(849)}),
                                                       "CONSUMIDOR FINAL", "77.92"}));
    // Taken: no longer listed.
    ASSERT_TRUE(counter->import->Search(QDate::currentDate(), QString()).ok());
    EXPECT_TRUE(counter->import->List()->IsEmpty());
}

TEST_F(OrderImportTest, APreSaleIsPaidByItsOwnPaymentRowsAndKeepsTheBuyersDocument)
{
    // The same rice code is read twice, to be grouped into 2.00 x 25.90 = 51.80. With beans at
    // 8.49 the sale is 60.29, exactly the 20.00 and 40.29 of the two payments, so there is no
    // change.
    const OutcomeWith<int> made = MakePreSale(
        db, {QStringLiteral("7891000100103"), QStringLiteral("7891000200209"), QStringLiteral("7891000100103")},
        {{kCash, "20,00"}, {kCard, "40,29"}});
    ASSERT_TRUE(made.ok()) << made.text().toStdString();
    QList<ImportOrderRow> rows = counter->tick(made.value);
    ASSERT_EQ(rows.size(), 1);
    // Set on the row itself and not through SetBuyer, which shows that the import takes the
    // document from the row it is given.
    rows[0].buyerDocument = QStringLiteral("12345678909");
    const ImportedOrder done = counter->import->ImportOrder(rows[0], {});
    ASSERT_EQ(done.end, ImportedOrder::End::Imported) << done.outcome.text().toStdString();
    EXPECT_EQ(saleOf(made.value), QStringLiteral("C 60.29 0.00 60.29 0.00"));
    EXPECT_EQ(itemsOf(made.value), (QStringList{"1:1:2.00:25.90:51.80:0.00", "2:2:1.00:8.49:8.49:0.00"}));
    EXPECT_EQ(paymentsOf(made.value), (QStringList{"1:20.00", "3:40.29"}));
    EXPECT_EQ(value(QStringLiteral("SELECT DPS_DOC FROM POINTSALEDOC DPS INNER JOIN POINTSALE POS ON POS.POS_ID = DPS.POS_ID "
                                   "AND POS.PST_ID = DPS.PST_ID WHERE POS.ODS_ID = :O"),
                    {{"O", made.value}})
                  .toString(),
              QStringLiteral("12345678909"));
    EXPECT_EQ(exported(made.value), QStringLiteral("S"));
}

TEST_F(OrderImportTest, TwoCountersTakingTheSameOrderMakeOneSale)
{
    const int made = order({{kRice, "1"}});
    // A different machine key on the same database file, so this counter works through its own
    // connection.
    Counter other(path, QStringLiteral("OUTRA-MAQUINA"));
    ASSERT_TRUE(other.loaded);
    // Keeps the wait for the locked row short, so the blocked import below gives up soon.
    other.db.setLockTimeout(1);
    // Both list and tick it.
    const QList<ImportOrderRow> mine = counter->tick(made);
    // Both rows are fetched before either counter imports, so the later one still describes the
    // order as free. The import itself has to find out that it was taken.
    const QList<ImportOrderRow> theirs = other.tick(made);
    ASSERT_EQ(mine.size(), 1);
    ASSERT_EQ(theirs.size(), 1);

    // While one counter's claim is not committed the other waits, then gives up.
    {
        DbTransaction held = db.begin();
        // Stands in for another counter's claim. The condition on 'N' lets a claim change the row
        // only while the order is still free, and the open transaction keeps the row locked.
        db.prepare(QStringLiteral("UPDATE ORDERSALE SET ODS_EXPORTED = 'S' WHERE ODS_ID = :O AND ODS_EXPORTED = 'N'"))
            .execute(held, QVariantMap{{"O", made}});
        const ImportedOrder blocked = other.import->ImportOrder(theirs[0], {});
        EXPECT_EQ(blocked.end, ImportedOrder::End::PassedOver);
        EXPECT_EQ(blocked.outcome.message, QStringLiteral("Pedido [ %1 ] já importado por outro caixa!").arg(made));
        // Frees the row and puts back the 'N'; without it the import that follows could not claim
        // the order.
        held.rollback();
    }
    const ImportedOrder first = counter->import->ImportOrder(mine[0], {});
    ASSERT_EQ(first.end, ImportedOrder::End::Imported) << first.outcome.text().toStdString();
    const ImportedOrder second = other.import->ImportOrder(theirs[0], {});
    EXPECT_EQ(second.end, ImportedOrder::End::PassedOver);
    EXPECT_EQ(second.outcome.message, QStringLiteral("Pedido [ %1 ] já importado por outro caixa!").arg(made));
    EXPECT_EQ(salesOf(made), 1);
    EXPECT_EQ(exported(made), QStringLiteral("S"));
}

TEST_F(OrderImportTest, AnOrderThatCannotBeTakenIsLeftToTheBackOffice)
{
    const struct {
        const char* name;
        // Runs after the order is listed and ticked, so the obstacle is met during the import and
        // not by the search.
        std::function<void(int order)> arrange;
        ImportedOrder::End end;
        const char* text;
    } cases[] = {
        {"no item with an active fiscal figure",
         [this](int) { ExecOrFail(db, QStringLiteral("UPDATE ITEMFIGUREAUDITING SET IFG_STATUS = 'I'")); },
         ImportedOrder::End::PassedOver,
         "Pedido [ %1 ] não importado: nenhum item tem figura fiscal ativa para a venda no PDV!"},
        {"the sale cannot be stored",
         [this](int) {
             // The next sale key is one a stored sale already holds.
             InsertSale(db, {.posId = 700000, .total = Cents(100), .payments = {{kCash, Cents(100)}}});
             // Draws a number before the counter is set, because the UPDATE would change nothing
             // if the sequence had no row yet. From 699999 the next number is 700000, the key of
             // the sale inserted above, so storing the imported sale fails.
             NextSequence(db, QStringLiteral("POS_ID"));
             ExecOrFail(db, QStringLiteral("UPDATE SEQUENCES SET SEQ_VALUE = 699999 WHERE SEQ_NAME = 'POS_ID'"));
         },
         ImportedOrder::End::PassedOver, "Pedido [ %1 ] não importado: a venda não foi gravada!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int made = order({{kRice, "1"}});
        const QList<ImportOrderRow> rows = counter->tick(made);
        ASSERT_EQ(rows.size(), 1);
        c.arrange(made);
        const ImportedOrder done = counter->import->ImportOrder(rows[0], {});
        EXPECT_EQ(done.end, c.end);
        EXPECT_EQ(done.outcome.message, QString::fromUtf8(c.text).arg(made));
        // An import that fails must leave no trace: no sale for the order, and the mark still 'N'
        // so it can be taken later. The sale inserted by the second case is not tied to this order
        // and does not count.
        EXPECT_EQ(salesOf(made), 0);
        EXPECT_EQ(exported(made), QStringLiteral("N"));
        // The cases share one database, so the figures are made active again; otherwise the second
        // case would stop at the first one's refusal.
        ExecOrFail(db, QStringLiteral("UPDATE ITEMFIGUREAUDITING SET IFG_STATUS = 'A'"));
    }
}
