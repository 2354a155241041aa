#pragma once
// The stock of the product in view ("Movimentações de Estoque"), read only: the
// summary per company ("Resumo": entries, exits and balance) with the current balance
// of the movements listed, and the list of movements with their documents. Made on the
// stack by the product form for one modal showing; UI thread only.

#include <QDialog>

class DBGrid;
class QLineEdit;
class TDmProduct;

class TFrmDriveStock final : public QDialog
{
    Q_OBJECT

public:
    TFrmDriveStock(TDmProduct* data, QWidget* parent = nullptr);

    DBGrid* dbgTotal;
    DBGrid* dbgMovement;
    QLineEdit* edtSaldo;
};
