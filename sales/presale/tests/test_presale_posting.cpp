// Paying and posting pre-sales on a real embedded database: the payment dialog's
// rules, what the save writes, the discount spread, promotions, exchange credits,
// the change, and the faults the save must not repeat.

#include "sales/presale/tests/PreSaleFixture.h"

#include "platform/testsupport/QtTestPrinters.h"
#include "platform/testsupport/ScratchDbParams.h"
#include "sales/exchange/ExchangeVoucher.h"

using namespace presaletest;

namespace {

// Binds the one named parameter, :ID, that the queries in these tests use, so SQL passed along
// with it has to spell the placeholder exactly that way.
QVariantMap byId(int id)
{
    return {{QStringLiteral("ID"), id}};
}

// Adds to the fixture what the tests here share: reading the current item row, reading one amount
// back from the database, storing a voucher, and choosing customer and voucher the way the screen
// does. The helpers work on the fixture's dm, counter and db, so a test calls start() before the
// ones that key something.
class PreSalePostingTest : public PreSaleFixture
{
protected:
    // The field belongs to whichever item row the data set's cursor is on, so the result changes
    // as rows are scanned, posted or stepped through. Position the cursor before relying on it.
    DataField* item(const char* n) { return dm->cdsItemOrderSale->FieldByName(QString::fromLatin1(n)); }
    // Reads one amount straight from the stored tables rather than from the screen's data sets, so
    // an assertion on it proves what the save wrote. The SQL should select a single column and
    // name its parameter :ID.
    Money column(const char* sql, int id) { return money(value(QString::fromLatin1(sql), byId(id))); }
    // An exchange voucher of `value`, as the exchange screen stores one.
    int voucher(int id, const char* value)
    {
        // Goes straight to the table, so the voucher exists without any exchange having been
        // keyed. The id doubles as the voucher's number, which is why a refusal message can be
        // checked against the id.
        exec(QStringLiteral("INSERT INTO ORDERBUY (ODB_ID, ODB_NUMBER, SUP_ID, PAY_ID, USU_ID, ODB_DATE, ODB_DATEDELIVERY, "
                            "ODB_STATUS, COP_ID, TPT_ID, ODB_VALUETOTGERAL, SYS_DATE) VALUES (:ID, :NUM, 999999, 1, 1, "
                            "CURRENT_DATE, CURRENT_DATE, 'O', 1, 6, :V, CURRENT_DATE)"),
             {{QStringLiteral("ID"), id}, {QStringLiteral("NUM"), QString::number(id)},
              {QStringLiteral("V"), QVariant::fromValue(money(value))}});
        // Returned so that storing and using a voucher can be written as one nested call.
        return id;
    }
    // A customer of the shop (who may pay by card or in instalments) and the salesman.
    void chooseCustomer(int customer)
    {
        // The field is filled first and KeyEntered called second, because the handler judges what
        // the field already holds. The customer comes before the salesman. ASSERT macros need a
        // function returning void, and a failure here leaves this helper, not the calling test.
        ClientDataSet* order = dm->cdsOrderSale;
        order->FieldByName(QStringLiteral("PEO_ID"))->setAsInteger(customer);
        ASSERT_TRUE(done(counter->KeyEntered(PreSaleKey::Customer)));
        order->FieldByName(QStringLiteral("SLM_ID"))->setAsInteger(kSalesman);
        ASSERT_TRUE(done(counter->KeyEntered(PreSaleKey::Salesman)));
    }
    void useVoucher(int id)
    {
        // Same order as for the customer: the id goes into the sale's ODB_ID first, then the
        // Voucher key makes the counter check it.
        dm->cdsOrderSale->FieldByName(QStringLiteral("ODB_ID"))->setAsInteger(id);
        ASSERT_TRUE(done(counter->KeyEntered(PreSaleKey::Voucher)));
    }
};

// Works the payment dialog alone, without a save: first a sequence of refused and accepted
// payments against 33.90 (25.90 + 8.00), then the same method paid twice.
TEST_F(PreSalePostingTest, paymentsCoverTheTotalAndRefuseWhatCannotBePaid)
{
    start();
    ASSERT_TRUE(scan(QStringLiteral("7891000100103")).value.posted);
    ASSERT_TRUE(scan(QStringLiteral("7894900011517")).value.posted);
    PreSalePayment dialog(*dm);
    dialog.SaleTotal = money("33.90");
    dialog.CustomerName = QStringLiteral("CONSUMIDOR FINAL");
    // SaleTotal and CustomerName are set before Show, which proposes the whole total as the amount
    // received.
    ASSERT_TRUE(done(dialog.Show()));
    // The final consumer pays at once only: no term, no card (settled in 30 days).
    EXPECT_EQ(dialog.Received, money("33.90"));

    // The steps run in order on one dialog and build on each other, so they cannot be reordered
    // freely. Method 0 is no payment: it marks the point where the customer changes. After that
    // 20.00 by card leaves 13.90, a second 20.00 by card is refused for passing that balance, and
    // 20.00 in cash closes the sale with 6.10 of change.
    struct Step {
        const char* name;
        int method;
        const char* received;
        bool closes;
        const char* message;
    } steps[] = {
        {"nothing received", kCash, "0", false, "Informe o Valor Recebido!"},
        {"a negative payment", kCash, "-5", false, "Informe o Valor Recebido!"},
        {"term payment for the final consumer", kBillet2, "10", false, "Venda a prazo, informe um cliente válido!"},
        {"card for the final consumer", kCard, "10", false, "Venda a prazo, informe um cliente válido!"},
        {"unknown method", 77, "10", false, "Forma de Pagamento não localizado!"},
        {"a customer of the shop from now on", 0, "0", false, nullptr},
        {"part by card", kCard, "20", false, nullptr},
        {"the card gives no change", kCard, "20", false,
         "O valor recebido [ R$20,00 ] é maior que o saldo devedor [ R$13,90 ]: troco somente em forma de pagamento à vista."},
        {"cash gives change", kCash, "20", true, nullptr},
    };
    // Each pass sets code and amount anew, so a refused step leaves no input behind for the next
    // one.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        if (s.method == 0) {
            dialog.CustomerName = QStringLiteral("ANA PEREIRA");
            continue;
        }
        dialog.PaymentCode = QString::number(s.method);
        dialog.Received = money(s.received);
        // Post has three results here: refused with a message, accepted with false while a balance
        // remains, and accepted with true once the total is covered. Testing ok() together with
        // value keeps the first two apart from the last.
        const OutcomeWith<bool> a = dialog.Post();
        EXPECT_EQ(a.ok() && a.value, s.closes);
        EXPECT_EQ(a.refused(), s.message != nullptr);
        EXPECT_EQ(a.message, s.message ? QString::fromUtf8(s.message) : QString());
    }
    // The sum is what was handed over, 20.00 + 20.00, with the 6.10 of change still in it. The
    // refused steps added nothing, hence two rows.
    EXPECT_EQ(dm->TotalPayments(), money("40"));
    EXPECT_EQ(dialog.ChangePaymentId, int(kCash));
    EXPECT_EQ(dm->cdsOrderSalexPayment->RecordCount(), 2);

    // The same method twice is one row.
    dialog.DeletePayments();
    // Cleared by hand so that the check after the loop proves Post turned it on again.
    dialog.BalanceShown = false;
    for (const char* part : {"10", "10"}) {
        dialog.PaymentCode = QString::number(kCash);
        dialog.Received = money(part);
        const OutcomeWith<bool> paid = dialog.Post();
        EXPECT_TRUE(paid.ok());
        EXPECT_FALSE(paid.value);
        EXPECT_EQ(paid.field, kPaymentsField) << "the payment list takes the next method";
    }
    // Two payments of 10.00 in cash are merged into one row, and the balance counts both: 33.90 -
    // 20.00 = 13.90.
    EXPECT_EQ(dm->cdsOrderSalexPayment->RecordCount(), 1);
    EXPECT_TRUE(dialog.BalanceShown);
    EXPECT_EQ(dialog.Balance, money("13.90"));
}

