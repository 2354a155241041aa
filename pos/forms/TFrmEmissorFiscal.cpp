/*
 * Runs the counter's sale screen: products are entered one by one, then discount, received value
 * and payment close the sale. What is typed goes to CounterSale, and the results are shown from
 * the data module's data sets. Two panels mark the stage, pnHeader for items and pnValue for
 * payment, and commands test which boxes can take the focus to know where the sale stands. Between
 * sales the screen hides and the idle window runs; its answer comes back as a command word for
 * dispatch. RunModal keeps one event loop alive throughout.
 */
#include "pos/forms/TFrmEmissorFiscal.h"

#include "pos/DeviceActivation.h"
#include "pos/SaleStates.h"
#include "pos/SoftwareHouseSettings.h"
#include "pos/TDmBasicEcf.h"
#include "pos/forms/CounterProgram.h"
#include "pos/forms/TFrmCancelItem.h"
#include "pos/forms/TFrmDocPeople.h"
#include "pos/forms/TFrmPayment.h"
#include "pos/forms/TFrmProcessMsgEcf.h"
#include "pos/forms/TFrmSearchProductEcf.h"
#include "pos/forms/TFrmSplachCash.h"
#include "pos/forms/TFrmTypeSale.h"

#include "core/base/DayLog.h"
#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/forms/OutcomeView.h"
#include "core/logonforms/TFrmPasswordSup.h"
#include "core/params/SystemParameters.h"
#include "core/searchforms/TFrmSearch.h"
#include "core/search/SearchKinds.h"
#include "core/system/FileHelpers.h"
#include "core/system/PosPrinterSetup.h"
#include "platform/base/IniFile.h"
#include "platform/base/ProgramDir.h"
#include "platform/base/TivraError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DisplayFormat.h"
#include "platform/devices/PaperCutTable.h"
#include "platform/devices/fiscal/FiscalPrinterState.h"
#include "platform/ui/KeyPreview.h"
#include "platform/ui/PanelStatusBar.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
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

// Set by the constructor before FormCreate runs. The destructor clears it if it still names that
// screen, so destroying an older screen does not remove a newer one's entry.
QPointer<TFrmEmissorFiscal> FrmEmissorFiscal;

namespace {

// A count and not a flag, because pauses can nest: two open pauses make 2, the end of the inner
// one leaves 1, and the hook stays off until the outer one ends too.
int g_hookPauses = 0;

QLineEdit* edit(QWidget* parent, const char* name, const char* field = nullptr)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    if (field)
        e->setProperty("field", QString::fromLatin1(field));
    return e;
}

QLineEdit* readOnly(QWidget* parent, const char* name)
{
    QLineEdit* e = edit(parent, name);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    return e;
}

QString amountText(Money value)
{
    return DisplayFormat::FormatMoney(QStringLiteral(",0.00"), value);
}

// Text that cannot be read as an amount becomes zero, the same as an empty box. Callers cannot
// tell a mistyped amount from a zero, so the judgement is left to the CounterSale checks that
// follow.
Money amountOf(const QLineEdit* e)
{
    return Money::parse(e->text().trimmed()).value_or(Money());
}

