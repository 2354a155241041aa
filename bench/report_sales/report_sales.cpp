// bench_report_sales: the sales report by salesman (SalesReport through the print
// pattern) run to PDF over a generated shop of 100,000 sales of a year (sales orders
// with one or two payment rows or none, counter sales paid in one or two forms,
// sales invoices, and a receivable per payment form, two in three of them received),
// beside the bare way: the same statement through platform/db and a bare QPainter
// loop on QPdfWriter that draws the same texts at the same places (pages, groups,
// totals and indicators worked out by hand). The two sides take turns five times; the
// best run of each counts. Prints both times and their ratio (aim: at most 1.3), and
// the memory each report run adds while rendering over the rows it read, for about
// 13,500 and 135,000 lines, measured in child processes (aim: flat); the rows the
// report's dataset holds are printed beside it.
// The statement is served by the documents' keys (PK_ORDERSALE, PK_POINTSALE and the
// joined masters' keys), FK_ORDERSALEXPAYMENT_ORDER for the orders without payment
// rows, FK_ORDERSALE_TYPEO / FK_DRIVESALE_TYPEO with the company's foreign-key index
// for the orders and invoices by operation type, and FK_ACCOUNTRECEIVABLE_ORDER,
// FK_ACCOUNTRECEIVABLE_POINT and FK_ACCOUNTRECEIVABLE_DRIVE for the receipts.
//     build/bench/bench_report_sales [sales]

#include "bench/support/BarePdf.h"
#include "bench/support/ShopBench.h"
#include "bench/support/TurnTiming.h"
#include "platform/base/FirebirdEnv.h"
#include "platform/base/Money.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DisplayFormat.h"
#include "platform/db/DbConnection.h"
#include "platform/report/Report.h"
#include "platform/report/widgets/ReportOutput.h"
#include "reports/ReportFrame.h"
#include "reports/SalesReport.h"

#include <QDate>
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>


