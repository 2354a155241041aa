/*
 * Resolves the codes typed in an invoice header into the names, addresses and settings stored
 * beside them in the invoice row. LookupHeader reads the code from the current row, runs the query
 * of its kind and copies the result back; a code not found empties those columns, so the details
 * of an earlier code do not stay behind. An operation type reaches further and may add a note, a
 * cost center and a payment. SupplierFromCustomer registers a customer as a supplier, and the note
 * functions add text to the invoice's notes within the column's length.
 */
#include "purchasing/DriveBuyHeader.h"

#include "core/base/DayLog.h"
#include "core/lookups/ReadShapes.h"
#include "purchasing/TDmDriveBuy.h"
#include "registrations/TDmSupplier.h"

#include <QDate>

namespace {

// The aliases passed for the shared columns must match those in the FROM clause. City and template
// are inner joins, so a company lacking either is not found at all; the certificate is optional
// and leaves CET_NUMBER null.
QString companySql()
{
    return QStringLiteral("SELECT ") + CompanyForDocumentColumns(u"COP", u"CIT") +
           QStringLiteral(", COP.COP_CNAEFISCAL, COP.COP_INSMUNICIPAL, COP.COP_MODEEMISSION, COP.COP_REGFED, "
                          "COP.COP_WEBENVIRON, TNF.TNF_SERIE, TNF.TNF_TEMPLATE, CET.CET_NUMBER FROM COMPANY COP "
                          "INNER JOIN CITY CIT ON CIT.CIT_ID = COP.CIT_ID "
                          "INNER JOIN TEMPLATENF TNF ON TNF.TNF_ID = COP.TNF_ID "
                          "LEFT JOIN CERTIFYELETRONIC CET ON CET.CET_ID = COP.CET_ID WHERE COP.COP_ID = :ID");
}

// Restricted to active types with TPT_TYPEOPERATION 1, so the code of another kind of operation is
// treated as unknown.
const char* const kTypeOperationSql =
    "SELECT TPT_DESCRIPTION, TPT_GERSINTEG, TPT_GERBOOKFISC, TPT_GERCONT, TPT_GERFINAN, TPT_GERESTOCK, TPT_FINALITY, "
    "TPT_OBS, OCC_ID FROM TYPEOPERATION WHERE TPT_TYPEOPERATION = 1 AND TPT_STATUS = 'A' AND TPT_ID = :ID";
// Serves both a typed cost center and the default one of an operation type, so an inactive center
// is turned down in both.
const char* const kCostCenterSql =
    "SELECT OCC_DESCRIPTION FROM OPERATIONCOSTCENTER WHERE OCC_STATUS = 'A' AND OCC_ID = :ID";
// loadPayment reads these columns by position, so their order must not change: description, number
// of instalments, days.
const char* const kPaymentSql = "SELECT PAY_DESCRIPTION, PAY_QTDEPARCEL, PAY_INTBILLET FROM PAYMENT WHERE PAY_ID = :ID";
// The rural producer's registration takes precedence over the state one when it is not empty. The
// result keeps the name SUP_INSESTADUAL, because the copy into the invoice goes by column name.
const char* const kSupplierSql =
    "SELECT SUP.SUP_NAME, SUP.SUP_ADDRESS, SUP.SUP_NUMBER, SUP.SUP_CEP, SUP.SUP_TYPE, SUP.SUP_NEIGHBOR, SUP.SUP_DOC, "
    "CAST(CASE WHEN COALESCE(SUP.SUP_INSPRODRURAL, '') <> '' THEN SUP.SUP_INSPRODRURAL ELSE SUP.SUP_INSESTADUAL END "
    "AS VARCHAR(16)) AS SUP_INSESTADUAL, SUP.SUP_TELEPHONE1, CIT.CIT_NAME, CIT.CIT_UF, CIT.CIT_IBGE, SUP.SUP_OPTSIMPLES, "
    "CIT.CIT_CODPAIS, CIT.CIT_NAMEPAIS FROM SUPPLIER SUP INNER JOIN CITY CIT ON CIT.CIT_ID = SUP.CIT_ID "
    "WHERE SUP.SUP_STATUS = 'A' AND SUP.SUP_ID = :ID";
// The city columns are renamed because the invoice row already holds the supplier's city under
// CIT_NAME, CIT_UF and the like; without the aliases the carrier's city would overwrite it.
const char* const kTransportSql =
    "SELECT TPR.TPR_NAME, TPR.TPR_ADDRESS, TPR.TPR_NUMBER, TPR.TPR_NEIGHBOR, TPR.TPR_CEP, TPR.TPR_TELEPHONE1, "
    "CIT.CIT_NAME AS CITTRANSPORT, CIT.CIT_UF AS CITUFTRANSPORT, CIT.CIT_CODPAIS AS CIT_TRCODPAIS, "
    "CIT.CIT_NAMEPAIS AS CIT_TRNAMEPAIS FROM TRANSPORT TPR INNER JOIN CITY CIT ON CIT.CIT_ID = TPR.CIT_ID "
    "WHERE TPR.TPR_ID = :ID";
// No city column is read, yet the inner join still excludes a vehicle without a valid city.
const char* const kVehicleSql =
    "SELECT VHC.VHC_DESCRIPTION, VHC.VHC_PLAQUE FROM VEHICLE VHC INNER JOIN CITY CIT ON CIT.CIT_ID = VHC.CIT_ID "
    "WHERE VHC.VHC_ID = :ID";
const char* const kPeopleSql =
    "SELECT PEO.PEO_NAME, PEO.PEO_FANTASY, PEO.PEO_ADDRESS, PEO.PEO_COMPLETION, PEO.PEO_NUMBER, PEO.PEO_NEIGHBOR, "
    "PEO.PEO_DOC, PEO.PEO_INSESTADUAL, PEO.PEO_NOTE, PEO.PEO_CEP, PEO.PEO_TELEPHONE1, PEO.PEO_TELEPHONE2, PEO.PEO_MOBILE, "
    "PEO.PEO_DATENASC, PEO.PEO_EMAIL, PEO.PEO_TYPE, PEO.CIT_ID FROM PEOPLE PEO INNER JOIN CITY CIT ON CIT.CIT_ID = PEO.CIT_ID "
    "WHERE PEO.PEO_ID = :ID";

struct Record {
    ClientDataSet* cds;
    DataField* operator()(const char* name) const { return cds->FieldByName(QString::fromLatin1(name)); }
    DataField* operator()(const QString& name) const { return cds->FieldByName(name); }
    // Each name must exist both in the query's result and in the dataset. An empty result writes a
    // null value into each of the columns.
    void copy(const DbResult& r, std::initializer_list<const char*> names) const
    {
        for (const char* n : names)
            (*this)(n)->setValue(r.isEmpty() ? QVariant() : r.value(0, n));
    }
};

// A blank code gives an empty result without a query, so callers handle it just like a code that
// was not found. A 0 is not blank and is looked up.
DbResult lookup(TDmDriveBuy& m, const QString& sql, const DataField* code)
{
    if (code->isNull() || code->asString().trimmed().isEmpty())
        return DbResult();
    return m.Lookup(sql, {{QStringLiteral("ID"), code->asInteger()}});
}

// Copies the payment and proposes the first due date. A payment whose description is blank counts
// as not found, though its columns have been copied by then.
bool loadPayment(TDmDriveBuy& m, const Record& f)
{
    const DbResult r = lookup(m, QString::fromLatin1(kPaymentSql), f("PAY_ID"));
    f.copy(r, {"PAY_DESCRIPTION", "PAY_QTDEPARCEL", "PAY_INTBILLET"});
    if (r.isEmpty() || r.value(0, 0).toString().trimmed().isEmpty())
        return false;
    // A due date already present is kept, so choosing another payment does not overwrite what the
    // user typed.
    if (f("DVB_ONEVENCTO")->isNull()) {
        const int count = r.value(0, 1).toInt();
        const int days = r.value(0, 2).toInt();
        QDate due;
        // The number of instalments picks the base date: 0 takes the server's day, 1 the delivery
        // date plus the days, a negative number the issue date. With 3 instalments and 30 days it
        // is the issue date, plus the 30 days if the FIRSTPAY parameter is filled in.
        if (count == 0)
            due = m.ServerDate();
        else if (count == 1)
            due = f("DVB_DATEDELIVERY")->asDate().addDays(days);
        else if (count < 0)
            due = f("DVB_DATE")->asDate();
        else
            due = m.Parameter(QStringLiteral("FIRSTPAY")).isEmpty() ? f("DVB_DATE")->asDate()
                                                                    : f("DVB_DATE")->asDate().addDays(days);
        // A missing base date gives an invalid due date, also after addDays, and the field is then
        // left empty.
        if (due.isValid())
            f("DVB_ONEVENCTO")->setAsDate(due);
    }
    return true;
}

QString notes(TDmDriveBuy& m)
{
    return m.cdsDriveBuy->FieldByName(QStringLiteral("DVB_OBS"))->asString();
}

} // namespace