// What the TEF handlers need of the sale screen.
class SaleTefScreen final : public TefSaleScreen
{
public:
    SaleTefScreen(TFrmEmissorFiscal& screen, TDmBasicEcf& ecf) : m_screen(screen), m_ecf(ecf) {}
    void showProcessMessage(const QString& text) override
    {
        ShowProcessMessage(text, false, m_ecf.TerminalKind() == QLatin1Char('E'));
    }
    void setProcessLabel(const QString& text) override
    {
        if (TFrmProcessMsgEcf* w = ProcessMessageWindow())
            w->lblMsg->setText(text);
    }
    void processEvents() override { QApplication::processEvents(); }
    // Sleeps on the UI thread, so nothing repaints and no key is handled meanwhile; processEvents
    // is the separate call that lets pending events through.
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
    // Writes the three amounts into the sale row, posts the row and then has the module apply it.
    // The function has no return value that could report a failed store, so it throws, and the TEF
    // step does not go on as if the amounts were saved.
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

// Gives the counter its keyboard movement: Enter and Down go to the next control, Up to the
// previous one, and Tab is swallowed. It is installed on the application, so it sees a key before
// the control's own event filter does. Returning false lets the key travel on; the screen's
// handlers then run after the focus has moved and set it where it must be. That is why they call
// setFocus even on the box in which Enter was pressed.
class SaleKeyHook final : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType() || SaleKeyHookPause::Active())
            return false;
        QWidget* focused = QApplication::focusWidget();
        QWidget* active = QApplication::activeWindow();
        // Qt offers an unhandled key press to the parent widgets in turn, and the filter sees each
        // of those deliveries. Acting for the focused widget alone keeps one key from moving the
        // focus several times.
        if (!focused || !active || watched != focused)
            return false;
        // Text areas and lists need Enter and the arrows for themselves, and a message box must
        // keep Enter for its button.
        if (qobject_cast<QPlainTextEdit*>(focused) || qobject_cast<QTextEdit*>(focused) ||
            qobject_cast<QAbstractItemView*>(focused) || qobject_cast<QMessageBox*>(active))
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Tab)
            return true;
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down) {
            FocusNextControl(active);
        } else if (key == Qt::Key_Up) {
            // Walks the focus chain backwards and gives up after one full round when no other
            // control qualifies. The chain also holds labels and hidden or disabled widgets, hence
            // the tests. The Backtab reason is one of the two that eventFilter looks for when the
            // price box loses the focus.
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

// The caller owns the returned hook. Destroying it removes it from the application, so it must be
// kept for as long as the keys should work this way.
std::unique_ptr<QObject> InstallSaleKeyHook()
{
    auto hook = std::make_unique<SaleKeyHook>();
    QApplication::instance()->installEventFilter(hook.get());
    return hook;
}

SaleKeyHookPause::SaleKeyHookPause()
{
    ++g_hookPauses;
}

SaleKeyHookPause::~SaleKeyHookPause()
{
    --g_hookPauses;
}

bool SaleKeyHookPause::Active()
{
    return g_hookPauses > 0;
}

// Creates the controls, the keys and the sale objects, then runs FormCreate, which needs them. The
// quantity and price boxes and pnValue start disabled: F11 or a weighed product opens the
// quantity, an unlocked price opens the price box, and the discount or payment step opens pnValue.
// FormCreate starts devices, so constructing the screen can already end the counter program;
// RunModal checks for that.
TFrmEmissorFiscal::TFrmEmissorFiscal(TDmBasicEcf& ecf, TFrmSplachCash& idle, QWidget* parent)
    : QDialog(parent), m_ecf(ecf), m_idle(idle)
{
    setObjectName(QStringLiteral("FrmEmissorFiscal"));
    setWindowTitle(QStringLiteral("Emissor Fiscal"));
    resize(784, 545);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    pnHeader = new QWidget(this);
    pnHeader->setObjectName(QStringLiteral("pnHeader"));
    pnValue = new QWidget(this);
    pnValue->setObjectName(QStringLiteral("pnValue"));
    dbeCodigoProduto = edit(pnHeader, "dbeCodigoProduto", "PRD_ID");
    dbeCodigoProduto->setToolTip(QStringLiteral("Digite o Código do Produto"));
    rbEan = new QRadioButton(QStringLiteral("EAN"), pnHeader);
    rbEan->setObjectName(QStringLiteral("rbEan"));
    rbCodFiscal = new QRadioButton(QStringLiteral("Código"), pnHeader);
    rbCodFiscal->setObjectName(QStringLiteral("rbCodFiscal"));
    dbeQtde = edit(pnHeader, "dbeQtde", "IPS_QUANTIDY");
    dbeQtde->setToolTip(QStringLiteral("Digite a Quantidade"));
    dbeQtde->setMaxLength(8);
    dbeQtde->setEnabled(false);
    dbeVlrUnit = edit(pnHeader, "dbeVlrUnit", "IPS_VALUEUNIT");
    dbeVlrUnit->setToolTip(QStringLiteral("Digite o Valor Unitário"));
    dbeVlrUnit->setMaxLength(9);
    dbeVlrUnit->setEnabled(false);
    auto* customer = new QGroupBox(QStringLiteral(" Dados do Cliente  "), pnHeader);
    edtCliente = readOnly(customer, "edtCliente");
    edtLimite = readOnly(customer, "edtLimite");
    edtDoc = readOnly(customer, "edtDoc");
    dbeTotItem = readOnly(pnHeader, "dbeTotItem");
    rcSubTotal = readOnly(pnHeader, "rcSubTotal");
    dbeDescription = readOnly(pnHeader, "dbeDescription");
    dbeEmbSale = readOnly(pnHeader, "dbeEmbSale");
    pnValue->setEnabled(false);
    dbeTroco = readOnly(pnValue, "dbeTroco");
    lblSaldoDevedor = new QLabel(QStringLiteral("Saldo Devedor"), pnValue);
    lblSaldoDevedor->setObjectName(QStringLiteral("lblSaldoDevedor"));
    edtSaldoDevedor = readOnly(pnValue, "edtSaldoDevedor");
    dbeVlrRecebido = edit(pnValue, "dbeVlrRecebido", "POS_VLRRECEBIDO");
    // A bar code scanned into it reaches its 13 characters and is refused.
    dbeVlrRecebido->setMaxLength(13);
    dbeDescontoTotal = edit(pnValue, "dbeDescontoTotal", "POS_VALUEDISCOUNT");
    dbeDescontoTotal->setMaxLength(10);
    memTicket = new QPlainTextEdit(this);
    memTicket->setObjectName(QStringLiteral("memTicket"));
    memTicket->setReadOnly(true);
    memTicket->setFocusPolicy(Qt::NoFocus);
    QFont courier(QStringLiteral("Courier New"));
    courier.setStyleHint(QFont::Monospace);
    courier.setBold(true);
    memTicket->setFont(courier);
    lblSat = new QLabel(this);
    lblSat->setObjectName(QStringLiteral("lblSat"));
    StatusBar1 = new PanelStatusBar({250, 200, 150, 184}, this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));

    auto* customerLayout = new QGridLayout(customer);
    customerLayout->addWidget(edtCliente, 0, 0, 1, 2);
    customerLayout->addWidget(edtDoc, 1, 0);
    customerLayout->addWidget(edtLimite, 1, 1);
    auto* header = new QGridLayout(pnHeader);
    header->addWidget(dbeCodigoProduto, 0, 0, 1, 2);
    header->addWidget(rbEan, 0, 2);
    header->addWidget(rbCodFiscal, 0, 3);
    header->addWidget(dbeQtde, 1, 0);
    header->addWidget(dbeVlrUnit, 1, 1);
    header->addWidget(dbeEmbSale, 1, 2);
    header->addWidget(dbeTotItem, 1, 3);
    header->addWidget(dbeDescription, 2, 0, 1, 3);
    header->addWidget(rcSubTotal, 2, 3);
    header->addWidget(customer, 3, 0, 1, 4);
    auto* value = new QGridLayout(pnValue);
    value->addWidget(new QLabel(QStringLiteral("Desconto"), pnValue), 0, 0);
    value->addWidget(dbeDescontoTotal, 0, 1);
    value->addWidget(new QLabel(QStringLiteral("Valor Recebido"), pnValue), 0, 2);
    value->addWidget(dbeVlrRecebido, 0, 3);
    value->addWidget(new QLabel(QStringLiteral("Troco"), pnValue), 1, 0);
    value->addWidget(dbeTroco, 1, 1);
    value->addWidget(lblSaldoDevedor, 1, 2);
    value->addWidget(edtSaldoDevedor, 1, 3);
    auto* legend = new QGridLayout;
    const char* const keys[] = {"F3-Continua a Vender", "F6-Cancela Item", "F7-Desconto", "F8-Finaliza Venda",
                                "F9 - Localiza Produto", "F11 - Qtde Mercadoria"};
    int n = 0;
    for (const char* k : keys) {
        legend->addWidget(new QLabel(QString::fromUtf8(k), this), 0, n++);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pnHeader);
    layout->addWidget(memTicket, 1);
    layout->addWidget(pnValue);
    layout->addLayout(legend);
    layout->addWidget(lblSat);
    layout->addWidget(StatusBar1);
    setTabOrder(dbeCodigoProduto, dbeQtde);
    setTabOrder(dbeQtde, dbeVlrUnit);
    setTabOrder(dbeVlrUnit, rbEan);
    setTabOrder(rbEan, rbCodFiscal);
    setTabOrder(dbeDescontoTotal, dbeVlrRecebido);

    // The action table: a key bound to an action is taken before any control sees it.
    const auto action = [this](QAction*& a, const char* name, const QString& caption, const QKeySequence& key,
                               void (TFrmEmissorFiscal::*handler)()) {
        a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(key);
        if (handler)
            ConnectGuarded(a, &QAction::triggered, this, handler);
    };
    action(acSplachCash, "acSplachCash", QStringLiteral("Ajuda"), QKeySequence(Qt::CTRL | Qt::Key_M),
           &TFrmEmissorFiscal::acSplachCashExecute);
    action(acAlteraCliente, "acAlteraCliente", QStringLiteral("Altera Cliente"), Qt::Key_F2,
           &TFrmEmissorFiscal::acAlteraClienteExecute);
    action(acContinuaVenda, "acContinuaVenda", QStringLiteral("Contina à Vender"), Qt::Key_F3,
           &TFrmEmissorFiscal::acContinuaVendaExecute);
    action(acCancelaItem, "acCancelaItem", QStringLiteral("Cancela Item"), Qt::Key_F6, &TFrmEmissorFiscal::acCancelaItemExecute);
    action(acDesconto, "acDesconto", QStringLiteral("Desconto"), Qt::Key_F7, &TFrmEmissorFiscal::acDescontoExecute);
    action(acFinalizaVenda, "acFinalizaVenda", QStringLiteral("Finaliza Venda"), Qt::Key_F8,
           &TFrmEmissorFiscal::acFinalizaVendaExecute);
    action(acDocPeople, "acDocPeople", QStringLiteral("CPF Consumidor"), Qt::Key_F10, &TFrmEmissorFiscal::acDocPeopleExecute);
    action(acUpdateDate, "acUpdateDate", QStringLiteral("acUpdateDate"), QKeySequence(Qt::CTRL | Qt::Key_D), nullptr);
    action(acImportSale, "acImportSale", QStringLiteral("acImportSale"), QKeySequence(Qt::CTRL | Qt::Key_I),
           &TFrmEmissorFiscal::acImportSaleExecute);
    action(acGaveta, "acGaveta", QStringLiteral("acGaveta"), QKeySequence(), &TFrmEmissorFiscal::acGavetaExecute);
    action(acQtdeItem, "acQtdeItem", QStringLiteral("acQtdeItem"), Qt::Key_F11, &TFrmEmissorFiscal::acQtdeItemExecute);
    new KeyPreview(this, [this](QKeyEvent* key) {
        bool used = false;
        RunGuarded(this, QStringLiteral("FormKeyDown"), [&] { used = FormKeyDown(key); });
        return used;
    });
    for (QWidget* w : {static_cast<QWidget*>(dbeCodigoProduto), static_cast<QWidget*>(dbeQtde),
                       static_cast<QWidget*>(dbeVlrUnit), static_cast<QWidget*>(dbeDescontoTotal),
                       static_cast<QWidget*>(dbeVlrRecebido)})
        w->installEventFilter(this);
    ConnectGuarded(rbCodFiscal, &QRadioButton::clicked, this, &TFrmEmissorFiscal::rbCodFiscalClick);
    ConnectGuarded(rbEan, &QRadioButton::clicked, this, &TFrmEmissorFiscal::rbEanClick);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    Timer1->setTimerType(Qt::PreciseTimer);
    // Caught here because an exception must not leave a slot and run through Qt's event loop. It
    // goes to the log without a message box.
    connect(Timer1, &QTimer::timeout, this, [this] {
        try {
            Timer1Timer();
        } catch (const std::exception& e) {
            WriteLog(QStringLiteral("Erro ao carregar Timer1[ ") + ErrorMessage(e) + QStringLiteral(" ]"));
        }
    });

    // Each object is handed the one before it: the events get the screen, the TEF holder gets the
    // events and the sale gets the TEF holder. FormCreate uses m_sale and m_tef, so it has to come
    // last.
    m_tefScreen = std::make_unique<SaleTefScreen>(*this, m_ecf);
    m_tefEvents = std::make_unique<TefSaleEvents>(m_ecf.TerminalKind(), m_ecf.Devices, *m_tefScreen);
    m_tef = std::make_unique<CounterTef>(*m_tefEvents);
    m_sale = std::make_unique<CounterSale>(m_ecf, *m_tef);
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
    // Puts the screen in its starting state, starts the devices and installs the key hook under a
    // small waiting window. After an exception the fiscal printer is released and the counter
    // ends, so a half started screen is not left open for selling.
    QDialog splash(this);
    splash.setObjectName(QStringLiteral("FrmSplaschEcf"));
    splash.setWindowTitle(QStringLiteral("Emissor Fiscal"));
    auto* text = new QLabel(QStringLiteral("Aguarde Inicializando Emissor Fiscal..."), &splash);
    (new QVBoxLayout(&splash))->addWidget(text);
    try {
        if (m_ecf.HasTerminal()) {
            // N selects the search by code and S the search by EAN. Another value leaves both
            // buttons unchecked, and then dbeCodigoProdutoKeyDown makes no lookup until the
            // operator picks one.
            const QString search = m_ecf.Setting("PST_TYPPESPRODUCT").trimmed();
            if (search == QLatin1String("N"))
                rbCodFiscal->setChecked(true);
            else if (search == QLatin1String("S"))
                rbEan->setChecked(true);
        }
        m_sale->CurrentSaleId = 0;
        m_sale->NewSalePending = true;
        for (QLineEdit* e : {edtCliente, edtLimite, edtDoc, dbeCodigoProduto, dbeQtde, dbeVlrUnit, dbeDescontoTotal,
                             dbeVlrRecebido})
            e->clear();
        memTicket->clear();
        lblSaldoDevedor->hide();
        edtSaldoDevedor->hide();
        splash.show();
        QApplication::processEvents();
        QApplication::setOverrideCursor(Qt::WaitCursor);

        startDevices();
        // startDevices can end the counter without throwing, so its result is read from
        // CounterTerminated.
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
    // Either printer may still be active from before. The fiscal printer is released when this
    // terminal is of kind E and the printer is active; in the other cases it is the receipt
    // printer that gets released.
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
            // A blocked printer is left as it is; in the other states the error correction is run.
            if (d.AcbrEcf.Estado() != FiscalPrinterState::estBloqueada)
                d.AcbrEcf.CorrigeEstadoErro();
        } else {
            ShowOutcome(this, ecf);
        }
    }
}

