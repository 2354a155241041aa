#pragma once
// "Preço de Produto": the sale price of an order item's product, shown with its code,
// bar code and description and typed anew. "&Gravar" closes with OK (a text that is
// no amount is refused "O Preço de Venda é inválido!"), "&Sair" and Esc
// with Cancel; Enter moves to the next control. What is done with the price is the
// caller's. Lives on the caller's stack. UI thread.

#include "platform/base/Money.h"

#include <QDialog>

class BitButton;
class QLineEdit;

class TFrmPriceNfOrder final : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmPriceNfOrder(QWidget* parent = nullptr);

    QLineEdit* edtCode;
    QLineEdit* edtBarcode;
    QLineEdit* edtDescription;
    QLineEdit* edtPrice;
    BitButton* btnPost;
    BitButton* btnSair;

    void setProduct(const QString& code, const QString& barcode, const QString& description, Money price);
    // The price typed (after OK); the one shown at first otherwise.
    Money price() const;

private:
    Money m_price;
};
