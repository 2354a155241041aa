// The band engine's page layout, read back from the pages it hands out: bands in row
// order with their group breaks and totals, page breaks that never split a row,
// groups kept together, growing memos, sub-reports, rules, and the errors a report
// declaration can make.
#include "platform/base/Money.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetProvider.h"
#include "platform/dataset/EditMask.h"
#include "platform/report/DataSetPipeline.h"
#include "platform/report/MemoryPipeline.h"
#include "platform/report/Report.h"
#include "platform/report/ReportContext.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportError.h"
#include "platform/report/tests/PageRecorder.h"

#include <gtest/gtest.h>

namespace {

// Thousands grouped and two decimals: 1000 prints as 1.000,00 and 0.25 as 0,25.
const QString kMoney = QStringLiteral(",0.00");

// The result of the parse is dereferenced directly, so the text must be one that Money::parse
// accepts. Fixtures write the decimals with a point, as in "20.5".
QVariant money(const char* text)
{
    return QVariant::fromValue(*Money::parse(QString::fromLatin1(text)));
}

// A4 with 10 mm margins; a page header of 10 mm and a page footer of 5 mm leave a
// body of 262 mm (from 20 to 282).
void frame(Report& r)
{
    // Of the 297 mm of paper, 20 go to the margins, 10 to the page header and 5 to the page
    // footer. The body therefore begins at 10 + 10 = 20 and ends at 297 - 10 - 5 = 282.
    r.page().margins = QMarginsF(10, 10, 10, 10);
    r.pageHeader().setHeight(10);
    r.pageFooter().setHeight(5);
}

// Runs a report with the fixed-pitch measurer and keeps the pages, so that tests can compare texts
// and millimetres worked out by hand. GoogleTest builds a new fixture for each test.
class Layout : public ::testing::Test
{
protected:
    // Returns the engine's own page count; the pages themselves are read from the recorder. A
    // ReportError passes through to the test.
    int run(const Report& r, ReportDevice device = ReportDevice::Pdf)
    {
        // Some tests run the same report more than once; without this, page 0 would still be the
        // first run's.
        recorder.pages.clear();
        return ReportEngine::run(r, measurer, recorder, device);
    }

