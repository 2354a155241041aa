// Keying a pre-sale on a real embedded database: the defaults of a new pre-sale,
// items by bar code, code, scale label and the emulated serial scale, the stock
// check, deleting an item, and the cash day asked every time.

#include "sales/presale/tests/PreSaleFixture.h"

#include "platform/devices/scale/ScaleWeighing.h"
#include "platform/devices/testsupport/ScaleEmulator.h"
#include "platform/testsupport/QtTestPrinters.h"

using namespace presaletest;

namespace {

// Adds shortcuts to the shared fixture so that a test can act through the counter and then check
// the rows in the data module's datasets. The tests set a quantity straight on the item's field,
// as the clerk would type it, and let the counter post it.
class PreSaleEntryTest : public PreSaleFixture
{
protected:
    DataField* header(const char* n) { return dm->cdsOrderSale->FieldByName(QString::fromLatin1(n)); }
    DataField* item(const char* n) { return dm->cdsItemOrderSale->FieldByName(QString::fromLatin1(n)); }
    // The posted items' products and quantities, in order.
    QList<QPair<int, Money>> posted()
    {
        // Rows are read by number with ValueAt, so nothing here navigates the dataset, and a test
        // may call this while an item is being keyed.
        QList<QPair<int, Money>> out;
        ClientDataSet* items = dm->cdsItemOrderSale;
        for (int row = 0; row < items->VisibleRowCount(); ++row) {
            const int id = items->ValueAt(row, item("IOS_ID")->index()).toInt();
            // The row still being keyed carries the placeholder as its IOS_ID, as a new pre-sale's
            // first item does, and isn't counted as posted. Without this test the list would be
            // one longer than the items sold whenever entry is open.
            if (id != kPreSalePlaceholder)
                out.append({items->ValueAt(row, item("PRD_ID")->index()).toInt(),
                            VariantMoney(items->ValueAt(row, item("IOS_QUANTIDY")->index()))});
        }
        return out;
    }
};

TEST_F(PreSaleEntryTest, aNewPreSaleTakesTheDefaultsAndTheServersDate)
{
    start();
    EXPECT_EQ(header("ODS_ID")->asInteger(), kPreSalePlaceholder);
    EXPECT_EQ(header("COP_NAME")->asString(), QStringLiteral("LOJA MODELO LTDA"));
    EXPECT_EQ(header("TPT_ID")->asInteger(), kPreSaleType);
    EXPECT_EQ(header("TPT_DESCNF")->asString(), QStringLiteral("PRE VENDA"));
    EXPECT_EQ(header("PEO_ID")->asInteger(), kFinalConsumer);
    EXPECT_EQ(header("SLM_NAME")->asString(), QStringLiteral("JOAO VENDEDOR"));
    EXPECT_EQ(header("USU_ID")->asInteger(), 2);
    // The expected date is asked of the database through RDB$DATABASE, Firebird's one-row system
    // table, so the workstation's clock plays no part in the comparison.
    EXPECT_EQ(header("ODS_DATE")->asDate(), value(QStringLiteral("SELECT CURRENT_DATE FROM RDB$DATABASE")).toDate());
    EXPECT_FALSE(header("ODS_OPEN")->asString().isEmpty());
    EXPECT_EQ(item("IOS_ID")->asInteger(), kPreSalePlaceholder);
    EXPECT_EQ(counter->Screen().status[0], QStringLiteral("Item Habilitado"));

    // A parameter saved in the company's parameters counts from the next F3 of the
    // same screen on.
    setParameter(QStringLiteral("TYPEOPERATION"), QStringLiteral("0"));
    // The open pre-sale has to go first: NewPreSale called while one is being keyed can lead back
    // to its items, as the deletion test at the end shows, and then the changed parameter wouldn't
    // be put to the test.
    ASSERT_TRUE(done(cancel()));
    const Outcome refused = counter->NewPreSale();
    EXPECT_TRUE(refused.refused());
    EXPECT_EQ(refused.message, QStringLiteral("Pré Venda não Habilitado, Parâmetro do Tipo de Operação configurado!"));
    EXPECT_TRUE(refused.reason.contains(QStringLiteral("TYPEOPERATION"))) << refused.text().toStdString();
    EXPECT_FALSE(counter->Keying());
}

// The defaults' rows are remembered for the screen, but a default changed in the
// parameters brings its own row at the next F3, not the one remembered.
TEST_F(PreSaleEntryTest, aChangedDefaultCustomerCountsFromTheNextPreSale)
{
    start();
    EXPECT_EQ(header("PEO_ID")->asInteger(), kFinalConsumer);
    const QString finalConsumer = header("PEO_NAME")->asString();
    ASSERT_TRUE(done(cancel()));
    setParameter(QStringLiteral("PEOPLEPRESALE"), QString::number(kAna));
    start();
    EXPECT_EQ(header("PEO_ID")->asInteger(), kAna);
    // Guards the next check: if both customers had the same name, a remembered row could not be
    // told from a fresh one.
    EXPECT_NE(header("PEO_NAME")->asString(), finalConsumer);
    EXPECT_EQ(header("PEO_NAME")->asString(), value(QStringLiteral("SELECT PEO_NAME FROM PEOPLE WHERE PEO_ID = %1").arg(kAna)).toString());
}

// A refusal caused by a setting the new shop has not made yet says which one.
TEST_F(PreSaleEntryTest, refusalsForAMissingSettingNameTheSetting)
{
    // Each case is a pair of complete SQL statements around one attempt to open a pre-sale. The
    // undo must restore exactly what the change removed, because the cases run one after another
    // on the same database. An empty field means the refusal points at no field of the screen.
    struct Case {
        const char* name;
        const char* change; // what the shop lacks
        const char* undo;
        const char* message;
        const char* named; // the setting the text names
        const char* field;
    } cases[] = {
        {"no operation type for the pre-sale", "UPDATE SYSTEMPARAMETERSXCOMP SET SP_VALUE = '0' WHERE SP_CODE = 'TYPEOPERATION'",
         "UPDATE SYSTEMPARAMETERSXCOMP SET SP_VALUE = '7' WHERE SP_CODE = 'TYPEOPERATION'",
         "Pré Venda não Habilitado, Parâmetro do Tipo de Operação configurado!", "TYPEOPERATION", ""},
        {"no default customer", "UPDATE SYSTEMPARAMETERSXCOMP SET SP_VALUE = '0' WHERE SP_CODE = 'PEOPLEPRESALE'",
         "UPDATE SYSTEMPARAMETERSXCOMP SET SP_VALUE = '888888' WHERE SP_CODE = 'PEOPLEPRESALE'", "O campo cliente é inválido",
         "PEOPLEPRESALE", "PEO_ID"},
        {"company without a document model", "UPDATE COMPANY SET TNF_ID = NULL WHERE COP_ID = 1",
         "UPDATE COMPANY SET TNF_ID = 1 WHERE COP_ID = 1", "O campo Empresa é inválido", "Modelo Docto Fiscal", "COP_ID"},
    };
    // The undo statements spell these two ids out as text, '7' and '888888'. If a constant
    // changed, they would restore the wrong setting, so the test stops here first.
    ASSERT_EQ(kPreSaleType, 7);
    ASSERT_EQ(kFinalConsumer, 888888);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec(QString::fromLatin1(c.change));
        // A counter made after the change has no rows remembered from an earlier case, so what it
        // refuses comes from the setting just taken away.
        PreSaleCounter fresh(*dm, *buy, {2, QStringLiteral("JOSE")});
        const Outcome r = fresh.NewPreSale();
        EXPECT_TRUE(r.text().startsWith(QString::fromUtf8(c.message))) << r.text().toStdString();
        // None of the three messages contains the setting's name, so finding it proves that the
        // text goes on after the message and says what to set up.
        EXPECT_TRUE(r.text().contains(QString::fromUtf8(c.named))) << r.text().toStdString();
        EXPECT_EQ(r.field, QString::fromLatin1(c.field));
        // A refusal may still leave the pre-sale open. It is cancelled here because this counter
        // goes away at the end of the round while the datasets it filled are used again by the
        // next one.
        if (fresh.Keying())
            RunAnswering([&fresh](const Confirmations& answers) { return fresh.CancelPreSale(answers); });
        exec(QString::fromLatin1(c.undo));
    }
}

