#pragma once
// A credit received from a customer, or the correction of one ("Adiciona Credito"):
// the customer's name, the payment ("F de Pagto", digits, F9 or the button search
// it, Enter shows its description), the value and the date. "Gravar" writes the
// credit and its cash row together (SaveManualCredit) and closes with the OK result;
// a refusal warns and focuses its control, a failure shows its error, and nothing is
// written either way. "&Cancelar", "&Sair" and Esc close with the cancel result.
// Made on the caller's stack for one modal showing; UI thread only.

#include "registrations/CustomerCredit.h"

#include <QDialog>

class BitButton;
class QDateEdit;
class QLineEdit;

class TFrmAddCredit final : public QDialog
{
    Q_OBJECT

public:
    TFrmAddCredit(DbConnection& connection, ManualCredit credit, const QString& customerName, const QString& paymentDescription,
                  QWidget* parent = nullptr);

    QLineEdit* edtCustomer;
    QLineEdit* edtCodigoPayId;
    BitButton* btnPayment;
    QLineEdit* edtPaymentDesc;
    QLineEdit* rcVlrCredito;
    QDateEdit* dtCredit;
    BitButton* btnPost;
    BitButton* btnCancel;
    BitButton* btnSair;

    // The credit as saved (its key filled in) once the dialog closed with OK.
    const ManualCredit& credit() const { return m_credit; }
    // Replaces the closed-day test (tests); by default the connection module's.
    void setCashDayClosed(CashDayClosed test) { m_cashClosed = std::move(test); }

public slots:
    void btnPostClick();
    void btnPaymentClick();
    void edtCodigoPayIdKeyDown();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    DbConnection& m_connection;
    ManualCredit m_credit;
    CashDayClosed m_cashClosed = CashDayIsClosed;
};