// The optional arguments each serve one kind: rememberedCompany the company, keepPayment and
// notesCut the operation type. notesCut is set to true when text was lost and otherwise not
// touched, so the caller must start it at false.
bool LookupHeader(TDmDriveBuy& m, HeaderKind kind, bool keepPayment, int rememberedCompany, bool* notesCut)
{
    const Record f{m.cdsDriveBuy};
    switch (kind) {
    case HeaderKind::Company: {
        DataField* code = f("COP_ID");
        // The remembered company is written into the invoice itself and not just used for the
        // query, so it stays there even if the lookup then fails.
        if ((code->isNull() || code->asInteger() == 0) && rememberedCompany > 0)
            code->setAsInteger(rememberedCompany);
        const DbResult r = lookup(m, companySql(), code);
        for (const QString& name : CompanyForDocumentFields())
            f(name)->setValue(r.isEmpty() ? QVariant() : r.value(0, name));
        f.copy(r, {"COP_CNAEFISCAL", "COP_INSMUNICIPAL", "COP_MODEEMISSION", "COP_REGFED", "COP_WEBENVIRON", "TNF_SERIE",
                   "TNF_TEMPLATE", "CET_NUMBER"});
        return !r.isEmpty();
    }
    case HeaderKind::TypeOperation: {
        const DbResult r = lookup(m, QString::fromLatin1(kTypeOperationSql), f("TPT_ID"));
        if (r.isEmpty()) {
            // A failed lookup empties the type's own columns alone; the notes, the cost center and
            // the payment keep their values.
            for (const char* n : {"TPT_DESCNF", "TPT_GERSINTEG", "TPT_GERBOOKFISC", "TPT_GERCONT", "TPT_GERFINAN",
                                  "TPT_GERESTOCK", "TPT_FINALITY", "TPT_OBS"})
                f(n)->clear();
            return false;
        }
        f("TPT_DESCNF")->setValue(r.value(0, "TPT_DESCRIPTION"));
        f.copy(r, {"TPT_GERSINTEG", "TPT_GERBOOKFISC", "TPT_GERCONT", "TPT_GERFINAN", "TPT_GERESTOCK", "TPT_FINALITY",
                   "TPT_OBS"});
        const QString note = r.value(0, "TPT_OBS").toString().trimmed();
        // PrependNote has to stand first in the condition: the other way round, a caller that
        // passes no notesCut would get no note at all.
        if (PrependNote(m, note) && notesCut)
            *notesCut = true;
        // The type's cost center is a default: it does not replace one already chosen, and it is
        // taken if it is active. Code and description are set together, so neither stands without
        // the other.
        if (f("OCC_ID")->isNull() && !r.value(0, "OCC_ID").isNull()) {
            const DbResult occ = m.Lookup(QString::fromLatin1(kCostCenterSql), {{QStringLiteral("ID"), r.value(0, "OCC_ID")}});
            if (!occ.isEmpty()) {
                f("OCC_ID")->setValue(r.value(0, "OCC_ID"));
                f("OCC_DESCRIPTION")->setValue(occ.value(0, 0));
            }
        }
        if (!keepPayment) {
            // An operation with TPT_GERFINAN "N" gets the shop's PAYMENT parameter, and its
            // failure does not fail the lookup. For any other value the payment is emptied, so
            // that it is chosen anew for this operation.
            if (f("TPT_GERFINAN")->asString().trimmed() == QLatin1String("N")) {
                f("PAY_ID")->setValue(m.Parameter(QStringLiteral("PAYMENT")).trimmed().toInt());
                loadPayment(m, f);
            } else {
                for (const char* n : {"PAY_ID", "PAY_DESCRIPTION", "PAY_QTDEPARCEL", "PAY_INTBILLET"})
                    f(n)->clear();
            }
        }
        return true;
    }
    case HeaderKind::Payment:
        return loadPayment(m, f);
    case HeaderKind::Issuer: {
        const DbResult r = lookup(m, QString::fromLatin1(kSupplierSql), f("SUP_ID"));
        f.copy(r, {"SUP_NAME", "SUP_ADDRESS", "SUP_NUMBER", "SUP_CEP", "SUP_TYPE", "SUP_NEIGHBOR", "SUP_DOC",
                   "SUP_INSESTADUAL", "SUP_TELEPHONE1", "CIT_NAME", "CIT_UF", "CIT_IBGE", "SUP_OPTSIMPLES", "CIT_CODPAIS",
                   "CIT_NAMEPAIS"});
        return !r.isEmpty();
    }
    case HeaderKind::Transport: {
        const DbResult r = lookup(m, QString::fromLatin1(kTransportSql), f("TPR_ID"));
        f.copy(r, {"TPR_NAME", "TPR_ADDRESS", "TPR_NUMBER", "TPR_NEIGHBOR", "TPR_CEP", "TPR_TELEPHONE1", "CITTRANSPORT",
                   "CITUFTRANSPORT", "CIT_TRCODPAIS", "CIT_TRNAMEPAIS"});
        return !r.isEmpty();
    }
    case HeaderKind::Vehicle: {
        const DbResult r = lookup(m, QString::fromLatin1(kVehicleSql), f("VHC_ID"));
        f.copy(r, {"VHC_DESCRIPTION", "VHC_PLAQUE"});
        return !r.isEmpty();
    }
    case HeaderKind::CostCenter: {
        const DbResult r = lookup(m, QString::fromLatin1(kCostCenterSql), f("OCC_ID"));
        f("OCC_DESCRIPTION")->setValue(r.isEmpty() ? QVariant() : r.value(0, 0));
        return !r.isEmpty();
    }
    }
    // Reached by a kind that has no case above, which is then treated as not found.
    return false;
}