// Two separate checks: Recompute compares the discount with the sale's total, while the limit of
// each product is applied at Post.
TEST_F(PreSalePostingTest, theDiscountIsCheckedAgainstEachProductsLimitAndTheTotal)
{
    start();
    ASSERT_TRUE(scan(QStringLiteral("7891000100103")).value.posted); // up to 10 %
    // Makes the next scan read "2" as a product code instead of an EAN.
    counter->SetCodeByEan(false);
    ASSERT_TRUE(scan(QStringLiteral("2")).value.posted);               // up to 5
    PreSalePayment dialog(*dm);
    dialog.SaleTotal = money("34.40");
    dialog.Show();
    dialog.Discount = money("40");
    // The discount becomes an amount instead of a percentage. It is entered again after the
    // switch, so the check below works on 40.00 whatever the switch does to the field.
    dialog.SetPercentDiscount(false);
    dialog.Discount = money("40");
    const Outcome tooMuch = dialog.Recompute();
    EXPECT_TRUE(tooMuch.refused());
    EXPECT_EQ(tooMuch.message, QStringLiteral("Valor do Desconto não pode ser maior que o Valor Total!"));
    // A refused discount leaves the total at the undiscounted 25.90 + 8.50.
    EXPECT_EQ(dialog.Total, money("34.40"));

    dialog.SetPercentDiscount(true);
    // 6 % of 34.40 is 2.064, rounded to 2.06, which leaves 32.34. Recompute accepts it although
    // one product allows only 5 %.
    dialog.Discount = money("6");
    ASSERT_TRUE(done(dialog.Recompute()));
    EXPECT_EQ(dialog.Total, money("32.34"));
    dialog.PaymentCode = QString::number(kCash);
    dialog.Received = money("32.34");
    // The payment covers the total exactly, so the discount is the one thing left to refuse. 6 %
    // is within the first product's 10 % but above the second one's 5 %, and the message names
    // that second product.
    const Outcome aboveLimit = dialog.Post();
    EXPECT_TRUE(aboveLimit.refused());
    EXPECT_EQ(aboveLimit.field, QStringLiteral("Discount"));
    EXPECT_EQ(aboveLimit.message, QStringLiteral("[ Desconto maior que o permitido: 5,00 - Descto Praticado: 6,00 ]\r"
                                                 "[ Codigo: 2 - EAN: - FEIJAO CARIOCA 1KG ]"));
    // The limit is checked before the payment is recorded, so the refusal leaves no row to clean
    // up.
    EXPECT_EQ(dm->cdsOrderSalexPayment->RecordCount(), 0);
}

