#pragma once
// "Item do Pedido de Compra": keys one item of a purchase order, on the order's
// current item and price row, which the order window appended or put in edit before
// showing it: the product by code or bar code, quantity, unit value, discount and
// other expenses, and the item's total. The rules are ItemOrderBuyEntry's; the
// dialog gathers what is typed and shows the answers. "&Gravar" posts the item and
// its price row and closes with OK; "&Cancelar", "&Sair", Esc and closing drop what
// was typed and close with Cancel. Lives on the caller's stack; the module must
// outlive it. UI thread.

#include "purchasing/ItemOrderBuyEntry.h"

#include <QDialog>

class BitButton;
class DBCurrencyEdit;
class DBEdit;
class DataSource;
class QKeyEvent;
class TDmOrderBuy;

class TFrmItemOrderBuy final : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmItemOrderBuy(TDmOrderBuy& module, QWidget* parent = nullptr);

    ItemOrderBuyEntry& entry() { return m_entry; }

    DataSource* dsItemOrderBuy;
    DBEdit* dbeProduct;
    BitButton* btnProduct;
    DBEdit* dbeDescProduct;
    DBEdit* dbePrdBarCode;
    DBEdit* dbeUnit;
    DBEdit* dbeFiscalCode;
    DBCurrencyEdit* dbeQuantidy;
    DBCurrencyEdit* dbcValueUnit;
    DBCurrencyEdit* dbcDiscount;
    DBCurrencyEdit* dbcOtherExpenses;
    DBCurrencyEdit* dbcValueTot;
    BitButton* btnPost;
    BitButton* btnCancel;
    BitButton* btnSair;

public slots:
    void btnPostClick();
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool keyPressed(QKeyEvent* e);
    void searchProduct();

    TDmOrderBuy& m_dm;
    ItemOrderBuyEntry m_entry;
};