// Returns the supplier's id, or 0 when there is none. The refusal text is written when the
// registration turns the supplier down, not when the customer is missing, so the caller must pass
// an empty string to tell the two apart.
int SupplierFromCustomer(TDmDriveBuy& m, TDmSupplier& suppliers, int peopleId, const QString& peopleDocument, QString* refusal)
{
    // An active supplier with the same document is reused, so choosing a customer twice does not
    // register it twice.
    const int existing = suppliers.FindActiveByDocument(peopleDocument.trimmed());
    if (existing != 0)
        return existing;
    const DbResult p = m.Lookup(QString::fromLatin1(kPeopleSql), {{QStringLiteral("ID"), peopleId}});
    if (p.isEmpty())
        return 0;
    QVariantMap values{{QStringLiteral("SUP_TYPE"), p.value(0, "PEO_TYPE")},
                       {QStringLiteral("SUP_OPTSIMPLES"), QStringLiteral("N")},
                       {QStringLiteral("CIT_ID"), p.value(0, "CIT_ID")}};
    // These columns carry the same ending in both tables, so PEO_NAME becomes SUP_NAME. Null ones
    // are left out of the map and not passed on as empty values.
    for (const char* column : {"NAME", "FANTASY", "ADDRESS", "COMPLETION", "NUMBER", "NEIGHBOR", "DOC", "INSESTADUAL",
                               "NOTE", "CEP", "TELEPHONE1", "TELEPHONE2", "MOBILE", "DATENASC", "EMAIL"}) {
        const QVariant v = p.value(0, QStringLiteral("PEO_") + QLatin1String(column));
        if (v.isValid() && !v.isNull())
            values.insert(QStringLiteral("SUP_") + QLatin1String(column), v);
    }
    const SupplierInsert added = suppliers.AddSupplier(values);
    if (!added.ok()) {
        WriteLog(QStringLiteral("Erro ao gravar PEOPLE como SUPPLIER: ") + added.error);
        if (refusal)
            *refusal = added.error;
        return 0;
    }
    return added.id;
}

namespace {

// The column cuts what is longer silently; the caller is told instead.
bool storeNotes(TDmDriveBuy& m, const QString& text)
{
    // The end of the text is what gets lost: with PrependNote the tail of the older notes, with
    // AppendNote the tail of the new one.
    m.cdsDriveBuy->FieldByName(QStringLiteral("DVB_OBS"))->setAsString(text.left(kInvoiceNotesLength));
    return text.size() > kInvoiceNotesLength;
}

} // namespace

// A note already contained in the text is not added again, so entering the same operation type
// twice leaves one copy. With notes "B", the text "A" gives "A B". False means that nothing was
// cut, not that a note was added.
bool PrependNote(TDmDriveBuy& m, const QString& text)
{
    const QString current = notes(m);
    if (text.isEmpty() || current.contains(text))
        return false;
    return storeNotes(m, current.isEmpty() ? text : text + QLatin1Char(' ') + current);
}

// Same rules as PrependNote with the new text last: notes "B" and text "A" give "B A".
bool AppendNote(TDmDriveBuy& m, const QString& text)
{
    const QString current = notes(m);
    if (text.isEmpty() || current.contains(text))
        return false;
    return storeNotes(m, current.isEmpty() ? text : current + QLatin1Char(' ') + text);
}