// Follows one sale through all the tables the save writes: the sale, its items, payments,
// receivables and stock movements, and last the state of the screen.
TEST_F(PreSalePostingTest, aPostedPreSaleIsStoredWholeWithTheChangeTakenOnce)
{
    start();
    chooseCustomer(kAna);
    ASSERT_TRUE(scan(QStringLiteral("7891000100103")).value.posted);
    counter->SetCodeByEan(false);
    ASSERT_TRUE(scan(QStringLiteral("2")).value.posted);
    // 25.90 + 8.50 = 34.40: 20.00 on the card in two... one instalment, the rest in
    // cash with 50.00 handed over.
    const OutcomeWith<int> r = checkout({{kCard, "20"}, {kCash, "50"}});
    ASSERT_TRUE(done(r));
    const int id = r.value;
    ASSERT_GT(id, 0);
    // While being keyed, a pre-sale carries a placeholder key. The save has to have replaced it
    // with a real one.
    ASSERT_NE(id, kPreSalePlaceholder);

    // The values are read by position below, so the column order of this SELECT and the indexes
    // must change together.
    const DbResult o = db.query(QStringLiteral("SELECT ODS_NUMBER, ODS_EXPORTED, ODS_QUANTIDY, ODS_VALUETOTUNIT, "
                                               "ODS_VALUEDISCOUNT, ODS_VALUETOTGERAL, ODS_VLRTROCO, ODS_STATUS, TPT_ID, "
                                               "ODS_TIMEPRINT FROM ORDERSALE WHERE ODS_ID = :ID"),
                                byId(id));
    ASSERT_EQ(o.rowCount(), 1);
    // The sale's number is its own key.
    EXPECT_EQ(o.value(0, 0).toInt(), id);
    EXPECT_EQ(o.value(0, 1).toString(), QStringLiteral("N"));
    EXPECT_EQ(money(o.value(0, 2)), money("2"));
    EXPECT_EQ(money(o.value(0, 3)), money("34.40"));
    EXPECT_EQ(money(o.value(0, 4)), Money());
    EXPECT_EQ(money(o.value(0, 5)), money("34.40"));
    // 20.00 + 50.00 handed over, less 34.40, gives 35.60 of change.
    EXPECT_EQ(money(o.value(0, 6)), money("35.60"));
    EXPECT_EQ(o.value(0, 7).toString(), QStringLiteral("O"));
    EXPECT_EQ(o.value(0, 8).toInt(), int(kPreSaleType));
    EXPECT_FALSE(o.value(0, 9).toString().isEmpty());

    EXPECT_EQ(storedCount("ITEMORDERSALE", id), 2);
    EXPECT_EQ(storedCount("ORDERSALEXPAYMENT", id), 2);
    // The payment rows get their keys with the rest of the save, in the order paid.
    const DbResult paid = db.query(QStringLiteral("SELECT PAY_ID FROM ORDERSALEXPAYMENT WHERE ODS_ID = :ID AND OSP_ID > 0 "
                                                  "ORDER BY OSP_ID"),
                                   byId(id));
    ASSERT_EQ(paid.rowCount(), 2);
    EXPECT_EQ(paid.value(0, 0).toInt(), int(kCard));
    EXPECT_EQ(paid.value(1, 0).toInt(), int(kCash));
    // The card's title and the cash one, less the change: together the sale's total.
    const DbResult acr = db.query(QStringLiteral("SELECT PAY_ID, ACR_VALUE, ACR_VALUEDISCOUNT, ACR_DATEPAYMENT, ACR_NUMBERPARC "
                                                 "FROM ACCOUNTRECEIVABLE WHERE ODS_ID = :ID ORDER BY PAY_ID"),
                                  byId(id));
    ASSERT_EQ(acr.rowCount(), 2);
    // Sorted by PAY_ID, not by the order paid, so cash comes first here although the card was paid
    // first.
    EXPECT_EQ(acr.value(0, 0).toInt(), int(kCash));
    // The 50.00 in cash less 35.60 of change. With the card's 20.00 this makes 34.40, so the
    // change came off the cash row alone.
    EXPECT_EQ(money(acr.value(0, 1)), money("14.40"));
    EXPECT_FALSE(acr.value(0, 3).isNull()) << "cash is paid at once";
    EXPECT_EQ(acr.value(1, 0).toInt(), int(kCard));
    EXPECT_EQ(money(acr.value(1, 1)), money("20"));
    // 0.60 on 20.00 is 3 %. It is kept in its own column and the title's value stays at 20.00.
    EXPECT_EQ(money(acr.value(1, 2)), money("0.60")) << "card fee";
    EXPECT_TRUE(acr.value(1, 3).isNull()) << "the card pays in 30 days";
    EXPECT_EQ(money(acr.value(0, 1)) + money(acr.value(1, 1)), money("34.40"));

    const DbResult stock = db.query(QStringLiteral("SELECT PRD_ID, PRS_QTDE, PRS_DC FROM PRODUCTXSTOCK WHERE ODS_ID = :ID "
                                                   "ORDER BY PRD_ID"),
                                    byId(id));
    ASSERT_EQ(stock.rowCount(), 2);
    // A sale is stored as a negative quantity, one movement for each item sold.
    EXPECT_EQ(money(stock.value(0, 1)), money("-1"));
    EXPECT_EQ(stock.value(0, 2).toString(), QStringLiteral("D"));

    // The screen shows the saved pre-sale, ready to reprint.
    EXPECT_FALSE(counter->Keying());
    EXPECT_TRUE(counter->Screen().printVisible);
    EXPECT_FALSE(counter->ItemEntryEnabled());
    // The display begins with the new id padded with zeros to ten digits.
    EXPECT_TRUE(counter->Screen().commandText.startsWith(QStringLiteral("%1").arg(id, 10, 10, QLatin1Char('0'))));
    EXPECT_EQ(r.field, kPreSaleNumberField) << "the number takes the keying";
}