namespace {

using ShopBench::Cents;
using ShopBench::Check;
using ShopBench::Params;

// Ids run from 1 to these counts, and the documents pick them by remainder. The first four
// salesmen are also tied to a counter operator.
constexpr int kSalesmen = 8;
constexpr int kCustomers = 500;
const QDate kYearStart(2024, 1, 1);
const QDate kYearEnd(2024, 12, 31);

// The shop: masters, then `sales` documents spread over 2024.
void buildShop(const QString& path, int sales)
{
    // With forced writes off, Firebird leaves flushing to the operating system, which shortens the
    // load; the database is thrown away with main's temporary directory.
    ShopBench::CreateSchemaDatabase(path, ForcedWrites::Off);
    DbConnection db(Params(path));
    // The documents below name these rows by literal ids: orders use operation type 1 and payment
    // forms 1 and 2, counter sales use forms 1 and 3, and invoices use type 2 and form 2.
    // Renumbering a row here means changing the statements too.
    const char* const masters[] = {
        "INSERT INTO CITY (CIT_ID, CIT_NAME, CIT_UF) VALUES (1, 'CURITIBA', 'PR')",
        "INSERT INTO COMPANY (COP_ID, COP_NAME, CIT_ID, COP_STATUS) VALUES (1, 'LOJA MODELO LTDA', 1, 'A')",
        "INSERT INTO USERS (USU_ID, USU_NAME, USU_LOGIN, USU_STATUS) VALUES (1, 'GERENTE', 'GERENTE', 'A')",
        "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_QTDEPARCEL, PAY_INTBILLET, PAY_STATUS) VALUES (1, 'DINHEIRO', 0, 0, 'A')",
        "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_QTDEPARCEL, PAY_INTBILLET, PAY_STATUS) VALUES (2, 'BOLETO', 2, 30, 'A')",
        "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_QTDEPARCEL, PAY_INTBILLET, PAY_STATUS) VALUES (3, 'CARTAO', 1, 30, 'A')",
        "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERFINAN, TPT_GERECF, TPT_TYPEOPERATION) "
        "VALUES (1, 'PEDIDO DE VENDA', 'A', 'S', 'N', 4)",
        "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERFINAN, TPT_GERECF, TPT_TYPEOPERATION, TPT_FINALITY) "
        "VALUES (2, 'VENDA NF-E', 'A', 'S', 'N', 2, '2')",
        "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERFINAN, TPT_GERECF, TPT_TYPEOPERATION) "
        "VALUES (3, 'VENDA ECF', 'A', 'S', 'S', 8)",
        "INSERT INTO POSXSETTIGNS (PST_ID, PST_TERMINAL, COP_ID) VALUES (1, 1, 1)",
    };
    ShopBench::ExecuteAll(db, masters);
    for (int s = 1; s <= kSalesmen; ++s) {
        // The operator goes in before the salesman whose USU_ECF names him. A counter sale stores
        // an operator and no salesman, so this link is what leads from the sale to salesmen 1 to
        // 4; the others have NULL.
        if (s <= 4)
            db.execute(QStringLiteral("INSERT INTO USERSXPOINTSALE (UPS_ID, UPS_NAME, UPS_LOGIN, UPS_STATUS) VALUES (%1, 'OPERADOR %1', 'OP%1', 'A')").arg(s));
        db.execute(QStringLiteral("INSERT INTO SALESMAN (SLM_ID, SLM_NAME, SLM_STATUS, CIT_ID, USU_ECF) VALUES (%1, 'VENDEDOR %1', 'A', 1, %2)")
                       .arg(s)
                       .arg(s <= 4 ? QString::number(s) : QStringLiteral("NULL")));
    }
    DbTransaction tx = db.begin();
    DbStatement people = db.prepare(QStringLiteral("INSERT INTO PEOPLE (PEO_ID, PEO_NAME, CIT_ID, PEO_STATUS) VALUES (:ID, :N, 1, 'A')"));
    for (int c = 1; c <= kCustomers; ++c)
        people.execute(tx, QVariantList{c, QStringLiteral("CLIENTE %1 COMERCIO LTDA").arg(c, 3, 10, QLatin1Char('0'))});

    DbStatement order = db.prepare(QStringLiteral(
        "INSERT INTO ORDERSALE (ODS_ID, SYS_DATE, ODS_DATE, ODS_DATEDELIVERY, PEO_ID, USU_ID, COP_ID, TPT_ID, PAY_ID, SLM_ID, "
        "ODS_STATUS, ODS_VALUETOTGERAL, ODS_QUANTIDY, ODS_VALUEDISCOUNT) VALUES (:ID, :D, :D, :D, :P, 1, 1, 1, 1, :S, 'F', :T, :Q, 0)"));
    DbStatement orderPayment = db.prepare(QStringLiteral(
        "INSERT INTO ORDERSALEXPAYMENT (OSP_ID, ODS_ID, PAY_ID, OSP_VALUEBUY, OSP_STATUS) VALUES (:ID, :O, :PAY, :V, 'A')"));
    DbStatement sale = db.prepare(QStringLiteral(
        "INSERT INTO POINTSALE (POS_ID, PST_ID, SYS_DATE, PEO_ID, UPS_ID, COP_ID, POS_CANCEL, POS_QUANTIDY, POS_STATUS) "
        "VALUES (:ID, 1, :D, :P, :U, 1, 'N', :Q, 'F')"));
    DbStatement salePayment = db.prepare(QStringLiteral(
        "INSERT INTO POINTSALEXPAYMENT (PSP_ID, POS_ID, PST_ID, PAY_ID, PSP_VALUEBUY) VALUES (:ID, :S, 1, :PAY, :V)"));
    // The values are bound by name, so one ID fills both the key and DVS_NUMBER, and one D fills
    // both dates.
    DbStatement invoice = db.prepare(QStringLiteral(
        "INSERT INTO DRIVESALE (DVS_ID, SYS_DATE, DVS_DATE, DVS_NUMBER, DVS_STATUS, PEO_ID, USU_ID, COP_ID, TPT_ID, PAY_ID, SLM_ID, "
        "DVS_VALUETOTGERAL, DVS_QUANTIDY) VALUES (:ID, :D, :D, :ID, 'P', :P, 1, 1, 2, :PAY, :S, :T, :Q)"));
    DbStatement receivable = db.prepare(QStringLiteral(
        "INSERT INTO ACCOUNTRECEIVABLE (ACR_ID, COP_ID, ODS_ID, DVS_ID, POS_ID, PST_ID, PSP_ID, PAY_ID, ACR_VALUE, "
        "ACR_VALUEDOWNLOADED, ACR_DATEPAYMENT, ACR_STATUS) VALUES (:ID, 1, :O, :N, :S, :T, :PSP, :PAY, :V, :PAID, :ON, 'O')"));
    // One counter gives the keys of three tables: order payments, counter sale payments and
    // receivables. Each table sees gaps but no key twice.
    int keys = 0;
    // Adds the receivable of one payment form. Callers set one of o (order), n (invoice) and s
    // (counter sale) and leave the others empty, which go in as NULL. The terminal is filled for
    // counter sales alone, and psp ties the receivable to its payment row.
    const auto receive = [&](int i, QVariant o, QVariant n, QVariant s, QVariant psp, int pay, Money value, const QDate& date) {
        // Two in three are received. For i = 3 and form 1 the remainder is 1, so the full value is
        // paid 4 days after the sale. For i = 2 and form 1 it is 0, and both the paid value and
        // its date stay NULL.
        const bool paid = (i + pay) % 3 != 0;
        receivable.execute(tx, {{QStringLiteral("ID"), ++keys}, {QStringLiteral("O"), o}, {QStringLiteral("N"), n},
                                {QStringLiteral("S"), s}, {QStringLiteral("T"), s.isValid() ? QVariant(1) : QVariant()},
                                {QStringLiteral("PSP"), psp}, {QStringLiteral("PAY"), pay},
                                {QStringLiteral("V"), QVariant::fromValue(value)},
                                {QStringLiteral("PAID"), paid ? QVariant::fromValue(value) : QVariant()},
                                {QStringLiteral("ON"), paid ? QVariant(date.addDays(1 + i % 40)) : QVariant()}});
    };
    for (int i = 0; i < sales; ++i) {
        // The document number serves whichever of the three tables the sale goes to, so each table
        // has gaps where the others took a number.
        const int id = i + 1;
        // Spreads the documents evenly over the 366 days of 2024, in date order; the last one
        // falls on 31 December. Reports up to an earlier end date therefore see a matching share
        // of the sales.
        const QDate date = kYearStart.addDays(qint64(i) * 366 / sales);
        const Money total = Cents(1000 + (qint64(i) * 37) % 50000);
        const Money pieces = Money::fromInt(1 + i % 5);
        const int customer = 1 + (i * 7) % kCustomers;
        const int salesman = 1 + i % kSalesmen;
        // Share of the first form when a sale is paid in two: 60 percent, rounded to cents. For i
        // = 1 the total is 10.37 and the share 6.22. The second form gets the total minus this
        // share, 4.15, so the two add up whatever the rounding did.
        const Money first = total.mul(Money::fromScaled(6, 1)).rounded(2);
        // Of ten documents four are orders, three counter sales and three invoices. Counting
        // payment forms, 20 documents make 11 + 10 + 6 = 27 report lines, so 100,000 sales give
        // about 135,000.
        switch (i % 10) {
        case 0: case 1: case 2: case 3: {
            order.execute(tx, {{QStringLiteral("ID"), id}, {QStringLiteral("D"), date}, {QStringLiteral("P"), customer},
                               {QStringLiteral("S"), salesman}, {QStringLiteral("T"), QVariant::fromValue(total)},
                               {QStringLiteral("Q"), QVariant::fromValue(pieces)}});
            // One order in eight takes this path. The break leaves the switch, so neither payment
            // row is written and the order's own PAY_ID, 1, is its form.
            if (i % 20 == 3) { // by its own form, no payment rows
                receive(i, id, {}, {}, {}, 1, total, date);
                break;
            }
            // Odd orders are paid in two forms, each with a payment row and a receivable of the
            // same value.
            const bool two = i % 2 == 1;
            orderPayment.execute(tx, {{QStringLiteral("ID"), ++keys}, {QStringLiteral("O"), id}, {QStringLiteral("PAY"), 1},
                                      {QStringLiteral("V"), QVariant::fromValue(two ? first : total)}});
            receive(i, id, {}, {}, {}, 1, two ? first : total, date);
            if (two) {
                orderPayment.execute(tx, {{QStringLiteral("ID"), ++keys}, {QStringLiteral("O"), id}, {QStringLiteral("PAY"), 2},
                                          {QStringLiteral("V"), QVariant::fromValue(total - first)}});
                receive(i, id, {}, {}, {}, 2, total - first, date);
            }
            break;
        }
        case 4: case 5: case 6: {
            sale.execute(tx, {{QStringLiteral("ID"), id}, {QStringLiteral("D"), date}, {QStringLiteral("P"), customer},
                              {QStringLiteral("U"), 1 + i % 4}, {QStringLiteral("Q"), QVariant::fromValue(pieces)}});
            const bool two = i % 2 == 0;
            // Kept in a variable because receive draws further keys from the same counter, and the
            // receivable must name this payment row.
            const int psp = ++keys;
            salePayment.execute(tx, {{QStringLiteral("ID"), psp}, {QStringLiteral("S"), id}, {QStringLiteral("PAY"), 1},
                                     {QStringLiteral("V"), QVariant::fromValue(two ? first : total)}});
            receive(i, {}, {}, id, psp, 1, two ? first : total, date);
            if (two) {
                const int card = ++keys;
                salePayment.execute(tx, {{QStringLiteral("ID"), card}, {QStringLiteral("S"), id}, {QStringLiteral("PAY"), 3},
                                         {QStringLiteral("V"), QVariant::fromValue(total - first)}});
                receive(i, {}, {}, id, card, 3, total - first, date);
            }
            break;
        }
        // Remainders 7 to 9: an invoice with one form, form 2, and one receivable for the whole
        // total.
        default:
            invoice.execute(tx, {{QStringLiteral("ID"), id}, {QStringLiteral("D"), date}, {QStringLiteral("P"), customer},
                                 {QStringLiteral("PAY"), 2}, {QStringLiteral("S"), salesman},
                                 {QStringLiteral("T"), QVariant::fromValue(total)}, {QStringLiteral("Q"), QVariant::fromValue(pieces)}});
            receive(i, {}, id, {}, {}, 2, total, date);
        }
    }
    tx.commit();
}

// The end date can be moved forward, so that the memory children can print a part of the year; the
// timed runs take the default.
ReportFilterValues year(const QDate& end = kYearEnd)
{
    ReportFilterValues f;
    f.company = QStringLiteral("1");
    f.start = kYearStart;
    f.end = end;
    return f;
}

// The report through its print pattern, to a PDF file; the rows it printed.
int runReport(SalesReport& report, const ReportFilterValues& f, const QString& pdf)
{
    // The print pattern calls show with the report ready to render, so the time covers opening the
    // rows as well as writing the PDF. The count is read from the dataset after the print.
    ReportPrintView view;
    view.show = [&pdf](const Report& r) { RenderReportPdf(r, pdf); };
    Check(PrintFixedReport(report, f, nullptr, view).ok(), "the report printed nothing");
    return report.cdsAux->RecordCount();
}

// The same pages drawn by hand over the same statement's rows.
class BareSalesReport
{
public:
    BareSalesReport(QPdfWriter& pdf, QPainter& p)
        : m_text(pdf, p, kMargin, 12)
        , m_flow(pdf, m_text, kMargin, kTop, kBottom)
        , m_plain(m_text.plain())
        , m_bold(m_text.bold())
        , m_title(m_text.title())
    {
    }

