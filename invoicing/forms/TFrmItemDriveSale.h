#pragma once
// "Item de Venda": keys one item of a sales invoice, the current record of the
// module's cdsItemDriveSale, which the invoice form has appended or put in edit
// before showing it: the product by code or bar code, quantity, unit value and
// discount, with the table price, the discount allowed and the unit shown. The rules
// are ItemDriveSaleEntry's; the dialog gathers what is typed and shows the answers.
// "&Gravar" posts the item and closes with OK; "&Cancelar" drops what was typed;
// "&Sair", Esc and closing drop a pending edit too. Lives on the caller's stack; the
// module must outlive it. UI thread.

#include "invoicing/ItemDriveSaleEntry.h"

#include <QDialog>

class BitButton;
class DBCurrencyEdit;
class DBEdit;
class DBText;
class DataSource;
class QCheckBox;
class QLabel;
class TDmDriveSale;

class TFrmItemDriveSale final : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmItemDriveSale(TDmDriveSale& module, QWidget* parent = nullptr);

    DataSource* dsItemDriveSale;
    DBEdit* dbePrdBarCode;
    DBEdit* dbeProduct;
    BitButton* btnProduct;
    DBEdit* dbeDescProduct;
    DBCurrencyEdit* dbeQuantidy;
    DBCurrencyEdit* dbcValueUnit;
    DBCurrencyEdit* dbcValueDiscount;
    DBText* DBText1;
    DBCurrencyEdit* RxDBCalcEdit1;
    DBCurrencyEdit* RxDBCalcEdit3;
    DBEdit* DBEdit1;
    DBEdit* DBEdit3;
    DBEdit* DBEdit2;
    QCheckBox* cbPraticPrice;
    QLabel* lblLucro;
    DBCurrencyEdit* rdbLucro;
    BitButton* btnPost;
    BitButton* btnCancel;
    BitButton* BitBtn1;

    ItemDriveSaleEntry& entry() { return m_entry; }

public slots:
    void FormShow();
    void btnProductClick();
    void dbeProductKeyDown();
    void dbePrdBarCodeKeyPress();
    void cbPraticPriceClick();
    void btnPostClick();
    void btnCancelClick();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showOutcome(const Outcome& outcome);
    void dropPendingEdit();

    TDmDriveSale& m_dm;
    ItemDriveSaleEntry m_entry;
};
