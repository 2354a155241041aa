/*
 * Reads a company's purchase and sale items, stock and daily reductions and lays them out as
 * Sintegra records in a SintegraFile. LoadCompany comes first, since the header records and the
 * inventory read its row. ProcessBuy and ProcessSale read a side's items and sum them per
 * document, CFOP and rate; records 50, 51 and 53 are written from those sums, 54 from the item
 * rows. AddRecord60M sets the day of the last reduction, without which 60D, 60I and 60R write
 * nothing. Records 54, 60D and 74 share one set of product codes, so that a code gets a single 75.
 */
#include "taxfiles/SintegraInvoiceRecords.h"

#include "core/base/DayLog.h"
#include "platform/base/TivraError.h"
#include "platform/db/DbConnection.h"

#include <QHash>
#include <QVariantMap>

#include <map>
#include <tuple>

using sintegra::SintegraRecord;

namespace {

// Transport documents go to record 70, never to 50 to 54.
const char* const kTransportModels = "('08','09','57','11','8','9')";

QString StateRegistration(const char* prefix)
{
    // With "S.SUP" the expression reads S.SUP_TYPE, S.SUP_INSESTADUAL and S.SUP_INSPRODRURAL. Type
    // 1 gives INSESTADUAL even when it is NULL, type 0 gives INSPRODRURAL if that is filled, and
    // everything else 'ISENTO'. The prefix goes into the statement as text, so it must be a
    // literal of the code.
    return QStringLiteral("CASE WHEN %1_TYPE = 1 THEN %1_INSESTADUAL "
                          "WHEN %1_TYPE = 0 AND COALESCE(%1_INSPRODRURAL, '') <> '' THEN %1_INSPRODRURAL "
                          "ELSE 'ISENTO' END")
        .arg(QLatin1String(prefix));
}

// The optional conditions of the run: the company and the period, each only when
// given, always as bound values.
QString Conditions(const char* alias, const char* dateColumn, const char* numberColumn, int company,
                   const QDate& start, const QDate& end, int number, QVariantMap& params)
{
    // Each piece begins with AND, so the text can only follow a WHERE that already has a
    // condition. With nothing given it stays empty and restricts nothing.
    QString where;
    if (company > 0) {
        where += QStringLiteral(" AND %1.COP_ID = :COMPANY").arg(QLatin1String(alias));
        params.insert(QStringLiteral("COMPANY"), company);
    }
    // BETWEEN takes in both end days. One date alone is not enough: the period is then left out
    // altogether.
    if (start.isValid() && end.isValid()) {
        where += QStringLiteral(" AND %1.%2 BETWEEN :START_DATE AND :END_DATE").arg(QLatin1String(alias), QLatin1String(dateColumn));
        params.insert(QStringLiteral("START_DATE"), start);
        params.insert(QStringLiteral("END_DATE"), end);
    }
    if (number > 0) {
        where += QStringLiteral(" AND %1.%2 = :NUMBER").arg(QLatin1String(alias), QLatin1String(numberColumn));
        params.insert(QStringLiteral("NUMBER"), number);
    }
    return where;
}

// A value by column name, the name's position remembered between calls (names are
// the literals of this file): the builders read some twenty columns of every row.
const QVariant& V(const DbResult& r, int row, const char* column)
{
    struct Hit {
        const DbColumn* columns = nullptr;
        const char* name = nullptr;
        int index = -1;
    };
    // The literal's address picks one of 128 slots, and two names that fall on the same slot
    // simply replace each other, at the price of a new search. Being thread_local, the table needs
    // no lock.
    static thread_local Hit cache[128];
    Hit& hit = cache[(reinterpret_cast<quintptr>(column) >> 2) % 128];
    const DbColumn* columns = r.columns().constData();
    // The addresses alone would not do, because a later result may get the column block of one
    // already gone; so the name at the remembered position is compared as well. The index is
    // checked against columnCount first, which keeps that comparison inside the list.
    if (hit.columns != columns || hit.name != column || hit.index < 0 || hit.index >= r.columnCount()
        || r.columns()[hit.index].name != QLatin1String(column)) {
        const int index = r.columnIndex(column);
        if (index < 0)
            return r.value(row, column); // throws, naming the column
        hit = {columns, column, index};
    }
    return r.value(row, hit.index);
}

// An invalid value counts as zero, a Money is taken as it is, and anything else goes through
// double and is rounded to a Money.
Money M(const DbResult& r, int row, const char* column)
{
    const QVariant& v = V(r, row, column);
    if (!v.isValid())
        return Money();
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>();
    return Money::fromDoubleRounded(v.toDouble());
}

// The trimming also matters to the comparisons made on the result, such as the status with "C" or
// the model in IpiModel, which would miss a padded value.
QString S(const DbResult& r, int row, const char* column)
{
    return V(r, row, column).toString().trimmed();
}

// A state registration as the file takes it: without blanks, parentheses and , - . /
// ("ISENTO" stays as it is).
QString IE(const DbResult& r, int row, const char* column)
{
    const QString v = S(r, row, column);
    // For example "123.456/78-9" becomes "123456789".
    QString out;
    out.reserve(v.size());
    for (const QChar c : v)
        if (!c.isSpace() && !QStringView(u"().,/-").contains(c))
            out += c;
    return out;
}

QDate D(const DbResult& r, int row, const char* column)
{
    return V(r, row, column).toDate();
}

// 'C' gives S. 'N' gives 2, but only for callers that pass `denied`, which the sale records do and
// the purchase records don't; a purchase with status 'N' is written as N like the other statuses.
QString Situation(const QString& status, bool denied)
{
    if (status == QLatin1String("C"))
        return QStringLiteral("S");
    if (denied && status == QLatin1String("N"))
        return QStringLiteral("2");
    return QStringLiteral("N");
}

// The models that go to record 51. The text is compared as stored, so both spellings of model 01
// are listed.
bool IpiModel(const QString& model)
{
    return model == QLatin1String("01") || model == QLatin1String("1") || model == QLatin1String("55");
}

// The period's items with their documents, parties and products, a document's items
// one after the other: records 54 come from them row by row, records 50, 51 and 53
// from their sums per document, CFOP and rate.
const char* const kBuyItems =
    "SELECT D.DVB_ID, D.DVB_NUMBER, D.DVB_STATUS, D.DVB_DATEDELIVERY, D.DVB_THIRD, D.COP_ID, "
    "D.DVB_VALUEBCICMSST, D.DVB_VALUEFCPST, D.DVB_VALUESEG, D.DVB_VALUEFRETE, D.DVB_VALUEDESP, "
    "S.SUP_DOC, %1 AS SUP_INSESTADUAL, C.CIT_UF, D.DVB_MODELNFE AS TNF_TEMPLATE, D.DVB_SERIE AS TNF_SERIE, "
    "F.CFO_CODE, I.IDB_CST AS CST, CAST(I.IDB_QUANTIDY AS DECIMAL(18,4)) AS QUANTIDADE, I.IDB_NCM AS NCM, "
    "CAST(I.IDB_VALUETOT AS DECIMAL(18,4)) AS VALOR, I.IDB_VALUETOT, I.IDB_VALUEUNITDISCOUNT, I.IDB_VALUEUNITFRETE, "
    "I.IDB_VALUEUNITDESPACES, I.IDB_BCICMS, I.IDB_ALIQICMS, I.IDB_VALUEICMS, I.IDB_BCST, "
    "CASE WHEN I.IDB_CST IN ('010', '030', '070') THEN I.IDB_BCST ELSE 0 END AS BASE_ST, "
    "I.IDB_VALUEUNITIPIENTR, I.IDB_VALUEUNITICMSFONT, P.PRD_CODFISCAL, P.PRD_DESCRIPTION, P.PRD_EMBSALE "
    "FROM ITEMDRIVEBUY I INNER JOIN DRIVEBUY D ON D.DVB_ID = I.DVB_ID "
    "INNER JOIN TYPEOPERATION T ON T.TPT_ID = D.TPT_ID AND T.TPT_GERSINTEG = 'S' "
    "INNER JOIN SUPPLIER S ON S.SUP_ID = D.SUP_ID LEFT JOIN CITY C ON C.CIT_ID = S.CIT_ID "
    "INNER JOIN PRODUCT P ON P.PRD_ID = I.PRD_ID "
    "LEFT JOIN CODEFISCOOPERATION F ON F.CFO_ID = I.CFO_ID "
    "WHERE D.DVB_STATUS <> 'I' AND COALESCE(D.DVB_MODELNFE, '') NOT IN %2 %3 "
    "ORDER BY D.DVB_ID, D.DVB_NUMBER, P.PRD_CODFISCAL, F.CFO_CODE, I.IDB_ID";

// %1 is the registration expression and %2 the conditions. ALIQUOTA is the item's own rate when
// above zero and IDS_ICMSSTDEBIT otherwise, the same choice AddRecord50Sale makes for a group. The
// model comes from the company's TEMPLATENF row, not from the document. DVS_ID must stay the first
// sort column: rateGroups and addItems recognise a document by its neighbouring rows.
const char* const kSaleItems =
    "SELECT D.DVS_ID, D.DVS_NUMBER, D.DVS_STATUS, D.DVS_DATE, D.DVS_SERIE, D.COP_ID, D.DVS_VALUEICMSST, "
    "D.DVS_VALUEBCICMSST, D.DVS_VALUEDESP, D.DVS_VALUEFRETE, D.DVS_VALUESEG, P.PEO_DOC, %1 AS PEO_INSESTADUAL, "
    "C.CIT_UF, N.TNF_TEMPLATE, N.TNF_SERIE, F.CFO_CODE, I.IDS_CST AS CST, "
    "CAST(I.IDS_QUANTIDY AS DECIMAL(18,4)) AS QUANTIDADE, I.IDS_NCM AS NCM, "
    "CAST(I.IDS_VALUETOT AS DECIMAL(18,4)) AS VALOR, I.IDS_VALUETOT, I.IDS_VALUEDISCOUNT, I.IDS_BCICMS, "
    "I.IDS_ALIQICMS, I.IDS_ICMSSTDEBIT, I.IDS_VALUEICMS, I.IDS_ICMSST, I.IDS_VALUEIPI, I.IDS_BCST, "
    "CASE WHEN COALESCE(I.IDS_ALIQICMS, 0) > 0 THEN I.IDS_ALIQICMS ELSE I.IDS_ICMSSTDEBIT END AS ALIQUOTA, "
    "PR.PRD_CODFISCAL, PR.PRD_DESCRIPTION, PR.PRD_EMBSALE "
    "FROM ITEMDRIVESALE I INNER JOIN DRIVESALE D ON D.DVS_ID = I.DVS_ID "
    "INNER JOIN TYPEOPERATION T ON T.TPT_ID = D.TPT_ID AND T.TPT_GERSINTEG = 'S' "
    "INNER JOIN PEOPLE P ON P.PEO_ID = D.PEO_ID INNER JOIN COMPANY E ON E.COP_ID = D.COP_ID "
    "LEFT JOIN CITY C ON C.CIT_ID = P.CIT_ID LEFT JOIN TEMPLATENF N ON N.TNF_ID = E.TNF_ID "
    "INNER JOIN PRODUCT PR ON PR.PRD_ID = I.PRD_ID "
    "LEFT JOIN CODEFISCOOPERATION F ON F.CFO_ID = I.CFO_ID "
    "WHERE D.DVS_STATUS <> 'I' %2 "
    "ORDER BY D.DVS_ID, D.DVS_NUMBER, PR.PRD_CODFISCAL, I.IDS_ID";

// The same conversion as M, for a value already fetched by position, which spares the loops below
// the search by name.
Money Amount(const QVariant& v)
{
    if (!v.isValid())
        return Money();
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>();
    return Money::fromDoubleRounded(v.toDouble());
}

// An absent value counts as 0, as COALESCE(..., 0) would in SQL, so one empty amount doesn't void
// the sum of its item.
double AsDouble(const QVariant& v)
{
    if (!v.isValid())
        return 0;
    if (v.metaType() == QMetaType::fromType<Money>())
        return double(v.value<Money>().units()) / double(Money::UnitsPerOne);
    return v.toDouble();
}

// A sum of floating values as the server casts it to a four-decimal amount: scaled,
// rounded half away from zero, cut.
Money ServerDecimal(double sum)
{
    // The cast to qint64 cuts toward zero, so the half is added away from zero first: 0.03125 is
    // scaled to 312.5, becomes 313 and ends as 0.0313, and -0.03125 ends as -0.0313. A sum of zero
    // takes the negative branch and is still cut to 0.
    double d = sum * double(Money::UnitsPerOne);
    d += d > 0 ? 0.5 + 1e-14 : -(0.5 + 1e-14);
    return Money::fromUnits(qint64(d));
}

// A grouping value where the absent one (SQL's NULL) comes first, as the server orders.
template <class T>
struct Keyed {
    // False sorts before true, which puts the absent value first. Absent keys keep a default
    // `value`, so two of them compare equal and fall into one group.
    bool present = false;
    T value{};
    bool operator<(const Keyed& o) const { return std::tie(present, value) < std::tie(o.present, o.value); }
};

// NULL and an empty text are different keys, so items without a CFOP row don't mix with items
// whose code is empty.
Keyed<QString> TextKey(const QVariant& v)
{
    return v.isValid() && !v.isNull() ? Keyed<QString>{true, v.toString()} : Keyed<QString>{};
}

// A NULL rate likewise stays apart from a rate of zero: a document with both gets two groups and
// so two records 50.
Keyed<Money> MoneyKey(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return {};
    return {true, v.metaType() == QMetaType::fromType<Money>() ? v.value<Money>() : Money::fromDoubleRounded(v.toDouble())};
}

} // namespace

