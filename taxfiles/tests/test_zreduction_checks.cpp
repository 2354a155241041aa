// The save checks of a Z reduction as a table: each case spoils one value of a valid
// reduction and expects the first check that fails.
#include "taxfiles/ZReductionChecks.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Checks the save rules of a Z reduction in memory, without a database. Valid() builds an entry
// that satisfies every rule, each case spoils a copy of it, and CheckZReduction must name the
// first rule broken. Amounts are parsed from decimal text into Money, so differences of a centavo
// or less are exact; the text must be a valid number because the parse result is used unchecked. A
// second test passes entries at the edges, where most amounts are 0.
Money M(const char* text) { return *Money::parse(QString::fromLatin1(text)); }

// The amounts must keep three balances: 1000 - 20 - 30 + 5 = 955 for the net sale, 200 + 50 + 5 +
// 700 = 955 for its ICMS split, and 400 + 300 = 700 for the rates. Changing one figure here means
// changing its partners, or cases will fail on the wrong check.
ZReductionEntry Valid()
{
    ZReductionEntry e;
    e.movementDate = QDate(2026, 11, 2);
    e.ecfDate = "03/11/2026";
    e.ecfNumber = "001";
    e.storeNumber = "01";
    e.cooStart = 100;
    e.cooEnd = 180;
    e.coo = 181;
    e.cro = "2";
    e.crz = "15";
    e.grossSale = M("1000.00");
    e.icmsDiscount = M("20.00");
    e.icmsCancelled = M("30.00");
    e.icmsAddition = M("5.00");
    e.netSale = M("955.00");
    e.icmsSt = M("200.00");
    e.icmsExempt = M("50.00");
    e.icmsNotTaxed = M("5.00");
    e.icmsTotal = M("700.00");
    e.rateTotals = {M("400.00"), M("300.00")};
    return e;
}

// Compared character by character, including the carriage return and the spelling.
const char* const kFirstBalance = "Valor Venda Liquida não confere com o calculo dos campos \r [ Valor Venda Bruta - "
                                  "Desconto ICMS - Valor Cancel ICMS + Acresimo ICMS ]!";
const char* const kSecondBalance = "Valor Venda Liquida não confere com o calculo dos campos \r [ Valor ST Icms + Valor "
                                   "Isento ICMS + Valor não Tributado ICMS + Valor Total ICMS ]!";

} // namespace

TEST(ZReductionChecks, RefusesTheFirstFailingCheckInOrder)
{
    // field is empty for the balance checks, as no single input is to blame.
    struct Case {
        const char* what;
        std::function<void(ZReductionEntry&)> spoil;
        const char* field;
        const char* message;
    };
    // The required-field cases also spoil the value checked next, which proves the order: clearing
    // the CRZ also raises the net sale, yet the CRZ must be reported. A net sale of 955.01 breaks
    // both balances and must give the first message. The 0.0001 addition shows that nothing is
    // rounded before comparing, and a mask without digits or a blank number counts as empty.
    const QList<Case> cases{
        {"no movement date", [](ZReductionEntry& e) { e.movementDate = QDate(); e.ecfDate.clear(); }, "SYS_DATE",
         "A Data Movto deve ser preenchido!"},
        {"empty masked printer date", [](ZReductionEntry& e) { e.ecfDate = "  /  /    "; e.ecfNumber.clear(); },
         "RDZ_DATEIMP", "A Data Ecf deve ser preenchido!"},
        {"no ECF number", [](ZReductionEntry& e) { e.ecfNumber = "  "; e.storeNumber.clear(); }, "RDZ_NUMECF",
         "O Nro Ecf deve ser preenchido!"},
        {"no store number", [](ZReductionEntry& e) { e.storeNumber.clear(); e.cooStart.reset(); }, "RDZ_NUMLOJA",
         "O Nro Loja deve ser preenchido!"},
        {"no first COO", [](ZReductionEntry& e) { e.cooStart.reset(); e.cooEnd.reset(); }, "RDZ_COOINI",
         "O COO Inicial deve ser preenchido!"},
        {"no last COO", [](ZReductionEntry& e) { e.cooEnd.reset(); e.coo.reset(); }, "RDZ_COOFIM",
         "O COO Final deve ser preenchido!"},
        {"no COO", [](ZReductionEntry& e) { e.coo.reset(); e.cro.clear(); }, "RDZ_COO", "O COO deve ser preenchido!"},
        {"no CRO", [](ZReductionEntry& e) { e.cro.clear(); e.crz.clear(); }, "RDZ_CRO", "O Cro deve ser preenchido!"},
        {"no CRZ", [](ZReductionEntry& e) { e.crz.clear(); e.netSale += M("1"); }, "RDZ_CRZ", "O CRZ deve ser preenchido!"},
        {"net sale one centavo over", [](ZReductionEntry& e) { e.netSale += M("0.01"); }, "", kFirstBalance},
        {"an addition not in the net sale", [](ZReductionEntry& e) { e.icmsAddition += M("0.0001"); }, "",
         kFirstBalance},
        {"ICMS split one centavo short", [](ZReductionEntry& e) { e.icmsExempt -= M("0.01"); }, "", kSecondBalance},
        {"rate totals one centavo short", [](ZReductionEntry& e) { e.rateTotals[1] -= M("0.01"); }, "",
         "Valor Total Alquota difere Total ICMS"},
        {"a new reduction with ICMS and rate totals still 0",
         [](ZReductionEntry& e) { e.rateTotals = {Money(), Money()}; }, "", "Valor Total Alquota difere Total ICMS"},
        {"no rate rows at all", [](ZReductionEntry& e) { e.rateTotals.clear(); }, "",
         "Valor Total Alquota difere Total ICMS"},
    };
    // The unspoiled entry has to pass first; otherwise a refusal below would prove nothing about
    // its case.
    EXPECT_TRUE(CheckZReduction(Valid()).ok());
    for (const Case& c : cases) {
        // A fresh copy each time keeps one case's damage out of the next.
        ZReductionEntry e = Valid();
        c.spoil(e);
        const Outcome r = CheckZReduction(e);
        EXPECT_EQ(r.kind, Outcome::Refused) << c.what;
        EXPECT_EQ(r.field, QString::fromLatin1(c.field)) << c.what;
        EXPECT_EQ(r.message, QString::fromUtf8(c.message)) << c.what;
    }
}

TEST(ZReductionChecks, BalancedReductionsPass)
{
    ZReductionEntry e = Valid();
    e.grossSale = e.netSale = e.icmsTotal = M("100.00");
    e.icmsDiscount = e.icmsCancelled = e.icmsAddition = e.icmsSt = e.icmsExempt = e.icmsNotTaxed = Money();
    e.rateTotals = {M("100.00")};
    EXPECT_TRUE(CheckZReduction(e).ok());
    // Moves the whole sale to exempt: 50 = 0 + 50 + 0 + 0. The ICMS total is 0, so rate rows still
    // at 0 are right here, though the same rows are refused above against a total of 700.
    e.grossSale = e.netSale = e.icmsExempt = M("50.00");
    e.icmsTotal = Money();
    e.rateTotals = {Money(), Money()};
    EXPECT_TRUE(CheckZReduction(e).ok());
}