// Uses prices whose rounded shares do not add up to the discount, then checks that items, sale and
// receivables still agree to the centavo.
TEST_F(PreSalePostingTest, theDiscountSpreadAddsUpSoItemsAndReceivablesAgree)
{
    start();
    chooseCustomer(kAna);
    for (const char* code : {"1", "8", "8", "7"}) {
        counter->SetCodeByEan(false);
        ASSERT_TRUE(scan(QString::fromLatin1(code)).value.posted) << code;
    }
    // 25.90 + 3.33 + 3.33 + 8.00 = 40.56; a fixed 3.00 off is 7.40 %, whose shares
    // 1.92 + 0.25 + 0.25 + 0.59 pass the discount by a centavo.
    const OutcomeWith<int> r = checkout({{kBillet2, "37.56"}}, "3", false);
    ASSERT_TRUE(done(r));
    const int id = r.value;
    EXPECT_EQ(column("SELECT ODS_VALUEDISCOUNT FROM ORDERSALE WHERE ODS_ID = :ID", id), money("3"));
    EXPECT_EQ(column("SELECT ODS_VALUETOTGERAL FROM ORDERSALE WHERE ODS_ID = :ID", id), money("37.56"));
    EXPECT_EQ(column("SELECT SUM(IOS_VALUEDISCOUNT) FROM ITEMORDERSALE WHERE ODS_ID = :ID", id), money("3"));
    // Product 7 was keyed last, so it takes what is left: 3.00 - 1.92 - 0.25 - 0.25 = 0.58, not
    // its own rounded share of 0.59.
    EXPECT_EQ(column("SELECT IOS_VALUEDISCOUNT FROM ITEMORDERSALE WHERE ODS_ID = :ID AND PRD_ID = 7", id), money("0.58"));
    EXPECT_EQ(column("SELECT SUM(IOS_VALUETOT) FROM ITEMORDERSALE WHERE ODS_ID = :ID", id), money("37.56"));
    EXPECT_EQ(column("SELECT SUM(ACR_VALUE) FROM ACCOUNTRECEIVABLE WHERE ODS_ID = :ID", id), money("37.56"));
    // The single payment row becomes two titles, because this method is paid in two instalments.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ACCOUNTRECEIVABLE WHERE ODS_ID = :ID"), byId(id)), 2);

    // The quantities stay as keyed, never worked back from the discounted totals.
    for (const PreSaleGridRow& row : counter->GridRows())
        EXPECT_EQ(row.quantity, QStringLiteral("1,00")) << row.description.toStdString();
    EXPECT_EQ(column("SELECT SUM(IOS_QUANTIDY) FROM ITEMORDERSALE WHERE ODS_ID = :ID", id), money("4"));
    // Read back, each share is still an amount off its item, whatever its product's kind.
    ASSERT_TRUE(counter->LoadPreSale(id));
    // item() follows the cursor, so the loop steps through the data set itself. For each row, the
    // total shown after loading must equal the stored one.
    for (dm->cdsItemOrderSale->First(); !dm->cdsItemOrderSale->Eof(); dm->cdsItemOrderSale->Next())
        EXPECT_EQ(FieldMoney(item("VALUETOTITEM")), FieldMoney(item("IOS_VALUETOT"))) << item("PRD_ID")->asInteger();
}

