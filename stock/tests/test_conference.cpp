// The stock count on the seeded shop: the products a count lists, opening (one count
// open in the whole database, also from a second workstation), scanning, closing,
// the history, the inventory update in one transaction (a failed apply leaves every
// product as it was, a missing count order leaves its products alone) and the
// removal. The fixture checks after each test that the balances agree with a direct
// sum.

#include "stock/TDmConference.h"

#include "core/lookups/BusinessLookups.h"
#include "platform/testsupport/QtTestPrinters.h"
#include "platform/testsupport/ScratchDbParams.h"
#include "purchasing/tests/PurchaseFixture.h"

using namespace purchasetest;

namespace {

// The fixture gives some products a complete active classification, which a count requires, and
// offers a shortcut that runs a whole count from opening to history. Dates come from the database,
// not from the local clock.
class StockCount : public PurchaseFixture
{
protected:
    void SetUp() override
    {
        // The base fixture has to run first, because the statements below change the shop that it
        // seeds.
        PurchaseFixture::SetUp();
        // Products 1, 2 and 4 in an active section, group and subgroup.
        exec(QStringLiteral("INSERT INTO SUBGROUP (SBG_ID, SBG_DESCRIPTION, GRP_ID, SSP_ID, SBG_STATUS) VALUES (1, 'ARROZ', 1, 1, 'A')"));
        // Every section and group becomes active, so what keeps a product out of a count is not
        // being assigned to section 1 and subgroup 1 below.
        exec(QStringLiteral("UPDATE SESSIONPRODUCT SET SSP_STATUS = 'A'"));
        exec(QStringLiteral("UPDATE GROUPPRODUCT SET GRP_STATUS = 'A'"));
        exec(QStringLiteral("UPDATE PRODUCT SET SSP_ID = 1, SBG_ID = 1 WHERE PRD_ID IN (1, 2, 4)"));
    }
    // The row is dated a number of days before the database's current date, three unless told
    // otherwise. The letter is always 'C', even for a negative quantity, and a status of 'I' makes
    // a void row. The id is again offset by 900000.
    void stockRow(int id, int product, const char* quantity, int company = kCompany, int daysAgo = 3, const char* status = "A")
    {
        exec(QStringLiteral("INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, PRS_QTDE, PRS_DC, PRS_STATUS, COP_ID, SYS_DATE) "
                            "VALUES (:ID, :PRD, :Q, 'C', :ST, :COP, DATEADD(-CAST(:AGO AS INTEGER) DAY TO CURRENT_DATE))"),
             {{"ID", 900000 + id}, {"PRD", product}, {"Q", QVariant::fromValue(money(quantity))}, {"COP", company},
              {"AGO", daysAgo}, {"ST", QString::fromLatin1(status)}});
    }
    // Adds up the product's counted quantity over all batches, not only the open one, so it equals
    // the current count only while the test has a single batch.
    Money counted(int product)
    {
        return money(value(QStringLiteral("SELECT SUM(CFS_QTDE) FROM CONFERENCEXSTOCK WHERE PRD_ID = :P"), {{"P", product}}));
    }
    // A count of company 1 with rice 5 and beans 8 in stock, opened, scanned and closed.
    QList<CountHistoryRow> countedAndClosed(TDmConference& dm, const char* rice, const char* beans)
    {
        // Both products need stock before this call, so that the opening lists them. A scan of an
        // unlisted product adds it with 1 of its own, and the typed quantity would come on top:
        // beans typed as "3" would end at 4.
        const auto opened = dm.OpenConference(QStringLiteral("1"), 1, QStringLiteral("MARIA"));
        // EXPECT is used throughout because GoogleTest's ASSERT macros cannot be used in a
        // function that returns a value. A failure is therefore recorded and the remaining steps
        // still run.
        EXPECT_TRUE(opened.ok()) << opened.message.toStdString() << opened.reason.toStdString();
        const auto r = dm.Scan(QStringLiteral("1"), false);
        EXPECT_TRUE(dm.AddQuantity(r.value.itemId, QString::fromLatin1(rice)).ok());
        const auto b = dm.Scan(QStringLiteral("2"), false);
        EXPECT_TRUE(dm.AddQuantity(b.value.itemId, QString::fromLatin1(beans)).ok());
        EXPECT_TRUE(dm.CloseConference(true).ok());
        const QDate today = value(QStringLiteral("SELECT CURRENT_DATE FROM RDB$DATABASE")).toDate();
        // The period starts a day early, so the count is still found if midnight passes between
        // closing it and asking for the date.
        const auto history = dm.History(kCompany, today.addDays(-1), today);
        EXPECT_TRUE(history.ok());
        return history.value;
    }
    // Uses the same clock as the CURRENT_DATE in stockRow, so "one day ago" means the same day on
    // both sides of a comparison.
    QDate today() { return value(QStringLiteral("SELECT CURRENT_DATE FROM RDB$DATABASE")).toDate(); }
};

TEST_F(StockCount, aNewCountListsEachProductWithStockOnceWithItsSum)
{
    // The rice has 5 in one company and 2.5 in the branch. Although the list is asked for one
    // company, the expected stock is the 7.5 of both.
    stockRow(1, kRice, "5");
    stockRow(2, kRice, "2.5", kBranch, 1);
    stockRow(3, kBeans, "4");
    stockRow(4, kBeans, "-4");            // stock 0
    stockRow(5, kReduced, "9", kCompany, 3, "I"); // only a void row
    stockRow(6, kSubstituted, "7");       // classification not active
    TDmConference dm(db);
    const QList<CountProduct> products = dm.QueryStockProducts(kCompany);
    // Only the rice is left: the beans add up to 4 - 4 = 0, the reduced product has nothing but a
    // void row, and the substituted one lacks an active classification.
    ASSERT_EQ(products.size(), 1);
    EXPECT_EQ(products[0].productId, kRice);
    EXPECT_EQ(products[0].stock, money("7.5"));
    // The last movement is the branch's row of yesterday, not the company's row of three days ago,
    // so the date too is taken over both companies.
    EXPECT_EQ(products[0].lastMove, today().addDays(-1));
    EXPECT_EQ(products[0].description, QStringLiteral("ARROZ TIPO 1 5KG"));

    // The parameter is changed after the module has already run one query, and the next query must
    // follow it by adding the product's reference to the description.
    setParameter(QStringLiteral("SHOWREFENCE"), QStringLiteral("1"));
    EXPECT_EQ(dm.QueryStockProducts(kCompany)[0].description, QStringLiteral("ARROZ TIPO 1 5KG - ARZ-01"));
}

TEST_F(StockCount, openingWritesTheBatchItsItemsAndItsOrderAndOnlyOneCountIsOpen)
{
    stockRow(1, kRice, "5");
    TDmConference dm(db);
    struct Bad {
        const char* company;
        const char* message;
    };
    // An empty company gets a message of its own, while an unknown number and a text that is no
    // number share one. All three are refusals, not failures.
    for (const Bad& b : {Bad{"", "O Campo Empresa deve ser informado um valor!"}, Bad{"9", "O campo Empresa é inválido"},
                         Bad{"1a", "O campo Empresa é inválido"}}) {
        const auto r = dm.OpenConference(QString::fromLatin1(b.company), 1, QStringLiteral("MARIA"));
        EXPECT_EQ(r.kind, Outcome::Refused);
        EXPECT_EQ(r.message, QString::fromUtf8(b.message));
    }
    // The company is checked before anything is written, so the refused attempts leave no batch
    // behind.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM LOTCONFERENCE")), 0);

    const auto opened = dm.OpenConference(QStringLiteral("2"), 1, QStringLiteral("MARIA"));
    ASSERT_TRUE(opened.ok()) << opened.message.toStdString() << opened.reason.toStdString();
    EXPECT_EQ(opened.message, QStringLiteral("Conferência de Estoque aberta com Sucesso!"));
    // The batch is matched on all its values in one query: company 2, status 'A', the order
    // returned by the opening, and a name ending in today's date. A result of 1 means that a
    // single row carries them all.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM LOTCONFERENCE WHERE LCF_ID = :ID AND COP_ID = 2 AND LCF_STATUS = 'A' "
                                   "AND ODB_ID = :ODB AND LCF_NAME = :NAME"),
                    {{"ID", opened.value.id}, {"ODB", opened.value.orderId},
                     {"NAME", QStringLiteral("CONFERENCIA DE ESTOQUE - ") + today().toString("dd/MM/yyyy")}}),
              1);
    // The count order is the count company's, of the reserved supplier.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ORDERBUY WHERE ODB_ID = :ODB AND COP_ID = 2 AND SUP_ID = 999999 "
                                   "AND PAY_ID = 999999 AND TPT_ID = 999999 AND ODB_STATUS = 'O' AND ODB_NUMBER = :N"),
                    {{"ODB", opened.value.orderId}, {"N", today().toString("ddMMyyyy")}}),
              1);
    const QList<CountItem> items = dm.Items();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].productId, kRice);
    // The rice's 5 belongs to company 1 while the count is for company 2, so the stock noted on an
    // item is the product's total, not that of the count's company. The counted quantity starts at
    // 0.
    EXPECT_EQ(items[0].stock, money("5"));
    EXPECT_EQ(items[0].counted, money("0"));
    EXPECT_EQ(items[0].status, QStringLiteral("N"));

    // A second workstation finds it open, on this module and on another connection.
    const auto again = dm.OpenConference(QStringLiteral("1"), 1, QStringLiteral("MARIA"));
    // Company 1 is refused although the open count belongs to company 2, because the limit of one
    // open count holds for the database and not for each company.
    EXPECT_EQ(again.kind, Outcome::Refused);
    DbConnection other;
    // A separate connection to the same scratch database stands for the other workstation, whose
    // module knows nothing of the first one's state.
    other.open(ScratchDbParams(path, 1));
    TDmConference second(other);
    EXPECT_EQ(second.OpenConference(QStringLiteral("1"), 1, QStringLiteral("JOSE")).kind, Outcome::Refused);
    // The second module did not open the count itself. Loading picks up the one in the database,
    // with the same id, so work can go on from either workstation.
    ASSERT_TRUE(second.LoadOpenConference().has_value());
    EXPECT_EQ(second.Conference()->id, opened.value.id);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM LOTCONFERENCE")), 1);
    other.close();
}

