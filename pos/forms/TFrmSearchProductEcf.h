#pragma once
// The counter's price query ("Consulta Preço"): the search text, by bar code or by a
// part of the description (the kind the last search used preselected), the products
// found with their price, rate and offer, sorting by a column's title (descending
// first, then ascending), and the product chosen with Enter or a double click on the
// grid; Esc gives up. A search the database refuses is shown and the dialog stays.
// Borrows the data module; shown modally by the sale screen, which fills the item
// from the chosen row. UI thread; handlers behind the form guard.

#include <QDialog>
#include <QPointer>

class DBGrid;
class DBRadioGroup;
class DataSource;
class PanelStatusBar;
class QLabel;
class QLineEdit;
class QPushButton;
class TDmBasicEcf;

class TFrmSearchProductEcf final : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmSearchProductEcf(TDmBasicEcf& ecf, QWidget* parent = nullptr);
    ~TFrmSearchProductEcf() override;

    QLineEdit* edtSeachProduct;
    DBRadioGroup* rgTypeSearch;
    QPushButton* btnSearch;
    DBGrid* dbgDados;
    QLabel* lblDescription;
    QLabel* lblPrice;
    PanelStatusBar* StatusBar1;

    // 0 bar code, 1 description.
    int SearchKind() const;
    void SetSearchKind(int kind);

    void btnSearchClick();
    void dbgDadosTitleClick(int column);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showCurrent();
    void choose();

    TDmBasicEcf& m_ecf;
    DataSource* m_products;
};

// The dialog open now; null when none is.
extern QPointer<TFrmSearchProductEcf> FrmSearchProductEcf;
