/*
 * Reads and writes one company's label-printer row through the product module's shared dataset,
 * and turns the stored choices into the settings a print uses. Loading and saving both reopen that
 * dataset for the given company first, so neither depends on what it held before. A failed save
 * also clears its pending changes, leaving nothing behind for a later one to send.
 */
#include "purchasing/LabelSettingsStore.h"

#include "core/base/DayLog.h"
#include "platform/base/TivraError.h"
#include "platform/dataset/ClientDataSet.h"
#include "registrations/TDmProduct.h"

#include <algorithm>

namespace {

int intOf(ClientDataSet& ds, const char* name)
{
    return ds.FieldByName(QString::fromLatin1(name))->asInteger();
}

} // namespace

OutcomeWith<StoredLabelSettings> LoadLabelSettings(TDmProduct& products, int companyId)
{
    ClientDataSet& ds = *products.cdsTicketArgox;
    try {
        products.OpenTicketArgox(companyId);
    } catch (const std::exception& e) {
        return Outcome::Failure(QStringLiteral("Erro ao ler configurações de etiqueta"), ErrorMessage(e));
    }
    if (ds.IsEmpty())
        return Outcome::Missing();
    StoredLabelSettings s;
    // Clamping keeps a stored number within the range the cast expects: 9 is read as 5 and -1 as
    // 0.
    s.model = LabelLanguage(std::clamp(intOf(ds, "TTA_MODELPRINT"), 0, 5));
    s.dpi = LabelDpi(std::clamp(intOf(ds, "TTA_DPIPRINT"), 0, 2));
    s.port = ds.FieldByName(QStringLiteral("TTA_PORTPRINT"))->asString();
    s.layout = ShelfLayout(std::clamp(intOf(ds, "TTA_COLPRINT"), 0, 4));
    s.withPrice = intOf(ds, "TTA_PRICE") == 1;
    s.reduced = intOf(ds, "TTA_DESCRED") == 1;
    s.font = intOf(ds, "TTA_FONT") == 2 ? 2 : 1;
    return {Outcome::Success(), s};
}

Outcome SaveLabelSettings(TDmProduct& products, int companyId, const StoredLabelSettings& s)
{
    ClientDataSet& ds = *products.cdsTicketArgox;
    QString refused;
    try {
        products.OpenTicketArgox(companyId);
        // The row just reopened decides between insert and edit, so a company that already has one
        // does not get a second.
        if (ds.IsEmpty())
            ds.Append();
        else
            ds.Edit();
        ds.FieldByName(QStringLiteral("TTA_MODELPRINT"))->setAsInteger(int(s.model));
        ds.FieldByName(QStringLiteral("TTA_DPIPRINT"))->setAsInteger(int(s.dpi));
        ds.FieldByName(QStringLiteral("TTA_COLPRINT"))->setAsInteger(int(s.layout));
        ds.FieldByName(QStringLiteral("TTA_PORTPRINT"))->setAsString(s.port.trimmed().left(50));
        ds.FieldByName(QStringLiteral("COP_ID"))->setAsInteger(companyId);
        ds.FieldByName(QStringLiteral("TTA_PRICE"))->setAsInteger(s.withPrice ? 1 : 0);
        ds.FieldByName(QStringLiteral("TTA_DESCRED"))->setAsInteger(s.reduced ? 1 : 0);
        ds.FieldByName(QStringLiteral("TTA_STATUS"))->setAsString(QStringLiteral("A"));
        ds.FieldByName(QStringLiteral("TTA_FONT"))->setAsInteger(s.font == 1 ? 1 : 2);
        ds.Post();
        // The handler captures a local variable by reference, so it must be removed before this
        // function returns. It keeps the database's message, which ApplyUpdates reports only as a
        // count.
        ds.SetOnReconcileError([&refused](ClientDataSet&, const ReconcileError& e) {
            refused = e.message;
            return ReconcileAction::Abort;
        });
        // With 0 errors tolerated, the first refused row stops the update.
        const int errors = ds.ApplyUpdates(0);
        ds.SetOnReconcileError(nullptr);
        // Throwing here sends a refused row through the same cleanup and log as any other failure.
        if (errors > 0)
            throw TivraError(refused.isEmpty() ? QStringLiteral("gravação recusada pelo banco de dados") : refused);
    } catch (const std::exception& e) {
        // An exception may have skipped the removal above, so the handler is cleared here too.
        ds.SetOnReconcileError(nullptr);
        // An unposted edit is cancelled first; CancelUpdates then drops changes already posted to
        // the dataset but not accepted by the database.
        if (ds.State() != DataSetState::Browse)
            ds.Cancel();
        ds.CancelUpdates();
        const QString reason = ErrorMessage(e);
        WriteLog(QStringLiteral("Erro ao gravar configurações de etiqueta[") + reason + QStringLiteral("]"));
        return Outcome::Failure(QStringLiteral("Erro ao gravar configurações de etiqueta"), reason);
    }
    return Outcome::Success();
}

LabelSettings PrinterSettingsFor(const StoredLabelSettings& stored)
{
    LabelSettings s;
    s.language = stored.model;
    s.dpi = stored.dpi;
    s.port = stored.port;
    s.clearMemory = true;
    if (stored.model == LabelLanguage::Zpl) {
        s.unit = LabelUnit::Millimetres;
        s.marginLeft = 10;
        s.temperature = 10;
    } else if (stored.model == LabelLanguage::Ppla && stored.layout != ShelfLayout::Two) {
        // PPLA with layout Two keeps the default advance.
        s.advance = 600;
    }
    return s;
}
