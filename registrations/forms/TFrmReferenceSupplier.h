#pragma once
// The supplier references of a product ("Referência Fornecedor"): the page "Consulta"
// lists them, the page "Dados" (enabled while one is new or edited) holds the
// supplier, the supplier's own code, its packaging, units per package and EAN.
// Gravar checks and keeps the row and closes; Excluir retires the current one after
// the question and closes; Cancelar drops what the row was given. The rows are
// written with the product. Leaving the dialog any other way drops a row still being
// typed, so none reaches the product's save unchecked. Made on the stack by the product
// form (which has put the product into edit) for one modal showing; UI thread only.

#include "core/forms/TFrmPadraoCad2.h"

class DBCurrencyEdit;
class DBEdit;
class DBGrid;
class ProductService;
class QTabWidget;

class TFrmReferenceSupplier final : public TFrmPadraoCad2
{
    Q_OBJECT

public:
    TFrmReferenceSupplier(ProductService* products, QWidget* parent = nullptr);

    QTabWidget* pgReference;
    QWidget* tsDados;
    QWidget* tsConsulta;
    DBEdit* dbeSupId;
    BitButton* btnSupId;
    DBEdit* dbeReference;
    DBCurrencyEdit* dbeQtdeUnit;
    DBGrid* dbgReference;

public slots:
    void btnInsertClick() override;
    void btnEditClick() override;
    void btnDeleteClick() override;
    void btnPostClick() override;
    void btnCancelClick() override;
    void btnSairClick();
    void btnSupIdClick();
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;

protected:
    void done(int result) override;

private:
    void showState();
    bool checkSupplier();

    ProductService* m_products;
};