struct SintegraInvoiceRecords::Totals {
    int row = 0;       // the first row of the document and CFOP
    // For purchases `total` and `stRetained` also take the document's FCP; `expenses` is filled
    // for sales alone.
    Money total, ipi, stBase, stRetained, expenses;
};


SintegraInvoiceRecords::SintegraInvoiceRecords(DbConnection& connection, sintegra::SintegraFile& file,
                                               const SintegraRun& run)
    : m_connection(connection), m_file(file), m_run(run)
{
}

bool SintegraInvoiceRecords::LoadCompany()
{
    // Row 0 of this result is what records 10, 11 and 74 read, so those may be filled only after a
    // true return. The LEFT JOIN keeps a company without a city, whose city name and UF are then
    // blank.
    m_company = m_connection.query(
        QStringLiteral("SELECT E.COP_DOC, E.COP_INSESTADUAL, E.COP_NAME, C.CIT_NAME, C.CIT_UF, E.COP_TELEPHONE1, "
                       "E.COP_ADDRESS, E.COP_NUMBER, E.COP_COMPLETION, E.COP_NEIGHBOR, E.COP_CEP "
                       "FROM COMPANY E LEFT JOIN CITY C ON C.CIT_ID = E.CIT_ID WHERE E.COP_ID = :COMPANY"),
        {{QStringLiteral("COMPANY"), m_run.company}});
    return !m_company.isEmpty();
}

// Every record apart from 10 and 11 enters the file through here. A value that does not fit its
// field makes line() throw; the reason and `failure`, which names the document, product or
// reduction, go to the log, and the caller carries on with the next record.
bool SintegraInvoiceRecords::add(SintegraRecord&& record, const QString& failure)
{
    try {
        (void)record.line(); // every value checked against its field now, not when the file is built
        m_file.add(std::move(record));
        return true;
    } catch (const TivraError& e) {
        WriteLogLines({e.message(), failure});
        return false;
    }
}

bool SintegraInvoiceRecords::addProduct(SintegraRecord&& record, const QString& code, const QString& failure)
{
    // The code is remembered only once its 75 is in the file. After a failure it stays out of
    // `m_products`, so a later item of the same product tries again with its own values.
    const bool added = add(std::move(record), failure);
    if (added)
        m_products.insert(code);
    return added;
}

// Added straight to the file, outside add(): a TivraError thrown here reaches the caller instead
// of being logged and passed over. Only the first character of the finality is written, and FAX
// takes the company's telephone.
void SintegraInvoiceRecords::FillRecord10()
{
    const DbResult& c = m_company;
    SintegraRecord r(QStringLiteral("10"));
    r.set("CNPJ", S(c, 0, "COP_DOC")).set("IE", IE(c, 0, "COP_INSESTADUAL")).set("NOME", S(c, 0, "COP_NAME"))
        .set("MUNICIPIO", S(c, 0, "CIT_NAME")).set("UF", S(c, 0, "CIT_UF")).set("FAX", S(c, 0, "COP_TELEPHONE1"))
        .set("DATA_INICIAL", m_run.start).set("DATA_FINAL", m_run.end)
        .set("ESTRUTURA", QString::number(m_run.agreement)).set("NATUREZA", QString::number(m_run.nature))
        .set("FINALIDADE", m_run.finality.left(1));
    m_file.add(r);
}

// Like record 10 this bypasses add() and needs the company's row. A run without `complement`
// leaves the address completion blank.
void SintegraInvoiceRecords::FillRecord11()
{
    const DbResult& c = m_company;
    SintegraRecord r(QStringLiteral("11"));
    r.set("LOGRADOURO", S(c, 0, "COP_ADDRESS")).set("NUMERO", S(c, 0, "COP_NUMBER")).set("COMPLEMENTO", m_run.complement ? S(c, 0, "COP_COMPLETION") : QString())
        .set("BAIRRO", S(c, 0, "COP_NEIGHBOR")).set("CEP", S(c, 0, "COP_CEP")).set("CONTATO", m_run.responsible)
        .set("TELEFONE", S(c, 0, "COP_TELEPHONE1"));
    m_file.add(r);
}

// Reads one side's items under just the conditions the selection gives. Conditions has to run
// before the query, as it fills `params` with the values its text names.
DbResult SintegraInvoiceRecords::readItems(bool purchase, const Selection& selection) const
{
    QVariantMap params;
    if (purchase) {
        const QString where = Conditions("D", "DVB_DATEDELIVERY", "DVB_NUMBER", selection.company, selection.start,
                                         selection.end, selection.number, params);
        // The arg() with several arguments replaces the markers in one pass, so the inserted SQL
        // is not itself searched for markers.
        return m_connection.query(QString::fromLatin1(kBuyItems)
                                      .arg(StateRegistration("S.SUP"), QString::fromLatin1(kTransportModels), where),
                                  params);
    }
    const QString where = Conditions("D", "DVS_DATE", "DVS_NUMBER", selection.company, selection.start, selection.end,
                                     selection.number, params);
    return m_connection.query(QString::fromLatin1(kSaleItems).arg(StateRegistration("P.PEO"), where), params);
}

