/*
 * Builds the three modal dialogs of the cash-day window and checks what is typed before they close
 * with OK. None of them touches the database: the caller reads the value and reason, the period
 * fields or the marks once the dialog was accepted. TFrmCashRet works directly on the caller's
 * dataset, so its marks are there as soon as they are made, even if the dialog is then cancelled.
 * Enter and Esc are handled by the dialogs themselves where the key should move between fields,
 * ahead of QDialog's own handling.
 */
#include "finance/forms/CashDialogs.h"

#include "finance/CashDay.h"
#include "finance/forms/MarkedList.h"

#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/forms/OutcomeView.h"
#include "core/helpers/TextLayout.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataField.h"
#include "platform/ui/BitButton.h"
#include "platform/ui/DBDateEdit.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/ProgramLocale.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using finance::ToggleMark;
using finance::MarkAll;

namespace {

// Qt reports the main Enter key as Key_Return and the keypad's as Key_Enter.
bool isEnter(const QKeyEvent* e)
{
    return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
}

BitButton* button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new BitButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Push buttons inside a QDialog are auto-default unless told otherwise, and Enter would then
    // press one of them, for instance closing the dialog while the user is still in a field or in
    // the grid.
    b->setAutoDefault(false);
    return b;
}

} // namespace

finance::TFrmSangriaReforco::TFrmSangriaReforco(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmSangriaReforco"));
    setWindowTitle(QStringLiteral("Sangria / Reforço"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Valor"), this), 0, 0);
    rcValueSangria = new QLineEdit(this);
    rcValueSangria->setObjectName(QStringLiteral("rcValueSangria"));
    rcValueSangria->setProperty("field", QStringLiteral("CLC_VALUE"));
    rcValueSangria->setAlignment(Qt::AlignRight);
    // Starts at zero, which reasonEntered refuses, so the dialog cannot be accepted with Enter
    // before a value is typed.
    rcValueSangria->setText(FormatAmount(Money()));
    grid->addWidget(rcValueSangria, 0, 1);
    edtMotivo = new QLineEdit(this);
    edtMotivo->setObjectName(QStringLiteral("edtMotivo"));
    edtMotivo->setProperty("field", QStringLiteral("CLC_DESCRIPTION"));
    edtMotivo->setMaxLength(100);
    grid->addWidget(edtMotivo, 1, 0, 1, 2);
    // textEdited fires for the user's typing only, so the setText inside does not call this again.
    // setText also sends the cursor to the end; without the saved position, a letter typed in the
    // middle of the reason would throw the cursor out of place.
    connect(edtMotivo, &QLineEdit::textEdited, this, [this](const QString& text) {
        const int at = edtMotivo->cursorPosition();
        edtMotivo->setText(text.toUpper());
        edtMotivo->setCursorPosition(at);
    });
    resize(360, 90);
}

// Text that cannot be read as an amount answers zero, which reasonEntered then treats like a
// missing value.
Money finance::TFrmSangriaReforco::Value() const
{
    return ParseAmount(rcValueSangria->text()).value_or(Money());
}

QString finance::TFrmSangriaReforco::Reason() const
{
    return edtMotivo->text().trimmed();
}

// Enter in the reason tries to finish; in another field it moves the focus on. Both keys return
// without calling the base class, so QDialog does not act on them a second time.
void finance::TFrmSangriaReforco::keyPressEvent(QKeyEvent* event)
{
    if (isEnter(event)) {
        RunGuarded(this, QStringLiteral("FormKeyDown"), [this] {
            if (focusWidget() == edtMotivo)
                reasonEntered();
            else
                focusNextChild();
        });
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The only way to OK in this dialog. The reason is checked first, trimmed, so three spaces count
// as empty; then the value must be above zero. Each refusal keeps the dialog open and puts the
// focus on the field to correct. With a reason given and a value of zero, the second warning
// appears.
void finance::TFrmSangriaReforco::reasonEntered()
{
    if (Reason().isEmpty()) {
        MsgWarning(QStringLiteral("Preencha o campo ") + windowTitle());
        edtMotivo->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (Value() <= Money()) {
        MsgWarning(QStringLiteral("Informe o valor da sangria!"));
        rcValueSangria->setFocus(Qt::OtherFocusReason);
        return;
    }
    accept();
}

// `days` stays the caller's: the dialog keeps the pointer and does not free it, so the set must
// outlive the dialog.
TFrmCashRet::TFrmCashRet(ClientDataSet* days, QWidget* parent) : QDialog(parent), m_days(days)
{
    setObjectName(QStringLiteral("FrmCashRet"));
    setWindowTitle(QStringLiteral("Caixa(s) retroativo(s)"));
    dbgClosingCash = new DBGrid(this);
    dbgClosingCash->setObjectName(QStringLiteral("dbgClosingCash"));
    dbgClosingCash->setDataSource(new DataSource(this, days));
    dbgClosingCash->setSortOnTitleClick(false);
    dbgClosingCash->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridColumn mark;
    mark.fieldName = QStringLiteral("X");
    mark.alignment = Qt::AlignCenter;
    DBGridColumn day;
    day.fieldName = QStringLiteral("ACR_DATEPAYMENT");
    day.title = QStringLiteral("Data");
    DBGridColumn total;
    total.fieldName = QStringLiteral("ACR_VALUE");
    total.title = QStringLiteral("Total");
    // The total is part of the column list but hidden, so the user sees just the mark and the
    // date.
    total.visible = false;
    dbgClosingCash->setColumns({mark, day, total});
    // The dialog has to see Space before the grid does, since an item view has its own use for
    // that key.
    dbgClosingCash->installEventFilter(this);
    cbMarcaTodos = new QCheckBox(QStringLiteral("Marca todo(s)"), this);
    cbMarcaTodos->setObjectName(QStringLiteral("cbMarcaTodos"));
    btnFechamento = button(this, "btnFechamento", QStringLiteral("&Fechamento "));
    btnSair = button(this, "btnSair", QStringLiteral("&Sair"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cbMarcaTodos);
    buttons->addStretch();
    buttons->addWidget(btnFechamento);
    buttons->addWidget(btnSair);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(dbgClosingCash, 1);
    layout->addLayout(buttons);
    ConnectGuarded(dbgClosingCash, &QAbstractItemView::doubleClicked, this, &TFrmCashRet::ToggleCurrent);
    ConnectGuarded(cbMarcaTodos, &QCheckBox::clicked, this, &TFrmCashRet::cbMarcaTodosClick);
    // Accepts without looking at the marks, so the caller must be ready for an accepted dialog
    // with no day marked.
    connect(btnFechamento, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnSair, &QPushButton::clicked, this, &QDialog::reject);
    resize(320, 360);
}

bool TFrmCashRet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == dbgClosingCash && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        RunGuarded(this, QStringLiteral("dbgClosingCashKeyDown"), [this] { ToggleCurrent(); });
        // Consumes the key, so the grid does not also act on it.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Shared by the double click and Space, so both mark in the same way.
void TFrmCashRet::ToggleCurrent()
{
    ToggleMark(*m_days);
}

// Connected to clicked, which setChecked does not emit, so taking the tick back below does not run
// this again.
void TFrmCashRet::cbMarcaTodosClick()
{
    // With no days to mark, the tick is taken back and the caption stays as it was.
    if (m_days->IsEmpty()) {
        cbMarcaTodos->setChecked(false);
        return;
    }
    // The box has already changed when clicked arrives, so this is the new state. The caption
    // names what the next click will do: after ticking, it offers to unmark.
    const bool all = cbMarcaTodos->isChecked();
    cbMarcaTodos->setText(all ? QStringLiteral("Desmarcar Todos") : QStringLiteral("Marcar Todos"));
    MarkAll(*m_days, all);
}

TFrmPeriod::TFrmPeriod(const QDate& preset, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmPeriod"));
    setWindowTitle(QStringLiteral("Período"));
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Inicial"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Final"), this), 0, 1);
    DtInicial = new DBDateEdit(this);
    DtInicial->setObjectName(QStringLiteral("DtInicial"));
    dtFinal = new DBDateEdit(this);
    dtFinal->setObjectName(QStringLiteral("dtFinal"));
    // A valid preset fills both ends, proposing a period of one day; without one the two fields
    // are left as they were made.
    if (preset.isValid()) {
        DtInicial->setDate(preset);
        dtFinal->setDate(preset);
    }
    grid->addWidget(DtInicial, 1, 0);
    grid->addWidget(dtFinal, 1, 1);
    btnExecutar = button(this, "btnExecutar", QStringLiteral("&Executar"));
    btnSair = button(this, "btnSair", QStringLiteral("&Sair"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnExecutar);
    buttons->addWidget(btnSair);
    auto* layout = new QVBoxLayout(this);
    // The inner layouts are made without a parent and get their owner here, when they join the
    // dialog's main layout.
    layout->addLayout(grid);
    layout->addLayout(buttons);
    ConnectGuarded(btnExecutar, &QPushButton::clicked, this, &TFrmPeriod::btnExecutarClick);
    connect(btnSair, &QPushButton::clicked, this, &QDialog::reject);
}

// The rule for a valid period lives in CheckReopenPeriod; here a refusal is shown and the dialog
// stays open with the dates as typed.
void TFrmPeriod::btnExecutarClick()
{
    const Outcome checked = finance::CheckReopenPeriod(DtInicial->value(), dtFinal->value());
    if (!checked.ok()) {
        ShowOutcome(this, checked);
        return;
    }
    accept();
}

// Enter just moves to the next control and does not accept, unlike in the value and reason dialog;
// the period is confirmed through btnExecutar, so its check is not bypassed.
void TFrmPeriod::keyPressEvent(QKeyEvent* event)
{
    if (isEnter(event)) {
        focusNextChild();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}