    FixedMeasurer measurer;
    PageRecorder recorder;
};

// Six rows on three dates give groups of 2, 3 and 1 rows. The one list of expected texts checks
// the order of the bands, the totals of each group and the totals of the whole report together.
TEST_F(Layout, BandsFollowTheRowsWithGroupBreaksAndTotals)
{
    // The rows are in date order because a group is a run of equal neighbouring values; the same
    // date further down would open a second instance.
    MemoryPipeline sales({QStringLiteral("SYS_DATE"), QStringLiteral("PEO_NAME"), QStringLiteral("VALOR_TOTAL")});
    sales.appendRow({QDate(2024, 2, 1), QStringLiteral("ANA"), money("10")});
    sales.appendRow({QDate(2024, 2, 1), QStringLiteral("BIA"), money("20.5")});
    sales.appendRow({QDate(2024, 2, 2), QStringLiteral("CAIO"), money("0.25")});
    sales.appendRow({QDate(2024, 2, 2), QStringLiteral("DANI"), money("1000")});
    sales.appendRow({QDate(2024, 2, 2), QStringLiteral("EVA"), money("3")});
    sales.appendRow({QDate(2024, 2, 5), QStringLiteral("FABIO"), money("7")});

    Report r(QStringLiteral("ppReport1"));
    frame(r);
    r.setPipeline(&sales);
    r.pageHeader().addLabel({0, 0, 60, 5}, QStringLiteral("Vendas ECF"));
    r.title().setHeight(6).addLabel({0, 0, 60, 5}, QStringLiteral("Período: 01/02/2024 à 05/02/2024"));
    ReportGroup& day = r.addGroup({QStringLiteral("SYS_DATE")});
    day.header().setHeight(5).addField({0, 0, 30, 4}, QStringLiteral("SYS_DATE"));
    // The reset takes the group's own name, so the two cannot drift apart; a name that no group
    // bears makes the run throw.
    r.addSum(QStringLiteral("day"), QStringLiteral("VALOR_TOTAL"), TotalReset::perGroup(day.name()));
    r.addCount(QStringLiteral("dayCount"), TotalReset::perGroup(day.name()));
    day.footer().setHeight(5).addLabel({0, 0, 20, 4}, QStringLiteral("Total"));
    // The footer comes after the group's last row and must still show that group's date:
    // 01/02/2024 under BIA, although the next row is already of 02/02/2024.
    day.footer().addField({20, 0, 30, 4}, QStringLiteral("SYS_DATE"));
    day.footer().addTotal({50, 0, 30, 4}, QStringLiteral("day")).setDisplayFormat(kMoney);
    day.footer().addTotal({80, 0, 10, 4}, QStringLiteral("dayCount"));
    r.detail().setHeight(5);
    r.detail().addField({0, 0, 40, 4}, QStringLiteral("PEO_NAME"));
    r.detail().addField({40, 0, 30, 4}, QStringLiteral("VALOR_TOTAL")).setDisplayFormat(kMoney);
    r.addSum(QStringLiteral("all"), QStringLiteral("VALOR_TOTAL"));
    // A count with a rule takes only the rows for which the rule is true: 10, 20.5 and 1000 reach
    // the limit, while 0.25, 3 and 7 do not, so the summary prints 3.
    r.addCount(QStringLiteral("big"), TotalReset::report(),
               [](const ReportContext& c) { return c.value(QStringLiteral("VALOR_TOTAL")).value<Money>() >= Money::fromInt(10); });
    r.summary().setHeight(5).addLabel({0, 0, 30, 4}, QStringLiteral("Total Geral"));
    r.summary().addTotal({50, 0, 30, 4}, QStringLiteral("all")).setDisplayFormat(kMoney);
    r.summary().addTotal({80, 0, 10, 4}, QStringLiteral("big"));

    // This is an ASSERT because the checks below index page 0 and dereference what they find
    // there.
    ASSERT_EQ(run(r), 1);
    // Within a band the texts come in the order the elements were declared. The day totals are 10
    // + 20.5 = 30.50, 0.25 + 1000 + 3 = 1003.25 and 7, which add up to the 1040.75 of the summary.
    EXPECT_EQ(recorder.texts(0),
              (QStringList{"Vendas ECF", "Período: 01/02/2024 à 05/02/2024",
                           "01/02/2024", "ANA", "10,00", "BIA", "20,50", "Total", "01/02/2024", "30,50", "2",
                           "02/02/2024", "CAIO", "0,25", "DANI", "1.000,00", "EVA", "3,00", "Total", "02/02/2024", "1.003,25", "3",
                           "05/02/2024", "FABIO", "7,00", "Total", "05/02/2024", "7,00", "1",
                           "Total Geral", "1.040,75", "3"}));
    // Bands stack from the top margin: page header 10-20, title 20-26, first group
    // header 26-31, first row 31-36.
    EXPECT_DOUBLE_EQ(recorder.find(0, "Vendas ECF")->rect.top(), 10);
    EXPECT_DOUBLE_EQ(recorder.find(0, "ANA")->rect.top(), 31);
    // Element positions count from the band's corner, so x 0 lands on the left margin at 10 mm.
    EXPECT_DOUBLE_EQ(recorder.find(0, "ANA")->rect.left(), 10);
    EXPECT_DOUBLE_EQ(recorder.find(0, "BIA")->rect.top(), 36);
}

// Follows one total that starts again on every page and one that never does, over 120 rows that
// fill two pages and part of a third.
TEST_F(Layout, PagesBreakBetweenRowsWithPageAndRunningTotals)
{
    MemoryPipeline rows({QStringLiteral("N"), QStringLiteral("V")});
    for (int i = 1; i <= 120; ++i)
        rows.appendRow({i, money("1")});
    Report r;
    frame(r);
    r.setPipeline(&rows);
    // The text names the page count, so this element makes the engine lay the report out twice.
    // Totals carried over from the counting pass would end at 240,00 instead of 120,00.
    r.pageHeader().addSystemValue({150, 0, 40, 4}, SystemValue::PageSetDesc);
    r.detail().setHeight(5).addField({0, 0, 20, 5}, QStringLiteral("N"));
    // A page total has to be printed by the page footer before it starts again, and the first row
    // of the next page must count for that page: 52, 52 and 16.
    r.addSum(QStringLiteral("page"), QStringLiteral("V"), TotalReset::page());
    r.addSum(QStringLiteral("running"), QStringLiteral("V"));
    r.pageFooter().addTotal({0, 0, 30, 4}, QStringLiteral("page")).setDisplayFormat(kMoney);
    r.pageFooter().addTotal({40, 0, 30, 4}, QStringLiteral("running")).setDisplayFormat(kMoney);

    // 262 mm of body hold 52 rows of 5 mm.
    ASSERT_EQ(run(r), 3);
    // 52 rows take 260 mm and leave 2, too little for another. The 120 rows split into 52 + 52 +
    // 16.
    const struct {
        const char* pageText;
        const char* firstRow;
        const char* lastRow;
        const char* pageTotal;
        const char* running;
    } pages[] = {
        {"Página 1 de 3", "1", "52", "52,00", "52,00"},
        {"Página 2 de 3", "53", "104", "52,00", "104,00"},
        {"Página 3 de 3", "105", "120", "16,00", "120,00"},
    };
    for (size_t p = 0; p < 3; ++p) {
        const QStringList t = recorder.texts(p);
        SCOPED_TRACE(pages[p].pageText);
        EXPECT_EQ(recorder.pages[p].number, int(p) + 1);
        EXPECT_EQ(recorder.pages[p].count, 3);
        EXPECT_EQ(t.first(), pages[p].pageText);
        EXPECT_EQ(t[1], pages[p].firstRow);
        // The page header's text comes first and the footer's two totals last, so the last row
        // stands third from the end.
        EXPECT_EQ(t[t.size() - 3], pages[p].lastRow);
        EXPECT_EQ(t[t.size() - 2], pages[p].pageTotal);
        EXPECT_EQ(t.last(), pages[p].running);
        for (const PageItem& item : recorder.pages[p].items) {
            // Footer items are recognised by their text. Row numbers print without decimals, so
            // the row "52" is not taken for the total "52,00".
            const bool footer = item.text == pages[p].pageTotal || item.text == pages[p].running;
            if (!footer && item.text != pages[p].pageText) {
                EXPECT_LE(item.rect.bottom(), 282.0 + 1e-9) << qPrintable(item.text);
            }
        }
    }
    EXPECT_DOUBLE_EQ(recorder.find(2, "Página 3 de 3")->rect.top(), 10);
    // The rows of the last page end at 20 + 16 * 5 = 100 mm, yet the footer stays at the foot of
    // the body instead of following them.
    EXPECT_DOUBLE_EQ(recorder.find(2, "16,00")->rect.top(), 282);
}

// Checks that the body height is worked out from the turned paper and that the page handed to the
// sink carries the turned size.
TEST_F(Layout, LandscapeTurnsThePage)
{
    MemoryPipeline rows({QStringLiteral("N")});
    // One row more than fits. The 35 rows before it fill the 175 mm to the edge, so a row that
    // ends exactly at the bottom of the body must still count as fitting.
    for (int i = 1; i <= 36; ++i)
        rows.appendRow({i});
    Report r;
    frame(r);
    r.page().orientation = PageOrientation::Landscape;
    r.setPipeline(&rows);
    r.detail().setHeight(5).addField({0, 0, 20, 5}, QStringLiteral("N"));
    // 210 mm less margins, header and footer leave 175 mm: 35 rows.
    ASSERT_EQ(run(r), 2);
    EXPECT_EQ(recorder.pages[0].size, QSizeF(297, 210));
    EXPECT_EQ(recorder.texts(0).last(), "35");
    EXPECT_EQ(recorder.texts(1), QStringList{"36"});
}

// Groups of the given sizes: a 6 mm header "G<n>", 5 mm rows, a 6 mm footer "F<n>".
struct GroupedRows {
    // The groups are numbered from 1 in the order of the sizes, so the last group's number equals
    // the count of sizes.
    explicit GroupedRows(std::initializer_list<int> sizes)
        : rows({QStringLiteral("G"), QStringLiteral("N")})
    {
        int g = 0;
        for (int size : sizes) {
            ++g;
            // N starts again at 0 in every group, so the text "0" marks a group's first row; the
            // keep-together test relies on that.
            for (int i = 0; i < size; ++i)
                rows.appendRow({g, i});
        }
    }
    // The report is given a pointer to the rows, so this object has to outlive the run.
    void declare(Report& r, bool keepTogether)
    {
        frame(r);
        r.setPipeline(&rows);
        ReportGroup& g = r.addGroup({QStringLiteral("G")}).setKeepTogether(keepTogether);
        // The label has no text of its own; the rule supplies it from the current row when the
        // header is laid out.
        g.header().setHeight(6).addLabel({0, 0, 20, 5}, QString()).setTextRule([](const ReportContext& c) {
            return QStringLiteral("G%1").arg(c.value(QStringLiteral("G")).toInt());
        });
        // The footer's rule must still see the group that has just ended, or F1 would print as F2.
        g.footer().setHeight(6).addLabel({0, 0, 20, 5}, QString()).setTextRule([](const ReportContext& c) {
            return QStringLiteral("F%1").arg(c.value(QStringLiteral("G")).toInt());
        });
        r.detail().setHeight(5).addField({30, 0, 20, 5}, QStringLiteral("N"));
    }
    MemoryPipeline rows;
};

// Each case looks only at the last group: the page its header is on and the page its first row is
// on. The groups before it just use up space.
TEST_F(Layout, KeepTogetherMovesAGroupThatFitsAPageAndNeverOrphansAHeader)
{
    // Ten rows make a group of 6 + 50 + 6 = 62 mm. Four of them leave 14 mm, enough for a header
    // and a row (11 mm) but not for a fifth group. After 48 rows (252 mm) the header takes 6 of
    // the last 10 mm, and the 4 left hold no row. A group of 60 rows needs 312 mm, more than the
    // 262 mm of a body.
    const struct {
        const char* name;
        std::initializer_list<int> sizes;
        bool keep;
        int headerPage; // page of the header of the last group
        int firstRowPage;
    } cases[] = {
        // Four groups of 62 mm fill 248 mm; the fifth would end on the next page.
        {"group that fits a page moves whole", {10, 10, 10, 10, 10}, true, 2, 2},
        {"without keep together it starts where it is", {10, 10, 10, 10, 10}, false, 1, 1},
        // 10 mm are left after a group of 48 rows: room for a header, not for a row.
        {"long group does not leave its header alone", {48, 60}, true, 2, 2},
        {"without keep together the header is left alone", {48, 60}, false, 1, 2},
        // A group longer than a page starts on the current page when its header and
        // first row fit there.
        {"long group starts where its head fits", {10, 60}, true, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the report so that it is destroyed after it.
        GroupedRows data(c.sizes);
        Report r;
        data.declare(r, c.keep);
        run(r);
        const int last = int(c.sizes.size());
        EXPECT_EQ(recorder.pageOf(QStringLiteral("G%1").arg(last)), c.headerPage);
        // Expected pages count from 1, as in pageOf, while find takes an index from 0.
        const PageItem* header = recorder.find(size_t(c.headerPage - 1), QStringLiteral("G%1").arg(last));
        ASSERT_TRUE(header);
        // The first row is the item laid out right after the header, on whichever page.
        const QStringList all = recorder.allTexts();
        // allTexts joins the pages, so this holds even when the row is on the page after its
        // header. It checks the order only; the loop below finds the page.
        EXPECT_EQ(all[all.indexOf(QStringLiteral("G%1").arg(last)) + 1], "0");
        int rowPage = 0;
        // Starts at the header's page, since the row cannot come before its header, and stops at
        // the first page that shows the row.
        for (size_t p = size_t(c.headerPage - 1); p < recorder.pages.size() && !rowPage; ++p) {
            const QStringList t = recorder.texts(p);
            const qsizetype h = t.indexOf(QStringLiteral("G%1").arg(last));
            // Either something follows the header on its own page, or the header was the last text
            // there and the next page begins with the row. These reports print nothing in their
            // page headers and footers, so a page's first text belongs to the body.
            if ((h >= 0 && h + 1 < t.size()) || (h < 0 && t.first() == "0"))
                rowPage = int(p) + 1;
        }
        EXPECT_EQ(rowPage, c.firstRowPage);
        // A group that runs over a page end must still close once, not once per page.
        for (int g = 1; g <= last; ++g)
            EXPECT_EQ(recorder.allTexts().count(QStringLiteral("F%1").arg(g)), 1);
    }
}

// The groups would all fit on one page, so each break seen here comes from the new-page setting.
TEST_F(Layout, GroupOnANewPageStartsEveryInstanceAfterTheFirstOnItsOwnPage)
{
    GroupedRows data({2, 3, 1});
    Report r;
    data.declare(r, false);
    r.groups().front()->setNewPage(true);
    // A break before the first instance as well would leave an empty page in front and make four.
    ASSERT_EQ(run(r), 3);
    EXPECT_EQ(recorder.texts(0), (QStringList{"G1", "0", "1", "F1"}));
    EXPECT_EQ(recorder.texts(1), (QStringList{"G2", "0", "1", "2", "F2"}));
    EXPECT_EQ(recorder.texts(2), (QStringList{"G3", "0", "F3"}));
}

// With no rows there is neither a group header nor a footer nor a detail band, but the report
// still prints one page. The two pipelines are empty for different reasons and must give the same
// result.
TEST_F(Layout, EmptyDataPrintsTitleAndSummaryWithZeroTotals)
{
    MemoryPipeline none({QStringLiteral("SYS_DATE"), QStringLiteral("VALOR_TOTAL")});
    ClientDataSet closed; // a dataset the caller never opened reads as empty too
    DataSetPipeline closedPipe(closed);
    // The list type is spelled out because the two addresses have different types and only share
    // the base class.
    for (ReportPipeline* pipe : std::initializer_list<ReportPipeline*>{&none, &closedPipe}) {
        Report r;
        frame(r);
        r.setPipeline(pipe);
        r.pageFooter().addSystemValue({0, 0, 40, 4}, SystemValue::PageSetDesc);
        r.title().setHeight(6).addLabel({0, 0, 60, 5}, QStringLiteral("Fechamento de Caixa(s)"));
        ReportGroup& g = r.addGroup({QStringLiteral("SYS_DATE")});
        g.header().setHeight(5).addLabel({0, 0, 20, 4}, QStringLiteral("Data"));
        g.footer().setHeight(5).addLabel({0, 0, 20, 4}, QStringLiteral("Total"));
        r.detail().setHeight(5).addField({0, 0, 20, 4}, QStringLiteral("VALOR_TOTAL"));
        r.addSum(QStringLiteral("sum"), QStringLiteral("VALOR_TOTAL"));
        r.addCount(QStringLiteral("count"));
        r.summary().setHeight(5).addLabel({0, 0, 30, 4}, QStringLiteral("Total Resumo"));
        r.summary().addTotal({40, 0, 30, 4}, QStringLiteral("sum")).setDisplayFormat(kMoney);
        r.summary().addTotal({80, 0, 30, 4}, QStringLiteral("count"));
        // A field with no row to read puts no item on the page; the expected texts do not even
        // hold an empty string for it.
        r.summary().addField({120, 0, 30, 4}, QStringLiteral("SYS_DATE"));
        ASSERT_EQ(run(r), 1);
        // The sum prints as a Money of zero in its format and the count as a plain 0. The page
        // footer's text comes last, after the summary.
        EXPECT_EQ(recorder.texts(0), (QStringList{"Fechamento de Caixa(s)", "Total Resumo", "0,00", "0", "Página 1 de 1"}));
    }
}

// Row 2 grows within its page, while row 4 is taller than any page and has to be split. The short
// rows around them show where the next band begins.
TEST_F(Layout, MemoGrowsItsBandAndGoesOnOverPagesOnlyWhenTallerThanAPage)
{
    // 25 characters of 8 pt fit the 40 mm memo; lines are 4 mm.
    const QString fiveLines = QStringLiteral("um dois tres quatro cinco seis sete oito nove dez onze doze treze catorze quinze "
                                             "dezesseis dezessete dezoito");
    // Each line is far shorter than 25 characters, so the memo breaks only at the line breaks and
    // must give exactly these 100 lines.
    QStringList many;
    for (int i = 1; i <= 100; ++i)
        many << QStringLiteral("linha %1").arg(i);
    MemoryPipeline notes({QStringLiteral("ID"), QStringLiteral("OBS")});
    notes.appendRow({1, QStringLiteral("curta")});
    notes.appendRow({2, fiveLines});
    notes.appendRow({3, QStringLiteral("curta")});
    notes.appendRow({4, many.join(QLatin1Char('\n'))});
    notes.appendRow({5, QStringLiteral("depois")});
    Report r;
    frame(r);
    r.setPipeline(&notes);
    // The memo ends at 1 + 4 = 5 mm, 1 mm above the band's bottom; that gap is kept when the memo
    // grows.
    r.detail().setHeight(6);
    r.detail().addField({0, 0, 10, 4}, QStringLiteral("ID"));
    r.detail().addMemo({20, 1, 40, 4}, QStringLiteral("OBS"));

    // Rows 1 to 3 share the first page. Row 4 needs 400 mm, more than one body of 262 and less
    // than two, so it takes pages 2 and 3.
    ASSERT_EQ(run(r), 3);
    // The expected lines come from the same WrapText, at the memo's width and the default 8 pt, so
    // this checks the width and font the engine uses. The first line, "um dois tres quatro cinco",
    // has exactly 25 characters.
    const QStringList wrapped = WrapText(fiveLines, 40, ReportFont(), measurer);
    ASSERT_EQ(wrapped.size(), 5);
    const PageItem* memo = recorder.find(0, wrapped.first());
    // The positions below are read through these pointers, so the test stops here if one of them
    // is missing.
    ASSERT_TRUE(memo && recorder.find(0, "2") && recorder.find(0, "3"));
    EXPECT_EQ(memo->lines, wrapped);
    // Row 2 starts at 26 and grows to 1 + 5 * 4 + 1 = 22 mm; row 3 follows at 48.
    EXPECT_DOUBLE_EQ(recorder.find(0, "2")->rect.top(), 26);
    EXPECT_DOUBLE_EQ(recorder.find(0, "3")->rect.top(), 48);
    // A hundred lines of 4 mm take 400 mm: the row starts on a page of its own, every
    // line prints once, in order, and the next row follows the last line.
    EXPECT_EQ(recorder.texts(1).first(), "4");
    // Gathers the memo's lines across the pages; equality with the source shows that none is lost
    // or printed twice at the page end.
    QStringList printed;
    for (const QString& t : recorder.allTexts())
        if (t.startsWith(QLatin1String("linha ")))
            printed << t;
    EXPECT_EQ(printed, many);
    EXPECT_EQ(recorder.pageOf("linha 100"), 3);
    ASSERT_EQ(recorder.pageOf("5"), 3);
    EXPECT_GT(recorder.find(2, "5")->rect.top(), recorder.find(2, "linha 100")->rect.top());
}

// The counterpart of the memo that runs over pages: a row that fits on an empty page is not split,
// even if part of it would fit on the current one.
TEST_F(Layout, RowThatDoesNotFitMovesWholeToTheNextPage)
{
    MemoryPipeline notes({QStringLiteral("ID"), QStringLiteral("OBS")});
    for (int i = 1; i <= 50; ++i)
        notes.appendRow({i, QStringLiteral("x")});
    // Row 51 grows to 3 lines (12 mm + 2): 250 mm are used, 12 left.
    notes.appendRow({51, QStringLiteral("a\nb\nc")});
    Report r;
    frame(r);
    r.setPipeline(&notes);
    r.detail().setHeight(5);
    r.detail().addField({0, 0, 10, 4}, QStringLiteral("ID"));
    r.detail().addMemo({20, 1, 40, 4}, QStringLiteral("OBS"));
    ASSERT_EQ(run(r), 2);
    // The number and the first two lines would have fitted in the 12 mm left, but three lines need
    // 12 mm below the memo's 1 mm offset, so everything goes over together.
    EXPECT_EQ(recorder.texts(1), (QStringList{"51", "a", "b", "c"}));
    EXPECT_DOUBLE_EQ(recorder.find(1, "51")->rect.top(), 20);
}

// Three titles and their lines, joined by FATNBR. Title 2 has no lines, which gives the empty
// case.
struct Duplicates {
    Duplicates()
        : titles({QStringLiteral("FATNBR"), QStringLiteral("PEO_NAME")})
        , lines({QStringLiteral("FATNBR"), QStringLiteral("PRODUTO"), QStringLiteral("VLRTOT")})
    {
        titles.appendRow({1, QStringLiteral("ANA")});
        titles.appendRow({2, QStringLiteral("BIA")});
        titles.appendRow({3, QStringLiteral("CAIO")});
        // The lines of titles 1 and 3 alternate, so the sub-report has to pick out matching rows
        // and cannot just read a run of neighbours.
        lines.appendRow({1, QStringLiteral("ARROZ"), money("10")});
        lines.appendRow({3, QStringLiteral("FEIJAO"), money("7.5")});
        lines.appendRow({1, QStringLiteral("CAFE"), money("12.25")});
        lines.appendRow({3, QStringLiteral("SAL"), money("2")});
        lines.appendRow({1, QStringLiteral("OLEO"), money("8")});
    }
    // One duplicate per page: the name, the lines sub-report from 20 to 30 mm of the
    // detail band, and the acceptance text at 35 mm, below it.
    ReportElement& declare(Report& r)
    {
        frame(r);
        // The name lets the sub-report's summary address this pipeline from inside.
        r.setPipeline(&titles, QStringLiteral("duplicate"));
        r.addGroup({QStringLiteral("FATNBR")}).setNewPage(true);
        r.detail().setHeight(40);
        r.detail().addField({0, 0, 60, 5}, QStringLiteral("PEO_NAME"));
        // The returned Report is the inner one, with its own bands, pipeline and totals; the
        // rectangle places it in the parent's band.
        Report& sub = r.detail().addSubReport({30, 20, 150, 10}, QStringLiteral("ppLines"));
        sub.setPipeline(&lines, QStringLiteral("lines"));
        sub.title().setHeight(5).addLabel({0, 0, 40, 4}, QStringLiteral("Descrição"));
        sub.detail().setHeight(4).addField({0, 0, 40, 4}, QStringLiteral("PRODUTO"));
        sub.detail().addField({50, 0, 20, 4}, QStringLiteral("VLRTOT")).setDisplayFormat(kMoney);
        sub.addSum(QStringLiteral("lines"), QStringLiteral("VLRTOT"));
        sub.summary().setHeight(5).addTotal({50, 0, 20, 4}, QStringLiteral("lines")).setDisplayFormat(kMoney);
        // Reads the parent's pipeline at its current row; the lines have no PEO_NAME of their own.
        sub.summary().addField({80, 0, 40, 4}, QStringLiteral("duplicate"), QStringLiteral("PEO_NAME"));
        r.detail().addLabel({0, 35, 60, 4}, QStringLiteral("Assinatura do Sacado"));
        // Master links and printing when empty are set on the element that holds the sub-report,
        // not on the inner report, so the element is looked up by its name.
        ReportElement* e = r.findElement(QStringLiteral("ppLines"));
        // Only lines whose FATNBR equals the current title's are printed: three for title 1, none
        // for title 2, two for title 3.
        e->addMasterLink(QStringLiteral("FATNBR"), QStringLiteral("FATNBR"));
        return *e;
    }
    MemoryPipeline titles;
    MemoryPipeline lines;
};

// Covers a sub-report with rows, one without, and the switch that prints the empty one anyway.
TEST_F(Layout, SubReportPrintsTheMastersRowsInTheBandsFlowAndOnlyWhenThereAreAny)
{
    Duplicates d;
    Report r;
    ReportElement& sub = d.declare(r);
    ASSERT_EQ(run(r), 3);
    EXPECT_EQ(recorder.texts(0), (QStringList{"ANA", "Descrição", "ARROZ", "10,00", "CAFE", "12,25", "OLEO", "8,00", "30,25", "ANA",
                                              "Assinatura do Sacado"}));
    // Without lines nothing of the sub-report appears, not even its title or summary.
    EXPECT_EQ(recorder.texts(1), (QStringList{"BIA", "Assinatura do Sacado"}));
    EXPECT_EQ(recorder.texts(2), (QStringList{"CAIO", "Descrição", "FEIJAO", "7,50", "SAL", "2,00", "9,50", "CAIO", "Assinatura do Sacado"}));
    // The sub-report starts at 20 mm into the band (body at 20), at its own left edge;
    // what lies below it follows its last band: 40 + 5 + 3 * 4 + 5 = 62, plus 5.
    EXPECT_DOUBLE_EQ(recorder.find(0, "Descrição")->rect.top(), 40);
    EXPECT_DOUBLE_EQ(recorder.find(0, "Descrição")->rect.left(), 40);
    // The label was declared 5 mm below the sub-report (35 against 30) and keeps that distance
    // from its real end: 62 + 5.
    EXPECT_DOUBLE_EQ(recorder.find(0, "Assinatura do Sacado")->rect.top(), 67);
    // An empty sub-report also gives up the 10 mm of its rectangle: 20 + 35 - 10 = 45.
    EXPECT_DOUBLE_EQ(recorder.find(1, "Assinatura do Sacado")->rect.top(), 45);

    // Title and summary now print without rows: the sum shows 0,00, and the name still comes from
    // the parent's row.
    sub.setPrintWhenEmpty(true);
    run(r);
    EXPECT_EQ(recorder.texts(1), (QStringList{"BIA", "Descrição", "0,00", "BIA", "Assinatura do Sacado"}));
}

// A single parent row holds a sub-report longer than a page, so the page break falls inside the
// band.
TEST_F(Layout, SubReportRunsOnAcrossPagesUnderTheParentsPageHeader)
{
    MemoryPipeline master({QStringLiteral("ID")});
    master.appendRow({1});
    MemoryPipeline items({QStringLiteral("N")});
    for (int i = 1; i <= 60; ++i)
        items.appendRow({i});
    Report r;
    frame(r);
    r.setPipeline(&master);
    r.pageHeader().addLabel({0, 0, 40, 5}, QStringLiteral("Cabeçalho"));
    r.detail().setHeight(5);
    // It has no master link, so all 60 rows print under the one parent row.
    Report& sub = r.detail().addSubReport({0, 0, 100, 5}, QStringLiteral("ppItems"));
    sub.setPipeline(&items, QStringLiteral("items"));
    sub.detail().setHeight(5).addField({0, 0, 20, 5}, QStringLiteral("N"));
    ASSERT_EQ(run(r), 2);
    EXPECT_EQ(recorder.texts(1).first(), "Cabeçalho");
    // The parent's band adds no height of its own, so the first page holds 52 rows of 5 mm as in a
    // plain list, and row 53 opens the next page.
    EXPECT_EQ(recorder.texts(1)[1], "53");
    EXPECT_EQ(recorder.texts(1).last(), "60");
}

// Parent and sub-report share one cursor. The sub-report moves it through every row, so the engine
// has to put it back before the parent goes on.
TEST_F(Layout, SubReportOverTheParentsOwnPipelineLeavesTheParentOnItsRow)
{
    MemoryPipeline names({QStringLiteral("NAME")});
    names.appendRow({QStringLiteral("A")});
    names.appendRow({QStringLiteral("B")});
    Report r;
    frame(r);
    r.setPipeline(&names);
    r.detail().setHeight(10).addField({0, 0, 20, 4}, QStringLiteral("NAME"));
    Report& copy = r.detail().addSubReport({0, 4, 100, 1}, QStringLiteral("ppCopy"));
    // The same object under a second name: two names, but still one cursor.
    copy.setPipeline(&names, QStringLiteral("copy"));
    copy.detail().setHeight(4).addLabel({10, 0, 30, 4}, QString()).setTextRule([](const ReportContext& c) {
        return QStringLiteral("via ") + c.text(QStringLiteral("NAME"));
    });
    // Lies below the sub-report and is laid out after it, so it reads NAME once the inner rows
    // have gone by. With the cursor left on the last row the first one would print "fim B".
    r.detail().addLabel({0, 6, 30, 4}, QString()).setTextRule([](const ReportContext& c) {
        return QStringLiteral("fim ") + c.text(QStringLiteral("NAME"));
    });
    run(r);
    // Both parent rows appear, each with both inner rows, so the inner loop neither skips nor
    // repeats a parent row.
    EXPECT_EQ(recorder.texts(0), (QStringList{"A", "via A", "via B", "fim A", "B", "via A", "via B", "fim B"}));
}

// The same report runs for three devices. Rules are asked during each run, so one declaration
// gives different pages.
TEST_F(Layout, ElementsAndBandsHiddenByRulesAndByDevice)
{
    MemoryPipeline items({QStringLiteral("PRD"), QStringLiteral("DESCONTO")});
    items.appendRow({QStringLiteral("A"), money("0")});
    items.appendRow({QStringLiteral("B"), money("1.5")});
    Report r;
    frame(r);
    r.setPipeline(&items);
    r.detail().setHeight(5).addField({0, 0, 20, 4}, QStringLiteral("PRD"));
    // The rule looks at the current row: A has a discount of 0 and prints none, B prints 1,50.
    r.detail().addField({20, 0, 20, 4}, QStringLiteral("DESCONTO")).setDisplayFormat(kMoney).setVisibleRule([](const ReportContext& c) {
        return !c.value(QStringLiteral("DESCONTO")).value<Money>().isZero();
    });
    // The quote's values show in the PDF and the printout, not in the preview.
    r.summary().setHeight(5).addLabel({0, 0, 20, 4}, QStringLiteral("VLR TOTAL")).setName(QStringLiteral("ppLabelTotal")).setVisibleRule(
        [](const ReportContext& c) { return c.device() != ReportDevice::Screen; });
    r.summary().addLabel({30, 0, 20, 4}, QStringLiteral("fim"));
    // The report has a single page, so this footer never prints; its text is missing from all the
    // lists below.
    r.pageFooter().setVisibleRule([](const ReportContext& c) { return c.pageNo() > 1; }).addLabel({0, 0, 20, 4}, QStringLiteral("rodapé"));

    run(r, ReportDevice::Pdf);
    EXPECT_EQ(recorder.texts(0), (QStringList{"A", "B", "1,50", "VLR TOTAL", "fim"}));
    run(r, ReportDevice::Screen);
    // A hidden element leaves its band alone: "fim" still prints beside the missing label.
    EXPECT_EQ(recorder.texts(0), (QStringList{"A", "B", "1,50", "fim"}));
    // An empty rule removes the device rule; the fixed setting takes its place.
    r.findElement(QStringLiteral("ppLabelTotal"))->setVisibleRule({}).setVisible(false);
    // Hiding the band takes "fim" with it, although that label is itself still visible.
    r.summary().setVisible(false);
    run(r, ReportDevice::Printer);
    EXPECT_EQ(recorder.texts(0), (QStringList{"A", "B", "1,50"}));
}

// A provider with two tables, the detail read by the master's key.
class TwoTables final : public DataSetProvider
{
public:
    // ORDERS returns both orders; any other command text returns the items of the order named in
    // the ODS_ID parameter, as a query with a condition on the key would.
    FetchResult Fetch(const QString& commandText, const QVariantMap& params) override
    {
        auto def = [](const char* name, FieldType type) {
            FieldDef f;
            f.name = QString::fromLatin1(name);
            f.type = type;
            f.size = 20;
            return f;
        };
        FetchResult r;
        if (commandText == "ORDERS") {
            r.fields = {def("ODS_ID", FieldType::Integer), def("PEO_CEP", FieldType::String), def("ODS_TOTAL", FieldType::Money),
                        def("PEO_DOC", FieldType::String)};
            r.rows = {{1, QStringLiteral("01310100"), money("12.5"), QStringLiteral("12345678909")},
                      {2, QStringLiteral("22011000"), money("3"), QStringLiteral("123")}};
        } else {
            r.fields = {def("ODS_ID", FieldType::Integer), def("PRD_DESCRIPTION", FieldType::String)};
            const std::vector<std::vector<QVariant>> all = {
                {1, QStringLiteral("ARROZ")}, {1, QStringLiteral("CAFE")}, {2, QStringLiteral("SAL")}};
            // The comparison filters by the master's key. A call without the parameter compares
            // with an invalid variant and gets no rows.
            for (const auto& row : all)
                if (row[0] == params.value(QStringLiteral("ODS_ID")))
                    r.rows.push_back(row);
        }
        return r;
    }

protected:
    // The test only reads, so transactions and changes have nothing to do.
    void StartTransaction() override {}
    void Commit() override {}
    void Rollback() noexcept override {}
    void ApplyChange(const RecordChange&) override {}
};

// Covers the dataset side of a pipeline: the field's own text against the element's format, a
// detail dataset that follows its master, and the cursor after the run.
TEST_F(Layout, DataSetPipelinePrintsFieldTextsAndNestedDetailsAndPutsTheCursorBack)
{
    TwoTables provider;
    ClientDataSet orders;
    orders.SetProvider(&provider);
    orders.SetCommandText(QStringLiteral("ORDERS"));
    ClientDataSet items;
    items.SetCommandText(QStringLiteral("ITEMS"));
    // The link ties the items to the current order, so each order the report moves to brings its
    // own items.
    items.SetMasterLink(&orders, {{QStringLiteral("ODS_ID"), QStringLiteral("ODS_ID")}});
    orders.Open();
    // The field list comes with the provider's answer, so fields are looked up after Open.
    orders.FieldByName(QStringLiteral("ODS_TOTAL"))->setDisplayFormat(QStringLiteral("R$ ,0.00"));
    // The data module's display handler: a document of 11 digits in the CPF mask,
    // other lengths print nothing.
    orders.FieldByName(QStringLiteral("PEO_DOC"))->setOnGetText([](const DataField& f) {
        return f.asString().size() == 11 ? FormatMaskText(QString::fromLatin1(MaskCpf), f.asString()) : QString();
    });
    // Starts on the second order to show that the report begins at the first row wherever the
    // cursor stands.
    orders.SetRecNo(2);

    Report r;
    frame(r);
    {
        // The pipes end with this block, so the record number below is read after both the run and
        // their destruction.
        DataSetPipeline orderPipe(orders);
        DataSetPipeline itemPipe(items);
        r.setPipeline(&orderPipe);
        r.detail().setHeight(20);
        r.detail().addField({0, 0, 20, 4}, QStringLiteral("ODS_TOTAL"));
        // The same field twice: without a format the element shows the field's own "R$ 12,50",
        // while with one the element's format wins and gives "12,50".
        r.detail().addField({20, 0, 20, 4}, QStringLiteral("ODS_TOTAL")).setDisplayFormat(kMoney);
        r.detail().addField({40, 0, 20, 4}, QStringLiteral("PEO_CEP")).setEditMask(QString::fromLatin1(MaskCep));
        // The second order's document has 3 digits, so its handler returns an empty text and no
        // item appears for it.
        r.detail().addField({60, 0, 40, 4}, QStringLiteral("PEO_DOC"));
        Report& sub = r.detail().addSubReport({0, 5, 100, 5}, QStringLiteral("ppItems"));
        // No master link is needed on the element, because the dataset's own link has already
        // narrowed the items to the current order.
        sub.setPipeline(&itemPipe);
        sub.detail().setHeight(4).addField({0, 0, 40, 4}, QStringLiteral("PRD_DESCRIPTION"));
        run(r);
    }
    EXPECT_EQ(recorder.texts(0), (QStringList{"R$ 12,50", "12,50", "01310-100", "123.456.789-09", "ARROZ", "CAFE", "R$ 3,00", "3,00",
                                              "22011-000", "SAL"}));
    EXPECT_EQ(orders.RecNo(), 2);
}

// Each case adds one fault to a report that is otherwise in order and checks that the error names
// the culprit.
TEST_F(Layout, DeclarationFaultsAreReportedWithTheirNames)
{
    MemoryPipeline rows({QStringLiteral("A")});
    // One row is needed for the detail band to be laid out and its fields to be looked up; the
    // last part of the test shows the opposite.
    rows.appendRow({1});
    MemoryPipeline empty({QStringLiteral("A")});
    const struct {
        const char* name;
        std::function<void(Report&)> declare;
        const char* message;
    } cases[] = {
        {"unknown field", [](Report& r) { r.detail().addField({0, 0, 10, 4}, QStringLiteral("NO_SUCH")); }, "Campo 'NO_SUCH' não encontrado em 'main'"},
        {"unknown pipeline", [](Report& r) { r.detail().addField({0, 0, 10, 4}, QStringLiteral("company"), QStringLiteral("COP_NAME")); },
         "Pipeline 'company' não encontrado no relatório 'ppTest'"},
        {"unknown total", [](Report& r) { r.summary().addTotal({0, 0, 10, 4}, QStringLiteral("sum")); }, "Total 'sum' não declarado"},
        {"total reset by a group that does not exist",
         [](Report& r) { r.addSum(QStringLiteral("sum"), QStringLiteral("A"), TotalReset::perGroup(QStringLiteral("SYS_DATE"))); },
         "O total 'sum' é reiniciado pelo grupo 'SYS_DATE', que não existe"},
        {"unknown group field", [](Report& r) { r.addGroup({QStringLiteral("B")}); }, "Campo 'B' não encontrado em 'main'"},
        {"unknown field read by a rule",
         [](Report& r) { r.detail().addLabel({0, 0, 10, 4}, QString()).setTextRule([](const ReportContext& c) { return c.text(QStringLiteral("Z")); }); },
         "Campo 'Z' não encontrado em 'main'"},
        {"refused bar code",
         [](Report& r) { r.detail().addBarcode({0, 0, 40, 10}, BarcodeType::Ean13, QString()).setText(QStringLiteral("78910003155X")); },
         "Código de barras EAN-13 inválido [78910003155X]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The name matters here, because the message about an unknown pipeline quotes it.
        Report r(QStringLiteral("ppTest"));
        frame(r);
        // Without a name given the pipeline is called 'main', which is how the messages refer to
        // it.
        r.setPipeline(&rows);
        r.detail().setHeight(5);
        c.declare(r);
        try {
            run(r);
            // Reached only when the run did not throw. It records the failure without stopping, so
            // the remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const ReportError& e) {
            // Only the beginning is compared, so a message may go on after the part quoted in the
            // table.
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(c.message))) << qPrintable(e.message());
        }
    }
    // Over a pipeline without rows nothing is read, so nothing is missing.
    Report r(QStringLiteral("ppTest"));
    frame(r);
    r.setPipeline(&empty);
    // The same unknown field as in the first case, now without a row to read it from: the page is
    // laid out and nothing is thrown.
    r.detail().setHeight(5).addField({0, 0, 10, 4}, QStringLiteral("NO_SUCH"));
    EXPECT_EQ(run(r), 1);
}

} // namespace
