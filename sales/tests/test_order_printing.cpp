// What the A4 documents of an order print from and what they show: the print set's
// rows, the duplicate's titles and goods, and the reports laid out for the screen and
// for a PDF (texts read off the laid-out pages on a fixed-pitch measurer).

#include "sales/tests/SalesFixture.h"

#include "platform/report/Report.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportPage.h"
#include "platform/report/ReportPageSink.h"
#include "platform/report/TextMeasurer.h"
#include "platform/testsupport/QtTestPrinters.h"
#include "sales/printing/OrderDuplicates.h"
#include "sales/printing/OrderPrintSet.h"
#include "sales/printing/OrderReports.h"

using namespace salestest;

namespace {

// Gives the layout text metrics that depend only on character count and point size, so line breaks
// and page breaks do not vary with the fonts installed. For example, ten characters at 10 points
// measure 10 * 10 * 0.2 = 20 wide and 10 * 0.5 = 5 high.
class FixedPitch final : public TextMeasurer
{
public:
    double textWidth(const ReportFont& font, const QString& text) override { return text.size() * font.pointSize * 0.2; }
    double lineHeight(const ReportFont& font) override { return font.pointSize * 0.5; }
};

// Stands in for a printer: the engine hands over its finished pages and this sink keeps just their
// words.
class PageTexts final : public ReportPageSink
{
public:
    void addPage(const ReportPage& page) override
    {
        QStringList texts;
        // Items of other kinds than Text and Lines are skipped. A Lines item adds one entry per
        // line, so a later contains() or count() compares against a whole line or a whole text,
        // not a part of one.
        for (const PageItem& item : page.items) {
            if (item.kind == PageItem::Kind::Text)
                texts << item.text;
            else if (item.kind == PageItem::Kind::Lines)
                texts << item.lines;
        }
        // A page without text still adds an empty list, which keeps pages.size() equal to the
        // number of pages laid out.
        pages << texts;
    }
    // Joins the pages in print order and loses the page boundaries, so counts made on the result
    // cover the whole document.
    QStringList all() const
    {
        QStringList out;
        for (const QStringList& p : pages)
            out << p;
        return out;
    }
    QList<QStringList> pages;
};

class OrderPrintingTest : public SalesFixture
{
protected:
    // A saved order of the items (product, quantity), reloaded as the print reloads it.
    int savedOrder(int type, const std::vector<std::pair<int, const char*>>& items, int payment = kCash)
    {
        newOrder(type, kAna, payment);
        for (const auto& [product, quantity] : items)
            EXPECT_TRUE(done(addItem(product, quantity)));
        EXPECT_TRUE(done(post()));
        const int id = orderId();
        reload(id);
        return id;
    }

    // Builds the report over the datasets as they stand in dm, so the caller has to fill them
    // first: FillPrintSet for the order and the quote, PrintDuplicates for the duplicate.
    PageTexts layOut(OrderReportKind kind, ReportDevice device, const OrderReportTexts& texts = {})
    {
        OrderReport report(*dm, kind, texts);
        FixedPitch pitch;
        PageTexts pages;
        ReportEngine::run(report.report(), pitch, pages, device);
        return pages;
    }

