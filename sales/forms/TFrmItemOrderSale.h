#pragma once
// "Item do Pedido de Venda": keys one item of an order, the current record of the
// module's cdsItemOrderSale, which the order form has appended or put in edit before
// showing it: the product by code, bar code (scale labels too) or supplier reference,
// quantity, unit price, discount and surcharge. The rules are OrderItemEntry's; the
// dialog gathers what is typed and shows the answers. "&Gravar" saves the item and
// closes with OK; "&Cancelar", "&Sair" and Esc drop what was typed and close with
// Cancel. Lives on the caller's stack; the module must outlive it. UI thread.

#include "sales/OrderItemEntry.h"

#include <QDialog>

#include <functional>

class BitButton;
class DBCurrencyEdit;
class DBEdit;
class DataSource;
class QCheckBox;
class QLineEdit;
class TDmOrderSale;

class TFrmItemOrderSale final : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmItemOrderSale(TDmOrderSale& module, QWidget* parent = nullptr);

    DataSource* dsItemOrderSale;
    DBEdit* dbePrdBarCode;
    DBEdit* dbeProduct;
    BitButton* btnProduct;
    DBEdit* dbeDescProduct;
    DBCurrencyEdit* dbeQuantidy;
    DBCurrencyEdit* dbcValueUnit;
    DBCurrencyEdit* dbcValueDiscount;
    DBCurrencyEdit* rcAcrescimo;
    DBCurrencyEdit* rcVlrTotal;
    DBCurrencyEdit* RxDBCalcEdit3;
    DBCurrencyEdit* DBEdit1;
    DBEdit* DBEdit3;
    DBEdit* DBEdit2;
    QCheckBox* cbPraticPrice;
    QLineEdit* edtCodRef;
    BitButton* btnReferencia;
    QLineEdit* edtRefForn;
    BitButton* btnPost;
    BitButton* btnCancel;
    BitButton* btnSair;

    OrderItemEntry& entry() { return m_entry; }

public slots:
    void FormShow();
    void btnProductClick();
    void dbeProductEnter();
    void dbePrdBarCodeExit();
    void btnReferenciaClick();
    void edtCodRefEnter();
    void btnPostClick();
    void btnCancelClick();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Focuses `w`, enabled for the clerk to correct it, its text selected.
    void focusControl(QWidget* w);
    // Shows an outcome of the entry, its field's control made ready for typing.
    void showOutcome(const Outcome& outcome);
    Outcome runShown(const std::function<Outcome(const Confirmations&)>& step);
    void selectFocusedText(const Outcome& outcome);
    // A product was entered: the quantity comes next; a refusal is shown.
    void productEntered(const Outcome& outcome);
    void dropItem();

    TDmOrderSale& m_dm;
    OrderItemEntry m_entry;
    bool m_priceTyped = false;
};
