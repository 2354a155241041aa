// bench_report_payables: two figures of the payables and report definitions work.
//
// 1. The payables report (PayableReport through the print pattern) run to PDF over a
//    generated shop of 100,000 open payables of a year over 200 cost centres, beside
//    the bare way: the same statement through platform/db and a bare QPainter loop
//    on QPdfWriter that draws the same texts at the same places (pages, cost-centre
//    groups, their totals, each page's total and the report's, worked out by hand).
//    Aim: at most 1.3.
// 2. Saving a report definition with 30 filters and 100 users through the
//    definitions data module and its registration (the checks, the server's date,
//    the key drawn, one apply of the definition with its nested rows), beside plain
//    prepared inserts of the same rows in one transaction. The rows are entered
//    through their dialogs' registrations before the save, their keys drawn there
//    as each dialog draws its own; that entry is timed apart, not in the figure.
//    Aim: at most 1.5.
// The two sides of each figure take turns; the best run of each counts.
//     build/bench/bench_report_payables [payables]

#include "bench/support/BarePdf.h"
#include "bench/support/ShopBench.h"
#include "bench/support/TurnTiming.h"
#include "platform/base/FirebirdEnv.h"
#include "platform/base/Money.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataField.h"
#include "platform/dataset/DisplayFormat.h"
#include "platform/db/DbConnection.h"
#include "platform/report/Report.h"
#include "platform/report/widgets/ReportOutput.h"
#include "registrations/RegistrationModule.h"
#include "reports/PayableReport.h"
#include "reports/ReportFrame.h"
#include "reports/definitions/ReportDefinitionRegistrations.h"
#include "reports/definitions/TDmReport.h"

#include <QDate>
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using ShopBench::Cents;
using ShopBench::Check;
using ShopBench::Params;

// The sizes fix the id ranges: buildShop inserts cost centres, suppliers and users numbered from 1
// up to these counts, and the payables and the definition's users refer to rows by those numbers.
constexpr int kCostCentres = 200;
constexpr int kSuppliers = 300;
constexpr int kUsers = 100;
constexpr int kFilters = 30;
// 2024 is a leap year, so the span from start to end holds 366 days, the number buildShop spreads
// the payables over.
const QDate kYearStart(2024, 1, 1);
const QDate kYearEnd(2024, 12, 31);

