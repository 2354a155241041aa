/*
 * Fills the dependent header fields of a sales invoice after one of its keys, such as the customer
 * or carrier, has changed. LoadDriveSaleHeader puts the dataset into edit mode, may stop with a
 * question about overdue titles, and then lets loadKey query the row and copy its columns into
 * fields of the same name. A key that finds nothing comes back as Missing with the key's column.
 * Operation and customer can also bring in a payment, which goes through the same loadPayment as a
 * payment chosen directly and sets the first due date.
 */
#include "invoicing/DriveSaleHeader.h"

#include "core/lookups/BusinessLookups.h"
#include "core/lookups/ReadShapes.h"
#include "invoicing/TDmDriveSale.h"
#include "sales/OrderKeyFields.h"
#include "sales/OrderMoney.h"
#include "sales/TDmOrderSale.h"

#include <QStringList>

namespace {

// The company's columns beside the shared shape.
const char* const kCompanyExtras[] = {"COP_INSMUNICIPAL", "COP_CNAEFISCAL", "COP_MODEEMISSION", "COP_REGFED",
                                      "COP_REGEST", "COP_WEBENVIRON", "CET_ID", "TNF_ID", "CITIBGECOMPANY",
                                      "TNF_SERIE", "TNF_TEMPLATE", "CET_NUMBER"};

// The columns added here must match kCompanyExtras, which copies them by name. CIT_IBGE is renamed
// because the customer's city fills a field of that name in the same dataset. The inner joins make
// city and invoice template compulsory: a company without either gives no row. The certificate is
// optional.
QString companySql()
{
    return QStringLiteral("SELECT ") + CompanyForDocumentColumns(u"COP", u"CIT") +
           QStringLiteral(", COP.COP_INSMUNICIPAL, COP.COP_CNAEFISCAL, COP.COP_MODEEMISSION, COP.COP_REGFED, "
                          "COP.COP_REGEST, COP.COP_WEBENVIRON, COP.CET_ID, COP.TNF_ID, CIT.CIT_IBGE AS CITIBGECOMPANY, "
                          "TNF.TNF_SERIE, TNF.TNF_TEMPLATE, CET.CET_NUMBER FROM COMPANY COP "
                          "INNER JOIN CITY CIT ON CIT.CIT_ID = COP.CIT_ID "
                          "INNER JOIN TEMPLATENF TNF ON TNF.TNF_ID = COP.TNF_ID "
                          "LEFT JOIN CERTIFYELETRONIC CET ON CET.CET_ID = COP.CET_ID WHERE COP.COP_ID = :ID");
}

// Limited to type 2 and to the invoice's company, so an operation of another company counts as not
// found.
const char* const kTypeOperationSql =
    "SELECT TPT_DESCRIPTION, TPT_OBS, TPT_GERSINTEG, TPT_GERBOOKFISC, TPT_GERCONT, TPT_GERFINAN, TPT_GERESTOCK, "
    "TPT_FINALITY, TPT_TYPEOPERATION, TPT_FIELDPRICE FROM TYPEOPERATION "
    "WHERE TPT_TYPEOPERATION = 2 AND COP_ID = :COP_ID AND TPT_ID = :ID";
// TPT_DESCRIPTION is left out because it goes into a field of another name, TPT_DESCNF.
const char* const kTypeOperationColumns[] = {"TPT_OBS",       "TPT_GERSINTEG", "TPT_GERBOOKFISC",  "TPT_GERCONT",
                                             "TPT_GERFINAN",  "TPT_GERESTOCK", "TPT_FINALITY",     "TPT_TYPEOPERATION",
                                             "TPT_FIELDPRICE"};

// A payment that is inactive or not marked for output gives no row, even if an invoice already
// refers to it.
const char* const kPaymentSql =
    "SELECT PAY_DESCRIPTION, PAY_QTDEPARCEL, PAY_INTBILLET, PAY_CHECKLIMIT, PAY_PERCJROS FROM PAYMENT "
    "WHERE PAY_STATUS = 'A' AND PAY_OUTPUT = 'S' AND PAY_ID = :ID";

// Salesman and payment are selected by customerSql too but are missing here on purpose of the
// copy: they are taken over only while the invoice has none.
const char* const kCustomerExtras[] = {"PEO_MOBILE", "PEO_COMPLETION", "PEO_INSPRODRURAL", "PEO_OPTSIMPLES",
                                       "PEO_CONSCONT", "CIT_IBGE", "CIT_CODPAIS", "CIT_NAMEPAIS"};

// Salesman and payment are outer joins, so a customer without them is still found; an inactive
// customer, or one without a city, is not.
QString customerSql()
{
    return QStringLiteral("SELECT ") + CustomerForDocumentColumns(u"PEO", u"CIT") +
           QStringLiteral(", PEO.PEO_MOBILE, PEO.PEO_COMPLETION, PEO.PEO_INSPRODRURAL, PEO.PEO_OPTSIMPLES, "
                          "PEO.PEO_CONSCONT, CIT.CIT_IBGE, CIT.CIT_CODPAIS, CIT.CIT_NAMEPAIS, "
                          "SLM.SLM_ID, SLM.SLM_NAME, PAY.PAY_ID FROM PEOPLE PEO "
                          "INNER JOIN CITY CIT ON CIT.CIT_ID = PEO.CIT_ID "
                          "LEFT JOIN SALESMAN SLM ON SLM.SLM_ID = PEO.SLM_ID "
                          "LEFT JOIN PAYMENT PAY ON PAY.PAY_ID = PEO.PAY_ID "
                          "WHERE PEO.PEO_STATUS = 'A' AND PEO.PEO_ID = :ID");
}

const char* const kDeliveryColumns[] = {"PPD_ADDRESS", "PPD_NUMBER",  "PPD_COMP",    "PPD_NEIGHBOR",
                                        "PPD_CEP",     "PPD_TELEPHONE", "CITDELIVERY", "CITUFDELIVERY"};
// %1 takes one of two fixed conditions, by customer or by address. The id itself is still a bound
// parameter.
const char* const kDeliverySql =
    "SELECT PPD.PPD_ID, PPD.PPD_ADDRESS, PPD.PPD_NUMBER, PPD.PPD_COMP, PPD.PPD_NEIGHBOR, PPD.PPD_CEP, PPD.PPD_TELEPHONE, "
    "CIT.CIT_NAME AS CITDELIVERY, CIT.CIT_UF AS CITUFDELIVERY FROM PEOPLEDELIVERY PPD "
    "INNER JOIN PEOPLE PEO ON PEO.PEO_ID = PPD.PEO_ID INNER JOIN CITY CIT ON CIT.CIT_ID = PPD.CIT_ID WHERE %1";

const char* const kCarrierColumns[] = {"TPR_NAME", "TPR_ADDRESS",    "TPR_NUMBER",   "TPR_NEIGHBOR",   "TPR_CEP",
                                       "TPR_TELEPHONE1", "TPR_DOC", "TPR_INSC", "CITTRANSPORT", "CITUFTRANSPORT"};
// The aliases for the city keep it apart from the other cities in the header, and must stay equal
// to the names in kCarrierColumns.
const char* const kCarrierSql =
    "SELECT TPR.TPR_NAME, TPR.TPR_ADDRESS, TPR.TPR_NUMBER, TPR.TPR_NEIGHBOR, TPR.TPR_CEP, TPR.TPR_TELEPHONE1, "
    "TPR.TPR_DOC, TPR.TPR_INSC, CIT.CIT_NAME AS CITTRANSPORT, CIT.CIT_UF AS CITUFTRANSPORT FROM TRANSPORT TPR "
    "INNER JOIN CITY CIT ON CIT.CIT_ID = TPR.CIT_ID WHERE TPR.TPR_ID = :ID";

const char* const kVehicleSql =
    "SELECT VHC.VHC_PLAQUE, CIT.CIT_NAME AS CITVEHICLE, CIT.CIT_UF AS CITUFVEHICLE FROM VEHICLE VHC "
    "INNER JOIN CITY CIT ON CIT.CIT_ID = VHC.CIT_ID WHERE VHC.VHC_ID = :ID";

const char* const kSalesmanSql = "SELECT SLM_NAME FROM SALESMAN WHERE SLM_ID = :ID AND SLM_STATUS = 'A'";

// Short access to the fields of one dataset, which it doesn't own. The returned pointers are used
// unchecked, so the names passed must exist in the dataset.
struct Record {
    ClientDataSet* cds;
    DataField* operator()(const char* name) const { return cds->FieldByName(QString::fromLatin1(name)); }
    DataField* operator()(const QString& name) const { return cds->FieldByName(name); }
    template <std::size_t N>
    void copy(const DbResult& r, const char* const (&names)[N]) const
    {
        // An empty result sets the listed fields to null, so no values of the previous key stay
        // behind. Callers use this by passing DbResult() for an empty key.
        for (const char* n : names)
            (*this)(n)->setValue(r.isEmpty() ? QVariant() : r.value(0, n));
    }
    void copy(const DbResult& r, const QStringList& names) const
    {
        for (const QString& n : names)
            (*this)(n)->setValue(r.isEmpty() ? QVariant() : r.value(0, n));
    }
    bool empty(const char* name) const { return (*this)(name)->isNull() || (*this)(name)->asString().trimmed().isEmpty(); }
};

bool isYes(const DataField* f)
{
    return FieldText(f) == QLatin1String("S");
}

DbResult ask(TDmDriveSale& m, const QString& sql, const QVariantMap& params)
{
    return m.Lookups().query(sql, params);
}

// Expects a filled key; the callers test empty() first.
QVariantMap byId(const DataField* key)
{
    return {{QStringLiteral("ID"), key->asInteger()}};
}

// Clears the five payment fields before looking, so a missing or unusable payment leaves them
// blank. PAY_ID and DVS_ONEVENCTO are not changed in that case. True means that the payment was
// found.
bool loadPayment(TDmDriveSale& m, const Record& f)
{
    for (const char* n : {"PAY_DESCRIPTION", "PAY_QTDEPARCEL", "PAY_INTBILLET", "PAY_CHECKLIMIT", "PAY_PERCJROS"})
        f(n)->clear();
    if (f.empty("PAY_ID"))
        return false;
    const DbResult r = ask(m, QString::fromLatin1(kPaymentSql), byId(f("PAY_ID")));
    if (r.isEmpty())
        return false;
    const int count = r.value(0, "PAY_QTDEPARCEL").toInt();
    f("PAY_DESCRIPTION")->setAsString(PaymentDescriptionText(r.value(0, "PAY_DESCRIPTION").toString(), count));
    f("PAY_QTDEPARCEL")->setAsInteger(count);
    f("PAY_INTBILLET")->setValue(r.value(0, "PAY_INTBILLET"));
    f("PAY_CHECKLIMIT")->setValue(r.value(0, "PAY_CHECKLIMIT"));
    f("PAY_PERCJROS")->setValue(r.value(0, "PAY_PERCJROS"));
    // Any text in FIRSTPAY switches this on; its value isn't looked at.
    const bool firstPay = !m.Parameter(QStringLiteral("FIRSTPAY"), f("COP_ID")->asInteger()).isEmpty();
    f("DVS_ONEVENCTO")->clear();
    // Worked out from the invoice date, the number of instalments and the interval, so DVS_DATE
    // and COP_ID must be set before a payment is loaded.
    f("DVS_ONEVENCTO")->setAsDate(FirstDueDate(f("DVS_DATE")->asDate(), count, r.value(0, "PAY_INTBILLET").toInt(), firstPay));
    return true;
}

// True when the key's own row was found. `arg` has a meaning for two kinds only: for
// TypeOperation, 0 lets the payment be cleared; for Delivery, a value above 0 is a customer id.
bool loadKey(TDmDriveSale& m, DriveSaleKey kind, int arg)
{
    const Record f{m.cdsDriveSale};
    switch (kind) {
    case DriveSaleKey::Company: {
        static const QString sql = companySql();
        // An empty key skips the query and still runs the copies, which then blank the company's
        // fields.
        const DbResult r = f.empty("COP_ID") ? DbResult() : ask(m, sql, byId(f("COP_ID")));
        f.copy(r, CompanyForDocumentFields());
        f.copy(r, kCompanyExtras);
        return !r.isEmpty();
    }
    case DriveSaleKey::TypeOperation: {
        const DbResult r = f.empty("TPT_ID") ? DbResult()
                                             : ask(m, QString::fromLatin1(kTypeOperationSql),
                                                   {{QStringLiteral("ID"), f("TPT_ID")->asInteger()},
                                                    {QStringLiteral("COP_ID"), f("COP_ID")->asInteger()}});
        f("TPT_DESCNF")->setValue(r.isEmpty() ? QVariant() : r.value(0, "TPT_DESCRIPTION"));
        f.copy(r, kTypeOperationColumns);
        if (r.isEmpty())
            return false;
        const QString defaultPayment = m.Parameter(QStringLiteral("PAYMENT"), f("COP_ID")->asInteger()).trimmed();
        // The company's default payment is used when the operation has no receivables and no
        // payment is chosen yet. With PAYMENT "5" and an empty PAY_ID, 5 is set and loaded; "0" or
        // an empty parameter means no default.
        if (FieldText(f("TPT_GERFINAN")) == QLatin1String("N") && f.empty("PAY_ID") && !defaultPayment.isEmpty() &&
            defaultPayment != QLatin1String("0")) {
            f("PAY_ID")->setAsString(defaultPayment);
            // The result is dropped: the operation was found, and that is what the caller asked
            // about.
            loadPayment(m, f);
        } else if (arg == 0) {
            // With `arg` 0 a payment belonging to the previous operation is removed, so that it
            // has to be chosen again. Any other `arg` keeps it.
            for (const char* n : {"PAY_ID", "PAY_DESCRIPTION", "PAY_QTDEPARCEL", "PAY_INTBILLET"})
                f(n)->clear();
        }
        return true;
    }
    case DriveSaleKey::Payment:
        return loadPayment(m, f);
    case DriveSaleKey::Customer: {
        static const QString sql = customerSql();
        const DbResult r = f.empty("PEO_ID") ? DbResult() : ask(m, sql, byId(f("PEO_ID")));
        f.copy(r, CustomerForDocumentFields());
        f.copy(r, kCustomerExtras);
        if (r.isEmpty())
            return false;
        // Fills a gap only: a salesman already on the invoice is kept when the customer changes.
        if (!r.value(0, "SLM_ID").isNull() && f.empty("SLM_ID")) {
            f("SLM_ID")->setValue(r.value(0, "SLM_ID"));
            f("SLM_NAME")->setValue(r.value(0, "SLM_NAME"));
        }
        // Same rule for the payment. Its details and due date follow at once, and a payment that
        // can't be loaded doesn't make the customer count as missing.
        if (!r.value(0, "PAY_ID").isNull() && f.empty("PAY_ID")) {
            f("PAY_ID")->setValue(r.value(0, "PAY_ID"));
            loadPayment(m, f);
        }
        return true;
    }
    case DriveSaleKey::Delivery: {
        // Two ways in: by customer, to suggest an address, or by the PPD_ID already on the
        // invoice.
        const bool ofCustomer = arg > 0;
        if (!ofCustomer && f.empty("PPD_ID")) {
            f.copy(DbResult(), kDeliveryColumns);
            return false;
        }
        const DbResult r =
            ask(m, QString::fromLatin1(kDeliverySql)
                       .arg(ofCustomer ? QStringLiteral("PPD.PEO_ID = :ID") : QStringLiteral("PPD.PPD_ID = :ID")),
                {{QStringLiteral("ID"), ofCustomer ? arg : f("PPD_ID")->asInteger()}});
        // An address is suggested only when the customer has exactly one. With none, or with two
        // or more, there is no clear choice, and the fields are left as they are because this test
        // comes before the copy.
        if (ofCustomer && r.rowCount() != 1)
            return false;
        f.copy(r, kDeliveryColumns);
        // The key was unknown in the search by customer, so it is taken from the row found.
        if (ofCustomer)
            f("PPD_ID")->setValue(r.value(0, "PPD_ID"));
        return !r.isEmpty();
    }
    case DriveSaleKey::Carrier: {
        const DbResult r = f.empty("TPR_ID") ? DbResult() : ask(m, QString::fromLatin1(kCarrierSql), byId(f("TPR_ID")));
        f.copy(r, kCarrierColumns);
        return !r.isEmpty();
    }
    case DriveSaleKey::Vehicle: {
        // Without a key the three vehicle fields keep their contents; a key that finds no row
        // blanks them.
        if (f.empty("VHC_ID"))
            return false;
        const DbResult r = ask(m, QString::fromLatin1(kVehicleSql), byId(f("VHC_ID")));
        for (const char* n : {"VHC_PLAQUE", "CITVEHICLE", "CITUFVEHICLE"})
            f(n)->setValue(r.isEmpty() ? QVariant() : r.value(0, n));
        return !r.isEmpty();
    }
    case DriveSaleKey::Salesman: {
        // Cleared first, so that an inactive or nameless salesman doesn't leave the previous name
        // standing. SLM_ID itself isn't changed.
        f("SLM_NAME")->clear();
        const DbResult r = f.empty("SLM_ID") ? DbResult() : ask(m, QString::fromLatin1(kSalesmanSql), byId(f("SLM_ID")));
        if (r.isEmpty() || r.value(0, 0).toString().trimmed().isEmpty())
            return false;
        f("SLM_NAME")->setValue(r.value(0, 0));
        return true;
    }
    }
    // Reached only by a value that none of the cases handles.
    return false;
}

} // namespace

