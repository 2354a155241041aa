/*
 * Lets the clerk settle a sale by discount, method code and received amount, with PreSalePayment
 * doing the arithmetic. Most steps take one path: readInputs copies the edits into the payment, a
 * rule of the payment runs, and showValues writes the result back, so an edit changed by code
 * counts from the next readInputs. Leaving a field does work too, through eventFilter, so moving
 * the focus is part of the logic. A caller closing a command order calls setCommandClosing before
 * showing the dialog, because show_ fills the received amount from that mode.
 */
#include "sales/forms/TFrmPreSalePayment.h"

#include "core/forms/FormGuard.h"
#include "core/forms/OutcomeView.h"
#include "platform/ui/ProgramLocale.h"
#include "platform/ui/CodeField.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBRadioGroup.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/KeyPreview.h"
#include "platform/ui/WheelArrowKeys.h"
#include "sales/TDmOrderSale.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

QLineEdit* amountBox(QWidget* parent, const char* name, bool readOnly)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setAlignment(Qt::AlignRight);
    e->setReadOnly(readOnly);
    return e;
}

// Text that does not parse reads as zero: readInputs then stores a zero amount and receivedEntered
// treats it as nothing received.
Money amountOf(const QLineEdit* e)
{
    return ParseAmount(e->text()).value_or(Money());
}

} // namespace