void buildShop(const QString& path, int payables)
{
    // Forced writes are off, so Firebird leaves flushing to the operating system. That shortens
    // the load, and losing the database in a crash costs nothing because it lives in main's
    // temporary directory.
    ShopBench::CreateSchemaDatabase(path, ForcedWrites::Off);
    DbConnection db(Params(path));
    const char* const masters[] = {
        "INSERT INTO CITY (CIT_ID, CIT_NAME, CIT_UF) VALUES (1, 'CURITIBA', 'PR')",
        "INSERT INTO COMPANY (COP_ID, COP_NAME, CIT_ID, COP_STATUS) VALUES (1, 'LOJA MODELO LTDA', 1, 'A')",
        "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_QTDEPARCEL, PAY_INTBILLET, PAY_STATUS) VALUES (1, 'BOLETO', 1, 30, 'A')",
        "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_QTDEPARCEL, PAY_INTBILLET, PAY_STATUS) VALUES (2, 'DINHEIRO', 0, 0, 'A')",
        "INSERT INTO GROUPCOSTCENTER (GCC_ID, GCC_DESCRIPTION) VALUES (1, 'DESPESAS')",
        "INSERT INTO SUBGROUPCOSTCENTER (SCC_ID, SCC_DESCRIPTION, GCC_ID) VALUES (1, 'OPERACIONAIS', 1)",
        "INSERT INTO AGENCYABANK (AGB_ID, AGB_NUMBER, AGB_DESCRIPTION) VALUES (1, '0001', 'AGENCIA CENTRO')",
        "INSERT INTO BANK (BAN_ID, AGB_ID, BAN_NUMBERBANK, BAN_ACCOUNT, BAN_STATUS) VALUES (1, 1, 341, '12345-6', 'A')",
    };
    for (const char* sql : masters)
        db.execute(QString::fromLatin1(sql));
    // One transaction holds the bulk rows up to the commit at the end, since a commit per row
    // would cost far more than the inserts. The masters they refer to are already in.
    DbTransaction tx = db.begin();
    DbStatement user = db.prepare(QStringLiteral("INSERT INTO USERS (USU_ID, USU_NAME, USU_LOGIN, USU_STATUS) VALUES (:ID, :N, :L, 'A')"));
    for (int u = 1; u <= kUsers; ++u)
        user.execute(tx, QVariantList{u, QStringLiteral("USUARIO %1").arg(u), QStringLiteral("U%1").arg(u)});
    DbStatement centre = db.prepare(QStringLiteral(
        "INSERT INTO OPERATIONCOSTCENTER (OCC_ID, OCC_DESCRIPTION, OCC_STATUS, GCC_ID, SCC_ID) VALUES (:ID, :D, 'A', 1, 1)"));
    for (int c = 1; c <= kCostCentres; ++c)
        centre.execute(tx, QVariantList{c, QStringLiteral("CENTRO DE CUSTO %1").arg(c, 3, 10, QLatin1Char('0'))});
    DbStatement supplier = db.prepare(QStringLiteral(
        "INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, CIT_ID, SUP_STATUS, SYS_DATE) VALUES (:ID, :N, 1, 'A', CURRENT_DATE)"));
    for (int s = 1; s <= kSuppliers; ++s)
        supplier.execute(tx, QVariantList{s, QStringLiteral("FORNECEDOR %1 DISTRIBUIDORA LTDA").arg(s, 3, 10, QLatin1Char('0'))});
    // The parameter :D stands twice in the statement but takes one value: the list passed below
    // has ten values for the ten distinct names, in the order in which each first appears.
    DbStatement payable = db.prepare(QStringLiteral(
        "INSERT INTO ACCOUNTPAYABLE (ACP_ID, SYS_DATE, COP_ID, SUP_ID, ACP_DATEEMITION, ACP_DATEVENCTO, ACP_VALUE, "
        "ACP_VALUEACRESC, ACP_VALUEDISCOUNT, PAY_ID, USU_ID, ACP_STATUS, ACP_NUMBERPARC, OCC_ID, BAN_ID) "
        "VALUES (:ID, :D, 1, :SUP, :D, :DUE, :V, :A, 0, :PAY, 1, 'O', :PARC, :OCC, :BAN)"));
    for (int i = 0; i < payables; ++i) {
        // Spreads the payables evenly in date order. With 100,000 rows, i = 50,000 gives 183 days,
        // which is 2 July, and the last row gives 365, which is 31 December. The qint64 keeps the
        // product from overflowing when a count of several million is asked for.
        const QDate date = kYearStart.addDays(qint64(i) * 366 / payables);
        // Each value comes from i alone, so every run builds the same shop. For i = 10: supplier
        // 71, due 60 days later, Cents(1370) with Cents(150) added, payment form 1, parcel 2, cost
        // centre 131 and no bank. The steps 7 and 13 share no factor with 300 and 200, so the
        // cycles reach every supplier and every cost centre.
        payable.execute(tx, QVariantList{i + 1, date, 1 + (i * 7) % kSuppliers, date.addDays(30 * (1 + i % 3)),
                                         QVariant::fromValue(Cents(1000 + (qint64(i) * 37) % 90000)),
                                         QVariant::fromValue(Cents(i % 5 == 0 ? 150 : 0)), 1 + i % 2, 1 + i % 3,
                                         1 + (i * 13) % kCostCentres, i % 4 == 0 ? QVariant(1) : QVariant()});
    }
    tx.commit();
}

ReportFilterValues year()
{
    // Both sides of the figure take their filter from here, which keeps the statement and its
    // parameters the same for the report and the bare loop.
    ReportFilterValues f;
    f.company = QStringLiteral("1");
    f.start = kYearStart;
    f.end = kYearEnd;
    f.ticked = {kPayableToFall, kPayableOverdue};
    return f;
}