// The sums per document, CFOP and rate, in that order: the amounts exactly, the
// floating columns (goods values, and the sales' ICMS) as the server sums and casts them.
QList<SintegraInvoiceRecords::RateGroup> SintegraInvoiceRecords::rateGroups(const DbResult& items, bool purchase)
{
    // The floating sums stay beside the group until the document ends and are rounded into it
    // once, so that rounding errors of single items do not build up.
    struct Sum {
        RateGroup group;
        double total = 0, icms = 0;
    };
    using Key = std::tuple<Keyed<QString>, Keyed<Money>, Keyed<Money>>;
    const int document = items.columnIndex(purchase ? "DVB_ID" : "DVS_ID");
    const int cfop = items.columnIndex("CFO_CODE");
    const int rate = items.columnIndex(purchase ? "IDB_ALIQICMS" : "IDS_ALIQICMS");
    // Purchases have no such column: the third part of their key is then always absent and doesn't
    // split any group.
    const int stDebit = purchase ? -1 : items.columnIndex("IDS_ICMSSTDEBIT");
    const int goods = items.columnIndex(purchase ? "IDB_VALUETOT" : "IDS_VALUETOT");
    const auto column = [&items](const char* name) { return items.columnIndex(name); };
    struct {
        int icmsFont, freight, expenses, ipi, discount, icmsBase, icms, stBase, stRetained;
    } c{};
    // IDB_VALUEUNITICMSFONT serves twice on purchases, as part of the total and as the retained
    // tax. The -1 positions of the sales stand for columns which just the purchase branch of the
    // loop reads.
    if (purchase)
        c = {column("IDB_VALUEUNITICMSFONT"), column("IDB_VALUEUNITFRETE"), column("IDB_VALUEUNITDESPACES"),
             column("IDB_VALUEUNITIPIENTR"), column("IDB_VALUEUNITDISCOUNT"), column("IDB_BCICMS"),
             column("IDB_VALUEICMS"), column("IDB_BCST"), column("IDB_VALUEUNITICMSFONT")};
    else
        c = {-1, -1, -1, column("IDS_VALUEIPI"), -1, column("IDS_BCICMS"), column("IDS_VALUEICMS"), column("IDS_BCST"),
             column("IDS_ICMSST")};
    const auto money = [&items](int row, int col) { return Amount(items.value(row, col)); };

    QList<RateGroup> out;
    int i = 0;
    // Each turn takes the rows of one document, up to the first row with another id. That relies
    // on the ORDER BY of the item statements: a document split into two runs would yield two first
    // groups and count its own amounts twice.
    while (i < items.rowCount()) {
        const QVariant id = items.value(i, document);
        // A fresh map per document gives its groups the order of CFOP, then rate, then ST debit,
        // whatever the order of the rows.
        std::map<Key, Sum> sums;
        for (; i < items.rowCount() && items.value(i, document) == id; ++i) {
            // The sale key holds the ST debit too, because AddRecord50Sale falls back on it as the
            // rate; items with no rate but different debits must not be summed together.
            const Key key{TextKey(items.value(i, cfop)), MoneyKey(items.value(i, rate)),
                          stDebit < 0 ? Keyed<Money>{} : MoneyKey(items.value(i, stDebit))};
            auto [it, added] = sums.try_emplace(key);
            Sum& sum = it->second;
            RateGroup& g = sum.group;
            // The first row met lends the group its document, party and CFOP columns, which the
            // record builders read through `row`.
            if (added) {
                g.row = i;
                g.hasCfop = std::get<0>(key).present;
                g.cfop = std::get<0>(key).value;
                g.rate = std::get<1>(key).value;
                g.stDebit = std::get<2>(key).value;
            }
            if (purchase) {
                // The server adds the item's amounts to its floating goods value left to right.
                sum.total += AsDouble(items.value(i, goods)) + AsDouble(items.value(i, c.icmsFont))
                    + AsDouble(items.value(i, c.freight)) + AsDouble(items.value(i, c.expenses))
                    + AsDouble(items.value(i, c.ipi)) - AsDouble(items.value(i, c.discount));
                g.icms += money(i, c.icms);
            } else {
                sum.total += AsDouble(items.value(i, goods));
                sum.icms += AsDouble(items.value(i, c.icms));
            }
            g.icmsBase += money(i, c.icmsBase);
            g.ipi += money(i, c.ipi);
            g.stBase += money(i, c.stBase);
            g.stRetained += money(i, c.stRetained);
        }
        bool first = true;
        for (auto& [key, sum] : sums) {
            RateGroup g = sum.group;
            // The flag goes to the first group in key order, which need not be the group of the
            // document's first row. With groups 5102 at 12, 5102 at 18 and 6102 at 12, the
            // document's insurance is counted on 5102 at 12 alone.
            g.firstOfDocument = first;
            first = false;
            g.total = ServerDecimal(sum.total);
            // The purchase ICMS was already added up exactly in the group.
            if (!purchase)
                g.icms = ServerDecimal(sum.icms);
            out.append(g);
        }
    }
    return out;
}

bool SintegraInvoiceRecords::ProcessBuy(int company, const QDate& start, int number, const QDate& end)
{
    try {
        // The selection is kept with the rows so that addItems can tell whether they answer the
        // run's own company, period and number. A period without items is not an error: the groups
        // are empty and the result is true.
        m_buyRead = {company, start, end, number};
        m_buy = readItems(true, m_buyRead);
        m_buyGroups = rateGroups(m_buy, true);
        return true;
    } catch (const TivraError& e) {
        WriteLog(QStringLiteral("Erro ao executar ProcessBuy(") + e.message() + QStringLiteral(")"));
        return false;
    }
}

bool SintegraInvoiceRecords::ProcessSale(int company, const QDate& start, int number, const QDate& end)
{
    try {
        // Works as ProcessBuy does, but the period is that of DVS_DATE. The two sides keep
        // separate rows and groups, so either can be read without the other.
        m_saleRead = {company, start, end, number};
        m_sale = readItems(false, m_saleRead);
        m_saleGroups = rateGroups(m_sale, false);
        return true;
    } catch (const TivraError& e) {
        WriteLog(QStringLiteral("Erro ao executar ProcessSale(") + e.message() + QStringLiteral(")"));
        return false;
    }
}

// A document's own amounts (insurance, FCP, freight, expenses) count on its first row.
static bool FirstOfDocument(const DbResult& rows, int row, const char* key)
{
    // Row 0 has no row before it, so the test for it must come first. A document's rows have to be
    // neighbours for this to hold, which the ORDER BY of both item statements provides.
    return row == 0 || V(rows, row, key) != V(rows, row - 1, key);
}

bool SintegraInvoiceRecords::AddRecord50Buy()
{
    bool ok = true;
    const DbResult& b = m_buy;
    for (const RateGroup& g : m_buyGroups) {
        const int i = g.row;
        // Freight and expenses are already in the group's total through the item columns.
        // Insurance and FCP are amounts of the document and would be repeated by each group if
        // they were not tied to the first.
        const Money ownAmounts = g.firstOfDocument ? M(b, i, "DVB_VALUESEG") + M(b, i, "DVB_VALUEFCPST") : Money();
        // With a group total of 1000, insurance 20, FCP 5 and an ICMS base of 900, VALOR_TOTAL is
        // 1025 and OUTRAS 125.
        const Money total = g.total + ownAmounts;
        SintegraRecord r(QStringLiteral("50"));
        r.set("CNPJ", S(b, i, "SUP_DOC")).set("IE", IE(b, i, "SUP_INSESTADUAL")).set("DATA", D(b, i, "DVB_DATEDELIVERY"))
            .set("UF", S(b, i, "CIT_UF")).set("MODELO", S(b, i, "TNF_TEMPLATE")).set("SERIE", S(b, i, "TNF_SERIE"))
            .set("NUMERO", S(b, i, "DVB_NUMBER")).set("CFOP", S(b, i, "CFO_CODE"))
            .set("EMITENTE", S(b, i, "DVB_THIRD") == QLatin1String("T") ? "T" : "P")
            .set("VALOR_TOTAL", total).set("BASE_ICMS", g.icmsBase).set("VALOR_ICMS", g.icms)
            .set("ISENTA", Money()).set("OUTRAS", total - g.icmsBase)
            .set("ALIQUOTA", g.rate).set("SITUACAO", Situation(S(b, i, "DVB_STATUS"), false));
        // `&=` evaluates add() even after an earlier failure, so one bad record doesn't keep the
        // rest out; the result just tells that at least one was not added.
        ok &= add(std::move(r), QStringLiteral("Erro ao gerar Registro 50 Compra Nf-e: ") + S(b, i, "DVB_NUMBER"));
    }
    return ok;
}

