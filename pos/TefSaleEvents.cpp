/*
 * Answers the TEF client's callbacks, with the printer handlers taking one of two paths by
 * terminal kind. With a fiscal printer the command goes to the device, whose own state picks
 * between the coupon and the non-fiscal form. Without one, the commands mostly just move
 * EcfStateForTef, which ACBrTEFDInfoECF later turns into a state letter and a subtotal, so the
 * order of commands decides what the client is told. Command handlers run through guarded and
 * report failure as 0; the question, cancel and confirm handlers let exceptions out.
 */
#include "pos/TefSaleEvents.h"

#include "pos/FiscalDevices.h"

#include "platform/devices/fiscal/FiscalPrinterError.h"
#include "platform/devices/tef/TefAnswer.h"

namespace {

const QString kFooter = QStringLiteral("Velthora Sistema de Gestão");
constexpr int kTearOffSeconds = 3;

} // namespace

// The devices and the screen are held by reference, so both must outlive this object.
TefSaleEvents::TefSaleEvents(QChar terminalKind, FiscalDevices& devices, TefSaleScreen& screen)
    : m_kind(terminalKind), m_devices(devices), m_screen(screen)
{
}

QString TefSaleEvents::StateLetter(quint8 state)
{
    switch (state) {
    case 0: return QStringLiteral("L");
    case 1: return QStringLiteral("V");
    case 2: return QStringLiteral("O");
    case 4: return QStringLiteral("P");
    case 5: return QStringLiteral("R");
    default: return QStringLiteral("O");
    }
}

QString TefSaleEvents::DecimalText(Money value)
{
    // Four fixed decimals guarantee a point that stops the zero stripping: 120.0000 becomes "120."
    // and then "120", never "12"; 29.9000 becomes "29,9".
    QString t = value.toPlain(4);
    while (t.endsWith(QLatin1Char('0')))
        t.chop(1);
    if (t.endsWith(QLatin1Char('.')))
        t.chop(1);
    return t.replace(QLatin1Char('.'), QLatin1Char(','));
}

int TefSaleEvents::guarded(const std::function<void()>& command)
{
    // Catches every exception type, so nothing thrown by a printer or screen call reaches the
    // client; the reason is lost and only the 0 remains.
    try {
        command();
        return 1;
    } catch (...) {
        return 0;
    }
}

int TefSaleEvents::ACBrTEFDExibeMsg(TefMessageOp operation, const QString& text)
{
    // During an administrative run the text goes to the wait window on both terminal kinds, before
    // the kind is tested.
    if (TefAdminRunning)
        m_screen.showProcessMessage(text);
    // Without a fiscal printer no box opens, not even for opmYesNo; the client gets TefNoResult.
    if (!fiscalPrinterTerminal())
        return TefNoResult;
    switch (operation) {
    case TefMessageOp::opmOK: return m_screen.informationBox(text);
    case TefMessageOp::opmYesNo: return m_screen.confirmationBox(text);
    case TefMessageOp::opmExibirMsgOperador:
    case TefMessageOp::opmRemoverMsgOperador:
    case TefMessageOp::opmExibirMsgCliente:
    case TefMessageOp::opmRemoverMsgCliente: m_screen.showProcessMessage(text); return TefNoResult;
    case TefMessageOp::opmDestaqueVia: {
        m_screen.showProcessMessage(text);
        // The deadline is fixed once and the clock read again on each pass, so slow event handling
        // does not lengthen the countdown. Whole-second division shows 2 with 2800 ms left and 0
        // during the last second.
        const qint64 end = m_screen.clockMs() + kTearOffSeconds * 1000;
        for (qint64 now = m_screen.clockMs(); now < end; now = m_screen.clockMs()) {
            m_screen.setProcessLabel(text + QLatin1Char(' ') + QString::number((end - now) / 1000));
            m_screen.processEvents();
            m_screen.pause(200);
        }
        return TefNoResult;
    }
    }
    return TefNoResult;
}