int runReport(PayableReport& report, const QString& pdf)
{
    // The print pattern hands the finished report to show, and here that writes the PDF, so
    // opening the data and rendering both fall inside the timed call. The lambda holds pdf by
    // reference, which is enough because show is used while this function runs. The row count is
    // read from the report's dataset afterwards.
    ReportPrintView view;
    view.show = [&pdf](const Report& r) { RenderReportPdf(r, pdf); };
    Check(PrintFixedReport(report, year(), nullptr, view).ok(), "the report printed nothing");
    return report.cdsAux->RecordCount();
}

// The same landscape pages drawn by hand over the same statement's rows.
class BarePayables
{
public:
    // The cells are already text, in the order of kColumns. The value is kept a second time as
    // Money because the group, page and report totals are summed from it, and centre is the key
    // that splits the groups.
    struct Row {
        QString cells[11];
        QString centre;
        Money value;
    };

    BarePayables(QPdfWriter& pdf, QPainter& p)
        : m_text(pdf, p, kMargin, 12)
        , m_flow(pdf, m_text, kMargin, kTop, kBottom)
    {
    }

    // Rows must come sorted by cost centre: a group opens or closes where two neighbours differ,
    // so a centre that came back later would get a second header and total. Each row feeds three
    // sums, for the group, the page and the report.
    void run(const std::vector<Row>& rows, const QString& title, const QString& period)
    {
        // The page count is worked out before anything is drawn, because the first header already
        // prints it. The heights given here must equal those passed to room and advance below, or
        // the printed count drifts from the pages drawn.
        const int pages = CountGroupedPages(
            int(rows.size()), [&rows](int a, int b) { return rows[size_t(a)].centre == rows[size_t(b)].centre; },
            {.groupHeader = 12, .row = 4.5, .groupFooter = 6.5, .summary = 6.5}, kTop, kBottom);
        Money pageTotal;
        // Header and footer are set before the flow starts, so the first page has them too. They
        // hold locals of run by reference (pages, title, pageTotal) and must not be called after
        // run returns.
        m_flow.header = [&](int page) {
            m_flow.left(m_text.title(), 34, 1, title);
            m_flow.left(m_text.plain(), 34, 9, period);
            m_flow.right(m_text.plain(), 236.3, 48, 1, DisplayFormat::DateText(QDate::currentDate()));
            m_flow.right(m_text.plain(), 236.3, 48, 6, QStringLiteral("Página %1 de %2").arg(page).arg(pages));
            m_flow.line(0, 18.5, 284.3);
        };
        // Clearing the sum right after printing it makes each page's total cover the rows of that
        // page alone.
        m_flow.footer = [&] {
            total(pageTotal);
            pageTotal = Money();
        };
        m_flow.start();
        Money group;
        Money all;
        for (size_t i = 0; i < rows.size(); ++i) {
            const Row& r = rows[i];
            // The test for the first row comes first so that rows[i - 1] is not read at i = 0.
            if (i == 0 || rows[i - 1].centre != r.centre) {
                group = Money();
                // Asks for the group header and one row together, 16.5 mm, so that a header is not
                // left at the foot of a page with its first row on the next.
                m_flow.room(12 + 4.5);
                m_flow.left(m_text.bold(), 0, 1, QStringLiteral("Centro de Custo"));
                m_flow.left(m_text.bold(), 31, 1, r.centre);
                for (const Column& c : kColumns)
                    c.amount ? m_flow.right(m_text.bold(), c.x, c.w, 7, QString::fromUtf8(c.heading))
                             : m_flow.left(m_text.bold(), c.x, 7, QString::fromUtf8(c.heading));
                m_flow.advance(12);
            }
            m_flow.room(4.5);
            for (size_t c = 0; c < std::size(kColumns); ++c)
                kColumns[c].amount ? m_flow.right(m_text.plain(), kColumns[c].x, kColumns[c].w, 0.3, r.cells[c])
                                   : m_flow.left(m_text.plain(), kColumns[c].x, 0.3, r.cells[c]);
            m_flow.advance(4.5);
            // The sums grow after room has had its chance to break the page. Added earlier, a row
            // that moves to the next page would be counted in the total of the page it left.
            group += r.value;
            all += r.value;
            pageTotal += r.value;
            // The last row closes its group without looking at rows[i + 1], which does not exist.
            // The group total asks for its own 6.5 mm, so it can land on the page after the
            // group's last row.
            if (i + 1 == rows.size() || rows[i + 1].centre != r.centre) {
                m_flow.room(6.5);
                total(group);
                m_flow.advance(6.5);
            }
        }
        // The report total has the height of a group total. With no rows the loop draws nothing
        // and this is the one total in the body.
        m_flow.room(6.5);
        total(all);
        m_flow.advance(6.5);
        m_flow.finish();
    }

private:
    // Positions are millimetres from the left margin. An amount is set against the right edge of x
    // plus w, while other columns start at x and do not use w.
    struct Column {
        const char* heading;
        double x;
        double w;
        bool amount;
    };
    // The order must match Row::cells, since one index runs over both, and there may be no more
    // entries than its eleven cells.
    static constexpr Column kColumns[] = {
        {"Titulo", 0, 14, false},          {"Fornecedor", 15, 58, false},  {"Data Lancto", 74, 19, false},
        {"Data Vencto", 94, 19, false},    {"Data Pagto", 114, 19, false}, {"Valor Titulo", 134, 22, true},
        {"Forma de Pagto", 158, 30, false}, {"Parcela", 189, 13, false},   {"Ped. Compra", 203, 21, false},
        {"NF-e", 226, 17, false},          {"Banco ", 244, 40, false},
    };
    // The body runs from 26.35 mm to 197.15 mm on a page 210 mm high. The 6.5 mm taken off above
    // the bottom margin hold the page total, which the footer draws.
    static constexpr double kMargin = 6.35;
    static constexpr double kTop = kMargin + 20;
    static constexpr double kBottom = 210 - kMargin - 6.5;

