/*
 * Builds the purchase order item dialog and connects its keys, buttons and bar code field to the
 * rules in m_entry. Enter on the product or bar code commits the typed text, runs the rule and
 * sends the focus on to the quantity, or back to the product if refused. The controls and the
 * rules work on the module's same current item row, so typed text has to be committed before a
 * rule or PostItem reads it.
 */
#include "purchasing/forms/TFrmItemOrderBuy.h"

#include "core/forms/FormGuard.h"
#include "core/forms/OutcomeView.h"
#include "core/search/SearchKinds.h"
#include "core/searchforms/TFrmSearch.h"
#include "platform/ui/BitButton.h"
#include "platform/ui/CodeField.h"
#include "platform/ui/DBCurrencyEdit.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/KeyPreview.h"
#include "purchasing/TDmOrderBuy.h"
#include "registrations/forms/FieldPanel.h"

#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

bool isEnter(const QKeyEvent* e)
{
    return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
}

// What a field's value is once it is left, so the rules read what was typed.
void commitTyped(QWidget* w)
{
    // For the bar code field, clearing the focus also makes eventFilter run BarcodeLeft before
    // this returns.
    if (qobject_cast<DBCurrencyEdit*>(w) || qobject_cast<DBEdit*>(w))
        w->clearFocus();
}

} // namespace

