#pragma once
// "Qtde Etiquetas": how many labels a ticked product gets, preset with its stock.
// Enter moves on, Esc cancels, "&Ok" accepts a count from 1 to 9999 (another is
// warned of with the focus kept on it). Lives on the caller's stack. UI thread.

#include <QDialog>

class BitButton;
class QLineEdit;

class TFrmQtdeTicket final : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmQtdeTicket(QWidget* parent = nullptr);

    QLineEdit* edtQtde;
    BitButton* btnOk;

    void Start(int preset);
    int Count() const { return m_count; }

public slots:
    void btnOkClick();

private:
    int m_count = 0;
};
