/*
 * Edits one sale item in a modal dialog bound to the module's cdsItemDriveSale. The controls write
 * to the dataset, while m_entry, built on the same module, carries the rules for products, prices,
 * posting and cancelling. A product comes in by code, by barcode or from the search, and a
 * successful entry moves the focus to the quantity. Focus matters to the logic: entering the
 * product field tells m_entry about it, and leaving a control hands over its text. Closing by
 * accept() follows a successful post; reject() first drops the pending edit.
 */
#include "invoicing/forms/TFrmItemDriveSale.h"

#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/forms/OutcomeView.h"
#include "core/search/SearchKinds.h"
#include "core/searchforms/TFrmSearch.h"
#include "invoicing/TDmDriveSale.h"
#include "platform/base/TivraError.h"
#include "platform/ui/BitButton.h"
#include "platform/ui/CodeField.h"
#include "platform/ui/DBCurrencyEdit.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DBText.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/KeyPreview.h"
#include "registrations/forms/FieldPanel.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

bool isEnter(const QKeyEvent* e)
{
    return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
}

} // namespace

TFrmItemDriveSale::TFrmItemDriveSale(TDmDriveSale& module, QWidget* parent)
    : QDialog(parent)
    , m_dm(module)
    , m_entry(module)
{
    setObjectName(QStringLiteral("FrmItemDriveSale"));
    setWindowTitle(QStringLiteral("Item de Venda"));
    setModal(true);
    dsItemDriveSale = new DataSource(this, module.cdsItemDriveSale);
    dsItemDriveSale->setObjectName(QStringLiteral("dsItemDriveSale"));

    auto* outer = new QVBoxLayout(this);
    auto* data = new QWidget(this);
    outer->addWidget(data);
    FieldPanel panel(data, dsItemDriveSale);
    // Adds a currency edit bound to a field and sets its decimals. A read-only one is locked in
    // two places: the data link refuses changes and the focus policy keeps Tab and clicks away, so
    // Enter and Tab order pass over computed values such as VALUETOTITEM.
    const auto amount = [&panel](const char* name, const char* label, const char* field, int decimals, int row,
                                 int column, bool readOnly = false) {
        DBCurrencyEdit* e = panel.addCurrencyEdit(QString::fromLatin1(name), QString::fromUtf8(label), QString::fromLatin1(field),
                                                  row, column);
        e->setDecimals(decimals);
        if (readOnly) {
            e->dataLink()->setReadOnly(true);
            e->setFocusPolicy(Qt::NoFocus);
        }
        return e;
    };

    dbePrdBarCode = panel.addEdit(QStringLiteral("dbePrdBarCode"), QStringLiteral("EAN"), QStringLiteral("PRD_BARCODE"), 0, 0, 2);
    dbeProduct = panel.addEdit(QStringLiteral("dbeProduct"), QStringLiteral("Produto"), QStringLiteral("PRD_ID"), 0, 2, 1,
                               DBEdit::CharCase::Upper);
    dbeProduct->setCharLimit(8);
    btnProduct = panel.addSearchButton(QStringLiteral("btnProduct"), 0, 3);
    dbeDescProduct = panel.addDisplayEdit(QStringLiteral("dbeDescProduct"), QStringLiteral("PRD_DESCRIPTION"), 0, 4, 3);

    dbeQuantidy = amount("dbeQuantidy", "Quantidade", "IDS_QUANTIDY", 2, 1, 0);
    dbcValueUnit = amount("dbcValueUnit", "Valor Unitário", "IDS_VALUEUNIT", 3, 1, 1);
    dbcValueUnit->setMaxLength(8);
    dbcValueDiscount = amount("dbcValueDiscount", "Desconto", "IDS_VALUEDISCOUNT", 2, 1, 2);
    DBText1 = new DBText(data);
    DBText1->setObjectName(QStringLiteral("DBText1"));
    DBText1->setDataSource(dsItemDriveSale);
    DBText1->setDataField(QStringLiteral("PRD_TYPEDISCOUNT"));
    panel.place(DBText1, QString(), 1, 3);
    RxDBCalcEdit1 = amount("RxDBCalcEdit1", "Valor Total", "VALUETOTITEM", 3, 1, 4, true);

    RxDBCalcEdit3 = amount("RxDBCalcEdit3", "Desc Permitido", "PRD_VALUEDISCOUNT", 2, 2, 0, true);
    DBEdit1 = ShowOnly(panel.addEdit(QStringLiteral("DBEdit1"), QStringLiteral("Valor de Tabela"), QStringLiteral("VALUETABLE"), 2, 1));
    DBEdit3 = ShowOnly(panel.addEdit(QStringLiteral("DBEdit3"), QStringLiteral("Unidade"), QStringLiteral("IDS_EMBSALE"), 2, 2));
    DBEdit2 = ShowOnly(panel.addEdit(QStringLiteral("DBEdit2"), QStringLiteral("Cod. Fiscal"), QStringLiteral("PRD_CODFISCAL"), 2, 4));
    cbPraticPrice = new QCheckBox(QStringLiteral("Prática último preço"), data);
    cbPraticPrice->setObjectName(QStringLiteral("cbPraticPrice"));
    panel.place(cbPraticPrice, QString(), 2, 5);
    rdbLucro = amount("rdbLucro", "Lucro Bruto", "IDS_VALUELUCRO", 2, 3, 0);
    lblLucro = panel.labelFor(rdbLucro);
    lblLucro->setObjectName(QStringLiteral("lblLucro"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    const auto button = [this, buttons](const char* name, const char* text) {
        auto* b = new BitButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromLatin1(name));
        // Auto-default is turned off so that Enter in a field does not press a button; the
        // KeyPreview below gives Enter its meaning.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    btnPost = button("btnPost", "&Gravar");
    btnCancel = button("btnCancel", "&Cancelar");
    BitBtn1 = button("BitBtn1", "&Sair");
    outer->addLayout(buttons);

    // "Lucro Bruto" only where PIS is computed on the gross profit.
    const bool grossProfit = m_entry.GrossProfitShown();
    // The label and the edit are hidden together, since hiding only the edit would leave a caption
    // with nothing beside it. The choice is made once, when the dialog is built.
    lblLucro->setVisible(grossProfit);
    rdbLucro->setVisible(grossProfit);

    InstallCodeField(dbeProduct, Guarded(this, QStringLiteral("dbeProduct"), [this] { btnProductClick(); }));
    ConnectGuarded(btnProduct, &QPushButton::clicked, this, &TFrmItemDriveSale::btnProductClick);
    ConnectGuarded(btnPost, &QPushButton::clicked, this, &TFrmItemDriveSale::btnPostClick);
    ConnectGuarded(btnCancel, &QPushButton::clicked, this, &TFrmItemDriveSale::btnCancelClick);
    ConnectGuarded(BitBtn1, &QPushButton::clicked, this, [this] { reject(); });
    ConnectGuarded(cbPraticPrice, &QCheckBox::clicked, this, &TFrmItemDriveSale::cbPraticPriceClick);
    dbeProduct->installEventFilter(this);
    // The order of the tests decides what Enter does. A filled product or barcode field runs its
    // lookup, and the discount field jumps straight to btnPost, skipping the controls after it. An
    // empty product or barcode matches no test and falls through to EnterMovesFocus, so the clerk
    // can pass from the barcode to the product code without a lookup.
    new KeyPreview(this, [this](QKeyEvent* e) {
        QWidget* focus = focusWidget();
        if (isEnter(e) && focus == dbeProduct && !dbeProduct->text().trimmed().isEmpty())
            return RunGuarded(this, QStringLiteral("dbeProductKeyDown"), [this] { dbeProductKeyDown(); });
        if (isEnter(e) && focus == dbePrdBarCode && !dbePrdBarCode->text().trimmed().isEmpty())
            return RunGuarded(this, QStringLiteral("dbePrdBarCodeKeyPress"), [this] { dbePrdBarCodeKeyPress(); });
        if (isEnter(e) && focus == dbcValueDiscount) {
            btnPost->setFocus(Qt::OtherFocusReason);
            return true;
        }
        return EnterMovesFocus(this, e);
    });
}

// Show events sent by the window system, such as a restore from minimised, are ignored; otherwise
// FormShow would run again in the middle of an edit and move the focus.
void TFrmItemDriveSale::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        RunGuarded(this, QStringLiteral("FormShow"), [this] { FormShow(); });
}

// m_entry.Show() comes first because the checkbox and the unit value are then set from the state
// m_entry reports. setChecked does not emit clicked, so showing the stored choice does not run
// cbPraticPriceClick and reload the price.
void TFrmItemDriveSale::FormShow()
{
    m_entry.Show();
    cbPraticPrice->setChecked(m_entry.PracticeLastPrice());
    dbcValueUnit->setEnabled(m_entry.UnitValueEditable());
    dbePrdBarCode->setFocus(Qt::OtherFocusReason);
}

// Shows an outcome and finds the control for the field it names. FindFieldControl may give null,
// which is passed on as it is. A disabled control is enabled before it is returned, because Qt
// does not give the focus to a disabled widget; this can apply to dbcValueUnit, which FormShow may
// have disabled.
void TFrmItemDriveSale::showOutcome(const Outcome& outcome)
{
    ShowOutcome(this, outcome, [this](const QString& field) {
        QWidget* w = FindFieldControl(this, field);
        // A refusal names a control the clerk must be able to correct.
        if (w && !w->isEnabled())
            w->setEnabled(true);
        return w;
    });
}

void TFrmItemDriveSale::btnProductClick()
{
    SearchFilters filters;
    // The company of the sale is passed as the key filter, so the search works with that company's
    // code.
    filters.KeyFilter = m_dm.cdsDriveSale->FieldByName(QStringLiteral("COP_ID"))->asString();
    const QVariantMap row = RunSearchDialog(this, QStringLiteral("Consulta produto"), skProduct, filters);
    // Cancelling the search gives an empty row and leaves the product as it was. A choice only
    // writes PRD_ID; ProductEntered is run by Enter in the product field, which is why the focus
    // goes there.
    if (!row.isEmpty())
        m_dm.cdsItemDriveSale->FieldByName(QStringLiteral("PRD_ID"))->setValue(row.value(QStringLiteral("Codigo")));
    dbeProduct->setFocus(Qt::OtherFocusReason);
}

// A product that is accepted sends the clerk on to the quantity. On a refusal the focus is left to
// showOutcome, which has the control for the field at fault.
void TFrmItemDriveSale::dbeProductKeyDown()
{
    const Outcome r = m_entry.ProductEntered();
    if (r.ok())
        dbeQuantidy->setFocus(Qt::OtherFocusReason);
    else
        showOutcome(r);
}

void TFrmItemDriveSale::dbePrdBarCodeKeyPress()
{
    // The product field takes the focus (its price starts over), then its Enter runs.
    const QString barcode = dbePrdBarCode->text();
    // The move of focus is a step of the lookup, not a convenience: the FocusIn event reaches
    // eventFilter, which calls ProductFieldEntered before BarcodeEntered runs. Swapping the two
    // calls would reset the price after the product had been entered.
    dbeProduct->setFocus(Qt::OtherFocusReason);
    const Outcome r = m_entry.BarcodeEntered(barcode);
    if (r.ok())
        dbeQuantidy->setFocus(Qt::OtherFocusReason);
    else
        showOutcome(r);
}

// The choice is stored before the reload, since ReloadPrice takes no argument and relies on what
// m_entry already holds.
void TFrmItemDriveSale::cbPraticPriceClick()
{
    m_entry.SetPracticeLastPrice(cbPraticPrice->isChecked());
    m_entry.ReloadPrice();
}

void TFrmItemDriveSale::btnPostClick()
{
    // What is being typed goes into its field when the control is left.
    if (QWidget* focus = focusWidget())
        focus->clearFocus();
    // RunConfirmed supplies the answers that PostItem needs. The dialog closes only on a
    // successful result; a refusal or an exception leaves it open with the item still on screen,
    // and the exception's text is shown in a message.
    try {
        const Outcome r = RunConfirmed(this, [this](const Confirmations& answers) { return m_entry.PostItem(answers); });
        if (r.ok())
            accept();
    } catch (const std::exception& e) {
        MsgError(ErrorMessage(e));
    }
}

void TFrmItemDriveSale::dropPendingEdit()
{
    m_entry.Cancel();
}

void TFrmItemDriveSale::btnCancelClick()
{
    reject();
}

// btnCancel and BitBtn1 both end here, as does Esc in a QDialog, so the pending edit is dropped in
// one place. The cancelling comes before the base call, while the dialog is still open. accept()
// does not pass through here, so a posted item is not cancelled.
void TFrmItemDriveSale::reject()
{
    RunGuarded(this, QStringLiteral("FormCloseQuery"), [this] { dropPendingEdit(); });
    QDialog::reject();
}

// The event is only observed: it goes on to the base class, so the edit still receives its FocusIn
// and behaves normally. This covers Tab, clicks and the setFocus calls in this class alike.
bool TFrmItemDriveSale::eventFilter(QObject* watched, QEvent* event)
{
    // Entering the product field starts its price over.
    if (watched == dbeProduct && event->type() == QEvent::FocusIn)
        RunGuarded(this, QStringLiteral("dbeProductEnter"), [this] { m_entry.ProductFieldEntered(); });
    return QDialog::eventFilter(watched, event);
}
