/*
 * Shows a modal summary in which the user types the amount received and sees how it differs from a
 * fixed total, as change or as a balance still owed. Enter in the amount edit and the loss of its
 * focus both lead to the same calculation, which then moves the focus to the result. That move is
 * itself a loss of focus, so a flag keeps the calculation from running inside itself. The button
 * and Esc both close the dialog as accepted.
 */
#include "sales/forms/TFrmPayBackOrderSale.h"

#include "core/forms/FormGuard.h"
#include "platform/ui/BitButton.h"
#include "platform/ui/KeyPreview.h"
#include "platform/ui/ProgramLocale.h"

#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

TFrmPayBackOrderSale::TFrmPayBackOrderSale(Money total, QWidget* parent) : QDialog(parent), m_total(total)
{
    setObjectName(QStringLiteral("FrmPayBackOrderSale"));
    setWindowTitle(QStringLiteral("Resumo Recebimento"));
    setModal(true);
    auto* grid = new QGridLayout(this);
    const auto amountEdit = [this](const char* name, bool readOnly) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        e->setReadOnly(readOnly);
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), e));
        return e;
    };
    rcVlrTotal = amountEdit("rcVlrTotal", true);
    rcVlrTotal->setFocusPolicy(Qt::NoFocus);
    rcVlrTotal->setText(FormatAmount(total, 2));
    rcVlrRecebido = amountEdit("rcVlrRecebido", false);
    rcVlrTroco = amountEdit("rcVlrTroco", true);
    rcVlrTroco->setText(FormatAmount(Money(), 2));
    lblVlr = new QLabel(QStringLiteral("Valor Troco"), this);
    lblVlr->setObjectName(QStringLiteral("lblVlr"));
    grid->addWidget(new QLabel(QStringLiteral("Valor Total"), this), 0, 0);
    grid->addWidget(rcVlrTotal, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Valor recebido"), this), 1, 0);
    grid->addWidget(rcVlrRecebido, 1, 1);
    grid->addWidget(lblVlr, 2, 0);
    grid->addWidget(rcVlrTroco, 2, 1);
    btnConfirma = new BitButton(QStringLiteral("Confirma"), this);
    btnConfirma->setObjectName(QStringLiteral("btnConfirma"));
    // Otherwise QDialog could make this the default button, and Enter in an edit would press it.
    btnConfirma->setAutoDefault(false);
    grid->addWidget(btnConfirma, 3, 1);

    ConnectGuarded(btnConfirma, &QPushButton::clicked, this, [this] { accept(); });
    rcVlrRecebido->installEventFilter(this);
    new KeyPreview(this, [this](QKeyEvent* e) {
        // Enter is consumed here and not passed to EnterMovesFocus, because the calculation moves
        // the focus itself, and only for an amount above zero.
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && focusWidget() == rcVlrRecebido) {
            RunGuarded(this, QStringLiteral("rcVlrRecebidoKeyPress"), [this] { rcVlrRecebidoExit(); });
            return true;
        }
        return EnterMovesFocus(this, e);
    });
    rcVlrRecebido->setFocus(Qt::OtherFocusReason);
}

void TFrmPayBackOrderSale::rcVlrRecebidoExit()
{
    // Moving the focus away below leaves the edit once more.
    if (m_computing)
        return;
    m_computing = true;
    const struct Done {
        bool& flag;
        // Resets the flag on every way out, the early return included; left set, it would block
        // all later calculations.
        ~Done() { flag = false; }
    } done{m_computing};
    // The validator limits the characters, not their arrangement, so text such as "1,,2" can get
    // here. Empty text or text that can't be parsed counts as zero.
    const Money received = ParseAmount(rcVlrRecebido->text()).value_or(Money());
    if (received <= Money()) {
        rcVlrTroco->setText(FormatAmount(Money(), 2));
        return;
    }
    // With a total of 80, receiving 100 gives 20 as "Valor Troco", and receiving 50 gives -30 as
    // "Saldo Devedor". An exact 80 gives 0, also under "Saldo Devedor".
    const Money change = received - m_total;
    lblVlr->setText(change > Money() ? QStringLiteral("Valor Troco") : QStringLiteral("Saldo Devedor"));
    rcVlrTroco->setText(FormatAmount(change, 2));
    rcVlrTroco->setFocus(Qt::OtherFocusReason);
}

bool TFrmPayBackOrderSale::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == rcVlrRecebido && event->type() == QEvent::FocusOut)
        RunGuarded(this, QStringLiteral("rcVlrRecebidoExit"), [this] { rcVlrRecebidoExit(); });
    return QDialog::eventFilter(watched, event);
}

void TFrmPayBackOrderSale::keyPressEvent(QKeyEvent* event)
{
    // Esc confirms, as "Confirma" does.
    if (event->key() == Qt::Key_Escape) {
        // Handled before the base class, whose own Esc would reject the dialog.
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