// Cancels pending card transactions once per gateway and not once per payment method: active
// methods with PAY_TEF 1, 1 and 2 lead to two clients being called. The test for 1 or 2 also keeps
// the index inside kinds, whose entry 0 is unused. Each gateway has its own try, so a failure of
// the first does not keep the second from its turn.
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
    for (int tef : {1, 2}) {
        if (!kinds[tef])
            continue;
        try {
            TefClient& client = m_tef->Client(TefGatewayOf(tef));
            client.initialize();
            client.CancelarTransacoesPendentes();
        } catch (const std::exception& e) {
            WriteLog(QStringLiteral("Erro ao executar ACBrTEFD.CancelarTransacoesPendentes[") + ErrorMessage(e) +
                     QStringLiteral("]"));
        }
    }
}

// Takes the place of exec(). A QDialog ends its exec loop when it is hidden, and this screen hides
// itself whenever the idle window runs, so it needs a loop that a hide does not end. Returns
// Rejected at once if the counter ended during construction.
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
    // The loop lives on this stack frame and done() tests the pointer, so the pointer must not
    // outlive the loop.
    m_loop = nullptr;
    // A loop that ended without the screen closing was ended by the program's end
    // (the engine's stop signal).
    if (!m_done)
        TerminateCounter();
    return result();
}

// Replaces QDialog's version without calling it: the result is set, the window hidden and
// RunModal's loop told to stop. m_done tells RunModal that the screen closed itself, and keeps
// dbeVlrRecebidoKeyDown from going back to the payment step.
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

// Refuses to close while the sale row has the open status, unless the counter is already ending.
// Otherwise it releases an active fiscal printer when PST_MODEL is above 1 and goes through
// done(), which ends RunModal; accepting the event alone would hide the window and leave the loop
// running.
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

// Esc must not reach QDialog, which would close the screen through reject(). Here it leads to the
// idle window, and it does nothing once the sale has items.
void TFrmEmissorFiscal::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        RunGuarded(this, QStringLiteral("FormKeyDown"), [this] {
            if (!m_ecf.SaleHasItems())
                acSplachCashExecute();
        });
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return; // never the dialog's own default button
    QDialog::keyPressEvent(event);
}

// Compares the whole key combination, so Shift+F8 does not count as F8. A match is reported as
// used and goes no further. F9 is not in this table; eventFilter handles it in the product box.
bool TFrmEmissorFiscal::FormKeyDown(QKeyEvent* key)
{
    const QKeySequence pressed(key->keyCombination());
    for (QAction* a : {acSplachCash, acAlteraCliente, acContinuaVenda, acCancelaItem, acDesconto, acFinalizaVenda,
                       acDocPeople, acUpdateDate, acImportSale, acQtdeItem})
        if (!a->shortcut().isEmpty() && a->shortcut() == pressed) {
            a->trigger();
            return true;
        }
    return false;
}