    // "Total" with an amount under the value column, on a rule.
    void total(Money value)
    {
        // The rule spans the value column, from 134 to 134 + 22 = 156.
        m_flow.line(134, 0.5, 156);
        m_flow.right(m_text.bold(), 104, 28, 1, QStringLiteral("Total"));
        m_flow.right(m_text.bold(), 134, 22, 1, DisplayFormat::FormatMoney(kReportMoney, value));
    }

    // Members are initialised in the order they are declared, and m_flow is built from m_text, so
    // m_text has to stay first.
    BarePdfText m_text;
    BarePageFlow m_flow;
};

int runBare(DbConnection& db, const QString& pdfPath)
{
    // The report object lends its statement and its title and is not printed here. Query, text
    // conversion, page counting and drawing are all part of the bare time.
    PayableReport report(db);
    const ReportFilterValues f = year();
    const ReportStatement statement = *report.Statement(f);
    const DbResult result = db.query(statement.sql, statement.params);
    // The statement's columns in the layout's order.
    const int columns[11] = {0, 4, 1, 11, 2, 3, 7, 8, 6, 5, 13};
    // Rows are gathered before drawing because the page count needs all of them.
    std::vector<BarePayables::Row> rows(size_t(result.rowCount()));
    for (int i = 0; i < result.rowCount(); ++i) {
        BarePayables::Row& r = rows[size_t(i)];
        // Maps the layout to the statement: cell 1, the supplier, is column 4, and cell 5, the
        // title's value, is column 3, the same column that gives r.value below.
        for (int c = 0; c < 11; ++c)
            r.cells[c] = BareCellText(result.value(i, columns[c]));
        r.centre = result.value(i, 12).toString();
        r.value = ReportAmount(result.value(i, 3));
    }
    QPdfWriter pdf(pdfPath);
    // The writer's own margins are zero because the drawing code adds kMargin itself; with both,
    // the texts would shift.
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    // Declared after the writer so that it is destroyed first: a painter must end before its
    // device goes away, and ending it completes the PDF within the timed call.
    QPainter p(&pdf);
    BarePayables(pdf, p).run(rows, report.Title(), PeriodText(f.start, f.end));
    return int(rows.size());
}