// One product reaches its promotion quantity while valid, the other has an expired promotion, so a
// single sale shows both outcomes.
TEST_F(PreSalePostingTest, promotionPricesTakeEffectFromTheirQuantityAndOnlyWhileValid)
{
    start();
    // With quantity entry on, a scan finds the product but does not post it. That is why these
    // scans check found, and the item is posted by PostItem after the quantity is filled.
    counter->EnableQuantity();
    ASSERT_TRUE(scan(QStringLiteral("7894900011517")).value.found);
    item("IOS_QUANTIDY")->setAsMoney(money("3"));
    ASSERT_TRUE(done(counter->PostItem()));
    ASSERT_TRUE(scan(QStringLiteral("7891000300305")).value.found); // its promotion ended yesterday
    item("IOS_QUANTIDY")->setAsMoney(money("2"));
    ASSERT_TRUE(done(counter->PostItem()));

    PreSalePosting posting(*counter);
    // The order at F8: Prepare checks the pre-sale and gives the amount to pay, the dialog
    // collects it, and Complete saves with that dialog.
    const OutcomeWith<PreSaleCheckout> p = posting.Prepare();
    ASSERT_TRUE(done(p));
    ASSERT_TRUE(p.value.needsPayment);
    // With a promotion in the sale the discount can no longer be changed in the payment dialog.
    EXPECT_TRUE(p.value.discountLocked);
    // 3 x 6.50 + 2 x 15.00
    EXPECT_EQ(p.value.saleTotal, money("49.50"));
    PreSalePayment dialog(*dm);
    dialog.SaleTotal = p.value.saleTotal;
    dialog.Show();
    // Received is not set, since Show has already proposed the whole total. Post therefore closes
    // the sale at the first payment.
    dialog.PaymentCode = QString::number(kCash);
    ASSERT_TRUE(dialog.Post().value);
    const OutcomeWith<int> r = posting.Complete(&dialog);
    ASSERT_TRUE(done(r));
    // The promotion is stored as a discount: 3 x (8.00 - 6.50) = 4.50. The expired one contributes
    // nothing.
    EXPECT_EQ(column("SELECT ODS_VALUEDISCOUNT FROM ORDERSALE WHERE ODS_ID = :ID", r.value), money("4.50"));
    EXPECT_EQ(column("SELECT ODS_VALUETOTGERAL FROM ORDERSALE WHERE ODS_ID = :ID", r.value), money("49.50"));
    const DbResult items = db.query(QStringLiteral("SELECT PRD_ID, IOS_VALUEUNIT, IOS_OFFER, IOS_VALUETOT FROM ITEMORDERSALE "
                                                   "WHERE ODS_ID = :ID ORDER BY PRD_ID"),
                                    byId(r.value));
    ASSERT_EQ(items.rowCount(), 2);
    EXPECT_EQ(money(items.value(0, 1)), money("6.50"));
    EXPECT_EQ(items.value(0, 2).toString(), QStringLiteral("S"));
    EXPECT_EQ(money(items.value(0, 3)), money("19.50")) << "the item's total follows its promotion price";
    EXPECT_EQ(money(items.value(1, 1)), money("15"));
    // Compared without padding, so the check does not depend on how the column fills up its width.
    EXPECT_EQ(items.value(1, 2).toString().trimmed(), QStringLiteral("N"));
}

