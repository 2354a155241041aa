#pragma once
// "XML": the supplier NF-e import window that the purchase invoice's XML button
// opens modally. The file is chosen ("&Localizar") and read into the pages (the
// document, issuer, recipient, items, totals, transport, billing and the products
// not found); the operation type is keyed; "Validar Produto" runs the validation
// with the progress window; the products not found are marked and registered at
// once ("Cadastro Rápido", TFrmProductSpeed) or one by one in the product
// registration (double click); "Importar Entrada" closes with OK, after which the
// invoice window hands the document over (XmlInvoiceHandOver). The rules are
// XmlPurchaseImport's and QuickProductRegistration's; the window shows what they
// answer. Lives on the invoice window's stack; the invoice module must outlive it.
// UI thread; every handler runs behind the form guard.

#include <QDialog>

#include <memory>

class BitButton;
class DBGrid;
class DataSource;
class ProductService;
class QAction;
class QCheckBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QTabWidget;
class TDmDriveBuy;
class XmlPurchaseImport;

class TFrmImportXml final : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmImportXml(TDmDriveBuy& module, QWidget* parent = nullptr);
    ~TFrmImportXml() override;

    XmlPurchaseImport& import() const { return *m_import; }
    QString TypeOperationDescription() const;

    DataSource* dsNFE;
    DataSource* dsIntemNFE;
    DataSource* dsValidateProduct;

    QLineEdit* edtPathFile;
    BitButton* btnPathFile;
    QLineEdit* edtKeyAccess;
    QLineEdit* edtCodTypeOperation;
    BitButton* btnTypeOperation;
    QLineEdit* edtTypeOperationDesc;
    QCheckBox* cbValidSupplier;
    QLabel* lblNotice;
    QTabWidget* pgDados;
    QWidget* tsNfe;
    QWidget* tsIssuer;
    QWidget* tsRecipient;
    QWidget* tsProducts;
    QWidget* tsTotals;
    QWidget* tsTransport;
    QWidget* tsBilling;
    QWidget* tsNotFound;
    DBGrid* DBGrid1;
    DBGrid* DBGrid2;
    QCheckBox* cbMarkAll;
    QAction* acCopyReference;
    QAction* acCopyEan;
    QAction* acPrintList;
    QAction* acCopyReferenceNotFound;
    QAction* acCopyEanNotFound;
    QAction* acLocateReference;
    BitButton* btnValidador;
    BitButton* btnProductSpeed;
    BitButton* btnImport;
    QLabel* lblTotalProducts;
    QLabel* lblNotFound;

    // The file read into the pages; false when it was refused (its boxes shown).
    bool LoadXmlFile(const QString& path);

public slots:
    void btnPathFileClick();
    void btnValidadorClick();
    void btnImportClick();
    void btnProductSpeedClick();
    void DBGrid2DblClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildHeader();
    void buildPages();
    void buildButtons();
    bool keyPressed(QKeyEvent* key);
    // Enter in "Tipo Operação": false when the code was refused (the focus stays).
    bool typeOperationEntered();
    void searchTypeOperation();
    void afterValidation();
    void copy(DataSource* source, const char* field);
    void locateReference();
    void printList();
    void toggleMark();
    void markAll(bool on);
    void SetFloatDisplayFormats();
    QWidget* controlOf(const QString& field) const;

    std::unique_ptr<ProductService> m_products;
    std::unique_ptr<XmlPurchaseImport> m_import;
    bool m_formatsSet = false;
};
