#pragma once
// "Resumo Recebimento": after an order that generates finance is saved, the clerk
// types what the customer handed over and reads the change ("Valor Troco") or what
// is still owed ("Saldo Devedor"). Nothing is stored. "Confirma" and Esc close it
// with OK. Lives on the caller's stack. UI thread.

#include "platform/base/Money.h"

#include <QDialog>

class BitButton;
class QLabel;
class QLineEdit;

class TFrmPayBackOrderSale final : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmPayBackOrderSale(Money total, QWidget* parent = nullptr);

    QLineEdit* rcVlrTotal;
    QLineEdit* rcVlrRecebido;
    QLabel* lblVlr;
    QLineEdit* rcVlrTroco;
    BitButton* btnConfirma;

public slots:
    // The change or the balance of what was typed as received.
    void rcVlrRecebidoExit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Money m_total;
    bool m_computing = false;
};