// Regression: F8, Esc in the payment dialog and F8 again took the promotion's saving
// off a second time (three sodas paid with 19.50 were stored as 15.00 with 4.50 of
// change and 15.00 of receivables).
TEST_F(PreSalePostingTest, aDroppedPaymentLeavesThePromotionToBeTakenOnceAtTheNextF8)
{
    start();
    counter->EnableQuantity();
    ASSERT_TRUE(scan(QStringLiteral("7894900011517")).value.found);
    item("IOS_QUANTIDY")->setAsMoney(money("3"));
    ASSERT_TRUE(done(counter->PostItem()));
    // Each pass is one F8 followed by Esc, with a PreSalePosting of its own. The pre-sale itself
    // stays in the counter between passes, so a saving that was not undone would show up as a
    // lower saleTotal in the second pass.
    for (int f8 = 1; f8 <= 2; ++f8) {
        PreSalePosting posting(*counter);
        const OutcomeWith<PreSaleCheckout> p = posting.Prepare();
        ASSERT_TRUE(done(p));
        EXPECT_EQ(p.value.saleTotal, money("19.50")) << "F8 number " << f8;
        // Prepare has already applied the promotion, so a dropped payment has to go through
        // PaymentCancelled to take it back before the next F8.
        ASSERT_TRUE(done(posting.PaymentCancelled()));
    }
    const OutcomeWith<int> r = checkout({{kCash, "19.50"}});
    ASSERT_TRUE(done(r));
    // The gross value stays at 3 x 8.00 and the saving is recorded beside it: 24.00 - 4.50 =
    // 19.50.
    EXPECT_EQ(column("SELECT ODS_VALUETOTUNIT FROM ORDERSALE WHERE ODS_ID = :ID", r.value), money("24"));
    EXPECT_EQ(column("SELECT ODS_VALUEDISCOUNT FROM ORDERSALE WHERE ODS_ID = :ID", r.value), money("4.50"));
    EXPECT_EQ(column("SELECT ODS_VALUETOTGERAL FROM ORDERSALE WHERE ODS_ID = :ID", r.value), money("19.50"));
    // Paying exactly 19.50 must leave no change. Had the saving been taken twice, the total would
    // be 15.00 and the change 4.50.
    EXPECT_EQ(column("SELECT ODS_VLRTROCO FROM ORDERSALE WHERE ODS_ID = :ID", r.value), Money());
    EXPECT_EQ(column("SELECT SUM(ACR_VALUE) FROM ACCOUNTRECEIVABLE WHERE ODS_ID = :ID", r.value), money("19.50"));
    EXPECT_EQ(column("SELECT IOS_VALUEUNIT FROM ITEMORDERSALE WHERE ODS_ID = :ID", r.value), money("6.50"));
}

// Regression: after a refused save the "Total" kept the failed save's value and no
// longer followed the items, and the next F8 charged it (with the refused save's
// discount spread over the items once more).
TEST_F(PreSalePostingTest, aRefusedSaveLeavesThePreSaleAsKeyedForTheNextF8)
{
    start();
    chooseCustomer(kAna);
    ASSERT_TRUE(scan(QStringLiteral("7891000100103")).value.posted);
    // A fixed 2.00 off 25.90 paid with a centavo in two instalments: refused.
    const Outcome refused = checkout({{kCash, "23.89"}, {kBillet2, "0.01"}}, "2", false);
    // The payments themselves are right, 23.89 + 0.01 = 25.90 - 2.00. What gets refused is
    // splitting one centavo into two instalments, so the failure comes after the discount has been
    // worked out.
    ASSERT_TRUE(refused.refused()) << refused.text().toStdString();
    EXPECT_EQ(refused.message,
              QStringLiteral("O valor R$0,01 não pode ser dividido em 2 parcelas: cada parcela deve ser de no mínimo R$0,01!"));
    EXPECT_TRUE(counter->Keying());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ORDERSALE")), 0);
    EXPECT_EQ(FieldMoney(item("IOS_VALUEDISCOUNT")), Money()) << "the refused save's discount is not kept";
    // The full price again, not the 23.90 of the refused save.
    EXPECT_EQ(counter->Totalize().total, money("25.90"));

    counter->SetCodeByEan(false);
    // NewPreSale does not discard the item already keyed: after product 2 is added the total is
    // 25.90 + 8.50.
    ASSERT_TRUE(done(counter->NewPreSale()));
    ASSERT_TRUE(scan(QStringLiteral("2")).value.posted);
    EXPECT_EQ(counter->Totalize().total, money("34.40")) << "the total follows the items again";
    const OutcomeWith<int> r = checkout({{kCash, "34.40"}});
    ASSERT_TRUE(done(r));
    EXPECT_EQ(column("SELECT ODS_VALUETOTGERAL FROM ORDERSALE WHERE ODS_ID = :ID", r.value), money("34.40"));
    // The refused save's 2.00 must be gone from both the sale and its items.
    EXPECT_EQ(column("SELECT ODS_VALUEDISCOUNT FROM ORDERSALE WHERE ODS_ID = :ID", r.value), Money());
    EXPECT_EQ(column("SELECT SUM(IOS_VALUEDISCOUNT) FROM ITEMORDERSALE WHERE ODS_ID = :ID", r.value), Money());
    // One payment of 34.40 and nothing more, so the two payments of the refused attempt were
    // dropped as well.
    EXPECT_EQ(column("SELECT SUM(OSP_VALUEBUY) FROM ORDERSALEXPAYMENT WHERE ODS_ID = :ID", r.value), money("34.40"));
    EXPECT_EQ(column("SELECT SUM(ACR_VALUE) FROM ACCOUNTRECEIVABLE WHERE ODS_ID = :ID", r.value), money("34.40"));
    EXPECT_EQ(column("SELECT ODS_VLRTROCO FROM ORDERSALE WHERE ODS_ID = :ID", r.value), Money());
}

