#pragma once
// "Altera Preço Produto(s) - Selecionado": the values the price table's bulk change
// applies to the ticked products (BulkPriceChange): the sale price by one of five
// kinds, the discount, the promotion with its last day, the fiscal figure (F9
// searches, Enter looks its description up) and the NCM. "&Gravar" checks them in
// order and closes with OK; "&Sair" and Esc cancel; Enter moves on. Made for one run
// on the caller's stack. UI thread.

#include "purchasing/BulkPriceChange.h"

#include <QDialog>

class BitButton;
class DBCurrencyEdit;
class DBDateEdit;
class DBRadioGroup;
class DbConnection;
class QLabel;
class QLineEdit;

class TFrmUpdatePriceProduct final : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmUpdatePriceProduct(DbConnection& db, QWidget* parent = nullptr);

    QLabel* lblCount;
    DBRadioGroup* rgTpAlteracao;
    QLabel* lblPrice;
    DBCurrencyEdit* rcVlrProduto;
    DBRadioGroup* rgDesconto;
    DBCurrencyEdit* rcVlrDesconto;
    DBCurrencyEdit* rxVlrOferta;
    DBDateEdit* dtValidade;
    QLineEdit* edtIdFigure;
    BitButton* btnFigure;
    QLineEdit* edtFigureDesc;
    QLineEdit* edtNcm;
    BitButton* btnGravar;
    BitButton* btnSair;

    void setProductCount(int count);
    BulkPriceChange Values() const;

public slots:
    void btnGravarClick();
    void btnFigureClick();
    // Enter in the figure: its description, or the warning with the focus kept.
    bool edtIdFigureReturn();

private:
    DbConnection& m_db;
};
