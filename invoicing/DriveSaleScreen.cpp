/*
 * Fills the window's state in one pass over the invoice dataset, starting from defaults that
 * already fit a window with no invoice. The access key decides the processing caption and the key
 * field, and together with the number or the status it decides the number field and the delete
 * caption.
 */
#include "invoicing/DriveSaleScreen.h"

#include "invoicing/DriveSaleStates.h"
#include "invoicing/TDmDriveSale.h"
#include "sales/TDmOrderSale.h"

DriveSaleScreenState DriveSaleScreen(const TDmDriveSale& m)
{
    DriveSaleScreenState s;
    const bool hasRecord = m.HasInvoice() || m.Editing();
    s.editing = m.Editing();
    s.nfeCaption = kProcessNfeCaption;
    s.deleteCaption = QStringLiteral("&Excluir");
    // With no invoice there is no row to read, so the defaults go back: processing disabled, key
    // and number hidden, item buttons off.
    if (!hasRecord)
        return s;
    const auto f = [&m](const char* name) { return m.cdsDriveSale->FieldByName(QString::fromLatin1(name)); };
    const bool keyed = !f("DVS_KEYACCESS")->isNull() && !f("DVS_KEYACCESS")->asString().trimmed().isEmpty();
    const QString status = FieldText(f("DVS_STATUS"));
    s.nfeEnabled = !s.editing;
    s.nfeCaption = keyed ? kDanfeCaption : kProcessNfeCaption;
    s.keyVisible = keyed;
    // A number waiting to be processed shows; otherwise the number goes with the key.
    s.numberVisible = f("DVS_NUMBER")->isNull() || keyed ? keyed : true;
    const QString text = DriveSaleStatusText(status);
    s.statusText = text.isEmpty() ? QString() : QStringLiteral("Situação: ") + text;
    // A key alone does not offer cancellation: status W with a key still reads "&Excluir", while P
    // with a key reads "Canc. NF-&E".
    s.deleteCaption = status == QLatin1String("W") || !keyed ? QStringLiteral("&Excluir") : QStringLiteral("Canc. NF-&E");
    const QString environment = FieldText(f("COP_WEBENVIRON"));
    if (environment == QLatin1String("H"))
        s.environmentText = QStringLiteral(" WebServer: HOMOLOGAÇÃO");
    else if (environment == QLatin1String("P"))
        s.environmentText = QStringLiteral(" WebServer: PRODUÇÃO");
    const QString mode = FieldText(f("DVS_MODEEMISSION"));
    if (!mode.isEmpty())
        s.emissionText = QStringLiteral(" Forma de Emissão: ") + mode;
    s.itemButtons = true;
    // One blank field among these five is enough to turn the item buttons off.
    for (const char* key : {"COP_ID", "TPT_ID", "PAY_ID", "SLM_ID", "PEO_ID"})
        s.itemButtons = s.itemButtons && !f(key)->isNull() && !f(key)->asString().trimmed().isEmpty();
    return s;
}
