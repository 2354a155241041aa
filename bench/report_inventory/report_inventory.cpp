// bench_report_inventory: the grouped inventory (InventoryReport through the print
// pattern) rendered to PDF over a generated shop of 200,000 stock-controlled products
// in 200 sub-groups (10 sections of 5 groups of 4) with a stock ledger of 2,000,000
// rows over two companies (purchase invoices and orders, sales invoices and orders,
// counter sales of either company), beside the bare way: the same statement through
// platform/db and a bare QPainter loop on QPdfWriter that draws the same texts at the
// same places (pages, groups and totals worked out by hand). Then the copy of the
// report's 200,000 rows into a spreadsheet (ExportToExcel) beside a bare libxlsxwriter
// loop writing the same texts (both stream their rows, in libxlsxwriter's
// constant-memory mode). The sides take turns three times; the best run of each
// counts. Prints the times and their ratios (aims: at most 1.3 and 1.2).
//
// The statement reads the ledger once, walking PRODUCTXSTOCK_IDX2 (PRD_ID,
// PRS_STATUS) so that the sums per product need no sort, and finds each row's
// documents by their primary keys (PK_ORDERSALE, PK_ORDERBUY, PK_DRIVESALE,
// PK_DRIVEBUY, PK_POINTSALE); the products, sections, groups, sub-groups and the
// company come by their primary keys, the latest price by FK_PRICEPRODUCT_PRODU
// (PRICEPRODUCT by PRD_ID). The ledger is not scanned per product, so no index is
// added for it.
//     build/bench/bench_report_inventory [products]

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
#include "reports/InventoryReport.h"
#include "reports/ReportFrame.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <cstdio>
#include <vector>

