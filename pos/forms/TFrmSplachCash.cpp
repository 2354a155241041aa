/*
 * Starts the counter and then serves as its idle screen between sales. FormCreate resolves the
 * arguments, connects the database, checks the operator and loads the terminal, and then stays in
 * workingPeriod, which opens sale screens until the counter is terminated. While this screen is
 * shown, its memo receives the keys through an event filter: a key either runs an action here, or
 * closes the dialog as accepted, with CommandWord naming the command or left empty when an entry
 * was typed. The data module m_ecf holds the terminal's settings, the sale and the devices that
 * the steps share.
 */
#include "pos/forms/TFrmSplachCash.h"

#include "pos/CounterStartup.h"
#include "pos/PosRoutines.h"
#include "pos/TDmBasicEcf.h"
#include "pos/forms/CounterProgram.h"
#include "pos/forms/TFrmClossingCash.h"
#include "pos/forms/TFrmEmissorFiscal.h"
#include "pos/forms/TFrmOperatorLogon.h"
#include "pos/forms/TFrmReadPhiscal.h"

#include "core/base/Config.h"
#include "core/base/DayLog.h"
#include "core/base/MessageBox.h"
#include "core/conexao/TDmConexao.h"
#include "core/forms/FormGuard.h"
#include "core/forms/OutcomeView.h"
#include "core/sql/SqlConnections.h"
#include "core/system/OperatorProof.h"
#include "core/system/PosPrinterSetup.h"
#include "core/system/SystemInfo.h"
#include "platform/base/TivraError.h"
#include "platform/devices/PaperCutTable.h"
#include "platform/devices/PosPrinter.h"
#include "platform/devices/fiscal/FiscalPrinterState.h"
#include "platform/ui/PanelStatusBar.h"

#include <QApplication>
#include <QDate>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The parent owns the label, so the raw pointers kept by the form need no delete.
QLabel* label(QWidget* parent, const char* name, const QString& text = QString())
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// The action is never added to a widget, so Qt does not dispatch its shortcut; edtValueKeyDown
// compares the shortcut with the pressed key and triggers the action itself.
QAction* action(QWidget* parent, const char* name, const QKeySequence& key)
{
    auto* a = new QAction(parent);
    a->setObjectName(QString::fromLatin1(name));
    a->setShortcut(key);
    return a;
}

} // namespace

// One text for the memo's tooltip, its placeholder and the warning in enterPressed, so all three
// tell the operator the same.
QString IdleEntryHint()
{
    return QStringLiteral("Informe o Código do Produto para Iniciar as Vendas") + QLatin1Char('\n') +
           QStringLiteral("               ou F10 para Informar o CPF !");
}

