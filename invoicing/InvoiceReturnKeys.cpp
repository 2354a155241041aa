/*
 * Adds referenced keys to the invoice's nested dataset, one row at a time. StartReturnKey opens a
 * row in insert, the key is typed or fetched by LoadPurchaseKey, and SaveReturnKey or
 * CancelReturnKey ends the keying. The dataset's own state is the only record that a row is being
 * keyed, so both endings do nothing without one.
 */
#include "invoicing/InvoiceReturnKeys.h"

#include "invoicing/TDmDriveSale.h"
#include "platform/fiscal/AccessKey.h"

namespace {

DataField* field(TDmDriveSale& m, const char* name)
{
    return m.cdsInvoiceReturn->FieldByName(QString::fromLatin1(name));
}

bool keying(const TDmDriveSale& m)
{
    const DataSetState s = m.cdsInvoiceReturn->State();
    return s == DataSetState::Insert || s == DataSetState::Edit;
}

} // namespace

void StartReturnKey(TDmDriveSale& m)
{
    m.cdsInvoiceReturn->Append();
    field(m, "IVR_ID")->setAsInteger(TDmDriveSale::kNewInvoiceKey);
    field(m, "IVR_MODEL")->setAsInteger(1);
    field(m, "MODEL")->setAsString(QStringLiteral("NF-E"));
    field(m, "IVR_STATUS")->setAsString(QStringLiteral("A"));
    field(m, "STATUS")->setAsString(QStringLiteral("Ativo"));
    field(m, "SYS_DATE")->setAsDate(m.ServerDate());
}

Outcome LoadPurchaseKey(TDmDriveSale& m, int purchaseId, int companyId)
{
    if (purchaseId <= 0)
        return Outcome::NothingToDo();
    const int company = companyId > 0 ? companyId : m.Parameter(QStringLiteral("COMPANY")).trimmed().toInt();
    const DbResult r = m.Lookups().query(QStringLiteral("SELECT DVB_KEYACCESS FROM DRIVEBUY WHERE DVB_KEYACCESS IS NOT NULL "
                                                        "AND COP_ID = :COP_ID AND DVB_ID = :DVB_ID"),
                                         {{QStringLiteral("COP_ID"), company}, {QStringLiteral("DVB_ID"), purchaseId}});
    // The query already leaves out NULL keys; this also catches blank ones, before the row is
    // touched.
    if (r.isEmpty() || r.value(0, 0).toString().trimmed().isEmpty())
        return Outcome::Missing(QString(), QStringLiteral("IVR_KEY"));
    // Writing the field needs insert or edit state; a row just started by StartReturnKey is
    // already in insert and is left so.
    if (!keying(m))
        m.cdsInvoiceReturn->Edit();
    field(m, "IVR_KEY")->setAsString(ReturnKeyDigits(r.value(0, 0).toString()));
    return Outcome::Success();
}

QString ReturnKeyDigits(const QString& typed)
{
    QString digits;
    // isDigit also accepts digits of other scripts; the limit of 128 keeps only 0 to 9. "3524-10"
    // becomes "352410".
    for (const QChar c : typed)
        if (c.isDigit() && c.unicode() < 128)
            digits += c;
    return digits;
}

Outcome SaveReturnKey(TDmDriveSale& m)
{
    if (!keying(m))
        return Outcome::NothingToDo();
    const QString key = field(m, "IVR_KEY")->asString().trimmed();
    // The checks depend on this order: 44 characters make left(43) and at(43) valid, and digits
    // alone make digitValue a real digit to compare. A refusal leaves the row in keying, so the
    // key can be corrected.
    if (key.size() != 44)
        return Outcome::Refusal(QStringLiteral("IVR_KEY"), QStringLiteral("A Chave da NF-e deve ter 44 caracteres!"));
    if (ReturnKeyDigits(key) != key)
        return Outcome::Refusal(QStringLiteral("IVR_KEY"), QStringLiteral("A Chave da NF-e deve conter apenas números!"));
    if (AccessKey::checkDigit(key.left(43)) != key.at(43).digitValue())
        return Outcome::Refusal(QStringLiteral("IVR_KEY"),
                                QStringLiteral("A Chave da NF-e é inválida: o dígito verificador não confere!"));
    m.cdsInvoiceReturn->Post();
    return Outcome::Success();
}

void CancelReturnKey(TDmDriveSale& m)
{
    if (keying(m))
        m.cdsInvoiceReturn->Cancel();
}
