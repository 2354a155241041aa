/*
 * Takes one stored counter sale through its emission. TransmitSale fixes the sale's ids, opens it,
 * lets the database spread a discount, notes the reversed items and hands over to the SAT or NFC-e
 * branch, which calls back into the shared steps here for vouchers, drawer or cancellation. Those
 * steps read the ids, the left-out set and the export flag that TransmitSale sets, so they belong
 * inside a running call. Trouble the cashier must see is collected in the report's boxes, while
 * lesser trouble goes to the log. A common end then marks the sale for export, unless it was not
 * stored.
 */
#include "pos/SaleEmission.h"

#include "pos/CounterSaleSupport.h"
#include "pos/SaleStates.h"
#include "pos/TDmBasicEcf.h"

#include "core/base/DayLog.h"
#include "core/sql/SqlRoutines.h"
#include "core/system/PosPrinterSetup.h"
#include "platform/base/TivraError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/devices/PaperCutTable.h"
#include "platform/devices/PosPrinter.h"

#include <QDateTime>

namespace {

const QString kReleaseOrderSql = QStringLiteral("UPDATE ORDERSALE SET ODS_EXPORTED = 'N' WHERE ODS_ID = :ODS_ID");
const QString kExportedSql = QStringLiteral(
    "UPDATE POINTSALE SET POS_EXPORTED = 'N' WHERE POS_ID = :POS_ID AND PST_ID = :PST_ID");

} // namespace

bool EmissionReachedEnd(EmissionEnd end)
{
    return end != EmissionEnd::NotStored;
}

bool EmissionPostsFinance(EmissionEnd end)
{
    // The two ends without posting are named, so Unconfirmed and NothingToEmit do post: the sale
    // stands without a document. A value added to EmissionEnd would post too unless it is excluded
    // here.
    return end != EmissionEnd::NotStored && end != EmissionEnd::RefusedCancelled;
}

SaleEmission::SaleEmission(TDmBasicEcf& ecf, SaleEmissionHooks hooks) : m_ecf(ecf), m_hooks(std::move(hooks))
{
}

bool SaleEmission::ItemIncluded(int itemNumber, Money unitValue) const
{
    // Both rows of a cancelled item drop out, for different reasons. With item 3 sold at 10.00 and
    // reversed at -10.00, the reversal fails the value test and the original fails the set lookup.
    // A row at exactly zero is left out as well.
    return unitValue > Money() && !m_leftOut.contains(itemNumber);
}

void SaleEmission::ShowProcessMessage(const QString& text, bool nfceImage)
{
    if (m_hooks.waitMessage)
        m_hooks.waitMessage(text, nfceImage);
}

void SaleEmission::ReopenSale()
{
    m_ecf.OpenSale(m_posId, m_terminalId, m_companyId);
}

// An item number with a reversal row (a negative unit value) was cancelled on the screen.
void SaleEmission::readLeftOutItems()
{
    // The object can transmit several sales, and item numbers of the previous one must not hide
    // items of this one.
    m_leftOut.clear();
    ClientDataSet* items = m_ecf.cdsItemPosSale;
    DataField* number = items->FieldByName(QStringLiteral("IPS_ID"));
    DataField* unit = items->FieldByName(QStringLiteral("IPS_VALUEUNIT"));
    // The whole pass has to finish before ItemIncluded is asked, since a reversal row may come
    // after the row it cancels. The cursor is left at the end, so a later reader must go back to
    // the first row itself.
    for (items->First(); !items->Eof(); items->Next())
        if (countersale::MoneyOf(unit) < Money())
            m_leftOut.insert(number->asInteger());
}

bool SaleEmission::ApplyPosDiscount()
{
    ClientDataSet* sale = m_ecf.cdsPointSale;
    // False covers both "no discount" and "the procedure failed", because the caller only needs to
    // know whether the rows it holds are out of date.
    if (!sale->Active() || sale->IsEmpty() || !(countersale::MoneyOf(sale->FieldByName(QStringLiteral("POS_VALUEDISCOUNT"))) > Money()))
        return false;
    try {
        m_ecf.Connection().execute(QStringLiteral("EXECUTE PROCEDURE SP_UPDDISCOUNTPOSON(:COP_ID, :POS_ID, :PST_ID)"),
                                   {{QStringLiteral("COP_ID"), m_companyId},
                                    {QStringLiteral("POS_ID"), m_posId},
                                    {QStringLiteral("PST_ID"), m_terminalId}});
        return true;
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("ERRO AO EXECUTAR SP_UPDDISCOUNTPOS( ") + ErrorMessage(e) + QStringLiteral(")"));
        return false;
    }
}

void SaleEmission::CutReceiptPaper(PosPrinter& printer)
{
    printer.cutCounterReceipt();
}

void SaleEmission::PrintTefVouchers(SaleEmissionReport& report)
{
    if (!m_hooks.settleTefVouchers)
        return;
    ShowProcessMessage(QStringLiteral("Aguarde Imprimindo Comprovante TEF"), true);
    const Outcome settled = m_hooks.settleTefVouchers();
    ShowProcessMessage(QStringLiteral("Aguarde Finalizando..."), true);
    // Nothing means no voucher was pending, which is not an error and so gives no box.
    if (!settled.ok() && settled.kind != Outcome::Nothing)
        report.boxes << settled;
}