// The voucher's 50.00 is above the 25.90 of the sale, so the payment dialog is skipped altogether.
TEST_F(PreSalePostingTest, aVoucherThatCoversTheSaleNeedsNoPayment)
{
    start();
    useVoucher(voucher(301, "50"));
    ASSERT_TRUE(scan(QStringLiteral("7891000100103")).value.posted);
    PreSalePosting posting(*counter);
    const OutcomeWith<PreSaleCheckout> p = posting.Prepare();
    ASSERT_TRUE(done(p));
    EXPECT_FALSE(p.value.needsPayment);
    // Null stands for no payment dialog, which is how Complete is called when Prepare said no
    // payment is needed.
    const OutcomeWith<int> r = posting.Complete(nullptr);
    ASSERT_TRUE(done(r));
    // The total stops at zero. The 24.10 of the voucher that the sale did not use does not turn it
    // negative.
    EXPECT_EQ(column("SELECT ODS_VALUETOTGERAL FROM ORDERSALE WHERE ODS_ID = :ID", r.value), Money());
    // The sale keeps the voucher's id, which ties the voucher to the sale that used it.
    EXPECT_EQ(value(QStringLiteral("SELECT ODB_ID FROM ORDERSALE WHERE ODS_ID = :ID"), byId(r.value)).toInt(), 301);
    EXPECT_EQ(storedCount("ORDERSALEXPAYMENT", r.value), 0);
    EXPECT_EQ(storedCount("ACCOUNTRECEIVABLE", r.value), 0);
}

TEST_F(PreSalePostingTest, aVoucherIsCheckedAgainInsideTheSaveSoTwoSalesCannotUseIt)
{
    // Stored before either screen keys it, so both accept it while it is still free. The conflict
    // can then show only when the saves meet.
    voucher(302, "10");
    start();
    useVoucher(302);
    ASSERT_TRUE(scan(QStringLiteral("7891000100103")).value.posted);

    // A second screen keys another pre-sale with the same voucher meanwhile.
    DbConnection other(ScratchDbParams(path));
    // Has its own connection, data sets and counter, so it shares nothing with the first screen
    // but the database.
    TDmOrderSale otherSale(other);
    TDmOrderBuy otherBuy(other);
    PreSaleCounter second(otherSale, otherBuy, {1, QStringLiteral("MARIA")});
    ASSERT_TRUE(done(second.NewPreSale()));
    otherSale.cdsOrderSale->FieldByName(QStringLiteral("ODB_ID"))->setAsInteger(302);
    ASSERT_TRUE(done(second.KeyEntered(PreSaleKey::Voucher)));
    ASSERT_TRUE(second.EnterCode(QStringLiteral("7894900011517")).value.posted);
    PreSalePosting secondPosting(second);
    // 8.00 is covered by the 10.00 voucher, so this sale completes without a payment and uses up
    // the voucher first.
    ASSERT_FALSE(secondPosting.Prepare().value.needsPayment);
    ASSERT_TRUE(done(secondPosting.Complete(nullptr)));

    // 25.90 less the voucher's 10.00 leaves 15.90. The amount is right, so the voucher is the
    // reason for the refusal.
    const Outcome r = checkout({{kCash, "15.90"}});
    EXPECT_TRUE(r.refused());
    EXPECT_EQ(r.field, QStringLiteral("ODB_ID"));
    EXPECT_EQ(r.message, QStringLiteral("O vale troca Nro [ 302 ] já foi utilizado em outra venda!"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ORDERSALE WHERE ODB_ID = 302")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ORDERSALEXPAYMENT")), 0) << "nothing half-saved";
    EXPECT_TRUE(counter->Keying()) << "the pre-sale stays on screen";
}