    struct Row {
        QString document, customer, date, payment, total, type, received;
        int salesman;
        QString salesmanName;
        Money totalValue, receivedValue, pieces;
        // 1 on the first line of a sale and 0 on its further lines, as the statement delivers it.
        // It is a number so that adding it up counts the sales.
        int first;
    };

    // Rows must come sorted by salesman, because a group starts and ends where two neighbours
    // differ. The caller passes the page count, since the first header prints it before any row is
    // placed.
    void run(const std::vector<Row>& rows, int pages, const QString& period)
    {
        // The page count and period are captured by value, so the callback the flow keeps does not
        // depend on run's arguments. No footer is set: there are no page totals here.
        m_flow.header = [this, pages, period](int page) {
            m_flow.left(m_title, 34, 1, QStringLiteral("Saída - Cliente / Vendedor / Tipo Operação"));
            m_flow.left(m_plain, 34, 9, period);
            m_flow.right(m_plain, 149, 48, 1, DisplayFormat::DateText(QDate::currentDate()));
            m_flow.right(m_plain, 149, 48, 6, QStringLiteral("Página %1 de %2").arg(page).arg(pages));
            m_flow.line(0, 18.5, 197);
        };
        m_flow.start();
        Totals group;
        Totals all;
        for (size_t i = 0; i < rows.size(); ++i) {
            const Row& r = rows[i];
            if (i == 0 || rows[i - 1].salesman != r.salesman) {
                group = Totals();
                // Room for the header and one row at once, so that the salesman's name and the
                // headings are not left alone at the bottom of a page.
                m_flow.room(12 + 4.5);
                m_flow.left(m_bold, 0, 1, QStringLiteral("Vendedor"));
                m_flow.left(m_bold, 17, 1, QString::number(r.salesman));
                m_flow.left(m_bold, 32, 1, r.salesmanName);
                for (const auto& c : kHeadings)
                    c.amount ? m_flow.right(m_bold, c.x, c.w, 7, QString::fromUtf8(c.text)) : m_flow.left(m_bold, c.x, 7, QString::fromUtf8(c.text));
                m_flow.advance(12);
            }
            m_flow.room(4.5);
            // The seven texts stand in the order of kHeadings, which the loop below walks with the
            // same index.
            const QString cells[] = {r.document, r.customer, r.date, r.payment, r.total, r.type, r.received};
            for (size_t c = 0; c < std::size(kHeadings); ++c)
                kHeadings[c].amount ? m_flow.right(m_plain, kHeadings[c].x, kHeadings[c].w, 0.3, cells[c])
                                    : m_flow.left(m_plain, kHeadings[c].x, 0.3, cells[c]);
            m_flow.advance(4.5);
            group.add(r);
            all.add(r);
            // Testing for the last row first keeps rows[i + 1] inside the vector.
            if (i + 1 == rows.size() || rows[i + 1].salesman != r.salesman)
                closing(group, "Total Vendedor", "Ticket Médio", "P.A");
        }
        closing(all, "Total Geral", "Ticket Total", "P.A Total");
    }