TFrmSplachCash::TFrmSplachCash(TDmBasicEcf& ecf, QWidget* parent) : QDialog(parent), m_ecf(ecf)
{
    setObjectName(QStringLiteral("FrmSplachCash"));
    setWindowTitle(QStringLiteral("Aviso"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    resize(785, 532);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto* title = label(this, "lblTitle", QStringLiteral(".:: PELVAN ::."));
    lblCash = label(this, "lblCash", QStringLiteral("CAIXA LIVRE"));
    QFont big = lblCash->font();
    big.setPointSize(36);
    big.setBold(true);
    lblCash->setFont(big);
    lblNextClient = label(this, "lblNextClient", QStringLiteral("PRÓXIMO CLIENTE"));
    QFont next = lblNextClient->font();
    next.setPointSize(24);
    lblNextClient->setFont(next);
    for (QLabel* l : {title, lblCash, lblNextClient})
        l->setAlignment(Qt::AlignCenter);
    lblTerminal = label(this, "lblTerminal");
    lblOperador = label(this, "lblOperador");
    lblVersion = label(this, "lblVersion");
    lblStatus = label(this, "lblStatus");
    lblEmail = label(this, "lblEmail", QStringLiteral("e-mail"));
    ImgEmail = label(this, "ImgEmail", QStringLiteral("@"));
    ImgOnLine = label(this, "ImgOnLine", QStringLiteral("On Line"));
    ImgOffLine = label(this, "ImgOffLine", QStringLiteral("Off Line"));
    edtValue = new QPlainTextEdit(this);
    edtValue->setObjectName(QStringLiteral("edtValue"));
    edtValue->setToolTip(IdleEntryHint());
    edtValue->setPlaceholderText(IdleEntryHint());
    edtValue->setFixedHeight(48);
    edtValue->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The memo would otherwise insert a line break on Enter and take other keys as text; the
    // filter sees each key press first.
    edtValue->installEventFilter(this);
    StatusBar1 = new PanelStatusBar({785}, this, Qt::AlignCenter);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));

    auto* legend = new QGridLayout;
    const char* const keys[] = {"F1-Abre Gaveta", "F2 - Cliente", "F4 - Cancela Cupom", "F5 - Sincroniza",
                                "F9 - Localiza Produto", "F10 - CPF Consumidor", "F11 - Qtde Mercadoria",
                                "F12 - Fechamento de Caixa", "Ctrl-I - Importa Venda", "Ctrl-M - E-mail / Imprimir ",
                                "Ctrl-P - Painel Fiscal", "Ctrl-T - TEF ADM", "Ctrl+W - WebService", "ESC - Sair"};
    int n = 0;
    for (const char* k : keys) {
        auto* l = new QLabel(QString::fromUtf8(k), this);
        if (n == 0)
            l->setToolTip(QStringLiteral("Abre Gaveta (Ctrl + G )"));
        // Fills the legend down the columns, seven rows each: entry 8, "Ctrl-I - Importa Venda",
        // goes to row 1 of column 1.
        legend->addWidget(l, n % 7, n / 7);
        ++n;
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(lblCash);
    layout->addWidget(lblNextClient);
    layout->addWidget(edtValue);
    layout->addLayout(legend);
    auto* info = new QGridLayout;
    info->addWidget(lblTerminal, 0, 0);
    info->addWidget(lblOperador, 0, 1);
    info->addWidget(lblVersion, 0, 2);
    info->addWidget(lblStatus, 1, 0);
    // Both marks share one cell, so only one of them is meant to be visible at a time;
    // CheckSynchronizer sets them.
    info->addWidget(ImgOnLine, 1, 1);
    info->addWidget(ImgOffLine, 1, 1);
    info->addWidget(lblEmail, 1, 2);
    info->addWidget(ImgEmail, 1, 3);
    layout->addLayout(info);
    layout->addWidget(StatusBar1);

    // Taken by the key handler of the memo before the memo sees them.
    acGaveta = action(this, "acGaveta", Qt::Key_F1);
    acCancelaCupom = action(this, "acCancelaCupom", Qt::Key_F4);
    acSyncronized = action(this, "acSyncronized", Qt::Key_F5);
    acCloseCash = action(this, "acCloseCash", Qt::Key_F12);
    acPainelFiscal = action(this, "acPainelFiscal", QKeySequence(Qt::CTRL | Qt::Key_P));
    acEnviarEmail = action(this, "acEnviarEmail", QKeySequence(Qt::CTRL | Qt::Key_M));
    acTestService = action(this, "acTestService", QKeySequence(Qt::CTRL | Qt::Key_W));
    ConnectGuarded(acGaveta, &QAction::triggered, this, &TFrmSplachCash::acGavetaExecute);
    ConnectGuarded(acCancelaCupom, &QAction::triggered, this, &TFrmSplachCash::acCancelaCupomExecute);
    ConnectGuarded(acCloseCash, &QAction::triggered, this, &TFrmSplachCash::acCloseCashExecute);
    ConnectGuarded(acPainelFiscal, &QAction::triggered, this, &TFrmSplachCash::acPainelFiscalExecute);
    ConnectGuarded(acEnviarEmail, &QAction::triggered, this, &TFrmSplachCash::acEnviarEmailExecute);
    ConnectGuarded(acTestService, &QAction::triggered, this, &TFrmSplachCash::acTestServiceExecute);

    tMsgCash = new QTimer(this);
    tMsgCash->setObjectName(QStringLiteral("tMsgCash"));
    tMsgCash->setInterval(1000);
    // Each tick runs behind the form guard, under the name given here.
    connect(tMsgCash, &QTimer::timeout, this, Guarded(this, QStringLiteral("tMsgCashTimer"), [this] { tMsgCashTimer(); }));
    tMsgCash->start();
    tSincroniza = new QTimer(this);
    tSincroniza->setObjectName(QStringLiteral("tSincroniza"));
}

TFrmSplachCash::~TFrmSplachCash() = default;

QChar TFrmSplachCash::kind() const
{
    // The kind is not kept in the form but asked of the data module each time. 'E' selects the
    // fiscal printer paths below, and 'N' is an NFC-e terminal.
    return m_ecf.TerminalKind();
}

// Returns true only after the whole working period, not when the start is done: workingPeriod
// blocks until the counter is terminated. A failed start terminates the counter at once and gives
// false.
bool TFrmSplachCash::FormCreate(const QStringList& arguments)
{
    // Stays false if startUp is cut short by an exception, so that case ends the counter as well.
    bool started = false;
    RunGuarded(this, QStringLiteral("FormCreate"), [&] { started = startUp(arguments); });
    if (!started) {
        TerminateCounter();
        return false;
    }
    workingPeriod();
    return true;
}

bool TFrmSplachCash::startUp(const QStringList& arguments)
{
    // The steps depend on each other: the arguments name the database, the connection is needed to
    // find the operator, and the operator must pass the password check before the terminal is
    // loaded. The first failure is shown and stops the start.
    const OutcomeWith<CounterStartup> resolved = ResolveCounterStartup(arguments, Config());
    if (!resolved.ok()) {
        MsgError(resolved.message);
        return false;
    }
    try {
        if (!ConnectDataBase(resolved.value.database)) {
            MsgError(QStringLiteral("Erro ao Conectar DataBase [") + resolved.value.database + QStringLiteral("]"));
            return false;
        }
        const std::optional<int> id = OperatorIdOf(resolved.value.operatorText);
        // An operator text that gives no id is refused before the database is asked, with the same
        // message as an unknown id.
        if (!id || !m_ecf.OpenOperator(*id)) {
            MsgError(QStringLiteral("Usuário não encontrato!"));
            return false;
        }
        if (!checkOperator(*id))
            return false;
        // Read back from the open row, not taken from the argument, because checkOperator may have
        // let another login in and opened that user's row.
        OperatorId = m_ecf.cdsUserxPointSale->FieldByName(QStringLiteral("USU_ID"))->asInteger();
        OperatorLogin = m_ecf.cdsUserxPointSale->FieldByName(QStringLiteral("USU_LOGIN"))->asString().trimmed();
        TodayText = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
        lblOperador->setText(QStringLiteral("Operador: ") + OperatorLogin);
        // The terminal is found by the disk's volume serial, so a machine that is not registered
        // stops here.
        const Outcome terminal = m_ecf.LoadTerminal(GetVolumeSerial());
        if (!terminal.ok()) {
            MsgError(QStringLiteral("Terminal não Cadastrado !"));
            return false;
        }
        // The company id comes from the terminal, so this can only follow LoadTerminal; without
        // the connection module the mail settings are skipped.
        if (DmConexao)
            DmConexao->LoadCompanyMail(m_ecf.CompanyId());
        // The counter's sales point at the operator's row of USERSXPOINTSALE.
        MirrorPointSaleOperator(m_ecf.Connection(), OperatorId);
        // The number is padded with zeros to five digits: terminal 7 reads "00007".
        lblTerminal->setText(QStringLiteral(" Terminal: ") +
                             QStringLiteral("%1").arg(m_ecf.TerminalNumber(), 5, 10, QLatin1Char('0')));
        lblVersion->setText(QStringLiteral("   Versão: ") + GetExeVersion());
        return true;
    } catch (const std::exception& e) {
        MsgError(ErrorMessage(e));
        return false;
    }
}

// The id given is believed with the back office's proof only; otherwise the
// operator types the password of a login (the id's preselected).
bool TFrmSplachCash::checkOperator(int userId)
{
    const QString proof = TakeOperatorProofFromEnvironment();
    // An accepted proof lets the operator in without a password. Any other result falls through to
    // the password question.
    const OperatorProofCheck check = ConsumeOperatorProof(proof, userId);
    if (check == OperatorProofCheck::Accepted)
        return true;
    // Starting without a proof is ordinary and not logged; only one that was given and refused
    // leaves a trace.
    if (!proof.isEmpty())
        WriteLog(QStringLiteral("Passagem do operador %1 recusada (%2): a senha é pedida")
                     .arg(userId)
                     .arg(check == OperatorProofCheck::Expired ? QStringLiteral("vencida") : QStringLiteral("inválida")));
    // OpenOperator has already left the given id's row current, so its login can be offered in the
    // question.
    const QString login = m_ecf.cdsUserxPointSale->FieldByName(QStringLiteral("USU_LOGIN"))->asString().trimmed();
    const std::optional<int> checked = AskOperatorPassword(this, m_ecf.Connection(), login);
    // No value means that no login was confirmed, and the start ends without a further message.
    if (!checked)
        return false;
    // Another user's password was given: that user's row is opened, so that startUp takes the id
    // and login from it.
    if (*checked != userId && !m_ecf.OpenOperator(*checked)) {
        MsgError(QStringLiteral("Usuário não encontrato!"));
        return false;
    }
    return true;
}

// The sale screen and this screen take turns until the program is ended; a sale
// screen that closes (a sale cancelled on a recording failure) is followed by a new
// one, so the counter sells again.
void TFrmSplachCash::workingPeriod()
{
    while (!CounterTerminated()) {
        // A fresh sale screen for each round, destroyed at its end, so the operator has to be
        // copied in every time.
        TFrmEmissorFiscal sale(m_ecf, *this);
        sale.OperatorLogin = OperatorLogin;
        sale.OperatorId = OperatorId;
        // Asked again because the counter may have been terminated while the sale screen was being
        // set up; it is then not shown.
        if (CounterTerminated())
            break;
        sale.Timer1->start();
        sale.RunModal();
    }
}

void TFrmSplachCash::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Runs each time the screen comes up, so neither the last command nor the last entry is taken
    // for a new one.
    CommandWord.clear();
    edtValue->clear();
    edtValue->setFocus();
    // FormActivate: the synchroniser is asked three times before the counter works off line.
    RunGuarded(this, QStringLiteral("FormActivate"), [this] {
        // The return leaves the guarded lambda at the first success, so the log entry is written
        // only after three failed attempts.
        for (int attempt = 0; attempt < 3; ++attempt)
            if (CheckSynchronizer())
                return;
        WriteLog(QStringLiteral("PDV em modo OFF Line, verifique o log !"));
    });
}