// A new definition with its rows entered as the dialogs enter them, ready to save.
void enterDefinition(RegistrationModule& definition, RegistrationModule& filters, RegistrationModule& users, const QStringList& columns)
{
    // The definition enters insert mode first because the filters and users saved below become its
    // nested rows. They wait for the definition's own Save, which main times apart.
    definition.StartInsert();
    definition.SetValue(QStringLiteral("RPT_NAME"), QStringLiteral("TITULOS A PAGAR POR CENTRO DE CUSTO"));
    definition.SetValue(QStringLiteral("RPT_MENU"), QStringLiteral("04"));
    definition.SetValue(QStringLiteral("RPT_QUERY"), QStringLiteral("select * from accountpayable where acp_status = 'O'"));
    // Each filter takes a different column, so the list must hold at least kFilters names; main
    // checks that before the first call.
    for (int i = 0; i < kFilters; ++i) {
        filters.StartInsert();
        filters.SetValue(QStringLiteral("IPT_NAME"), QStringLiteral("Filtro %1").arg(i + 1));
        filters.SetValue(QStringLiteral("IPT_FILTER"), columns[i]);
        filters.SetValue(QStringLiteral("IPT_DATATYPE"), QStringLiteral("STR"));
        filters.SetValue(QStringLiteral("IPT_TABLE"), QStringLiteral("ACCOUNTPAYABLE"));
        Check(filters.Save().ok(), "a filter was refused");
    }
    for (int u = 1; u <= kUsers; ++u) {
        users.StartInsert();
        // No SetValue names the user: the lookup is the step that ties the row to one, and it must
        // pass before Save. The ids 1 to 100 are those buildShop inserted.
        Check(users.CheckLookup(QStringLiteral("USU_ID"), QString::number(u)).ok(), "a user was not found");
        Check(users.Save().ok(), "a user was refused");
    }
}

void bareDefinition(DbConnection& db, int& key, const QStringList& columns)
{
    // One transaction takes the 131 rows: the head, 30 filters and 100 users. The three statements
    // are prepared again on every call, so their preparation counts in the bare time.
    DbTransaction tx = db.begin();
    const int report = ++key;
    DbStatement head = db.prepare(QStringLiteral("INSERT INTO REPORT (RPT_ID, RPT_NAME, RPT_STATUS, SYS_DATE, RPT_MENU, RPT_QUERY) "
                                                 "VALUES (:ID, :N, 'A', CURRENT_DATE, '04', :Q)"));
    head.execute(tx, QVariantList{report, QStringLiteral("TITULOS A PAGAR POR CENTRO DE CUSTO"),
                                  QStringLiteral("SELECT * FROM ACCOUNTPAYABLE WHERE ACP_STATUS = 'O'").toUtf8()});
    DbStatement filter = db.prepare(QStringLiteral(
        "INSERT INTO ITEMREPORT (IPT_ID, RPT_ID, IPT_FILTER, IPT_DATATYPE, IPT_NAME, SYS_DATE, IPT_TABLE) "
        "VALUES (:ID, :R, :F, 'STR', :N, CURRENT_DATE, 'ACCOUNTPAYABLE')"));
    // Filter keys are derived from the report's: report 500001 gets 51000100 to 51000129 and the
    // next starts at 51000200. The blocks stay apart as long as a report has at most 100 filters.
    for (int i = 0; i < kFilters; ++i)
        filter.execute(tx, QVariantList{1000000 + report * 100 + i, report, columns[i], QStringLiteral("Filtro %1").arg(i + 1)});
    DbStatement user = db.prepare(QStringLiteral("INSERT INTO REPORTXUSERS (RPT_ID, USU_ID, SYS_DATE) VALUES (:R, :U, CURRENT_DATE)"));
    for (int u = 1; u <= kUsers; ++u)
        user.execute(tx, QVariantList{report, u});
    tx.commit();
}

} // namespace