// Here the parameter does name an operation type, but one of another kind, unlike the zero value
// tried above. The refusal has to come with nothing begun: the counter isn't keying, and the
// header dataset has no pending change that a later save could pick up.
TEST_F(PreSaleEntryTest, aDefaultOperationThatIsNoPreSaleLeavesNoHeader)
{
    setParameter(QStringLiteral("TYPEOPERATION"), QString::number(kOrderType));
    const Outcome refused = counter->NewPreSale();
    EXPECT_TRUE(refused.refused());
    EXPECT_EQ(refused.message, QStringLiteral("Tipo de Operação não Habilitado Pré Venda !"));
    EXPECT_TRUE(refused.reason.contains(QStringLiteral("tipo de operação %1 do parâmetro TYPEOPERATION").arg(kOrderType)))
        << "the setting and the type it names are said: " << refused.reason.toStdString();
    EXPECT_FALSE(counter->Keying());
    EXPECT_EQ(dm->cdsOrderSale->ChangeCount(), 0);
}

// The first pre-sale opens and is cancelled while the cash day is still open, so the same counter
// has already had a favourable answer. The day is closed only then; a counter that kept its first
// answer would let the second pre-sale through.
TEST_F(PreSaleEntryTest, theCashDayIsAskedAtEveryNewPreSaleNotRememberedForTheScreen)
{
    start();
    ASSERT_TRUE(done(cancel()));
    // Closes today's cash with a row dated by the server, the same source the header's date is
    // checked against.
    exec(QStringLiteral("INSERT INTO CLOSINGCASH (CLC_ID, CLC_SYSDATE, CLC_VALUE, CLC_TYPE) VALUES (1, CURRENT_DATE, 0, 'Z')"));
    const Outcome refused = counter->NewPreSale();
    EXPECT_TRUE(refused.refused());
    // Only the opening words are compared, since the test doesn't fix what stands inside the
    // brackets.
    EXPECT_TRUE(refused.message.startsWith(QStringLiteral("Caixa do dia [ "))) << refused.text().toStdString();
    EXPECT_EQ(refused.field, kPreSaleNumberField);
    EXPECT_FALSE(counter->Keying());
}

