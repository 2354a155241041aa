/*
 * Builds the two purchase reports from database to paper: SQL text with its bound values, dataset
 * chains that fetch the rows, and banded layouts that print them. A screen takes the shared module
 * from AcquireDmReports, opens one of its lists with the chosen filter, and hands a pipeline over
 * that list to the matching Build function. The layouts find their data only by column name, so an
 * alias renamed in a statement must be renamed in its layout too. The purchases statement is
 * assembled anew at each opening, while the price-stock statement is fixed and only its parameters
 * change.
 */
#include "purchasing/TDmReports.h"

#include "core/session/Session.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/SqlProvider.h"
#include "platform/dataset/SqlQuery.h"
#include "platform/report/Report.h"

#include <QStringList>

namespace {

// The item's columns read as the list names them: the unit value, its ICMS and IPI,
// the freight with the other expenses as "despesas", and the discount. Floats are
// taken to four decimals so the sums are exact.
#define AMOUNT(expr) "CAST(COALESCE(" expr ", 0) AS NUMERIC(15, 4))"
// TOTAL multiplies only the unit value by the quantity; ICMS, freight, other expenses, IPI and
// discount enter once per item. For 2 units at 10.00 with 1.80 ICMS, 0.50 freight, 0.70 IPI and
// 1.00 discount it gives 20.00 + 3.00 - 1.00 = 22.00. The inner joins leave out an item that lacks
// a stock row of the same invoice. The text has to end inside its WHERE clause, because
// BuildPurchaseListStatement appends further AND conditions to it.
const char* const kPurchases =
    "SELECT DVB.DVB_DATE, SUP.SUP_ID, SUP.SUP_NAME, ITP.PRD_ID, PRD.PRD_DESCRIPTION, PAY.PAY_DESCRIPTION, PTS.PRS_VALIDITY, "
    AMOUNT("ITP.IDB_QUANTIDY") " AS ITP_QUANTITY, "
    AMOUNT("ITP.IDB_VALUEUNIT") " AS ITP_VALUE, "
    AMOUNT("ITP.IDB_VALUEICMS") " AS ITP_VALUEICMS, "
    "CAST(COALESCE(ITP.IDB_VALUEFRETE, 0) + COALESCE(ITP.IDB_VALUEOUTDESP, 0) AS NUMERIC(15, 4)) AS ITP_VALUECOST, "
    AMOUNT("ITP.IDB_VALUEIPI") " AS ITP_VALUEIPI, "
    AMOUNT("ITP.IDB_VALUEDISCOUNT") " AS ITP_DISCOUNT, "
    "CAST(" AMOUNT("ITP.IDB_VALUEUNIT") " * " AMOUNT("ITP.IDB_QUANTIDY") " AS NUMERIC(18, 4)) + "
    "(COALESCE(ITP.IDB_VALUEICMS, 0) + COALESCE(ITP.IDB_VALUEFRETE, 0) + COALESCE(ITP.IDB_VALUEOUTDESP, 0) "
    "+ COALESCE(ITP.IDB_VALUEIPI, 0)) - COALESCE(ITP.IDB_VALUEDISCOUNT, 0) AS TOTAL "
    "FROM DRIVEBUY DVB "
    "INNER JOIN SUPPLIER SUP ON SUP.SUP_ID = DVB.SUP_ID "
    "INNER JOIN ITEMDRIVEBUY ITP ON ITP.DVB_ID = DVB.DVB_ID "
    "INNER JOIN PRODUCT PRD ON PRD.PRD_ID = ITP.PRD_ID "
    "INNER JOIN PRODUCTXSTOCK PTS ON PTS.PRD_ID = PRD.PRD_ID AND PTS.DVB_ID = ITP.DVB_ID "
    "INNER JOIN PAYMENT PAY ON PAY.PAY_ID = DVB.PAY_ID "
    "WHERE DVB.DVB_DATE BETWEEN :DTSTART AND :DTEND";
#undef AMOUNT

// The stock is the product's active balance, the figure every list of the shop shows.
const char* const kPriceStock =
    "SELECT TPP.TBL_ID, CAST(TPP.TBL_START AS VARCHAR(10)) || CAST(TPP.TBL_END AS VARCHAR(10)) AS GROUPO, TPP.TBL_START, TPP.TBL_END, "
    "ITPP.PRD_ID, PRD.PRD_DESCRIPTION, "
    "CAST(COALESCE((SELECT SUM(STK.STOK_ACCT) FROM PRODUCTXSTOCKACCOUNT STK WHERE STK.PRD_ID = ITPP.PRD_ID), 0) AS NUMERIC(15, 4)) "
    "AS ESTOQUE, ITPP.TBL_PRICE "
    "FROM TABLEPRICEPRODUCT TPP "
    "INNER JOIN ITEMTABLEPRICEPRODUCT ITPP ON TPP.TBL_ID = ITPP.TBL_ID "
    "INNER JOIN PRODUCT PRD ON PRD.PRD_ID = ITPP.PRD_ID "
    "WHERE TPP.TBL_START >= :DTINICIAL AND TPP.TBL_END <= :DTFINAL AND TPP.TBL_STATUS = :TBL_STATUS "
    "ORDER BY TPP.TBL_START, TPP.TBL_END, PRD.PRD_DESCRIPTION";

// Makes one query, provider and dataset, links them in that order and returns them through the
// reference parameters. `owner` is their QObject parent and deletes them. The object names repeat
// the member names: "EntriesSupp" gives sqqEntriesSupp, dspEntriesSupp and cdsEntriesSupp. No
// statement is set here, so one must be given before the dataset is opened.
void chain(QObject* owner, DbConnection& connection, const char* name, SqlQuery*& query, SqlProvider*& provider, ClientDataSet*& rows)
{
    query = new SqlQuery(owner);
    query->setObjectName(QStringLiteral("sqq") + QLatin1String(name));
    query->SetConnection(&connection);
    provider = new SqlProvider(owner);
    provider->setObjectName(QStringLiteral("dsp") + QLatin1String(name));
    provider->SetDataSet(query);
    provider->SetFetchMetadata(false); // read only
    rows = new ClientDataSet(owner);
    rows->setObjectName(QStringLiteral("cds") + QLatin1String(name));
    rows->SetProvider(provider);
}

// Lays out the strip both reports share: the title up to 130, the print time from 140 to 180 and
// the page number ending at 197, the right edge every full-width line here uses.
ReportBand& pageHeader(Report& r, const QString& title)
{
    const ReportFont bold = ReportFont().withBold();
    ReportBand& header = r.pageHeader().setHeight(14);
    header.addLabel({0, 0, 130, 7}, title).setFont(bold.withSize(12));
    header.addSystemValue({140, 0, 40, 4}, SystemValue::PrintDateTime).setAlignment(Qt::AlignRight);
    header.addLabel({182, 0, 8, 4}, QStringLiteral("Pag."));
    header.addSystemValue({190, 0, 7, 4}, SystemValue::PageNumber).setAlignment(Qt::AlignRight);
    header.addLine({0, 9, 197, 9});
    return header;
}

// The report receives only the address of `rows`, so the pipeline has to stay alive as long as the
// report is used. On a page 210 wide the side margins leave 197.3, just enough for bands laid out
// to 197.
std::unique_ptr<Report> newReport(const char* name, ReportPipeline& rows)
{
    auto r = std::make_unique<Report>(QString::fromLatin1(name));
    r->page().margins = QMarginsF(6.35, 6.35, 6.35, 6.35);
    r->setPipeline(&rows);
    return r;
}

} // namespace

