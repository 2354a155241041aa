/*
 * Turns raw invoice, company and product values into display text, with no state kept between
 * calls. Masked texts go through one helper that trims first, and paired functions use the same
 * test so that a column's heading and its contents agree. Only the supplier reference touches the
 * database, and it falls back to the plain description when the query fails.
 */
#include "invoicing/DriveSaleTexts.h"

#include "core/helpers/StateRegistration.h"
#include "platform/dataset/DisplayFormat.h"
#include "platform/dataset/EditMask.h"
#include "platform/db/DbConnection.h"

#include <exception>

namespace {

QString Masked(const char* mask, const QString& value)
{
    return FormatMaskText(QString::fromLatin1(mask), value.trimmed());
}

} // namespace

QString cdsDriveSalePEO_DOCGetText(const QString& document)
{
    const QString d = document.trimmed();
    if (d.size() == 11)
        return Masked(MaskCpf, d);
    if (d.size() == 14)
        return Masked(MaskCnpj, d);
    return {};
}

QString cdsDriveSalePEO_CEPGetText(const QString& cep)
{
    return Masked(MaskCep, cep);
}

QString cdsDriveSalePEO_TELEPHONE1GetText(const QString& phone)
{
    // The backslash is doubled for C++; the mask itself holds a single one before the closing
    // parenthesis.
    return Masked("(99\\)9999-9999;0;_", phone);
}

QString ItemAggregateGetText(const QVariant& value)
{
    // Null is kept apart from zero: a null aggregate leaves the cell blank, whereas zero is
    // formatted as an amount.
    if (value.isNull() || !value.isValid())
        return {};
    return DisplayFormat::FormatValue(QStringLiteral("#,0.00"), value);
}

QString cdsItemDriveSaleIDS_REPLASTPRICEGetText(const QString& flag)
{
    if (flag.trimmed() == QLatin1String("S"))
        return QStringLiteral("Sim");
    if (flag.trimmed() == QLatin1String("N"))
        return QStringLiteral("Não");
    // An unknown flag is shown as stored, unlike an unknown discount kind below, which gives an
    // empty text.
    return flag;
}

QString cdsItemDriveSalePRD_TYPEDISCOUNTGetText(const QString& kind)
{
    if (kind.trimmed() == QLatin1String("F"))
        return QStringLiteral("R$");
    if (kind.trimmed() == QLatin1String("P"))
        return QStringLiteral("%");
    return {};
}

QString SupplierReferenceText(DbConnection& connection, const QString& showReference, int productId,
                              const QString& description)
{
    // Returns before the query when the setting is off or there is no description to extend, so
    // such rows cost no database access.
    if (showReference.trimmed() != QLatin1String("1") || description.isEmpty())
        return description;
    try {
        // ORDER BY with FIRST 1 keeps the choice stable: among several active suppliers the row
        // with the lowest PDS_ID wins.
        const DbResult r = connection.query(
            QStringLiteral("SELECT FIRST 1 PDS.PDS_IDSUP FROM PRODUCTXSUPPLIER PDS WHERE PDS.PRD_ID = :PRD_ID "
                           "AND PDS.PDS_STATUS = 'A' ORDER BY PDS.PDS_ID"),
            {{QStringLiteral("PRD_ID"), productId}});
        const QString reference = r.isEmpty() ? QString() : r.value(0, 0).toString().trimmed();
        return description + QStringLiteral(" - ") + reference;
    } catch (const std::exception&) {
        // A failed lookup costs only the reference; the item still shows its description.
        return description;
    }
}

QString InvoiceNumberText(qint64 number)
{
    // Pads to nine digits before cutting: 4567 becomes 000004567, then 000.004.567. A longer
    // number loses nothing, as the last group takes all that remains: 1234567890 gives
    // 123.456.7890.
    const QString d = QStringLiteral("%1").arg(number, 9, 10, QLatin1Char('0'));
    return d.left(3) + QLatin1Char('.') + d.mid(3, 3) + QLatin1Char('.') + d.mid(6);
}

QString CompanyAddressText(const QString& address, const QString& number, const QString& neighbour)
{
    return address + QStringLiteral(", ") + number + QStringLiteral(" - ") + neighbour;
}

