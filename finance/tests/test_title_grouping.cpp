// The boleto grouping's refusals: every marked title must be an unpaid boleto title
// of one customer, company and bank account that the bank does not have yet; a
// refusal names the title and groups nothing.
#include "finance/TitleMaintenance.h"
#include "finance/tests/FinanceShop.h"

using namespace financetest;

namespace {

// Adds to the shop's data a second bank account and payment 6 charged to it, so two boleto titles
// can differ in nothing but the account. PAYMENT 6 names BANK 2 through BAN_ID, which is why the
// bank row goes in first.
class TitleGrouping : public FinanceShop
{
protected:
    void SetUp() override
    {
        FinanceShop::SetUp();
        exec(QStringLiteral("INSERT INTO BANK (BAN_ID, AGB_ID, BAN_NUMBERBANK, BAN_AGEN, BAN_ACCOUNT, BAN_STATUS) "
                            "VALUES (2, 1, 1, '0002', '99999', 'A')"));
        exec(QStringLiteral("INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_STATUS, PAY_QTDEPARCEL, PAY_INTBILLET, "
                            "PAY_FINANCIAL, PAY_GERBILLET, PAY_CREDITDEBIT, BAN_ID) "
                            "VALUES (6, 'BOLETO 2', 'A', 1, 30, 'S', 'S', 'N', 2)"));
    }

    static QList<ReceivableRow> marked(std::initializer_list<int> ids)
    {
        QList<ReceivableRow> rows;
        for (int id : ids) {
            ReceivableRow r;
            r.id = id;
            r.marked = true;
            rows << r;
        }
        // Row 99 is in the list without its mark, so a grouping that took every listed row instead
        // of the marked ones would touch title 99 as well.
        ReceivableRow unmarked;
        unmarked.id = 99;
        rows << unmarked;
        return rows;
    }
};

TEST_F(TitleGrouping, TitlesThatCannotShareABoletoAreRefusedByName)
{
    // Title 1 is a valid unpaid boleto title in the first five cases, and the second title breaks
    // one condition at a time. The message is compared as a prefix, so a case may give only its
    // beginning.
    const struct {
        const char* what;
        TitleRow second;
        const char* sql;
        const char* message;
    } cases[] = {
        {"paid", {.id = 2, .payment = kBillet, .paidDaysAgo = 1}, nullptr, "Título 2: está pago"},
        {"another customer", {.id = 2, .payment = kBillet, .customer = kBruno}, nullptr, "Título 2: é de outro cliente."},
        {"another company", {.id = 2, .payment = kBillet, .company = kBranch}, nullptr, "Título 2: é de outra empresa."},
        {"another bank account", {.id = 2, .payment = 6}, nullptr, "Título 2: é de outra conta bancária."},
        {"already at the bank", {.id = 2, .payment = kBillet},
         "UPDATE ACCOUNTRECEIVABLE SET ACR_LINDIGIT = '00190 00009' WHERE ACR_ID = 2", "Título 2: já foi enviado ao banco"},
        {"no boleto title", {.id = 2, .payment = kCash},
         "UPDATE ACCOUNTRECEIVABLE SET PAY_ID = 1 WHERE ACR_ID = 1", "Nenhum título de boleto marcado para agrupar."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one database and reuse ids 1 and 2, so the table is emptied before each.
        exec(QStringLiteral("DELETE FROM ACCOUNTRECEIVABLE"));
        title({.id = 1, .dueInDays = 5, .payment = kBillet});
        title(c.second);
        // Runs once both titles are stored, because the last case changes title 1: it loses its
        // boleto payment too, which leaves no boleto title among the marked ones.
        if (c.sql)
            exec(QString::fromLatin1(c.sql));
        const OutcomeWith<int> r = GroupBoletoTitles(db, marked({1, 2}));
        EXPECT_EQ(r.kind, Outcome::Refused);
        EXPECT_TRUE(r.message.startsWith(QString::fromUtf8(c.message))) << r.message.toStdString();
        // A group bears the id of its first title, here 1, so a refused title 2 must not carry
        // that number.
        EXPECT_EQ(count(QStringLiteral("ACCOUNTRECEIVABLE"), QStringLiteral("ACR_ID = 2 AND ACR_GROUPED = 1")), 0);
    }
}

TEST_F(TitleGrouping, OnlyTheMarkedBoletoTitlesAreGrouped)
{
    title({.id = 1, .dueInDays = 5, .payment = kBillet});
    title({.id = 2, .dueInDays = 9, .payment = kBillet});
    title({.id = 99, .dueInDays = 9, .payment = kBillet});
    exec(QStringLiteral("UPDATE ACCOUNTRECEIVABLE SET ACR_NOTE = 'PRIMEIRO' WHERE ACR_ID = 1"));
    const OutcomeWith<int> r = GroupBoletoTitles(db, marked({1, 2}));
    ASSERT_TRUE(r.ok()) << r.text().toStdString();
    EXPECT_EQ(r.value, 2);
    EXPECT_EQ(count(QStringLiteral("ACCOUNTRECEIVABLE"), QStringLiteral("ACR_GROUPED = 1 AND ACR_NOTE = 'PRIMEIRO'")), 2);
    // Title 2 was due in 9 days and takes the 5 days of title 1.
    EXPECT_EQ(value(QStringLiteral("SELECT ACR_DATEVENCTO FROM ACCOUNTRECEIVABLE WHERE ACR_ID = 2")).toDate(), today().addDays(5));
    // A title outside the group still holds its own id here.
    EXPECT_EQ(value(QStringLiteral("SELECT ACR_GROUPED FROM ACCOUNTRECEIVABLE WHERE ACR_ID = 99")).toInt(), 99);
}

} // namespace
