#pragma once
// The sale screen's answers to the TEF client while a card, cheque or
// administrative transaction runs: its thirteen event handlers as one object the
// sale screen owns, with the public state they share with the payment and the
// emission (TefVouchers, TefVoucherCount, EcfStateForTef, TefAdminRunning). On a
// fiscal-printer terminal ('E') they drive the fiscal printer and answer from it; on
// SAT and NFC-e terminals they keep a printer state of their own, answer from it and
// from the sale row, and print each voucher copy at once on the receipt printer.
// The printer-command handlers answer RetornoECF 1, or 0 when their command failed
// (nothing shown). The screen's part (wait window, boxes, status bar, enabling, the
// sale row) is a TefSaleScreen, so the handlers are tested without a window.
// QtCore; UI thread.

#include "platform/devices/tef/TefEvents.h"

#include "platform/base/Money.h"

#include <QChar>
#include <QStringList>

class FiscalDevices;

class TefSaleScreen
{
public:
    virtual ~TefSaleScreen() = default;
    // ShowProcessMessage(text, False), and the wait window's label alone.
    virtual void showProcessMessage(const QString& text) = 0;
    virtual void setProcessLabel(const QString& text) = 0;
    virtual void processEvents() = 0;
    virtual void pause(int ms) = 0;
    virtual qint64 clockMs() const = 0;
    // An information box with OK and a Yes/No confirmation, answering the modal result.
    virtual int informationBox(const QString& text) = 0;
    virtual int confirmationBox(const QString& text) = 0;
    virtual void setStatusText(int panel, const QString& text) = 0;
    virtual void setScreenEnabled(bool enabled) = 0;
    virtual void bringToFront() = 0;
    // The text of the total-discount box (dbeDescontoTotal).
    virtual QString totalDiscountText() const = 0;
    // POS_VLRRECEBIDO of the current sale row.
    virtual Money saleReceivedValue() const = 0;
    // The sale row edited, POS_VALUEDISCOUNT, POS_VLRRTROCO and POS_VLRRECEBIDO set,
    // posted and applied at once; throws when that fails.
    virtual void applyTefWithdrawal(Money discount, Money change, Money received) = 0;
    // ActivateEcf with the start-up settings; false when it failed (box shown).
    virtual bool activateFiscalPrinter() = 0;
};

class TefSaleEvents final : public TefEvents
{
public:
    // `terminalKind` is PST_TYPEEQUIPAMENT: 'E' fiscal printer, anything else none.
    TefSaleEvents(QChar terminalKind, FiscalDevices& devices, TefSaleScreen& screen);

    QStringList TefVouchers;
    int TefVoucherCount = 0;
    // 0 free, 1 sale, 2 subtotalled, 4 payment, 5 report.
    quint8 EcfStateForTef = 0;
    bool TefAdminRunning = false;

    int ACBrTEFDExibeMsg(TefMessageOp operation, const QString& text);
    int ACBrTEFDComandaECF(TefEcfOp operation);
    int ACBrTEFDComandaECFAbreVinculado(const QString& coo, const QString& paymentIndex, Money value);
    int ACBrTEFDComandaECFPagamento(const QString& paymentIndex, Money value);
    int ACBrTEFDComandaECFSubtotaliza(Money discountOrSurcharge);
    int ACBrTEFDComandaECFImprimeVia(TefReportKind kind, int copy, const QStringList& lines);
    QString ACBrTEFDInfoECF(TefEcfQuestion question);
    void ACBrTEFDAguardaResp(const QString& fileName, int secondsLeft, bool& interrupt);
    void ACBrTEFDAntesCancelarTransacao(const TefAnswer& answer);
    void ACBrTEFDDepoisConfirmarTransacoes(const QList<TefAnswer>& confirmed);
    void ACBrTEFDBloqueiaMouseTeclado(bool block, bool& handled);
    void ACBrTEFDRestauraFocoAplicacao(bool& handled);
    void ACBrTEFDMudaEstadoReq(const QString& state);

    // The printer-state letter of EcfStateForTef: L, V, O, P, R, else O.
    static QString StateLetter(quint8 state);
    // An amount as a decimal text without trailing zeros ("120", "29,9").
    static QString DecimalText(Money value);

    int ExibeMsg(TefMessageOp operation, const QString& text) override { return ACBrTEFDExibeMsg(operation, text); }
    int ComandaECF(TefEcfOp operation) override { return ACBrTEFDComandaECF(operation); }
    int ComandaECFAbreVinculado(const QString& coo, const QString& index, Money value) override
    {
        return ACBrTEFDComandaECFAbreVinculado(coo, index, value);
    }
    int ComandaECFPagamento(const QString& index, Money value) override { return ACBrTEFDComandaECFPagamento(index, value); }
    int ComandaECFSubtotaliza(Money adjustment) override { return ACBrTEFDComandaECFSubtotaliza(adjustment); }
    int ComandaECFImprimeVia(TefReportKind kind, int copy, const QStringList& lines) override
    {
        return ACBrTEFDComandaECFImprimeVia(kind, copy, lines);
    }
    QString InfoECF(TefEcfQuestion question) override { return ACBrTEFDInfoECF(question); }
    void AguardaResp(const QString& file, int secondsLeft, bool& interrupt) override
    {
        ACBrTEFDAguardaResp(file, secondsLeft, interrupt);
    }
    void AntesCancelarTransacao(const TefAnswer& answer) override { ACBrTEFDAntesCancelarTransacao(answer); }
    void DepoisConfirmarTransacoes(const QList<TefAnswer>& list) override { ACBrTEFDDepoisConfirmarTransacoes(list); }
    void BloqueiaMouseTeclado(bool block, bool& handled) override { ACBrTEFDBloqueiaMouseTeclado(block, handled); }
    void RestauraFocoAplicacao(bool& handled) override { ACBrTEFDRestauraFocoAplicacao(handled); }
    void MudaEstadoReq(const QString& state) override { ACBrTEFDMudaEstadoReq(state); }

private:
    bool fiscalPrinterTerminal() const { return m_kind == QLatin1Char('E'); }
    // Runs a printer command: 1 when it ended normally, 0 on any error.
    int guarded(const std::function<void()>& command);

    QChar m_kind;
    FiscalDevices& m_devices;
    TefSaleScreen& m_screen;
};
