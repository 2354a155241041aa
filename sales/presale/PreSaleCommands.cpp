#include "sales/presale/PreSaleCommands.h"

#include "core/base/DayLog.h"
#include "core/base/MessageBox.h"
#include "core/lookups/BusinessLookups.h"
#include "platform/dataset/DisplayFormat.h"
#include "purchasing/TDmOrderBuy.h"
#include "sales/TDmOrderSale.h"
#include "sales/exchange/ExchangeVoucher.h"
#include "sales/presale/CommitHook.h"
#include "sales/presale/PreSalePrinting.h"

namespace {

bool isYes(const DataField* f)
{
    return FieldText(f) == QLatin1String("S");
}

void setAll(ClientDataSet* rows, const char* field, const char* value)
{
    for (rows->First(); !rows->Eof(); rows->Next()) {
        rows->Edit();
        rows->FieldByName(QString::fromLatin1(field))->setAsString(QString::fromLatin1(value));
        rows->Post();
    }
}

QString closedDay(const QDate& day)
{
    return QStringLiteral("Caixa do dia [ ") + DisplayFormat::DateText(day) + QStringLiteral(" ] já fechado!");
}

} // namespace

PreSaleStep DeletePreSale(PreSaleCounter& counter, const SupervisorCheck& authorise)
{
    TDmOrderSale& dm = counter.Sale();
    ClientDataSet* order = dm.cdsOrderSale;
    ClientDataSet* receivables = dm.cdsAccountReceivable;
    const auto o = [order](const char* n) { return order->FieldByName(QString::fromLatin1(n)); };
    const auto a = [receivables](const char* n) { return receivables->FieldByName(QString::fromLatin1(n)); };
    if (counter.Keying())
        return PreSaleStep::refused();
    if (!dm.HasOrder())
        return PreSaleStep::refused(QStringLiteral("btnSearch"));
    try {
        if (isYes(o("TPT_GERFINAN"))) {
            const bool card = dm.cdsOrderSalexPayment->RecordCount() > 0 &&
                              isYes(dm.cdsOrderSalexPayment->FieldByName(QStringLiteral("PAY_CREDITDEBIT")));
            if (!card) {
                const QDate paid = receivables->IsEmpty() ? QDate() : a("ACR_DATEPAYMENT")->asDate();
                if (paid.isValid() && dm.CashDayClosed(paid)) {
                    MsgWarning(closedDay(paid));
                    return PreSaleStep::refused();
                }
                bool settled = false;
                for (receivables->First(); !receivables->Eof(); receivables->Next())
                    settled = settled || !a("ACR_DATEPAYMENT")->isNull();
                receivables->First();
                if (settled) {
                    MsgWarning(QStringLiteral("Pré Venda já baixado no financeiro!"));
                    return PreSaleStep::refused();
                }
            } else if (dm.CashDayClosed(o("ODS_DATE")->asDate())) {
                MsgWarning(closedDay(o("ODS_DATE")->asDate()));
                return PreSaleStep::refused();
            }
        }
        if ((isYes(o("TPT_GERECF")) && !receivables->IsEmpty() && !a("POS_ID")->isNull()) || isYes(o("ODS_EXPORTED"))) {
            MsgWarning(QStringLiteral("Venda já enviada para o PAF-ECF"));
            return PreSaleStep::refused();
        }
        const bool needsSupervisor = isYes(o("TPT_GERFINAN")) || isYes(o("TPT_GERESTOCK"));
        if (needsSupervisor && VerifyLogon(dm.Connection(), counter.User().login) != 1 && !(authorise && authorise()))
            return PreSaleStep::refused();
        if (!MsgConfirm(QStringLiteral("Deseja Excluir esta Pré Venda ?")))
            return PreSaleStep::refused();

        const int voucher = o("ODB_ID")->asInteger();
        const int company = o("COP_ID")->asInteger();
        bool voidVoucher = voucher > 0;
        if (voidVoucher && !ExchangeVoucherExists(dm.Connection(), voucher, company)) {
            MsgWarning(QStringLiteral("Vale troca Nro [ %1 ] não encontrado; a pré venda é cancelada sem ele.").arg(voucher));
            voidVoucher = false;
        }
        order->Edit();
        o("ODS_STATUS")->setAsString(QStringLiteral("I"));
        order->Post();
        setAll(dm.cdsProductxStock, "PRS_STATUS", "I");
        try {
            setAll(receivables, "ACR_STATUS", "I");
        } catch (const std::exception& e) {
            WriteLog(QStringLiteral("Erro ao Inativar Financeiro: ") + QString::fromUtf8(e.what()));
            order->CancelUpdates();
            counter.ClearScreen();
            counter.EndKeying();
            return PreSaleStep::refused();
        }
        // The credit row goes with the pre-sale; the credit sum leaves rows of
        // cancelled sales out.
        setAll(dm.cdsDebitPeople, "ODX_STATUS", "A");
        // The voucher is voided in the deletion's own transaction: both stand or
        // neither does.
        int refused = 0;
        {
            CommitHook hook(dm.dspOrderSale, [&counter, voucher, company, voidVoucher](DbTransaction& tx) {
                if (voidVoucher)
                    counter.Buy().VoidExchangeVoucher(tx, voucher, company);
            });
            refused = order->ApplyUpdates(0);
        }
        if (refused > 0) {
            MsgError(QStringLiteral("Erro ao grava registro"));
            order->CancelUpdates();
            counter.ClearScreen();
            counter.EndKeying();
            return PreSaleStep::refused();
        }
        if (counter.Parameter(QStringLiteral("PRINTPRESALE")) != QLatin1String("1")) {
            try {
                PrintPreSaleReceipt(dm, QStringLiteral("D"), 0, QString());
            } catch (const std::exception& e) {
                WriteLog(QStringLiteral("Erro ao imprimir exclusão Pré Venda [") + QString::fromUtf8(e.what()) +
                         QStringLiteral("]"));
            }
        }
        order->Close();
        MsgInformation(QStringLiteral("Pré venda cancelada com sucesso!!"));
        counter.ClearScreen();
        counter.EndKeying();
        counter.PrintVisible = false;
        return {true, QStringLiteral("edtCodigo")};
    } catch (const std::exception& e) {
        const TivraError* t = dynamic_cast<const TivraError*>(&e);
        MsgError(QStringLiteral("Erro ao excluir pré venda: ") + (t ? t->message() : QString::fromUtf8(e.what())));
        if (order->Active())
            order->CancelUpdates();
        counter.ClearScreen();
        counter.EndKeying();
        return PreSaleStep::refused();
    }
}