int TefSaleEvents::ACBrTEFDComandaECF(TefEcfOp operation)
{
    if (!fiscalPrinterTerminal()) {
        // Nothing is printed here. Closing a report leaves state 5 just as opening one does, and
        // only opeFechaCupom returns it to 0.
        return guarded([&] {
            switch (operation) {
            case TefEcfOp::opeAbreGerencial:
            case TefEcfOp::opeFechaGerencial:
            case TefEcfOp::opeFechaVinculado: EcfStateForTef = 5; break;
            case TefEcfOp::opeSubTotalizaCupom: EcfStateForTef = 2; break;
            case TefEcfOp::opeFechaCupom: EcfStateForTef = 0; break;
            case TefEcfOp::opePulaLinhas: m_screen.pause(200); break;
            case TefEcfOp::opeCancelaCupom:
            case TefEcfOp::opeImprimePagamentos: break;
            }
        });
    }
    FiscalPrinter& ecf = m_devices.AcbrEcf;
    return guarded([&] {
        // Read once, before the command changes it, and inside guarded so that a failed state
        // query also answers 0.
        const bool nonFiscal = ecf.Estado() == FiscalPrinterState::estNaoFiscal;
        switch (operation) {
        case TefEcfOp::opeAbreGerencial: ecf.AbreRelatorioGerencial(0); break;
        case TefEcfOp::opeFechaGerencial:
        case TefEcfOp::opeFechaVinculado: ecf.FechaRelatorio(); break;
        case TefEcfOp::opePulaLinhas:
            // The paper is fed by the gap between coupons before the cut, so the blade falls below
            // the last printed line.
            ecf.PulaLinhas(ecf.LinhasEntreCupons());
            ecf.CortaPapel(true);
            m_screen.pause(200);
            break;
        case TefEcfOp::opeSubTotalizaCupom:
            if (nonFiscal)
                ecf.SubtotalizaNaoFiscal(Money(), kFooter);
            else
                ecf.SubtotalizaCupom(Money(), kFooter);
            break;
        case TefEcfOp::opeFechaCupom:
            if (nonFiscal)
                ecf.FechaNaoFiscal(kFooter);
            else
                ecf.FechaCupom(kFooter, 0);
            break;
        case TefEcfOp::opeCancelaCupom:
            if (nonFiscal)
                ecf.CancelaNaoFiscal();
            else
                ecf.CancelaCupom();
            break;
        case TefEcfOp::opeImprimePagamentos: break;
        }
    });
}

int TefSaleEvents::ACBrTEFDComandaECFAbreVinculado(const QString& coo, const QString& paymentIndex, Money value)
{
    // There is no linked coupon to open; the voucher text is printed later by
    // ACBrTEFDComandaECFImprimeVia.
    if (!fiscalPrinterTerminal())
        return 1;
    return guarded([&] { m_devices.AcbrEcf.AbreCupomVinculado(coo, paymentIndex, value); });
}

int TefSaleEvents::ACBrTEFDComandaECFPagamento(const QString& paymentIndex, Money value)
{
    if (!fiscalPrinterTerminal())
        return 1;
    FiscalPrinter& ecf = m_devices.AcbrEcf;
    return guarded([&] {
        if (ecf.Estado() == FiscalPrinterState::estNaoFiscal)
            ecf.EfetuaPagamentoNaoFiscal(paymentIndex, value, QString());
        else
            ecf.EfetuaPagamento(paymentIndex, value, QString());
    });
}

int TefSaleEvents::ACBrTEFDComandaECFSubtotaliza(Money discountOrSurcharge)
{
    // State 4 makes ACBrTEFDInfoECF answer "P" and a subtotal of "0" from here on, until another
    // command moves it.
    if (!fiscalPrinterTerminal())
        return guarded([&] { EcfStateForTef = 4; });
    FiscalPrinter& ecf = m_devices.AcbrEcf;
    // The printer takes the component's discount or surcharge: the sale's subtotal is
    // no adjustment.
    return guarded([&] {
        if (ecf.Estado() == FiscalPrinterState::estNaoFiscal)
            ecf.SubtotalizaNaoFiscal(discountOrSurcharge, kFooter);
        else
            ecf.SubtotalizaCupom(discountOrSurcharge, kFooter);
    });
}

int TefSaleEvents::ACBrTEFDComandaECFImprimeVia(TefReportKind kind, int, const QStringList& lines)
{
    if (fiscalPrinterTerminal()) {
        // The lines go into a report that must already be open: the managerial one from
        // opeAbreGerencial, or the linked coupon from ACBrTEFDComandaECFAbreVinculado.
        return guarded([&] {
            if (kind == TefReportKind::trGerencial)
                m_devices.AcbrEcf.LinhaRelatorioGerencial(lines.join(QLatin1Char('\n')), 0);
            else
                m_devices.AcbrEcf.LinhaCupomVinculado(lines.join(QLatin1Char('\n')));
        });
    }
    return guarded([&] {
        ++TefVoucherCount;
        // The three blank lines push the text past the cutter. The list is emptied after the cut
        // so the next copy prints only its own lines.
        TefVouchers << lines << QStringLiteral("  ") << QStringLiteral("  ") << QStringLiteral("  ");
        PosPrinter& printer = m_devices.ACBrPosPrinter1;
        printer.print(TefVouchers.join(QLatin1Char('\n')) + QLatin1Char('\n'), 1);
        printer.cutCounterReceipt();
        TefVouchers.clear();
        m_screen.showProcessMessage(QStringLiteral(" Destaque a ") + QString::number(TefVoucherCount) + QStringLiteral(" Via "));
        // Only the first copy gets the extra wait. The count is not zeroed in this class, so
        // numbering restarts at 1 only when the code sharing it resets it.
        if (TefVoucherCount == 1)
            m_screen.pause(800);
    });
}