// Supplier keys become numbered parameters: suppliers 7 and 12 append "AND DVB.SUP_ID IN (:SUP0,
// :SUP1)" with SUP0 = 7 and SUP1 = 12. No value of the filter is written into the SQL text itself.
PurchaseListStatement BuildPurchaseListStatement(const PurchaseListFilter& f)
{
    PurchaseListStatement st;
    st.sql = QString::fromUtf8(kPurchases);
    st.params.insert(QStringLiteral("DTSTART"), f.start);
    st.params.insert(QStringLiteral("DTEND"), f.end);
    // An invoice whose status is NULL satisfies neither condition, so it appears in neither
    // variant of the list.
    st.sql += f.inactive ? QStringLiteral(" AND DVB.DVB_STATUS = 'I'") : QStringLiteral(" AND DVB.DVB_STATUS <> 'I'");
    // An empty selection must add no condition, since "IN ()" is not valid SQL.
    if (!f.suppliers.isEmpty()) {
        QStringList names;
        for (int i = 0; i < f.suppliers.size(); ++i) {
            const QString name = QStringLiteral("SUP%1").arg(i);
            names << QLatin1Char(':') + name;
            st.params.insert(name, f.suppliers[i]);
        }
        st.sql += QStringLiteral(" AND DVB.SUP_ID IN (") + names.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    return st;
}

TDmReports::TDmReports(DbConnection& connection, QObject* parent)
    : QObject(parent)
    , m_connection(connection)
{
    setObjectName(QStringLiteral("DmReports"));
    chain(this, connection, "EntriesSupp", sqqEntriesSupp, dspEntriesSupp, cdsEntriesSupp);
    chain(this, connection, "TablePriceStock", sqqTablePriceStock, dspTablePriceStock, cdsTablePriceStock);
    // Set once, because this text never varies; the purchases text depends on the filter and is
    // set at each opening.
    sqqTablePriceStock->SetSQL(QString::fromUtf8(kPriceStock));
}

TDmReports::~TDmReports() = default;

void TDmReports::OpenEntriesSupp(const PurchaseListFilter& filter)
{
    const PurchaseListStatement st = BuildPurchaseListStatement(filter);
    cdsEntriesSupp->Close();
    cdsEntriesSupp->SetCommandText(st.sql);
    // The number of SUPn parameters changes with the filter. Without clearing, going from three
    // suppliers to one would leave SUP1 and SUP2 behind from the previous statement.
    cdsEntriesSupp->ClearParams();
    for (auto it = st.params.cbegin(); it != st.params.cend(); ++it)
        cdsEntriesSupp->SetParam(it.key(), it.value());
    cdsEntriesSupp->Open();
}

// Every opening sets all three parameters, so nothing remains of the previous period. A table must
// lie wholly within the period: for 1 to 31 March, one valid from 20 February to 10 March is left
// out.
void TDmReports::OpenTablePriceStock(const QDate& start, const QDate& end, bool inactive)
{
    cdsTablePriceStock->Close();
    cdsTablePriceStock->SetParam(QStringLiteral("DTINICIAL"), start);
    cdsTablePriceStock->SetParam(QStringLiteral("DTFINAL"), end);
    cdsTablePriceStock->SetParam(QStringLiteral("TBL_STATUS"), inactive ? QStringLiteral("I") : QStringLiteral("A"));
    cdsTablePriceStock->Open();
}

std::shared_ptr<TDmReports> AcquireDmReports()
{
    // Weak, so this variable does not keep the module alive by itself; a strong pointer here would
    // hold the datasets until the program ends.
    static std::weak_ptr<TDmReports> shared;
    std::shared_ptr<TDmReports> module = shared.lock();
    if (!module) {
        // The module has no QObject parent, because the shared pointers alone decide its lifetime.
        // It keeps the connection current at this moment, which must outlive it; later calls
        // return the same module without asking the session again.
        module = std::make_shared<TDmReports>(CurrentSession().connection());
        shared = module;
    }
    return module;
}

// The column titles sit in the supplier's group header, not in the page header, so they are
// printed again for each group. Titles and values come from one table and share their position and
// width, which keeps them aligned.
std::unique_ptr<Report> BuildPurchaseListReport(ReportPipeline& rows)
{
    std::unique_ptr<Report> r = newReport("ppBuySupplier", rows);
    r->setDocumentName(QStringLiteral("Compras por período e fornecedores"));
    pageHeader(*r, QStringLiteral("Compras por período e fornecedores"));
    const ReportFont bold = ReportFont().withBold();

    ReportGroup& supplier = r->addGroup({QStringLiteral("SUP_ID")});
    supplier.setKeepTogether(true);
    ReportBand& head = supplier.header().setHeight(15);
    head.addLabel({0, 1, 10, 4}, QStringLiteral("Cód")).setFont(bold);
    head.addField({10, 1, 15, 4}, QStringLiteral("SUP_ID"));
    head.addLabel({27, 1, 25, 4}, QStringLiteral("Razão Social")).setFont(bold);
    head.addField({52, 1, 80, 4}, QStringLiteral("SUP_NAME"));
    head.addLabel({134, 1, 28, 4}, QStringLiteral("Data da Compra")).setFont(bold);
    head.addField({162, 1, 35, 4}, QStringLiteral("DVB_DATE"));
    head.addLabel({0, 6, 38, 4}, QStringLiteral("Forma de Pagamento")).setFont(bold);
    head.addField({38, 6, 90, 4}, QStringLiteral("PAY_DESCRIPTION"));
    static const struct {
        const char* title;
        const char* field;
        double x;
        double width;
        bool amount;
    } kColumns[] = {{"Cód.", "PRD_ID", 0, 12, false},          {"Descição", "PRD_DESCRIPTION", 13, 55, false},
                    {"Validade", "PRS_VALIDITY", 69, 18, false}, {"Qtde", "ITP_QUANTITY", 88, 14, false},
                    {"Vlr de Compra", "ITP_VALUE", 103, 19, true}, {"Vlr ICMS", "ITP_VALUEICMS", 123, 17, true},
                    {"Vlr IPI", "ITP_VALUEIPI", 141, 17, true},   {"Vlr Despesas", "ITP_VALUECOST", 159, 19, true},
                    {"Vlr Total", "TOTAL", 179, 18, true}};
    ReportBand& detail = r->detail().setHeight(4.5);
    for (const auto& c : kColumns) {
        ReportElement& title = head.addLabel({c.x, 11, c.width, 4}, QString::fromUtf8(c.title)).setFont(bold);
        ReportElement& value = detail.addField({c.x, 0.3, c.width, 4}, QString::fromLatin1(c.field));
        // Quantity is right-aligned like the amounts but is not flagged as one, so it shows up to
        // three decimals without trailing zeros, while amounts show exactly two.
        if (c.amount || QLatin1String(c.field) == QLatin1String("ITP_QUANTITY")) {
            title.setAlignment(Qt::AlignRight);
            value.setAlignment(Qt::AlignRight);
            value.setDisplayFormat(c.amount ? QStringLiteral(",0.00") : QStringLiteral(",0.###"));
        }
    }
    // The sum is tied to the group by the group's name and to the footer by "supplierTotal"; the
    // footer's addTotal must use the same text. The reset per group keeps one supplier's total out
    // of the next.
    r->addSum(QStringLiteral("supplierTotal"), QStringLiteral("TOTAL"), TotalReset::perGroup(supplier.name()));
    ReportBand& foot = supplier.footer().setHeight(7);
    foot.addLine({0, 0.5, 197, 0.5});
    foot.addLabel({150, 1.5, 20, 4}, QStringLiteral("Total:")).setFont(bold);
    foot.addTotal({170, 1.5, 27, 4}, QStringLiteral("supplierTotal")).setDisplayFormat(QStringLiteral(",0.00")).setAlignment(Qt::AlignRight);
    return r;
}

std::unique_ptr<Report> BuildPriceStockReport(ReportPipeline& rows)
{
    std::unique_ptr<Report> r = newReport("ppTablePriceStock", rows);
    r->setDocumentName(QStringLiteral("Listagem de Preços"));
    pageHeader(*r, QStringLiteral("Listagem de Preços"));
    const ReportFont bold = ReportFont().withBold();
    // GROUPO joins the start and end dates into one key, so tables with the same validity share a
    // group. The statement sorts by start and end first, which keeps each period's rows together;
    // another order would split a period over several groups and pages.
    ReportGroup& period = r->addGroup({QStringLiteral("GROUPO")});
    period.setNewPage(true);
    ReportBand& head = period.header().setHeight(12);
    head.addLabel({0, 1, 40, 4}, QStringLiteral("Periodo de Validade:")).setFont(bold);
    head.addField({40, 1, 22, 4}, QStringLiteral("TBL_START")).setDisplayFormat(QStringLiteral("dd/mm/yyyy"));
    head.addLabel({63, 1, 5, 4}, QStringLiteral("à"));
    head.addField({68, 1, 22, 4}, QStringLiteral("TBL_END")).setDisplayFormat(QStringLiteral("dd/mm/yyyy"));
    ReportBand& detail = r->detail().setHeight(4.5);
    static const struct {
        const char* title;
        const char* field;
        double x;
        double width;
        const char* format;
    } kColumns[] = {{"Cód.", "PRD_ID", 0, 15, ""},
                    {"Produto", "PRD_DESCRIPTION", 16, 110, ""},
                    {"Estoque", "ESTOQUE", 127, 30, ",0.###"},
                    {"Valor Venda", "TBL_PRICE", 158, 39, ",0.00"}};
    for (const auto& c : kColumns) {
        ReportElement& title = head.addLabel({c.x, 7, c.width, 4}, QString::fromUtf8(c.title)).setFont(bold);
        ReportElement& value = detail.addField({c.x, 0.3, c.width, 4}, QString::fromLatin1(c.field));
        // An empty format marks a column that stays left-aligned and prints its value as it comes;
        // only stock and price have one.
        if (*c.format) {
            title.setAlignment(Qt::AlignRight);
            value.setAlignment(Qt::AlignRight).setDisplayFormat(QString::fromLatin1(c.format));
        }
    }
    period.footer().setHeight(2).addLine({0, 0.5, 197, 0.5});
    return r;
}
