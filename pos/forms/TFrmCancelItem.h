#pragma once
// The item-cancellation dialog ("Cancela Item"): the sale's items that may still be
// cancelled (cdsItemSaleCancel), an item number to look for, Enter or a double click
// on the grid to choose, Esc to give up. The caller reads the chosen row of the
// dataset after OK. Borrows the data module; shown modally by the sale screen. UI
// thread; handlers behind the form guard.

#include <QDialog>

class DBGrid;
class DataSource;
class QLineEdit;
class QPushButton;
class TDmBasicEcf;

class TFrmCancelItem final : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmCancelItem(TDmBasicEcf& ecf, QWidget* parent = nullptr);

    QLineEdit* edtCodigo;
    QPushButton* btnSearch;
    DBGrid* dbgCancelItem;

    // IPS_ID of the grid's row.
    int ChosenItem() const;

    void btnSearchClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:

    TDmBasicEcf& m_ecf;
    DataSource* m_items;
};