namespace {

using ShopBench::Cents;
using ShopBench::Check;
using ShopBench::Params;

// The classes nest to 10 x 5 x 4 = 200 sub-groups, numbered 1 to 200 straight through. buildShop
// works out a product's group and section back from its sub-group by these same counts.
constexpr int kSections = 10;
constexpr int kGroupsPerSection = 5;
constexpr int kSubGroupsPerGroup = 4;
// The choice of document kind in buildShop splits exactly these ten rows. A larger count would put
// all the added rows on counter sales.
constexpr int kRowsPerProduct = 10;
// Documents of a kind are numbered from 1 to this count, and the ledger picks its document modulo
// the same count, so a row cannot name a document that was not inserted.
constexpr int kDocuments = 2000; // of each kind but the counter sales
constexpr int kCounterSales = 10000;
// Document and ledger dates lie 0 to 699 days after this one, so the last is 2024-11-30 and all of
// them come before the inventory date below.
const QDate kFirstDay(2023, 1, 1);
const QDate kInventoryDate(2024, 12, 31);

// Masters, the classes, the products with a price row each, the documents of both
// companies, then ten ledger rows per product: four credits and six debits that
// leave most products with stock, some with none or below zero.
void buildShop(const QString& path, int products)
{
    // With forced writes off Firebird leaves the flushing of pages to the operating system, which
    // shortens a load of this size.
    ShopBench::CreateSchemaDatabase(path, ForcedWrites::Off);
    DbConnection db(Params(path));
    const char* const masters[] = {
        "INSERT INTO CITY (CIT_ID, CIT_NAME, CIT_UF) VALUES (1, 'CURITIBA', 'PR')",
        "INSERT INTO COMPANY (COP_ID, COP_NAME, CIT_ID, COP_STATUS) VALUES (1, 'LOJA MODELO LTDA', 1, 'A')",
        "INSERT INTO COMPANY (COP_ID, COP_NAME, CIT_ID, COP_STATUS) VALUES (2, 'FILIAL NORTE LTDA', 1, 'A')",
        "INSERT INTO USERS (USU_ID, USU_NAME, USU_LOGIN, USU_STATUS) VALUES (1, 'GERENTE', 'GERENTE', 'A')",
        "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_QTDEPARCEL, PAY_INTBILLET, PAY_STATUS) VALUES (1, 'DINHEIRO', 0, 0, 'A')",
        "INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, CIT_ID, SUP_STATUS) VALUES (1, 'DISTRIBUIDORA SUL', 1, 'A')",
        "INSERT INTO PEOPLE (PEO_ID, PEO_NAME, CIT_ID, PEO_STATUS) VALUES (1, 'CONSUMIDOR', 1, 'A')",
        "INSERT INTO SALESMAN (SLM_ID, SLM_NAME, SLM_STATUS, CIT_ID) VALUES (1, 'VENDEDOR', 'A', 1)",
        "INSERT INTO USERSXPOINTSALE (UPS_ID, UPS_NAME, UPS_LOGIN, UPS_STATUS) VALUES (1, 'OPERADOR', 'OP1', 'A')",
        "INSERT INTO POSXSETTIGNS (PST_ID, PST_TERMINAL, COP_ID) VALUES (1, 1, 1)",
        "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_TYPEOPERATION) VALUES (1, 'COMPRA', 'A', 1)",
        "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_TYPEOPERATION) VALUES (2, 'VENDA', 'A', 4)",
    };
    // The order matters: the city comes before the company, supplier, person and salesman that
    // carry its key, and the company before the terminal settings.
    ShopBench::ExecuteAll(db, masters);
    for (int s = 1; s <= kSections; ++s) {
        db.execute(QStringLiteral("INSERT INTO SESSIONPRODUCT (SSP_ID, SSP_DESCRIPTION, SSP_STATUS) VALUES (%1, 'SECAO %1', 'A')").arg(s));
        for (int g = 1; g <= kGroupsPerSection; ++g) {
            // Runs on across sections: the second group of section 3 is (3 - 1) * 5 + 2 = 12.
            const int group = (s - 1) * kGroupsPerSection + g;
            db.execute(QStringLiteral("INSERT INTO GROUPPRODUCT (GRP_ID, GRP_DESCRIPTION, SSP_ID, GRP_STATUS) "
                                      "VALUES (%1, 'GRUPO %1', %2, 'A')").arg(group).arg(s));
            for (int b = 1; b <= kSubGroupsPerGroup; ++b) {
                // Runs on across groups in the same way: the third sub-group of group 12 is (12 -
                // 1) * 4 + 3 = 47.
                const int sub = (group - 1) * kSubGroupsPerGroup + b;
                db.execute(QStringLiteral("INSERT INTO SUBGROUP (SBG_ID, SBG_DESCRIPTION, SSP_ID, GRP_ID, SBG_STATUS) "
                                          "VALUES (%1, 'SUBGRUPO %1', %2, %3, 'A')").arg(sub).arg(s).arg(group));
            }
        }
    }

    // One transaction holds the products, prices and documents, and each statement is prepared
    // once and executed many times in it.
    DbTransaction tx = db.begin();
    DbStatement product = db.prepare(QStringLiteral(
        "INSERT INTO PRODUCT (PRD_ID, SSP_ID, GRP_ID, SBG_ID, PRD_DESCRIPTION, PRD_BARCODE, PRD_EMBSALE, PRD_STATUS, "
        "PRD_CONTROLSTOCK, PRD_PRICESALE, PRD_STOCKMIN, PRD_STOCKMAX, PRD_CODFISCAL) "
        "VALUES (:ID, :S, :G, :B, :D, :EAN, 'UN', 'A', 'S', :P, 5, 100, :ID)"));
    DbStatement price = db.prepare(QStringLiteral(
        "INSERT INTO PRICEPRODUCT (PRP_ID, PRD_ID, SYS_DATE, PRP_PRICECUST, PRP_CUSTMER, PRP_PRICEREP, PRP_STATUS, SUP_ID, COP_ID) "
        "VALUES (:ID, :ID, :D, :C, :C, :C, 'A', 1, 1)"));
    const int subGroups = kSections * kGroupsPerSection * kSubGroupsPerGroup;
    for (int p = 1; p <= products; ++p) {
        // Deals the products out to the sub-groups in turn, then undoes the numbering above:
        // product 47 gets sub-group 47, group 1 + 46 / 4 = 12 and section 1 + 11 / 5 = 3. Product
        // 201 starts again at sub-group 1, so 200,000 products give 1,000 to each.
        const int sub = 1 + (p - 1) % subGroups;
        const int group = 1 + (sub - 1) / kSubGroupsPerGroup;
        const int section = 1 + (group - 1) / kGroupsPerSection;
        // The bar code is 789 and ten padded digits, 13 characters that differ from product to
        // product. The price argument runs from 199 to 20198 (product 1 gets 236); p is widened to
        // 64 bits before the multiplication so that a large product count cannot overflow it.
        product.execute(tx, {{QStringLiteral("ID"), p}, {QStringLiteral("S"), section}, {QStringLiteral("G"), group},
                             {QStringLiteral("B"), sub},
                             {QStringLiteral("D"), QStringLiteral("PRODUTO %1 MARCA %2 500G").arg(p, 6, 10, QLatin1Char('0')).arg(p % 97)},
                             {QStringLiteral("EAN"), QStringLiteral("789%1").arg(p, 10, 10, QLatin1Char('0'))},
                             {QStringLiteral("P"), QVariant::fromValue(Cents(199 + (qint64(p) * 37) % 20000))}});
        // The price row takes the product's own number as its key, which works because there is
        // just one per product. One cost value fills all three cost columns.
        price.execute(tx, {{QStringLiteral("ID"), p}, {QStringLiteral("D"), kFirstDay.addDays(p % 300)},
                           {QStringLiteral("C"), QVariant::fromValue(Cents(99 + (qint64(p) * 29) % 10000))}});
    }
    DbStatement purchaseInvoice = db.prepare(QStringLiteral(
        "INSERT INTO DRIVEBUY (DVB_ID, PAY_ID, USU_ID, DVB_DATE, DVB_DATEDELIVERY, COP_ID, TPT_ID, SUP_ID, DVB_STATUS) "
        "VALUES (:ID, 1, 1, :D, :D, :C, 1, 1, 'P')"));
    DbStatement purchaseOrder = db.prepare(QStringLiteral(
        "INSERT INTO ORDERBUY (ODB_ID, SUP_ID, PAY_ID, USU_ID, ODB_DATE, ODB_DATEDELIVERY, COP_ID, TPT_ID, ODB_NUMBER, ODB_STATUS) "
        "VALUES (:ID, 1, 1, 1, :D, :D, :C, 1, :ID, 'F')"));
    DbStatement salesInvoice = db.prepare(QStringLiteral(
        "INSERT INTO DRIVESALE (DVS_ID, SYS_DATE, DVS_DATE, PEO_ID, USU_ID, COP_ID, TPT_ID, PAY_ID, SLM_ID, DVS_STATUS) "
        "VALUES (:ID, :D, :D, 1, 1, :C, 2, 1, 1, 'P')"));
    DbStatement salesOrder = db.prepare(QStringLiteral(
        "INSERT INTO ORDERSALE (ODS_ID, SYS_DATE, ODS_DATE, ODS_DATEDELIVERY, PEO_ID, USU_ID, COP_ID, TPT_ID, PAY_ID, SLM_ID, ODS_STATUS) "
        "VALUES (:ID, :D, :D, :D, 1, 1, :C, 2, 1, 1, 'F')"));
    DbStatement counterSale = db.prepare(QStringLiteral(
        "INSERT INTO POINTSALE (POS_ID, PST_ID, SYS_DATE, PEO_ID, UPS_ID, COP_ID, POS_CANCEL, POS_STATUS) "
        "VALUES (:ID, 1, :D, 1, 1, :C, 'N', 'F')"));
    // Inserts documents 1 to count with whichever statement it is given; all five statements
    // therefore need the parameters ID, D and C. Even numbers go to company 1 and odd ones to
    // company 2, a rule the ledger repeats.
    const auto documents = [&](DbStatement& s, int count) {
        for (int d = 1; d <= count; ++d)
            s.execute(tx, {{QStringLiteral("ID"), d}, {QStringLiteral("D"), kFirstDay.addDays(d % 700)},
                           {QStringLiteral("C"), 1 + d % 2}});
    };
    documents(purchaseInvoice, kDocuments);
    documents(purchaseOrder, kDocuments);
    documents(salesInvoice, kDocuments);
    documents(salesOrder, kDocuments);
    documents(counterSale, kCounterSales);
    // Committed before the ledger starts, because the chunks run in transactions of their own and
    // their rows name these products and documents.
    tx.commit();

    // The ledger, in chunks.
    const char* const columns[] = {"DVB_ID", "ODB_ID", "DVS_ID", "ODS_ID", "POS_ID"};
    // One statement per document kind, since each kind fills a different key column. The position
    // in this list is the kind number used below, so the order of columns and the choice of kind
    // must change together. Only the counter sale also names its terminal, always 1.
    std::vector<DbStatement> rows;
    for (const char* column : columns)
        rows.push_back(db.prepare(QStringLiteral("INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, PRS_QTDE, PRS_DC, PRS_STATUS, SYS_DATE, "
                                                 "COP_ID, %1%2) VALUES (:ID, :P, :Q, :DC, 'A', :D, :C, :DOC%3)")
                                      .arg(QLatin1String(column))
                                      .arg(qstrcmp(column, "POS_ID") == 0 ? QStringLiteral(", PST_ID") : QString())
                                      .arg(qstrcmp(column, "POS_ID") == 0 ? QStringLiteral(", 1") : QString())));
    // Counts on over all chunks and kinds, which keeps PRS_ID unique.
    int key = 0;
    // The inner loop advances p. A chunk takes up to 20,000 products, that is 200,000 ledger rows,
    // so 200,000 products are committed in ten transactions and none of them grows with the size
    // of the shop.
    for (int p = 1; p <= products;) {
        DbTransaction chunk = db.begin();
        for (int n = 0; n < 20000 && p <= products; ++n, ++p) {
            for (int r = 0; r < kRowsPerProduct; ++r) {
                // Four credits (invoices, orders), six debits (invoices, orders, the counter).
                const int kind = r < 3 ? 0 : r < 4 ? 1 : r < 5 ? 2 : r < 7 ? 3 : 4;
                // By r, rows 0 to 2 are purchase invoices, 3 a purchase order, 4 a sales invoice,
                // 5 and 6 sales orders, and 7 to 9 counter sales. The first two kinds bring stock
                // in.
                const bool credit = kind < 2;
                const int count = kind == 4 ? kCounterSales : kDocuments;
                // Spreads the rows over the documents: product 1 with r = 0 takes 1 + 7 % 2000 =
                // 8. The step of 13 gives rows of the same kind within a product different
                // documents.
                const int document = 1 + (p * 7 + r * 13) % count;
                // Credits are 10 to 29 units and debits 1 to 5, stored as negative numbers. In
                // each fiftieth product debits reach 40: product 50 gets credits of 20 + 21 + 22 +
                // 23 = 86 against debits of 35 to 40, 225 in all, and so ends below zero over the
                // two companies.
                const qint64 units = credit ? 10 + (p + r) % 20 : -(1 + (p * 3 + r) % (p % 50 == 0 ? 40 : 5));
                // The quarter units exercise fractional quantities; product 1 stores 11.25 for a
                // credit of 11 and -2.75 for a debit of 3. At most 0.75 is added, so a debit stays
                // negative and agrees with its letter. The company follows from the document
                // number by the rule used when the documents were inserted: document 8 belongs to
                // company 1 in both places.
                rows[size_t(kind)].execute(chunk, {{QStringLiteral("ID"), ++key}, {QStringLiteral("P"), p},
                                                   {QStringLiteral("Q"), double(units) + (p % 4) * 0.25},
                                                   {QStringLiteral("DC"), credit ? QStringLiteral("C") : QStringLiteral("D")},
                                                   {QStringLiteral("D"), kFirstDay.addDays((p + r * 31) % 700)},
                                                   {QStringLiteral("C"), 1 + document % 2},
                                                   {QStringLiteral("DOC"), document}});
            }
        }
        chunk.commit();
    }
}

// Both sides build their filter here, so they ask for the same company and day. The inventory's
// single date travels in the start field.
ReportFilterValues inventory()
{
    ReportFilterValues f;
    f.company = QStringLiteral("1");
    f.start = kInventoryDate;
    return f;
}

// Replaces the view's show step with rendering to a file, so the timing covers the query, the
// print pattern and the PDF. The rows stay in cdsAux afterwards; main counts on that for the
// spreadsheet.
int runReport(InventoryReport& report, const ReportFilterValues& f, const QString& pdf)
{
    ReportPrintView view;
    view.show = [&pdf](const Report& r) { RenderReportPdf(r, pdf); };
    Check(PrintFixedReport(report, f, nullptr, view).ok(), "the report printed nothing");
    return report.cdsAux->RecordCount();
}

// The grouped layout drawn by hand over the same statement's rows.
class BareInventory
{
public:
    // The flow is handed the text helper, so m_text must be built first. Members are built in the
    // order of their declaration, not in the order written here.
    BareInventory(QPdfWriter& pdf, QPainter& p)
        : m_text(pdf, p, kMargin, 12)
        , m_flow(pdf, m_text, kMargin, kTop, kBottom)
    {
    }

