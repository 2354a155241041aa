/*
 * Builds the SPED Fiscal (EFD) text file of a company's purchases over a period.
 * GenerateSpedFiscal checks the request and drives one SpedFiscalWriter, whose steps add records
 * to a shared EfdFile that is written only at the end. The supplier, product and document queries
 * are completed with the same FROM and WHERE texts, so the participants and products listed belong
 * to the documents reported. documents() gathers the ICMS credit that assessment() then reports,
 * so their order is fixed, and the notes left by suppliers() turn a success into a notice.
 */
#include "taxfiles/SpedFiscalFile.h"

#include "core/base/DayLog.h"
#include "core/sql/SqlRoutines.h"
#include "platform/base/TivraError.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbResult.h"
#include "platform/taxfiles/EfdLayout.h"
#include "platform/taxfiles/TaxText.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <QVariantMap>

using efd::EfdRecord;

namespace {

// The purchases of the file: the company's active documents of the period whose
// operation goes to the tax files, transport documents apart (they are no C100).
const char* const kPurchases =
    "FROM ITEMDRIVEBUY I "
    "INNER JOIN DRIVEBUY D ON D.DVB_ID = I.DVB_ID "
    "INNER JOIN TYPEOPERATION T ON T.TPT_ID = D.TPT_ID AND T.TPT_GERSINTEG = 'S' ";
// COALESCE lets a document without a model through, since NULL NOT IN (...) is not true in SQL and
// would drop the row. The one-digit models are listed in both spellings because the column is
// compared as text.
const char* const kPurchasesWhere =
    "WHERE D.COP_ID = :COMPANY AND D.DVB_DATEDELIVERY BETWEEN :START_DATE AND :END_DATE AND D.DVB_STATUS <> 'I' "
    "AND COALESCE(D.DVB_MODELNFE, '') NOT IN ('08', '09', '57', '11', '8', '9') ";

// The argument must be a string literal, as it is joined to its neighbours at compile time. A null
// item value counts as zero, and each sum comes back with four decimals.
#define AMOUNT(expr) "CAST(SUM(COALESCE(" expr ", 0)) AS DECIMAL(18,4))"

// One row per document, CST, CFOP and rate, the items summed; ordered so that a
// document's rows follow each other.
const char* const kGroupsSelect =
    "SELECT D.DVB_ID, D.SUP_ID, D.DVB_THIRD, D.DVB_PREPAID, D.DVB_KEYACCESS, D.DVB_DATE, D.DVB_DATEDELIVERY, "
    "D.DVB_VALUETOTGERAL, D.DVB_VALUESEG, D.DVB_VALUEFCPST, D.DVB_MODELNFE, D.DVB_SERIE, D.DVB_NUMBER, "
    "Y.PAY_QTDEPARCEL, F.CFO_CODE, I.IDB_CST, I.IDB_ALIQICMS, "
    AMOUNT("I.IDB_VALUETOT") " AS GOODS, " AMOUNT("I.IDB_VALUEUNITDISCOUNT") " AS DISCOUNT, "
    AMOUNT("I.IDB_VALUEUNITFRETE") " AS FREIGHT, " AMOUNT("I.IDB_VALUEUNITDESPACES") " AS EXPENSES, "
    AMOUNT("I.IDB_BCICMS") " AS ICMS_BASE, " AMOUNT("I.IDB_VALUEICMS") " AS ICMS, "
    AMOUNT("I.IDB_BCST") " AS ST_BASE, " AMOUNT("I.IDB_VALUEUNITICMSFONT") " AS ST, "
    AMOUNT("I.IDB_VALUEUNITIPIENTR") " AS IPI, " AMOUNT("I.IDB_VALUEPIS") " AS PIS, "
    AMOUNT("I.IDB_VALUECOFINS") " AS COFINS "
    "%1"
    "LEFT JOIN PAYMENT Y ON Y.PAY_ID = D.PAY_ID "
    "LEFT JOIN CODEFISCOOPERATION F ON F.CFO_ID = I.CFO_ID "
    "%2"
    "GROUP BY D.DVB_ID, D.SUP_ID, D.DVB_THIRD, D.DVB_PREPAID, D.DVB_KEYACCESS, D.DVB_DATE, D.DVB_DATEDELIVERY, "
    "D.DVB_VALUETOTGERAL, D.DVB_VALUESEG, D.DVB_VALUEFCPST, D.DVB_MODELNFE, D.DVB_SERIE, D.DVB_NUMBER, "
    "Y.PAY_QTDEPARCEL, F.CFO_CODE, I.IDB_CST, I.IDB_ALIQICMS "
    "ORDER BY D.DVB_ID, I.IDB_CST, F.CFO_CODE, I.IDB_ALIQICMS";

#undef AMOUNT

// The suppliers of those documents.
const char* const kSuppliersSelect =
    "SELECT S.SUP_ID, S.SUP_NAME, S.SUP_SUFRAMA, S.SUP_DOC, C.CIT_IBGE, S.SUP_ADDRESS, S.SUP_NUMBER, "
    "S.SUP_COMPLETION, S.SUP_NEIGHBOR, "
    "CASE WHEN S.SUP_TYPE = 1 THEN S.SUP_INSESTADUAL "
    "WHEN S.SUP_TYPE = 0 AND COALESCE(S.SUP_INSPRODRURAL, '') <> '' THEN S.SUP_INSPRODRURAL ELSE '' END AS SUP_INSESTADUAL "
    "FROM SUPPLIER S LEFT JOIN CITY C ON C.CIT_ID = S.CIT_ID "
    "WHERE S.SUP_ID IN (SELECT D.SUP_ID %1%2) ORDER BY S.SUP_ID";

// The products of those documents, each with the NCM and rate of its last purchase
// in the period.
const char* const kProductsSelect =
    "SELECT PRD_ID, PRD_CODFISCAL, PRD_BARCODE, PRD_DESCRIPTION, PRD_EMBSALE, PRG_ID, IDB_NCM, IDB_ALIQICMS FROM ("
    "SELECT I.PRD_ID, P.PRD_CODFISCAL, P.PRD_BARCODE, P.PRD_DESCRIPTION, P.PRD_EMBSALE, P.PRG_ID, I.IDB_NCM, I.IDB_ALIQICMS, "
    "ROW_NUMBER() OVER (PARTITION BY I.PRD_ID ORDER BY D.DVB_DATEDELIVERY DESC, D.DVB_ID DESC, I.IDB_ID DESC) AS LATEST "
    "%1"
    "INNER JOIN PRODUCT P ON P.PRD_ID = I.PRD_ID "
    "%2) "
    "WHERE LATEST = 1 ORDER BY PRD_ID";

// The left joins keep the company's row even when it has no city or no COUNTER row. With several
// COUNTER rows the result has several lines, and the order by COU_ID puts the lowest id in row 0,
// the one company() reads.
const char* const kCompanySelect =
    "SELECT E.COP_DOC, E.COP_INSESTADUAL, E.COP_NAME, E.COP_FANTASY, E.COP_TELEPHONE1, E.COP_TELEPHONE2, E.COP_EMAIL, "
    "C.CIT_UF, E.COP_ADDRESS, E.COP_NUMBER, E.COP_NEIGHBOR, E.COP_CEP, C.CIT_IBGE, E.COP_INSMUNICIPAL, "
    "E.COP_COMPLETION, E.COP_SUFRAMA, U.COU_NAME, U.COU_CPF, U.COU_CRC, U.COU_DOC, U.COU_CEP, U.COU_ADDRESS, "
    "U.COU_NUMBER, U.COU_COMPLETION, U.COU_NEIGHBOR, U.COU_TELEPHONE1, U.COU_TELEPHONE2, U.COU_EMAIL, "
    "UC.CIT_IBGE AS CITCONT "
    "FROM COMPANY E "
    "LEFT JOIN CITY C ON C.CIT_ID = E.CIT_ID "
    "LEFT JOIN COUNTER U ON U.COP_ID = E.COP_ID "
    "LEFT JOIN CITY UC ON UC.CIT_ID = U.CIT_ID "
    "WHERE E.COP_ID = :COMPANY ORDER BY U.COU_ID";

// Reads an amount whatever type the column came back as: an invalid value gives zero, a Money is
// passed on unchanged, and anything else goes through double and is rounded.
Money M(const DbResult& r, int row, int column)
{
    const QVariant& v = r.value(row, column);
    if (!v.isValid())
        return Money();
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>();
    return Money::fromDoubleRounded(v.toDouble());
}

// Column positions looked up once per result, not once per value.
struct Columns {
    // Held by reference, so the result has to outlive this object.
    const DbResult& r;
    int operator[](const char* name) const
    {
        const int c = r.columnIndex(name);
        // A column missing from the select stops the run with its name instead of letting a
        // negative index reach value().
        if (c < 0)
            throw TivraError(QStringLiteral("coluna %1 ausente").arg(QLatin1String(name)));
        return c;
    }
};

QString S(const DbResult& r, int row, int column)
{
    return r.value(row, column).toString().trimmed();
}

// A state registration without blanks and punctuation.
QString Registration(const QString& text)
{
    // Static, so the pattern is built once. Letters are kept, so a text such as ISENTO stays
    // whole, while 12.345.678-9 becomes 123456789.
    static const QRegularExpression punctuation(QStringLiteral("[\\s().,/-]"));
    return QString(text).remove(punctuation);
}

// A telephone as the layout takes it: its digits, at most eleven.
QString Phone(const QString& text)
{
    // Taking the digits from the right drops a country prefix first: +55 (11) 98765-4321 has
    // thirteen digits and gives 11987654321.
    return DigitsOnly(text).right(11);
}

// Judges by the number of digits alone, 14 for a CNPJ and 11 for a CPF; punctuation does not
// matter and check digits are not verified.
bool IsCnpjOrCpf(const QString& document)
{
    const qsizetype n = DigitsOnly(document).size();
    return n == 14 || n == 11;
}

// The values of one C190: a document's items under one CST, CFOP and rate. PIS and COFINS are
// absent because they are added up for the document only.
struct Group {
    QString cst, cfop;
    Money rate, operation, icmsBase, icms, stBase, st, ipi;
};

// One C100 in the making: the sums over its groups, plus the index of the result row from which
// the document's own columns, the same on each of its rows, are read.
struct Document {
    int row = 0; // its first row
    QList<Group> groups;
    Money goods, discount, freight, expenses, icmsBase, icms, stBase, st, ipi, pis, cofins;
};

// Holds what the steps share: the output file, the bound parameters, the credit total and the
// notes. The steps run once each, in the order GenerateSpedFiscal calls them.
class SpedFiscalWriter
{
public:
    SpedFiscalWriter(DbConnection& connection, const SpedFiscalRequest& request)
        : m_connection(connection), m_request(request), m_file(request.start, request.end)
    {
        // The names match the placeholders in kPurchasesWhere, so the three queries that use it
        // can share this one map.
        m_params = {{QStringLiteral("COMPANY"), request.company},
                    {QStringLiteral("START_DATE"), request.start},
                    {QStringLiteral("END_DATE"), request.end}};
    }

