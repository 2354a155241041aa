/*
 * Settles and reverses payables through SettlePayables and ReversePayables, then reads the
 * payables and their purchase invoice back with SQL to see what was stored. The fixture puts the
 * same rows in place before each test, so the ids in the calls are the ones inserted there. One
 * test feeds bad input and looks at the refusals. The other walks a chain of settlements and
 * reversals in which each step starts from the rows the step before left, so its calls cannot be
 * reordered.
 */
#include "finance/PayableSettlement.h"
#include "finance/tests/FinanceShop.h"

#include <gtest/gtest.h>

using namespace financetest;
using finance::PayableSettlementInput;

namespace {

// A purchase invoice with two payables of 60,00 and 40,00 (the second with 5,00
// added and 2,00 off), and a manual payable.
class PayableSettlement : public FinanceShop
{
protected:
    void SetUp() override
    {
        // The inserts below refer to company 1, payment form 1 and user 1, which are not created
        // here, so the base set-up has to run first.
        FinanceShop::SetUp();
        exec("INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, SUP_STATUS, SYS_DATE) VALUES (1, 'DISTRIBUIDORA ALFA', 'A', CURRENT_DATE)");
        exec("INSERT INTO DRIVEBUY (DVB_ID, COP_ID, SUP_ID, PAY_ID, TPT_ID, USU_ID, DVB_STATUS, DVB_SERIE, DVB_NUMBER, "
             "DVB_DATE, DVB_DATEDELIVERY) VALUES (7, 1, 1, 1, 1, 1, 'O', 1, 777, CURRENT_DATE, CURRENT_DATE)");
        payable(1, 7, "60", "0", "0");
        payable(2, 7, "40", "5", "2");
        payable(3, 0, "10", "0", "0");
    }
    // The three amounts are spliced into the SQL as text, so they must be plain numerals; the ids
    // are bound. An invoice of 0 binds a NULL DVB_ID, which is how payable 3 comes to have no
    // invoice.
    void payable(int id, int invoice, const char* value, const char* addition, const char* discount)
    {
        exec(QStringLiteral("INSERT INTO ACCOUNTPAYABLE (ACP_ID, SUP_ID, SYS_DATE, COP_ID, ACP_DATEEMITION, ACP_DATEVENCTO, "
                            "ACP_VALUE, ACP_VALUEDOWNLOADED, ACP_VALUEACRESC, ACP_VALUEDISCOUNT, PAY_ID, USU_ID, ACP_STATUS, "
                            "ACP_NUMBERPARC, DVB_ID) VALUES (:ID, 1, CURRENT_DATE, 1, CURRENT_DATE, CURRENT_DATE + 30, "
                            "%1, 0, %2, %3, 1, 1, 'O', 1, :DVB)")
                 .arg(QString::fromLatin1(value), QString::fromLatin1(addition), QString::fromLatin1(discount)),
             {{"ID", id}, {"DVB", invoice ? QVariant(invoice) : QVariant()}});
    }
    QString invoiceStatus() { return value("SELECT DVB_STATUS FROM DRIVEBUY WHERE DVB_ID = 7").toString(); }
    PayableSettlementInput input() { return {today(), int(kCash), 0, int(kReceipt), QStringLiteral("pago no caixa")}; }
};

TEST_F(PayableSettlement, TheDialogChecksInOrder)
{
    struct Case { PayableSettlementInput in; const char* message; const char* field; };
    // Each case mends what the case before was refused for and leaves the later fields wrong, so
    // the message shows which check runs first. Payment form 0 and bank account 0 pass, while 99
    // is refused; operation type 0 counts as missing and 99 as invalid.
    const Case cases[] = {
        {{QDate(), 99, 99, 0, {}}, "A Data de Pagamento deve ser preenchido!", "ACP_DATEPAYMENT"},
        {{today(), 99, 99, 0, {}}, "Forma de Pagamento invalida!", "PAY_ID"},
        {{today(), 0, 99, 0, {}}, "Conta Bancária invalida!", "BAN_ID"},
        {{today(), 0, 0, 0, {}}, "O Tipo de operação deve ser preenchido!", "TPT_ID"},
        {{today(), 0, 0, 99, {}}, "O campo Tipo de Operação é inválido", "TPT_ID"},
    };
    for (const Case& c : cases) {
        const auto r = finance::SettlePayables(db, {1}, c.in, kMaria);
        EXPECT_TRUE(r.refused()) << c.message;
        EXPECT_EQ(r.message, QString::fromUtf8(c.message));
        EXPECT_EQ(r.field, QString::fromLatin1(c.field));
    }
    EXPECT_EQ(count("ACCOUNTPAYABLE", "ACP_DATEPAYMENT IS NOT NULL"), 0);
}

// Settling one instalment once marked the whole invoice paid and reversing any one
// reopened it; the invoice now follows all of its live payables.
TEST_F(PayableSettlement, TheInvoiceIsPaidOnlyWhenAllItsPayablesAre)
{
    auto settled = finance::SettlePayables(db, {2}, input(), kJose);
    ASSERT_TRUE(settled.ok()) << settled.text().toStdString();
    // 40 + 5 added - 2 off = 43.
    EXPECT_EQ(money("SELECT ACP_VALUEDOWNLOADED FROM ACCOUNTPAYABLE WHERE ACP_ID = 2"), Money::fromInt(43));
    EXPECT_EQ(value("SELECT USU_ID FROM ACCOUNTPAYABLE WHERE ACP_ID = 2").toInt(), int(kJose));
    EXPECT_EQ(invoiceStatus(), "O") << "one of two instalments paid";

    ASSERT_TRUE(finance::SettlePayables(db, {1, 2, 3}, input(), kMaria).ok());
    EXPECT_EQ(money("SELECT ACP_VALUEDOWNLOADED FROM ACCOUNTPAYABLE WHERE ACP_ID = 2"), Money::fromInt(43))
        << "a paid payable is not settled twice";
    EXPECT_EQ(invoiceStatus(), "P");
    // With no payable left to settle the result is Nothing, which is neither a success nor a
    // refusal.
    EXPECT_EQ(finance::SettlePayables(db, {1}, input(), kMaria).kind, Outcome::Nothing);

    ASSERT_TRUE(finance::ReversePayables(db, {1}).ok());
    EXPECT_EQ(invoiceStatus(), "O");
    EXPECT_EQ(count("ACCOUNTPAYABLE", "ACP_ID = 1 AND ACP_DATEPAYMENT IS NULL AND ACP_VALUEDOWNLOADED = 0"), 1);
    // Payable 1 is open here and goes inactive by plain SQL. Reversing and settling payable 2 then
    // has the invoice worked out again with 2 as its one live payable.
    exec("UPDATE ACCOUNTPAYABLE SET ACP_STATUS = 'I' WHERE ACP_ID = 1");
    ASSERT_TRUE(finance::ReversePayables(db, {2}).ok());
    ASSERT_TRUE(finance::SettlePayables(db, {2}, input(), kMaria).ok());
    EXPECT_EQ(invoiceStatus(), "P") << "an inactive payable does not keep its invoice open";
}

} // namespace