// Gives the field whose content loadKey uses as the key, so the outcome can point the caller to
// the column concerned. An unhandled kind gives an empty name.
QString DriveSaleKeyColumn(DriveSaleKey kind)
{
    switch (kind) {
    case DriveSaleKey::Company:
        return QStringLiteral("COP_ID");
    case DriveSaleKey::TypeOperation:
        return QStringLiteral("TPT_ID");
    case DriveSaleKey::Payment:
        return QStringLiteral("PAY_ID");
    case DriveSaleKey::Customer:
        return QStringLiteral("PEO_ID");
    case DriveSaleKey::Delivery:
        return QStringLiteral("PPD_ID");
    case DriveSaleKey::Carrier:
        return QStringLiteral("TPR_ID");
    case DriveSaleKey::Vehicle:
        return QStringLiteral("VHC_ID");
    case DriveSaleKey::Salesman:
        return QStringLiteral("SLM_ID");
    }
    return QString();
}

Outcome LoadDriveSaleHeader(TDmDriveSale& m, DriveSaleKey kind, int arg, const Confirmations& answers)
{
    ClientDataSet* sale = m.cdsDriveSale;
    // Must come before loadKey, which writes to the fields.
    if (!m.Editing())
        sale->Edit();
    const QString column = DriveSaleKeyColumn(kind);
    if (kind == DriveSaleKey::Customer) {
        const auto f = [sale](const char* n) { return sale->FieldByName(QString::fromLatin1(n)); };
        // The cheap tests come first and the count in the database last. The warning needs
        // TPT_GERFINAN "S", so the operation has to be loaded before the customer for it to
        // appear. One overdue title is enough.
        if (!f("PEO_ID")->isNull() && !answers.yes(OverdueTitlesQuestion()) &&
            m.Parameter(QStringLiteral("WARNTITLEPAY"), f("COP_ID")->asInteger()) == QLatin1String("1") &&
            isYes(f("TPT_GERFINAN")) && CountOverdueTitles(m.Connection(), f("PEO_ID")->asInteger()) >= 1)
            return Outcome::Question(OverdueTitlesQuestion(), column);
    }
    // The message is left empty; the column alone tells the caller which key found nothing.
    return loadKey(m, kind, arg) ? Outcome::Success() : Outcome::Missing(QString(), column);
}