    // Both accessors read the row the dataset's cursor is on, so position it before calling them.
    DataField* print(const char* field) const { return dm->cdsPrint->FieldByName(QString::fromLatin1(field)); }
    DataField* duplicate(const char* field) const { return dm->cdsDuplicate->FieldByName(QString::fromLatin1(field)); }
};

// The printed form has a fixed number of rows here, 16 for an order and 43 for a quote. Fewer
// items are padded up to that number, and the totals sit on the last row, whether that row is
// padding or an item.
TEST_F(OrderPrintingTest, printSetFillsThePrintedFormAndCarriesTheTotalsOnItsLastRow)
{
    struct Case {
        const char* name;
        int type;
        int items;
        int rows;
        bool totalsOnAnItem;
    };
    const Case cases[] = {
        {"orderOfThreeItems", kOrderType, 3, 16, false},
        {"quoteOfThreeItems", kQuoteType, 3, 43, false},
        {"orderOfSixteenItems", kOrderType, 16, 16, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // GoogleTest sets the fixture up once per test, so each case renews it by hand. The first
        // TearDown ends the set-up made by the framework, and the last SetUp is ended by the
        // framework's own TearDown.
        TearDown();
        SetUp();
        // The parentheses pick the vector's count-and-value constructor, giving c.items copies of
        // the same service at 100 each. Three items therefore total 300 and sixteen total 1600.
        savedOrder(c.type, std::vector<std::pair<int, const char*>>(size_t(c.items), {kService, "1"}));
        FillPrintSet(*dm);
        ClientDataSet* set = dm->cdsPrint;
        EXPECT_EQ(set->RecordCount(), c.rows);
        set->First();
        EXPECT_EQ(print("PRD_DESCRIPTION")->asString(), QStringLiteral("INSTALACAO"));
        EXPECT_EQ(print("IOS_VALUETOT")->asMoney(), money("100"));
        // Record numbers start at 1, so items + 1 is the first padding row: row 4 for three items.
        // With sixteen items there is no row 17, and the number is capped at the last row.
        set->SetRecNo(c.items + 1 <= c.rows ? c.items + 1 : c.rows);
        // Padding rows carry a single space as description, not an empty text. A full form has no
        // padding to look at.
        if (c.items < c.rows) {
            EXPECT_EQ(print("PRD_DESCRIPTION")->asString(), QStringLiteral(" "));
        }
        set->Last();
        EXPECT_EQ(print("TOTALGERAL")->asMoney(), money("100") * c.items);
        EXPECT_EQ(print("TOTALQTDE")->asMoney(), Money::fromInt(c.items));
        // The last row's description is empty only for the padded order. The padded quote keeps a
        // non-empty text there, and on the full order the last row is the sixteenth item.
        EXPECT_EQ(print("PRD_DESCRIPTION")->asString().isEmpty(), !c.totalsOnAnItem && c.type != kQuoteType);
    }
}

TEST_F(OrderPrintingTest, descriptionsFollowThePrintParameters)
{
    struct Case {
        const char* barcode;
        const char* reference;
        const char* printed;
    };
    const Case cases[] = {
        {"0", "0", "ARROZ TIPO 1 5KG"},
        {"1", "0", "ARROZ TIPO 1 5KG - 7891000100103"},
        {"0", "1", "ARROZ TIPO 1 5KG - REF-ARZ"},
    };
    savedOrder(kOrderType, {{kRice, "1"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printed);
        setParameter(QStringLiteral("PRINTBARCODE"), QString::fromLatin1(c.barcode));
        setParameter(QStringLiteral("SHOWREFENCE"), QString::fromLatin1(c.reference));
        // The set is rebuilt after each parameter change, so one saved order serves all three
        // cases.
        FillPrintSet(*dm);
        dm->cdsPrint->First();
        EXPECT_EQ(print("PRD_DESCRIPTION")->asString(), QString::fromLatin1(c.printed));
        EXPECT_EQ(print("PRD_TYPEDISCOUNT")->asString(), QStringLiteral("%"));
        // The whole quantity prints without decimals here, unlike the duplicate's lines, where two
        // units read "2,00".
        EXPECT_EQ(print("IOS_QUANTIDY")->asString(), QStringLiteral("1"));
    }
}

TEST_F(OrderPrintingTest, itemsPrintInTheChosenOrderAndServicesApartWhenCancelled)
{
    // The service is keyed first, so the keyed order 3, 1, 2 differs from the 1, 2, 3 that each of
    // the sorts must give.
    savedOrder(kOrderType, {{kService, "1"}, {kRice, "1"}, {kBeans, "1"}});
    // Fills the print set from the items as currently sorted and collects product ids until the
    // first padding row, whose PRD_ID is empty. Clearing the index afterwards keeps one sort from
    // carrying over into the next check, which the Unchanged case relies on.
    const auto printed = [this] {
        FillPrintSet(*dm);
        QStringList codes;
        for (dm->cdsPrint->First(); !dm->cdsPrint->Eof() && !print("PRD_ID")->asString().isEmpty(); dm->cdsPrint->Next())
            codes << print("PRD_ID")->asString();
        dm->cdsItemOrderSale->SetIndexFieldNames(QString());
        return codes;
    };
    SortItemsForPrint(*dm, PrintItemOrder::ByCode);
    EXPECT_EQ(printed(), (QStringList{"1", "2", "3"})); // A1, B2, S3
    SortItemsForPrint(*dm, PrintItemOrder::ByDescription);
    EXPECT_EQ(printed(), (QStringList{"1", "2", "3"})); // ARROZ, FEIJAO, INSTALACAO
    SortItemsForPrint(*dm, PrintItemOrder::ByKind);
    EXPECT_EQ(printed(), (QStringList{"1", "2", "3"})); // products (N) before services (S)
    SortItemsForPrint(*dm, PrintItemOrder::Unchanged);
    EXPECT_EQ(printed(), (QStringList{"3", "1", "2"})); // as keyed
}

// The billet payment used here yields two titles, and only the marked one may come out as a
// duplicate.
TEST_F(OrderPrintingTest, duplicateOfTheFirstTitleSumsTheGoodsAndPadsItsLines)
{
    const int id = savedOrder(kOrderType, {{kRice, "1"}, {kRice, "1"}, {kBeans, "2"}, {kService, "1"}}, kBillet2);
    OpenOrderReceivables(*dm, id);
    ClientDataSet* list = dm->cdsSearchAccReceivable;
    ASSERT_EQ(list->RecordCount(), 2);
    list->First();
    // Number and value are read before printing, so the later comparisons do not depend on where
    // PrintDuplicates leaves the list's cursor.
    const int first = list->FieldByName(QStringLiteral("TITULO"))->asInteger();
    const Money firstValue = FieldMoney(list->FieldByName(QStringLiteral("ACR_VALUE")));
    list->Edit();
    // An "X" in the field of that name selects the title for printing. The second title stays
    // unmarked, hence the single record expected below.
    list->FieldByName(QStringLiteral("X"))->setAsString(QStringLiteral("X"));
    list->Post();
    ASSERT_TRUE(PrintDuplicates(*dm));

    ASSERT_EQ(dm->cdsDuplicate->RecordCount(), 1);
    EXPECT_EQ(duplicate("FATNBR")->asInteger(), first);
    // The printed number joins title, instalment and instalment count: title 57 would read
    // "57/1/2".
    EXPECT_EQ(duplicate("ACR_ID")->asString(), QStringLiteral("%1/1/2").arg(first));
    EXPECT_EQ(duplicate("TOTAL")->asMoney(), firstValue);
    EXPECT_EQ(duplicate("ODP_ID")->asInteger(), id);
    EXPECT_EQ(duplicate("PEO_DOC")->asString(), QStringLiteral("123.456.789-09"));
    EXPECT_EQ(duplicate("PEO_INSESTADUAL")->asString(), QStringLiteral("ISENTO"));
    EXPECT_EQ(duplicate("COP_CEP")->asString(), QStringLiteral("80.020-310"));
    EXPECT_TRUE(duplicate("VALUEEXT")->asString().startsWith(QStringLiteral("*****oitenta e quatro reais")))
        << duplicate("VALUEEXT")->asString().toStdString();

    // Rice twice at one price is one line; three goods and eleven blank lines.
    ClientDataSet* lines = dm->cdsItemDuplicate;
    ASSERT_EQ(lines->RecordCount(), 14);
    // Locate also moves the cursor to the rice line, which the next four checks read, so a miss
    // has to end the test here. Rice was keyed as two separate items of one unit, giving 2 * 25.90
    // = 51.80.
    ASSERT_TRUE(lines->Locate(QStringLiteral("PRD_ID"), kRice));
    EXPECT_EQ(lines->FieldByName(QStringLiteral("QTDE"))->asString(), QStringLiteral("2,00"));
    EXPECT_EQ(lines->FieldByName(QStringLiteral("VLRTOT"))->asMoney(), money("51.80"));
    EXPECT_EQ(lines->FieldByName(QStringLiteral("PRD_CODFISCAL"))->asString(), QStringLiteral("A1"));
    EXPECT_EQ(lines->FieldByName(QStringLiteral("PARCELA"))->asString(), QStringLiteral("1/2"));
    int blank = 0;
    // This loop leaves the cursor past the last line, so checks on a particular line belong before
    // it.
    for (lines->First(); !lines->Eof(); lines->Next())
        blank += lines->FieldByName(QStringLiteral("PRODUTO"))->asString().isEmpty() ? 1 : 0;
    EXPECT_EQ(blank, 11);
}

TEST_F(OrderPrintingTest, duplicatePrintsWhatWasPaidOrTheOpenTotalAndAZeroTitleWithoutWords)
{
    // Regression: a title of nothing failed in the value in words and printed nothing.
    struct Case {
        const char* name;
        const char* sql;
        const char* total;
        const char* words;
    };
    // With 10 paid on the title the duplicate shows the 10, not the title's value. With nothing
    // paid and a value of zero it shows 0, and the words shrink to the asterisks that otherwise
    // surround them, five on each side.
    const Case cases[] = {
        {"partlyPaid", "UPDATE ACCOUNTRECEIVABLE SET ACR_VALUEDOWNLOADED = 10 WHERE ODS_ID = :ID", "10", "*****dez reais *****"},
        {"zeroTotal", "UPDATE ACCOUNTRECEIVABLE SET ACR_VALUE = 0, ACR_VALUEDISCOUNT = 0 WHERE ODS_ID = :ID", "0", "**********"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const int id = savedOrder(kServiceType, {{kService, "1"}}, kCard);
        // The title is changed directly in the database, and this must come before
        // OpenOrderReceivables so that the opened list holds the new values.
        exec(QString::fromLatin1(c.sql), {{QStringLiteral("ID"), id}});
        OpenOrderReceivables(*dm, id);
        dm->cdsSearchAccReceivable->Edit();
        dm->cdsSearchAccReceivable->FieldByName(QStringLiteral("X"))->setAsString(QStringLiteral("X"));
        dm->cdsSearchAccReceivable->Post();
        ASSERT_TRUE(PrintDuplicates(*dm));
        EXPECT_EQ(duplicate("TOTAL")->asMoney(), money(c.total));
        // simplified() trims the text and reduces each run of white space to one space, so the
        // check does not depend on how the words are padded.
        EXPECT_EQ(duplicate("VALUEEXT")->asString().simplified(), QString::fromUtf8(c.words));
        const PageTexts pages = layOut(OrderReportKind::Duplicate, ReportDevice::Pdf);
        ASSERT_EQ(pages.pages.size(), 1);
        EXPECT_TRUE(pages.all().contains(QStringLiteral("Fatura / Duplicata")));
    }
}

// HideValues reads the opposite way round: 0 hides the values on screen and 1 shows them. The PDF
// shows them even with 0.
TEST_F(OrderPrintingTest, aQuotesValuesAreHiddenOnScreenWhenAskedAndAlwaysShownInItsPdf)
{
    // Two of them, so the unit price shows only in its own (hideable) column.
    savedOrder(kQuoteType, {{kRice, "2"}});
    FillPrintSet(*dm);
    struct Case {
        int hideValues;
        ReportDevice device;
        bool shown;
    };
    for (const Case& c : {Case{0, ReportDevice::Screen, false}, Case{0, ReportDevice::Pdf, true}, Case{1, ReportDevice::Screen, true}}) {
        SCOPED_TRACE(ReportDeviceName(c.device).toStdString() + " " + std::to_string(c.hideValues));
        // Set after the print set was filled, so the choice has to take effect while the report is
        // laid out.
        dm->HideValues = c.hideValues;
        // Unit price heading, price and total appear or vanish together, while the description and
        // the notice at the end of the checks stay in each case.
        const QStringList texts = layOut(OrderReportKind::Quote, c.device).all();
        EXPECT_EQ(texts.contains(QStringLiteral("VLR UNIT")), c.shown);
        EXPECT_EQ(texts.contains(QStringLiteral("25,90")), c.shown);
        EXPECT_EQ(texts.contains(QStringLiteral("Total")), c.shown);
        EXPECT_TRUE(texts.contains(QStringLiteral("ARROZ TIPO 1 5KG")));
        EXPECT_TRUE(texts.contains(QStringLiteral("MERCADORIA - NÃO COMPROVA PAGAMENTO")));
    }
}

TEST_F(OrderPrintingTest, theOrderPrintsTwoCopiesUnlessOneIsAskedFor)
{
    savedOrder(kOrderType, {{kRice, "2"}});
    FillPrintSet(*dm);
    // The first text is the company mode and the second the copy choice: "0" prints the customer's
    // copy and the fixed copy with a cut mark between them, "1" prints a single copy.
    QStringList texts = layOut(OrderReportKind::Order, ReportDevice::Pdf, {QStringLiteral("0"), QStringLiteral("0"), {}, {}}).all();
    EXPECT_EQ(texts.count(QStringLiteral("ARROZ TIPO 1 5KG")), 2);
    EXPECT_TRUE(texts.contains(QStringLiteral("Via do Cliente")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Via Fixa")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Recorte Aqui")));
    // Two units at 25.90 make 51.80, found three times per copy.
    EXPECT_EQ(texts.count(QStringLiteral("51,80")), 6); // total and discounted total of the item, order total; twice

    // The same print set is laid out a second time without refilling; only the copy choice
    // differs.
    texts = layOut(OrderReportKind::Order, ReportDevice::Pdf, {QStringLiteral("0"), QStringLiteral("1"), {}, {}}).all();
    EXPECT_EQ(texts.count(QStringLiteral("ARROZ TIPO 1 5KG")), 1);
    EXPECT_FALSE(texts.contains(QStringLiteral("Via Fixa")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Recorte Aqui")));
}

TEST_F(OrderPrintingTest, companyBlockFollowsCompanyOrderSale)
{
    struct Case {
        const char* mode;
        const char* name;
        const char* documentLine;
    };
    // Mode 0 prints the full company name with its CNPJ. Mode 2 prints the shorter name and drops
    // the CNPJ, so its line starts with the space that stood before "Tel.". Mode 1 leaves the
    // company name empty.
    const Case cases[] = {
        {"0", "LOJA MODELO LTDA", "CNPJ: 11.222.333/0001-81 Tel.: (41)3333-4444"},
        {"2", "LOJA MODELO", " Tel.: (41)3333-4444"},
        {"1", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        TearDown();
        SetUp();
        savedOrder(kOrderType, {{kRice, "1"}});
        dm->cdsCompany->SetParam(QStringLiteral("COP_ID"), kCompany);
        dm->cdsCompany->Open();
        // Rewrites the company fields of the loaded order, as the COP_NAME check shows, so it has
        // to follow savedOrder, which reloads that order.
        ApplyCompanyPrintMode(*dm, QString::fromLatin1(c.mode), dm->cdsCompany);
        EXPECT_EQ(dm->cdsOrderSale->FieldByName(QStringLiteral("COP_NAME"))->asString(), QString::fromLatin1(c.name));
        FillPrintSet(*dm);
        // The mode is passed to the report as well as applied to the order. The phone goes in as
        // bare digits, and 4133334444 is expected on paper as (41)3333-4444.
        const QStringList texts =
            layOut(OrderReportKind::Order, ReportDevice::Pdf, {QString::fromLatin1(c.mode), QStringLiteral("1"), QStringLiteral("4133334444"), {}})
                .all();
        // The address is expected in modes 0 and 2 and must be missing in mode 1. Wrapping the
        // mode in QLatin1String compares the characters; two plain char pointers would compare
        // addresses.
        EXPECT_EQ(texts.contains(QStringLiteral("RUA XV DE NOVEMBRO, 100 - CENTRO")), QLatin1String(c.mode) != QLatin1String("1"));
        // An empty documentLine means the case has no such line to look for, so mode 1 skips the
        // check.
        if (*c.documentLine) {
            EXPECT_TRUE(texts.contains(QString::fromLatin1(c.documentLine))) << texts.join(QLatin1Char('|')).toStdString();
        }
    }
}

} // namespace