bool SintegraInvoiceRecords::AddRecord50Sale()
{
    bool ok = true;
    const DbResult& s = m_sale;
    for (const RateGroup& g : m_saleGroups) {
        const int i = g.row;
        // The group total of a sale holds the goods values alone, so freight, insurance and
        // expenses are all taken from the document here, once, on its first group.
        const Money desp = g.firstOfDocument
            ? M(s, i, "DVS_VALUEFRETE") + M(s, i, "DVS_VALUESEG") + M(s, i, "DVS_VALUEDESP")
            : Money();
        // A group without a rate of its own, NULL or zero, is shown under its ST debit.
        const Money rate = g.rate > Money() ? g.rate : g.stDebit;
        // Goods of 1000, freight 50, IPI 30, an ICMS base of 1000 and retained ST of 40 give a
        // base of 1080, VALOR_TOTAL 1120 and OUTRAS 80. The retained ST is thus in the total but
        // not in OUTRAS.
        const Money base = g.total + desp + g.ipi;
        SintegraRecord r(QStringLiteral("50"));
        r.set("CNPJ", S(s, i, "PEO_DOC")).set("IE", IE(s, i, "PEO_INSESTADUAL")).set("DATA", D(s, i, "DVS_DATE"))
            .set("UF", S(s, i, "CIT_UF")).set("MODELO", S(s, i, "TNF_TEMPLATE")).set("SERIE", S(s, i, "DVS_SERIE"))
            .set("NUMERO", S(s, i, "DVS_NUMBER")).set("CFOP", S(s, i, "CFO_CODE")).set("EMITENTE", "P")
            .set("VALOR_TOTAL", base + g.stRetained).set("BASE_ICMS", g.icmsBase)
            .set("VALOR_ICMS", g.icms).set("ISENTA", Money())
            .set("OUTRAS", base - g.icmsBase).set("ALIQUOTA", rate)
            .set("SITUACAO", Situation(S(s, i, "DVS_STATUS"), true));
        ok &= add(std::move(r), QStringLiteral("Erro ao gerar Registro 50 Venda Nf-e: ") + S(s, i, "DVS_NUMBER"));
    }
    return ok;
}

// One entry per document and CFOP (the groups come ordered so), summed over its rates.
QList<SintegraInvoiceRecords::Totals> SintegraInvoiceRecords::perDocumentAndCfop(const QList<RateGroup>& groups,
                                                                                  const DbResult& rows, bool purchase) const
{
    QList<Totals> out;
    for (int k = 0; k < groups.size(); ++k) {
        const RateGroup& g = groups[k];
        const int i = g.row;
        // The first group of the list is always a document's first, so groups[k - 1] is never read
        // for k = 0. `hasCfop` is compared as well, because an absent and an empty CFOP have the
        // same text. Groups 5102 at 12, 5102 at 18 and 6102 at 12 end as two entries.
        if (g.firstOfDocument || g.hasCfop != groups[k - 1].hasCfop || g.cfop != groups[k - 1].cfop)
            out.append(Totals{i, {}, {}, {}, {}, {}});
        Totals& t = out.last();
        t.ipi += g.ipi;
        t.stBase += g.stBase;
        t.stRetained += g.stRetained;
        if (purchase) {
            t.total += g.total;
            // These are the amounts AddRecord50Buy adds, so the entries of a document add up to
            // its records 50. The FCP counts as retained tax too and so reaches ICMS_RETIDO in
            // record 53.
            if (g.firstOfDocument) {
                t.total += M(rows, i, "DVB_VALUESEG") + M(rows, i, "DVB_VALUEFCPST");
                t.stRetained += M(rows, i, "DVB_VALUEFCPST");
            }
        } else {
            t.total += g.total + g.ipi + g.stRetained;
            // `total` takes the three amounts as record 50 does, while `expenses`, which becomes
            // DESPESAS in record 53, takes DVS_VALUEDESP alone.
            if (g.firstOfDocument) {
                t.total += M(rows, i, "DVS_VALUEFRETE") + M(rows, i, "DVS_VALUESEG") + M(rows, i, "DVS_VALUEDESP");
                t.expenses += M(rows, i, "DVS_VALUEDESP");
            }
        }
    }
    return out;
}

bool SintegraInvoiceRecords::AddRecord51Buy()
{
    bool ok = true;
    const DbResult& b = m_buy;
    for (const Totals& t : perDocumentAndCfop(m_buyGroups, b, true)) {
        const int i = t.row;
        // The model belongs to the document, so the test lets through all of its CFOP entries or
        // none. A document of another model keeps its 50 and merely has no 51.
        if (!IpiModel(S(b, i, "TNF_TEMPLATE")))
            continue;
        SintegraRecord r(QStringLiteral("51"));
        r.set("CNPJ", S(b, i, "SUP_DOC")).set("IE", IE(b, i, "SUP_INSESTADUAL")).set("DATA", D(b, i, "DVB_DATEDELIVERY"))
            .set("UF", S(b, i, "CIT_UF")).set("SERIE", S(b, i, "TNF_SERIE")).set("NUMERO", S(b, i, "DVB_NUMBER"))
            .set("CFOP", S(b, i, "CFO_CODE")).set("VALOR_TOTAL", t.total).set("VALOR_IPI", t.ipi)
            .set("ISENTA_IPI", Money()).set("OUTRAS_IPI", Money()).set("SITUACAO", Situation(S(b, i, "DVB_STATUS"), false));
        ok &= add(std::move(r), QStringLiteral("Erro ao gerar Registro 51 Compra Nf-e: ") + S(b, i, "DVB_NUMBER"));
    }
    return ok;
}

bool SintegraInvoiceRecords::AddRecord51Sale()
{
    bool ok = true;
    const DbResult& s = m_sale;
    for (const Totals& t : perDocumentAndCfop(m_saleGroups, s, false)) {
        const int i = t.row;
        // A sale's model is that of the company's TEMPLATENF row, so this test comes out the same
        // for all sales of a company. Without such a row the model is empty and no 51 is written.
        if (!IpiModel(S(s, i, "TNF_TEMPLATE")))
            continue;
        SintegraRecord r(QStringLiteral("51"));
        r.set("CNPJ", S(s, i, "PEO_DOC")).set("IE", IE(s, i, "PEO_INSESTADUAL")).set("DATA", D(s, i, "DVS_DATE"))
            .set("UF", S(s, i, "CIT_UF")).set("SERIE", S(s, i, "DVS_SERIE")).set("NUMERO", S(s, i, "DVS_NUMBER"))
            .set("CFOP", S(s, i, "CFO_CODE")).set("VALOR_TOTAL", t.total).set("VALOR_IPI", t.ipi)
            .set("ISENTA_IPI", Money()).set("OUTRAS_IPI", Money()).set("SITUACAO", Situation(S(s, i, "DVS_STATUS"), true));
        ok &= add(std::move(r), QStringLiteral("Erro ao gerar Registro 51 Venda Nf-e: ") + S(s, i, "DVS_NUMBER"));
    }
    return ok;
}

bool SintegraInvoiceRecords::AddRecord53Buy()
{
    bool ok = true;
    const DbResult& b = m_buy;
    for (const Totals& t : perDocumentAndCfop(m_buyGroups, b, true)) {
        const int i = t.row;
        // The document's ST base decides, not the entry's: each CFOP of such a document is
        // written, even one whose own ST sums are zero. A NULL base counts as zero and skips the
        // document.
        if (M(b, i, "DVB_VALUEBCICMSST") <= Money())
            continue;
        SintegraRecord r(QStringLiteral("53"));
        r.set("CNPJ", S(b, i, "SUP_DOC")).set("IE", IE(b, i, "SUP_INSESTADUAL")).set("DATA", D(b, i, "DVB_DATEDELIVERY"))
            .set("UF", S(b, i, "CIT_UF")).set("MODELO", S(b, i, "TNF_TEMPLATE")).set("SERIE", S(b, i, "TNF_SERIE"))
            .set("NUMERO", S(b, i, "DVB_NUMBER")).set("CFOP", S(b, i, "CFO_CODE")).set("EMITENTE", "T")
            .set("BASE_ST", t.stBase).set("ICMS_RETIDO", t.stRetained).set("DESPESAS", Money())
            .set("SITUACAO", Situation(S(b, i, "DVB_STATUS"), false)).set("ANTECIPACAO", QString());
        ok &= add(std::move(r), QStringLiteral("Erro ao gerar Registro 53 Compra Nf-e: ") + S(b, i, "DVB_NUMBER"));
    }
    return ok;
}