// Calls the claim directly with two open transactions, a state that complete saves run one after
// the other would not reach.
TEST_F(PreSalePostingTest, aVoucherHeldByAnotherSavesTransactionIsRefusedAtOnce)
{
    voucher(303, "10");
    DbConnection a(ScratchDbParams(path));
    DbConnection b(ScratchDbParams(path));
    DbTransaction first = a.begin();
    ClaimExchangeVoucher(a, first, 303, 1);
    DbTransactionOptions noWait;
    // Zero means not waiting for the lock. Both transactions live in this one thread, so a wait
    // could not be ended by the first one finishing.
    noWait.lockTimeoutSeconds = 0;
    DbTransaction second = b.begin(noWait);
    EXPECT_THROW(ClaimExchangeVoucher(b, second, 303, 2), ExchangeVoucherRefused);
    // The losing transaction ends first, then the holder. The third claim starts on a fresh
    // transaction, which shows that the rollback released the voucher.
    second.rollback();
    first.rollback();
    DbTransaction third = b.begin(noWait);
    EXPECT_NO_THROW(ClaimExchangeVoucher(b, third, 303, 2)) << "free again once the first save ended";
}

// The cash day is closed after the pre-sale was started and an item posted, so the check made at
// the start cannot catch it.
TEST_F(PreSalePostingTest, theCashDayIsAskedAgainAtTheSave)
{
    start();
    ASSERT_TRUE(scan(QStringLiteral("7891000100103")).value.posted);
    exec(QStringLiteral("INSERT INTO CLOSINGCASH (CLC_ID, CLC_SYSDATE, CLC_VALUE, CLC_TYPE) VALUES (1, CURRENT_DATE, 0, 'Z')"));
    const Outcome r = checkout({{kCash, "25.90"}});
    EXPECT_TRUE(r.refused());
    // Only the beginning is compared, because the rest of the message depends on the day the test
    // runs.
    EXPECT_TRUE(r.message.startsWith(QStringLiteral("Caixa do dia [ "))) << r.text().toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ORDERSALE")), 0);
    EXPECT_TRUE(counter->Keying());
}

// Regression: a failure while F8 checks what was keyed reached the day log only, and
// the screen went on as if nothing had been pressed.
TEST_F(PreSalePostingTest, aFailureBeforeThePaymentIsReportedAndLogged)
{
    start();
    ASSERT_TRUE(scan(QStringLiteral("7891000100103")).value.posted);
    db.close(); // the cash day cannot be asked any more
    PreSalePosting posting(*counter);
    const Outcome r = posting.Prepare();
    // A failure, not a refusal: nothing keyed was wrong, the check itself could not be carried
    // out.
    EXPECT_TRUE(r.failed());
    EXPECT_TRUE(r.message.startsWith(QStringLiteral("Erro ao executar a operação: "))) << r.text().toStdString();
    // Exactly one line, so the failure is neither lost nor logged twice on its way up.
    EXPECT_EQ(dayLog.lines().filter(QStringLiteral("Erro ao Executar btnPostClick: ")).size(), 1)
        << dayLog.lines().join(QLatin1Char('|')).toStdString();
}

TEST_F(PreSalePostingTest, aRefusedApplyStoresNothingAndKeepsTheScreen)
{
    start();
    ASSERT_TRUE(scan(QStringLiteral("7891000100103")).value.posted);
    ASSERT_TRUE(scan(QStringLiteral("7894900011517")).value.posted);
    // The second item's product vanishes: its row is refused by the database.
    ClientDataSet* items = dm->cdsItemOrderSale;
    // Cancel drops any row still being keyed. Last may then land on the placeholder row of the
    // next entry, so the cursor steps back to the last real item before editing it.
    items->Cancel();
    items->Last();
    if (items->FieldByName(QStringLiteral("IOS_ID"))->asInteger() == kPreSalePlaceholder)
        items->Prior();
    items->Edit();
    items->FieldByName(QStringLiteral("PRD_ID"))->setAsInteger(4242);
    items->Post();
    const Outcome r = checkout({{kCash, "50"}});
    // Counts as failed rather than refused, since the error comes from the database while the rows
    // are being applied.
    EXPECT_TRUE(r.failed());
    EXPECT_EQ(r.message, QStringLiteral("Erro ao grava registro"));
    for (const char* table : {"ORDERSALE", "ITEMORDERSALE", "ORDERSALEXPAYMENT", "ACCOUNTRECEIVABLE"})
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QString::fromLatin1(table))), 0) << table;
    // Movements tied to a sale are the ones with an ODS_ID. Stock rows without one do not count
    // here.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PRODUCTXSTOCK WHERE ODS_ID IS NOT NULL")), 0);
    EXPECT_TRUE(counter->Keying());
    // The payment keyed for the failed save is still in the data set, while its table holds no
    // row.
    EXPECT_EQ(dm->cdsOrderSalexPayment->RecordCount(), 1);
}

} // namespace