// The widgets get Qt parents and go with the dialog. The payment is kept by reference and is not
// freed here. From the module the dialog takes the list of payment methods.
TFrmPreSalePayment::TFrmPreSalePayment(PreSalePayment& payment, TDmOrderSale& module, QWidget* parent)
    : QDialog(parent)
    , m_payment(payment)
{
    setObjectName(QStringLiteral("FrmPreSalePayment"));
    setWindowTitle(QStringLiteral("Pagamento Pré venda"));
    setModal(true);
    m_methods = new DataSource(this, module.cdsPayment);

    dbgPayment = new DBGrid(this);
    dbgPayment->setObjectName(QStringLiteral("dbgPayment"));
    dbgPayment->setProperty("field", kPaymentsField);
    dbgPayment->setDataSource(m_methods);
    dbgPayment->setColumns({{QStringLiteral("PAY_ID"), QStringLiteral("Código"), 60},
                            {QStringLiteral("PAY_DESCRIPTION"), QStringLiteral("Descrição"), 220},
                            {QStringLiteral("PAY_QTDEPARCEL"), QStringLiteral("Parcela"), 60},
                            {QStringLiteral("PAY_INTBILLET"), QString(), -1, false}});
    // Wide enough for its columns: the dialog is laid out around the list.
    dbgPayment->setMinimumWidth(dbgPayment->horizontalHeader()->length() + dbgPayment->verticalHeader()->sizeHint().width() +
                                2 * dbgPayment->frameWidth() + dbgPayment->verticalScrollBar()->sizeHint().width());
    edtCodPayment = new QLineEdit(this);
    edtCodPayment->setObjectName(QStringLiteral("edtCodPayment"));
    InstallCodeField(edtCodPayment);
    reTotal = amountBox(this, "reTotal", true);
    reVlrDscto = amountBox(this, "reVlrDscto", false);
    reVlrDscto->setProperty("field", QStringLiteral("Discount"));
    rgTypeDescto = new DBRadioGroup(QStringLiteral(" Desconto "), this);
    rgTypeDescto->setObjectName(QStringLiteral("rgTypeDescto"));
    rgTypeDescto->setItems({QStringLiteral("Fixo"), QStringLiteral("Percentual")}, 2);
    reVlrRecebido = amountBox(this, "reVlrRecebido", false);
    reVlrRecebido->setProperty("field", QStringLiteral("Received"));
    lblSaldoDevedor = new QLabel(QStringLiteral("Saldo Devedor"), this);
    lblSaldoDevedor->setObjectName(QStringLiteral("lblSaldoDevedor"));
    rcSaldoDev = amountBox(this, "rcSaldoDev", true);
    btnPost = new QPushButton(QStringLiteral("Gravar"), this);
    btnPost->setObjectName(QStringLiteral("btnPost"));
    // In a QDialog a push button is auto-default unless told otherwise, and Enter in an edit would
    // then click it. Here Enter walks through the fields, so it must not post by itself.
    btnPost->setAutoDefault(false);
    btnSair = new QPushButton(QStringLiteral("&Sair"), this);
    btnSair->setObjectName(QStringLiteral("btnSair"));
    btnSair->setAutoDefault(false);
    rgPgto = new DBRadioGroup(QStringLiteral(" Pagamento "), this);
    rgPgto->setObjectName(QStringLiteral("rgPgto"));
    rgPgto->setItems({QStringLiteral("Total"), QStringLiteral("Parcial")}, 2);
    // "Total" is checked even while the group is hidden, so partial() has a defined answer, false,
    // before setCommandClosing shows the choice.
    rgPgto->button(0)->setChecked(true);
    rgPgto->hide();
    mObs = new QPlainTextEdit(this);
    mObs->setObjectName(QStringLiteral("mObs"));
    mObs->hide();
    auto* status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    // A label of the bar, not a passing message: it stays whole whatever is shown or
    // hidden above it, and wraps rather than be cut.
    lblHint = new QLabel(QStringLiteral("Desconto Fixo Ctr+F / Desconto em Percentual Ctr+P"), status);
    lblHint->setObjectName(QStringLiteral("lblHint"));
    lblHint->setWordWrap(true);
    status->addWidget(lblHint, 1);

    auto* fields = new QGridLayout;
    int row = 0;
    // Puts a caption and its control on the same row and then steps on: the increment stands in
    // the second addWidget, after the label has used the row. "Código" takes row 0, "Total" 1 and
    // "Desconto" 2, so the discount type lands on row 3.
    const auto add = [&](const QString& caption, QWidget* w) {
        auto* l = new QLabel(caption, this);
        l->setBuddy(w);
        fields->addWidget(l, row, 0);
        fields->addWidget(w, row++, 1);
    };
    add(QStringLiteral("Código"), edtCodPayment);
    add(QStringLiteral("Total"), reTotal);
    add(QStringLiteral("Desconto"), reVlrDscto);
    fields->addWidget(rgTypeDescto, row++, 0, 1, 2);
    add(QStringLiteral("Valor Recebido"), reVlrRecebido);
    // Added by hand and not through add, which keeps no pointer to its caption: this label has to
    // be hidden and shown together with its box.
    fields->addWidget(lblSaldoDevedor, row, 0);
    fields->addWidget(rcSaldoDev, row++, 1);
    fields->addWidget(rgPgto, row++, 0, 1, 2);
    fields->addWidget(mObs, row++, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnPost);
    buttons->addWidget(btnSair);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(dbgPayment);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    layout->addWidget(status);
    setTabOrder(dbgPayment, edtCodPayment);
    setTabOrder(edtCodPayment, reVlrDscto);
    setTabOrder(reVlrDscto, reVlrRecebido);
    setTabOrder(reVlrRecebido, btnPost);
    setTabOrder(btnPost, btnSair);
    lblSaldoDevedor->hide();
    rcSaldoDev->hide();

    // These three act when they lose the focus, and the discount also when it gets it; see
    // eventFilter.
    for (QWidget* w : {static_cast<QWidget*>(reVlrDscto), static_cast<QWidget*>(edtCodPayment),
                       static_cast<QWidget*>(dbgPayment)})
        w->installEventFilter(this);
    // The order of the branches matters: the Enter cases for particular controls stand before the
    // general one that moves to the next field, which would otherwise take them. In most branches
    // the key is marked used after its action, so an action that throws leaves it unused.
    new KeyPreview(this, [this](QKeyEvent* key) {
        bool used = false;
        RunGuarded(this, QStringLiteral("FormKeyDown"), [&] {
            const bool ctrl = key->modifiers() & Qt::ControlModifier;
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            if (ctrl && key->key() == Qt::Key_F) {
                setPercent(false);
                used = true;
            } else if (ctrl && key->key() == Qt::Key_P) {
                setPercent(true);
                used = true;
            } else if (ctrl && key->key() == Qt::Key_D) {
                reVlrDscto->setFocus(Qt::ShortcutFocusReason);
                used = true;
            } else if (key->key() == Qt::Key_Escape) {
                // The payments are deleted before the dialog closes, so a failing delete leaves
                // reject() unreached. When closing a command order they stay.
                if (!m_commandClosing)
                    m_payment.DeletePayments();
                reject();
                used = true;
            } else if (enter && focusWidget() == edtCodPayment) {
                codeEntered();
                used = true;
            } else if (enter && (focusWidget() == reVlrRecebido || focusWidget() == rcSaldoDev)) {
                receivedEntered();
                used = true;
            } else if (enter && focusWidget() == dbgPayment) {
                // The chosen row is already the current one, so its code goes straight to the
                // payment and the edit, with no LocatePayment.
                edtCodPayment->setText(m_payment.PaymentCode = m_methods->dataSet()->FieldByName(QStringLiteral("PAY_ID"))->asString());
                // For the whole order the received value is fixed, so there is nothing to type and
                // the focus goes to "Gravar". Otherwise the amount is selected, and typing
                // replaces it.
                if (m_commandClosing && !partial()) {
                    btnPost->setFocus(Qt::OtherFocusReason);
                } else {
                    reVlrRecebido->selectAll();
                    reVlrRecebido->setFocus(Qt::OtherFocusReason);
                }
                used = true;
            } else if (enter && focusWidget() != btnPost && focusWidget() != btnSair) {
                used = EnterMovesFocus(this, key);
            }
        });
        return used;
    });
    // Index 0 is "Fixo" and 1 is "Percentual", in the order given to setItems; setPercent and
    // show_ rely on the same order.
    ConnectGuarded(rgTypeDescto, &DBRadioGroup::clicked, this, [this](int index) { setPercent(index == 1); });
    // While the dialog is open the mouse wheel steps like the arrow keys (through the
    // payment methods when the grid has the focus).
    m_wheel = new WheelArrowKeys(this);
    ConnectGuarded(rgPgto, &DBRadioGroup::clicked, this, [this](int) { showPaymentKind(); });
    ConnectGuarded(btnPost, &QPushButton::clicked, this, &TFrmPreSalePayment::post);
    ConnectGuarded(btnSair, &QPushButton::clicked, this, [this] { reject(); });
}