TFrmItemOrderBuy::TFrmItemOrderBuy(TDmOrderBuy& module, QWidget* parent)
    : QDialog(parent), m_dm(module), m_entry(module)
{
    setObjectName(QStringLiteral("FrmItemOrderBuy"));
    setWindowTitle(QStringLiteral("Item do Pedido de Compra"));
    setModal(true);
    dsItemOrderBuy = new DataSource(this, module.cdsItemOrderBuy);
    dsItemOrderBuy->setObjectName(QStringLiteral("dsItemOrderBuy"));

    auto* box = new QGroupBox(QStringLiteral(" Item "), this);
    FieldPanel item(box, dsItemOrderBuy);
    // Fields with a caption that are only for display, made by turning an ordinary bound edit into
    // a show-only one.
    const auto shown = [&item](const char* name, const char* label, const char* field, int row, int column, int span = 1) {
        return ShowOnly(item.addEdit(QString::fromLatin1(name), QString::fromUtf8(label), QString::fromLatin1(field), row,
                                     column, span));
    };
    const auto money = [&item](const char* name, const char* label, const char* field, int decimals, int row, int column) {
        DBCurrencyEdit* e =
            item.addCurrencyEdit(QString::fromLatin1(name), QString::fromUtf8(label), QString::fromLatin1(field), row, column);
        e->setDecimals(decimals);
        return e;
    };
    dbeProduct = item.addEdit(QStringLiteral("dbeProduct"), QStringLiteral("Produto"), QStringLiteral("PRD_ID"), 0, 0);
    btnProduct = item.addSearchButton(QStringLiteral("btnProduct"), 0, 1);
    dbeDescProduct = item.addDisplayEdit(QStringLiteral("dbeDescProduct"), QStringLiteral("PRD_DESCRIPTION"), 0, 2, 4);
    dbePrdBarCode = item.addEdit(QStringLiteral("dbePrdBarCode"), QStringLiteral("EAN"), QStringLiteral("PRD_BARCODE"), 1, 0, 2);
    dbeUnit = shown("dbeUnit", "Unidade", "IOB_EMBSALE", 1, 2);
    dbeFiscalCode = shown("dbeFiscalCode", "Cód. Fiscal", "PRD_CODFISCAL", 1, 3);
    dbeQuantidy = money("dbeQuantidy", "Quantidade", "IOB_QUANTIDY", 3, 2, 0);
    dbcValueUnit = money("dbcValueUnit", "Valor Unitário", "IOB_VALUEUNIT", 2, 2, 1);
    // The unit value is the only amount here with a limit on what can be typed, set to 8.
    dbcValueUnit->setMaxTyped(8);
    dbcDiscount = money("dbcDiscount", "Desconto", "IOB_VALUEDISCOUNT", 2, 2, 2);
    dbcOtherExpenses = money("dbcOtherExpenses", "Outras Desp.", "IOB_VALUEOTHERDESP", 2, 2, 3);
    dbcValueTot = money("dbcValueTot", "Valor Total", "VALUETOTITEM", 2, 2, 4);
    // The total is only shown, so besides being read-only it is skipped by Tab and the mouse.
    dbcValueTot->dataLink()->setReadOnly(true);
    dbcValueTot->setFocusPolicy(Qt::NoFocus);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnPost = new BitButton(QStringLiteral("&Gravar"), this);
    btnPost->setObjectName(QStringLiteral("btnPost"));
    btnCancel = new BitButton(QStringLiteral("&Cancelar"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnSair = new BitButton(QStringLiteral("&Sair"), this);
    btnSair->setObjectName(QStringLiteral("btnSair"));
    for (BitButton* b : {btnPost, btnCancel, btnSair}) {
        // Without this, Enter could press a button of the dialog instead of stepping through the
        // fields.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addLayout(buttons);

    InstallCodeField(dbeProduct);
    ConnectGuarded(btnProduct, &QPushButton::clicked, this, [this] { searchProduct(); });
    ConnectGuarded(btnPost, &QPushButton::clicked, this, &TFrmItemOrderBuy::btnPostClick);
    ConnectGuarded(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
    ConnectGuarded(btnSair, &QPushButton::clicked, this, [this] { reject(); });
    dbePrdBarCode->installEventFilter(this);
    // keyPressed runs inside a guard that returns nothing, so its answer travels in a local that
    // starts as false, meaning the key goes on to the control.
    new KeyPreview(this, [this](QKeyEvent* e) {
        bool used = false;
        RunGuarded(this, QStringLiteral("FormKeyDown"), [&] { used = keyPressed(e); });
        return used;
    });
    resize(720, 220);
}

// Only the dialog's own showing sets the first focus. When the window system shows it again, say
// after being minimised, the user's place is kept.
void TFrmItemOrderBuy::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        dbeProduct->setFocus(Qt::OtherFocusReason);
}

// Returns true for a key that has been dealt with. Esc closes through reject, and F9 searches only
// while the product code has the focus.
bool TFrmItemOrderBuy::keyPressed(QKeyEvent* e)
{
    QWidget* focus = focusWidget();
    if (e->key() == Qt::Key_Escape) {
        reject();
        return true;
    }
    if (e->key() == Qt::Key_F9 && focus == dbeProduct) {
        searchProduct();
        return true;
    }
    // Covers two cases at once: any key but Enter is left to the control, and Enter with nothing
    // focused goes to the general focus step. Past this point the key is Enter and focus is not
    // null.
    if (!isEnter(e) || !focus)
        return isEnter(e) ? EnterMovesFocus(this, e) : false;
    if (focus == dbeProduct) {
        if (dbeProduct->text().trimmed().isEmpty())
            return EnterMovesFocus(this, e);
        commitTyped(focus);
        if (ShowOutcome(this, m_entry.ProductEntered()))
            dbeQuantidy->setFocus(Qt::OtherFocusReason);
        else
            dbeProduct->setFocus(Qt::OtherFocusReason);
        return true;
    }
    if (focus == dbePrdBarCode) {
        // The text is taken before commitTyped, so the rule gets exactly what was typed even if
        // leaving the field changes what it shows. BarcodeLeft has then already run from
        // eventFilter, and BarcodeEntered follows it.
        const QString typed = dbePrdBarCode->text();
        if (typed.trimmed().isEmpty())
            return EnterMovesFocus(this, e);
        commitTyped(focus);
        if (ShowOutcome(this, m_entry.BarcodeEntered(typed)))
            dbeQuantidy->setFocus(Qt::OtherFocusReason);
        else
            dbeProduct->setFocus(Qt::OtherFocusReason);
        return true;
    }
    return EnterMovesFocus(this, e);
}

// Handles the bar code being left by any route while the dialog is visible; a blank one is
// ignored. The answer is shown, but unlike with Enter no focus move is made here. The event then
// goes on to the control.
bool TFrmItemOrderBuy::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut && watched == dbePrdBarCode && isVisible()) {
        const QString typed = dbePrdBarCode->text();
        if (!typed.trimmed().isEmpty())
            RunGuarded(this, QStringLiteral("dbePrdBarCodeExit"), [this, typed] { ShowOutcome(this, m_entry.BarcodeLeft(typed)); });
    }
    return QDialog::eventFilter(watched, event);
}

// Searches products filtered by the order's company. Picking one only writes PRD_ID, and the focus
// returns to the code so that Enter runs ProductEntered. Closing the search without a pick changes
// nothing.
void TFrmItemOrderBuy::searchProduct()
{
    SearchFilters filters;
    filters.KeyFilter = m_dm.cdsOrderBuy->FieldByName(QStringLiteral("COP_ID"))->asString();
    const QVariantMap row = RunSearchDialog(this, QStringLiteral("Consulta produto"), skProduct, filters);
    if (!row.isEmpty())
        m_dm.cdsItemOrderBuy->FieldByName(QStringLiteral("PRD_ID"))->setValue(row.value(QStringLiteral("Codigo")));
    dbeProduct->setFocus(Qt::OtherFocusReason);
}

// The text still being typed is committed first, because the shortcut can press this button
// without the field losing the focus. An accepted post closes with no message; a refusal is shown
// and the dialog stays open.
void TFrmItemOrderBuy::btnPostClick()
{
    if (QWidget* focus = focusWidget())
        commitTyped(focus);
    const Outcome r = m_entry.PostItem();
    if (r.ok()) {
        accept();
        return;
    }
    ShowOutcome(this, r);
}

// Every way of closing other than a successful post passes here, including the window's close box.
// The row is cancelled before the dialog closes, in a guard separate from the closing.
void TFrmItemOrderBuy::reject()
{
    RunGuarded(this, QStringLiteral("FormCloseQuery"), [this] { m_entry.Cancel(); });
    QDialog::reject();
}
