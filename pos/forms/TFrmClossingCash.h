#pragma once
// The cash closing of one operator's day ("Fechamento Caixa"): the takings per
// payment method, the withdrawals and supplies with the balance, the booking of a
// withdrawal or a supply with its ticket, and the closing with its ticket on the
// receipt printer, or as a management report on the fiscal printer; a closed day
// reprints. The rules are CashClosing's; this window shows and prints. Borrows the
// data module; UI thread.

#include "pos/CashClosing.h"

#include <QDialog>

class BitButton;
class QLineEdit;
class QTableWidget;
class TDmBasicEcf;

class TFrmClossingCash final : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmClossingCash(TDmBasicEcf& ecf, QWidget* parent = nullptr);

    QLineEdit* dtMovimentacao;
    QLineEdit* edtOperador;
    BitButton* btnVendas;
    QTableWidget* dbgTotalVenda;
    QLineEdit* rcValueCaixa;
    QLineEdit* rcValueSangria;
    QLineEdit* rcValueReforco;
    BitButton* btnSangria;
    BitButton* btnReforco;
    BitButton* btnFechamento;
    BitButton* btnSair;

    void setDate(const QDate& date);
    // The date typed; invalid when the field is empty or no date.
    QDate date() const;

public slots:
    void btnVendasClick();
    void btnSangriaClick();
    void btnReforcoClick();
    void btnFechamentoClick();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void show(const CashClosing& day);
    void book(CashMovement kind);
    void printMovement(CashMovement kind, Money amount);
    void PrintClosingTicket();

    TDmBasicEcf& m_ecf;
    CashClosing m_day;
};