bool SintegraInvoiceRecords::AddRecord53Sale()
{
    bool ok = true;
    const DbResult& s = m_sale;
    for (const Totals& t : perDocumentAndCfop(m_saleGroups, s, false)) {
        const int i = t.row;
        // Tested on the document, as on the purchase side. Its expenses then appear in the 53 of
        // its first CFOP alone, and the other entries show zero.
        if (M(s, i, "DVS_VALUEBCICMSST") <= Money())
            continue;
        SintegraRecord r(QStringLiteral("53"));
        r.set("CNPJ", S(s, i, "PEO_DOC")).set("IE", IE(s, i, "PEO_INSESTADUAL")).set("DATA", D(s, i, "DVS_DATE"))
            .set("UF", S(s, i, "CIT_UF")).set("MODELO", S(s, i, "TNF_TEMPLATE")).set("SERIE", S(s, i, "DVS_SERIE"))
            .set("NUMERO", S(s, i, "DVS_NUMBER")).set("CFOP", S(s, i, "CFO_CODE")).set("EMITENTE", "P")
            .set("BASE_ST", t.stBase).set("ICMS_RETIDO", t.stRetained).set("DESPESAS", t.expenses)
            .set("SITUACAO", Situation(S(s, i, "DVS_STATUS"), true)).set("ANTECIPACAO", QString());
        ok &= add(std::move(r), QStringLiteral("Erro ao gerar Registro 53 Venda Nf-e: ") + S(s, i, "DVS_NUMBER"));
    }
    return ok;
}

// Writes the amounts a document carries besides its items as records 54 of their own, under the
// fixed item numbers 991, 999 and 992. The amount goes into DESCONTO and the other values are
// zero; the product is blank, so no 75 is needed.
void SintegraInvoiceRecords::extraItems(const DbResult& items, int row, bool purchase, const QString& cfop, bool& ok)
{
    // `row` is the ended document's last item row.
    const char* const kind = purchase ? "Compra" : "Venda";
    struct Extra {
        const char* item;
        const char* column;
        const char* words;
    };
    const Extra extras[] = {
        {"991", purchase ? "DVB_VALUEFRETE" : "DVS_VALUEFRETE", "Frete"},
        {"999", purchase ? "DVB_VALUEDESP" : "DVS_VALUEDESP", "Outras Despesas"},
        {"992", purchase ? "DVB_VALUESEG" : "DVS_VALUESEG", "Seguro"},
    };
    const char* const number = purchase ? "DVB_NUMBER" : "DVS_NUMBER";
    for (const Extra& e : extras) {
        const Money amount = M(items, row, e.column);
        // NULL reads as zero, so an amount that is absent, zero or negative gives no record.
        if (amount <= Money())
            continue;
        SintegraRecord r(QStringLiteral("54"));
        r.set("CNPJ", S(items, row, purchase ? "SUP_DOC" : "PEO_DOC")).set("MODELO", S(items, row, "TNF_TEMPLATE"))
            .set("SERIE", S(items, row, "TNF_SERIE")).set("NUMERO", S(items, row, number)).set("CFOP", cfop)
            .set("CST", QString()).set("ITEM", qint64(QString::fromLatin1(e.item).toInt())).set("PRODUTO", QString())
            .set("QUANTIDADE", Money()).set("VALOR_PRODUTO", Money()).set("DESCONTO", amount).set("BASE_ICMS", Money())
            .set("BASE_ST", Money()).set("VALOR_IPI", Money()).set("ALIQUOTA", Money());
        ok &= add(std::move(r), QStringLiteral("Erro ao gerar Registro 54 %1 %2 Nf-e: ").arg(QLatin1String(kind), QLatin1String(e.words))
                         + S(items, row, number));
    }
}

bool SintegraInvoiceRecords::addItems(bool purchase)
{
    // The items read for 50 to 53, unless the run's selection is another one.
    const Selection wanted{m_run.company, m_run.start, m_run.end, m_run.number};
    const Selection& read = purchase ? m_buyRead : m_saleRead;
    DbResult other;
    const bool same = read.company == wanted.company && read.start == wanted.start && read.end == wanted.end
        && read.number == wanted.number;
    if (!same)
        other = readItems(purchase, wanted);
    // The three choices are lvalues, so the reference is bound to the member or to `other` itself
    // and no result is copied. `other` is declared outside the `if` because the whole loop may
    // read from it.
    const DbResult& items = same ? (purchase ? m_buy : m_sale) : other;

    const char* const id = purchase ? "DVB_ID" : "DVS_ID";
    const char* const numberColumn = purchase ? "DVB_NUMBER" : "DVS_NUMBER";
    const char* const serie = purchase ? "TNF_SERIE" : "DVS_SERIE";
    const QString failure = purchase ? QStringLiteral("Erro ao gerar Registro 54 Compra Nf-e: ")
                                     : QStringLiteral("Erro ao gerar Registro 54 Venda Nf-e: ");
    bool ok = true;
    int item = 0;
    for (int i = 0; i < items.rowCount(); ++i) {
        // The number restarts at 1 with each document and counts a row even if its record is then
        // left out, so the later items keep their numbers.
        item = FirstOfDocument(items, i, id) ? 1 : item + 1;
        const QString number = S(items, i, numberColumn);
        const QString product = S(items, i, "PRD_CODFISCAL");
        SintegraRecord r(QStringLiteral("54"));
        // BASE_ST of a purchase is the computed column, zero unless the CST is 010, 030 or 070,
        // and ALIQUOTA of a sale is the computed rate with the ST debit as its fallback; the other
        // values are the item's stored ones.
        r.set("CNPJ", S(items, i, purchase ? "SUP_DOC" : "PEO_DOC")).set("MODELO", S(items, i, "TNF_TEMPLATE"))
            .set("SERIE", S(items, i, serie)).set("NUMERO", number).set("CFOP", S(items, i, "CFO_CODE"))
            .set("CST", S(items, i, "CST")).set("ITEM", qint64(item)).set("PRODUTO", product)
            .set("QUANTIDADE", M(items, i, "QUANTIDADE")).set("VALOR_PRODUTO", M(items, i, "VALOR"))
            .set("DESCONTO", M(items, i, purchase ? "IDB_VALUEUNITDISCOUNT" : "IDS_VALUEDISCOUNT"))
            .set("BASE_ICMS", M(items, i, purchase ? "IDB_BCICMS" : "IDS_BCICMS"))
            .set("BASE_ST", M(items, i, purchase ? "BASE_ST" : "IDS_BCST"))
            .set("VALOR_IPI", M(items, i, purchase ? "IDB_VALUEUNITIPIENTR" : "IDS_VALUEIPI"))
            .set("ALIQUOTA", M(items, i, purchase ? "IDB_ALIQICMS" : "ALIQUOTA"));
        const bool added = add(std::move(r), failure + number);
        ok &= added;
        // A 75 follows just a 54 that entered the file, once per code. The first item of a product
        // therefore settles the rate and NCM of its 75, even when later items have others; items
        // without a code get none.
        if (added && !product.isEmpty() && !m_products.contains(product)) {
            SintegraRecord p(QStringLiteral("75"));
            p.set("DATA_INICIAL", m_run.start).set("DATA_FINAL", m_run.end).set("PRODUTO", product)
                .set("NCM", S(items, i, "NCM")).set("DESCRICAO", S(items, i, "PRD_DESCRIPTION"))
                .set("UNIDADE", S(items, i, "PRD_EMBSALE")).set("ALIQUOTA_IPI", Money())
                .set("ALIQUOTA_ICMS", M(items, i, purchase ? "IDB_ALIQICMS" : "ALIQUOTA")).set("REDUCAO_BASE", Money())
                .set("BASE_ST", Money());
            ok &= addProduct(std::move(p), product, failure + number);
        }
        // The end of the rows is tested first, since FirstOfDocument would otherwise read past the
        // last row. This runs even if the last item was left out, so the document's freight,
        // expenses and insurance are still written, under that item's CFOP.
        if (i + 1 == items.rowCount() || FirstOfDocument(items, i + 1, id))
            extraItems(items, i, purchase, S(items, i, "CFO_CODE"), ok);
    }
    return ok;
}

bool SintegraInvoiceRecords::AddRecord54Buy()
{
    return addItems(true);
}

bool SintegraInvoiceRecords::AddRecord54Sale()
{
    return addItems(false);
}

