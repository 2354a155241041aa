// The tax arithmetic of a sales invoice item as worked cases, the item total, the CST
// and PIS/COFINS situations, and a service item's ISSQN group as layout 4.00 takes it.

#include "invoicing/SaleItemTaxes.h"
#include "invoicing/ServiceTaxGroup.h"
#include "invoicing/TDmDriveSale.h"
#include "platform/fiscal/NfeXmlWriter.h"
#include "platform/fiscal/SchemaValidator.h"
#include "platform/fiscal/XmlSigner.h"
#include "platform/fiscal/testsupport/TestDocuments.h"
#include "platform/fiscal/testsupport/TestSigner.h"
#include "platform/testsupport/QtTestPrinters.h"
#include "platform/testsupport/TestEnv.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The parse result is dereferenced unchecked, so a case may only pass a literal that parses: plain
// decimals with a point.
Money M(const char* text)
{
    return *Money::parse(QString::fromLatin1(text));
}

// Both sides of a comparison go through this text, so "18" and "18.00" count as equal and a
// failure prints the amount itself. Four decimals keep a value such as 6.667 apart from 6.67.
std::string S(Money m)
{
    return m.toPlain(4).toStdString();
}

// A goods item of value 100.00 under CST 000 at 18 %; each case changes what it probes.
SaleItemTaxInput goods()
{
    SaleItemTaxInput in;
    in.cst = QStringLiteral("000");
    in.quantity = M("1");
    in.total = M("100");
    in.ruleRate = M("18");
    return in;
}

// One input with the results it must give. The expected amounts are kept as text and parsed only
// in the loop, and the last four stay "0" where no substitution is due.
struct IcmsCase {
    const char* name;
    SaleItemTaxInput in;
    const char* base;
    const char* rate;
    const char* icms;
    bool substitution;
    const char* stBase;
    const char* stDebit;
    const char* stCredit;
    const char* st;
};