// Closes the discount on two levels. Disabling the controls stops the mouse and typing, while
// DiscountLocked makes setPercent return at once, which is what stops Ctrl+F and Ctrl+P. It also
// keeps show_ from choosing the type again.
void TFrmPreSalePayment::lockDiscount()
{
    m_payment.DiscountLocked = true;
    m_payment.PercentDiscount = false;
    rgTypeDescto->button(0)->setChecked(true);
    rgTypeDescto->setEnabled(false);
    reVlrDscto->setEnabled(false);
}

// Call it before the dialog is shown: show_ runs once and fills the received amount through
// showPaymentKind, which does nothing without this flag. The object name changes too, so a lookup
// by name must use the new one from here on.
void TFrmPreSalePayment::setCommandClosing()
{
    m_commandClosing = true;
    setObjectName(QStringLiteral("FrmFinalizeComand"));
    setWindowTitle(QStringLiteral("Finaliza Comanda"));
    rgPgto->show();
    m_wheel->stop();
}

// Button 1 is "Parcial", the second item given to setItems.
bool TFrmPreSalePayment::partial() const
{
    return rgPgto->button(1)->isChecked();
}

// "Total" receives what the order's payments leave of its total, and that amount is
// not typed; "Parcial" starts from nothing, typed, and shows the note.
void TFrmPreSalePayment::showPaymentKind()
{
    if (!m_commandClosing)
        return;
    // With 70.00 left to pay, "Total" puts 70.00 in the box and locks it; "Parcial" puts zero,
    // unlocks it and shows the note. Switching back asks for the remaining value again, so a part
    // typed before is dropped.
    const bool part = partial();
    m_payment.Received = part ? Money() : m_payment.RemainingValue();
    // The edit has to follow the payment here, since the next readInputs copies the edit back over
    // Received.
    reVlrRecebido->setText(FormatAmount(m_payment.Received, 2));
    reVlrRecebido->setReadOnly(!part);
    mObs->setVisible(part);
}

// Qt sends a show event each time the window is shown, also when it is restored. The flag limits
// the setup to the first, so typed values are not overwritten, and it is set beforehand so a
// failed setup is not run again.
void TFrmPreSalePayment::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        RunGuarded(this, QStringLiteral("FormShow"), [this] { show_(); });
    }
}

// The outcome of Show is kept until the fields are filled and the focus is set, so a message
// appears over a complete screen. A locked discount keeps the "Fixo" that lockDiscount checked.
void TFrmPreSalePayment::show_()
{
    const Outcome shown = m_payment.Show();
    if (!m_payment.DiscountLocked)
        rgTypeDescto->button(m_payment.PercentDiscount ? 1 : 0)->setChecked(true);
    showValues();
    showPaymentKind();
    edtCodPayment->setFocus(Qt::OtherFocusReason);
    ShowOutcome(this, shown);
}

// Has to run before a rule that works on these values, or the payment computes with old ones. The
// discount is taken as the bare number typed; 10 is an amount or a percentage according to the
// payment's PercentDiscount.
void TFrmPreSalePayment::readInputs()
{
    m_payment.Discount = amountOf(reVlrDscto);
    m_payment.Received = amountOf(reVlrRecebido);
    m_payment.PaymentCode = edtCodPayment->text().trimmed();
}