    bool company();
    void suppliers();
    void products();
    void documents();
    void assessment();
    efd::EfdFile::Built write(const QString& path) const { return m_file.write(path); }
    const QStringList& notes() const { return m_notes; }

private:
    DbResult query(const char* sql) const
    {
        // Both texts go in through one arg call, %1 for the FROM part and %2 for the WHERE part. A
        // query may put joins of its own between the two marks, as the product and group selects
        // do.
        return m_connection.query(QString::fromLatin1(sql).arg(QLatin1String(kPurchases), QLatin1String(kPurchasesWhere)), m_params);
    }

    DbConnection& m_connection;
    // A reference to the caller's request, which must live as long as the writer.
    const SpedFiscalRequest& m_request;
    efd::EfdFile m_file;
    QVariantMap m_params;
    // ICMS of the entry CFOPs, summed by documents() and read by assessment().
    Money m_credits;
    // Remarks for the user that do not stop the file, such as a supplier's unusable document.
    QStringList m_notes;
};

// Adds 0000, 0005 and 0100 from a single row, and returns false before adding anything when the
// company is not found. It has its own query with only the COMPANY parameter, as the period plays
// no part here.
bool SpedFiscalWriter::company()
{
    const DbResult c = m_connection.query(QString::fromLatin1(kCompanySelect), {{QStringLiteral("COMPANY"), m_request.company}});
    if (c.isEmpty())
        return false;
    const auto v = [&c](const char* column) { return S(c, 0, c.columnIndex(column)); };

    EfdRecord r0000(QStringLiteral("0000"));
    r0000.set("COD_FIN", qint64(0)).set("NOME", v("COP_NAME")).set("UF", v("CIT_UF"))
        .set("IE", Registration(v("COP_INSESTADUAL"))).set("COD_MUN", v("CIT_IBGE")).set("IM", v("COP_INSMUNICIPAL"))
        .set("SUFRAMA", v("COP_SUFRAMA")).set("IND_PERFIL", m_request.profile).set("IND_ATIV", qint64(1));
    r0000.setDocument("CNPJ", "CPF", v("COP_DOC"));
    m_file.add(r0000);

    // A company without a trade name is reported under its registered name, so FANTASIA is blank
    // only when both are.
    const QString fantasy = v("COP_FANTASY").isEmpty() ? v("COP_NAME") : v("COP_FANTASY");
    EfdRecord r0005(QStringLiteral("0005"));
    r0005.set("FANTASIA", fantasy).set("CEP", v("COP_CEP")).set("END", v("COP_ADDRESS")).set("NUM", v("COP_NUMBER"))
        .set("COMPL", v("COP_COMPLETION")).set("BAIRRO", v("COP_NEIGHBOR")).set("FONE", Phone(v("COP_TELEPHONE1")))
        .set("FAX", Phone(v("COP_TELEPHONE2"))).set("EMAIL", v("COP_EMAIL"));
    m_file.add(r0005);

    EfdRecord r0100(QStringLiteral("0100"));
    r0100.set("NOME", v("COU_NAME")).set("CPF", v("COU_CPF")).set("CRC", v("COU_CRC")).set("CNPJ", v("COU_DOC"))
        .set("CEP", v("COU_CEP")).set("END", v("COU_ADDRESS")).set("NUM", v("COU_NUMBER")).set("COMPL", v("COU_COMPLETION"))
        .set("BAIRRO", v("COU_NEIGHBOR")).set("FONE", Phone(v("COU_TELEPHONE1"))).set("FAX", Phone(v("COU_TELEPHONE2")))
        .set("EMAIL", v("COU_EMAIL")).set("COD_MUN", v("CITCONT"));
    m_file.add(r0100);
    return true;
}

void SpedFiscalWriter::suppliers()
{
    const DbResult s = query(kSuppliersSelect);
    const Columns c{s};
    const int id = c["SUP_ID"], name = c["SUP_NAME"], doc = c["SUP_DOC"], ie = c["SUP_INSESTADUAL"], city = c["CIT_IBGE"],
              suframa = c["SUP_SUFRAMA"], address = c["SUP_ADDRESS"], number = c["SUP_NUMBER"],
              completion = c["SUP_COMPLETION"], neighbor = c["SUP_NEIGHBOR"];
    for (int i = 0; i < s.rowCount(); ++i) {
        EfdRecord r(QStringLiteral("0150"));
        // The participant code is F plus the supplier's id, and documents() builds COD_PART the
        // same way. Change both together, or the C100 records would point to participants that
        // have no 0150.
        r.set("COD_PART", QStringLiteral("F") + S(s, i, id)).set("NOME", S(s, i, name)).set("COD_PAIS", "1058")
            .set("IE", Registration(S(s, i, ie))).set("COD_MUN", S(s, i, city)).set("SUFRAMA", S(s, i, suframa))
            .set("END", S(s, i, address)).set("NUM", S(s, i, number)).set("COMPL", S(s, i, completion))
            .set("BAIRRO", S(s, i, neighbor));
        const QString document = S(s, i, doc);
        // A document of another length, twelve digits for instance, is not handed to setDocument.
        // The supplier's 0150 is still added, because its C100 records refer to it, and the note
        // tells the user what was left blank.
        if (IsCnpjOrCpf(document))
            r.setDocument("CNPJ", "CPF", document);
        else
            m_notes << QStringLiteral("Fornecedor %1 (%2): o documento \"%3\" não é CNPJ nem CPF e ficou em branco.")
                           .arg(S(s, i, id), S(s, i, name), document);
        m_file.add(r);
    }
}

// Adds one 0200 per item code and one 0190 per unit in use. The rows come ordered by PRD_ID, so
// when products 7 and 12 share a barcode used as code, 7 gives the record and 12 is passed over,
// its unit included.
void SpedFiscalWriter::products()
{
    const DbResult p = query(kProductsSelect);
    const Columns c{p};
    const int id = c["PRD_ID"], fiscal = c["PRD_CODFISCAL"], barcode = c["PRD_BARCODE"],
              description = c["PRD_DESCRIPTION"], unit = c["PRD_EMBSALE"], genre = c["PRG_ID"], ncm = c["IDB_NCM"],
              rate = c["IDB_ALIQICMS"];
    // The sets answer whether a code or unit was already seen; unitOrder keeps the units in order
    // of first use, so the 0190 records come out in a stable order, which a QSet would not give.
    QSet<QString> codes, units;
    QStringList unitOrder;
    for (int i = 0; i < p.rowCount(); ++i) {
        // The request chooses between fiscal code and barcode. A product with that column blank
        // falls back to its own id, so COD_ITEM is filled either way.
        QString code = S(p, i, m_request.fiscalCode ? fiscal : barcode);
        if (code.isEmpty())
            code = S(p, i, id);
        if (codes.contains(code))
            continue; // two products under one code: the first one names it
        codes.insert(code);
        // Upper case makes "un" and "UN" one unit. The same text goes into UNID_INV and into the
        // 0190, so the two agree.
        const QString u = S(p, i, unit).toUpper();
        if (!u.isEmpty() && !units.contains(u)) {
            units.insert(u);
            unitOrder << u;
        }
        // Only 1 to 99 are accepted as a genre; a null reads as 0 and, like 100 or more, leaves
        // the field blank.
        const int genreCode = p.value(i, genre).toInt();
        EfdRecord r(QStringLiteral("0200"));
        r.set("COD_ITEM", code).set("DESCR_ITEM", S(p, i, description)).set("COD_BARRA", S(p, i, barcode))
            .set("UNID_INV", u).set("TIPO_ITEM", "00").set("COD_NCM", DigitsOnly(S(p, i, ncm)))
            .set("COD_GEN", genreCode > 0 && genreCode < 100 ? QString::number(genreCode) : QString())
            .set("ALIQ_ICMS", M(p, i, rate));
        m_file.add(r);
    }
    // Every unit of a 0200 has its 0190; the shop keeps no description but the code.
    for (const QString& u : unitOrder) {
        EfdRecord r(QStringLiteral("0190"));
        m_file.add(r.set("UNID", u).set("DESCR", u));
    }
}

// Walks the grouped rows once, collecting each run of rows with the same DVB_ID into a Document,
// then adds its C100 followed by one C190 per group. This relies on the ORDER BY of kGroupsSelect:
// if a document's rows were scattered, it would come out as several C100 records.
void SpedFiscalWriter::documents()
{
    const DbResult g = query(kGroupsSelect);
    const Columns c{g};
    // Looked up before the loop, so a column renamed in the select fails here even when the period
    // has no rows.
    const int dvb = c["DVB_ID"], cst = c["IDB_CST"], cfop = c["CFO_CODE"], rate = c["IDB_ALIQICMS"], goods = c["GOODS"],
              discount = c["DISCOUNT"], freight = c["FREIGHT"], expenses = c["EXPENSES"], icmsBase = c["ICMS_BASE"],
              icms = c["ICMS"], stBase = c["ST_BASE"], st = c["ST"], ipi = c["IPI"], pis = c["PIS"], cofins = c["COFINS"],
              insurance = c["DVB_VALUESEG"], fcpSt = c["DVB_VALUEFCPST"], supplier = c["SUP_ID"], third = c["DVB_THIRD"],
              prepaid = c["DVB_PREPAID"], key = c["DVB_KEYACCESS"], date = c["DVB_DATE"], delivery = c["DVB_DATEDELIVERY"],
              total = c["DVB_VALUETOTGERAL"], model = c["DVB_MODELNFE"], serie = c["DVB_SERIE"], number = c["DVB_NUMBER"],
              parcels = c["PAY_QTDEPARCEL"];

    int i = 0;
    while (i < g.rowCount()) {
        Document d;
        d.row = i;
        const QVariant id = g.value(i, dvb);
        // The inner loop moves the outer index on and stops at the next document's first row; its
        // first pass matches its own id, so the outer loop cannot stall.
        for (; i < g.rowCount() && g.value(i, dvb) == id; ++i) {
            Group k;
            k.cst = S(g, i, cst);
            k.cfop = S(g, i, cfop);
            k.rate = M(g, i, rate);
            k.icmsBase = M(g, i, icmsBase);
            k.icms = M(g, i, icms);
            k.stBase = M(g, i, stBase);
            k.st = M(g, i, st);
            k.ipi = M(g, i, ipi);
            // With goods 100.00, discount 5.00, freight 10.00, expenses 2.00, ST 8.00 and IPI 5.00
            // the operation is 120.00. On the first group, insurance 3.00 and FCP 1.00 raise it to
            // 124.00 and ST to 9.00. The FCP joins k.st only after this sum; adding it earlier
            // would count it twice in the operation.
            k.operation = M(g, i, goods) - M(g, i, discount) + M(g, i, freight) + M(g, i, expenses) + k.st + k.ipi;
            if (i == d.row) {
                // The document's own insurance and substitution FCP count once, on its first group.
                k.operation += M(g, i, insurance) + M(g, i, fcpSt);
                k.st += M(g, i, fcpSt);
            }
            // Summed after the adjustment above, so d.st already holds the FCP and the C100's ST
            // equals the sum of its C190 records.
            d.goods += M(g, i, goods);
            d.discount += M(g, i, discount);
            d.freight += M(g, i, freight);
            d.expenses += M(g, i, expenses);
            d.icmsBase += k.icmsBase;
            d.icms += k.icms;
            d.stBase += k.stBase;
            d.st += k.st;
            d.ipi += k.ipi;
            d.pis += M(g, i, pis);
            d.cofins += M(g, i, cofins);
            d.groups.append(k);
        }

        const int r = d.row;
        // Wraps the building of one document so that an error can be reported with its number and
        // supplier.
        try {
            QString mod = S(g, r, model);
            // A model stored as a single digit gets its leading zero, "1" becoming "01"; "55" or
            // "1B" stay as they are.
            if (mod.size() == 1 && mod.at(0).isDigit())
                mod.prepend(u'0');
            const QString access = DigitsOnly(S(g, r, key));
            EfdRecord c100(QStringLiteral("C100"));
            // Sums come from the groups, but VL_DOC and VL_SEG are the document's own columns,
            // read from its first row. An access key without exactly 44 digits is left blank. No
            // payment row, or one with zero parcels, gives IND_PGTO 0.
            c100.set("IND_OPER", "0").set("IND_EMIT", S(g, r, third) == QLatin1String("T") ? "1" : "0")
                .set("COD_PART", QStringLiteral("F") + S(g, r, supplier)).set("COD_MOD", mod).set("COD_SIT", "00")
                .set("SER", S(g, r, serie)).set("NUM_DOC", S(g, r, number))
                .set("CHV_NFE", access.size() == 44 ? access : QString()).set("DT_DOC", g.value(r, date).toDate())
                .set("DT_E_S", g.value(r, delivery).toDate()).set("VL_DOC", M(g, r, total))
                .set("IND_PGTO", g.value(r, parcels).toInt() == 0 ? "0" : "1").set("VL_DESC", d.discount)
                .set("VL_ABAT_NT", Money()).set("VL_MERC", d.goods)
                .set("IND_FRT", S(g, r, prepaid) == QLatin1String("N") ? "2" : "0").set("VL_FRT", d.freight)
                .set("VL_SEG", M(g, r, insurance)).set("VL_OUT_DA", d.expenses).set("VL_BC_ICMS", d.icmsBase)
                .set("VL_ICMS", d.icms).set("VL_BC_ICMS_ST", d.stBase).set("VL_ICMS_ST", d.st).set("VL_IPI", d.ipi)
                .set("VL_PIS", d.pis).set("VL_COFINS", d.cofins).set("VL_PIS_ST", Money()).set("VL_COFINS_ST", Money());
            (void)c100.line(m_file.version()); // a value that does not fit names its document
            // Added only after line() has laid it out once, so a bad value throws inside this try,
            // while the document is still known.
            m_file.add(c100);
            for (const Group& k : d.groups) {
                EfdRecord c190(QStringLiteral("C190"));
                c190.set("CST_ICMS", k.cst).set("CFOP", k.cfop).set("ALIQ_ICMS", k.rate).set("VL_OPR", k.operation)
                    .set("VL_BC_ICMS", k.icmsBase).set("VL_ICMS", k.icms).set("VL_BC_ICMS_ST", k.stBase)
                    .set("VL_ICMS_ST", k.st).set("VL_RED_BC", Money()).set("VL_IPI", k.ipi);
                (void)c190.line(m_file.version());
                m_file.add(c190);
                // CFOPs starting with 1, 2 or 3 are entries, and only their ICMS counts as credit.
                // With 18.00 under 1102 and 12.00 under 5102 the credit grows by 18.00, although
                // both groups have their C190 and count in the C100.
                if (k.cfop.startsWith(u'1') || k.cfop.startsWith(u'2') || k.cfop.startsWith(u'3'))
                    m_credits += k.icms;
            }
        } catch (const TivraError& e) {
            // Thrown again rather than skipped: one document that cannot be laid out ends the run
            // before any file is written.
            throw TaxFileError(QStringLiteral("Nota %1 do fornecedor %2: %3").arg(S(g, r, number), S(g, r, supplier), e.message()));
        }
    }
}

// The month's assessment of the purchases alone: their ICMS is the period's credit,
// carried forward, with nothing to pay.
void SpedFiscalWriter::assessment()
{
    EfdRecord e100(QStringLiteral("E100"));
    m_file.add(e100.set("DT_INI", m_request.start).set("DT_FIN", m_request.end));
    EfdRecord e110(QStringLiteral("E110"));
    // The field list comes from the file's layout version, so each amount of E110 starts at zero
    // whatever the version. The two credit fields are set afterwards, as the loop would otherwise
    // clear them: a credit of 350.00 shows in both, and the rest stay zero.
    for (const efd::Field& f : efd::FieldsOf(QStringLiteral("E110"), m_file.version()))
        e110.set(f.name, Money());
    e110.set("VL_TOT_CREDITOS", m_credits).set("VL_SLD_CREDOR_TRANSPORTAR", m_credits);
    m_file.add(e110);
    EfdRecord r1010(QStringLiteral("1010"));
    // Answers N to each indicator the version defines for 1010.
    for (const efd::Field& f : efd::FieldsOf(QStringLiteral("1010"), m_file.version()))
        r1010.set(f.name, "N");
    m_file.add(r1010);
}

} // namespace