QString CompanyCityText(const QString& cep, const QString& city, const QString& state)
{
    return QStringLiteral("CEP:") + Masked(MaskCep, cep) + QStringLiteral(" - ") + city + QStringLiteral(" - ") + state;
}

QString PhoneText(const QString& mobile, const QString& telephone, const QString& prefix)
{
    // The prefix is added only together with a number, so it never prints alone.
    if (!mobile.trimmed().isEmpty())
        return prefix + Masked(MaskMobile, mobile);
    if (!telephone.trimmed().isEmpty())
        return prefix + Masked(MaskPhone, telephone);
    return {};
}

QString DocumentByTypeText(int type, const QString& document)
{
    // The type decides here, not the length as in cdsDriveSalePEO_DOCGetText, so a mask is applied
    // whatever the document's size.
    return type != 0 ? Masked(MaskCnpj, document) : Masked(MaskCpf, document);
}

QString StateRegistrationText(int type, const QString& registration, const QString& state)
{
    return type != 0 ? FormatStateRegistration(registration.trimmed(), state.trimmed()) : QStringLiteral("ISENTO");
}

QString RecipientAddressText(const QString& address, const QString& number, const QString& complement)
{
    QString text = address;
    // Each part brings its own separator, so a blank one leaves no trace: RUA A, 10 and SALA 2
    // give "RUA A, Nro: 10 - Comp. SALA 2".
    if (!number.trimmed().isEmpty())
        text += QStringLiteral(", Nro: ") + number.trimmed();
    if (!complement.trimmed().isEmpty())
        text += QStringLiteral(" - Comp. ") + complement.trimmed();
    return text;
}

QString HoursText(const QString& visibleHours, const QString& hours)
{
    // A time with no digits can still hold its colon, so a lone ":" counts as no time.
    if (visibleHours.trimmed() != QLatin1String("1") || hours.trimmed() == QLatin1String(":"))
        return {};
    return hours.trimmed();
}

QString DecimalNfeText(const QString& formatDecimal, Money value)
{
    return DisplayFormat::FormatMoney(formatDecimal.trimmed() == QLatin1String("1") ? QStringLiteral(",0.000")
                                                                                  : QStringLiteral(",0.00"),
                                      value);
}

QString PrepaidText(const QString& prepaid)
{
    return prepaid.trimmed() == QLatin1String("S") ? QStringLiteral("1") : QStringLiteral("0");
}

QString KeyAccessText(const QString& key)
{
    return Masked("0000.0000.0000.0000.0000.0000.0000.0000.0000.0000.0000;0", key);
}

bool SimplesSituation(const QString& regEst)
{
    const QString r = regEst.trimmed();
    return r == QLatin1String("SI") || r == QLatin1String("LR");
}

QString SituationCaption(const QString& regEst)
{
    return SimplesSituation(regEst) ? QStringLiteral("CSOSN") : QStringLiteral("CST");
}

QString SituationText(const QString& regEst, const QString& cst, const QString& csosn)
{
    // CSOSN 102 prints as 0102, while a CST is printed as stored apart from trimming.
    return SimplesSituation(regEst) ? QStringLiteral("0") + csosn.trimmed() : cst.trimmed();
}

QString ProductCodeCaption(const QString& validatedBarcode)
{
    return validatedBarcode.trimmed() == QLatin1String("1") ? QStringLiteral("EAN") : QStringLiteral("CÓDIGO");
}

QString ProductCodeText(const QString& validatedBarcode, const QString& barcode, const QString& fiscalCode)
{
    // Tests the same flag as ProductCodeCaption; change both together, or the codes print under
    // the wrong heading.
    return validatedBarcode.trimmed() == QLatin1String("1") ? barcode : fiscalCode;
}

QString ApproximateTaxText(Money value)
{
    if (value <= Money())
        return {};
    return QStringLiteral("Valor Aprox. dos Tributos: ") + DisplayFormat::FormatMoney(QStringLiteral(",0.00"), value)
         + QStringLiteral(" Fonte IBPT.");
}