TEST(SaleItemTaxes, IcmsAndSubstitutionFollowTheSituation)
{
    std::vector<IcmsCase> cases;
    // The plain case the others depart from: 100 x 18 % = 18, with no substitution.
    cases.push_back({"full base", goods(), "100", "18", "18", false, "0", "0", "0", "0"});
    {
        SaleItemTaxInput in = goods();
        in.cst = QStringLiteral("020");
        in.reduction = M("33.33");
        // 66.67 x 18 % = 12.0006, taken to centavos.
        cases.push_back({"reduced base", in, "66.67", "18", "12", false, "0", "0", "0", "0"});
    }
    {
        // Only the first digit of the CST differs from the case above, 1 in place of 0. The
        // expected figures are the same, so it is the last two digits that select the reduction.
        SaleItemTaxInput in = goods();
        in.cst = QStringLiteral("120");
        in.reduction = M("33.33");
        cases.push_back({"imported goods reduce like national ones", in, "66.67", "18", "12", false, "0", "0", "0", "0"});
    }
    {
        // The margin is a percentage here: 100 + 40 % = 140 as substitution base, 140 x 18 % =
        // 25.20 debit, less 100 x 18 % = 18 credit, leaves 7.20 to collect.
        SaleItemTaxInput in = goods();
        in.cst = QStringLiteral("010");
        in.marginPercent = true;
        in.margin = M("40");
        in.stDebitRate = M("18");
        in.stCreditRate = M("18");
        cases.push_back({"substitution by margin", in, "100", "18", "18", true, "140", "25.2", "18", "7.2"});
        // The case pushed before holds its own copy of the input, so this change does not reach
        // it. With no own rate the item's ICMS base falls to 0 too, yet the substitution is
        // unchanged: its credit comes from stCreditRate on the item's 100, not from the own ICMS.
        in.ruleRate = Money();
        cases.push_back({"substitution without an own rate", in, "0", "0", "0", true, "140", "25.2", "18", "7.2"});
    }
    {
        // Worked through: 100 less 20 % is 80, and 80 x 12 % = 9.60 own ICMS. The margin gives 80
        // x 1.30 = 104, the debit is 104 x 18 % = 18.72, and 18.72 - 9.60 = 9.12. A margin on the
        // full 100 would give a base of 130 instead.
        SaleItemTaxInput in = goods();
        in.cst = QStringLiteral("070");
        in.ruleRate = M("12");
        in.reduction = M("20");
        in.marginPercent = true;
        in.margin = M("30");
        in.stDebitRate = M("18");
        in.stCreditRate = M("12");
        // The margin and the credit on the reduced base.
        cases.push_back({"reduced base with substitution", in, "80", "12", "9.6", true, "104", "18.72", "9.6", "9.12"});
    }
    {
        // Without marginPercent the margin is an amount for each unit: 3 x 20 = 60 as base, 60 x
        // 18 % = 10.80 debit, 30 x 18 % = 5.40 credit, 5.40 to collect. The rule rate of 18 from
        // goods() is still set, but this situation has no own ICMS, so base and rate are expected
        // as 0.
        SaleItemTaxInput in = goods();
        in.cst = QStringLiteral("030");
        in.quantity = M("3");
        in.total = M("30");
        in.margin = M("20");
        in.stDebitRate = M("18");
        in.stCreditRate = M("18");
        cases.push_back({"substitution by value per unit", in, "0", "0", "0", true, "60", "10.8", "5.4", "5.4"});
    }
    {
        // The rule rate of 18 and the total of 100 are both present and must be ignored: the
        // result is 50 x 12 % = 6 from the current values.
        SaleItemTaxInput in = goods();
        in.cst = QStringLiteral("060");
        in.currentIcmsBase = M("50");
        in.currentIcmsRate = M("12");
        cases.push_back({"another situation keeps the row's base and rate", in, "50", "12", "6", false, "0", "0", "0", "0"});
    }
    {
        // 0.25 x 10 % = 0.025 becomes 0.02, where rounding halves up would give 0.03. 0.35 x 10 %
        // = 0.035 becomes 0.04 either way, so it takes the pair to show that the even neighbour is
        // chosen.
        SaleItemTaxInput in = goods();
        in.total = M("0.25");
        in.ruleRate = M("10");
        cases.push_back({"an exact half of a centavo goes to the even one", in, "0.25", "10", "0.02", false, "0", "0", "0", "0"});
        in.total = M("0.35");
        cases.push_back({"and up when odd", in, "0.35", "10", "0.04", false, "0", "0", "0", "0"});
    }
    // The trace puts the case's name on each failure, and the EXPECT checks let the remaining
    // amounts and cases run on after one.
    for (const IcmsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SaleItemTaxes t = CalcSaleItemTaxes(c.in);
        EXPECT_EQ(S(t.icmsBase), S(M(c.base)));
        EXPECT_EQ(S(t.icmsRate), S(M(c.rate)));
        EXPECT_EQ(S(t.icms), S(M(c.icms)));
        EXPECT_EQ(t.substitution, c.substitution);
        EXPECT_EQ(S(t.stBase), S(M(c.stBase)));
        EXPECT_EQ(S(t.stDebit), S(M(c.stDebit)));
        EXPECT_EQ(S(t.stCredit), S(M(c.stCredit)));
        EXPECT_EQ(S(t.st), S(M(c.st)));
    }
}