bool TFrmSplachCash::CheckSynchronizer()
{
    try {
        ImgOnLine->show();
        ImgOffLine->hide();
        return true;
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao Inicializar Sincronizador [ ") + ErrorMessage(e) + QStringLiteral("]"));
        return false;
    }
}

bool TFrmSplachCash::RequiresZReduction()
{
    // A setting that is empty or not a number reads as 0 and so counts as below 2. The state is
    // asked only of an active printer.
    if (m_ecf.Setting("PST_MODEL").toInt() < 2 || !m_ecf.Devices.AcbrEcf.isActive())
        return false;
    return m_ecf.Devices.AcbrEcf.Estado() == FiscalPrinterState::estRequerZ;
}

void TFrmSplachCash::keyPressEvent(QKeyEvent* event)
{
    // Esc with the form itself focused ends the program.
    if (event->key() == Qt::Key_Escape && focusWidget() == nullptr) {
        TerminateCounter();
        return;
    }
    if (event->key() == Qt::Key_Escape)
        return; // never the dialog's own reject
    QDialog::keyPressEvent(event);
}

bool TFrmSplachCash::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edtValue && event->type() == QEvent::KeyPress) {
        // The result is carried out of the guarded lambda; true keeps the key from the memo. If
        // the handler is cut short, it stays false and the memo gets the key.
        bool handled = false;
        RunGuarded(this, QStringLiteral("edtValueKeyDown"),
                   [&] { handled = edtValueKeyDown(static_cast<QKeyEvent*>(event)); });
        return handled;
    }
    return QDialog::eventFilter(watched, event);
}

