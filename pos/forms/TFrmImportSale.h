#pragma once
// "Importa Venda": the orders of a day to finish at the counter (Ctrl+I of the sale
// screen). The order number and the date with " Pesquisar ", the list with its
// ticks (double click or Space), the title click's sorting (standard mode), the
// payments of the current order, F10's buyer document for the current row,
// "&Transmitir" (a ticked row and the question; Yes closes with OK) and "&Sair" or
// Esc (Cancel). The list and its rules are OrderImport's. Borrows it; UI thread;
// handlers behind the form guard.

#include <QDialog>

class DBDateEdit;
class DBGrid;
class DataSource;
class OrderImport;
class QLineEdit;
class QPushButton;

class TFrmImportSale final : public QDialog
{
    Q_OBJECT

public:
    TFrmImportSale(OrderImport& import, QWidget* parent = nullptr);

    QLineEdit* edtNroPedido;
    DBDateEdit* dtPedido;
    QPushButton* btnSearch;
    DBGrid* dbgImporSale;
    DBGrid* dbgPayment;
    QPushButton* btnDoc;
    QPushButton* btnPrintEcf;
    QPushButton* btnSair;

    void btnSearchClick();
    void dbgImporSaleDblClick();
    void dbgImporSaleTitleClick(int column);
    void dsImportSaleDataChange();
    void acCpfExecute();
    void btnPrintEcfClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    OrderImport& m_import;
    DataSource* dsImportSale;
    DataSource* dsImpSalexPayment;
    int m_shownOrder = -1;
};