TEST(SaleItemTaxes, IpiPisCofinsInterstateAndReturnedIpi)
{
    // On the 100.00 item each rate reads directly as its amount. The interstate difference is 18 -
    // 12 = 6 %, so 6.00 is divided by the destination's share of 60 %: 3.60 there and 2.40 to the
    // origin.
    SaleItemTaxInput in = goods();
    in.ipiRate = M("10");
    in.pisRate = M("1.65");
    in.cofinsRate = M("7.6");
    in.pisCofinsDue = true;
    in.ipiReturnPercent = M("10");
    in.fcpRate = M("2");
    in.destinationRate = M("18");
    in.interstateRate = M("12");
    in.destinationShare = M("60");
    SaleItemTaxes t = CalcSaleItemTaxes(in);
    EXPECT_EQ(S(t.ipi), S(M("10")));
    EXPECT_TRUE(t.pisCofins);
    EXPECT_EQ(S(t.pis), S(M("1.65")));
    EXPECT_EQ(S(t.cofins), S(M("7.6")));
    EXPECT_EQ(S(t.ipiReturn), S(M("10")));
    EXPECT_EQ(S(t.ufBase), S(M("100")));
    EXPECT_EQ(S(t.fcp), S(M("2")));
    EXPECT_EQ(S(t.destinationIcms), S(M("3.6")));
    EXPECT_EQ(S(t.originIcms), S(M("2.4")));

    // PIS on the gross profit when one is given; COFINS stays on the item.
    in.grossProfit = M("40");
    // 40 x 1.65 % = 0.66 for PIS, while COFINS is still 100 x 7.6 % = 7.60.
    t = CalcSaleItemTaxes(in);
    EXPECT_EQ(S(t.pis), S(M("0.66")));
    EXPECT_EQ(S(t.cofins), S(M("7.6")));

    // Not due: none at all, whatever the rates.
    in.pisCofinsDue = false;
    // The gross profit and both rates are left set, so only the flag can bring the amounts to
    // zero.
    t = CalcSaleItemTaxes(in);
    EXPECT_FALSE(t.pisCofins);
    EXPECT_TRUE(t.pis.isZero());
    EXPECT_TRUE(t.cofins.isZero());
}

TEST(SaleItemTaxes, AServiceCarriesIssOnItsValueAfterDiscountAndNoGoodsTax)
{
    // The input keeps CST 000, the 18 % rule, IPI and PIS rates and a current ICMS base on
    // purpose. The service flag has to override them all: the CST becomes 040, and the ISS is 190
    // x 5 % = 9.50.
    SaleItemTaxInput in = goods();
    in.service = true;
    in.total = M("190"); // 200.00 less a 10.00 discount
    in.issRate = M("5");
    in.ipiRate = M("10");
    in.pisRate = M("1.65");
    in.pisCofinsDue = true;
    in.currentIcmsBase = M("100");
    in.currentIcmsRate = M("18");
    const SaleItemTaxes t = CalcSaleItemTaxes(in);
    EXPECT_EQ(t.cst, QStringLiteral("040"));
    EXPECT_EQ(S(t.issBase), S(M("190")));
    EXPECT_EQ(S(t.iss), S(M("9.5")));
    for (const Money m : {t.icmsBase, t.icmsRate, t.icms, t.ipi, t.pis, t.cofins, t.st, t.ufBase})
        EXPECT_TRUE(m.isZero()) << S(m);
    EXPECT_FALSE(t.pisCofins);
}