bool TFrmSplachCash::edtValueKeyDown(QKeyEvent* key)
{
    // Key and modifiers are compared together, so the actions have first claim on their exact
    // combination only: plain F4 triggers acCancelaCupom, while Shift+F4 passes on to the table
    // below and becomes the command "F4".
    const QKeySequence pressed(key->keyCombination());
    for (QAction* a : {acGaveta, acCancelaCupom, acSyncronized, acCloseCash, acPainelFiscal, acEnviarEmail, acTestService})
        if (a->shortcut() == pressed) {
            a->trigger();
            return true;
        }
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        enterPressed();
        return true;
    case Qt::Key_Escape:
        exitFlow();
        return true;
    default:
        break;
    }
    const bool ctrlOnly = key->modifiers() == Qt::ControlModifier;
    // Looked up by key alone, without regard to modifiers.
    static const QHash<int, QString> functionKeys = {{Qt::Key_F1, QStringLiteral("F1")},   {Qt::Key_F2, QStringLiteral("F2")},
                                                     {Qt::Key_F4, QStringLiteral("F4")},   {Qt::Key_F9, QStringLiteral("F9")},
                                                     {Qt::Key_F10, QStringLiteral("F10")}, {Qt::Key_F11, QStringLiteral("F11")},
                                                     {Qt::Key_F12, QStringLiteral("F12")}};
    if (functionKeys.contains(key->key()))
        CommandWord = functionKeys.value(key->key());
    else if (ctrlOnly && key->key() == Qt::Key_I)
        CommandWord = QStringLiteral("CTRL+I");
    else if (ctrlOnly && key->key() == Qt::Key_T)
        CommandWord = QStringLiteral("CTRL+T");
    // showEvent emptied CommandWord, so a value here was set by this key. Closing as accepted
    // hands the command to whoever showed the screen.
    if (!CommandWord.isEmpty()) {
        accept();
        return true;
    }
    // Keys of other commands (F3, F5 to F8) do nothing here.
    return key->key() >= Qt::Key_F1 && key->key() <= Qt::Key_F35;
}