TEST_F(PreSaleEntryTest, codesFindTheirProductsAndBadCodesAreRefusedClearly)
{
    start();
    // A found product has its id and no message; a refused code has 0 and the message expected.
    // The label with a wrong check digit is built by putting 0 in the last place, so its amount
    // must be one whose right digit isn't 0.
    struct Case {
        const char* name;
        bool byEan;
        QString code;
        int product;        // 0: not found
        const char* message;
    } cases[] = {
        {"exact bar code", true, QStringLiteral("7891000100103"), kRice, nullptr},
        {"12 digits tried with the leading zero", true, QStringLiteral("789123456784"), kJuice, nullptr},
        {"12 digits stored as such", true, QStringLiteral("789100020003"), kBiscuit, nullptr},
        {"internal code", false, QStringLiteral("2"), kBeans, nullptr},
        {"code too long", false, QStringLiteral("12345678901"), 0, "Produto Invalido!"},
        {"unknown bar code", true, QStringLiteral("7890000000123"), 0, "Produto não encontrado !"},
        {"typed text is bound, never SQL", true, QStringLiteral("1' OR '1'='1"), 0, "Produto não encontrado !"},
        {"label with a wrong check digit", true, ScaleLabelFor(456, "15.00").left(12) + QLatin1Char('0'), 0,
         "Produto não encontrado !"},
        {"product without price", true, QStringLiteral("7890000000009"), 0, "Produto sem preço de venda!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set in every round, because a posted product switches the field back to bar codes and
        // the next case may need the internal code.
        counter->SetCodeByEan(c.byEan);
        // The cases share one pre-sale and its items pile up, so each round compares with the
        // count it started from: plus one for a product found, unchanged for a refusal.
        const int before = int(posted().size());
        const OutcomeWith<PreSaleEntry> step = scan(c.code);
        EXPECT_EQ(step.field, kPreSaleCodeField);
        if (c.product) {
            EXPECT_TRUE(step.value.posted) << step.text().toStdString();
            EXPECT_TRUE(done(step));
            // This has to be an ASSERT: last() on an empty list is not allowed, so the test must
            // stop before the next lines if nothing was posted.
            ASSERT_EQ(posted().size(), before + 1);
            EXPECT_EQ(posted().last().first, c.product);
            EXPECT_EQ(posted().last().second, money("1"));
            EXPECT_TRUE(counter->Screen().codeByEan) << "after a product the code field goes back to bar codes";
        } else {
            EXPECT_FALSE(step.value.posted);
            EXPECT_EQ(posted().size(), before);
            EXPECT_TRUE(step.refused());
            EXPECT_EQ(step.message, QString::fromUtf8(c.message));
            counter->EnterCode(QString()); // the clerk clears the code
        }
    }
    EXPECT_FALSE(dm->cdsItemOrderSale->IsEmpty());
}

// The label carries a total and no weight, so the quantity is worked back from the product's price
// and the scale is never asked, although the same product keyed by its plain code does need
// weighing.
TEST_F(PreSaleEntryTest, aScaleLabelsTotalGivesTheQuantityWhateverItsWeight)
{
    start();
    const OutcomeWith<PreSaleEntry> step = scan(ScaleLabelFor(456, "15.00"));
    ASSERT_TRUE(step.value.posted) << step.text().toStdString();
    EXPECT_FALSE(step.value.needsWeighing);
    // 15.00 / 59.90 to four decimals.
    EXPECT_EQ(posted().last(), qMakePair(int(kPicanha), money("0.2504")));
    ClientDataSet* items = dm->cdsItemOrderSale;
    // The item keeps the product's own short code, not the whole label that was scanned.
    EXPECT_EQ(items->ValueAt(0, item("PRD_BARCODE")->index()).toString(), QStringLiteral("456"));
}

TEST_F(PreSaleEntryTest, theStockCheckRefusesAboveTheStockUnlessTheShopAllowsIt)
{
    start();
    // With the quantity enabled, a scan stops once the product is found and moves to the quantity
    // field; PostItem then finishes the line. Otherwise the scan would post one unit by itself.
    counter->EnableQuantity();
    const OutcomeWith<PreSaleEntry> found = scan(QStringLiteral("7891000100103"));
    ASSERT_TRUE(found.value.found);
    EXPECT_EQ(found.field, QStringLiteral("IOS_QUANTIDY"));
    // The stock is 10, so 11 is the first quantity refused and 10, tried next, the last one
    // accepted. The refused item stays in entry, which is why only its quantity is changed before
    // posting again.
    item("IOS_QUANTIDY")->setAsMoney(money("11"));
    const Outcome refused = counter->PostItem();
    EXPECT_TRUE(refused.refused());
    EXPECT_EQ(refused.message, QStringLiteral("Quantidade do Produto [ ARROZ TIPO 1 5KG ] é maior que o existente no Estoque !"));
    item("IOS_QUANTIDY")->setAsMoney(money("10"));
    EXPECT_TRUE(done(counter->PostItem()));

    setParameter(QStringLiteral("NOTCHECKSTOCK"), QStringLiteral("1"));
    PreSaleCounter allowing(*dm, *buy, {2, QStringLiteral("JOSE")});
    // Both counters work on the same data module, so the first one's pre-sale is cancelled before
    // the second opens its own.
    ASSERT_TRUE(done(cancel()));
    ASSERT_TRUE(done(allowing.NewPreSale()));
    allowing.EnableQuantity();
    ASSERT_TRUE(allowing.EnterCode(QStringLiteral("7891000100103")).value.found);
    item("IOS_QUANTIDY")->setAsMoney(money("11"));
    EXPECT_TRUE(done(allowing.PostItem()));
}

// Regression: each line was held against the whole stock, so the same product
// scanned on several lines sold more than there was.
TEST_F(PreSaleEntryTest, theLinesOfOneProductAreHeldTogetherAgainstItsStock)
{
    start();
    counter->EnableQuantity();
    // 6 and 4 use up the stock of 10 exactly, and both lines must pass.
    for (const char* quantity : {"6", "4"}) {
        ASSERT_TRUE(scan(QStringLiteral("7891000100103")).value.found);
        item("IOS_QUANTIDY")->setAsMoney(money(quantity));
        ASSERT_TRUE(done(counter->PostItem())) << quantity;
    }
    ASSERT_TRUE(scan(QStringLiteral("7891000100103")).value.found); // the stock holds 10
    // One unit is far below 10 when taken alone, so a refusal can only come from the sum, 6 + 4 +
    // 1 = 11.
    item("IOS_QUANTIDY")->setAsMoney(money("1"));
    const Outcome refused = counter->PostItem();
    EXPECT_TRUE(refused.refused());
    EXPECT_EQ(refused.message, QStringLiteral("Quantidade do Produto [ ARROZ TIPO 1 5KG ] é maior que o existente no Estoque !"));
    // The refused line is not among the grid's rows; the two accepted ones remain.
    EXPECT_EQ(counter->GridRows().size(), 2);
}

// Weighing takes two steps. The scan only reports that a weight is needed; the caller reads the
// scale with WeighOnScale and hands the result, good or bad, to WeighingDone, which posts the item
// or opens the quantity for typing.
TEST_F(PreSaleEntryTest, aWeighedProductIsWeighedOnTheEmulatedScaleAndAScaleThatFailsIsExplained)
{
    ScaleEmulator scale;
    // The emulator's port is known only at run time, so it is bound as a parameter while the other
    // settings are written out.
    exec(QStringLiteral("UPDATE POSXSETTIGNS SET COP_ID = 1, PST_MODELBALANCE = 2, PST_BDRATBALANCE = '9600', "
                        "PST_DATBTBALANCE = '8', PST_PARITBALANCE = 'none', PST_STPBIBALANCE = 's1', "
                        "PST_HANDSBALANCE = 'Nenhum', PST_PORTBALANCE = :PORT"),
         {{QStringLiteral("PORT"), scale.port()}});
    const ScaleReadPlan quick{3, 500, 0};
    start();

    // The first answer is an unstable weight, so the reading has to go on to the second one; 1.250
    // is then posted as 1.25.
    scale.setAnswers({ScaleEmulator::unstable(), ScaleEmulator::weight(money("1.250"))});
    OutcomeWith<PreSaleEntry> step = scan(QStringLiteral("456"));
    ASSERT_TRUE(step.value.needsWeighing) << step.text().toStdString();
    step = counter->WeighingDone(WeighOnScale(counter->Scale(), quick));
    EXPECT_TRUE(step.value.posted);
    EXPECT_EQ(posted().last(), qMakePair(int(kPicanha), money("1.25")));
    EXPECT_EQ(counter->ScaleWeight(), money("1.25"));

    const struct {
        const char* name;
        ScaleEmulator::Answer answer;
        const char* why;
    } failures[] = {
        {"silent scale", ScaleEmulator::silence(), "A balança não respondeu"},
        {"garbage", ScaleEmulator::bytes("\x02xyz\x03"), "Resposta inválida da balança"},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.name);
        // Each case replaces the emulator's answers, so nothing left from the previous weighing
        // can serve this one.
        scale.setAnswers({f.answer});
        ASSERT_TRUE(scan(QStringLiteral("456")).value.needsWeighing);
        step = counter->WeighingDone(WeighOnScale(counter->Scale(), quick));
        EXPECT_FALSE(step.value.posted);
        EXPECT_EQ(step.field, QStringLiteral("IOS_QUANTIDY"));
        EXPECT_TRUE(counter->Screen().quantityEnabled) << "the clerk may type the weight";
        EXPECT_TRUE(step.refused());
        EXPECT_TRUE(step.message.contains(QString::fromUtf8(f.why))) << step.message.toStdString();
        // The screen stays usable: the clerk types the weight and goes on.
        item("IOS_QUANTIDY")->setAsMoney(money("0.5"));
        EXPECT_TRUE(done(counter->PriceLeft()));
    }
    // One item weighed by the scale and two typed after the failures, which also shows that
    // PriceLeft posted both typed weights.
    EXPECT_EQ(posted().size(), 3);
}

