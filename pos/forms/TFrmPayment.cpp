/*
 * Lets the operator choose how a sale is paid and turns that choice into the dialog's result. The
 * current row of the sale's cdsPayment is the one selection: the grid shows it, and the code field
 * moves it. Enter in either control goes through eventFilter to takeMethod, which reads the row
 * with Method and asks CounterSale::CheckMethod what comes next. The answer closes the dialog,
 * cancels it, or starts RunTefTransaction, whose approval decides between accept and reject. The
 * caller must set ChangeValue before the dialog runs, because CheckMethod receives it.
 */
#include "pos/forms/TFrmPayment.h"

#include "pos/CounterTef.h"
#include "pos/TDmBasicEcf.h"
#include "pos/forms/TFrmEmissorFiscal.h"

#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/forms/OutcomeView.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/KeyPreview.h"
#include "platform/ui/WheelArrowKeys.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

TFrmPayment::TFrmPayment(CounterSale& sale, QWidget* parent) : QDialog(parent), m_sale(sale)
{
    setObjectName(QStringLiteral("FrmPayment"));
    setWindowTitle(QStringLiteral("Forma(s) de Pagamento"));
    ClientDataSet* methods = sale.Ecf().cdsPayment;
    m_methods = new DataSource(this);
    m_methods->setDataSet(methods);
    dbgPayment = new DBGrid(this);
    dbgPayment->setObjectName(QStringLiteral("dbgPayment"));
    dbgPayment->setDataSource(m_methods);
    dbgPayment->setColumns({{QStringLiteral("PAY_ID"), QStringLiteral("Código")},
                            {QStringLiteral("PAY_DESCRIPTION"), QStringLiteral("Descrição")},
                            {QStringLiteral("PAY_QTDEPARCEL"), QStringLiteral("Qtde Parcela(s)")},
                            {QStringLiteral("PAY_INTBILLET"), QStringLiteral("Intervalo"), -1, false},
                            {QStringLiteral("PAY_ECF"), QString(), -1, false}});
    edtCodPayment = new QLineEdit(this);
    edtCodPayment->setObjectName(QStringLiteral("edtCodPayment"));
    edtCodPayment->setMaxLength(8);
    // The pattern allows from none to eight digits, so the toInt calls in eventFilter cannot
    // overflow: the largest code is 99999999.
    edtCodPayment->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,8}")), edtCodPayment));
    auto* cards = new QGroupBox(QStringLiteral("Cartões de crédito e Débito"), this);
    auto* benefits = new QGroupBox(QStringLiteral("Benefícios"), this);
    auto* layout = new QGridLayout(this);
    layout->addWidget(dbgPayment, 0, 0, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("Código"), this), 1, 0);
    layout->addWidget(edtCodPayment, 1, 1);
    layout->addWidget(cards, 2, 0);
    layout->addWidget(benefits, 2, 1);
    resize(560, 380);
    setTabOrder(edtCodPayment, dbgPayment);
    edtCodPayment->setFocus();

    // While the dialog is open the wheel steps through the methods, and the program's
    // key hook gives its keys to the dialog.
    new WheelArrowKeys(this);
    // The pause is held by the dialog and ends when the dialog is destroyed, not when it is merely
    // hidden.
    m_hookPause = std::make_unique<SaleKeyHookPause>();
    edtCodPayment->installEventFilter(this);
    dbgPayment->installEventFilter(this);
}

// Defined here because the header only forward-declares SaleKeyHookPause, and unique_ptr needs the
// complete type to delete it.
TFrmPayment::~TFrmPayment() = default;

// Copies the current row of cdsPayment into a plain value. With the dataset closed or empty it
// returns a default-constructed method, and takeMethod stops on an id of 0.
SalePaymentMethod TFrmPayment::Method() const
{
    SalePaymentMethod m;
    ClientDataSet* methods = m_sale.Ecf().cdsPayment;
    if (!methods->Active() || methods->IsEmpty())
        return m;
    const auto f = [methods](const char* n) { return methods->FieldByName(QString::fromLatin1(n)); };
    m.id = f("PAY_ID")->asInteger();
    m.ecfIndex = f("PAY_ECF")->asString();
    m.description = f("PAY_DESCRIPTION")->asString();
    m.linked = f("PAY_VINCULADO")->asString().trimmed();
    m.tef = f("PAY_TEF")->asInteger();
    // Only "S", after trimming, turns the limit on; a blank or any other text leaves it off.
    m.checksLimit = f("PAY_CHECKLIMIT")->asString().trimmed() == QLatin1String("S");
    m.instalments = f("PAY_QTDEPARCEL")->asString();
    return m;
}