void TFrmSplachCash::enterPressed()
{
    // The check for days left open applies only before a sale has items; one already under way can
    // go on. It blocks only when the terminal's PST_CLOSECASH is "S" and the list of dates is not
    // empty.
    if (!m_ecf.SaleHasItems()) {
        const QString dates = ListOpenSaleDates(m_ecf.Connection(), OperatorId, TodayText);
        if (m_ecf.Setting("PST_CLOSECASH").trimmed() == QLatin1String("S") && !dates.isEmpty()) {
            MsgWarning(QStringLiteral("Feche o caixa do dia [") + dates + QStringLiteral(" ] antes de iniciar as vendas!"));
            return;
        }
    }
    // A fiscal printer that demands its Z reduction blocks the entry, even with a sale under way.
    if (RequiresZReduction()) {
        MsgWarning(QStringLiteral("Faça a Redução Z para iniciar as Vendas do Dia!"));
        return;
    }
    if (edtValue->toPlainText().trimmed().isEmpty()) {
        MsgWarning(IdleEntryHint());
        return;
    }
    // CommandWord is empty here, which tells the caller to read the memo's text as the entry.
    accept();
}

// This terminal's off-line sales, and an NFC-e terminal's sales left without a
// document, go out first when the operator wants; the program ends when none is left
// or the operator does not want them sent now.
void TFrmSplachCash::exitFlow()
{
    if (!MsgConfirm(QStringLiteral("Deseja Sair do Ponto de Venda ?")))
        return;
    DbConnection& db = m_ecf.Connection();
    const int terminal = m_ecf.TerminalId();
    const int n = CountOffLineSales(db, terminal);
    // An NFC-e terminal's sales left without a document are offered as well.
    const int undocumented = kind() == QLatin1Char('N') ? CountUndocumentedSales(db, terminal) : 0;
    QList<OffLineSale> sales;
    // The count is padded to ten digits, so 3 sales show as "0000000003". Each of the two groups
    // is offered separately, and only an accepted one is added to the list.
    if (n > 0 && MsgConfirm(QStringLiteral("Existe [ %1] venda(s) off line, deseja transmitir agora ?")
                                .arg(n, 10, 10, QLatin1Char('0'))))
        sales << ListOffLineSales(db, terminal);
    if (undocumented > 0 &&
        MsgConfirm(QStringLiteral("Existe [ %1] venda(s) sem documento fiscal, deseja transmitir agora ?")
                       .arg(undocumented, 10, 10, QLatin1Char('0'))))
        sales << ListUndocumentedSales(db, terminal);
    // Reached both when nothing was waiting and when the operator declined everything offered;
    // either way the counter ends.
    if (sales.isEmpty()) {
        TerminateCounter();
        return;
    }
    const auto& transmit = CounterCommands().transmitSale;
    // The transmission is a command registered from elsewhere; while none is set the operator is
    // told so, and the counter keeps running.
    if (!transmit) {
        MsgWarning(NotBuiltYetText(QStringLiteral("A transmissão das vendas off-line")));
        return;
    }
    // Override cursors stack, so this needs its matching restore below; the loop is left with
    // break, not return, to get there.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The index moves on only after transmit has returned. A sale that does not reach its end is
    // reported and passed over; one that throws is tried again if the operator agrees to continue,
    // and otherwise the loop stops.
    for (qsizetype i = 0; i < sales.size();) {
        const OffLineSale& sale = sales[i];
        try {
            // The sale has to be open in the data module before it is transmitted, and the error
            // message below takes its number from there.
            m_ecf.OpenSale(sale.posId, terminal, m_ecf.CompanyId());
            if (!transmit({.kind = kind(), .posId = sale.posId, .mode = QStringLiteral("S")}).reachedEnd())
                MsgError(QStringLiteral("Venda [ %1 não transmitida ! ]").arg(sale.posId, 10, 10, QLatin1Char('0')));
            ++i;
        } catch (const std::exception& e) {
            // If the sale could not be opened there is no POS_NUMBER to read, and its posId is
            // shown instead.
            const QString number = m_ecf.cdsPointSale->Active() && !m_ecf.cdsPointSale->IsEmpty()
                                       ? m_ecf.cdsPointSale->FieldByName(QStringLiteral("POS_NUMBER"))->asString()
                                       : QString::number(sale.posId);
            MsgError(QStringLiteral("Erro ao Re-Transmitir NFC-e [") + number + QStringLiteral("] ") + ErrorMessage(e));
            if (!MsgConfirm(QStringLiteral("Deseja continuar a Re-Transmitir as NFC-e ?")))
                break;
        }
    }
    // When the emission mode was reset in the database, the terminal is loaded again so that
    // Setting gives the new value. The counter is not terminated after sending: the next Esc
    // counts the waiting sales anew.
    if (ResetEmissionModeWhenSent(db, terminal) && m_ecf.HasTerminal())
        m_ecf.LoadTerminal(m_ecf.Setting("PST_KEYHARDDISK"));
    QApplication::restoreOverrideCursor();
}