    // One line of the report with its texts ready to draw. The cells follow the order of kColumns;
    // the three amounts are kept beside their texts because the totals need values to add.
    struct Row {
        QString group, section, groupName, subGroup;
        QString cells[10];
        Money stock, bought, sold;
    };

    // Draws the whole report in one pass. The rows must arrive with equal groups next to each
    // other, since a break is found only by comparing neighbours. The page count comes from
    // outside because the first header already prints it, before the later pages exist.
    void run(const std::vector<Row>& rows, int pages, const QString& title, const QString& label)
    {
        const QFont& plain = m_text.plain();
        const QFont& bold = m_text.bold();
        // Set before start() so that the flow has it from the first page on. It keeps this and a
        // reference to a font of m_text, both of which must outlive the drawing.
        m_flow.header = [this, pages, title, label, &plain](int page) {
            m_flow.left(m_text.title(), 34, 1, title);
            m_flow.left(plain, 34, 9, label);
            m_flow.right(plain, kWidth - 48, 48, 1, DisplayFormat::DateText(QDate::currentDate()));
            m_flow.right(plain, kWidth - 48, 48, 6, QStringLiteral("Página %1 de %2").arg(page).arg(pages));
            m_flow.line(0, 18.5, kWidth);
        };
        m_flow.start();
        Totals group;
        Totals all;
        for (size_t i = 0; i < rows.size(); ++i) {
            const Row& r = rows[i];
            // The test for the first row comes first and keeps rows[i - 1] from being read at -1.
            // The group's totals start again here, while those of the whole report run on.
            if (i == 0 || rows[i - 1].group != r.group) {
                group = Totals();
                // Asks for the header's 12 mm and the first row's 4.5 mm together, so that a
                // header is not left alone at the foot of a page.
                m_flow.room(12 + 4.5);
                m_flow.left(bold, 0, 1, QStringLiteral("Sessão"));
                m_flow.left(bold, 15, 1, r.section);
                m_flow.left(bold, 67, 1, QStringLiteral("Grupo"));
                m_flow.left(bold, 80, 1, r.groupName);
                m_flow.left(bold, 132, 1, QStringLiteral("SubGrupo"));
                m_flow.left(bold, 150, 1, r.subGroup);
                // Amounts are set against the right edge of their column, as their cells are
                // below; texts start at its left edge.
                for (const Column& c : kColumns)
                    c.amount ? m_flow.right(bold, c.x, c.width, 7, QString::fromUtf8(c.heading))
                             : m_flow.left(bold, c.x, 7, QString::fromUtf8(c.heading));
                m_flow.advance(12);
            }
            m_flow.room(4.5);
            for (size_t c = 0; c < std::size(kColumns); ++c)
                kColumns[c].amount ? m_flow.right(plain, kColumns[c].x, kColumns[c].width, 0.3, r.cells[c])
                                   : m_flow.left(plain, kColumns[c].x, 0.3, r.cells[c]);
            m_flow.advance(4.5);
            group.add(r);
            all.add(r);
            // Closes the group after its last row. The test for the end of the list guards the
            // read of rows[i + 1].
            if (i + 1 == rows.size() || rows[i + 1].group != r.group)
                closing(group, "Total Sessão");
        }
        // Stands outside the loop, so an empty list still gets its closing line.
        closing(all, "Total");
    }

