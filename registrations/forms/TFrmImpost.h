#pragma once
// The PIS and COFINS of a product per company ("Imposto"): the page "Consulta" lists
// the rows the company registration made, the page "Dados" (enabled while one is
// edited) holds the item type and the entry and exit rates and CSTs. Rows are never
// added or removed here. Gravar checks and keeps the row (written with the product)
// and closes; Cancelar, Sair and closing drop what the row was given. Made on the
// stack by the product form (which has put the product into edit) for one modal
// showing; UI thread only.

#include "core/forms/TFrmPadraoCad2.h"

class DBComboBox;
class DBGrid;
class ProductService;
class QTabWidget;

class TFrmImpost final : public TFrmPadraoCad2
{
    Q_OBJECT

public:
    TFrmImpost(ProductService* products, QWidget* parent = nullptr);

    QTabWidget* pgImpost;
    QWidget* tsDados;
    QWidget* tsConsulta;
    DBComboBox* dbcTypeItem;
    DBGrid* dbgImpost;

public slots:
    void btnEditClick() override;
    void btnPostClick() override;
    void btnCancelClick() override;
    void btnSairClick();

protected:
    void done(int result) override;

private:
    void showState(bool editing);

    ProductService* m_products;
};