    // Pages the rows take, as the run lays them out.
    static int countPages(const std::vector<Row>& rows)
    {
        // Repeats the heights run uses: 12 for the group header, 4.5 for a row, and 12 for
        // closing, which serves both the salesman's total and the final one. A height changed in
        // one place must change in the other, or the headers print a wrong count.
        return CountGroupedPages(
            int(rows.size()), [&rows](int a, int b) { return rows[size_t(a)].salesman == rows[size_t(b)].salesman; },
            {.groupHeader = 12, .row = 4.5, .groupFooter = 12, .summary = 12}, kTop, kBottom);
    }

private:
    struct Heading {
        const char* text;
        double x;
        double w;
        bool amount;
    };
    static constexpr Heading kHeadings[] = {
        {"Venda", 0, 14, false},          {"Cliente", 15, 44, false},          {"Data da Venda", 60, 21, false},
        {"Forma de Pagto", 82, 32, false}, {"Valor Total", 115, 22, true},      {"Tipo de Operação", 139, 34, false},
        {"Valor Recebido", 174, 23, true},
    };
    static constexpr double kMargin = 6.35;
    static constexpr double kTop = kMargin + 20;
    // No page footer is drawn, so the body reaches down to the bottom margin, from 26.35 mm to
    // 290.65 mm.
    static constexpr double kBottom = 297 - kMargin;