    // Pages the rows take; every group of the benchmark is longer than a page, so
    // keeping a group together asks only for its header and first row.
    static int countPages(const std::vector<Row>& rows)
    {
        // These heights must equal the ones run() asks for and advances by, or the "de N" in the
        // headers would not match the pages drawn. The space between kTop and kBottom is 264.3 mm,
        // which holds 58 rows of 4.5 mm, or 56 below a group header.
        return CountGroupedPages(
            int(rows.size()), [&rows](int a, int b) { return rows[size_t(a)].group == rows[size_t(b)].group; },
            {.groupHeader = 12, .row = 4.5, .groupFooter = 6.5, .summary = 6.5}, kTop, kBottom);
    }

private:
    // Places are in millimetres from the left margin. The width counts only for amounts, which
    // need a right edge.
    struct Column {
        const char* heading;
        double x;
        double width;
        bool amount;
    };
    // As the report lays them out.
    static constexpr Column kColumns[] = {
        {"Código", 0, 12, false},         {"Descrição", 13, 48, false},    {"Emb", 62, 7, false},
        {"Estoque", 70, 15, true},        {"Pr Compra", 86, 16, true},     {"Total Compra", 103, 21, true},
        {"Pr Venda", 125, 15, true},      {" Total Venda   ", 141, 23, true}, {"Minimo", 165, 15, true},
        {"Máximo", 181, 16, true},
    };
    static constexpr double kMargin = 6.35;
    // The 20 mm below the margin hold the page header, whose lowest mark is the rule at 18.5.
    static constexpr double kTop = kMargin + 20;
    static constexpr double kBottom = 297 - kMargin;
    // Comes to 197.3 mm; the last column ends at 181 + 16 = 197, as does the rule above the
    // totals.
    static constexpr double kWidth = 210 - 2 * kMargin;