void SaleEmission::OpenSatDrawer(SaleEmissionReport& report)
{
    if (m_ecf.Setting("PST_OPENBOX").trimmed() != QLatin1String("S"))
        return;
    // This branch holds no active printer at this point, so the drawer command gets its own,
    // activated with the terminal's settings.
    PosPrinter drawer;
    const Outcome active = ActivatePosPrinter(drawer, CounterPrinterModel(m_ecf.Setting("PST_SATMODELPRINT").toInt()),
                                              m_ecf.Setting("PST_LINEBUFFER").toInt(), m_ecf.Setting("PST_PORT").trimmed());
    if (!active.ok()) {
        report.boxes << active;
        return;
    }
    try {
        drawer.print(QStringLiteral("<abre_gaveta>1</abre_gaveta>"));
    } catch (const std::exception& e) {
        report.boxes << Outcome::Failure(ErrorMessage(e));
    }
    // Reached after a failed print too, because the catch above only records the box. The port is
    // thus released on both paths.
    drawer.deactivate();
}

bool SaleEmission::CancelRefusedSale(SaleEmissionReport& report, const QString& refusalBox)
{
    ClientDataSet* sale = m_ecf.cdsPointSale;
    // Read before the pending changes are cancelled and the sale is reopened. A sale without an
    // order gives 0 and skips the release.
    const int order = sale->FieldByName(QStringLiteral("ODS_ID"))->asInteger();
    if (order > 0 && !OpenQuery(m_ecf.Connection(), kReleaseOrderSql, {{QStringLiteral("ODS_ID"), order}}))
        WriteLog(QStringLiteral("Erro ao devolver o pedido %1 à retaguarda").arg(order));
    try {
        // Whatever the branch had pending on the sale is dropped first, so that the apply below
        // carries only the change made by the refusal.
        sale->CancelUpdates();
        ReopenSale();
        const Outcome refused = ApplySaleEvent(*sale, SaleEvent::DocumentRefused, QDateTime::currentDateTime());
        if (!refused.ok()) {
            // Drops the unposted edit, so the common end does not find it among the changes it
            // applies.
            sale->Cancel();
            report.boxes << refused;
            return false;
        }
        sale->Post();
        const Outcome applied = m_ecf.ApplySale();
        if (!applied.ok()) {
            report.boxes << Outcome::Failure(QStringLiteral("Erro ao gravar XML de Venda!"), applied.reason);
            return false;
        }
        // Set only once the apply has succeeded. After a failed apply the flag stays false and the
        // common end runs its own UPDATE.
        ExportFlagWritten();
    } catch (const std::exception& e) {
        report.boxes << Outcome::Failure(QStringLiteral("Erro ao gravar XML de Venda!"), ErrorMessage(e));
        return false;
    }
    // The card transactions are dropped only after the cancellation is stored. The early returns
    // above leave them untouched, since the sale is then not cancelled in the database.
    if (m_hooks.dropTefTransactions)
        m_hooks.dropTefTransactions();
    report.boxes << Outcome::Failure(refusalBox);
    return true;
}

void SaleEmission::commonEnd()
{
    if (!m_exportFlagWritten)
        OpenQuery(m_ecf.Connection(), kExportedSql,
                  {{QStringLiteral("POS_ID"), m_posId}, {QStringLiteral("PST_ID"), m_terminalId}});
    try {
        ClientDataSet* sale = m_ecf.cdsPointSale;
        // Picks up changes a branch left unapplied. A failure here is only logged: the document's
        // outcome is already decided and report.end keeps it.
        if (sale->Active() && sale->ChangeCount() > 0) {
            const Outcome applied = m_ecf.ApplySale();
            if (!applied.ok())
                WriteLog(QStringLiteral("Erro ao gravar a venda %1: ").arg(m_posId) + applied.text());
        }
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao gravar a venda %1: ").arg(m_posId) + ErrorMessage(e));
    }
}

SaleEmissionReport SaleEmission::TransmitSale(const SaleToEmit& request)
{
    SaleEmissionReport report;
    m_posId = request.posId;
    // Zero or a negative id falls back to the data module's own terminal, and the company below
    // works alike. With terminalId 0 on terminal 4, the sale is looked up under 4.
    m_terminalId = request.terminalId > 0 ? request.terminalId : m_ecf.TerminalId();
    m_companyId = request.companyId > 0 ? request.companyId : m_ecf.CompanyId();
    m_exportFlagWritten = false;
    ShowProcessMessage(QStringLiteral(" Iniciando Transmissão de Venda "), true);
    try {
        ReopenSale();
        ClientDataSet* sale = m_ecf.cdsPointSale;
        if (sale->IsEmpty())
            throw TivraError(QStringLiteral("Venda [ %1 ] não encontrada").arg(m_posId));
        // The spread changed the items' values: the sale is read again.
        if (sale->FieldByName(QStringLiteral("ODS_ID"))->asInteger() <= 0 && ApplyPosDiscount())
            ReopenSale();
        // Must follow the possible reopening above, so that the set is built from the rows the
        // branch will walk.
        readLeftOutItems();

        if (request.kind == QChar(SaleFlags::EquipmentSat))
            EmitCfeSale(*this, request, report);
        else if (request.kind == QChar(SaleFlags::EquipmentNfce))
            EmitConsumerNfeSale(*this, request, report);
        else
            report.end = EmissionEnd::NothingToEmit;
    } catch (const std::exception& e) {
        // Nothing was sent: the sale stays as it was, not transmitted.
        WriteLog(QStringLiteral("Erro ao transmitir a venda %1: ").arg(m_posId) + ErrorMessage(e));
        report.boxes << Outcome::Failure(QStringLiteral("Erro ao transmitir a venda!"), ErrorMessage(e));
        report.end = EmissionEnd::NotStored;
    }
    // NothingToEmit counts as reached, so a sale on a terminal that emits no document is still
    // marked for export. NotStored skips the step and leaves the sale as it was.
    if (report.reachedEnd())
        commonEnd();
    // Outside the condition, so the wait window also goes away after a failure.
    if (m_hooks.freeWaitMessage)
        m_hooks.freeWaitMessage();
    return report;
}
