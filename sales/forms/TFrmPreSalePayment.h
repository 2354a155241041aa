#pragma once
// The pre-sale's payment dialog ("Pagamento Pré venda"): the discount (fixed or
// percent) and one payment after another until they cover the total after the
// discount. The rules and the payment rows are PreSalePayment's; this window shows
// them and sends the clerk's keys to them. Borrows the payment, which must outlive
// it; shown modally by its caller, which frees it. UI thread only; handlers run
// behind the form guard.

#include "sales/presale/PreSalePayment.h"

#include <QDialog>

class DBGrid;
class DBRadioGroup;
class DataSource;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class WheelArrowKeys;

class TFrmPreSalePayment final : public QDialog
{
    Q_OBJECT

public:
    TFrmPreSalePayment(PreSalePayment& payment, TDmOrderSale& module, QWidget* parent = nullptr);

    DBGrid* dbgPayment;
    QLineEdit* edtCodPayment;
    QLineEdit* reTotal;
    QLineEdit* reVlrDscto;
    DBRadioGroup* rgTypeDescto;
    QLineEdit* reVlrRecebido;
    QLabel* lblSaldoDevedor;
    QLabel* lblHint;
    QLineEdit* rcSaldoDev;
    QPushButton* btnPost;
    QPushButton* btnSair;
    // Closing a command order only: " Pagamento " "Total" (the rest of the order at
    // once, the received value fixed) or "Parcial" (a part of it, typed, with a note).
    DBRadioGroup* rgPgto;
    QPlainTextEdit* mObs;

    // Items on offer: "Fixo", the type and the discount closed.
    void lockDiscount();
    // The same payment closing a command order ("Finaliza Comanda"): Esc keeps the
    // payments entered, as "&Sair" does.
    void setCommandClosing();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void show_();
    void readInputs();
    void showValues();
    void discountLeft();
    void setPercent(bool percent);
    void codeEntered();
    void receivedEntered();
    void post();
    void showPaymentKind();
    bool partial() const;

    PreSalePayment& m_payment;
    DataSource* m_methods;
    bool m_shown = false;
    bool m_commandClosing = false;
    WheelArrowKeys* m_wheel = nullptr;
};