int main(int argc, char** argv)
{
    // The platform plugin is chosen when QGuiApplication is built, so the variable has to be set
    // before it. A value from outside is kept; otherwise the run needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int payables = args.size() > 1 ? args[1].toInt() : 100000;
    // The directory and its files are removed at the end of main. It is declared before the
    // connection, so the connection is closed first.
    QTemporaryDir home;
    ::setenv("TIVRA_HOME", QFile::encodeName(home.path()).constData(), 1);
    QString error;
    Check(EnsureEmbeddedFirebird(&error), "no Firebird root");
    const QString path = home.filePath(QStringLiteral("shop.fdb"));
    std::printf("generating %d payables over %d cost centres...\n", payables, kCostCentres);
    // The load takes a while, and a buffered stdout would hold the message back until later
    // output.
    std::fflush(stdout);
    buildShop(path, payables);

    DbConnection db(Params(path));
    {
        PayableReport report(db);
        const QString enginePdf = home.filePath(QStringLiteral("engine.pdf"));
        const QString barePdf = home.filePath(QStringLiteral("bare.pdf"));
        int rows = 0;
        int bareRows = 0;
        // The lambdas write their row counts to the locals outside, so the line printed below
        // shows the last turn. Equal lines and pages on both sides tell that they did the same
        // work.
        const TurnTiming::Timing t = TurnTiming::Compare(
            3, 1, [&](int) { rows = runReport(report, enginePdf); }, [&](int) { bareRows = runBare(db, barePdf); });
        std::printf("payables report, %d payables: %d lines, %d pages (bare: %d lines, %d pages)\n", payables, rows,
                    PdfPageCount(enginePdf), bareRows, PdfPageCount(barePdf));
        std::printf("  print pattern + band engine to PDF     %9.1f ms\n", t.framework);
        std::printf("  bare statement + QPainter loop         %9.1f ms\n", t.bare);
        std::printf("  ratio report / bare                    %9.2f   (aim: at most 1.3)\n", t.framework / t.bare);
    }

    // The definitions: thirty columns of the payables as filters, the hundred users.
    TDmReport reports(db);
    // A table with fewer columns gives a shorter list instead of an error, hence the check that
    // follows: enterDefinition indexes the list up to kFilters - 1.
    const QStringList columns = reports.ColumnsOf(QStringLiteral("ACCOUNTPAYABLE")).mid(0, kFilters);
    Check(columns.size() == kFilters, "the payables have fewer columns than filters");
    // The three modules are built once and serve all 20 definitions of the five rounds, so
    // building them is not in any figure.
    RegistrationModule definition(ReportDefinitionRegistration(reports));
    RegistrationModule filters(ReportFilterRegistration(reports));
    RegistrationModule users(ReportUserRegistration(reports));
    // The plain inserts count up from here, far above the keys the registrations draw, because
    // both sides write to the same REPORT table.
    int bareKey = 500000;
    // Each round enters and saves four definitions, timing the entry and the save
    // apart, then makes four with plain inserts; the best round of each counts.
    constexpr int kRounds = 5;
    constexpr int kPerRound = 4;
    double entry = 1e18;
    double save = 1e18;
    double bare = 1e18;
    // Entry and save must alternate, since a definition has to be saved before the next is begun.
    // Each is therefore timed singly, summed and divided by four, while the four plain inserts go
    // through one RoundMs call whose result is used as it stands.
    for (int round = 0; round < kRounds; ++round) {
        double entered = 0;
        double saved = 0;
        for (int i = 0; i < kPerRound; ++i) {
            entered += TurnTiming::RoundMs(1, [&](int) { enterDefinition(definition, filters, users, columns); });
            saved += TurnTiming::RoundMs(1, [&](int) { Check(definition.Save().ok(), "the definition was not saved"); });
        }
        entry = std::min(entry, entered / kPerRound);
        save = std::min(save, saved / kPerRound);
        bare = std::min(bare, TurnTiming::RoundMs(kPerRound, [&](int) { bareDefinition(db, bareKey, columns); }));
    }
    std::printf("report definition with %d filters and %d users:\n", kFilters, kUsers);
    std::printf("  rows entered through their dialogs' checks %9.2f ms (not in the figure)\n", entry);
    std::printf("  save through the data module           %9.2f ms\n", save);
    std::printf("  plain prepared inserts                 %9.2f ms\n", bare);
    std::printf("  ratio save / inserts                   %9.2f   (aim: at most 1.5)\n", save / bare);
    return 0;
}