    struct Totals {
        Money stock, bought, sold;
        void add(const Row& r)
        {
            stock += r.stock;
            bought += r.bought;
            sold += r.sold;
        }
    };

    // Serves both the group's totals and the final ones. The places repeat those of Estoque, Total
    // Compra and Total Venda in kColumns, and must move with them for the sums to stand under
    // their columns.
    void closing(const Totals& t, const char* caption)
    {
        const QFont& bold = m_text.bold();
        m_flow.room(6.5);
        m_flow.line(0, 0.3, 197);
        m_flow.left(bold, 13, 1, QString::fromUtf8(caption));
        m_flow.right(bold, 70, 15, 1, ReportMoneyText(t.stock));
        m_flow.right(bold, 103, 21, 1, ReportMoneyText(t.bought));
        m_flow.right(bold, 141, 23, 1, ReportMoneyText(t.sold));
        m_flow.advance(6.5);
    }

    BarePdfText m_text;
    BarePageFlow m_flow;
};

// The statement's rows as the bare loop reads them.
DbResult bareRows(DbConnection& db, const ReportFilterValues& f, InventoryReport& report)
{
    // The report is prepared and then asked for its SQL and parameters, but the rows are fetched
    // directly from the connection. Both sides thus send the same statement, and the difference in
    // time lies in what happens around it.
    report.Prepare(f);
    const ReportStatement statement = *report.Statement(f);
    return db.query(statement.sql, statement.params);
}

int runBare(DbConnection& db, const ReportFilterValues& f, const QString& pdfPath)
{
    // Used only for its statement, title and period label; its dataset takes no part in the bare
    // drawing.
    InventoryReport report(db);
    const DbResult result = bareRows(db, f, report);
    const auto at = [&](int row, const char* column) { return result.value(row, column); };
    std::vector<BareInventory::Row> rows;
    rows.reserve(size_t(result.rowCount()));
    for (int i = 0; i < result.rowCount(); ++i) {
        BareInventory::Row r;
        r.group = at(i, "AGRUPAMENTO").toString();
        r.section = at(i, "SESSAO").toString();
        r.groupName = at(i, "GRUPO").toString();
        r.subGroup = at(i, "SUBGRUPO").toString();
        r.cells[0] = at(i, "CODIGO").toString();
        r.cells[1] = at(i, "DESCRICAO").toString();
        r.cells[2] = at(i, "EMBALAGEM").toString();
        // In the order of kColumns from the fourth on: ESTOQUE goes to cell 3 and STOCKMAX to cell
        // 9.
        const char* amounts[] = {"ESTOQUE", "PRECOCOMPRA", "TOTALCOMPRA", "PRECOVENDA", "TOTALVENDA", "STOCKMIN", "STOCKMAX"};
        for (int a = 0; a < 7; ++a)
            r.cells[3 + a] = BareCellText(at(i, amounts[a]));
        // Taken from the result again, not read back from the formatted cells.
        r.stock = ReportAmount(at(i, "ESTOQUE"));
        r.bought = ReportAmount(at(i, "TOTALCOMPRA"));
        r.sold = ReportAmount(at(i, "TOTALVENDA"));
        rows.push_back(std::move(r));
    }
    QPdfWriter pdf(pdfPath);
    // No page margins here, because kMargin is already part of the places given to the drawing
    // helpers.
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    // Declared after the writer and so destroyed before it: painting ends while its device still
    // exists, and the PDF is finished within the timed call.
    QPainter p(&pdf);
    BareInventory(pdf, p).run(rows, BareInventory::countPages(rows), report.Title(), report.PeriodLabel(f));
    return int(rows.size());
}

// The field text of a value, as the dataset's copy writes it.
QString cellText(const QVariant& v)
{
    // A null becomes an empty text, which bareSheet then leaves out as a cell.
    if (!v.isValid() || v.isNull())
        return QString();
    // Tested before the general conversion so that amounts get the display format.
    if (v.userType() == qMetaTypeId<Money>())
        return DisplayFormat::MoneyText(v.value<Money>());
    return v.toString();
}

// The same texts written straight through libxlsxwriter: the labels, then the rows.
void bareSheet(const DbResult& rows, const QString& path)
{
    lxw_workbook_options options{};
    // In this mode libxlsxwriter keeps only the current row in memory and writes it out when a
    // later one begins. Cells must therefore come row by row from the top; going column by column
    // would lose data.
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    for (int c = 0; c < rows.columnCount(); ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), rows.columns()[c].name.toUtf8().constData(), nullptr);
    for (int r = 0; r < rows.rowCount(); ++r)
        for (int c = 0; c < rows.columnCount(); ++c) {
            // Amounts too are written as strings, so both sides produce text cells.
            const QString text = cellText(rows.value(r, c));
            if (!text.isEmpty())
                worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c), text.toUtf8().constData(), nullptr);
        }
    // Closing is what assembles the file, so errors in writing show up here. It also frees the
    // workbook, and neither book nor sheet may be used afterwards.
    Check(workbook_close(book) == LXW_NO_ERROR, "the bare workbook was not written");
}

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin when the application object is built, so this has to come
    // first. A platform chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int products = args.size() > 1 ? args[1].toInt() : 200000;
    // Declared before the connection and the reports, so it is destroyed after them and the folder
    // is removed only once the database is closed.
    QTemporaryDir home;
    ::setenv("TIVRA_HOME", QFile::encodeName(home.path()).constData(), 1);
    const QString work = home.filePath(QStringLiteral("work"));
    ::setenv("TIVRA_WORKDIR", QFile::encodeName(work).constData(), 1);
    QString error;
    Check(EnsureEmbeddedFirebird(&error), "no Firebird root");
    const QString path = home.filePath(QStringLiteral("shop.fdb"));
    std::printf("generating %d products and %d ledger rows...\n", products, products * kRowsPerProduct);
    // Generating takes a while, and redirected output would otherwise hold the message back.
    std::fflush(stdout);
    buildShop(path, products);

    DbConnection db(Params(path));
    InventoryReport report(db);
    const QString enginePdf = home.filePath(QStringLiteral("engine.pdf"));
    const QString barePdf = home.filePath(QStringLiteral("bare.pdf"));
    int rows = 0;
    int bareRowCount = 0;
    // Three rounds of one operation each. The first function is timed as framework and the second
    // as bare; the counts they leave behind are those of the last round.
    const TurnTiming::Timing t = TurnTiming::Compare(
        3, 1, [&](int) { rows = runReport(report, inventory(), enginePdf); },
        [&](int) { bareRowCount = runBare(db, inventory(), barePdf); });
    // Lines and pages of both sides are printed together so that a reader can see whether they did
    // the same work; the program itself does not compare them.
    std::printf("grouped inventory of %d products: %d lines, %d pages (bare: %d lines, %d pages)\n", products, rows,
                PdfPageCount(enginePdf), bareRowCount, PdfPageCount(barePdf));
    std::printf("  print pattern + band engine to PDF     %9.1f ms\n", t.framework);
    std::printf("  bare statement + QPainter loop         %9.1f ms\n", t.bare);
    std::printf("  ratio report / bare                    %9.2f   (aim: at most 1.3)\n", t.framework / t.bare);

    // The copy of the rows the report holds, beside the same texts written bare.
    InventoryReport bareReport(db);
    // Fetched outside the timing, since the export also starts from rows already in memory. A
    // second report is prepared for it, which leaves the first one and its rows alone.
    const DbResult fetched = bareRows(db, inventory(), bareReport);
    const QString bareXlsx = home.filePath(QStringLiteral("bare.xlsx"));
    // Removes files only, and a folder that does not exist gives an empty list. The bare workbook
    // lies outside this folder and is not touched.
    const auto clearWork = [&] {
        for (const QString& name : QDir(work).entryList(QDir::Files))
            QFile::remove(QDir(work).filePath(name));
    };
    const TurnTiming::Timing x = TurnTiming::Compare(
        3, 1,
        [&](int) {
            clearWork();
            // Reads the rows left by the last runReport, so the PDF comparison has to run before
            // this one. The callback just answers true and does nothing with the text it receives.
            Check(ExportToExcel(*report.cdsAux, report.Title(), [](const QString&) { return true; }).ok(), "no export");
        },
        [&](int) { bareSheet(fetched, bareXlsx); });
    std::printf("spreadsheet of %d rows x %d columns\n", report.cdsAux->RecordCount(), report.cdsAux->FieldCount());
    std::printf("  ExportToExcel (dataset to .xlsx)       %9.1f ms\n", x.framework);
    std::printf("  bare libxlsxwriter loop                %9.1f ms\n", x.bare);
    std::printf("  ratio export / bare                    %9.2f   (aim: at most 1.2)\n", x.framework / x.bare);
    return 0;
}
