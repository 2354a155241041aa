#pragma once
// "Importa Pedido ( Excel )": the clerk picks an order file, an operation type and a
// supplier; the file is read into the record list, "Validar Produto" checks that the
// shop has every product of the file and registers the missing ones through the
// product registration (each at most once; one the registration refuses, or one
// the shop has under another bar code, is left for "Cadastro Produto", which opens
// the product form beside the order window and closes this dialog). "Importar
// Entrada", enabled only when no product is missing, closes with OK; the order
// window then builds the order (OrderFileImport::BuildOrder). The rules are
// OrderFileImport's. Lives on the caller's stack; the module must outlive it. UI
// thread.

#include "purchasing/OrderFileImport.h"

#include <QDialog>

class BitButton;
class DBGrid;
class DataSource;
class PanelStatusBar;
class QCheckBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QTabWidget;
class TDmOrderBuy;

class TFrmImportOrderBuy final : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmImportOrderBuy(TDmOrderBuy& module, QWidget* parent = nullptr);
    ~TFrmImportOrderBuy() override;

    OrderFileImport& import() { return m_import; }
    // What the order is built from once the dialog closed with OK.
    int CurrentRecord() const;
    int TypeOperationId() const;
    int SupplierId() const;

    QLineEdit* edtPath;
    BitButton* btnLocalizar;
    QLineEdit* edtTypeOperation;
    BitButton* btnTypeOperation;
    QLineEdit* edtTypeOperationDesc;
    QLineEdit* edtSupplier;
    BitButton* btnSupplier;
    QLineEdit* edtSupplierName;
    QCheckBox* chkEan;
    BitButton* btnValidate;
    BitButton* btnImport;
    BitButton* btnProductForm;
    QLabel* lblTotal;
    QLabel* lblMissing;
    PanelStatusBar* StatusBar1;
    QTabWidget* pgcImport;
    QWidget* tsOrder;
    QWidget* tsProducts;
    DataSource* dsImportCsv;
    DataSource* dsMissing;
    DBGrid* dbgOrder;
    DBGrid* dbgProducts;

    // Reads the file into the record list; false (the refusal shown) when it cannot.
    bool LoadOrderFile(const QString& path);

public slots:
    void btnLocalizarClick();
    void btnValidateClick();
    void btnProductFormClick();

private:
    bool keyPressed(QKeyEvent* e);
    void searchTypeOperation();
    void searchSupplier();
    bool typeOperationEntered();
    bool supplierEntered();
    // Registers the missing row; false when the check must stop there.
    bool registerMissing(int row);
    void showCounts();

    TDmOrderBuy& m_dm;
    OrderFileImport m_import;
    int m_pendingRow = -1;
};
