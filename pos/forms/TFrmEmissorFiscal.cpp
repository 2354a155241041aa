#include "pos/forms/TFrmEmissorFiscal.h"

#include "pos/DeviceActivation.h"
#include "pos/SaleStates.h"
#include "pos/SoftwareHouseSettings.h"
#include "pos/TDmBasicEcf.h"
#include "pos/forms/CounterProgram.h"
#include "pos/forms/TFrmProcessMsgEcf.h"
#include "pos/forms/TFrmSplachCash.h"

#include "core/base/DayLog.h"
#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/forms/OutcomeView.h"
#include "platform/base/ProgramDir.h"
#include "platform/base/TivraError.h"
#include "platform/devices/fiscal/FiscalPrinterState.h"
#include "platform/ui/KeyPreview.h"
#include "platform/ui/PanelStatusBar.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

QPointer<TFrmEmissorFiscal> FrmEmissorFiscal;

namespace {

QLineEdit* edit(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

// What the TEF handlers need of the sale screen.
class SaleTefScreen final : public TefSaleScreen
{
public:
    SaleTefScreen(TFrmEmissorFiscal& screen, TDmBasicEcf& ecf) : m_screen(screen), m_ecf(ecf) {}
    void showProcessMessage(const QString& text) override { ShowProcessMessage(text, false, false); }
    void setProcessLabel(const QString& text) override
    {
        if (TFrmProcessMsgEcf* w = ProcessMessageWindow())
            w->lblMsg->setText(text);
    }
    void processEvents() override { QApplication::processEvents(); }
    void pause(int ms) override { QThread::msleep(ulong(ms)); }
    qint64 clockMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
    int informationBox(const QString& text) override
    {
        MsgInformation(text);
        return mrOk;
    }
    int confirmationBox(const QString& text) override { return MsgConfirm(text) ? mrYes : mrNo; }
    void setStatusText(int panel, const QString& text) override { m_screen.StatusBar1->setPanelText(panel, text); }
    void setScreenEnabled(bool enabled) override { m_screen.setEnabled(enabled); }
    void bringToFront() override { m_screen.raise(); }
    QString totalDiscountText() const override { return m_screen.dbeDescontoTotal->text(); }
    Money saleReceivedValue() const override
    {
        ClientDataSet* s = m_ecf.cdsPointSale;
        return s->Active() && !s->IsEmpty() ? s->FieldByName(QStringLiteral("POS_VLRRECEBIDO"))->asMoney() : Money();
    }
    void applyTefWithdrawal(Money discount, Money change, Money received) override
    {
        ClientDataSet* s = m_ecf.cdsPointSale;
        s->Edit();
        s->FieldByName(QStringLiteral("POS_VALUEDISCOUNT"))->setAsMoney(discount);
        s->FieldByName(QStringLiteral("POS_VLRRTROCO"))->setAsMoney(change);
        s->FieldByName(QStringLiteral("POS_VLRRECEBIDO"))->setAsMoney(received);
        s->Post();
        const Outcome r = m_ecf.ApplySale();
        if (!r.ok())
            throw TivraError(r.text());
    }
    bool activateFiscalPrinter() override
    {
        const Outcome r = ActivateEcf(m_ecf.Devices.AcbrEcf,
                                      EcfActivationFromTerminal(m_ecf.TerminalRow(), {}, m_screen.OperatorLogin));
        return ShowOutcome(&m_screen, r) || r.kind == Outcome::Nothing;
    }

private:
    TFrmEmissorFiscal& m_screen;
    TDmBasicEcf& m_ecf;
};

class SaleKeyHook final : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        QWidget* focused = QApplication::focusWidget();
        QWidget* active = QApplication::activeWindow();
        if (!focused || !active || watched != focused)
            return false;
        if (qobject_cast<QPlainTextEdit*>(focused) || qobject_cast<QTextEdit*>(focused) ||
            qobject_cast<QAbstractItemView*>(focused) || qobject_cast<QMessageBox*>(active))
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Tab)
            return true;
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down) {
            FocusNextControl(active);
        } else if (key == Qt::Key_Up) {
            for (QWidget* w = focused->previousInFocusChain(); w && w != focused; w = w->previousInFocusChain())
                if (w->window() == active && w->isEnabled() && w->isVisible() && (w->focusPolicy() & Qt::TabFocus)) {
                    w->setFocus(Qt::BacktabFocusReason);
                    break;
                }
        }
        return false;
    }
};

} // namespace