// Scans read through a transaction the counter keeps open: what another workstation
// commits between two scans is seen at the next one, and a reconnect of the shop's
// connection does not leave the counter unable to scan.
TEST_F(PreSaleEntryTest, scansSeeWhatOthersCommitAndOutliveAReconnect)
{
    start();
    ASSERT_TRUE(scan(QStringLiteral("7894900011517")).value.posted);
    {
        // A second connection with the same parameters plays the other workstation, so its changes
        // reach the counter only through the database.
        DbConnection other(db.params());
        other.execute(QStringLiteral("UPDATE PRODUCT SET PRD_PRICESALE = 7.25 WHERE PRD_ID = :ID"), {{QStringLiteral("ID"), int(kSoda)}});
        // A movement of -10 brings the rice's stock from 10 to 0, so the single unit scanned below
        // is already too much.
        other.execute(QStringLiteral("INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, PRS_QTDE, PRS_STATUS, PRS_DC, COP_ID) "
                                     "VALUES (1900, :ID, -10, 'A', 'D', 1)"),
                      {{QStringLiteral("ID"), int(kRice)}});
    }
    ASSERT_TRUE(scan(QStringLiteral("7894900011517")).value.posted);
    EXPECT_EQ(counter->GridRows().last().unitPrice, QStringLiteral("7,25"));
    const OutcomeWith<PreSaleEntry> refused = scan(QStringLiteral("7891000100103"));
    EXPECT_FALSE(refused.value.posted);
    EXPECT_EQ(refused.message, QStringLiteral("Quantidade do Produto [ ARROZ TIPO 1 5KG ] é maior que o existente no Estoque !"));
    counter->EnterCode(QString());

    // Taken as a copy before closing, so the connection is reopened with the settings it had.
    const DbConnectionParams params = db.params();
    db.close();
    db.open(params);
    const OutcomeWith<PreSaleEntry> again = scan(QStringLiteral("7894900011517"));
    EXPECT_TRUE(again.value.posted) << again.text().toStdString();
    // Two sodas from before the reconnect and one after it: the items already keyed survive, and
    // the refused rice isn't among them.
    EXPECT_EQ(counter->GridRows().size(), 3);
}