// Overwrites the edits with what the payment holds, so typed text not yet taken by readInputs is
// lost. The balance text is set even while its box is hidden.
void TFrmPreSalePayment::showValues()
{
    reTotal->setText(FormatAmount(m_payment.Total, 2));
    reVlrDscto->setText(FormatAmount(m_payment.Discount, 2));
    reVlrRecebido->setText(FormatAmount(m_payment.Received, 2));
    edtCodPayment->setText(m_payment.PaymentCode);
    lblSaldoDevedor->setVisible(m_payment.BalanceShown);
    rcSaldoDev->setVisible(m_payment.BalanceShown);
    rcSaldoDev->setText(FormatAmount(m_payment.Balance, 2));
}

// Runs whenever the discount loses the focus. Entering it had set the received box to zero, so
// unless that box was refilled meanwhile, readInputs hands Recompute a received value of zero, and
// showValues then shows whatever Recompute leaves there.
void TFrmPreSalePayment::discountLeft()
{
    readInputs();
    const Outcome r = m_payment.Recompute();
    showValues();
    ShowOutcome(this, r);
}

// Reached from the radio buttons and from the shortcuts, so it checks the button itself. The
// inputs are read first, so that the discount just typed is the one SetPercentDiscount works on.
void TFrmPreSalePayment::setPercent(bool percent)
{
    if (m_payment.DiscountLocked)
        return;
    readInputs();
    rgTypeDescto->button(percent ? 1 : 0)->setChecked(true);
    const Outcome r = m_payment.SetPercentDiscount(percent);
    showValues();
    ShowOutcome(this, r);
}

// An unknown code leaves the focus where it is and PaymentCode unchanged. An empty one does
// nothing.
void TFrmPreSalePayment::codeEntered()
{
    const QString code = edtCodPayment->text().trimmed();
    if (code.isEmpty())
        return;
    if (m_payment.LocatePayment(code)) {
        m_payment.PaymentCode = code;
        reVlrRecebido->selectAll();
        reVlrRecebido->setFocus(Qt::OtherFocusReason);
    }
}

// An amount above zero is ready to post. Zero, a negative or unreadable text leads to the discount
// instead, and entering that box sets the received text to zero.
void TFrmPreSalePayment::receivedEntered()
{
    if (amountOf(reVlrRecebido) > Money())
        btnPost->setFocus(Qt::OtherFocusReason);
    else
        reVlrDscto->setFocus(Qt::OtherFocusReason);
}

// Closes with OK when the outcome is ok and carries true. Ok with false keeps the dialog open for
// a further payment, with the focus on the field the payment names. A failure also refreshes the
// values before its message.
void TFrmPreSalePayment::post()
{
    readInputs();
    const OutcomeWith<bool> r = m_payment.Post();
    if (r.ok() && r.value) {
        accept();
        return;
    }
    showValues();
    if (r.ok())
        FocusField(this, r.field);
    else
        ShowOutcome(this, r);
}

// Watches without consuming: each event still goes on to its control.
bool TFrmPreSalePayment::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == reVlrDscto && event->type() == QEvent::FocusIn) {
        m_payment.DiscountEntered();
        // Changes the text alone; m_payment.Received follows at the next readInputs.
        reVlrRecebido->setText(FormatAmount(Money(), 2));
    } else if (watched == reVlrDscto && event->type() == QEvent::FocusOut) {
        RunGuarded(this, QStringLiteral("reVlrDsctoExit"), [this] { discountLeft(); });
    } else if (watched == edtCodPayment && event->type() == QEvent::FocusOut) {
        // Tabbing away looks the code up as Enter does, but the result is not used: the focus goes
        // where the clerk sent it, and readInputs takes the code from the edit later.
        RunGuarded(this, QStringLiteral("edtCodPaymentExit"), [this] {
            if (!edtCodPayment->text().trimmed().isEmpty())
                m_payment.LocatePayment(edtCodPayment->text().trimmed());
        });
    } else if (watched == dbgPayment && event->type() == QEvent::FocusOut) {
        // Leaving the grid takes the current row as the chosen method, replacing a code typed
        // before. The list must be open for its field to be read.
        if (m_methods->active())
            edtCodPayment->setText(m_methods->dataSet()->FieldByName(QStringLiteral("PAY_ID"))->asString());
    }
    return QDialog::eventFilter(watched, event);
}

void TFrmPreSalePayment::keyPressEvent(QKeyEvent* event)
{
    // Esc is the key preview's (the payments go first); Enter never closes the dialog.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(event);
}