void TFrmSplachCash::tMsgCashTimer()
{
    try {
        const bool fiscal = kind() == QLatin1Char('E');
        lblEmail->setVisible(!fiscal);
        ImgEmail->setVisible(!fiscal);
        // As soon as something is typed the blinking and the texts stay as they are; only the mail
        // marks above are still updated.
        if (!edtValue->toPlainText().isEmpty())
            return;
        // Only a fiscal printer terminal can be out of service here, and only while its printer is
        // not active.
        const bool out = fiscal && !m_ecf.Devices.AcbrEcf.isActive();
        lblCash->setText(out ? QStringLiteral("CAIXA FORA") : QStringLiteral("CAIXA LIVRE"));
        lblNextClient->setText(out ? QStringLiteral("SEM ATENDIMENTO") : QStringLiteral("PRÓXIMO CLIENTE"));
        // Flipped at each tick, so with the 1000 ms interval the two labels show for a second and
        // vanish for a second.
        lblCash->setVisible(!lblCash->isVisible());
        lblNextClient->setVisible(!lblNextClient->isVisible());
        const QString mode = m_ecf.Setting("PST_MFEMODEEMISSION").trimmed();
        lblStatus->setVisible(!mode.isEmpty());
        lblStatus->setText(QStringLiteral("Status: ") + mode);
    } catch (const std::exception& e) {
        // Errors go to the log only; a message box from a timer that fires every second would keep
        // interrupting the operator.
        WriteLog(QStringLiteral("Erro [ ") + ErrorMessage(e) + QStringLiteral("]"));
    }
}

