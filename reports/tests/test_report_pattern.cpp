// The print pattern every fixed report shares, run without a window: the checks in
// their order, the company row for the header, the empty period, the codes that can
// match nothing, the common page, and the company selection and hourglass put back
// however the print ends. Then the lookup fields' Enter check over the shop's rows.

#include "reports/tests/ReportRun.h"
#include "reports/tests/ReportShop.h"

#include "core/base/testsupport/DayLogMark.h"
#include "platform/base/TivraError.h"
#include "platform/dataset/DataSetError.h"
#include "platform/db/DbError.h"
#include "platform/report/Report.h"
#include "platform/report/ReportError.h"
#include "platform/testsupport/QtTestPrinters.h"
#include "reports/ReportFrame.h"
#include "reports/ReportLookupFields.h"

using namespace reportstest;

namespace {

// A report over the companies themselves: a row per company of the filter, or a
// statement and a layout a test breaks on purpose.
class ProbeReport final : public FixedReport
{
public:
    using FixedReport::FixedReport;
    QString sql = QStringLiteral("SELECT COP_ID, COP_NAME FROM COMPANY");
    QString field = QStringLiteral("COP_NAME");
    int afterPrint = 0;

    QString Name() const override { return QStringLiteral("ppProbe"); }
    QString Title() const override { return QStringLiteral("Relatório de Prova"); }
    std::optional<ReportStatement> Statement(const ReportFilterValues& f) const override
    {
        ReportStatementBuilder s(sql);
        s.code(QStringLiteral("COP_ID"), QStringLiteral("COP_ID"), f.company)
            .code(QStringLiteral("COP_ID"), QStringLiteral("OTHER"), f.code(QStringLiteral("OTHER_ID")))
            .where(QStringLiteral("CAST(:DATE_START AS DATE) <= CAST(:DATE_END AS DATE)"),
                   {{QStringLiteral("DATE_START"), f.start}, {QStringLiteral("DATE_END"), f.end}});
        return s.finish();
    }
    void DeclareLayout(Report& r, const ReportFilterValues&) override
    {
        r.detail().setHeight(5).addField({0, 0, 100, 4}, field);
    }
    void AfterPrint() override { ++afterPrint; }
};

class PrintPattern : public ReportTest<ProbeReport>
{
protected:
    Printed print(const ReportFilterValues& f) { return printWith(f); }
};

const QDate kMarch1 = kMarchStart;
const QDate kMarch31 = kMarchEnd;

TEST_F(PrintPattern, refusesAnEmptyCompanyOrDateInOrderAndOpensNothing)
{
    struct Case {
        const char* name;
        const char* company;
        QDate start;
        QDate end;
        const char* field;
        const char* message;
    };
    const Case cases[] = {
        {"everythingEmpty", "", {}, {}, "COP_ID", "A empresa deve ser preenchido!"},
        {"blankCompany", "  ", kMarch1, kMarch31, "COP_ID", "A empresa deve ser preenchido!"},
        {"noStart", "1", {}, kMarch31, "START_DATE", "A Data Inicial deve ser preenchido!"},
        {"noDates", "1", {}, {}, "START_DATE", "A Data Inicial deve ser preenchido!"},
        {"noEnd", "1", kMarch1, {}, "END_DATE", "A Data Final deve ser preenchido!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportFilterValues f = Period(c.start, c.end);
        f.company = QString::fromLatin1(c.company);
        const Printed p = print(f);
        EXPECT_EQ(p.outcome.kind, Outcome::Refused);
        EXPECT_EQ(p.outcome.field, QString::fromLatin1(c.field));
        EXPECT_EQ(p.outcome.message, QString::fromUtf8(c.message));
        EXPECT_FALSE(p.shown());
        EXPECT_TRUE(p.busy.isEmpty()) << "nothing started, nothing to put back";
        EXPECT_FALSE(report->cdsAux->Active());
        EXPECT_FALSE(companies->rows.Filtered());
    }
}

TEST_F(PrintPattern, nothingFoundIsSaidAndShowsNoReport)
{
    struct Case {
        const char* name;
        const char* company;
        QDate start;
        QDate end;
        const char* other;
    };
    const Case cases[] = {
        {"companyWithoutRows", "7", kMarch1, kMarch31, ""},
        {"startAfterEnd", "1", kMarch31, kMarch1, ""},
        {"codeWithLetters", "1", kMarch1, kMarch31, "12a"},
        {"codeLongerThanAnyKey", "1", kMarch1, kMarch31, "99999999999"},
        {"companyWithQuotes", "1' OR '1'='1", kMarch1, kMarch31, ""},
        {"companyWithPercent", "1%", kMarch1, kMarch31, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportFilterValues f = Period(c.start, c.end);
        f.company = QString::fromLatin1(c.company);
        f.codes.insert(QStringLiteral("OTHER_ID"), QString::fromLatin1(c.other));
        const Printed p = print(f);
        EXPECT_EQ(p.outcome.kind, Outcome::NotFound);
        EXPECT_EQ(p.outcome.message, QStringLiteral("Nenhum registro encontrado para esse período"));
        EXPECT_FALSE(p.shown());
        EXPECT_FALSE(companies->rows.Filtered());
        if (!p.busy.isEmpty()) {
            EXPECT_EQ(p.busy, (QStringList{"on", "off"}));
        }
    }
}

TEST_F(PrintPattern, printsTheCommonPageWithTheCompanysLogoAndPuttingBackTheSelection)
{
    const Printed p = print(Period(kMarch1, kMarch31));
    ASSERT_TRUE(p.outcome.ok()) << p.outcome.text().toStdString();
    ASSERT_TRUE(p.shown());
    EXPECT_TRUE(p.text.inOrder({"Relatório de Prova", "Página 1 de 1", "Período: 01/03/2024 à 31/03/2024", "LOJA MODELO LTDA"}))
        << p.text.allLines().join('\n').toStdString();
    EXPECT_EQ(LinesWith(p, "FILIAL NORTE").size(), 0) << "only the company asked for";
    EXPECT_EQ(ListPdfImages(p.pdf).size(), 1u) << "the logo of the company's row";
    EXPECT_EQ(QSizeF(PdfPageSize(p.pdf)).toSize(), QSize(595, 842)) << "A4 portrait";
    EXPECT_EQ(p.busy, (QStringList{"on", "off"}));
    EXPECT_FALSE(companies->rows.Filtered()) << "the company selection exists only while printing";
    EXPECT_EQ(report->afterPrint, 1);
}

TEST_F(PrintPattern, aCorruptLogoOrNoCompanyRowsStillPrint)
{
    const Printed corrupt = print(Period(kMarch1, kMarch31, kOtherCompany));
    ASSERT_TRUE(corrupt.outcome.ok()) << corrupt.outcome.text().toStdString();
    EXPECT_EQ(LinesWith(corrupt, "FILIAL NORTE LTDA").size(), 1);
    EXPECT_TRUE(ListPdfImages(corrupt.pdf).empty());

    const Printed bare = PrintToPdf(*report, Period(kMarch1, kMarch31), nullptr);
    ASSERT_TRUE(bare.outcome.ok());
    EXPECT_EQ(LinesWith(bare, "LOJA MODELO LTDA").size(), 1);
    EXPECT_TRUE(ListPdfImages(bare.pdf).empty());
}

TEST_F(PrintPattern, aFailingStatementOrLayoutThrowsShowsNothingAndPutsEverythingBack)
{
    struct Case {
        const char* name;
        const char* sql;
        const char* field;
    };
    const Case cases[] = {
        {"statement", "SELECT COP_ID, COP_NAME FROM NO_SUCH_TABLE", "COP_NAME"},
        {"layout", "SELECT COP_ID, COP_NAME FROM COMPANY", "NO_SUCH_FIELD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        report->sql = QString::fromLatin1(c.sql);
        report->field = QString::fromLatin1(c.field);
        Printed p;
        const QString file = TestEnv::newDir(QStringLiteral("broken")) + QStringLiteral("/report.pdf");
        ReportPrintView view;
        view.busy = [&p](bool on) { p.busy << (on ? QStringLiteral("on") : QStringLiteral("off")); };
        view.show = [&file](const Report& r) { RenderReportPdf(r, file); };
        EXPECT_ANY_THROW(PrintFixedReport(*report, Period(kMarch1, kMarch31), &companies->rows, view));
        EXPECT_FALSE(QFile::exists(file)) << "no report, not even an empty one";
        EXPECT_EQ(p.busy, (QStringList{"on", "off"}));
        EXPECT_FALSE(companies->rows.Filtered());
    }
    EXPECT_EQ(report->afterPrint, 2);
}

TEST_F(PrintPattern, aClosedCompanyDatasetIsOpenedForTheHeader)
{
    companies->rows.Close();
    const Printed p = print(Period(kMarch1, kMarch31));
    ASSERT_TRUE(p.outcome.ok());
    EXPECT_TRUE(companies->rows.Active());
    EXPECT_EQ(ListPdfImages(p.pdf).size(), 1u);
}

// The lookup fields' Enter check.
class LookupFields : public ReportShop
{
protected:
    ReportFilterValues window(const ReportLookupField& field, const char* code, std::initializer_list<std::pair<const char*, const char*>> others = {})
    {
        ReportFilterValues w;
        w.company = QStringLiteral("1");
        w.codes.insert(field.name, QString::fromLatin1(code));
        if (field.name == kCompanyField)
            w.company = QString::fromLatin1(code);
        for (const auto& o : others)
            w.codes.insert(QString::fromLatin1(o.first), QString::fromLatin1(o.second));
        return w;
    }
};

TEST_F(LookupFields, enterFindsTheDescriptionOrAnswersAsTheFieldsVariantSays)
{
    exec(QStringLiteral("INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_TYPEOPERATION) VALUES (8, 'ANTIGA', 'I', 4)"));
    exec(QStringLiteral("INSERT INTO SESSIONPRODUCT (SSP_ID, SSP_DESCRIPTION) VALUES (2, 'LIMPEZA')"));
    struct Case {
        const char* name;
        const ReportLookupField& field;
        const char* code;
        std::initializer_list<std::pair<const char*, const char*>> others;
        Outcome::Kind kind;
        const char* text; // the description, or the warning
    };
    const Case cases[] = {
        {"company", ReportLookups::Company(), "2", {}, Outcome::Done, "FILIAL NORTE LTDA"},
        {"customerWithQuotes", ReportLookups::Customer(), "2", {}, Outcome::Done, "BRUNO D'ÁVILA & CIA 100%"},
        {"salesman", ReportLookups::Salesman(), "2", {}, Outcome::Done, "MARIA VENDEDORA"},
        {"cfop", ReportLookups::Cfop(), "2", {}, Outcome::Done, "VENDA COM SUBSTITUICAO"},
        {"activeTypeOnly", ReportLookups::SalesTypeOperation(), "8", {}, Outcome::NotFound, ""},
        {"plainUnknown", ReportLookups::Customer(), "77", {}, Outcome::NotFound, ""},
        {"plainWithLetters", ReportLookups::Salesman(), "1x", {}, Outcome::NotFound, ""},
        {"plainTooLong", ReportLookups::Company(), "123456789012", {}, Outcome::NotFound, ""},
        {"emptyCode", ReportLookups::Customer(), "  ", {}, Outcome::Nothing, ""},
        {"validatedUnknown", ReportLookups::Section(), "9", {}, Outcome::Refused, "O campo Sessão é inválido"},
        {"groupOfItsSection", ReportLookups::GroupOfSection(), "1", {{"SSP_ID", "1"}}, Outcome::Done, "GRAOS"},
        {"groupOfAnotherSection", ReportLookups::GroupOfSection(), "1", {{"SSP_ID", "2"}}, Outcome::Refused,
         "O campo Grupo é inválido"},
        {"groupWithoutSection", ReportLookups::GroupOfSection(), "1", {}, Outcome::Refused, "O campo Grupo é inválido"},
        {"groupAlone", ReportLookups::Group(), "1", {}, Outcome::Done, "GRAOS"},
        {"product", ReportLookups::Product(), "3", {}, Outcome::Done, "SABAO EM PO 1KG"},
        {"productUnknown", ReportLookups::Product(), "30", {}, Outcome::Refused, "O campo Product é inválido"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OutcomeWith<QString> r = LookUpCode(db, c.field, window(c.field, c.code, c.others));
        EXPECT_EQ(r.kind, c.kind);
        if (c.kind == Outcome::Done) {
            EXPECT_EQ(r.value, QString::fromUtf8(c.text));
        } else {
            EXPECT_TRUE(r.value.isEmpty());
            EXPECT_EQ(r.message, QString::fromUtf8(c.text));
            if (c.kind == Outcome::Refused) {
                EXPECT_EQ(r.field, c.field.name) << "the warning keeps the focus in the code";
            }
        }
    }
}

TEST_F(LookupFields, aProductLookupBringsTheCounterStockUpToDateAndLogsWhenItCannot)
{
    // A counter sale of yesterday whose stock is not posted yet.
    counterSale(1, QDate::currentDate().addDays(-1), "2");
    counterItem(1, kRice, "10.00", "0");
    exec(QStringLiteral("UPDATE ITEMPOINTSALE SET IPS_QUANTIDY = 2"));
    const int before = value(QStringLiteral("SELECT COUNT(*) FROM PRODUCTXSTOCK")).toInt();
    DayLogMark log;
    EXPECT_TRUE(LookUpCode(db, ReportLookups::Product(), window(ReportLookups::Product(), "1")).ok());
    EXPECT_GT(value(QStringLiteral("SELECT COUNT(*) FROM PRODUCTXSTOCK")).toInt(), before) << "the sale's stock was posted";
    EXPECT_TRUE(log.grep(kStockSyncFailed).isEmpty());

    exec(QStringLiteral("DROP PROCEDURE SP_UPDATEPOINTSALESTOCKDATE"));
    const OutcomeWith<QString> r = LookUpCode(db, ReportLookups::Product(), window(ReportLookups::Product(), "2"));
    EXPECT_EQ(r.value, QStringLiteral("FEIJAO CARIOCA 1KG")) << "the lookup goes on";
    EXPECT_EQ(log.grep(kStockSyncFailed).size(), 1);

    // A plain product field never syncs.
    EXPECT_TRUE(LookUpCode(db, ReportLookups::PurchasedProduct(), window(ReportLookups::PurchasedProduct(), "2")).ok());
    EXPECT_EQ(log.grep(kStockSyncFailed).size(), 1);
}

TEST(ReportLookupSearch, theSearchFiltersComeFromTheFieldAndTheWindow)
{
    ReportFilterValues w;
    w.company = QStringLiteral("3");
    w.codes.insert(QStringLiteral("SSP_ID"), QStringLiteral("5"));
    const SearchFilters sales = ReportLookups::SalesTypeOperation().searchFilters(w);
    EXPECT_EQ(sales.KeyFilter, "2,4,8");
    EXPECT_EQ(sales.FinanFilter, "S");
    EXPECT_TRUE(sales.CompanyFilter.isEmpty());
    const SearchFilters invoices = ReportLookups::InvoiceTypeOperation().searchFilters(w);
    EXPECT_EQ(invoices.KeyFilter, "2");
    EXPECT_EQ(invoices.CompanyFilter, "3");
    EXPECT_EQ(ReportLookups::Product().searchFilters(w).KeyFilter, "3");
    EXPECT_EQ(ReportLookups::GroupOfSection().searchFilters(w).KeyFilter, "5");
    EXPECT_TRUE(ReportLookups::GroupOfSection().canSearch(w));
    EXPECT_FALSE(ReportLookups::SubGroupOfGroup().canSearch(w)) << "no group typed yet";
    EXPECT_TRUE(ReportLookups::SubGroup().canSearch(w));
}

} // namespace
