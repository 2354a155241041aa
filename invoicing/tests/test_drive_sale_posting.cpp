// "Gravar" of a sales invoice on a seeded shop: what a saved invoice stores (header
// totals, instalments, receivables, stock debits), the checks in their order with the
// invoice left as it was, the header discount, a second save, the credit limit, and
// a failure after the apply's statements that leaves nothing stored.

#include "invoicing/DriveSaleHeader.h"
#include "invoicing/InvoiceReturnKeys.h"
#include "invoicing/tests/InvoiceFixture.h"
#include "platform/base/TivraError.h"
#include "platform/testsupport/QtTestPrinters.h"
#include "sales/TDmOrderSale.h"

#include <QStringList>

using namespace invoicetest;

namespace {

// Keys invoices through the fixture's newInvoice, addItem and header, saves them with post and
// compares what reached the tables with amounts worked out by hand. The helpers turn instalments
// and receivables into short texts, so a whole payment plan is compared in one line. Refusal tests
// look at two things besides the message: the data module is still editing and no invoice was
// stored. Tests that change a saved invoice follow a fixed order: reload, Edit on the data set,
// form.beginEdit, then post.
class PostingTest : public InvoiceFixture
{
protected:
    // Writes each instalment as number:value@days, for example "2:27.73@60". Due dates are counted
    // from today, so the expected texts hold on whatever day the tests run.
    QStringList instalments(int id)
    {
        const DbResult r = db.query(QStringLiteral("SELECT DSP_PARCEL, DSP_VALUEBUY, DSP_DATEVENCTO FROM DRIVESALEXPAYMENT "
                                                   "WHERE DVS_ID = :ID ORDER BY DSP_PARCEL"),
                                    {{QStringLiteral("ID"), id}});
        QStringList out;
        for (int i = 0; i < r.rowCount(); ++i)
            out << r.value(i, 0).toString() + QLatin1Char(':') + money(r.value(i, 1)).toPlain(2) + QLatin1Char('@') +
                       QString::number(QDate::currentDate().daysTo(r.value(i, 2).toDate()));
        return out;
    }
    // Leaves out titles tied to an order or a counter sale, so the list holds those the invoice
    // raised itself. A title with a payment date gets " paid " and the amount settled, as in
    // "1/1:100.00@0 paid 100.00".
    QStringList receivables(int id)
    {
        const DbResult r = db.query(QStringLiteral("SELECT ACR_NUMBERPARC, ACR_VALUE, ACR_DATEVENCTO, ACR_DATEPAYMENT, "
                                                   "ACR_VALUEDOWNLOADED FROM ACCOUNTRECEIVABLE WHERE DVS_ID = :ID "
                                                   "AND ODS_ID IS NULL AND POS_ID IS NULL ORDER BY ACR_ID"),
                                    {{QStringLiteral("ID"), id}});
        QStringList out;
        for (int i = 0; i < r.rowCount(); ++i)
            out << r.value(i, 0).toString().trimmed() + QLatin1Char(':') + money(r.value(i, 1)).toPlain(2) +
                       QLatin1Char('@') + QString::number(QDate::currentDate().daysTo(r.value(i, 2).toDate())) +
                       (r.isNull(i, 3) ? QString() : QStringLiteral(" paid ") + money(r.value(i, 4)).toPlain(2));
        return out;
    }
    // The column name becomes part of the SQL text and must therefore be a literal from the tests;
    // the id is bound.
    Money stored(const char* column, int id)
    {
        return money(value(QStringLiteral("SELECT %1 FROM DRIVESALE WHERE DVS_ID = :ID").arg(QLatin1String(column)),
                           {{QStringLiteral("ID"), id}}));
    }
    // Skips the ids 50, 900 and 901, so that zero means the test itself stored no invoice.
    int invoices() { return count(QStringLiteral("SELECT COUNT(*) FROM DRIVESALE WHERE DVS_ID NOT IN (50, 900, 901)")); }
};

TEST_F(PostingTest, AGoodsInvoiceStoresItsTotalsItemsStockAndTitles)
{
    newInvoice(kSale, kAna, kBillet3);
    ASSERT_TRUE(done(addItem(kRice, "2")));
    ASSERT_TRUE(done(addItem(kBeans, "3", "", "1.50")));
    header("DVS_VALUEFRETE")->setAsMoney(money("5"));
    const OutcomeWith<int> saved = post();
    ASSERT_TRUE(done(saved));
    const int id = saved.value;
    ASSERT_GT(id, 0);
    // The invoice is keyed under a provisional key, and saving has to replace it with one of its
    // own.
    EXPECT_NE(id, TDmDriveSale::kNewInvoiceKey);
    EXPECT_FALSE(dm->Editing());
    // 51.80 + 25.50, IPI of the beans 2.40, freight 5.00, the beans' 1.50 off.
    EXPECT_EQ(stored("DVS_VALUETOTUNIT", id), money("77.30"));
    EXPECT_EQ(stored("DVS_VALUEIPI", id), money("2.40"));
    EXPECT_EQ(stored("DVS_VALUEDISCOUNT", id), money("1.50"));
    EXPECT_EQ(stored("DVS_VALUETOTGERAL", id), money("83.20"));
    // The base is the goods less the discount, 77.30 - 1.50 = 75.80, without IPI or freight. The
    // ICMS below equals 18 % of it, 13.644, to the cent.
    EXPECT_EQ(stored("DVS_VALUEBASECALC", id), money("75.80"));
    EXPECT_EQ(stored("DVS_VALUEICMS", id), money("13.64"));
    EXPECT_EQ(stored("DVS_QUANTIDY", id), money("5"));
    // Two rice bags of 5 kg and three bean bags of 1 kg.
    EXPECT_EQ(stored("DVS_PESOKLG", id), money("13"));
    EXPECT_EQ(value(QStringLiteral("SELECT DVS_SERIE FROM DRIVESALE WHERE DVS_ID = :ID"), {{QStringLiteral("ID"), id}}).toString(),
              QStringLiteral("1"));
    EXPECT_EQ(rows("ITEMDRIVESALE", id), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ITEMDRIVESALE WHERE DVS_ID = :ID AND IDS_ID = 999999"),
                    {{QStringLiteral("ID"), id}}),
              0);
    // 83.20 in three, 30 days apart from the first due date 30 days ahead.
    EXPECT_EQ(instalments(id), (QStringList{"1:27.73@30", "2:27.73@60", "3:27.74@90"}));
    EXPECT_EQ(receivables(id), (QStringList{"1/3:27.73@30", "2/3:27.73@60", "3/3:27.74@90"}));
    // The stock debits, and the terminals' copies of those products dropped.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PRODUCTXSTOCK WHERE DVS_ID = :ID AND PRS_DC = 'D' AND "
                                   "PRS_STATUS = 'A'"),
                    {{QStringLiteral("ID"), id}}),
              2);
    EXPECT_EQ(money(value(QStringLiteral("SELECT SUM(PRS_QTDE) FROM PRODUCTXSTOCK WHERE PRD_ID = 1 AND PRS_STATUS = 'A'"))),
              money("8"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PRODUCTXTERMINAL")), 0);

    // Reads the saved invoice back through the data module, which shows that the stored rows also
    // open as a complete invoice and not just that the columns are right.
    reload(id);
    ASSERT_TRUE(dm->HasInvoice());
    EXPECT_EQ(header("PEO_NAME")->asString(), QStringLiteral("ANA PEREIRA"));
    EXPECT_EQ(dm->cdsItemDriveSale->RecordCount(), 2);
    EXPECT_EQ(dm->cdsDriveSalexPayment->RecordCount(), 3);
    // The items' total is the goods value before IPI and discount, the same 77.30 as in the
    // header.
    EXPECT_EQ(FieldMoney(dm->cdsItemDriveSale->FieldByName(QStringLiteral("TOTITEMGERAL"))), money("77.30"));
}

TEST_F(PostingTest, InstalmentsAddUpToTheTotalAndTitlesCarryInterestAndTheirNumbering)
{
    struct Case {
        const char* name;
        int payment;
        const char* unit;
        QStringList instalments;
        QStringList receivables;
    };
    // Interest is added to each title and rounded there: 33.33 x 1.02 = 33.9966 and 33.34 x 1.02 =
    // 34.0068 both give 34.00. The instalments keep the plain values and still add up to 100.00. A
    // payment form without instalments yields one title numbered "1/0".
    const Case cases[] = {
        {"100.00 in three", kBillet3, "100", {"1:33.33@30", "2:33.33@60", "3:33.34@90"},
         {"1/3:33.33@30", "2/3:33.33@60", "3/3:33.34@90"}},
        {"with 2 % interest on the titles", kCredit3, "100", {"1:33.33@30", "2:33.33@60", "3:33.34@90"},
         {"1/3:34.00@30", "2/3:34.00@60", "3/3:34.00@90"}},
        {"due today is settled at once", kCash, "100", {"1:100.00@0"}, {"1/1:100.00@0 paid 100.00"}},
        {"no instalments: one of the whole total", kNoInstalments, "100", {"1:100.00@0"}, {"1/0:100.00@0 paid 100.00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case on a newly seeded shop, so that titles left open by one case cannot
        // weigh on the customer's credit in the next.
        TearDown();
        SetUp();
        newInvoice(kSale, kAna, c.payment);
        ASSERT_TRUE(done(addItem(kTv, "1", c.unit)));
        const OutcomeWith<int> saved = post();
        ASSERT_TRUE(done(saved));
        EXPECT_EQ(instalments(saved.value), c.instalments);
        EXPECT_EQ(receivables(saved.value), c.receivables);
    }
}

TEST_F(PostingTest, ATotalTooSmallForItsInstalmentsIsRefused)
{
    newInvoice(kSale, kAna, kBillet3);
    // Two cents cannot give three instalments at least one cent each, so the save is refused
    // instead of storing an instalment of zero.
    ASSERT_TRUE(done(addItem(kTv, "1", "0.02")));
    const OutcomeWith<int> saved = post();
    EXPECT_TRUE(saved.refused());
    EXPECT_EQ(saved.message, QStringLiteral("O valor da nota (R$ 0,02) não pode ser dividido em 3 parcelas!"));
    // The invoice stays in edit, so the user can change the payment or the items and save again.
    EXPECT_TRUE(dm->Editing());
    EXPECT_EQ(invoices(), 0);
}

TEST_F(PostingTest, TheChecksRefuseInTheirOrderAndStoreNothing)
{
    // An active link of the invoice, not yet stored, with the values it shows.
    const auto addLink = [this](std::initializer_list<std::pair<const char*, int>> values) {
        // Fills the link in the data set alone; -1 is a provisional key until the row is saved.
        // The caller names the columns, so one helper serves both order and counter-sale links.
        ClientDataSet* links = dm->cdsDrivexOrderxPoint;
        links->Append();
        links->FieldByName(QStringLiteral("DOP_ID"))->setAsInteger(-1);
        links->FieldByName(QStringLiteral("DOP_STATUS"))->setAsString(QStringLiteral("A"));
        for (const auto& [column, value] : values)
            links->FieldByName(QString::fromLatin1(column))->setAsInteger(value);
        links->Post();
    };
    struct Case {
        const char* name;
        std::function<void()> setUp;
        const char* field;
        const char* message;
    };
    // Each case starts from the same valid invoice, two rice bags for 51.80 paid in cash, and
    // spoils one thing. The first link carries the same payment form as the invoice, so that the
    // state is what fails; the second differs in the payment form. The discount of 60 is refused
    // because it exceeds 51.80.
    const Case cases[] = {
        {"a link whose customer lives in another state",
         [this, addLink] {
             addLink({{"ODS_ID", kOrder}, {"PGTO_ODS", kCash}});
             header("UFPEOPLE")->setAsString(QStringLiteral("SP"));
         },
         "PEO_ID", "NF-e não permitida, UF do cliente do pedido diferente da UF do cliente da NF-e"},
        {"a link paid otherwise",
         [addLink] {
             addLink({{"POS_ID", kCounterSaleBillet}, {"PST_ID", kSaleTerminal}, {"PGTO_POS", kBillet3}});
         },
         "PAY_ID", "A Forma de Pagto da Nota não pode ser diferente da Forma de Pagto do(s) Cupom Fiscal!"},
        {"a closed cash day",
         [this] {
             exec(QStringLiteral("INSERT INTO CLOSINGCASH (CLC_ID, CLC_SYSDATE, CLC_VALUE, CLC_TYPE) "
                                   "VALUES (1, CURRENT_DATE, 10, 'F')"));
         },
         "DVS_DATE", nullptr},
        {"a customer without postal code",
         [this] {
             header("PEO_ID")->setAsInteger(kDiego);
         },
         "PEO_ID", "O Campo cep do cliente deve ser preenchido no cadastro do cliente!"},
        {"no salesman", [this] { header("SLM_ID")->clear(); }, "SLM_ID",
         "O Campo Vendedor deve ser preenchida!"},
        {"a customer with two delivery addresses and none chosen",
         [this] { header("PEO_ID")->setAsInteger(kBruno); }, "PPD_ID",
         "O Campo Endereço de Entrega deve ser preenchido!"},
        {"prepaid freight without a carrier", [this] { header("DVS_PREPAID")->setAsString(QStringLiteral("S")); },
         "TPR_ID", "O Transporte é inválido"},
        {"a discount above the items",
         [this] { header("DVS_VALUEDISCOUNT")->setAsMoney(money("60")); }, "discountValue",
         "O Valor de Desconto não pode ultrapassar o Valor Total!"},
        {"items without NCM",
         [this] {
             // A product without NCM is already turned away when it is added. To reach the check
             // made on saving, the beans get an NCM of zeros, which adding accepts and saving
             // refuses.
             EXPECT_FALSE(addItem(kNoNcm, "1").ok());
             exec(QStringLiteral("UPDATE PRODUCT SET PRD_NCM = '00000000' WHERE PRD_ID = 2"));
             ASSERT_TRUE(done(addItem(kBeans, "1")));
         },
         "items", "Verifique o NCM do(s) produto(s) com o código[ 2]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        newInvoice(kSale, kAna, kCash);
        ASSERT_TRUE(done(addItem(kRice, "2")));
        c.setUp();
        const OutcomeWith<int> saved = post();
        EXPECT_TRUE(saved.refused()) << saved.text().toStdString();
        EXPECT_EQ(saved.field, QString::fromLatin1(c.field));
        // The closed-day message contains today's date and cannot be a constant in the table, so
        // its case holds a null pointer and the text is built here.
        if (c.message)
            EXPECT_EQ(saved.message, QString::fromUtf8(c.message));
        else
            EXPECT_EQ(saved.message, QStringLiteral("Caixa do dia [ %1 ] já fechado!")
                                         .arg(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"))));
        // After each refusal the keyed invoice is still being edited and no row has been stored.
        EXPECT_TRUE(dm->Editing());
        EXPECT_EQ(invoices(), 0);
    }
}

TEST_F(PostingTest, AReturnNeedsTheKeyOfTheDocumentItReturns)
{
    // The return is keyed without a document key first; the refusal leaves it open, and the same
    // invoice is saved once the key has been added.
    newInvoice(kReturn, kAna, kCash);
    ASSERT_TRUE(done(addItem(kRice, "1")));
    const OutcomeWith<int> refused = post();
    EXPECT_TRUE(refused.refused());
    EXPECT_EQ(refused.field, QStringLiteral("returns"));
    EXPECT_EQ(refused.message,
              QStringLiteral("Para emitir uma NF-e de Devolução de Saída deve ser informado uma NF-e de Enrada!"));

    // The three calls belong in this order: start a key entry, fill it from the purchase, then
    // save it into the invoice, where the next post finds it.
    StartReturnKey(*dm);
    ASSERT_TRUE(done(LoadPurchaseKey(*dm, kPurchase, 0)));
    ASSERT_TRUE(done(SaveReturnKey(*dm)));
    const OutcomeWith<int> saved = post();
    ASSERT_TRUE(done(saved));
    // The condition on IVR_ID makes the query come back empty if the row had been stored under the
    // id 99999.
    EXPECT_EQ(value(QStringLiteral("SELECT IVR_KEY FROM INVOICERETURN WHERE DVS_ID = :ID AND IVR_MODEL = 1 AND "
                                   "IVR_STATUS = 'A' AND IVR_ID <> 99999"),
                    {{QStringLiteral("ID"), saved.value}})
                  .toString(),
              PurchaseKey());
}

TEST_F(PostingTest, TheHeaderDiscountIsSpreadWithinWhatEachProductAllows)
{
    newInvoice(kSale, kAna, kCash);
    ASSERT_TRUE(done(addItem(kRice, "1", "190")));
    header("DVS_VALUEFRETE")->setAsMoney(money("10"));
    // 10.00 of 190.00 in products and 10.00 of freight is 5 % on every item.
    const OutcomeWith<int> saved = post("10", true);
    ASSERT_TRUE(done(saved));
    // The item keeps the rate, 5, and the header the amount, 5 % of 190.00 = 9.50. The freight
    // adds to the divisor but is not reduced itself, so the header shows 9.50 and not the 10.00
    // typed.
    EXPECT_EQ(money(value(QStringLiteral("SELECT IDS_VALUEDISCOUNT FROM ITEMDRIVESALE WHERE DVS_ID = :ID"),
                          {{QStringLiteral("ID"), saved.value}})),
              money("5"));
    EXPECT_EQ(stored("DVS_VALUEDISCOUNT", saved.value), money("9.50"));
    EXPECT_EQ(stored("DVS_VALUEBASECALC", saved.value), money("180.50")); // the item priced again after its discount
    // 180.50 of goods after the discount plus the full 10.00 of freight.
    EXPECT_EQ(stored("DVS_VALUETOTGERAL", saved.value), money("190.50"));

    // Product 2 allows no more than 3, so a discount of 5 is refused for the whole invoice, and
    // the message names that product and not the rice.
    exec(QStringLiteral("UPDATE PRODUCT SET PRD_VALUEDISCOUNT = 3 WHERE PRD_ID = 2"));
    newInvoice(kSale, kAna, kCash);
    ASSERT_TRUE(done(addItem(kRice, "1")));
    ASSERT_TRUE(done(addItem(kBeans, "1")));
    const OutcomeWith<int> refused = post("5");
    EXPECT_TRUE(refused.refused());
    EXPECT_EQ(refused.field, QStringLiteral("discountValue"));
    EXPECT_EQ(refused.message, QStringLiteral("[ Desconto maior que o permitido: 3,00 - Descto Praticado: 5,00 ]\n"
                                              "[ Codigo: 2 - EAN:7891000200209 - FEIJAO CARIOCA 1KG ]"));
}

TEST_F(PostingTest, SavingAgainKeepsTheTypedWeightApartFromTheItems)
{
    newInvoice(kSale, kAna, kCash);
    ASSERT_TRUE(done(addItem(kRice, "2")));
    // The weight is typed before saving, and the save adds the items' weight to it in the same
    // column.
    header("DVS_PESOKLG")->setAsMoney(money("1.5"));
    const OutcomeWith<int> first = post();
    ASSERT_TRUE(done(first));
    EXPECT_EQ(stored("DVS_PESOKLG", first.value), money("11.50")); // 1.50 typed + 2 x 5 kg

    reload(first.value);
    dm->cdsDriveSale->Edit();
    // Has to follow the reload: the stored 11.50 already includes the items' 10 kg, and a save
    // that took it for the typed weight would arrive at 21.50.
    form.beginEdit(*dm);
    ASSERT_TRUE(done(post()));
    EXPECT_EQ(stored("DVS_PESOKLG", first.value), money("11.50"));
    EXPECT_EQ(stored("DVS_PESOMCB", first.value), money("10.40"));
    // One title and one stock row after two saves: the second save does not add to what the first
    // one stored.
    EXPECT_EQ(rows("ACCOUNTRECEIVABLE", first.value), 1);
    EXPECT_EQ(rows("PRODUCTXSTOCK", first.value), 1);
}

TEST_F(PostingTest, TheCreditLimitCountsTheInvoiceBeingChangedOnlyOnce)
{
    // The customer has 500.00 - 117.80 = 382.20 left, so 600.00 is refused. The refused invoice
    // stays open and is corrected below without being keyed again.
    newInvoice(kSale, kAna, kCredit3);
    ASSERT_TRUE(done(addItem(kTv, "1", "600")));
    const OutcomeWith<int> over = post();
    EXPECT_TRUE(over.refused());
    EXPECT_EQ(over.message, QStringLiteral("Valor de venda acima do limite disponivel para o cliente!"));

    // 300.00 fits the 500.00 less 117.80 open; changed to 370.00 it fits only because
    // its own 300.00 is given back (its titles, with their interest, count as open).
    dm->cdsItemDriveSale->Edit();
    item("IDS_VALUEUNIT")->setAsMoney(money("300"));
    dm->cdsItemDriveSale->Post();
    const OutcomeWith<int> saved = post();
    ASSERT_TRUE(done(saved));
    reload(saved.value);
    dm->cdsDriveSale->Edit();
    form.beginEdit(*dm);
    // beginEdit takes over the stored total; the limit check adds it to what is available, because
    // the invoice's own titles are already among the open ones.
    EXPECT_EQ(form.previousTotal, money("300"));
    dm->cdsItemDriveSale->Edit();
    item("IDS_VALUEUNIT")->setAsMoney(money("370"));
    dm->cdsItemDriveSale->Post();
    // "Novo" forgets the allowance of the invoice edited before.
    form.beginNew();
    EXPECT_TRUE(form.previousTotal.isZero());
    // The saved titles are 300.00 plus 2 %, so 117.80 + 306.00 = 423.80 is open and 76.20 is left.
    // Without the allowance 370.00 is too much.
    EXPECT_TRUE(post().refused());
    // Puts back by hand what beginNew cleared: 76.20 + 300.00 = 376.20, and 370.00 fits.
    form.previousTotal = money("300");
    ASSERT_TRUE(done(post()));
}

TEST_F(PostingTest, AFailureAfterTheApplysStatementsLeavesNothingStoredAndTheInvoiceKeyed)
{
    newInvoice(kSaleNoStock, kAna, kCash);
    ASSERT_TRUE(done(addItem(kRice, "2")));
    ClientDataSet* links = dm->cdsDrivexOrderxPoint;
    links->Append();
    // Links the invoice to an order that has a receivable of its own. Saving should hand that
    // receivable to the invoice, and the failure below has to undo this as well.
    links->FieldByName(QStringLiteral("DOP_ID"))->setAsInteger(-1);
    links->FieldByName(QStringLiteral("DOP_STATUS"))->setAsString(QStringLiteral("A"));
    links->FieldByName(QStringLiteral("ODS_ID"))->setAsInteger(kOrder);
    links->FieldByName(QStringLiteral("PGTO_ODS"))->setAsInteger(kCash);
    links->Post();

    // Uses DriveSalePosting directly and not the fixture's post, because the callback has to be
    // set on the object. It throws when the statements have run but the transaction is still open,
    // so all of them have to be rolled back.
    DriveSalePosting posting(*dm, form);
    posting.SetAfterFollowUps([](DbTransaction&) { throw TivraError(QStringLiteral("falha simulada")); });
    const OutcomeWith<int> failed = posting.Post({});
    EXPECT_TRUE(failed.failed());
    // The message is the general one for the user, while the exception's own text travels in
    // reason.
    EXPECT_EQ(failed.message, QStringLiteral("Erro ao grava registro"));
    EXPECT_EQ(failed.reason, QStringLiteral("falha simulada"));
    EXPECT_TRUE(dm->Editing());
    // The rollback concerns the database; the item and the link stay in the data sets, which is
    // what makes the second save possible without keying them again.
    EXPECT_EQ(dm->cdsItemDriveSale->RecordCount(), 1);
    EXPECT_EQ(links->RecordCount(), 1);
    EXPECT_EQ(invoices(), 0);
    // The order's receivable is free again, with no invoice on it, although the rolled-back
    // statements had already dealt with it.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ACCOUNTRECEIVABLE WHERE ODS_ID = 100 AND DVS_ID IS NULL")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DRIVESALEXORDERXPOINT WHERE ODS_ID = 100")), 0);

    // Saved again, the order's receivable is the invoice's.
    const OutcomeWith<int> saved = post();
    ASSERT_TRUE(done(saved));
    EXPECT_EQ(value(QStringLiteral("SELECT DVS_ID FROM ACCOUNTRECEIVABLE WHERE ACR_ID = 9001")).toInt(), saved.value);
    EXPECT_EQ(rows("DRIVESALEXORDERXPOINT", saved.value, "DOP_STATUS = 'A'"), 1);
}

TEST_F(PostingTest, InactiveInvoicesAndStockAdjustmentsNeverOpen)
{
    // The cast gives both entries the type int, since a braced list in a range-for needs one
    // common type.
    for (const int id : {int(kAdjustment), 901}) {
        reload(id);
        EXPECT_FALSE(dm->HasInvoice()) << id;
    }
    newInvoice(kSale, kAna, kCash);
    ASSERT_TRUE(done(addItem(kRice, "1")));
    const OutcomeWith<int> saved = post();
    ASSERT_TRUE(done(saved));
    // Sets a properly saved invoice to inactive, so the status is the one thing that can keep it
    // from opening.
    exec(QStringLiteral("UPDATE DRIVESALE SET DVS_STATUS = 'I' WHERE DVS_ID = :ID"), {{QStringLiteral("ID"), saved.value}});
    reload(saved.value);
    EXPECT_FALSE(dm->HasInvoice());
    dm->OpenConsultSale();
    // Walks through the whole list, because an adjustment that cannot be opened must not be
    // offered for selection either.
    for (dm->cdsConsultSale->First(); !dm->cdsConsultSale->Eof(); dm->cdsConsultSale->Next())
        EXPECT_NE(dm->cdsConsultSale->FieldByName(QStringLiteral("Codigo"))->asInteger(), int(kAdjustment));
}

} // namespace
