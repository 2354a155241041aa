#pragma once
// The kind of a sale to a customer chosen at the counter ("Tipo de Venda "): a plain
// sale or a pre-sale, the first preselected; "Ok" confirms, Esc gives up. Shown
// modally by the sale screen when the terminal takes pre-sales. UI thread.

#include <QDialog>

class DBRadioGroup;
class QPushButton;

class TFrmTypeSale final : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmTypeSale(QWidget* parent = nullptr);

    DBRadioGroup* rgTypeSale;
    QPushButton* btnOk;

    // 0 sale, 1 pre-sale.
    int SaleKind() const;
};