QString TefSaleEvents::ACBrTEFDInfoECF(TefEcfQuestion question)
{
    if (!fiscalPrinterTerminal()) {
        switch (question) {
        // In state 4 the subtotal is "0"; in any other state it is the received value of the sale
        // row.
        case TefEcfQuestion::ineSubTotal: return EcfStateForTef == 4 ? QStringLiteral("0") : DecimalText(m_screen.saleReceivedValue());
        case TefEcfQuestion::ineEstadoECF: return StateLetter(EcfStateForTef);
        case TefEcfQuestion::ineTotalAPagar: return QStringLiteral("0");
        }
        return QString();
    }
    FiscalPrinter& ecf = m_devices.AcbrEcf;
    // Only gateways 1 and 2 exist here, so an activation failure always goes back to
    // the client (the "R" answer is for gateways the counter does not use).
    if (!ecf.isActive() && !m_screen.activateFiscalPrinter())
        throw FiscalPrinterError(QStringLiteral("Impressora fiscal não está ativa"));
    switch (question) {
    case TefEcfQuestion::ineSubTotal: {
        // An empty or unreadable discount text counts as zero instead of failing the question.
        const Money discount = Money::parse(m_screen.totalDiscountText()).value_or(Money());
        return DecimalText(ecf.Subtotal() + discount);
    }
    case TefEcfQuestion::ineEstadoECF:
        // "N" is answered only here, since StateLetter has no such case; a state not listed, such
        // as a blocked printer, becomes "O".
        switch (ecf.Estado()) {
        case FiscalPrinterState::estLivre: return QStringLiteral("L");
        case FiscalPrinterState::estVenda: return QStringLiteral("V");
        case FiscalPrinterState::estPagamento: return QStringLiteral("P");
        case FiscalPrinterState::estRelatorio: return QStringLiteral("R");
        case FiscalPrinterState::estNaoFiscal: return QStringLiteral("N");
        default: return QStringLiteral("O");
        }
    case TefEcfQuestion::ineTotalAPagar: return QStringLiteral("0");
    }
    return QString();
}

void TefSaleEvents::ACBrTEFDAguardaResp(const QString& fileName, int, bool&)
{
    const QString text = QStringLiteral("Aguardando: ") + fileName;
    if (!text.isEmpty())
        m_screen.setStatusText(2, text);
    // Lets the window repaint while the client waits. The interrupt flag is left untouched, so
    // this handler never ends the wait.
    m_screen.processEvents();
}

void TefSaleEvents::ACBrTEFDAntesCancelarTransacao(const TefAnswer&)
{
    // Only a terminal with a fiscal printer has a coupon to put back in order.
    if (!fiscalPrinterTerminal())
        return;
    FiscalPrinter& ecf = m_devices.AcbrEcf;
    const FiscalPrinterState state = ecf.Estado();
    // An open coupon is cancelled and an open report closed. The last test compares enum
    // positions, so it depends on the declaration order of FiscalPrinterState: estBloqueada and
    // whatever follows it get the error correction.
    if (state == FiscalPrinterState::estVenda || state == FiscalPrinterState::estPagamento)
        ecf.CancelaCupom();
    else if (state == FiscalPrinterState::estRelatorio)
        ecf.FechaRelatorio();
    else if (int(state) >= int(FiscalPrinterState::estBloqueada))
        ecf.CorrigeEstadoErro();
}

void TefSaleEvents::ACBrTEFDDepoisConfirmarTransacoes(const QList<TefAnswer>& confirmed)
{
    for (const TefAnswer& answer : confirmed) {
        // Answers without a withdrawal leave the sale row alone. Each withdrawal is applied at
        // once, so a throw stops the loop with the earlier ones already stored.
        if (answer.withdrawal() > Money())
            m_screen.applyTefWithdrawal(answer.discount(), answer.withdrawal(), answer.total());
    }
}

void TefSaleEvents::ACBrTEFDBloqueiaMouseTeclado(bool block, bool& handled)
{
    m_screen.setScreenEnabled(!block);
    handled = false;
}

void TefSaleEvents::ACBrTEFDRestauraFocoAplicacao(bool& handled)
{
    m_screen.bringToFront();
    handled = false;
}

// The reported state is dropped; no answer given by this class depends on it.
void TefSaleEvents::ACBrTEFDMudaEstadoReq(const QString&)
{
}