// The drawer of the terminal's printer; the program's printer settings are left as they are.
void TFrmSplachCash::acGavetaExecute()
{
    // The drawer opens only on a terminal set up for it with "S"; otherwise the key does nothing.
    if (m_ecf.Setting("PST_OPENBOX").trimmed() != QLatin1String("S"))
        return;
    // An 'E' terminal drives the drawer through its fiscal printer and never gets to the ordinary
    // printer below.
    if (kind() == QLatin1Char('E')) {
        if (m_ecf.Setting("PST_MODEL").toInt() > 1)
            m_ecf.Devices.AcbrEcf.AbreGaveta();
        return;
    }
    // A local printer object, activated for this one command and deactivated after it, which
    // leaves the shared settings alone.
    PosPrinter printer;
    const Outcome active = ActivatePosPrinter(printer, CounterPrinterModel(m_ecf.Setting("PST_SATMODELPRINT").toInt()), 0,
                                              m_ecf.Setting("PST_PORT").trimmed());
    // ShowOutcome reports a failed activation and gives false, so nothing is sent to a printer
    // that is not active.
    if (!ShowOutcome(this, active))
        return;
    printer.print(QStringLiteral("<abre_gaveta>1</abre_gaveta>"));
    printer.deactivate();
}

void TFrmSplachCash::acCancelaCupomExecute()
{
    // The command is registered from elsewhere; until it is set, the operator gets a message in
    // its place.
    if (const auto& cancel = CounterCommands().cancelLastSale)
        cancel(this);
    else
        MsgWarning(NotBuiltYetText(QStringLiteral("O cancelamento do último cupom")));
}

void TFrmSplachCash::acCloseCashExecute()
{
    // The cash cannot be closed while a sale has items; the key is then ignored without a message.
    if (m_ecf.SaleHasItems())
        return;
    // Closed before the dialog is built, so that rows of an earlier closing are not still open in
    // it.
    m_ecf.cdsClosingCash->Close();
    TFrmClossingCash closing(m_ecf, this);
    closing.edtOperador->setText(OperatorLogin);
    closing.setDate(QDate::currentDate());
    // The counter may have been terminated while the dialog was open, and then the focus no longer
    // matters.
    if (closing.exec() == QDialog::Accepted && !CounterTerminated())
        edtValue->setFocus();
}

void TFrmSplachCash::acPainelFiscalExecute()
{
    // As with closing the cash, a sale with items keeps the panel shut.
    if (m_ecf.SaleHasItems())
        return;
    // Passed empty to both activations below, so they are built from the terminal's row and the
    // operator's login alone.
    const QVariantMap recordEcf;
    TFrmReadPhiscal panel(kind(), m_ecf.Setting("PST_LOCKEDMOUSEKEY").trimmed() == QLatin1String("S"), m_ecf.Devices,
                          EcfActivationFromTerminal(m_ecf.TerminalRow(), recordEcf, OperatorLogin), this);
    if (panel.exec() != QDialog::Accepted || CounterTerminated())
        return;
    // The panel may end with the fiscal printer inactive; it is then activated again, for models
    // above 1, and a failure is shown to the operator.
    if (m_ecf.Setting("PST_MODEL").toInt() > 1 && !m_ecf.Devices.AcbrEcf.isActive())
        ShowOutcome(this, ActivateEcf(m_ecf.Devices.AcbrEcf,
                                      EcfActivationFromTerminal(m_ecf.TerminalRow(), recordEcf, OperatorLogin)));
    edtValue->setFocus();
}

void TFrmSplachCash::acEnviarEmailExecute()
{
    if (const auto& reprint = CounterCommands().reprintEmail)
        reprint(this);
    else
        MsgWarning(NotBuiltYetText(QStringLiteral("A reimpressão e o envio de cupom por e-mail")));
}

void TFrmSplachCash::acTestServiceExecute()
{
    if (const auto& test = CounterCommands().testWebService)
        test(this);
    else
        MsgWarning(NotBuiltYetText(QStringLiteral("O teste do serviço da NFC-e")));
}