TEST_F(StockCount, twoWorkstationsOpeningAtOnceAreServedOneAfterTheOther)
{
    stockRow(1, kRice, "5");
    // The first workstation is in the middle of its opening: it holds the batches.
    DbTransactionOptions alone;
    // Reserving the table for protected writing keeps other transactions from writing to it while
    // this one lives. That is how the test freezes the first workstation halfway through its
    // opening.
    alone.protectedWriteTables = {QStringLiteral("LOTCONFERENCE")};
    DbTransaction first = db.begin(alone);
    DbConnection other;
    other.open(ScratchDbParams(path, 1));
    TDmConference second(other);
    const auto waited = second.OpenConference(QStringLiteral("1"), 1, QStringLiteral("JOSE"));
    // The outcome is Failed and not Refused: no count is open yet, the table is merely held, and
    // the message asks the user to try again.
    EXPECT_EQ(waited.kind, Outcome::Failed);
    EXPECT_EQ(waited.message, QStringLiteral("Outra estação está abrindo uma conferência de estoque; tente novamente."));
    // Ending the transaction releases the table. The same module can then open its count straight
    // away, so the failed attempt left nothing in the way.
    first.rollback();
    EXPECT_TRUE(second.OpenConference(QStringLiteral("1"), 1, QStringLiteral("JOSE")).ok());
    TDmConference mine(db);
    // Now the second workstation's count is in the database, so this attempt meets the rule of one
    // open count and is refused rather than failed.
    EXPECT_EQ(mine.OpenConference(QStringLiteral("1"), 1, QStringLiteral("MARIA")).kind, Outcome::Refused);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM LOTCONFERENCE WHERE LCF_STATUS = 'A'")), 1);
    other.close();
}

