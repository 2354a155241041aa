/*
 * Edits the current line of the module's item dataset in a modal dialog. The bound controls write
 * straight to the record, while m_entry applies the rules for product, bar code, reference and
 * saving. The constructor builds and wires the controls, and FormShow then hands m_entry the
 * record's quantity and price choice. Keys arrive through KeyPreview and field exits through
 * eventFilter; the answers come back as an Outcome, shown on the control it names. Closing without
 * a save passes through reject, which cancels the pending record.
 */
#include "sales/forms/TFrmItemOrderSale.h"

#include "core/base/MessageBox.h"
#include "core/conexao/TDmConexao.h"
#include "core/forms/FormGuard.h"
#include "core/forms/OutcomeView.h"
#include "core/search/SearchKinds.h"
#include "core/searchforms/TFrmSearch.h"
#include "platform/base/TivraError.h"
#include "platform/ui/BitButton.h"
#include "platform/ui/CodeField.h"
#include "platform/ui/DBCurrencyEdit.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/KeyPreview.h"
#include "sales/TDmOrderSale.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>

namespace {

// Qt reports the main Return key and the keypad's Enter as two different keys; both count here.
bool isEnter(const QKeyEvent* e)
{
    return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
}

} // namespace

TFrmItemOrderSale::TFrmItemOrderSale(TDmOrderSale& module, QWidget* parent)
    : QDialog(parent)
    , m_dm(module)
    , m_entry(module)
{
    setObjectName(QStringLiteral("FrmItemOrderSale"));
    setWindowTitle(QStringLiteral("Item do Pedido de Venda"));
    setModal(true);
    dsItemOrderSale = new DataSource(this, module.cdsItemOrderSale);
    dsItemOrderSale->setObjectName(QStringLiteral("dsItemOrderSale"));

    auto* grid = new QGridLayout(this);
    int row = 0;
    // Each logical row uses two grid rows, the caption at r * 2 and the control at r * 2 + 1, so
    // row 1 fills grid rows 2 and 3. Without a caption the upper cell stays empty and the control
    // still lines up with its neighbours.
    const auto place = [this, grid](QWidget* w, const QString& caption, int r, int column, int span = 1) {
        if (!caption.isEmpty())
            grid->addWidget(new QLabel(caption, this), r * 2, column, 1, span);
        grid->addWidget(w, r * 2 + 1, column, 1, span);
    };
    // A read-only box also refuses the focus, so Tab passes over the values the clerk cannot
    // change.
    const auto edit = [this](const char* name, const char* field, bool readOnly = false) {
        auto* e = new DBEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setDataSource(dsItemOrderSale);
        e->setDataField(QString::fromLatin1(field));
        if (readOnly) {
            e->setFieldReadOnly(true);
            e->setFocusPolicy(Qt::NoFocus);
        }
        return e;
    };
    // Quantities are built with three decimals and money with two. The read-only state is set on
    // the data link here, not on the edit as for the text boxes.
    const auto amount = [this](const char* name, const char* field, int decimals, bool readOnly = false) {
        auto* e = new DBCurrencyEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setDataSource(dsItemOrderSale);
        e->setDataField(QString::fromLatin1(field));
        e->setDecimals(decimals);
        if (readOnly) {
            e->dataLink()->setReadOnly(true);
            e->setFocusPolicy(Qt::NoFocus);
        }
        return e;
    };
    // Without a focus policy, a click on the button does not itself take the focus from the field
    // being typed in.
    const auto searchButton = [this](const char* name) {
        auto* b = new BitButton(QString(), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };

    dbePrdBarCode = edit("dbePrdBarCode", "PRD_BARCODE");
    place(dbePrdBarCode, QStringLiteral("EAN"), row, 0, 2);
    dbeProduct = edit("dbeProduct", "PRD_ID");
    dbeProduct->setCharLimit(8);
    place(dbeProduct, QStringLiteral("Produto"), row, 2);
    btnProduct = searchButton("btnProduct");
    place(btnProduct, QString(), row, 3);
    dbeDescProduct = edit("dbeDescProduct", "PRD_DESCRIPTION", true);
    place(dbeDescProduct, QString(), row, 4, 3);
    ++row;
    dbeQuantidy = amount("dbeQuantidy", "IOS_QUANTIDY", 3);
    place(dbeQuantidy, QStringLiteral("Quantidade"), row, 0);
    dbcValueUnit = amount("dbcValueUnit", "IOS_VALUEUNIT", 2);
    place(dbcValueUnit, QStringLiteral("Valor Unitário"), row, 1);
    dbcValueDiscount = amount("dbcValueDiscount", "IOS_VALUEDISCOUNT", 2);
    place(dbcValueDiscount, QStringLiteral("Desconto"), row, 2, 2);
    rcAcrescimo = amount("rcAcrescimo", "IOS_VALUEACRESCIMO", 2);
    place(rcAcrescimo, QStringLiteral("Acréscimo"), row, 4);
    rcVlrTotal = amount("rcVlrTotal", "VALUETOTITEM", 2, true);
    place(rcVlrTotal, QStringLiteral("Valor Total"), row, 5);
    ++row;
    RxDBCalcEdit3 = amount("RxDBCalcEdit3", "PRD_VALUEDISCOUNT", 2, true);
    place(RxDBCalcEdit3, QStringLiteral("Desc Permitido"), row, 0);
    DBEdit1 = amount("DBEdit1", "PRD_PRICESALE", 2, true);
    place(DBEdit1, QStringLiteral("Valor de Tabela"), row, 1);
    DBEdit3 = edit("DBEdit3", "IOS_EMBSALE", true);
    place(DBEdit3, QStringLiteral("Unidade"), row, 2, 2);
    DBEdit2 = edit("DBEdit2", "PRD_CODFISCAL", true);
    place(DBEdit2, QStringLiteral("Cod. Fiscal"), row, 4);
    cbPraticPrice = new QCheckBox(QStringLiteral("Prática último preço"), this);
    cbPraticPrice->setObjectName(QStringLiteral("cbPraticPrice"));
    place(cbPraticPrice, QString(), row, 5);
    ++row;
    edtCodRef = new QLineEdit(this);
    edtCodRef->setObjectName(QStringLiteral("edtCodRef"));
    place(edtCodRef, QStringLiteral("Cod. Ref."), row, 0, 2);
    btnReferencia = searchButton("btnReferencia");
    place(btnReferencia, QString(), row, 2);
    edtRefForn = new QLineEdit(this);
    edtRefForn->setObjectName(QStringLiteral("edtRefForn"));
    edtRefForn->setReadOnly(true);
    edtRefForn->setFocusPolicy(Qt::NoFocus);
    place(edtRefForn, QString(), row, 3, 3);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnPost = new BitButton(QStringLiteral("&Gravar"), this);
    btnPost->setObjectName(QStringLiteral("btnPost"));
    btnCancel = new BitButton(QStringLiteral("&Cancelar"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnSair = new BitButton(QStringLiteral("&Sair"), this);
    btnSair->setObjectName(QStringLiteral("btnSair"));
    for (BitButton* b : {btnPost, btnCancel, btnSair}) {
        // Buttons in a QDialog are auto-default, so Enter in a field could press one of them; here
        // Enter has to move through the fields.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    // The row counter is 3 by now, so the buttons land on grid row 8, just under the reference row
    // in 6 and 7.
    grid->addLayout(buttons, (row + 1) * 2, 0, 1, 6);

    InstallCodeField(dbeProduct, Guarded(this, QStringLiteral("dbeProduct"), [this] { btnProductClick(); }));
    ConnectGuarded(btnProduct, &QPushButton::clicked, this, &TFrmItemOrderSale::btnProductClick);
    ConnectGuarded(btnReferencia, &QPushButton::clicked, this, &TFrmItemOrderSale::btnReferenciaClick);
    ConnectGuarded(btnPost, &QPushButton::clicked, this, &TFrmItemOrderSale::btnPostClick);
    ConnectGuarded(btnCancel, &QPushButton::clicked, this, &TFrmItemOrderSale::btnCancelClick);
    ConnectGuarded(btnSair, &QPushButton::clicked, this, [this] { reject(); });
    ConnectGuarded(cbPraticPrice, &QCheckBox::toggled, this, [this](bool on) { m_entry.SetPracticeLastPrice(on); });
    // textEdited is emitted for the user's typing and not for setText, so the flag tells a price
    // the clerk typed from one filled in by code. btnPostClick depends on it.
    connect(dbcValueUnit, &QLineEdit::textEdited, this, [this] { m_priceTyped = true; });
    // These two need a step when the focus leaves them, which eventFilter picks up from FocusOut.
    dbePrdBarCode->installEventFilter(this);
    edtCodRef->installEventFilter(this);
    // The particular fields are tested first and EnterMovesFocus gets what is left. An empty
    // product or reference fails its test, so Enter there is handled like Enter in an ordinary
    // field.
    new KeyPreview(this, [this](QKeyEvent* e) {
        QWidget* focus = focusWidget();
        if (isEnter(e) && focus == dbeProduct && !dbeProduct->text().trimmed().isEmpty())
            return RunGuarded(this, QStringLiteral("dbeProductKeyDown"), [this] { dbeProductEnter(); });
        if (isEnter(e) && focus == edtCodRef && !edtCodRef->text().trimmed().isEmpty())
            return RunGuarded(this, QStringLiteral("edtCodRefKeyDown"), [this] { edtCodRefEnter(); });
        // Enter in the discount goes straight to the save button and skips the surcharge, which is
        // rarely reached by keyboard otherwise than with Tab.
        if (isEnter(e) && focus == dbcValueDiscount) {
            btnPost->setFocus(Qt::OtherFocusReason);
            return true;
        }
        if (e->key() == Qt::Key_F9 && focus == edtCodRef)
            return RunGuarded(this, QStringLiteral("edtCodRefKeyDown"), [this] { btnReferenciaClick(); });
        return EnterMovesFocus(this, e);
    });
}

void TFrmItemOrderSale::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, as when a minimised window is restored;
    // running FormShow again then would reset the price box and move the focus in the middle of
    // typing.
    if (!event->spontaneous())
        RunGuarded(this, QStringLiteral("FormShow"), [this] { FormShow(); });
}

void TFrmItemOrderSale::FormShow()
{
    ClientDataSet* item = m_dm.cdsItemOrderSale;
    const int company = m_dm.cdsOrderSale->FieldByName(QStringLiteral("COP_ID"))->asInteger();
    // Taken at opening, before the clerk can change it, so that m_entry knows the quantity the
    // line started with.
    m_entry.SetShownQuantity(FieldMoney(item->FieldByName(QStringLiteral("IOS_QUANTIDY"))));
    const QString lastPrice = FieldText(item->FieldByName(QStringLiteral("IOS_LASTPRICE")));
    // The item's own choice wins, and the company's parameter counts only while that is blank. A
    // line holding "N" stays unticked even where the parameter is "1".
    cbPraticPrice->setChecked(lastPrice.isEmpty() ? m_dm.Parameter(QStringLiteral("REPLICATELASTPRICE"), company) == QLatin1String("1")
                                                  : lastPrice == QLatin1String("S"));
    // toggled is emitted only when the state changes, so a box that was and stays unticked would
    // tell m_entry nothing; the state is handed over explicitly.
    m_entry.SetPracticeLastPrice(cbPraticPrice->isChecked());
    const bool priceEditable = m_dm.Parameter(QStringLiteral("UPDATEPRICE"), company) == QLatin1String("1");
    dbcValueUnit->setEnabled(priceEditable);
    dbePrdBarCode->setFocus(Qt::OtherFocusReason);
}

// A disabled widget cannot take the focus, so it is enabled first. A text box is also selected
// whole, ready to be typed over.
void TFrmItemOrderSale::focusControl(QWidget* w)
{
    if (!w)
        return;
    if (!w->isEnabled())
        w->setEnabled(true);
    w->setFocus(Qt::OtherFocusReason);
    if (auto* line = qobject_cast<QLineEdit*>(w))
        line->selectAll();
}

namespace {

// A refusal names a control the clerk must be able to correct: a price that cannot
// be typed in this shop is made typeable for it.
QWidget* enabledControl(QWidget* dialog, const QString& field)
{
    // No control may match the field; the null is then returned as it is.
    QWidget* w = FindFieldControl(dialog, field);
    if (w && !w->isEnabled())
        w->setEnabled(true);
    return w;
}

} // namespace

// Works on whichever control has the focus, so it must run after the outcome has been shown. An
// outcome that names no field leaves the selection alone.
void TFrmItemOrderSale::selectFocusedText(const Outcome& outcome)
{
    // The control a refusal focused holds what the clerk types again.
    if (outcome.ok() || outcome.field.isEmpty())
        return;
    if (auto* line = qobject_cast<QLineEdit*>(focusWidget()))
        line->selectAll();
}

void TFrmItemOrderSale::showOutcome(const Outcome& outcome)
{
    ShowOutcome(this, outcome, [this](const QString& field) { return enabledControl(this, field); });
    selectFocusedText(outcome);
}

// Runs the step through RunConfirmed, which puts its questions to the clerk and passes the answers
// back in, whereas showOutcome only shows a result already at hand. The outcome is returned so
// that the caller can decide whether to close.
Outcome TFrmItemOrderSale::runShown(const std::function<Outcome(const Confirmations&)>& step)
{
    const Outcome r = RunConfirmed(this, step, [this](const QString& field) { return enabledControl(this, field); });
    selectFocusedText(r);
    return r;
}

// Shared by the product code and the reference: an accepted product sends the clerk on to the
// quantity, a refused one back to the control at fault.
void TFrmItemOrderSale::productEntered(const Outcome& outcome)
{
    if (outcome.ok())
        focusControl(dbeQuantidy);
    else
        showOutcome(outcome);
}

// Searches within the order's company and writes only the code into the record. The product itself
// is taken by dbeProductEnter, which is why the focus goes back to the code field to wait for
// Enter. A cancelled search keeps the code that was there.
void TFrmItemOrderSale::btnProductClick()
{
    SearchFilters filters;
    filters.KeyFilter = m_dm.cdsOrderSale->FieldByName(QStringLiteral("COP_ID"))->asString();
    const QVariantMap row = RunSearchDialog(this, QStringLiteral("Consulta produto"), skProduct, filters);
    if (!row.isEmpty())
        m_dm.cdsItemOrderSale->FieldByName(QStringLiteral("PRD_ID"))->setValue(row.value(QStringLiteral("Codigo")));
    dbeProduct->setFocus(Qt::OtherFocusReason);
}

void TFrmItemOrderSale::dbeProductEnter()
{
    productEntered(m_entry.ProductEntered());
}

void TFrmItemOrderSale::dbePrdBarCodeExit()
{
    // The tests run from the module to its dataset, its row and the field, each making the next
    // one possible; if one fails, the bar code is read with an empty layout.
    const QString layout =
        DmConexao && DmConexao->cdsCompany->Active() && !DmConexao->cdsCompany->IsEmpty() &&
                DmConexao->cdsCompany->FindField(QStringLiteral("CBL_PREFIXBAL"))
            ? DmConexao->cdsCompany->FieldByName(QStringLiteral("CBL_PREFIXBAL"))->asString()
            : QString();
    const Outcome r = m_entry.BarcodeLeft(dbePrdBarCode->text(), layout);
    // Success moves no focus, since the clerk is already on the way to another control.
    if (!r.ok())
        showOutcome(r);
}

void TFrmItemOrderSale::btnReferenciaClick()
{
    // Cleared before the search, so a cancelled one leaves both boxes empty and no supplier
    // reference beside the wrong code.
    edtCodRef->clear();
    edtRefForn->clear();
    const QVariantMap row = RunSearchDialog(this, QStringLiteral("Consulta Referência"), skProductReference);
    if (!row.isEmpty()) {
        edtCodRef->setText(row.value(QStringLiteral("Codigo")).toString());
        edtRefForn->setText(m_entry.SupplierReferenceOf(edtCodRef->text()));
    }
    edtCodRef->setFocus(Qt::OtherFocusReason);
}

void TFrmItemOrderSale::edtCodRefEnter()
{
    edtRefForn->setText(m_entry.SupplierReferenceOf(edtCodRef->text()));
    const Outcome r = m_entry.ReferenceEntered(edtCodRef->text());
    // Nothing is held back from productEntered, so the focus stays in the reference box and no
    // message appears.
    if (r.kind != Outcome::Nothing)
        productEntered(r);
}

// Applies a typed price, then saves, and closes only when the save is accepted; a refusal leaves
// the dialog open with the record still pending. Closing by accept does not pass through reject,
// so the saved line is not cancelled.
void TFrmItemOrderSale::btnPostClick()
{
    try {
        // A unit price the clerk typed is the item's price before its surcharge.
        if (m_priceTyped)
            m_dm.SetItemPrice(FieldMoney(m_dm.cdsItemOrderSale->FieldByName(QStringLiteral("IOS_VALUEUNIT"))), false);
        if (runShown([this](const Confirmations& answers) { return m_entry.SaveItem(true, answers); }).ok())
            accept();
    } catch (const std::exception& e) {
        MsgError(ErrorMessage(e));
    }
}

// Only a record being edited or inserted has something to cancel: an edited line gets its former
// values back and a new one disappears.
void TFrmItemOrderSale::dropItem()
{
    ClientDataSet* item = m_dm.cdsItemOrderSale;
    if (item->State() == DataSetState::Edit || item->State() == DataSetState::Insert)
        item->Cancel();
}

void TFrmItemOrderSale::btnCancelClick()
{
    reject();
}

// Escape, the window's close button, Cancelar and Sair all end here. The cancelling is guarded on
// its own, so the dialog still closes if it fails.
void TFrmItemOrderSale::reject()
{
    RunGuarded(this, QStringLiteral("FormCloseQuery"), [this] { dropItem(); });
    QDialog::reject();
}

// The bar code is looked up only while the dialog is visible, because hiding it also takes the
// focus away. A blank reference clears the supplier reference beside it. The event is passed on to
// the base class, so the edit still handles its own loss of focus.
bool TFrmItemOrderSale::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        if (watched == dbePrdBarCode && !dbePrdBarCode->text().trimmed().isEmpty() && isVisible())
            RunGuarded(this, QStringLiteral("dbePrdBarCodeExit"), [this] { dbePrdBarCodeExit(); });
        else if (watched == edtCodRef && edtCodRef->text().trimmed().isEmpty())
            edtRefForn->clear();
    }
    return QDialog::eventFilter(watched, event);
}
