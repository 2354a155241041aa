#pragma once
// The settlement dialog ("Baixa Parcial"): what a full or partial settlement needs
// from the clerk, checked by the settlement's own checks in their order before it
// closes with OK. The amount and the title's total show only for a partial
// settlement; for a card title the payment form is the title's and cannot change.
// Modal, on the stack of its caller; UI thread only.

#include "finance/ReceivableSettlement.h"
#include "finance/forms/CodeLookups.h"

#include <QDialog>

class BitButton;
class DBDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

class TFrmBaixaParcialxIntegral final : public QDialog
{
    Q_OBJECT

public:
    // `partial` shows the amount; `title` is the current search row.
    TFrmBaixaParcialxIntegral(DbConnection& connection, const ReceivableRow& title, bool partial,
                              CashDayClosed cashClosed, QWidget* parent = nullptr);

    QLabel* lblValue;
    QLineEdit* rcValueBaixa;
    QLineEdit* edtCodigo;
    BitButton* btnPayment;
    QLineEdit* edtFormDesc;
    QPlainTextEdit* reObs;
    QLineEdit* edtIdTypeOperation;
    BitButton* btnIdTypeOperation;
    QLineEdit* edtDescTypeOperation;
    DBDateEdit* dtPgto;
    QLineEdit* edtContBanc;
    BitButton* btnContBanc;
    QLineEdit* edtDescConta;
    QFrame* pnSaldo;
    QLineEdit* rxclVlrTitulo;
    BitButton* btnPost;
    BitButton* btnCancel;
    BitButton* btnSair;

    bool CreditDebitPayment = false;

    // What the clerk entered.
    SettlementInput Input() const;

public slots:
    void btnPostClick();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    DbConnection& m_connection;
    ReceivableRow m_title;
    CashDayClosed m_cashClosed;
    CodeLookups m_lookups;
};
