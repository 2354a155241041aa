#pragma once
// "Faturamento Saída     -> NF-e": the back office's window for outgoing sales
// invoices, on an invoice module of its own on the session's connection (it goes with
// the window). The header's key edits look their codes up on Enter (digits only, F9
// searches), the item buttons open the item dialog, "Gravar" saves through
// DriveSalePosting, the buttons "Pedido de Venda" and "Cupom Fiscal" bring orders and
// counter sales in, the returns page takes referenced keys, and "Definir Colunas"
// chooses the item grid's columns. What the window shows of the invoice's state (the
// processing button, key, number, panels, status bar) follows the invoice's dataset
// as it changes. The processing and print button, the correction letter and the
// cancellation are hooks the fiscal document's windows fill. Every handler runs
// behind the form guard. Opened by the main menu; frees itself when closed. UI thread.

#include "core/forms/TFrmPadraoCad1.h"
#include "invoicing/DriveSalePosting.h"

#include <QHash>

#include <memory>

class DBCheckBox;
class DBCurrencyEdit;
class DBDateEdit;
class DBEdit;
class DBGrid;
class DataSource;
class QAction;
class QGroupBox;
class QPlainTextEdit;
class QRadioButton;
class QTabWidget;
class TDmDriveSale;
enum class DriveSaleKey;
enum class SaleImportKind;

class TFrmDriveSale final : public TFrmPadraoCad1
{
    Q_OBJECT

public:
    explicit TFrmDriveSale(QWidget* parent = nullptr);
    ~TFrmDriveSale() override;

    TDmDriveSale& module() const { return *m_dm; }
    const DriveSaleFormState& formState() const { return m_state; }

    DataSource* dsDriveSale;
    DataSource* dsItemDriveSale;
    DataSource* dsDriveSalexPayment;
    DataSource* dsDrivexOrderxPoint;
    DataSource* dsInvoiceReturn;
    DataSource* dsXml;

    QLabel* lblKeyAccess;
    DBEdit* dbeKeyAccess;
    QLabel* lblNro;
    DBEdit* dbeNroNfe;
    BitButton* btnNfe;
    BitButton* btnCCe;

    DBEdit* dbeIdCompany;
    BitButton* btnIdCompany;
    DBEdit* dbeTypeOperationId;
    BitButton* btnIdTypeOperation;
    DBEdit* dbePeop;
    BitButton* btnPeoId;
    DBEdit* dbePaymentId;
    BitButton* btnPayment;
    DBEdit* dbeIdSalesMan;
    BitButton* btnSalesMan;
    DBDateEdit* dtVenda;
    DBDateEdit* DtEntrega;
    DBEdit* dbeHours;
    DBDateEdit* dtVenctoOne;
    DBCheckBox* dbcPrepaid;
    BitButton* btnEcf;
    BitButton* btnOrderSale;

    QTabWidget* pgcDadosNf;
    QWidget* tsItems;
    QWidget* tsDelivery;
    QWidget* tsPayments;
    QWidget* tsTransport;
    QWidget* tsLinks;
    QWidget* tsReturns;
    QWidget* tsObs;
    QWidget* tsXml;
    QFrame* pnButton;
    BitButton* btnInserirItem;
    BitButton* BitBtn3;
    BitButton* BitBtn4;
    DBGrid* dbgItemNfe;
    QFrame* pnCalculos;
    DBCurrencyEdit* rdbValueDiscount;
    DBCurrencyEdit* dbeVlrTotalGeral;
    QGroupBox* rgTypeDescto;
    QRadioButton* rbFixo;
    QRadioButton* rbPercentual;
    QLineEdit* reVlrDscto;
    DBEdit* dbeIdDelivery;
    BitButton* btnPeopleDelivery;
    DBGrid* dbgPayments;
    DBEdit* dbeIdTransp;
    BitButton* btnIdTrans;
    DBEdit* dbeIdVehicle;
    BitButton* BtnIdVehicle;
    DBGrid* dbgOrderxPoint;
    QFrame* pnButtonDev;
    BitButton* btnInserirInvDev;
    BitButton* btnExcluirInvDev;
    DBGrid* dbgInvoiceReturn;
    QPlainTextEdit* reObs;
    DBGrid* DBGrid3;
    QPlainTextEdit* dbrXml;
    QAction* TestService1;
    QAction* Colunas1;

    // The company invoices are opened with: the one of the invoice last picked in the
    // search or last saved here, else the shop's COMPANY parameter. "Novo" forgets it.
    int SearchCompanyId = 0;

public slots:
    void btnInsertClick() override;
    void btnEditClick() override;
    void btnPostClick() override;
    void btnCancelClick() override;
    void btnDeleteClick() override;
    void btnSearchClick() override;
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;
    void FormShow() override;
    void btnInserirItemClick();
    void BitBtn3Click();
    void BitBtn4Click();
    void dbgOrderxPointDblClick();
    void Colunas1Click();
    void btnOrderSaleClick();
    void btnEcfClick();
    void btnInserirInvDevClick();
    // "&Processar NF-E": sends the saved invoice (or settles one left waiting);
    // on an authorised invoice ("&DANFE") opens the print and e-mail dialog.
    void btnNfeClick();
    void btnCCeClick();
    // "Testar Serviço": whether the company's NF-e service answers.
    void TestServiceClick();
    // Tab "XML": a double click (or Enter) on the list offers the replacement of an
    // authorised invoice's XML; Enter in the text stores it when it changed.
    void DBGrid3DblClick();
    void dbrXmlEnter();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildHeader();
    void buildPages();
    void buildItemsPage();
    void buildTransportPages();
    // What the window shows of the invoice's state.
    void refresh();
    void loadInvoice();
    // Loading a sent invoice that keeps no protocol asks the authority by its key.
    void recoverProtocolOnLoad();
    bool keyEntered(QWidget* edit);
    void searchKey(QWidget* edit);
    bool lookUp(DriveSaleKey kind, const QString& refusal, int arg = 0);
    bool dueDateLeft();
    void clearCompanyNames();
    int invoiceCompany();
    void resetDiscount();
    // The user's hidden columns of the item grid (its columns exist once the items are open).
    void applyGridColumns();
    // The item dialog on the current item (appended or in edit); true on OK.
    bool runItemDialog();
    void importSales(SaleImportKind kind);
    QWidget* controlOf(const QString& field) const;

    std::unique_ptr<TDmDriveSale> m_dm;
    // The XML text as it was when its replacement began; empty when not editing it.
    QString XmlBeforeEdit;
    bool m_xmlEditing = false;
    DriveSaleFormState m_state;
    QHash<QWidget*, DriveSaleKey> m_keyEdits;
};