TEST_F(PreSaleEntryTest, f7DeletesTheChosenItemAndF3OpensItemEntryAgain)
{
    start();
    ASSERT_TRUE(scan(QStringLiteral("7891000100103")).value.posted);
    ASSERT_TRUE(scan(QStringLiteral("7894900011517")).value.posted);
    const QList<PreSaleGridRow> rows = counter->GridRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].code, QStringLiteral("7891000100103"));
    EXPECT_EQ(rows[0].total, QStringLiteral("25,90"));

    // Zero stands for no item chosen. It is refused before any question is asked.
    const Outcome none = counter->DeleteItem(0);
    EXPECT_TRUE(none.refused());
    EXPECT_EQ(none.message, QStringLiteral("Selecione o Item a ser Cancelado!"));
    EXPECT_EQ(none.field, kPreSaleItemsField);
    // The deletion asks the clerk first, so it runs through RunAnswering, which supplies the
    // answers and keeps the questions. Comparing the whole list proves that exactly one was asked.
    const AnsweredRun deleted =
        RunAnswering([this, &rows](const Confirmations& a) { return counter->DeleteItem(rows[0].item, a); });
    EXPECT_EQ(deleted.asked,
              QStringList{QStringLiteral("Deseja Excluir o Item [1 - 7891000100103 - ARROZ TIPO 1 5KG]")});
    EXPECT_TRUE(done(deleted.outcome));
    EXPECT_EQ(counter->Screen().status[0], QStringLiteral("Cancel. Item Habilitado"));
    EXPECT_EQ(counter->GridRows().size(), 1);
    EXPECT_FALSE(counter->Screen().itemPanelEnabled);
    // Deleting closes item entry, and this call opens it again for the same pre-sale instead of
    // starting another: the soda scanned earlier still counts in the totals below.
    EXPECT_TRUE(done(counter->NewPreSale()));
    EXPECT_TRUE(counter->Screen().itemPanelEnabled);
    EXPECT_TRUE(scan(QStringLiteral("7891000100103")).value.posted);
    const PreSaleTotals t = counter->Totalize();
    // Soda at 8.00 plus the rice scanned again at 25.90 make 33.90. Had the deleted line still
    // counted, the result would be 59.80 and three units.
    EXPECT_EQ(t.products, money("33.90"));
    EXPECT_EQ(t.quantity, money("2"));
    EXPECT_EQ(t.total, money("33.90"));
}

} // namespace
