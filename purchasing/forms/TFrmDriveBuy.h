#pragma once
// "Faturamento Entrada     -> NF-e": the window on which the purchase invoices of
// suppliers and other parties are keyed, loaded by their code, edited, posted and
// deleted, on an invoice module of its own on the session's connection (it goes
// with the window). The header's code fields look their codes up
// on Enter (digits only, F9 searches), a new invoice starts with the issuer kind
// (TFrmTypeBuy), the item buttons open the item editor (TFrmItemDriveBuy), the
// referenced documents their dialog (TFrmInvoiceReturnBuy), "&Importar XML" imports
// a supplier's NF-e (TFrmImportXml), "Gravar" posts through
// DriveBuyPosting and the refused field takes the focus on its page. An own
// invoice is offered for its entry NF-e after "Gravar"; once it has a key the
// buttons become "&Imprimir" (sent first when it has no protocol yet, then the
// DANFE) and "Canc. NF-&E", with "CC-E", "Testar Serviço" and the XML tab's
// rewrite beside them (EntryNfeService, the dialogs of EntryNfeDialogs). What is enabled,
// the captions and the status bar follow the invoice's dataset as it changes. Every
// handler runs behind the form guard. Opened by the main menu; frees itself when
// closed. UI thread only.

#include "core/forms/TFrmPadraoCad1.h"
#include "purchasing/DriveBuyEntry.h"

#include <QHash>

#include <memory>

class DBCheckBox;
class DBComboBox;
class DBCurrencyEdit;
class DBDateEdit;
class DBEdit;
class DBGrid;
class DBMemo;
class DataSource;
class FieldPanel;
class ProductService;
class QAction;
class QComboBox;
class QPlainTextEdit;
class QTabWidget;
class TDmDriveBuy;

class TFrmDriveBuy final : public TFrmPadraoCad1
{
    Q_OBJECT

public:
    explicit TFrmDriveBuy(QWidget* parent = nullptr);
    ~TFrmDriveBuy() override;

    TDmDriveBuy& module() const { return *m_dm; }
    DriveBuyEntry& entry() { return m_entry; }

    DataSource* dsDriveBuy;
    DataSource* dsItemDriveBuy;
    DataSource* dsInvoiceReturn;
    DataSource* dsXml;

    DBEdit* dbeKeyAccess;
    DBEdit* dbeNumber;
    DBEdit* dbeSerie;
    DBEdit* dbeModel;
    QLabel* lblIssuer;
    DBEdit* dbeSupId;
    BitButton* btnSupplier;
    DBEdit* dbeSupName;
    DBEdit* dbeSupDoc;
    DBEdit* dbeSupCity;
    DBEdit* dbeSupState;
    DBEdit* dbeSupRegistration;
    DBEdit* dbePaymentId;
    BitButton* btnPayment;
    DBEdit* dbePaymentDesc;
    DBDateEdit* dtEmissao;
    DBEdit* dbeBudId;
    DBDateEdit* dtRecepcao;
    DBEdit* dbeTypeOperationId;
    BitButton* btnTypeOperation;
    DBEdit* dbeTypeOperDesc;
    DBEdit* dbeIdCompany;
    BitButton* btnCompany;
    DBEdit* dbeCompanyName;
    DBCheckBox* dbcPrepaid;
    DBDateEdit* dtOneVcto;
    DBEdit* dbeOccId;
    BitButton* btnCostCenter;
    DBEdit* dbeOccDesc;

    QTabWidget* pgcDados;
    QWidget* tsItems;
    QWidget* tsTransport;
    QWidget* tsObs;
    QWidget* tsReturn;
    QWidget* tsImport;
    QWidget* tsXml;
    QFrame* pnButton;
    BitButton* btnInserirItem;
    BitButton* btnAlterar;
    BitButton* BitBtn4;
    DBGrid* dbgItem;
    QAction* acDefineColumns;
    QFrame* pnCalculos;
    DBCurrencyEdit* dbeVlrTotalGeral;
    DBCurrencyEdit* dbeBcSt;
    DBCurrencyEdit* dbeInsurance;
    DBCurrencyEdit* dbeDiscount;
    DBCurrencyEdit* dbeFcpSt;
    DBEdit* dbeTprId;
    BitButton* btnTransport;
    DBEdit* dbeVhcId;
    BitButton* btnVehicle;
    DBMemo* dbmObs;
    QFrame* pnReturnButtons;
    BitButton* btnIncluirRet;
    BitButton* btnExcluirRet;
    DBGrid* dbgReturn;
    DBEdit* dbeProtDi;
    DBEdit* dbeDesemb;
    DBComboBox* dbcDesembUf;
    DBComboBox* dbcTpTransp;
    QComboBox* cbViaTransp;
    DBGrid* dbgXml;
    QPlainTextEdit* memXml;
    BitButton* btnNfe;
    BitButton* btnCCe;
    QAction* acTestService;
    QAction* acPrintInvoice;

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
    void btnAlterarClick();
    void BitBtn4Click();
    void btnIncluirRetClick();
    void btnExcluirRetClick();
    void acDefineColumnsExecute();
    // "&Importar XML": the supplier's NF-e chosen and validated in TFrmImportXml, then
    // handed over into a new outside invoice, left in edit for "Gravar".
    void btnNfeClick();
    // "CC-E": the correction letter of an authorised own invoice.
    void btnCCeClick();
    // "Testar Serviço" of the item grid's pop-up menu.
    void TestServiceClick();
    // "Imprimir Nota" of the pop-up menu: the loaded invoice's printed form ppCompra
    // in the preview (printer or PDF from there).
    void acPrintInvoiceExecute();
    // A double click or Enter on the XML grid: the authorised XML made editable
    // behind the supervisor's password; Enter in the text stores or drops it.
    void dbgXmlDblClick();
    void memXmlEnter();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildHeader();
    void buildPages();
    void applyState();
    void showXml();
    void loadInvoice();
    // Enter in a header code field; false when its code was refused (the focus stays).
    bool codeEntered(QWidget* edit);
    void searchCode(QWidget* edit);
    // A header code field: looked up on Enter, searched by F9 or by its button beside it.
    struct CodeFieldLayout {
        const char* name;
        const char* label; // UTF-8
        const char* field;
        HeaderKind kind;
        BitButton** button;
        const char* buttonName;
    };
    DBEdit* codeField(FieldPanel& panel, const CodeFieldLayout& layout, int row, int column = 0);
    bool showAnswer(const Outcome& outcome);
    QWidget* controlOf(const QString& field) const;
    void runItemEditor();
    void operationLeft();
    // "Deseja Processar NF-E ?" after an own invoice is saved.
    void offerProcessing();
    // Sends the loaded own invoice's entry NF-e, asking the contingency's
    // justification first; false when it was not authorised (the reason shown).
    bool issueNfe();
    void cancelNfe();
    void printNfe();
    bool ownWithKey() const;

    std::unique_ptr<TDmDriveBuy> m_dm;
    std::unique_ptr<ProductService> m_products;
    DriveBuyEntry m_entry;
    QHash<QWidget*, HeaderKind> m_codeEdits;
    bool m_applying = false;
    QString m_xmlBefore;
    bool m_xmlEditing = false;
};