bool SintegraInvoiceRecords::AddRecord70()
{
    // One row per document, CFOP and rate, summed by the server rather than by rateGroups. The 6
    // in GROUP BY is the position of SUP_INSESTADUAL in the select list, so a column added before
    // it must change that number. `IN %2` is the reverse of the test in kBuyItems: a purchase goes
    // either here or to 50 to 54.
    const QString sql = QStringLiteral(
        "SELECT D.DVB_NUMBER, D.DVB_STATUS, D.DVB_DATEDELIVERY, D.DVB_PREPAID, S.SUP_DOC, %1 AS SUP_INSESTADUAL, "
        "C.CIT_UF, D.DVB_MODELNFE AS TNF_TEMPLATE, D.DVB_SERIE AS TNF_SERIE, F.CFO_CODE, "
        "CAST(SUM(COALESCE(I.IDB_VALUETOT, 0) + COALESCE(I.IDB_VALUEUNITICMSFONT, 0) + COALESCE(I.IDB_VALUEUNITFRETE, 0) "
        "+ COALESCE(I.IDB_VALUEUNITDESPACES, 0) + COALESCE(I.IDB_VALUEUNITIPIENTR, 0) - COALESCE(I.IDB_VALUEUNITDISCOUNT, 0)) "
        "AS DECIMAL(18,4)) AS VALUE_TOT, "
        "CAST(SUM(COALESCE(I.IDB_BCICMS, 0)) AS DECIMAL(18,4)) AS IDB_BCICMS, "
        "CAST(SUM(COALESCE(I.IDB_VALUEICMS, 0)) AS DECIMAL(18,4)) AS IDB_VALUEICMS "
        "FROM ITEMDRIVEBUY I INNER JOIN DRIVEBUY D ON D.DVB_ID = I.DVB_ID "
        "INNER JOIN TYPEOPERATION T ON T.TPT_ID = D.TPT_ID AND T.TPT_GERSINTEG = 'S' "
        "INNER JOIN SUPPLIER S ON S.SUP_ID = D.SUP_ID LEFT JOIN CITY C ON C.CIT_ID = S.CIT_ID "
        "LEFT JOIN CODEFISCOOPERATION F ON F.CFO_ID = I.CFO_ID "
        "WHERE D.DVB_STATUS <> 'I' AND D.DVB_MODELNFE IN %2 %3 "
        "GROUP BY D.DVB_ID, D.DVB_NUMBER, D.DVB_STATUS, D.DVB_DATEDELIVERY, D.DVB_PREPAID, S.SUP_DOC, 6, C.CIT_UF, "
        "D.DVB_MODELNFE, D.DVB_SERIE, F.CFO_CODE, I.IDB_ALIQICMS "
        "ORDER BY F.CFO_CODE DESC, D.DVB_ID");
    QVariantMap params;
    // The run's own selection is used, so this doesn't depend on ProcessBuy having been called.
    const QString where = Conditions("D", "DVB_DATEDELIVERY", "DVB_NUMBER", m_run.company, m_run.start, m_run.end, m_run.number, params);
    const DbResult t = m_connection.query(sql.arg(StateRegistration("S.SUP"), QString::fromLatin1(kTransportModels), where), params);
    bool ok = true;
    for (int i = 0; i < t.rowCount(); ++i) {
        SintegraRecord r(QStringLiteral("70"));
        // The series is cut to one character. OUTRAS is what the total has beyond the ICMS base:
        // 500 less 450 gives 50. CIF_FOB is 2 when DVB_PREPAID is 'S' and 1 for any other value,
        // NULL included.
        r.set("CNPJ", S(t, i, "SUP_DOC")).set("IE", IE(t, i, "SUP_INSESTADUAL")).set("DATA", D(t, i, "DVB_DATEDELIVERY"))
            .set("UF", S(t, i, "CIT_UF")).set("MODELO", S(t, i, "TNF_TEMPLATE")).set("SERIE", S(t, i, "TNF_SERIE").left(1))
            .set("SUBSERIE", QString()).set("NUMERO", S(t, i, "DVB_NUMBER")).set("CFOP", S(t, i, "CFO_CODE"))
            .set("VALOR_TOTAL", M(t, i, "VALUE_TOT")).set("BASE_ICMS", M(t, i, "IDB_BCICMS"))
            .set("VALOR_ICMS", M(t, i, "IDB_VALUEICMS")).set("ISENTA", Money())
            .set("OUTRAS", M(t, i, "VALUE_TOT") - M(t, i, "IDB_BCICMS"))
            .set("CIF_FOB", qint64(S(t, i, "DVB_PREPAID") == QLatin1String("S") ? 2 : 1))
            .set("SITUACAO", S(t, i, "DVB_STATUS") == QLatin1String("C") ? "S" : "N");
        ok &= add(std::move(r), QStringLiteral("Erro ao gerar Registro 70 ( Nota Nro:") + S(t, i, "DVB_NUMBER") + QStringLiteral(")"));
    }
    return ok;
}

// The holder's data come from the row LoadCompany read, so that must have run. A product's cost is
// the highest over its PRICEPRODUCT rows, each giving PRP_PRICEMARGZERO or, where that is NULL,
// PRP_PRICECUST.
bool SintegraInvoiceRecords::AddRecord74()
{
    // The stock the company holds at the inventory's end: its active rows up to that day.
    const QString sql = QStringLiteral(
        "SELECT P.PRD_CODFISCAL AS CODIGO, P.PRD_NCM AS NCM, P.PRD_DESCRIPTION, P.PRD_EMBSALE, "
        "CAST(SUM(X.PRS_QTDE) AS DECIMAL(18,4)) AS ESTOQUE, "
        "(SELECT MAX(COALESCE(CAST(R.PRP_PRICEMARGZERO AS DECIMAL(18,4)), CAST(R.PRP_PRICECUST AS DECIMAL(18,4)))) "
        " FROM PRICEPRODUCT R WHERE R.PRD_ID = P.PRD_ID) AS PRECOCUSTO "
        "FROM PRODUCT P INNER JOIN PRODUCTXSTOCK X ON X.PRD_ID = P.PRD_ID AND X.PRS_STATUS = 'A' "
        "WHERE P.PRD_STATUS = 'A' AND X.SYS_DATE <= :INVENTORY_END AND X.COP_ID = :COMPANY "
        "GROUP BY P.PRD_ID, P.PRD_CODFISCAL, P.PRD_NCM, P.PRD_DESCRIPTION, P.PRD_EMBSALE ORDER BY P.PRD_DESCRIPTION");
    const DbResult s = m_connection.query(sql, {{QStringLiteral("INVENTORY_END"), m_run.inventoryEnd},
                                                 {QStringLiteral("COMPANY"), m_run.company}});
    bool ok = true;
    for (int i = 0; i < s.rowCount(); ++i) {
        const Money quantity = M(s, i, "ESTOQUE");
        SintegraRecord r(QStringLiteral("74"));
        // The value is the cost times the stock: 2.50 by 12 gives 30.00. A product without a price
        // has a NULL cost, read as zero, and is still listed, with a value of zero.
        r.set("DATA", m_run.inventoryEnd).set("PRODUTO", S(s, i, "CODIGO")).set("QUANTIDADE", quantity)
            .set("VALOR", M(s, i, "PRECOCUSTO").mul(quantity)).set("POSSE", "1")
            .set("CNPJ_POSSUIDOR", S(m_company, 0, "COP_DOC")).set("IE_POSSUIDOR", IE(m_company, 0, "COP_INSESTADUAL"))
            .set("UF_POSSUIDOR", S(m_company, 0, "CIT_UF"));
        const QString product = S(s, i, "CODIGO");
        const QString failure = QStringLiteral("Erro ao gerar Registro 74 ( Produto:") + product + QStringLiteral(")");
        const bool added = add(std::move(r), failure);
        ok &= added;
        // Every product an inventory line names has its 75, as the items' do.
        if (added && !product.isEmpty() && !m_products.contains(product)) {
            // Unlike in the 75 of an invoice item, an empty NCM is filled with eight zeros.
            const QString ncm = S(s, i, "NCM");
            // An inventory line has no rates, so they are zero here. Where an item record has
            // already given the product its 75, that one, with its rate, is kept.
            SintegraRecord p(QStringLiteral("75"));
            p.set("DATA_INICIAL", m_run.start).set("DATA_FINAL", m_run.end).set("PRODUTO", product)
                .set("NCM", ncm.isEmpty() ? QStringLiteral("00000000") : ncm).set("DESCRICAO", S(s, i, "PRD_DESCRIPTION"))
                .set("UNIDADE", S(s, i, "PRD_EMBSALE")).set("ALIQUOTA_IPI", Money()).set("ALIQUOTA_ICMS", Money())
                .set("REDUCAO_BASE", Money()).set("BASE_ST", Money());
            ok &= addProduct(std::move(p), product, failure);
        }
    }
    return ok;
}

namespace {

// A rate as the records 60 write it: two integer digits and two decimals, no separator.
QString RateText(Money rate)
{
    // units() counts ten-thousandths, so dividing by 100 leaves hundredths: 7 is 70000 units,
    // becomes 700 and is written "0700"; 2.5 gives "0250". Decimals beyond the second are cut.
    return QString::number(rate.units() / 100).rightJustified(4, QLatin1Char('0'));
}

// The tax situation of a coupon item: a whole rate ("17" -> "1700"), "CANC", or the
// second character of the printer's code ("FF" -> "F").
QString SituationOf(const QString& st)
{
    bool integer = false;
    const int rate = st.toInt(&integer);
    if (integer)
        return RateText(Money::fromInt(rate));
    // Has to come before the last line, which would make "A" of "CANC".
    if (st == QLatin1String("CANC"))
        return st;
    // A code of one character, or an empty one, gives an empty text.
    return st.mid(1, 1);
}

} // namespace

