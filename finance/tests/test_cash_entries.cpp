/*
 * Checks that cash movements keyed by hand are stored, listed, summed and, when a field is wrong
 * or the day is closed, refused. Both tests build an entry with the fixture's helper and pass it
 * to SaveCashEntry, which puts the new id into the entry and answers with an Outcome. The result
 * is then read back through the list and the summary, or straight from LANCEBOX. The base fixture
 * has to be set up first, because the extra rows here hang on the company it creates.
 */
#include "finance/CashDay.h"
#include "finance/CashEntries.h"
#include "finance/tests/FinanceShop.h"

#include <gtest/gtest.h>

using namespace financetest;
using finance::CashEntry;

namespace {

// Company 1 has a document model, the branch has none.
class CashEntries : public FinanceShop
{
protected:
    void SetUp() override
    {
        FinanceShop::SetUp();
        exec("INSERT INTO TEMPLATENF (TNF_ID, TNF_TEMPLATE, TNF_DESCRIPTION, TNF_SERIE, TNF_SEQNFE, COP_ID) "
             "VALUES (1, '55', 'NFE', 1, 0, 1)");
        exec("UPDATE COMPANY SET TNF_ID = 1 WHERE COP_ID = 1");
    }
    // One unit is 1/10000 of the currency, so 100000 units are 10.00.
    CashEntry entry(int type, qint64 units, int payment = kCash, int user = kMaria)
    {
        CashEntry e;
        e.date = today();
        e.companyId = kCompany;
        e.userId = user;
        e.paymentId = payment;
        e.type = type;
        e.value = Money::fromUnits(units);
        return e;
    }
};

// "Gravar" once looked like success and stored nothing.
TEST_F(CashEntries, EntriesAreStoredListedAndSummed)
{
    CashEntry a = entry(0, 100000), b = entry(0, 50000), c = entry(1, 20000), d = entry(0, 70000, kCard, kJose);
    for (CashEntry* e : {&a, &b, &c, &d})
        ASSERT_TRUE(finance::SaveCashEntry(db, *e).ok());
    EXPECT_GT(b.id, a.id);
    EXPECT_EQ(count("LANCEBOX"), 4);
    EXPECT_EQ(count("CLOSINGCASH"), 0) << "entries are kept in their own table alone";

    const auto mine = finance::ListCashEntries(db, today(), kMaria);
    ASSERT_EQ(mine.size(), 3);
    EXPECT_EQ(mine[2].login, "MARIA");
    // User 0 lists the entries of both users. The sums come out as card 7.00, cash of type 0 with
    // 10.00 + 5.00 = 15.00, and the cash entry of type 1 on its own.
    const auto sums = finance::SummarizeCashEntries(finance::ListCashEntries(db, today(), 0));
    ASSERT_EQ(sums.size(), 3);
    EXPECT_EQ(sums[0].total, Money::fromInt(7)) << "card sales apart";
    EXPECT_EQ(sums[1].total, Money::fromInt(15));
    EXPECT_EQ(finance::CashEntryTypeName(sums[2].type), "Sangria");

    // The first save left an id in the entry, so this one updates that row instead of adding a
    // fifth.
    a.value = Money::fromInt(11);
    ASSERT_TRUE(finance::SaveCashEntry(db, a).ok());
    EXPECT_EQ(money("SELECT LCB_VALUE FROM LANCEBOX WHERE LCB_ID = :ID", {{"ID", a.id}}), Money::fromInt(11));
    EXPECT_EQ(count("LANCEBOX"), 4);
}

TEST_F(CashEntries, BadEntriesAreRefusedOnTheirField)
{
    struct Case { int company; int payment; int type; qint64 units; const char* field; };
    const Case cases[] = {
        {0, kCash, 0, 10000, "COP_ID"},
        {kBranch, kCash, 0, 10000, "COP_ID"},   // no document model
        {kCompany, 99, 0, 10000, "PAY_ID"},
        {kCompany, kCash, 3, 10000, "LCB_TYPE"},
        {kCompany, kCash, 0, 0, "LCB_VALUE"},
    };
    for (const Case& c : cases) {
        CashEntry e = entry(c.type, c.units, c.payment);
        e.companyId = c.company;
        const Outcome r = finance::SaveCashEntry(db, e);
        EXPECT_TRUE(r.refused()) << c.field;
        EXPECT_EQ(r.field, QString::fromLatin1(c.field));
    }
    title({.id = 1, .value = "10.00", .received = "10.00", .paidDaysAgo = 0});
    ASSERT_TRUE(finance::CashDay(db, kMaria).Close(today(), 0).ok());
    // Valid in itself: only the closed day of the same user refuses it. The count below also
    // covers the refusals of the loop.
    CashEntry late = entry(0, 10000);
    const Outcome closed = finance::SaveCashEntry(db, late);
    EXPECT_EQ(closed.message, "Caixa já Fechado!");
    EXPECT_EQ(count("LANCEBOX"), 0);
}

} // namespace