void TFrmPayment::takeMethod()
{
    // An Enter that arrives while RunTefTransaction is still running is dropped here, so one
    // dialog cannot start a second transaction inside the first.
    if (m_running)
        return;
    const SalePaymentMethod method = Method();
    if (method.id == 0)
        return;
    const Money received = m_sale.Ecf().cdsPointSale->FieldByName(QStringLiteral("POS_VLRRECEBIDO"))->asMoney();
    const OutcomeWith<CounterSale::MethodStep> step = m_sale.CheckMethod(method, received, ChangeValue);
    // A refused method leaves the dialog open with the focus back on the code, so the operator can
    // pick another one.
    if (!step.ok()) {
        ShowOutcome(this, step);
        edtCodPayment->setFocus();
        return;
    }
    if (step.value == CounterSale::MethodStep::Close) {
        accept();
        return;
    }
    if (step.value == CounterSale::MethodStep::Cancel) {
        reject();
        return;
    }
    // From here the method needs a transaction. Both inputs are disabled for its duration, so the
    // row cannot be changed by hand under the running call.
    m_running = true;
    dbgPayment->setEnabled(false);
    edtCodPayment->setEnabled(false);
    const OutcomeWith<bool> approved = m_sale.RunTefTransaction(method, received);
    m_running = false;
    dbgPayment->setEnabled(true);
    edtCodPayment->setEnabled(true);
    if (!approved.ok())
        MsgError(approved.message);
    // The result has two layers: ok() false is an error, whose message has just been shown, while
    // ok() with a false value is a transaction that was not approved. Both end in reject, and only
    // an approved one accepts.
    if (approved.ok() && approved.value) {
        accept();
        return;
    }
    reject();
}

void TFrmPayment::dbgPaymentKeyDown(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        takeMethod();
}

// Sees the keys of the code field and the grid before those widgets do. Returning true stops the
// key there; everything else goes on to QDialog.
bool TFrmPayment::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    bool used = false;
    RunGuarded(this, QStringLiteral("dbgPaymentKeyDown"), [&] {
        ClientDataSet* methods = m_sale.Ecf().cdsPayment;
        if (watched == edtCodPayment) {
            const QString code = edtCodPayment->text().trimmed();
            // Each key released looks the method up by the code typed; Enter takes it.
            if (type == QEvent::KeyRelease && key != 0 && !code.isEmpty() && !enter)
                methods->Locate(QStringLiteral("PAY_ID"), code.toInt());
            // Enter looks the code up again instead of relying on the current row, since the grid
            // may have been moved after typing. A code that is not found takes nothing.
            if (type == QEvent::KeyPress && enter) {
                if (!code.isEmpty() && methods->Locate(QStringLiteral("PAY_ID"), code.toInt()))
                    dbgPaymentKeyDown(key);
                // Enter counts as used even with an empty or unknown code, so it does not travel
                // on to the widget or the dialog.
                used = true;
            }
        } else if (watched == dbgPayment) {
            if (type == QEvent::KeyPress && enter) {
                dbgPaymentKeyDown(key);
                used = true;
            } else if (type == QEvent::KeyRelease && key == Qt::Key_Down && methods->Active() && !methods->IsEmpty()) {
                // On the release of Down the grid has already moved, so PAY_ID belongs to the new
                // row. setText sends no key event and so starts no lookup of its own.
                edtCodPayment->setText(methods->FieldByName(QStringLiteral("PAY_ID"))->asString());
            }
        }
    });
    return used || QDialog::eventFilter(watched, event);
}

// Enter pressed in the code field or the grid was already consumed by eventFilter, so
// EnterMovesFocus here deals with what the filter let through.
void TFrmPayment::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    if (EnterMovesFocus(this, event))
        return;
    QDialog::keyPressEvent(event);
}
