#pragma once
// "Item de Entrada": keys one item of a purchase invoice, the current rows of the
// invoice's items and price rows, which the invoice window appended or put in edit
// before showing it: the product by code, bar code or supplier reference, its CFOP,
// quantity, total and costs, and the cost panel of the price row. The rules are
// ItemDriveBuyEntry's; the dialog gathers what is typed and shows the answers.
// "&Gravar" posts the item and closes with OK; "&Cancelar", "&Sair", Esc and closing
// drop what was typed and close with Cancel. Lives on the caller's stack; the module
// must outlive it. UI thread.

#include "purchasing/ItemDriveBuyEntry.h"

#include <QDialog>

class BitButton;
class DBCurrencyEdit;
class DBEdit;
class DataSource;
class ProductService;
class QComboBox;
class QLineEdit;
class TDmDriveBuy;

class TFrmItemDriveBuy final : public QDialog
{
    Q_OBJECT

public:
    TFrmItemDriveBuy(TDmDriveBuy& module, ProductService& products, QWidget* parent = nullptr);

    ItemDriveBuyEntry& entry() { return m_entry; }

    DataSource* dsItemDriveBuy;
    DataSource* dsPriceProduct;
    DBEdit* dbePrdBarCode;
    DBEdit* dbeProduct;
    BitButton* btnProduct;
    DBEdit* dbeDescProduct;
    DBEdit* dbeReference;
    BitButton* btnReference;
    DBEdit* dbeReferenceText;
    DBEdit* dbeCfop;
    BitButton* btnCfop;
    DBEdit* dbeCfopCode;
    DBEdit* dbeCfopDescription;
    DBCurrencyEdit* dbeQuantidy;
    DBCurrencyEdit* dbcValueUnit;
    DBCurrencyEdit* dbcValueTot;
    QComboBox* cbTypeValue;
    DBCurrencyEdit* dbcDiscount;
    DBCurrencyEdit* dbcFreight;
    DBCurrencyEdit* dbcExpenses;
    DBCurrencyEdit* dbcIcmsSt;
    DBCurrencyEdit* dbcBaseSt;
    DBCurrencyEdit* dbcIpiEntry;
    DBCurrencyEdit* dbcIcmsRate;
    DBEdit* dbeCst;

    DBCurrencyEdit* dbcBonus;
    DBCurrencyEdit* dbcPriceFreight;
    DBCurrencyEdit* dbcPriceExpenses;
    DBCurrencyEdit* dbcPriceSt;
    DBCurrencyEdit* dbcPriceIpi;
    DBCurrencyEdit* dbcSupplierCost;
    DBCurrencyEdit* dbcReplacement;
    DBCurrencyEdit* dbcZeroMargin;
    DBCurrencyEdit* dbcMerchandise;
    DBCurrencyEdit* dbcMarkupPrice;
    DBCurrencyEdit* dbcMarginPrice;
    DBCurrencyEdit* dbcSalePrice;
    DBCurrencyEdit* dbcExitIpi;
    DBCurrencyEdit* dbcPis;
    DBCurrencyEdit* dbcCofins;
    QLineEdit* edtIcmsCompra;
    QLineEdit* edtIcmsVenda;
    QLineEdit* edtMarkupReal;
    DBCurrencyEdit* ceMargMarkup;
    DBCurrencyEdit* ceMargin;
    DBCurrencyEdit* dbcAdditional;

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
    bool keyPressed(QKeyEvent* key);
    // Shows an answer of the rules: a refusal warns and focuses its field's control.
    bool answer(const Outcome& outcome);
    void showRates();
    void searchProduct();
    void searchReference();
    void searchCfop();
    bool costField(QWidget* w) const;
    bool priceCostField(QWidget* w) const;

    TDmDriveBuy& m_dm;
    ItemDriveBuyEntry m_entry;
};
