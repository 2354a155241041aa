#pragma once
// The customer's credit statement ("Extrato Crédito"): the movements loaded with the
// customer, their balance ("Saldo"), "Adicionar" for a credit received from the
// customer, a double click on a credit to correct it, title clicks that sort a column
// descending and then ascending, and the printed statement in preview. After a
// credit is saved the customer is loaded again through `reload` (which reloads the
// movements) and the balance is summed again.
// Made by the customer window for one modal showing; UI thread only.

#include <QDialog>

#include <functional>

class BitButton;
class DBGrid;
class DataSource;
class QLineEdit;
class TDmBasic;
struct ManualCredit;

class TFrmExtract final : public QDialog
{
    Q_OBJECT

public:
    TFrmExtract(TDmBasic& basic, std::function<void()> reload, QWidget* parent = nullptr);

    DBGrid* DBGrid1;
    QLineEdit* rcTotal;
    BitButton* btnSair;
    BitButton* BitBtn1;
    BitButton* btnImprimir;

public slots:
    void BitBtn1Click();
    void DBGrid1DblClick();
    void DBGrid1TitleClick(int column);
    void btnImprimirClick();

private:
    void showTotal();
    // Shows the credit dialog for `credit`; on a saved credit reloads and sums again.
    void runCredit(ManualCredit credit, const QString& paymentDescription);

    TDmBasic& m_basic;
    std::function<void()> m_reload;
    DataSource* m_source;
};