TEST_F(StockCount, scansAddToTheCountAndAnUnknownProductIsAddedWithNoStock)
{
    stockRow(1, kRice, "5");
    TDmConference dm(db);
    EXPECT_EQ(dm.Scan(QStringLiteral("1"), false).kind, Outcome::Refused); // no count open
    ASSERT_TRUE(dm.OpenConference(QStringLiteral("1"), 1, QStringLiteral("MARIA")).ok());

    // Three scans of the rice by bar code, one each.
    for (int i = 0; i < 3; ++i) {
        // For a product already in the count, the scan only finds its item; AddQuantity is what
        // raises the figure. Three rounds of 1 therefore give 3.
        const auto s = dm.Scan(QStringLiteral("7891000100103"), true);
        ASSERT_TRUE(s.ok()) << s.message.toStdString();
        EXPECT_FALSE(s.value.added);
        EXPECT_EQ(s.value.description, QStringLiteral("ARROZ TIPO 1 5KG"));
        ASSERT_TRUE(dm.AddQuantity(s.value.itemId, QStringLiteral("1")).ok());
    }
    EXPECT_EQ(counted(kRice), money("3"));
    // Beans are not in the count: added with 1, or with the quantity typed.
    const auto beans = dm.Scan(QStringLiteral("2"), false);
    ASSERT_TRUE(beans.ok()) << beans.message.toStdString();
    EXPECT_TRUE(beans.value.added);
    // The new item has 1 counted against a noted stock of 0, since the product had none when the
    // count opened. It carries the product's bar code even though it was scanned by its key.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CONFERENCEXSTOCK WHERE PRD_ID = 2 AND CFS_QTDE = 1 AND CFS_ESTOCK = 0 "
                                   "AND CFS_STATUS = 'N' AND PRD_BARCODE = '7891000200209'")),
              1);
    // A quantity passed with the scan takes the place of the default 1 and is not added to it: the
    // item ends at 2.5, not 3.5.
    ASSERT_TRUE(dm.Scan(QStringLiteral("4"), false, QStringLiteral("2,5")).ok());
    EXPECT_EQ(counted(kReduced), money("2.5"));
    // The first scan created the beans' item, so this one finds it and reports nothing added.
    EXPECT_FALSE(dm.Scan(QStringLiteral("2"), false).value.added);

    exec(QStringLiteral("UPDATE PRODUCT SET PRD_STATUS = 'I' WHERE PRD_ID = 5"));
    // Finding the rice again gives the item id for the quantity cases below and leaves its count
    // at 3, as the check after the loop confirms.
    const int rice = dm.Scan(QStringLiteral("1"), false).value.itemId;
    struct Bad {
        const char* name;
        // Scans return an item along with their outcome and AddQuantity returns a bare Outcome.
        // Reducing both to Outcome lets one table hold them. The lambdas refer to dm and rice, so
        // they may run only inside this test.
        std::function<Outcome()> run;
        const char* message;
    };
    // A code that finds no product gets the EAN hint with the look-up's own message in brackets.
    // The upper limit applies to the new total and not to the typed figure: 99.999.999,99 would be
    // allowed by itself, but with the 3 already counted it makes 100.000.002,99. The quantity
    // 1,005 fails because it has a third decimal.
    const Bad bad[] = {
        {"letters", [&] { return Outcome(dm.Scan(QStringLiteral("ARZ"), true)); },
         "Marque a Opção EAN para pesquisar pelo código de barra [Marque a Opção EAN para pesquisar pelo código de barra]"},
        {"an unknown key", [&] { return Outcome(dm.Scan(QStringLiteral("999"), false)); },
         "Marque a Opção EAN para pesquisar pelo código de barra [Produto não encontrado.]"},
        {"an inactive product", [&] { return Outcome(dm.Scan(QStringLiteral("5"), false)); },
         "Produto inativo não pode ser conferido!"},
        {"zero", [&] { return dm.AddQuantity(rice, QStringLiteral("0")); }, "A quantidade deve ser maior que zero."},
        {"negative", [&] { return dm.AddQuantity(rice, QStringLiteral("-2")); }, "A quantidade deve ser maior que zero."},
        {"three decimals", [&] { return dm.AddQuantity(rice, QStringLiteral("1,005")); },
         "Quantidade fora do limite (até 99.999.999,99 com duas decimais)."},
        {"past the column", [&] { return dm.AddQuantity(rice, QStringLiteral("99999999,99")); },
         "Quantidade fora do limite (até 99.999.999,99 com duas decimais)."},
        {"not a number", [&] { return dm.AddQuantity(rice, QStringLiteral("dez")); }, "O campo Qtde é inválido"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        const Outcome o = b.run();
        EXPECT_EQ(o.kind, Outcome::Refused);
        EXPECT_EQ(o.message, QString::fromUtf8(b.message));
    }
    // None of the refused entries may have touched the rice, so the three scans still stand alone.
    EXPECT_EQ(counted(kRice), money("3"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM CONFERENCEXSTOCK WHERE PRD_ID = 5")), 0);

    // Without confirmation the call only returns the question and the count stays open; the second
    // call, with true, closes it.
    EXPECT_EQ(dm.CloseConference(false).kind, Outcome::Confirm);
    const Outcome closed = dm.CloseConference(true);
    EXPECT_EQ(closed.message, QStringLiteral("Conferência fechada com sucesso!"));
    // Closing also clears the module's current count, so this object no longer has a batch to scan
    // into.
    EXPECT_FALSE(dm.Conference().has_value());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM LOTCONFERENCE WHERE LCF_STATUS = 'C'")), 1);
}

TEST_F(StockCount, theInventoryUpdateReplacesTheStockWithTheCountedQuantityOfTheCountsCompany)
{
    stockRow(1, kRice, "5");
    stockRow(2, kRice, "2", kBranch);
    stockRow(3, kBeans, "8");
    TDmConference dm(db);
    // The rice has 5 + 2 = 7 in the two companies and is counted as 4; the beans have 8 and are
    // counted as 10,5. The update is thus tried both downwards and upwards.
    const QList<CountHistoryRow> history = countedAndClosed(dm, "4", "10,5");
    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(history[0].productId, kRice);
    EXPECT_EQ(history[0].quantity, money("4"));
    EXPECT_EQ(history[1].quantity, money("10.5"));
    // The optional last argument narrows the history to one product key, here the beans. The next
    // line shows that a missing start date is answered with a message asking for the period.
    EXPECT_EQ(dm.History(kCompany, today(), today(), QStringLiteral("2")).value.size(), 1);
    EXPECT_EQ(dm.History(kCompany, QDate(), today()).message, QStringLiteral("Informe o período !"));
    EXPECT_TRUE(dm.History(kBranch, today(), today()).value.isEmpty());

    const Outcome updated = dm.UpdateInventory(kCompany, history, today());
    ASSERT_TRUE(updated.ok()) << updated.message.toStdString() << updated.reason.toStdString();
    EXPECT_EQ(updated.message, QStringLiteral("Estoque de Inventário Atualizado com Sucesso !"));
    // The count replaces the old balance and is not added to it: the rice goes from 7 to 4, not to
    // 11.
    EXPECT_EQ(GetProductStock(db, kRice), money("4"));
    EXPECT_EQ(GetProductStock(db, kBeans), money("10.5"));
    // Counted stock is the count company's; the other company's rows were voided too.
    EXPECT_EQ(directStock(kRice, kCompany), money("4"));
    EXPECT_EQ(directStock(kRice, kBranch), money("0"));
    // The counted products are also written as items of the order that was created when the count
    // opened, one for each of the two products.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ITEMORDERBUY WHERE ODB_ID = :ODB"), {{"ODB", history[0].orderId}}), 2);

    // The same rows again (two updates of one count): the stock stays the count.
    ASSERT_TRUE(dm.UpdateInventory(kCompany, history, today()).ok());
    // Each update voids the earlier rows before it posts the count, those of the previous update
    // included. Otherwise the second run would leave 8.
    EXPECT_EQ(GetProductStock(db, kRice), money("4"));

    // Refused while a count is open.
    ASSERT_TRUE(dm.OpenConference(QStringLiteral("1"), 1, QStringLiteral("MARIA")).ok());
    // These rows were accepted a moment ago, so the newly opened count is the only reason for the
    // refusal.
    const Outcome refused = dm.UpdateInventory(kCompany, history, today());
    EXPECT_EQ(refused.message, QStringLiteral("Existe conferência aberta, favor fechar!"));
}

TEST_F(StockCount, aFailedApplyLeavesEveryProductAndAMissingOrderLeavesItsProducts)
{
    stockRow(1, kRice, "5");
    stockRow(3, kBeans, "8");
    TDmConference dm(db);
    QList<CountHistoryRow> history = countedAndClosed(dm, "4", "3");
    ASSERT_EQ(history.size(), 2);
    exec(QStringLiteral("CREATE EXCEPTION E_TEST_COUNT 'contagem recusada'"));
    // The trigger stops the beans' ledger row but lets the rice's through. The rice can therefore
    // be written before the failure, and finding it at 5 afterwards shows that the whole update
    // was undone.
    exec(QStringLiteral("CREATE TRIGGER T_TEST_COUNT FOR PRODUCTXSTOCK BEFORE INSERT AS BEGIN "
                        "IF (NEW.PRD_ID = 2) THEN EXCEPTION E_TEST_COUNT; END"));
    const Outcome failed = dm.UpdateInventory(kCompany, history, today());
    EXPECT_EQ(failed.kind, Outcome::Failed);
    EXPECT_TRUE(failed.reason.contains(QStringLiteral("contagem recusada"))) << failed.reason.toStdString();
    EXPECT_EQ(GetProductStock(db, kRice), money("5"));
    EXPECT_EQ(GetProductStock(db, kBeans), money("8"));
    // The order's items belong to the same transaction as the ledger rows, so they must be gone as
    // well.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ITEMORDERBUY WHERE ODB_ID = :ODB"), {{"ODB", history[0].orderId}}), 0);
    // With the trigger out of the way, beans that stay at 8 below can only be the result of the
    // skipped row.
    exec(QStringLiteral("DROP TRIGGER T_TEST_COUNT"));

    // The beans' row names an order that is not the company's: skipped, untouched.
    history[1].orderId = 777777;
    // One missing order does not stop the update. The rice is applied, the outcome is still a
    // success, and the message ends with the keys of the products left out, here 2.
    const Outcome partly = dm.UpdateInventory(kCompany, history, today());
    ASSERT_TRUE(partly.ok()) << partly.message.toStdString() << partly.reason.toStdString();
    EXPECT_TRUE(partly.message.endsWith(QStringLiteral("produto(s) não atualizado(s): 2"))) << partly.message.toStdString();
    EXPECT_EQ(GetProductStock(db, kRice), money("4"));
    EXPECT_EQ(GetProductStock(db, kBeans), money("8"));
    // When the only row given is one that would be skipped, nothing remains to apply, and the
    // answer is a refusal instead of a partial success.
    EXPECT_EQ(dm.UpdateInventory(kCompany, {history[1]}, today()).kind, Outcome::Refused);
    EXPECT_EQ(GetProductStock(db, kBeans), money("8"));
}

TEST_F(StockCount, removingFromTheInventoryVoidsTheMarkedProductsRowsUpToTheCountDate)
{
    stockRow(1, kRice, "5");
    stockRow(2, kBeans, "8");
    TDmConference dm(db);
    ASSERT_TRUE(dm.OpenConference(QStringLiteral("1"), 1, QStringLiteral("MARIA")).ok());
    // An empty selection is refused and does not count as a request for every item.
    EXPECT_EQ(dm.RemoveFromInventory({}).kind, Outcome::Refused);
    const QList<CountItem> items = dm.Items();
    ASSERT_EQ(items.size(), 2);
    // The argument is the id of the count's item, not the product's. The balances are then looked
    // up through the item's productId, so the test does not depend on the order of the items.
    const Outcome removed = dm.RemoveFromInventory({items[0].id});
    ASSERT_TRUE(removed.ok()) << removed.reason.toStdString();
    EXPECT_EQ(GetProductStock(db, items[0].productId), money("0"));
    // Only the marked item's product is emptied. Its row is three days old and so falls before the
    // count date up to which rows are voided.
    EXPECT_EQ(GetProductStock(db, items[1].productId), money("8"));
    EXPECT_EQ(dm.Items().size(), 2); // the items stay
    EXPECT_TRUE(dayLog.lines().join('\n').contains(QStringLiteral("Retirar Inventário: conferência")));
}

TEST_F(StockCount, aFailedCatchUpOfTheCounterSalesStockIsShownAndLogged)
{
    TDmConference dm(db);
    EXPECT_TRUE(dm.CatchUpPointSaleStock().ok());
    DbConnection closed;
    // This connection was never opened. Building the module on it does no harm; the call itself
    // fails, and it must report that as an outcome instead of letting an exception out.
    TDmConference broken(closed);
    const Outcome failed = broken.CatchUpPointSaleStock();
    EXPECT_EQ(failed.kind, Outcome::Failed);
    EXPECT_EQ(failed.message, QStringLiteral("Erro ao Executar SP_UPDATEPOINTSALESTOCK"));
    // The user's message also goes to the day log, so the failure can be traced after the screen
    // is closed.
    EXPECT_TRUE(dayLog.lines().join('\n').contains(QStringLiteral("Erro ao Executar SP_UPDATEPOINTSALESTOCK")));
}

} // namespace
