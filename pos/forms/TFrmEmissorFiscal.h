#pragma once
// The sale screen: its creation (search mode, the splash, the release of a device
// left active, the SAT unit or the fiscal printer started, pending card transactions
// cancelled, the program's key hook), the item entry by code, bar code, scale label
// and the product search, quantity and price with their limits, the on-screen
// receipt, the customer and the buyer's document, the commands on a keyed sale
// (continue selling, quantity mode, total discount with the supervisor, item
// cancellation, TEF administration, the drawer), the payment road, and the
// hand-over to the idle screen with the dispatch of the code or command chosen
// there. The rules are CounterSale's; this window shows them and sends the
// cashier's keys to them. Shown by the idle screen's start-up in a loop of its own
// (RunModal), so that it can hide itself while the idle screen is shown. Borrows the
// data module; UI thread; handlers behind the form guard or logged in the words of
// each step.

#include "pos/CounterSale.h"
#include "pos/CounterTef.h"
#include "pos/TefSaleEvents.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class KeyPreview;
class PanelStatusBar;
class QAction;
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
    // True when the idle screen handed the product code over; cleared when a code is
    // not found.
    bool ProductFromIdleScreen = false;

    // The sale's rules and the state they share (NewSalePending, CurrentSaleId, the
    // coupon's counters).
    CounterSale& Sale() { return *m_sale; }
    TefSaleEvents& Tef() { return *m_tefEvents; }

    QWidget* pnHeader;
    QWidget* pnValue;
    QRadioButton* rbCodFiscal;
    QRadioButton* rbEan;
    QLineEdit* dbeCodigoProduto;
    QLineEdit* dbeQtde;
    QLineEdit* dbeVlrUnit;
    QLineEdit* edtCliente;
    QLineEdit* edtLimite;
    QLineEdit* edtDoc;
    QLineEdit* dbeTotItem;
    QLineEdit* rcSubTotal;
    QLineEdit* dbeDescription;
    QLineEdit* dbeEmbSale;
    QLineEdit* dbeTroco;
    QLabel* lblSaldoDevedor;
    QLineEdit* edtSaldoDevedor;
    QLineEdit* dbeVlrRecebido;
    QLineEdit* dbeDescontoTotal;
    QPlainTextEdit* memTicket;
    QLabel* lblSat;
    PanelStatusBar* StatusBar1;
    QTimer* Timer1;

    QAction* acSplachCash;
    QAction* acAlteraCliente;
    QAction* acContinuaVenda;
    QAction* acCancelaItem;
    QAction* acDesconto;
    QAction* acFinalizaVenda;
    QAction* acDocPeople;
    QAction* acUpdateDate;
    QAction* acImportSale;
    QAction* acGaveta;
    QAction* acQtdeItem;

    // Shows the screen and returns when it closes or the program ends.
    int RunModal();
    void done(int result) override;

    void Timer1Timer();
    void acSplachCashExecute();
    void acAlteraClienteExecute();
    void acContinuaVendaExecute();
    void acCancelaItemExecute();
    void acDescontoExecute();
    void acFinalizaVendaExecute();
    void acDocPeopleExecute();
    void acImportSaleExecute();
    void acGavetaExecute();
    void acQtdeItemExecute();
    void acProdutoExecute();

    void dbeCodigoProdutoEnter();
    void dbeCodigoProdutoKeyDown(int key);
    void dbeQtdeKeyDown(int key);
    void dbeVlrUnitKeyDown(int key);
    void dbeVlrUnitExit();
    void dbeDescontoTotalEnter();
    void dbeDescontoTotalKeyDown(int key);
    void dbeVlrRecebidoKeyDown(int key);
    void rbCodFiscalClick();
    void rbEanClick();

    void ShowProductSearch();
    void AddSaleItem();
    bool FinallySale(Money received, Money paid);
    bool HasTefPayment();
    void RunTefAdministration(int gateway);
    bool PrintTicketMemo();
    void ResetSaleScreen();
    void AddTicketLine(const QString& text);
    void ClearEditBoxes();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void startDevices();
    void cancelPendingCardTransactions();
    void dispatch(const QString& word);
    bool FormKeyDown(QKeyEvent* key);
    void showItem();
    void showSubtotal();
    void showLimit();
    bool canFocus(QWidget* w) const;
    bool hasFocus(QWidget* w) const;
    void handOver();

    TDmBasicEcf& m_ecf;
    TFrmSplachCash& m_idle;
    QPointer<QEventLoop> m_loop;
    bool m_done = false;
    bool m_handOverQueued = false;
    std::unique_ptr<TefSaleScreen> m_tefScreen;
    std::unique_ptr<TefSaleEvents> m_tefEvents;
    std::unique_ptr<CounterTef> m_tef;
    std::unique_ptr<CounterSale> m_sale;
    std::unique_ptr<QObject> m_keyHook;
};

// The screen running now; null when none.
extern QPointer<TFrmEmissorFiscal> FrmEmissorFiscal;

// The program's key hook: Tab is swallowed, Enter and Down move to the next
// control, Up to the previous one, unless a memo or a grid has the focus or a
// message box is active; the key still reaches the control that had it.
std::unique_ptr<QObject> InstallSaleKeyHook();

// While one lives the key hook leaves every key alone (a dialog that takes Enter and
// the arrows itself, such as the payment dialog, is open).
class SaleKeyHookPause final
{
public:
    SaleKeyHookPause();
    ~SaleKeyHookPause();
    SaleKeyHookPause(const SaleKeyHookPause&) = delete;
    SaleKeyHookPause& operator=(const SaleKeyHookPause&) = delete;
    static bool Active();
};
