#pragma once
// The payment dialog of a counter sale ("Forma(s) de Pagamento"): the terminal's
// payment methods (cdsPayment), a code field that picks one by its number, and
// Enter to take the method: a method that needs no TEF closes the dialog at once;
// a card or cheque method runs its transaction first (one linked payment per sale,
// none while change is due, PAY_TEF 4 and above refused). While it is open the
// mouse wheel steps through the methods and the program's key hook leaves its keys
// alone; both come back as they were when it closes. Borrows the sale's rules;
// shown modally by the sale screen, which reads the method chosen. UI thread;
// handlers behind the form guard.

#include "pos/CounterSale.h"

#include "platform/base/Money.h"

#include <QDialog>

#include <memory>

class DBGrid;
class DataSource;
class QLineEdit;
class SaleKeyHookPause;

class TFrmPayment final : public QDialog
{
    Q_OBJECT

public:
    TFrmPayment(CounterSale& sale, QWidget* parent = nullptr);
    ~TFrmPayment() override;

    DBGrid* dbgPayment;
    QLineEdit* edtCodPayment;
    // The change the sale would give (POS_VLRRTROCO); set before the dialog shows.
    Money ChangeValue;

    // The method of the grid's current row.
    SalePaymentMethod Method() const;

    void dbgPaymentKeyDown(int key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void takeMethod();

    CounterSale& m_sale;
    DataSource* m_methods;
    bool m_running = false;
    std::unique_ptr<SaleKeyHookPause> m_hookPause;
};