// Refuses an unusable request before touching the database, then runs the writer's steps and
// returns the path of the written file. Refusals name the field to correct, while a TivraError
// from any step is logged and comes back as a failure.
OutcomeWith<QString> GenerateSpedFiscal(DbConnection& connection, const SpedFiscalRequest& request, const QString& baseFolder)
{
    if (request.company <= 0)
        return Outcome::Refusal(QStringLiteral("COMPANY"), QStringLiteral("Informe a empresa do SPED Fiscal!"));
    if (!request.start.isValid() || !request.end.isValid())
        return Outcome::Refusal(QStringLiteral("START_DATE"), QStringLiteral("O Periodo deve ser preenchido!"));
    if (!request.purchases)
        return Outcome::Refusal(QStringLiteral("PURCHASES"),
                                QStringLiteral("O SPED Fiscal é gerado das entradas do período: marque \"Entrada\"."));
    try {
        // Declared outside the inner try so that the writer outlives it. That try covers
        // construction alone, where a TaxFileError is put down to the period; the same error from
        // a later step is a failure, not a refusal.
        std::unique_ptr<SpedFiscalWriter> writer;
        try {
            writer = std::make_unique<SpedFiscalWriter>(connection, request);
        } catch (const TaxFileError& e) {
            return Outcome::Refusal(QStringLiteral("START_DATE"), e.message());
        }
        if (!writer->company())
            return Outcome::Refusal(QStringLiteral("COMPANY"), QStringLiteral("Empresa não cadastrada!"));
        writer->suppliers();
        writer->products();
        writer->documents();
        writer->assessment();

        // The folder is made only after all records are built, so an error in the data leaves the
        // disk untouched.
        QDir folder(baseFolder);
        if (!folder.mkpath(QStringLiteral("SpedFiscal")) || !folder.cd(QStringLiteral("SpedFiscal")))
            throw TaxFileError(QStringLiteral("não foi possível criar a pasta SpedFiscal em ") + baseFolder);
        const QDate today = QDate::fromString(DateTimeServer(connection, QStringLiteral("D")), QStringLiteral("dd/MM/yyyy"));
        if (!today.isValid())
            throw TaxFileError(QStringLiteral("data do servidor indisponível"));
        // Named by the server's date, not the period: a run on 5 March 2024 gives
        // SpedFiscal05032024.txt, and a second run that day uses the same path.
        const QString path = folder.filePath(QStringLiteral("SpedFiscal") + today.toString(QStringLiteral("ddMMyyyy"))
                                             + QStringLiteral(".txt"));
        writer->write(path);
        // Notes do not withhold the file: they go to the log and to the user, with the path as on
        // a plain success.
        if (!writer->notes().isEmpty()) {
            WriteLogLines(writer->notes());
            return OutcomeWith<QString>(Outcome::Notice(writer->notes().join(QLatin1Char('\n'))), path);
        }
        return OutcomeWith<QString>(Outcome::Success(), path);
    } catch (const TivraError& e) {
        const QString message = QStringLiteral("SPED FISCAL - Erro ao gerar Bloco 0 ") + e.message();
        WriteLog(message);
        return Outcome::Failure(message, e.message());
    }
}