bool SintegraInvoiceRecords::AddRecord60M()
{
    // A NULL status counts as active. RDZ_COOINI is one more than the RDZ_COO of the previous
    // active reduction of the same PST_ID and company: after 1500 it is 1501. The row's own
    // RDZ_COOINI is used only when there is no earlier one to count from.
    const DbResult z = m_connection.query(
        QStringLiteral(
            "SELECT R.SYS_DATE, R.RDZ_ID, R.PST_ID, R.RDZ_NUMECF, R.RDZ_NUMSERIE, R.RDZ_COO, R.RDZ_CRZ, R.RDZ_CRO, "
            "R.RDZ_SALEBRT, R.RDZ_SALETOT, "
            "COALESCE((SELECT FIRST 1 P.RDZ_COO + 1 FROM READZDAY P WHERE P.PST_ID = R.PST_ID AND P.COP_ID = R.COP_ID "
            "  AND COALESCE(P.RDZ_STATUS, 'A') = 'A' AND P.SYS_DATE < R.SYS_DATE ORDER BY P.SYS_DATE DESC, P.RDZ_ID DESC), "
            "  R.RDZ_COOINI) AS RDZ_COOINI "
            "FROM READZDAY R WHERE R.COP_ID = :COMPANY AND COALESCE(R.RDZ_STATUS, 'A') = 'A' "
            "AND R.SYS_DATE BETWEEN :START_DATE AND :END_DATE ORDER BY R.SYS_DATE, R.PST_ID, R.RDZ_ID"),
        {{QStringLiteral("COMPANY"), m_run.company}, {QStringLiteral("START_DATE"), m_run.start},
         {QStringLiteral("END_DATE"), m_run.end}});
    // The rows are sorted by day, so the last one has the latest. UpdateCounterSerials and the
    // records 60D, 60I and 60R work up to this day and do nothing while it is invalid;
    // AddRecord60M must therefore be called before them.
    m_lastZ = z.isEmpty() ? QDate() : D(z, z.rowCount() - 1, "SYS_DATE");

    bool ok = true;
    for (int i = 0; i < z.rowCount(); ++i) {
        const QString failure = QStringLiteral("Erro ao gerar Registro 60M ( Term:") + S(z, i, "RDZ_NUMECF")
            + QStringLiteral(" Data:") + D(z, i, "SYS_DATE").toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(")");
        // add() catches what its own check throws; this try covers the reading and setting of the
        // values before it, so one bad reduction doesn't end the loop.
        try {
            SintegraRecord r(QStringLiteral("60M"));
            // RDZ_NUMECF, RDZ_CRZ and RDZ_CRO are trimmed as text before the conversion; a text
            // that is no number becomes 0.
            r.set("DATA", D(z, i, "SYS_DATE")).set("SERIE_ECF", S(z, i, "RDZ_NUMSERIE"))
                .set("ORDEM_ECF", qint64(S(z, i, "RDZ_NUMECF").toLongLong())).set("MODELO", "2D")
                .set("COO_INICIAL", V(z, i, "RDZ_COOINI").toLongLong()).set("COO_FINAL", V(z, i, "RDZ_COO").toLongLong())
                .set("CRZ", qint64(S(z, i, "RDZ_CRZ").toLongLong())).set("CRO", qint64(S(z, i, "RDZ_CRO").toLongLong()))
                .set("VENDA_BRUTA", M(z, i, "RDZ_SALEBRT")).set("TOTAL_GERAL", M(z, i, "RDZ_SALETOT"));
            ok &= add(std::move(r), failure);
        } catch (const TivraError& e) {
            WriteLogLines({e.message(), failure});
            ok = false;
        }
    }

    // The rate and other totals of each reduction, by statements prepared once.
    DbStatement ratesOf = m_connection.prepare(
        QStringLiteral("SELECT RDA_ALIQUOTA, RDA_TOTALAQTA FROM SP_RECORD60ALQTA(:RDZ, :PST)"));
    DbStatement othersOf = m_connection.prepare(QStringLiteral(
        "SELECT FIRST 1 RDZ_CANCICMS, RDZ_DSCTICMS, RDZ_STICMS, RDZ_ISEICMS FROM SP_RECORD60OUTROS(:COMPANY, :RDZ, :PST)"));
    for (int i = 0; i < z.rowCount(); ++i) {
        const QString failure = QStringLiteral("Erro ao gerar Registro 60A ( Term:") + S(z, i, "RDZ_NUMECF")
            + QStringLiteral(" Data:") + D(z, i, "SYS_DATE").toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(")");
        // One set of values for both statements; the one for the rates names just RDZ and PST.
        const QVariantMap reduction{{QStringLiteral("RDZ"), z.value(i, "RDZ_ID")}, {QStringLiteral("PST"), z.value(i, "PST_ID")},
                                    {QStringLiteral("COMPANY"), m_run.company}};
        // The 60A records of a reduction share its day and serial and differ in situation and
        // value. A failure marks the whole call through `ok`, but the next total is still tried.
        const auto add60A = [&](const QString& situation, Money value) {
            SintegraRecord r(QStringLiteral("60A"));
            r.set("DATA", D(z, i, "SYS_DATE")).set("SERIE_ECF", S(z, i, "RDZ_NUMSERIE")).set("SITUACAO", situation).set("VALOR", value);
            ok &= add(std::move(r), failure);
        };
        const DbResult rates = ratesOf.query(reduction);
        // Rate totals are written even when they are zero, the four others below only when above
        // zero.
        for (int k = 0; k < rates.rowCount(); ++k)
            add60A(RateText(M(rates, k, "RDA_ALIQUOTA")), M(rates, k, "RDA_TOTALAQTA"));
        const DbResult others = othersOf.query(reduction);
        // The rates are already written by now, so a reduction without this row just gets no
        // further 60A.
        if (others.isEmpty())
            continue;
        const struct {
            const char* situation;
            const char* column;
        } totals[] = {{"CANC", "RDZ_CANCICMS"}, {"DESC", "RDZ_DSCTICMS"}, {"F", "RDZ_STICMS"}, {"I", "RDZ_ISEICMS"}};
        for (const auto& t : totals)
            if (M(others, 0, t.column) > Money())
                add60A(QString::fromLatin1(t.situation), M(others, 0, t.column));
    }
    return ok;
}

bool SintegraInvoiceRecords::UpdateCounterSerials()
{
    // With no reduction in the period, or before AddRecord60M, there is no end day to give the
    // procedure, and that counts as success. An error of the procedure is logged and returned as
    // false, not thrown.
    if (!m_lastZ.isValid())
        return true;
    try {
        m_connection.execute(QStringLiteral("EXECUTE PROCEDURE SP_UPDATESERIEMFA(:COMPANY, :START_DATE, :END_DATE)"),
                             {{QStringLiteral("COMPANY"), m_run.company}, {QStringLiteral("START_DATE"), m_run.start},
                              {QStringLiteral("END_DATE"), m_lastZ}});
        return true;
    } catch (const TivraError& e) {
        WriteLog(e.message());
        return false;
    }
}

const DbResult& SintegraInvoiceRecords::dayItems()
{
    // 60D, 60I and 60R work from these same rows, so the procedure is run once per object. The
    // flag is set after the query, which lets a later call try again when the query throws.
    // `m_lastZ` must be final by the first call, as the rows are not read again for another day.
    if (!m_dayItemsRead) {
        m_dayItems = m_connection.query(
            QStringLiteral("SELECT SYS_DATE, POS_NUMBERSERECF, PRD_ID, POS_COO, IPS_ID, PST_ID, PRD_CODFISCAL, PRD_NCM, "
                           "PRD_DESCRIPTION, PRD_EMBSALE, IPS_QUANTIDY, IPS_VALUETOT, IPS_VALUEBC, IPS_ST, IPS_VALUEICMS "
                           "FROM SP_RECORD60(:COMPANY, :START_DATE, :END_DATE)"),
            {{QStringLiteral("COMPANY"), m_run.company}, {QStringLiteral("START_DATE"), m_run.start},
             {QStringLiteral("END_DATE"), m_lastZ}});
        m_dayItemsRead = true;
    }
    return m_dayItems;
}