std::unique_ptr<QObject> InstallSaleKeyHook()
{
    auto hook = std::make_unique<SaleKeyHook>();
    QApplication::instance()->installEventFilter(hook.get());
    return hook;
}

TFrmEmissorFiscal::TFrmEmissorFiscal(TDmBasicEcf& ecf, TFrmSplachCash& idle, QWidget* parent)
    : QDialog(parent), m_ecf(ecf), m_idle(idle)
{
    setObjectName(QStringLiteral("FrmEmissorFiscal"));
    setWindowTitle(QStringLiteral("Emissor Fiscal"));
    resize(1024, 700);
    pnHeader = new QWidget(this);
    pnHeader->setObjectName(QStringLiteral("pnHeader"));
    pnValue = new QWidget(this);
    pnValue->setObjectName(QStringLiteral("pnValue"));
    rbCodFiscal = new QRadioButton(QStringLiteral("Código"), pnHeader);
    rbCodFiscal->setObjectName(QStringLiteral("rbCodFiscal"));
    rbEan = new QRadioButton(QStringLiteral("Cód. Barras"), pnHeader);
    rbEan->setObjectName(QStringLiteral("rbEan"));
    dbeCodigoProduto = edit(pnHeader, "dbeCodigoProduto");
    dbeQtde = edit(pnHeader, "dbeQtde");
    dbeValorUnitario = edit(pnHeader, "dbeValorUnitario");
    edtCliente = edit(pnHeader, "edtCliente");
    edtLimite = edit(pnHeader, "edtLimite");
    edtDoc = edit(pnHeader, "edtDoc");
    dbeDescontoTotal = edit(pnValue, "dbeDescontoTotal");
    dbeValorRecebido = edit(pnValue, "dbeValorRecebido");
    lblSaldoDevedor = new QLabel(QStringLiteral("Saldo Devedor"), pnValue);
    lblSaldoDevedor->setObjectName(QStringLiteral("lblSaldoDevedor"));
    edtSaldoDevedor = edit(pnValue, "edtSaldoDevedor");
    memTicket = new QPlainTextEdit(this);
    memTicket->setObjectName(QStringLiteral("memTicket"));
    memTicket->setReadOnly(true);
    lblSat = new QLabel(this);
    lblSat->setObjectName(QStringLiteral("lblSat"));
    StatusBar1 = new PanelStatusBar({250, 200, 250, 200}, this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    auto* header = new QGridLayout(pnHeader);
    header->addWidget(rbCodFiscal, 0, 0);
    header->addWidget(rbEan, 0, 1);
    header->addWidget(dbeCodigoProduto, 1, 0, 1, 2);
    header->addWidget(dbeQtde, 2, 0);
    header->addWidget(dbeValorUnitario, 2, 1);
    header->addWidget(edtCliente, 3, 0);
    header->addWidget(edtLimite, 3, 1);
    header->addWidget(edtDoc, 4, 0);
    auto* value = new QGridLayout(pnValue);
    value->addWidget(dbeDescontoTotal, 0, 0);
    value->addWidget(dbeValorRecebido, 0, 1);
    value->addWidget(lblSaldoDevedor, 1, 0);
    value->addWidget(edtSaldoDevedor, 1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pnHeader);
    layout->addWidget(memTicket, 1);
    layout->addWidget(pnValue);
    layout->addWidget(lblSat);
    layout->addWidget(StatusBar1);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    Timer1->setTimerType(Qt::PreciseTimer);
    connect(Timer1, &QTimer::timeout, this, [this] {
        try {
            Timer1Timer();
        } catch (const std::exception& e) {
            WriteLog(QStringLiteral("Erro ao carregar Timer1[ ") + ErrorMessage(e) + QStringLiteral(" ]"));
        }
    });
    FrmEmissorFiscal = this;
    FormCreate();
}

TFrmEmissorFiscal::~TFrmEmissorFiscal()
{
    if (FrmEmissorFiscal == this)
        FrmEmissorFiscal = nullptr;
}

void TFrmEmissorFiscal::FormCreate()
{
    QDialog splash(this);
    splash.setObjectName(QStringLiteral("FrmSplaschEcf"));
    splash.setWindowTitle(QStringLiteral("Emissor Fiscal"));
    auto* text = new QLabel(QStringLiteral("Aguarde Inicializando Emissor Fiscal..."), &splash);
    (new QVBoxLayout(&splash))->addWidget(text);
    try {
        if (m_ecf.HasTerminal()) {
            const QString search = m_ecf.Setting("PST_TYPPESPRODUCT").trimmed();
            if (search == QLatin1String("N"))
                rbCodFiscal->setChecked(true);
            else if (search == QLatin1String("S"))
                rbEan->setChecked(true);
        }
        CurrentSaleId = 0;
        NewSalePending = true;
        for (QLineEdit* e : {edtCliente, edtLimite, edtDoc, dbeCodigoProduto, dbeQtde, dbeValorUnitario,
                             dbeDescontoTotal, dbeValorRecebido})
            e->clear();
        memTicket->clear();
        lblSaldoDevedor->hide();
        edtSaldoDevedor->hide();
        splash.show();
        QApplication::processEvents();
        QApplication::setOverrideCursor(Qt::WaitCursor);

        startDevices();
        if (!CounterTerminated()) {
            cancelPendingCardTransactions();
            m_keyHook = InstallSaleKeyHook();
        }
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao executar Emissor Fiscal [") + ErrorMessage(e) + QStringLiteral("]"));
        if (m_ecf.Devices.AcbrEcf.isActive())
            m_ecf.Devices.AcbrEcf.deactivate();
        TerminateCounter();
    }
    if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

// Releases what an earlier screen left active, then starts the terminal's device: a
// SAT that cannot start ends the program, a fiscal printer that cannot start is
// reported and the counter goes on.
void TFrmEmissorFiscal::startDevices()
{
    FiscalDevices& d = m_ecf.Devices;
    const bool fiscalPrinter = m_ecf.TerminalKind() == QLatin1Char('E');
    if (!fiscalPrinter || !d.AcbrEcf.isActive()) {
        if (d.ACBrPosPrinter1.isActive())
            d.ACBrPosPrinter1.deactivate();
    } else {
        d.AcbrEcf.deactivate();
    }
    lblSat->clear();
    const QVariantMap row = m_ecf.TerminalRow();
    if (!fiscalPrinter && m_ecf.Setting("PST_SATDLL").toInt() > 0) {
        d.AcbrSat.setWaitHook(&DeviceWaitRepaint);
        const Outcome sat = ActivateSat(d.AcbrSat, SatActivationFromTerminal(row, SoftwareHouseSettings::fromIni()));
        if (sat.ok()) {
            lblSat->setText(QStringLiteral(".: SAT INICIALIZADO :."));
            return;
        }
        WriteLog(sat.text());
        MsgError(QStringLiteral("Erro ao ativar equipamento SAT, verique o arquivo de log!"));
        TerminateCounter();
        return;
    }
    if (fiscalPrinter) {
        const Outcome ecf = ActivateEcf(d.AcbrEcf, EcfActivationFromTerminal(row, {}, OperatorLogin));
        if (ecf.ok()) {
            if (d.AcbrEcf.Estado() != FiscalPrinterState::estBloqueada)
                d.AcbrEcf.CorrigeEstadoErro();
        } else {
            ShowOutcome(this, ecf);
        }
    }
}

void TFrmEmissorFiscal::cancelPendingCardTransactions()
{
    ClientDataSet* methods = m_ecf.cdsPaymentxEcf;
    if (!methods->Active())
        methods->Open();
    bool kinds[3] = {false, false, false};
    for (methods->First(); !methods->Eof(); methods->Next()) {
        const int tef = methods->FieldByName(QStringLiteral("PAY_TEF"))->asInteger();
        if ((tef == 1 || tef == 2) && methods->FieldByName(QStringLiteral("PAY_STATUS"))->asString().trimmed() == QLatin1String("A"))
            kinds[tef] = true;
    }
    if (!kinds[1] && !kinds[2])
        return;
    m_tefScreen = std::make_unique<SaleTefScreen>(*this, m_ecf);
    m_tefEvents = std::make_unique<TefSaleEvents>(m_ecf.TerminalKind(), m_ecf.Devices, *m_tefScreen);
    for (int tef : {1, 2}) {
        if (!kinds[tef])
            continue;
        try {
            TefClient client(TefSettings::defaults(tef == 1 ? TefGateway::gpTefDial : TefGateway::gpTefDisc, ProgramDir()),
                             *m_tefEvents);
            client.initialize();
            client.CancelarTransacoesPendentes();
        } catch (const std::exception& e) {
            WriteLog(QStringLiteral("Erro ao executar ACBrTEFD.CancelarTransacoesPendentes[") + ErrorMessage(e) +
                     QStringLiteral("]"));
        }
    }
}

int TFrmEmissorFiscal::RunModal()
{
    if (CounterTerminated())
        return QDialog::Rejected;
    setResult(QDialog::Rejected);
    show();
    QEventLoop loop;
    m_loop = &loop;
    m_done = false;
    if (!CounterTerminated())
        loop.exec();
    m_loop = nullptr;
    // A loop that ended without the screen closing was ended by the program's end
    // (the engine's stop signal).
    if (!m_done)
        TerminateCounter();
    return result();
}

void TFrmEmissorFiscal::done(int r)
{
    setResult(r);
    m_done = true;
    hide();
    if (m_loop)
        m_loop->quit();
}

void TFrmEmissorFiscal::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    StatusBar1->setPanelText(0, QStringLiteral("Operador: ") + OperatorLogin);
    StatusBar1->setPanelText(1, QStringLiteral("Terminal: ") +
                                    QStringLiteral("%1").arg(m_ecf.TerminalNumber(), 5, 10, QLatin1Char('0')));
}

void TFrmEmissorFiscal::closeEvent(QCloseEvent* event)
{
    bool allow = true;
    RunGuarded(this, QStringLiteral("FormCloseQuery"), [&] {
        ClientDataSet* sale = m_ecf.cdsPointSale;
        if (!CounterTerminated() && sale->Active() && !sale->IsEmpty() &&
            sale->FieldByName(QStringLiteral("POS_STATUS"))->asString().trimmed() == QString(QChar(SaleStatus::Open))) {
            MsgWarning(QStringLiteral("Venda em Andamento, para sair Finalize-a!"));
            allow = false;
        }
    });
    if (!allow) {
        event->ignore();
        return;
    }
    if (m_ecf.Setting("PST_MODEL").toInt() > 1 && m_ecf.Devices.AcbrEcf.isActive())
        m_ecf.Devices.AcbrEcf.deactivate();
    event->accept();
    done(QDialog::Accepted);
}

void TFrmEmissorFiscal::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        RunGuarded(this, QStringLiteral("FormKeyDown"), [this] {
            if (!m_ecf.SaleHasItems())
                acSplachCashExecute();
        });
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFrmEmissorFiscal::Timer1Timer()
{
    if (isVisible())
        Timer1->stop();
    else
        Timer1->start();
    acSplachCashExecute();
}

void TFrmEmissorFiscal::acSplachCashExecute()
{
    if (m_ecf.SaleHasItems() || !isVisible())
        return;
    dbeQtde->setEnabled(false);
    Timer1->stop();
    ProductFromIdleScreen = false;
    hide();
    const int answer = m_idle.exec();
    if (answer != QDialog::Accepted || CounterTerminated()) {
        FreeProcessMessage();
        done(QDialog::Rejected);
        return;
    }
    QApplication::processEvents();
    show();
    const QString word = m_idle.CommandWord;
    try {
        dispatch(word);
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro executando [ ") + word + QStringLiteral("]") + ErrorMessage(e));
    }
}

// The item entry, the customer, the search, the buyer's document, the quantity mode,
// the import and TEF administration take over the idle screen's choice once they
// are built; until then the code lands in the code field.
void TFrmEmissorFiscal::dispatch(const QString& word)
{
    const QString code = m_idle.edtValue->toPlainText().trimmed();
    pnHeader->setEnabled(true);
    pnValue->setEnabled(false);
    if (word.isEmpty() && !code.isEmpty()) {
        dbeCodigoProduto->setText(code);
        NewSalePending = true;
        ProductFromIdleScreen = true;
    }
    m_idle.edtValue->clear();
    dbeCodigoProduto->setFocus();
}
