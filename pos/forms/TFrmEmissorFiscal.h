#pragma once
// The sale screen as far as the counter's start-up needs it: its creation (search
// mode, state reset, the splash, the release of a device left active, the SAT unit
// or the fiscal printer started, pending card transactions cancelled, the program's
// key hook), its closing rules and the hand-over to the idle screen with the
// dispatch of the code or command chosen there. Shown by the idle screen's start-up
// in a loop of its own (RunModal), so that it can hide itself while the idle screen
// is shown. Borrows the data module; UI thread.

#include "pos/TefSaleEvents.h"

#include "platform/devices/tef/TefClient.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class PanelStatusBar;
class QEventLoop;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QTimer;
class TDmBasicEcf;
class TFrmSplachCash;

class TFrmEmissorFiscal final : public QDialog
{
    Q_OBJECT

public:
    TFrmEmissorFiscal(TDmBasicEcf& ecf, TFrmSplachCash& idle, QWidget* parent = nullptr);
    ~TFrmEmissorFiscal() override;

    QString OperatorLogin;
    int OperatorId = 0;
    int CurrentSaleId = 0;
    bool NewSalePending = true;
    bool ProductFromIdleScreen = false;

    QWidget* pnHeader;
    QWidget* pnValue;
    QRadioButton* rbCodFiscal;
    QRadioButton* rbEan;
    QLineEdit* dbeCodigoProduto;
    QLineEdit* dbeQtde;
    QLineEdit* dbeValorUnitario;
    QLineEdit* edtCliente;
    QLineEdit* edtLimite;
    QLineEdit* edtDoc;
    QLineEdit* dbeDescontoTotal;
    QLineEdit* dbeValorRecebido;
    QLabel* lblSaldoDevedor;
    QLineEdit* edtSaldoDevedor;
    QPlainTextEdit* memTicket;
    QLabel* lblSat;
    PanelStatusBar* StatusBar1;
    QTimer* Timer1;

    // Shows the screen and returns when it closes or the program ends.
    int RunModal();
    void done(int result) override;

    void Timer1Timer();
    void acSplachCashExecute();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormCreate();
    void startDevices();
    void cancelPendingCardTransactions();
    void dispatch(const QString& word);

    TDmBasicEcf& m_ecf;
    TFrmSplachCash& m_idle;
    QPointer<QEventLoop> m_loop;
    bool m_done = false;
    std::unique_ptr<TefSaleScreen> m_tefScreen;
    std::unique_ptr<TefSaleEvents> m_tefEvents;
    std::unique_ptr<QObject> m_keyHook;
};

// The screen running now; null when none.
extern QPointer<TFrmEmissorFiscal> FrmEmissorFiscal;

// The program's key hook: Tab is swallowed, Enter and Down move to the next
// control, Up to the previous one, unless a memo or a grid has the focus or a
// message box is active; the key still reaches the control that had it.
std::unique_ptr<QObject> InstallSaleKeyHook();
