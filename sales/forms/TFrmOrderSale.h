#pragma once
// "Pedido de Venda / Orçamento": the back office's window for sales orders, quotes,
// orders handed to the point of sale and service orders, on an order module of its
// own on the session's connection (it goes with the window). The header's key
// edits look their codes up on Enter (digits only, F9 searches), the item buttons
// open the item dialog, "Gravar" (F8) posts through OrderPosting, "Alterar" and
// "Excluir" go through the order commands with the supervisor's consent where they
// need it, Ctrl+R hands an order back to the point of sale, and "&Imprimir" prints
// the receipt or the A4 documents (TFrmOrderSalePrint.cpp). The buttons, the item
// panel and the observation page follow the order's dataset: editing while it is in
// Edit or Insert. Every handler runs behind the form guard. Opened by the main menu;
// frees itself when closed. UI thread only.

#include "core/forms/TFrmPadraoCad1.h"
#include "sales/OrderPosting.h"

#include <QHash>

#include <memory>

class DBCheckBox;
class DBCurrencyEdit;
class DBDateEdit;
class DBEdit;
class DBGrid;
class DataSource;
class QGroupBox;
class QPlainTextEdit;
class QRadioButton;
class QTabWidget;
class TDmOrderSale;
enum class OrderKey;
struct OrderReportTexts;

class TFrmOrderSale final : public TFrmPadraoCad1
{
    Q_OBJECT

public:
    explicit TFrmOrderSale(QWidget* parent = nullptr);
    ~TFrmOrderSale() override;

    TDmOrderSale& module() const { return *m_dm; }
    const OrderFormState& formState() const { return m_state; }

    DataSource* dsOrderSale;
    DataSource* dsItemOrderSale;
    DBEdit* dbeIdCompany;
    BitButton* btnIdCompany;
    DBEdit* dbeCompanyName;
    DBEdit* DBEdit5;
    DBEdit* DBEdit10;
    DBEdit* dbeTypeOperationId;
    BitButton* btnIdTypeOperation;
    DBEdit* dbeTypeOperDesc;
    DBEdit* dbeDvbId;
    DBCurrencyEdit* dbcVlrTotal;
    DBEdit* dbePeop;
    BitButton* btnPeoId;
    DBEdit* dbePeopName;
    DBEdit* DBEdit7;
    DBEdit* DBEdit13;
    DBEdit* DBEdit8;
    DBEdit* DBEdit14;
    DBEdit* dbeDescription;
    DBDateEdit* dtVenda;
    DBDateEdit* DtEntrega;
    DBEdit* dbePaymentId;
    BitButton* btnPayment;
    DBEdit* dbePaymentDesc;
    DBDateEdit* dtOneVcto;
    DBEdit* dbeIdSalesMan;
    BitButton* btnSalesMan;
    DBEdit* DBEdit2;
    DBCheckBox* dbcPrepaid;
    DBEdit* dbeNumber;
    BitButton* btnPrint;

    QTabWidget* pgcDados;
    QWidget* tsItems;
    QWidget* tsObs;
    QWidget* tsTicket;
    QFrame* pnButton;
    BitButton* btnInserirItem;
    BitButton* btnAlterar;
    BitButton* BitBtn4;
    DBGrid* dbgItemPedido;
    QFrame* pnCalculos;
    DBCurrencyEdit* dbeVlrTotalGeral;
    DBCurrencyEdit* dbeVlrUnit;
    DBCurrencyEdit* dbeQtde;
    DBCurrencyEdit* rxOutDespesas;
    DBCurrencyEdit* dbeAcrescimo;
    DBCurrencyEdit* dbeDesconto;
    QGroupBox* rgTypeDescto;
    QRadioButton* rbFixo;
    QRadioButton* rbPercentual;
    QLineEdit* reVlrDscto;
    QPlainTextEdit* reObs;
    QPlainTextEdit* memTicket;

    // The company of the order last picked in the search; 0 for none.
    int SearchCompanyId = 0;

public slots:
    void btnInsertClick() override;
    void btnEditClick() override;
    void btnPostClick() override;
    void btnCancelClick() override;
    void btnDeleteClick() override;
    void btnSearchClick() override;
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;
    void FormCloseQuery(bool& canClose) override;
    void FormShow() override;
    void btnInserirItemClick();
    void btnAlterarClick();
    void BitBtn4Click();
    void btnPrintClick();
    void acReenviarEcfExecute();
    void dbgItemPedidoTitleClick(int column);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildHeader();
    void buildPages();
    void applyState();
    // Enter in the code field: the order of that number (pre-sales are not shown).
    void loadOrder();
    // Enter in a key edit; false when its code was refused (the focus stays).
    bool keyEntered(QWidget* edit);
    void searchKey(QWidget* edit);
    bool lookUp(OrderKey kind, const QString& refusal);
    bool dueDateLeft();
    int orderCompany();
    void clearCompanyNames();
    // Opens the item dialog on the current item (appended or in edit).
    void runItemDialog();
    void resetDiscount();
    bool supervisorAllows();
    void afterSave(bool generatesFinance);

    // Printing (TFrmOrderSalePrint.cpp).
    void printOrder();
    void printReceipt();
    void printA4();
    void mailQuote(const OrderReportTexts& texts);

    std::unique_ptr<TDmOrderSale> m_dm;
    OrderFormState m_state;
    QHash<QWidget*, OrderKey> m_keyEdits;
};