namespace {

// A day item's columns by position, looked up once.
struct DayColumns {
    // The positions hold only for the result they were taken from. Members are initialised in the
    // order of this line, so the constructor's list is kept in the same order.
    int date, serial, product, coo, item, terminal, code, ncm, description, unit, quantity, value, base, st, icms;
    explicit DayColumns(const DbResult& r)
        : date(r.columnIndex("SYS_DATE")), serial(r.columnIndex("POS_NUMBERSERECF")), product(r.columnIndex("PRD_ID")),
          coo(r.columnIndex("POS_COO")), item(r.columnIndex("IPS_ID")), terminal(r.columnIndex("PST_ID")),
          code(r.columnIndex("PRD_CODFISCAL")), ncm(r.columnIndex("PRD_NCM")), description(r.columnIndex("PRD_DESCRIPTION")),
          unit(r.columnIndex("PRD_EMBSALE")), quantity(r.columnIndex("IPS_QUANTIDY")), value(r.columnIndex("IPS_VALUETOT")),
          base(r.columnIndex("IPS_VALUEBC")), st(r.columnIndex("IPS_ST")), icms(r.columnIndex("IPS_VALUEICMS"))
    {
    }
};

// Stricter than toInt, which would also take a sign: "17" passes, while "-17", "1.5", "FF" and an
// empty text don't.
bool WholeNumber(const QString& st)
{
    if (st.isEmpty())
        return false;
    for (const QChar c : st)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// A day's or month's sums of one product and tax situation. Quantities and ICMS
// come as floating values and are summed as such, then rounded once.
struct ItemSums {
    // AddRecord60D takes the NCM, description and unit of a product's 75 from this row.
    int first = 0; // the first row of the group
    double quantity = 0, icms = 0;
    Money value, base;
};

} // namespace

bool SintegraInvoiceRecords::AddRecord60D()
{
    if (!m_lastZ.isValid())
        return true;
    const DbResult& items = dayItems();
    const DayColumns c(items);
    // A rate's item value raised by its stored difference.
    QHash<QString, Money> differences;
    // The stored differences are summed per product, day, COO, item, terminal and rate, the parts
    // from which the key below is made, so that each sum can be matched to one item row.
    const DbResult diff = m_connection.query(
        QStringLiteral("SELECT PRD_ID, SYS_DATE, POS_COO, IPS_ID, PST_ID, RDA_ALIQUOTA, "
                       "CAST(SUM(IPS_VALUETOT) AS DECIMAL(18,4)) AS IPS_VALUETOT FROM DIFF60_TMP "
                       "WHERE IPS_ITEM = 'N' AND SYS_DATE BETWEEN :START_DATE AND :END_DATE "
                       "GROUP BY PRD_ID, SYS_DATE, POS_COO, IPS_ID, PST_ID, RDA_ALIQUOTA"),
        {{QStringLiteral("START_DATE"), m_run.start}, {QStringLiteral("END_DATE"), m_lastZ}});
    // Both sides must go through this lambda. The stored rate and the item's situation are each
    // turned into Money and written with two decimals, so a stored rate of 17 matches the
    // situation "17".
    const auto key = [](const QVariant& product, const QVariant& date, const QVariant& coo, const QVariant& item,
                        const QVariant& terminal, Money rate) {
        return QStringLiteral("%1|%2|%3|%4|%5|%6")
            .arg(product.toString(), date.toDate().toString(Qt::ISODate), coo.toString(), item.toString(), terminal.toString(),
                 rate.toPlain(2));
    };
    for (int i = 0; i < diff.rowCount(); ++i)
        differences.insert(key(diff.value(i, "PRD_ID"), diff.value(i, "SYS_DATE"), diff.value(i, "POS_COO"),
                               diff.value(i, "IPS_ID"), diff.value(i, "PST_ID"), M(diff, i, "RDA_ALIQUOTA")),
                           M(diff, i, "IPS_VALUETOT"));

    // Summed per day, serial, product and situation, in the order of situation, day,
    // serial and code.
    using GroupKey = std::tuple<QString, QDate, QString, QString, qint64>; // st, day, serial, code, product
    // The product id closes the key because two products may share a code: they keep separate
    // records 60D but, as `m_products` goes by the code, one 75.
    std::map<GroupKey, ItemSums> groups;
    for (int i = 0; i < items.rowCount(); ++i) {
        const QString st = items.value(i, c.st).toString().trimmed();
        const GroupKey k{st, items.value(i, c.date).toDate(), items.value(i, c.serial).toString().trimmed(),
                         items.value(i, c.code).toString().trimmed(), items.value(i, c.product).toLongLong()};
        auto [it, added] = groups.try_emplace(k);
        ItemSums& sums = it->second;
        if (added)
            sums.first = i;
        Money value = Amount(items.value(i, c.value));
        // Situations such as "FF" or "CANC" are no rate and take no difference. For an item
        // without one, value() gives a default Money, which leaves the amount unchanged. Just the
        // item value is raised; quantity, base and ICMS stay as read.
        if (WholeNumber(st) && !differences.isEmpty())
            value += differences.value(key(items.value(i, c.product), items.value(i, c.date), items.value(i, c.coo),
                                           items.value(i, c.item), items.value(i, c.terminal), Money::fromInt(st.toLongLong())));
        sums.quantity += items.value(i, c.quantity).toDouble();
        sums.icms += items.value(i, c.icms).toDouble();
        sums.value += value;
        sums.base += Amount(items.value(i, c.base));
    }

    bool ok = true;
    for (const auto& [k, sums] : groups) {
        const int i = sums.first;
        const QString& st = std::get<0>(k);
        const QString& product = std::get<3>(k);
        const QString failure = QStringLiteral("Erro ao gerar Registro 60D ( Produto:") + product
            + QStringLiteral(" Número:") + std::get<2>(k) + QStringLiteral(")");
        SintegraRecord r(QStringLiteral("60D"));
        r.set("DATA", std::get<1>(k)).set("SERIE_ECF", std::get<2>(k)).set("PRODUTO", product)
            .set("QUANTIDADE", Money::fromDoubleRounded(sums.quantity)).set("VALOR", sums.value)
            .set("BASE_ICMS", sums.base).set("SITUACAO", SituationOf(st)).set("VALOR_ICMS", Money::fromDoubleRounded(sums.icms));
        // A group that was left out doesn't write a 75 either, so it adds no product line for a
        // record the file lacks.
        if (!add(std::move(r), failure)) {
            ok = false;
            continue;
        }
        // The groups are sorted by situation first, so for a product with "12" and "FF" the "12"
        // group comes first and its rate is the one in the 75.
        if (m_products.contains(product))
            continue;
        bool integer = false;
        const int rate = st.toInt(&integer);
        const QString ncm = items.value(i, c.ncm).toString().trimmed();
        SintegraRecord p(QStringLiteral("75"));
        // The 75 runs from the group's day to the last reduction, not over the run's period as in
        // the 75 of an invoice item. Its ICMS rate is zero when the situation is no number.
        p.set("DATA_INICIAL", std::get<1>(k)).set("DATA_FINAL", m_lastZ).set("PRODUTO", product)
            .set("NCM", ncm.isEmpty() ? QStringLiteral("00000000") : ncm)
            .set("DESCRICAO", items.value(i, c.description).toString().trimmed())
            .set("UNIDADE", items.value(i, c.unit).toString().trimmed()).set("ALIQUOTA_IPI", Money())
            .set("ALIQUOTA_ICMS", integer ? Money::fromInt(rate) : Money()).set("REDUCAO_BASE", Money()).set("BASE_ST", Money());
        ok &= addProduct(std::move(p), product, failure);
    }
    return ok;
}

bool SintegraInvoiceRecords::AddRecord60I()
{
    if (!m_lastZ.isValid())
        return true;
    const DbResult& items = dayItems();
    const DayColumns c(items);
    bool ok = true;
    // One record per item, unsummed. VALOR is the item's value as read, without the differences
    // 60D adds. No 75 is written here; AddRecord60D, which goes through the same rows, does that.
    for (int i = 0; i < items.rowCount(); ++i) {
        const QString product = items.value(i, c.code).toString().trimmed();
        SintegraRecord r(QStringLiteral("60I"));
        r.set("DATA", items.value(i, c.date).toDate()).set("SERIE_ECF", items.value(i, c.serial).toString().trimmed())
            .set("MODELO", "2D").set("COO", items.value(i, c.coo).toLongLong()).set("ITEM", items.value(i, c.item).toLongLong())
            .set("PRODUTO", product).set("QUANTIDADE", Amount(items.value(i, c.quantity)))
            .set("VALOR", Amount(items.value(i, c.value))).set("BASE_ICMS", Amount(items.value(i, c.base)))
            .set("SITUACAO", SituationOf(items.value(i, c.st).toString().trimmed()))
            .set("VALOR_ICMS", Amount(items.value(i, c.icms)));
        ok &= add(std::move(r), QStringLiteral("Erro ao gerar Registro 60I ( Produto:") + product + QStringLiteral(" Número COO:")
                         + items.value(i, c.coo).toString().trimmed() + QStringLiteral(")"));
    }
    return ok;
}

bool SintegraInvoiceRecords::AddRecord60R()
{
    if (!m_lastZ.isValid())
        return true;
    const DbResult& items = dayItems();
    const DayColumns c(items);
    // The month's sums per product and situation, in the order of month, code and situation.
    using GroupKey = std::tuple<int, int, QString, QString, qint64>; // year, month, code, st, product
    // Year stands before month in the key, so a period over the turn of the year stays in order.
    // As in 60D the product id keeps apart two products with the same code.
    std::map<GroupKey, ItemSums> groups;
    for (int i = 0; i < items.rowCount(); ++i) {
        const QDate day = items.value(i, c.date).toDate();
        // operator[] starts a new group with its sums at zero. No ICMS is summed, since the record
        // below doesn't set it.
        ItemSums& sums = groups[{day.year(), day.month(), items.value(i, c.code).toString().trimmed(),
                                 items.value(i, c.st).toString().trimmed(), items.value(i, c.product).toLongLong()}];
        sums.quantity += items.value(i, c.quantity).toDouble();
        sums.value += Amount(items.value(i, c.value));
        sums.base += Amount(items.value(i, c.base));
    }
    bool ok = true;
    for (const auto& [k, sums] : groups) {
        // Two digits for the month, then the year: month 3 of 2024 gives "032024".
        const QString month = QStringLiteral("%1%2").arg(std::get<1>(k), 2, 10, QLatin1Char('0')).arg(std::get<0>(k));
        SintegraRecord r(QStringLiteral("60R"));
        r.set("MES_ANO", month).set("PRODUTO", std::get<2>(k)).set("QUANTIDADE", Money::fromDoubleRounded(sums.quantity))
            .set("VALOR", sums.value).set("BASE_ICMS", sums.base).set("SITUACAO", SituationOf(std::get<3>(k)));
        ok &= add(std::move(r), QStringLiteral("Erro ao gerar Registro 60R ( Produto:") + std::get<2>(k) + QStringLiteral(")"));
    }
    return ok;
}