TEST(SaleItemTaxes, ItemTotalCstAndPisCofinsSituations)
{
    // "F" takes the discount once off the line, 2 x 25.90 - 1.50 = 50.30, not off each unit. "P"
    // is a percentage, 25.50 less 10 % = 22.95. The third row shows that the total is not taken to
    // centavos: 10 less 33.33 % stays 6.667.
    struct TotalCase {
        const char* quantity;
        const char* unit;
        const char* discount;
        const char* type;
        const char* total;
    } totals[] = {
        {"2", "25.90", "1.50", "F", "50.30"},
        {"3", "8.50", "10", "P", "22.95"},
        {"1", "10", "33.33", "P", "6.667"},
        {"2", "25.90", "1.50", "", "51.80"}, // no discount kind: no discount
    };
    for (const TotalCase& c : totals)
        EXPECT_EQ(S(DriveSaleItemTotal(M(c.quantity), M(c.unit), M(c.discount), QString::fromLatin1(c.type))), S(M(c.total)))
            << c.quantity << " x " << c.unit << " " << c.type;

    // The origin gives the first digit and the situation the other two. An origin that is not
    // known, "XX", counts as 0.
    const struct {
        const char* origin;
        const char* situation;
        const char* cst;
    } csts[] = {{"NC", "00", "000"}, {"ID", "00", "100"}, {"MI", "10", "210"}, {"XX", "40", "040"}};
    for (const auto& c : csts)
        EXPECT_EQ(SaleItemCst(QString::fromLatin1(c.origin), QString::fromLatin1(c.situation)), QString::fromLatin1(c.cst));

    // With "S" or "A" the two codes passed in come back unchanged. With "N" or an empty text both
    // are replaced by 49.
    for (const char* due : {"S", "A"}) {
        const PisCofinsSituations s = SalePisCofinsSituations(QString::fromLatin1(due), 1, 2);
        EXPECT_EQ(s.pis, 1);
        EXPECT_EQ(s.cofins, 2);
    }
    for (const char* none : {"N", ""}) {
        const PisCofinsSituations s = SalePisCofinsSituations(QString::fromLatin1(none), 1, 2);
        EXPECT_EQ(s.pis, 49);
        EXPECT_EQ(s.cofins, 49);
    }
}

// The service item of an NF-e carries the ISSQN group the invoice derives; the service
// list's "901" that earlier invoices wrote is no value of layout 4.00.
TEST(ServiceTaxGroup, AServiceItemOfTheInvoiceValidatesAgainstTheLayout)
{
    const TestSigner signer(TestEnv::newDir(QStringLiteral("service-item")));
    // Puts the given group in place of the one on the document's last item, then writes and signs
    // it. The check beforehand makes sure that this item really is a service. Both documents are
    // built alike here, so a different verdict of the validator can only come from the group.
    const auto signedDocument = [&signer](const NfeTaxGroup& issqn) {
        NfeDocument doc = TestDocuments::nfe(6);
        NfeDocument::Item& service = doc.det.last();
        EXPECT_FALSE(service.imposto.ISSQN.isEmpty());
        service.imposto.ISSQN = issqn;
        return XmlSigner(signer.certificate).sign(NfeXmlWriter::write(doc));
    };
    // The amounts agree with each other: 50 x 5 % = 2.50, which is expected back as vISSRet.
    const NfeTaxGroup group = ServiceIssqnGroup(M("50"), M("5"), M("2.5"), QStringLiteral("4106902"));
    EXPECT_EQ(group.text(QStringLiteral("cListServ")), QStringLiteral("09.01"));
    EXPECT_EQ(group.text(QStringLiteral("indISS")), QStringLiteral("1"));
    EXPECT_EQ(group.text(QStringLiteral("indIncentivo")), QStringLiteral("2"));
    EXPECT_EQ(group.value(QStringLiteral("vISSRet")), M("2.5"));
    const QByteArray xml = signedDocument(group);
    EXPECT_TRUE(xml.contains("<cListServ>09.01</cListServ>"));
    const QList<SchemaFailure> failures = SchemaValidator::validate(xml);
    for (const SchemaFailure& f : failures)
        ADD_FAILURE() << f.message.toStdString();

    // A copy of the valid group with one field changed, so the refusal has to name that field.
    NfeTaxGroup legacy = group;
    legacy.set(QStringLiteral("cListServ"), QStringLiteral("901"));
    const QList<SchemaFailure> refused = SchemaValidator::validate(signedDocument(legacy));
    // An ASSERT, because first() on an empty list is not allowed.
    ASSERT_FALSE(refused.isEmpty());
    EXPECT_TRUE(refused.first().field.contains(QStringLiteral("cListServ"))) << refused.first().field.toStdString();
}

} // namespace
