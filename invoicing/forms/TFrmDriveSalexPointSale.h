#pragma once
// The picker of the sales an invoice may cover ("Pedido de Venda Sem NF-e por forma
// de Pgto" or "Vendas Emissor Fiscal por forma de Pgto", the caller's caption): the
// list of a SalePicker with its marks (double click or Space), "Marcar Todos", the
// total of the list and of the marked rows, a search by code and the title-click
// sort. "&Importar" closes with OK once a row is marked; Esc closes with Cancel.
// Lives on the caller's stack with the picker it shows. UI thread.

#include <QDialog>

class BitButton;
class DBCurrencyEdit;
class DBGrid;
class DataSource;
class QCheckBox;
class QLineEdit;
class SalePicker;

class TFrmDriveSalexPointSale final : public QDialog
{
    Q_OBJECT

public:
    TFrmDriveSalexPointSale(SalePicker& picker, QWidget* parent = nullptr);

    DataSource* dsSaleOrderxEcf;
    QLineEdit* edtCodigo;
    BitButton* btnSearch;
    DBGrid* dbgSaleEcfxOrder;
    QCheckBox* cbMarca;
    QLineEdit* rcVlrTot;
    QLineEdit* rcTotMarcado;
    BitButton* SpeedButton1;

    // How many rows are marked.
    int MarkedCount() const;

public slots:
    void dbgSaleEcfxOrderDblClick();
    void cbMarcaClick();
    void btnSearchClick();
    void SpeedButton1Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showTotals();

    SalePicker& m_picker;
};