    struct Totals {
        Money total, received, pieces;
        int sales = 0;
        void add(const Row& r)
        {
            total += r.totalValue;
            received += r.receivedValue;
            // A sale paid in two forms has two lines, and both carry amounts that belong in the
            // sums, but its pieces count once. A sale of 3 pieces over two lines adds 3 pieces and
            // 1 sale, not 6 and 2.
            pieces += r.first ? r.pieces : Money();
            sales += r.first;
        }
    };

    static QString money(Money m) { return DisplayFormat::FormatMoney(kReportMoney, m); }
    static QString indicator(const char* caption, Money v) { return QString::fromUtf8(caption) + QStringLiteral(" [") + money(v) + QLatin1Char(']'); }

    // Closes a salesman or the whole report, with the captions telling them apart. The two lines
    // of text share one block of 12 mm, reserved at once so that a page break cannot split them.
    void closing(const Totals& t, const char* caption, const char* ticket, const char* perSale)
    {
        m_flow.room(12);
        m_flow.line(0, 0.3, 197);
        m_flow.left(m_bold, 82, 1, QString::fromUtf8(caption));
        m_flow.right(m_bold, 115, 22, 1, money(t.total));
        m_flow.right(m_bold, 174, 23, 1, money(t.received));
        const Money n = Money::fromInt(t.sales);
        m_flow.left(m_bold, 0, 6.5, indicator("Qtde Vendas", n));
        m_flow.left(m_bold, 47, 6.5, indicator("Qtde Peças", t.pieces));
        // The ticket is the received amount, not the sales total, divided by the number of sales;
        // the figure after it divides the pieces the same way, so 8 pieces in 4 sales give 2. With
        // no sales both are zero, which avoids a division by zero.
        m_flow.left(m_bold, 94, 6.5, indicator(ticket, t.sales ? t.received.div(t.sales, Rounding::HalfEven) : Money()));
        m_flow.left(m_bold, 148, 6.5, indicator(perSale, t.sales ? t.pieces.div(t.sales, Rounding::HalfEven) : Money()));
        m_flow.advance(12);
    }
    // Declared first because the flow and the three font references below are all built from it,
    // and members are initialised in declaration order.
    BarePdfText m_text;
    BarePageFlow m_flow;
    const QFont& m_plain;
    const QFont& m_bold;
    const QFont& m_title;
};

int runBare(DbConnection& db, const ReportFilterValues& f, const QString& pdfPath)
{
    // Lends its statement so that both sides send the same SQL and parameters; it is not printed
    // here.
    SalesReport report(db);
    const ReportStatement statement = *report.Statement(f);
    const DbResult result = db.query(statement.sql, statement.params);
    std::vector<BareSalesReport::Row> rows;
    rows.reserve(size_t(result.rowCount()));
    const auto text = BareCellText;
    // Reads the statement by column position, so a change in its column order must be followed
    // here. Columns 4 and 6 are read twice, as text for the cells and as Money for the sums.
    for (int i = 0; i < result.rowCount(); ++i) {
        BareSalesReport::Row r;
        r.document = text(result.value(i, 0));
        r.customer = text(result.value(i, 3));
        r.date = text(result.value(i, 1));
        r.payment = text(result.value(i, 9));
        r.total = text(result.value(i, 6));
        r.type = text(result.value(i, 11));
        r.received = text(result.value(i, 4));
        r.salesman = result.value(i, 7).toInt();
        r.salesmanName = text(result.value(i, 8));
        r.totalValue = ReportAmount(result.value(i, 6));
        r.receivedValue = ReportAmount(result.value(i, 4));
        r.pieces = ReportAmount(result.value(i, 16));
        r.first = result.value(i, 15).toInt();
        rows.push_back(std::move(r));
    }
    QPdfWriter pdf(pdfPath);
    // The drawing code adds kMargin itself, so the writer's margins are zero.
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    // Destroyed before the writer, being declared after it, which ends the painting while the
    // device still exists.
    QPainter p(&pdf);
    BareSalesReport(pdf, p).run(rows, BareSalesReport::countPages(rows), PeriodText(f.start, f.end));
    return int(rows.size());
}

// Child: the report over the sales up to `end`; prints the rows, what opening them
// added and what rendering added over that.
int memoryChild(const QString& path, const QDate& end, const QString& pdf)
{
    DbConnection db(Params(path));
    SalesReport report(db);
    // Taken once the connection and the report object exist, so the difference up to opened is
    // what running the statement and holding its rows added.
    const long start = ResidentKb();
    long opened = 0;
    long grown = 0;
    ReportPrintView view;
    // show is called when the rows are loaded and rendering has not begun, the one moment that
    // separates the two figures. Resetting the peak here keeps a peak reached while loading out of
    // the rendering figure.
    view.show = [&](const Report& r) {
        opened = ResidentKb();
        ResetPeakKb();
        RenderReportPdf(r, pdf);
        grown = std::max(0L, PeakKb() - opened);
    };
    Check(PrintFixedReport(report, year(end), nullptr, view).ok(), "nothing printed");
    // The parent splits this line at the spaces and reads the three numbers by position, so the
    // child must print nothing else to stdout.
    std::printf("%d %ld %ld\n", report.cdsAux->RecordCount(), std::max(0L, opened - start), grown);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The child does not set TIVRA_HOME: it inherits the parent's environment, and with it the
    // parent's directory. It opens the shop the parent has built and leaves before the code that
    // would generate another.
    if (args.size() == 5 && args[1] == QLatin1String("--memory")) {
        QString error;
        Check(EnsureEmbeddedFirebird(&error), "no Firebird root");
        return memoryChild(args[2], QDate::fromString(args[3], Qt::ISODate), args[4]);
    }

    const int sales = args.size() > 1 ? args[1].toInt() : 100000;
    // Declared before the connection, so the database is closed before the directory and its files
    // are removed.
    QTemporaryDir home;
    ::setenv("TIVRA_HOME", QFile::encodeName(home.path()).constData(), 1);
    QString error;
    Check(EnsureEmbeddedFirebird(&error), "no Firebird root");
    const QString path = home.filePath(QStringLiteral("shop.fdb"));
    std::printf("generating %d sales...\n", sales);
    std::fflush(stdout);
    buildShop(path, sales);

    DbConnection db(Params(path));
    SalesReport report(db);
    const QString enginePdf = home.filePath(QStringLiteral("engine.pdf"));
    const QString barePdf = home.filePath(QStringLiteral("bare.pdf"));
    int rows = 0;
    int bareRows = 0;
    // Both sides get the same whole-year filter. The counts kept are those of the last turn,
    // printed side by side to show that both produced the same lines and pages.
    const TurnTiming::Timing t = TurnTiming::Compare(
        5, 1, [&](int) { rows = runReport(report, year(), enginePdf); }, [&](int) { bareRows = runBare(db, year(), barePdf); });
    std::printf("sales report of %d sales, whole year: %d lines, %d pages (bare: %d lines, %d pages)\n", sales, rows,
                PdfPageCount(enginePdf), bareRows, PdfPageCount(barePdf));
    std::printf("  print pattern + band engine to PDF     %9.1f ms\n", t.framework);
    std::printf("  bare statement + QPainter loop         %9.1f ms\n", t.bare);
    std::printf("  ratio report / bare                    %9.2f   (aim: at most 1.3)\n", t.framework / t.bare);

    // About a tenth of the year's lines, and the whole year.
    const QDate ends[2] = {kYearStart.addDays(36), kYearEnd};
    // The shorter run ends on 6 February, 37 of the 366 days, which is why it has about a tenth of
    // the lines.
    long counts[2] = {0, 0};
    long opened[2] = {0, 0};
    long grown[2] = {0, 0};
    // A fresh process for each size starts with no memory left from the timed runs or from the
    // other size.
    for (int i = 0; i < 2; ++i) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--memory"), path, ends[i].toString(Qt::ISODate), home.filePath(QStringLiteral("memory.pdf"))});
        // Waits up to ten minutes, because the default limit of 30 seconds may be too short for a
        // whole year's report.
        child.waitForFinished(600000);
        // value gives an empty array for a missing position, and that converts to 0, so a child
        // that printed nothing shows up as zeros.
        const QList<QByteArray> out = child.readAllStandardOutput().trimmed().split(' ');
        counts[i] = out.value(0).toLong();
        opened[i] = out.value(1).toLong();
        grown[i] = out.value(2).toLong();
    }
    std::printf("rows held by the report's dataset: %ld lines %ld kB, %ld lines %ld kB\n", counts[0], opened[0], counts[1], opened[1]);
    std::printf("memory added while rendering: %ld lines %ld kB, %ld lines %ld kB\n", counts[0], grown[0], counts[1], grown[1]);
    // With nothing measured for the smaller run the ratio is printed as 0.00 instead of dividing
    // by zero.
    std::printf("  ratio %ld / %ld lines         %9.2f   (aim: flat, near 1)\n", counts[1], counts[0],
                grown[0] > 0 ? double(grown[1]) / grown[0] : 0.0);
    return 0;
}
