#pragma once
// "Troca de Mercadoria": the goods a customer brings back, listed by bar code or
// code, become a merchandise credit ("Gerar Troca"); made while a pre-sale is keyed
// the window closes with OK at once and the credit goes to that pre-sale, made alone
// it is announced and offered on the print page, where open vouchers are found,
// marked and printed one receipt each. TradeVoucher holds the rules; this window
// shows its lists. Borrows the voucher, which must outlive it; shown modally. UI
// thread only; handlers run behind the form guard.

#include "sales/exchange/TradeVoucher.h"

#include <QDialog>

class DBGrid;
class DataSource;
class QLineEdit;
class QPushButton;
class QTabWidget;

class TFrmTradeOf final : public QDialog
{
    Q_OBJECT

public:
    TFrmTradeOf(TradeVoucher& trade, QWidget* parent = nullptr);

    QTabWidget* pgTroca;
    QLineEdit* edtEmpId;
    QLineEdit* edtDescEmp;
    QLineEdit* edtEan;
    QLineEdit* edtCodigo;
    QPushButton* btnPesquisar;
    DBGrid* dbgTroca;
    QPushButton* btnGerarTroca;
    QPushButton* btnSair;
    QLineEdit* edtNroTroca;
    QPushButton* btnPesquisarTroca;
    DBGrid* dbgPrintTrade;
    QPushButton* btnImprimir;
    QPushButton* btnSair2;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void companyEntered();
    void searchProducts();
    void generate();
    // Double click on a line: its quantity and value changed in "Altera Qtde e Valor
    // Unitário".
    void changeLine();
    void searchVouchers();

    TradeVoucher& m_trade;
    DataSource* m_products;
    DataSource* m_vouchers;
    bool m_shown = false;
};