// Routes the focus and key events of the five entry boxes to their handlers. Enter is consumed in
// each of them, so neither the box nor the dialog acts on it again. Coming back from another
// window or a popup does not count as entering a field; otherwise closing a message box would
// start the product entry again.
bool TFrmEmissorFiscal::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::FocusIn) {
        // Entering the field, not the window coming back to the front.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            if (watched == dbeCodigoProduto)
                RunGuarded(this, QStringLiteral("dbeCodigoProdutoEnter"), [this] { dbeCodigoProdutoEnter(); });
            else if (watched == dbeDescontoTotal)
                dbeDescontoTotalEnter();
        }
    } else if (type == QEvent::FocusOut && watched == dbeVlrUnit) {
        // Leaving the price by the mouse or the Up key; Enter is the key handler's.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::MouseFocusReason || reason == Qt::BacktabFocusReason)
            RunGuarded(this, QStringLiteral("dbeVlrUnitExit"), [this] { dbeVlrUnitExit(); });
    } else if (type == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        if (watched == dbeCodigoProduto && (enter || key == Qt::Key_F9)) {
            dbeCodigoProdutoKeyDown(key);
            return true;
        }
        if (watched == dbeQtde && enter) {
            dbeQtdeKeyDown(key);
            return true;
        }
        if (watched == dbeVlrUnit && enter) {
            dbeVlrUnitKeyDown(key);
            return true;
        }
        if (watched == dbeDescontoTotal && enter) {
            RunGuarded(this, QStringLiteral("dbeDescontoTotalKeyDown"), [&] { dbeDescontoTotalKeyDown(key); });
            return true;
        }
        // In this box all keys go through the handler, not just Enter, and the handler sees the
        // text as it stood before the key. A 13 digit bar code followed by the scanner's Enter is
        // therefore refused on that Enter. The used flag is set first, so Enter stays consumed
        // even if the handler fails.
        if (watched == dbeVlrRecebido) {
            bool used = false;
            RunGuarded(this, QStringLiteral("dbeVlrRecebidoKeyDown"), [&] {
                // A key after the refused value still replaces the selected text.
                used = enter;
                dbeVlrRecebidoKeyDown(key);
            });
            return used;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Qt counts a widget as disabled or hidden when a parent is, so this also tells whether the box's
// panel, pnHeader or pnValue, is the active one.
bool TFrmEmissorFiscal::canFocus(QWidget* w) const
{
    return w->isEnabled() && w->isVisible();
}

// Asks for the focus within this window, which stays set while another window is active, unlike
// QWidget's own hasFocus().
bool TFrmEmissorFiscal::hasFocus(QWidget* w) const
{
    return focusWidget() == w;
}

// While the screen is hidden the timer is started again and acSplachCashExecute returns without
// doing anything, so the attempt repeats each second until the screen is visible.
void TFrmEmissorFiscal::Timer1Timer()
{
    if (isVisible())
        Timer1->stop();
    else
        Timer1->start();
    acSplachCashExecute();
}

// The idle screen comes once the step that asked for it has ended.
void TFrmEmissorFiscal::handOver()
{
    // Several resets in one step queue a single change to the idle window. The flag is cleared
    // before the idle window runs, so a reset made while its command is handled can queue the next
    // change.
    if (m_handOverQueued)
        return;
    m_handOverQueued = true;
    // Runs after the current handler has returned to the event loop. Called directly, the modal
    // idle window would run inside the key handler that finished the sale, with the rest of that
    // handler still waiting.
    QTimer::singleShot(0, this, [this] {
        m_handOverQueued = false;
        try {
            acSplachCashExecute();
        } catch (const std::exception& e) {
            WriteLog(QStringLiteral("Erro executando [ ]") + ErrorMessage(e));
        }
    });
}

// Hides the screen, runs the idle window and carries out the command it returns. It does nothing
// when the sale has items or the screen is already hidden, which also keeps a second idle window
// from opening inside the first. An idle window that is not accepted, or the end of the program,
// closes the screen as Rejected, and RunModal returns that to its caller.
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

void TFrmEmissorFiscal::dispatch(const QString& word)
{
    const auto prelude = [this] {
        m_idle.edtValue->clear();
        pnHeader->setEnabled(true);
        pnValue->setEnabled(false);
        dbeCodigoProdutoEnter();
        dbeCodigoProduto->setFocus(Qt::OtherFocusReason);
    };
    if (word == QLatin1String("F2")) {
        prelude();
        acAlteraClienteExecute();
    } else if (word == QLatin1String("F9")) {
        m_sale->NewSalePending = true;
        prelude();
        acProdutoExecute();
    } else if (word == QLatin1String("F10")) {
        prelude();
        acDocPeopleExecute();
    } else if (word == QLatin1String("F11")) {
        prelude();
        acQtdeItemExecute();
    } else if (word == QLatin1String("CTRL+I")) {
        m_idle.edtValue->clear();
        pnHeader->setEnabled(true);
        pnValue->setEnabled(false);
        acImportSaleExecute();
    } else if (word == QLatin1String("CTRL+T")) {
        if (HasTefPayment())
            RunTefAdministration(MsgConfirm(QStringLiteral("Ativa [ ADM TEF ] -  DIAL ?")) ? 1 : 2);
    } else {
        const QString code = m_idle.edtValue->toPlainText().trimmed();
        m_idle.edtValue->clear();
        if (!code.isEmpty()) {
            dbeCodigoProduto->setText(code);
            pnHeader->setEnabled(true);
            pnValue->setEnabled(false);
            m_sale->NewSalePending = true;
        }
        // Also true when the idle window gave no code but the box still holds one. Enter is
        // simulated, so a code scanned on the idle window is looked up without another key.
        if (!dbeCodigoProduto->text().isEmpty()) {
            dbeCodigoProdutoEnter();
            // Read by dbeVlrRecebidoKeyDown after the payment: when set, the product box is not
            // prepared for another sale there, and the idle window queued by ResetSaleScreen comes
            // next.
            ProductFromIdleScreen = true;
            dbeCodigoProduto->setFocus(Qt::OtherFocusReason);
            dbeCodigoProdutoKeyDown(Qt::Key_Return);
        } else {
            dbeCodigoProduto->setFocus(Qt::OtherFocusReason);
        }
    }
}

// --- item entry ---

void TFrmEmissorFiscal::dbeCodigoProdutoEnter()
{
    try {
        // Handlers call this method right after setFocus, because setFocus on a box that already
        // has the focus sends no event. When the event did come, this test ends the second call
        // once the sale is being edited.
        if (m_sale->SaleEditing())
            return;
        dbeQtde->setEnabled(false);
        StatusBar1->setPanelText(3, QString());
        if (m_sale->NewSalePending && m_ecf.Setting("PST_SATDLL").toInt() > 0 &&
            !CheckSatActive(m_ecf.Devices.AcbrSat).ok()) {
            MsgError(QStringLiteral("SAT não Ativo, verifique o arquivo de Log!"));
            return;
        }
        // Read before StartSaleRecord, so it tells whether there was a sale id on entry. The
        // ticket is cleared just when there was none; entering the box again in a running sale
        // must keep its lines.
        const bool newSale = m_sale->CurrentSaleId == 0;
        const Outcome started = m_sale->StartSaleRecord(m_idle.OperatorId);
        if (!started.ok()) {
            MsgError(started.text());
            return;
        }
        if (newSale)
            memTicket->clear();
        lblSaldoDevedor->setVisible(!m_sale->NewSalePending);
        edtSaldoDevedor->setVisible(!m_sale->NewSalePending);
        if (!m_sale->InsertMaster())
            MsgError(QStringLiteral("Erro ao Inicial Venda !"));
        showSubtotal();
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao executar Enter Produto: ") + ErrorMessage(e));
    }
}

// A null quantity or price is shown as an empty box and not as zero. dbeVlrUnitExit depends on
// this, since it takes an empty price box as a price not yet given.
void TFrmEmissorFiscal::showItem()
{
    ClientDataSet* items = m_ecf.cdsItemPosSale;
    const auto f = [items](const char* n) { return items->FieldByName(QString::fromLatin1(n)); };
    dbeDescription->setText(f("PRD_DESCRIPTION")->asString());
    dbeEmbSale->setText(f("IPS_EMBSALE")->asString());
    dbeQtde->setText(f("IPS_QUANTIDY")->isNull() ? QString() : DisplayFormat::MoneyText(m_sale->ItemQuantity()));
    dbeVlrUnit->setText(f("IPS_VALUEUNIT")->isNull() ? QString() : amountText(m_sale->ItemPrice()));
    dbeTotItem->setText(f("VALUETOTITEM")->displayText());
}

void TFrmEmissorFiscal::showSubtotal()
{
    rcSubTotal->setText(amountText(m_sale->SubTotal()));
}

// Looks up the product and picks the next step from two facts, whether it is weighed and whether
// its price is locked. Not weighed with a locked price: the item is added at once, unless the
// quantity box is open. Not weighed with an open price: the quantity becomes 1 and the operator
// goes to the quantity box if it is open, otherwise to the price. Weighed: the quantity comes from
// the label's total or is typed. F9 opens the product search instead.
void TFrmEmissorFiscal::dbeCodigoProdutoKeyDown(int key)
{
    if (key == Qt::Key_F9) {
        RunGuarded(this, QStringLiteral("dbeCodigoProdutoKeyDown"), [this] { acProdutoExecute(); });
        return;
    }
    const QString code = dbeCodigoProduto->text().trimmed();
    // The key hook has already moved the focus on, so an empty box has to take it back.
    if (code.isEmpty()) {
        dbeCodigoProduto->setFocus(Qt::OtherFocusReason);
        return;
    }
    try {
        const bool byBarcode = rbEan->isChecked();
        SaleProductEntry entry;
        if (byBarcode || rbCodFiscal->isChecked())
            entry = m_sale->FindSaleProduct(code, byBarcode);
        if (!entry.found) {
            ProductFromIdleScreen = false;
            showItem();
            MsgWarning(QStringLiteral("Produto não encontrado !"));
            dbeCodigoProduto->setFocus(Qt::OtherFocusReason);
            dbeCodigoProduto->selectAll();
            return;
        }
        if (!m_sale->ItemEditing())
            return;
        dbeCodigoProduto->setText(entry.code);
        const bool locked = m_sale->PriceLocked();
        dbeVlrUnit->setEnabled(!locked);
        if (!entry.weighed && locked) {
            showItem();
            if (dbeQtde->isEnabled()) {
                dbeQtde->setFocus(Qt::OtherFocusReason);
                dbeQtde->selectAll();
            } else {
                AddSaleItem();
            }
        } else if (!entry.weighed) {
            m_sale->SetItemQuantity(Money::fromInt(1));
            showItem();
            if (dbeQtde->isEnabled()) {
                dbeQtde->setFocus(Qt::OtherFocusReason);
                dbeQtde->selectAll();
            } else {
                dbeVlrUnit->setFocus(Qt::OtherFocusReason);
                dbeVlrUnit->selectAll();
            }
        } else if (entry.labelTotal && *entry.labelTotal > Money()) {
            // The label carries an amount and not a weight, so the quantity is worked back from
            // the price: a total of 12,00 at a price of 24,00 gives 0,5.
            m_sale->SetItemQuantity(entry.labelTotal->div(m_sale->ItemPrice()));
            showItem();
            AddSaleItem();
        } else {
            m_sale->SetItemQuantity(Money());
            showItem();
            dbeQtde->setEnabled(true);
            dbeQtde->setFocus(Qt::OtherFocusReason);
            dbeQtde->selectAll();
        }
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao entrar campo qtde[") + ErrorMessage(e) + QStringLiteral("]"));
    }
}

void TFrmEmissorFiscal::dbeQtdeKeyDown(int)
{
    RunGuarded(this, QStringLiteral("dbeQtdeKeyDown"), [this] {
        const Money quantity = amountOf(dbeQtde);
        const bool weighed = m_sale->ItemWeighed();
        const Outcome checked = CounterSale::CheckQuantity(quantity, weighed);
        if (!checked.ok()) {
            MsgWarning(checked.message);
            // The condition covers both parts of the or: a weighed product, or a code in the
            // product box, sends the operator back to the quantity. With neither there is no
            // product to count, so the focus goes to the product box.
            QLineEdit* back = weighed || !dbeCodigoProduto->text().trimmed().isEmpty() ? dbeQtde : dbeCodigoProduto;
            back->setFocus(Qt::OtherFocusReason);
            back->selectAll();
            return;
        }
        m_sale->SetItemQuantity(quantity);
        showItem();
        if (dbeQtde->isEnabled() && m_sale->PriceLocked()) {
            AddSaleItem();
        } else {
            dbeVlrUnit->setFocus(Qt::OtherFocusReason);
            dbeVlrUnit->selectAll();
        }
    });
}

void TFrmEmissorFiscal::dbeVlrUnitKeyDown(int)
{
    try {
        if (!canFocus(dbeVlrUnit) || m_sale->PriceLocked())
            return;
        const Money price = amountOf(dbeVlrUnit);
        const Outcome checked = CounterSale::CheckPrice(price);
        if (!checked.ok()) {
            MsgWarning(checked.message);
            dbeVlrUnit->setFocus(Qt::OtherFocusReason);
            dbeVlrUnit->selectAll();
            return;
        }
        m_sale->SetItemPrice(price);
        showItem();
        AddSaleItem();
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao executar Valor Unit. Produto: ") + ErrorMessage(e));
    }
}

void TFrmEmissorFiscal::dbeVlrUnitExit()
{
    // Only an empty box sends the focus back. A typed zero passes here and is judged by CheckPrice
    // when Enter is pressed.
    if (m_sale->PriceLocked() || !dbeVlrUnit->text().trimmed().isEmpty())
        return;
    MsgWarning(QStringLiteral("Informe o Valor Unitário da Venda!"));
    dbeVlrUnit->setFocus(Qt::OtherFocusReason);
}

void TFrmEmissorFiscal::rbCodFiscalClick()
{
    rbCodFiscal->setChecked(true);
}

void TFrmEmissorFiscal::rbEanClick()
{
    rbEan->setChecked(true);
}

void TFrmEmissorFiscal::AddTicketLine(const QString& text)
{
    memTicket->appendPlainText(text);
}

// Books the current item and prepares the next entry. Receipt lines are shown even when the
// outcome is an error. A failure then takes one of three ways: a reset of the whole screen, a
// return to the price box when the price is the field named, or, for the rest, the normal move on
// to the next product. The waiting message is removed before a box can appear, and in the catch as
// well.
void TFrmEmissorFiscal::AddSaleItem()
{
    try {
        ShowProcessMessage(QStringLiteral(" Item de Venda Adicionado "), false, m_ecf.TerminalKind() == QLatin1Char('E'));
        const OutcomeWith<AddedSaleItem> added = m_sale->AddSaleItem(edtCliente->text());
        FreeProcessMessage();
        if (added.value.firstItem) {
            memTicket->clear();
            edtCliente->setText(added.value.customerShown);
        }
        for (const QString& line : added.value.receiptLines)
            AddTicketLine(line);
        if (!added.ok()) {
            MsgError(added.text());
            if (added.value.resetScreen) {
                ResetSaleScreen();
                dbeCodigoProduto->setFocus(Qt::OtherFocusReason);
                return;
            }
            showSubtotal();
            if (added.field == QLatin1String("IPS_VALUEUNIT")) {
                dbeVlrUnit->setEnabled(true);
                dbeVlrUnit->setFocus(Qt::OtherFocusReason);
                return;
            }
        }
        showSubtotal();
        dbeCodigoProduto->clear();
        dbeCodigoProduto->setFocus(Qt::OtherFocusReason);
        // Called by hand for the case in which the box already had the focus and no event came.
        // showItem then refreshes the item boxes from the data set.
        dbeCodigoProdutoEnter();
        showItem();
    } catch (const std::exception& e) {
        FreeProcessMessage();
        WriteLog(QStringLiteral("Erro ao Executar AddItemECF: ") + ErrorMessage(e));
    }
}

// Copies the product chosen in the search window into the item being entered, without adding it:
// the operator still presses Enter in the product box, which looks the code up. Closing the window
// without a choice clears the item's product.
void TFrmEmissorFiscal::ShowProductSearch()
{
    try {
        WriteLog(QStringLiteral("Carrega Produto"));
        TFrmSearchProductEcf dialog(m_ecf, this);
        // The kind the last search used.
        const QString last = IniFile(ProgramFile(QStringLiteral("Pelvan.ini"))).readString(QStringLiteral("SETTING"),
                                                                                             QStringLiteral("SEARCH"));
        // S stands for kind 0 and anything else for kind 1. The write at the end uses the same
        // pairing, so the kind last used comes back; it is stored after a cancelled search too.
        dialog.SetSearchKind(last.trimmed() == QLatin1String("S") ? 0 : 1);
        const bool ok = dialog.exec() == QDialog::Accepted;
        ClientDataSet* items = m_ecf.cdsItemPosSale;
        if (ok && items->Active()) {
            ClientDataSet* found = m_ecf.cdsSearchProduct;
            const auto r = [found](const char* n) { return found->FieldByName(QString::fromLatin1(n)); };
            if (!m_sale->ItemEditing())
                items->Edit();
            const QString productEcf =
                GetSystemParameter(m_ecf.Connection(), QStringLiteral("PRODUTOECF"), QString::number(m_ecf.CompanyId()));
            const bool longDescription = !productEcf.isEmpty() && productEcf != QLatin1String("0");
            const auto i = [items](const char* n) { return items->FieldByName(QString::fromLatin1(n)); };
            i("PRD_DESCRIPTION")->setValue(r(longDescription ? "DESCRICAO" : "DESCREDUZIDA")->value());
            i("PRD_ID")->setValue(r("CODIGO")->value());
            const QString ean = r("EAN")->asString().trimmed();
            i("PRD_BARCODE")->setAsString(ean.isEmpty() ? r("CODIGO")->asString() : ean);
            i("PRD_PESADO")->setValue(r("PESADOFRACIONADO")->value());
            // The box gets the code of the kind the radio buttons select, because the next Enter
            // looks it up by that kind.
            dbeCodigoProduto->setText(rbCodFiscal->isChecked() ? i("PRD_ID")->asString() : i("PRD_BARCODE")->asString());
            dbeDescription->setText(i("PRD_DESCRIPTION")->asString());
            dbeCodigoProduto->setFocus(Qt::OtherFocusReason);
        } else {
            m_sale->ClearItemProduct();
        }
        WritePosIniValue(QStringLiteral("SETTING"), dialog.SearchKind() == 0 ? QStringLiteral("S") : QStringLiteral("N"),
                         QStringLiteral("SEARCH"));
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao criar SearchProduct (") + ErrorMessage(e) + QStringLiteral(")"));
    }
}

// --- customer and buyer's document ---

void TFrmEmissorFiscal::ClearEditBoxes()
{
    for (QLineEdit* e : {edtCliente, edtLimite, edtDoc})
        e->clear();
    // Takes away the red that showLimit sets for a negative limit; clearing the text alone would
    // leave the box red for the next customer.
    edtLimite->setPalette(QPalette());
}

// No limit at all leaves the box empty, which is different from a limit of 0,00. Below zero the
// box turns red: -15,00 is red, 0,00 is not.
void TFrmEmissorFiscal::showLimit()
{
    if (!m_sale->AvailableLimit) {
        edtLimite->clear();
        edtLimite->setPalette(QPalette());
        return;
    }
    const Money limit = *m_sale->AvailableLimit;
    edtLimite->setText(amountText(limit));
    QPalette p;
    if (limit < Money())
        p.setColor(QPalette::Base, Qt::red);
    edtLimite->setPalette(p);
}

void TFrmEmissorFiscal::acAlteraClienteExecute()
{
    if (hasFocus(dbeDescontoTotal) || hasFocus(dbeVlrRecebido) || hasFocus(dbeQtde))
        return;
    ClientDataSet* items = m_ecf.cdsItemPosSale;
    if (!items->Active() || !items->IsEmpty())
        return;
    ClearEditBoxes();
    const QVariantMap row = RunSearchDialog(this, QStringLiteral("Consulta Clientes"), skPeoplePointSale);
    if (row.isEmpty())
        return;
    const int customer = row.value(QStringLiteral("Codigo")).toInt();
    int kind = 0;
    // The kind of sale is asked for when PST_PRESALE is 1; a dialog that is not accepted gives 0,
    // the same value as on other terminals.
    if (m_ecf.Setting("PST_PRESALE").toInt() == 1) {
        TFrmTypeSale dialog(this);
        kind = dialog.exec() == QDialog::Accepted ? dialog.SaleKind() : 0;
    }
    const OutcomeWith<QString> set = m_sale->SetSaleCustomer(customer, kind);
    if (!set.ok())
        return;
    const QString doc = m_ecf.cdsPointSaleDoc->FieldByName(QStringLiteral("DPS_DOC"))->asString();
    edtDoc->setText(doc.isEmpty() ? QString() : MaskedDocument(doc));
    edtDoc->show();
    edtCliente->setText(set.value);
    showLimit();
}

void TFrmEmissorFiscal::acDocPeopleExecute()
{
    if (!hasFocus(dbeCodigoProduto) && !hasFocus(dbeQtde))
        return;
    ClientDataSet* items = m_ecf.cdsItemPosSale;
    if (!items->Active() || !items->IsEmpty())
        return;
    TFrmDocPeople dialog(this);
    // Giving up the document window resets the sale, which has no items yet, and queues the idle
    // window through ResetSaleScreen.
    if (dialog.exec() != QDialog::Accepted) {
        ResetSaleScreen();
        return;
    }
    edtDoc->setText(MaskedDocument(dialog.Document()));
    edtDoc->show();
    edtCliente->setText(dialog.Name());
    ShowOutcome(this, m_sale->SetBuyerDocument(dialog.Document(), dialog.Name()));
}

// --- commands ---

void TFrmEmissorFiscal::acProdutoExecute()
{
    if (hasFocus(dbeDescontoTotal) || hasFocus(dbeVlrRecebido) || hasFocus(dbeQtde))
        return;
    if (!m_ecf.cdsPointSale->Active() || !hasFocus(dbeCodigoProduto))
        return;
    ShowProductSearch();
    dbeCodigoProduto->setFocus(Qt::OtherFocusReason);
}

void TFrmEmissorFiscal::acContinuaVendaExecute()
{
    ClientDataSet* payments = m_ecf.cdsPaymentxPointSale;
    // Refused once a payment is stored: further items would change a total that has already been
    // paid in part.
    if (!payments->Active() || !payments->IsEmpty() || !m_sale->NewSalePending)
        return;
    pnValue->setEnabled(false);
    pnHeader->setEnabled(true);
    m_sale->ContinueSelling();
    dbeCodigoProduto->setFocus(Qt::OtherFocusReason);
    dbeCodigoProdutoEnter();
}

void TFrmEmissorFiscal::acQtdeItemExecute()
{
    // In the payment stage the product box cannot take the focus and the key does nothing.
    // Otherwise each press opens or closes the quantity box, and panel 3 of the status bar tells
    // the operator when it is open.
    if (pnValue->isEnabled() && !canFocus(dbeCodigoProduto))
        return;
    dbeQtde->setEnabled(!dbeQtde->isEnabled());
    StatusBar1->setPanelText(3, dbeQtde->isEnabled() ? QStringLiteral(" Entrada de Quantidade ") : QStringLiteral(" "));
}

void TFrmEmissorFiscal::acDescontoExecute()
{
    try {
        // An open quantity box means that an item entry is unfinished, so the key sends the
        // operator back to the entry instead. The second part catches a state in which none of the
        // other boxes is usable.
        if (canFocus(dbeQtde) || (!canFocus(dbeCodigoProduto) && !canFocus(dbeDescontoTotal) && !canFocus(dbeVlrRecebido))) {
            if (dbeQtde->isEnabled() && canFocus(dbeQtde) && dbeQtde->text().trimmed().toInt() > 0)
                dbeQtde->setFocus(Qt::OtherFocusReason);
            else
                dbeCodigoProduto->setFocus(Qt::OtherFocusReason);
            return;
        }
        if (m_sale->HasPayments()) {
            MsgWarning(QStringLiteral("Venda já totalizada, desconto não permitido!"));
            return;
        }
        if (!m_ecf.SaleHasItems())
            return;
        pnValue->setEnabled(true);
        pnHeader->setEnabled(false);
        if (!AskSupervisorPassword(this, m_ecf.Connection(), OperatorLogin, true))
            return;
        const OutcomeWith<Money> subtotal = m_sale->OpenDiscount();
        if (!subtotal.ok())
            return;
        rcSubTotal->setText(amountText(subtotal.value));
        dbeDescontoTotal->setFocus(Qt::OtherFocusReason);
        dbeDescontoTotal->selectAll();
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao executar Finaliza Venda [") + ErrorMessage(e) + QStringLiteral("]"));
    }
}

void TFrmEmissorFiscal::dbeDescontoTotalEnter()
{
    // acContinuaVendaExecute asks for this flag, so setting it here lets the operator go back from
    // the discount to item entry.
    m_sale->NewSalePending = true;
}

void TFrmEmissorFiscal::dbeDescontoTotalKeyDown(int)
{
    ClientDataSet* s = m_ecf.cdsPointSale;
    if (!s->Active())
        return;
    if (!m_sale->SaleEditing())
        s->Edit();
    s->FieldByName(QStringLiteral("POS_VALUEDISCOUNT"))->setAsMoney(amountOf(dbeDescontoTotal));
    // The discount was put into the sale's field first, because CheckDiscount is passed the
    // subtotal alone.
    const Outcome checked = m_sale->CheckDiscount(Money::parse(rcSubTotal->text()).value_or(Money()));
    if (!checked.ok()) {
        MsgWarning(checked.message);
        dbeDescontoTotal->setFocus(Qt::OtherFocusReason);
        dbeDescontoTotal->selectAll();
        return;
    }
    acFinalizaVendaExecute();
}

void TFrmEmissorFiscal::acCancelaItemExecute()
{
    try {
        if (!canFocus(dbeCodigoProduto) || !m_ecf.SaleHasItems() || m_sale->HasPayments())
            return;
        if (!m_sale->OpenCancellableItems()) {
            MsgWarning(QStringLiteral("Não há item a ser cancelado!"));
            return;
        }
        TFrmCancelItem dialog(m_ecf, this);
        if (dialog.exec() != QDialog::Accepted) {
            m_sale->ClearItemProduct();
            return;
        }
        const int item = dialog.ChosenItem();
        // Entry is locked while the item is cancelled. The normal end and the catch both unlock
        // it, or the operator could not go on selling.
        pnHeader->setEnabled(false);
        const OutcomeWith<QString> cancelled = m_sale->CancelItem(item);
        if (cancelled.ok())
            AddTicketLine(cancelled.value);
        else
            MsgError(cancelled.text());
        showSubtotal();
        pnHeader->setEnabled(true);
        dbeCodigoProduto->setFocus(Qt::OtherFocusReason);
        dbeCodigoProdutoEnter();
        showItem();
    } catch (const std::exception& e) {
        pnHeader->setEnabled(true);
        WriteLog(QStringLiteral("Erro ao executar Finaliza Venda [") + ErrorMessage(e) + QStringLiteral("]"));
    }
}

void TFrmEmissorFiscal::acImportSaleExecute()
{
    if (const auto& import = CounterCommands().importSale)
        import(this);
    else
        MsgWarning(NotBuiltYetText(QStringLiteral("A importação de pedidos")));
}

void TFrmEmissorFiscal::acGavetaExecute()
{
    if (m_ecf.Setting("PST_OPENBOX").trimmed() == QLatin1String("S"))
        m_ecf.Devices.AcbrEcf.AbreGaveta();
}

bool TFrmEmissorFiscal::HasTefPayment()
{
    return m_sale->HasTefPayment();
}

// Runs the administration function of a card gateway, 1 for gpTefDial and any other number for
// gpTefDisc, and brings the screen back to an empty sale. On terminals that are not of kind E the
// receipt printer is activated for it and released afterwards; on the others the fiscal printer is
// used. After an error too, TefAdminRunning is set back and the waiting message removed.
void TFrmEmissorFiscal::RunTefAdministration(int gateway)
{
    FiscalDevices& d = m_ecf.Devices;
    TefSaleEvents& events = *m_tefEvents;
    try {
        TefClient& client = m_tef->Select(gateway == 1 ? TefGateway::gpTefDial : TefGateway::gpTefDisc);
        if (m_ecf.TerminalKind() != QLatin1Char('E')) {
            const Outcome active =
                ActivatePosPrinter(d.ACBrPosPrinter1, CounterPrinterModel(m_ecf.Setting("PST_SATMODELPRINT").toInt()),
                                   m_ecf.Setting("PST_LINEBUFFER").toInt(), m_ecf.Setting("PST_PORT").trimmed());
            if (ShowOutcome(this, active)) {
                events.EcfStateForTef = 0;
                events.TefVoucherCount = 0;
                events.TefVouchers.clear();
                events.TefAdminRunning = true;
                client.ADM();
                d.AcbrEcf.settings().retry = true;
                events.TefVouchers.clear();
                d.ACBrPosPrinter1.deactivate();
            }
        } else {
            if (!d.AcbrEcf.isActive() && m_ecf.Setting("PST_MODEL").toInt() > 1) {
                const Outcome active = ActivateEcf(d.AcbrEcf, EcfActivationFromTerminal(m_ecf.TerminalRow(), {}, OperatorLogin));
                if (ShowOutcome(this, active))
                    d.AcbrEcf.CorrigeEstadoErro();
            }
            events.TefAdminRunning = true;
            d.AcbrEcf.settings().retry = true;
            // The inner catch puts retry back before passing the error on. The setting belongs to
            // the shared printer object and would otherwise stay on after this step.
            try {
                client.ADM();
            } catch (...) {
                d.AcbrEcf.settings().retry = false;
                throw;
            }
            d.AcbrEcf.settings().retry = false;
        }
    } catch (const std::exception& e) {
        if (d.ACBrPosPrinter1.isActive())
            d.ACBrPosPrinter1.deactivate();
        MsgInformation(ErrorMessage(e));
    }
    events.TefAdminRunning = false;
    FreeProcessMessage();
    ResetSaleScreen();
    try {
        dbeCodigoProduto->setFocus(Qt::OtherFocusReason);
        dbeCodigoProdutoEnter();
    } catch (...) {
    }
}

bool TFrmEmissorFiscal::PrintTicketMemo()
{
    const Outcome printed = m_sale->PrintTicketMemo(memTicket->toPlainText().split(QLatin1Char('\n')));
    // A failed print is shown and nothing more: FinallySale goes on to the postings and the reset,
    // since the payment is already recorded.
    if (printed.failed())
        ShowOutcome(this, printed);
    return false;
}

// --- the payment road ---

void TFrmEmissorFiscal::acFinalizaVendaExecute()
{
    try {
        // The step can start from item entry or run again in the payment stage, which is how
        // dbeVlrRecebidoKeyDown comes back here. An open quantity box means an unfinished item and
        // gets the focus instead.
        if (canFocus(dbeQtde) || (!canFocus(dbeCodigoProduto) && !canFocus(dbeDescontoTotal) && !canFocus(dbeVlrRecebido))) {
            if (canFocus(dbeQtde))
                dbeQtde->setFocus(Qt::OtherFocusReason);
            return;
        }
        if (!m_ecf.SaleHasItems())
            return;
        // The panels change over: items can no longer be entered, and the received value box can
        // take the focus further down, which it could not do while its panel was disabled.
        pnValue->setEnabled(true);
        pnHeader->setEnabled(false);
        const OutcomeWith<ReceivedValueStart> start = m_sale->PrepareReceivedValue();
        if (!start.ok())
            return;
        rcSubTotal->setText(amountText(start.value.subtotal));
        dbeVlrRecebido->setText(amountText(start.value.received));
        dbeTroco->setText(amountText(m_ecf.cdsPointSale->FieldByName(QStringLiteral("POS_VLRRTROCO"))->asMoney()));
        if (dbeDescontoTotal->text().trimmed().isEmpty())
            dbeDescontoTotal->setText(amountText(m_ecf.cdsPointSale->FieldByName(QStringLiteral("POS_VALUEDISCOUNT"))->asMoney()));
        edtSaldoDevedor->setText(amountText(Money()));
        lblSaldoDevedor->hide();
        edtSaldoDevedor->hide();
        dbeVlrRecebido->setFocus(Qt::OtherFocusReason);
        dbeVlrRecebido->selectAll();
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao executar Finaliza Venda [") + ErrorMessage(e) + QStringLiteral("]"));
    }
}

void TFrmEmissorFiscal::dbeVlrRecebidoKeyDown(int key)
{
    try {
        if (dbeVlrRecebido->text().size() == 13) {
            MsgWarning(QStringLiteral("Valor Recebido Inválido!"));
            dbeVlrRecebido->setFocus(Qt::OtherFocusReason);
            dbeVlrRecebido->selectAll();
            return;
        }
        if ((key != Qt::Key_Return && key != Qt::Key_Enter) || dbeVlrRecebido->text().trimmed().isEmpty())
            return;
        const Money received = amountOf(dbeVlrRecebido);
        const Money paid = m_sale->ReturnValueBuy();
        const Money subtotal = Money::parse(rcSubTotal->text()).value_or(Money());
        const ReceivedValueSplit split = m_sale->SplitReceivedValue(received, paid, subtotal);
        dbeTroco->setText(amountText(split.change));
        edtSaldoDevedor->setText(amountText(split.balanceDue));
        lblSaldoDevedor->setVisible(split.balanceDue > Money());
        edtSaldoDevedor->setVisible(split.balanceDue > Money());
        // False covers refusals, a closed payment window and a part payment, and leads back to the
        // received value. After a cancelled sale the screen has closed itself and there is nothing
        // to return to, hence the test on visibility and m_done.
        if (!FinallySale(received, paid)) {
            if (isVisible() && !m_done)
                acFinalizaVendaExecute();
            return;
        }
        if (!ProductFromIdleScreen) {
            dbeCodigoProduto->setFocus(Qt::OtherFocusReason);
            dbeCodigoProdutoEnter();
        }
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao Executar Valor Recebido: ") + ErrorMessage(e));
    }
}

// Takes the sale from the received value to its end: the checks, the choice of the method, the
// record, the ticket and the postings, in this order. True means that the sale is complete and the
// screen reset. Each earlier exit returns false, and the caller then offers the received value
// again if the screen is still open.
bool TFrmEmissorFiscal::FinallySale(Money received, Money paid)
{
    try {
        const Outcome finish = AnswerQuestions(this, [&](const Confirmations& answers) {
            return m_sale->CheckFinish(received, paid, answers);
        });
        if (!finish.ok()) {
            if (finish.kind != Outcome::Nothing)
                ShowOutcome(this, finish);
            return false;
        }
        ClientDataSet* methods = m_ecf.cdsPayment;
        methods->Close();
        methods->Open();
        TFrmPayment dialog(*m_sale, this);
        dialog.ChangeValue = m_ecf.cdsPointSale->FieldByName(QStringLiteral("POS_VLRRTROCO"))->asMoney();
        if (dialog.exec() != QDialog::Accepted)
            return false;
        const SalePaymentMethod method = dialog.Method();
        const Money subtotal = Money::parse(rcSubTotal->text()).value_or(Money());
        const Outcome balance = m_sale->CheckLinkedBalance(received, subtotal);
        if (!balance.ok()) {
            ShowOutcome(this, balance);
            return false;
        }
        // RecordSalePayments calls back through these hooks for what needs a window or the counter
        // program: the supervisor's consent, the transmission and the waiting text. If no transmit
        // command is registered, that hook stays empty. Two of them capture this screen, so they
        // must not be used after it is gone.
        SalePaymentHooks hooks;
        hooks.supervisorConsents = [this](const QString& warning) {
            MsgWarning(warning);
            return AskSupervisorPassword(this, m_ecf.Connection(), OperatorLogin, true);
        };
        if (const auto& transmit = CounterCommands().transmitSale)
            hooks.transmit = [transmit](QChar kind, const QString& posId, int vouchers) {
                return transmit({.kind = kind, .posId = posId.toInt(), .voucherCount = vouchers}).end;
            };
        hooks.waitMessage = [this](const QString& text) {
            ShowProcessMessage(text, false, m_ecf.TerminalKind() == QLatin1Char('E'));
        };
        const OutcomeWith<RecordedPayment> recorded =
            m_sale->RecordSalePayments(method, received, paid, !edtCliente->text().trimmed().isEmpty(), hooks);
        FreeProcessMessage();
        // Lines and notices are shown before the outcome is judged, so they also appear for a
        // failed or cancelled sale.
        for (const QString& line : recorded.value.receiptLines)
            AddTicketLine(line);
        for (const QString& notice : recorded.value.notices)
            MsgInformation(notice);
        if (recorded.value.cancelledSale) {
            MsgError(recorded.message);
            // The cancelled sale is no longer keyed: the next screen starts empty.
            m_sale->ResetSale();
            // closeEvent refuses to close while the sale row is open, so this has to come after
            // the sale's reset.
            close();
            return false;
        }
        if (!recorded.ok()) {
            ShowOutcome(this, recorded);
            return false;
        }
        // A payment can be recorded without completing the sale; false then sends the operator
        // back to enter a further amount.
        if (!recorded.value.completed)
            return false;
        if (recorded.value.printTicket)
            PrintTicketMemo();
        // A sale whose document was refused was cancelled: nothing is posted for it.
        if (recorded.value.postFinance)
            m_sale->PostSaleFinance();
        // Has to come after the printing, which reads the ticket memo that this reset clears.
        ResetSaleScreen();
        return true;
    } catch (const std::exception& e) {
        FreeProcessMessage();
        WriteLog(QStringLiteral("Erro ao executar FinallySale: ") + ErrorMessage(e));
        return false;
    }
}

// Clears the boxes, the ticket and the sale record for the next customer. It is reached after a
// finished sale, after a failed item that asks for it, after giving up the document window and
// after the TEF administration. It ends by queueing the idle window and not by opening it, so the
// caller's remaining statements still run first.
void TFrmEmissorFiscal::ResetSaleScreen()
{
    edtSaldoDevedor->setText(amountText(Money()));
    rcSubTotal->setText(amountText(Money()));
    lblSaldoDevedor->hide();
    edtSaldoDevedor->hide();
    edtDoc->hide();
    m_sale->ResetSale();
    dbeDescontoTotal->setReadOnly(false);
    dbeDescontoTotal->clear();
    dbeVlrRecebido->clear();
    dbeTroco->clear();
    dbeQtde->setEnabled(false);
    // The next sale starts without this one's customer.
    ClearEditBoxes();
    memTicket->clear();
    handOver();
}
