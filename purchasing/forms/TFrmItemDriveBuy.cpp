/*
 * Builds the invoice item dialog in code, binds its controls to the item and price datasets, and
 * turns keys, clicks and focus changes into calls on m_entry. A key reaches keyPressed through the
 * key preview; for Enter, the typed text is first committed to its field, then the matching rule
 * runs, and focus moves on only if its answer is accepted. Bar code, quantity and total also run
 * their rules when focus leaves them by any route, through eventFilter. Rules and controls share
 * the module's current rows, so a value has to be in its field before a rule reads it. Three
 * figures have no field behind them and are refreshed by showRates after the rules run.
 */
#include "purchasing/forms/TFrmItemDriveBuy.h"

#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/forms/OutcomeView.h"
#include "core/search/SearchKinds.h"
#include "core/searchforms/TFrmSearch.h"
#include "platform/dataset/DisplayFormat.h"
#include "platform/ui/BitButton.h"
#include "platform/ui/CodeField.h"
#include "platform/ui/DBCurrencyEdit.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/KeyPreview.h"
#include "purchasing/TDmDriveBuy.h"
#include "registrations/forms/FieldPanel.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// Qt reports the main Enter key as Key_Return and the keypad one as Key_Enter, so both are tested.
bool isEnter(const QKeyEvent* e)
{
    return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
}

QString rateText(Money v)
{
    return DisplayFormat::FormatMoney(QStringLiteral(",0.00"), v);
}

} // namespace

// No rule of m_entry runs while the window is being built; the first ones run from showEvent. The
// object names set along the way match the member names.
TFrmItemDriveBuy::TFrmItemDriveBuy(TDmDriveBuy& module, ProductService& products, QWidget* parent)
    : QDialog(parent), m_dm(module), m_entry(module, products)
{
    setObjectName(QStringLiteral("FrmItemDriveBuy"));
    setWindowTitle(QStringLiteral("Item de Entrada"));
    setModal(true);
    dsItemDriveBuy = new DataSource(this, module.cdsItemDriveBuy);
    dsItemDriveBuy->setObjectName(QStringLiteral("dsItemDriveBuy"));
    dsPriceProduct = new DataSource(this, module.cdsPriceProduct);
    dsPriceProduct->setObjectName(QStringLiteral("dsPriceProduct"));

    auto* itemBox = new QGroupBox(QStringLiteral(" Item "), this);
    FieldPanel item(itemBox, dsItemDriveBuy);
    // Captions go through fromUtf8 because they may hold accented letters; control and field names
    // are plain ASCII, so fromLatin1 is enough.
    const auto edit = [&item](const char* name, const char* label, const char* field, int row, int column, int span = 1) {
        return item.addEdit(QString::fromLatin1(name), QString::fromUtf8(label), QString::fromLatin1(field), row, column, span);
    };
    const auto shown = [&item](const char* name, const char* field, int row, int column, int span = 1) {
        return item.addDisplayEdit(QString::fromLatin1(name), QString::fromLatin1(field), row, column, span);
    };
    const auto itemAmount = [&item](const char* name, const char* label, const char* field, int decimals, int row,
                                    int column, int span = 1) {
        DBCurrencyEdit* e = item.addCurrencyEdit(QString::fromLatin1(name), QString::fromUtf8(label), QString::fromLatin1(field),
                                                 row, column, span);
        e->setDecimals(decimals);
        return e;
    };

    // The numbers are row, column and column span. A search button takes the column right after
    // its code field: the product is in column 2, its button in 3 and its description spans 4 to
    // 7.
    dbePrdBarCode = edit("dbePrdBarCode", "EAN", "PRD_BARCODE", 0, 0, 2);
    dbeProduct = edit("dbeProduct", "Produto", "PRD_ID", 0, 2);
    btnProduct = item.addSearchButton(QStringLiteral("btnProduct"), 0, 3);
    dbeDescProduct = shown("dbeDescProduct", "PRD_DESCRIPTION", 0, 4, 4);
    dbeReference = edit("dbeReference", "Ref. Fornecedor", "PDS_ID", 1, 0);
    btnReference = item.addSearchButton(QStringLiteral("btnReference"), 1, 1);
    dbeReferenceText = shown("dbeReferenceText", "PDS_IDSUP", 1, 2, 2);
    // An accepted reference sends the focus to this display field, so it is also made a stop for
    // Tab and the mouse.
    dbeReferenceText->setFocusPolicy(Qt::StrongFocus);
    dbeCfop = edit("dbeCfop", "CFOP", "CFO_ID", 1, 4);
    btnCfop = item.addSearchButton(QStringLiteral("btnCfop"), 1, 5);
    dbeCfopCode = shown("dbeCfopCode", "CFO_CODE", 1, 6);
    dbeCfopDescription = shown("dbeCfopDescription", "CFO_DESCRIPTION", 1, 7);

    dbeQuantidy = itemAmount("dbeQuantidy", "Quantidade", "IDB_QUANTIDY", 3, 2, 0);
    dbcValueUnit = itemAmount("dbcValueUnit", "Custo Fornecedor", "IDB_VALUEUNIT", 2, 2, 1, 2);
    // Only the data link is made read-only; the focus policy is left alone, and Enter here has its
    // own branch in keyPressed.
    dbcValueUnit->dataLink()->setReadOnly(true);
    dbcValueTot = itemAmount("dbcValueTot", "Valor Total", "IDB_VALUETOT", 2, 2, 3, 2);
    cbTypeValue = new QComboBox(itemBox);
    cbTypeValue->setObjectName(QStringLiteral("cbTypeValue"));
    // Adding items to the empty combo moves its index from -1 to 0 and emits currentIndexChanged.
    // The handler is connected further down, after this, so filling the list does not start a cost
    // calculation.
    cbTypeValue->addItems({QStringLiteral("Valor"), QStringLiteral("Percentual")});
    item.place(cbTypeValue, QStringLiteral("Tipo Lançamento"), 2, 5);
    dbeCst = edit("dbeCst", "CST", "IDB_CST", 2, 6);
    dbeCst->setCharLimit(3);

    dbcDiscount = itemAmount("dbcDiscount", "Desconto", "IDB_VALUEUNITDISCOUNT", 2, 3, 0);
    dbcFreight = itemAmount("dbcFreight", "Frete", "IDB_VALUEUNITFRETE", 2, 3, 1);
    dbcExpenses = itemAmount("dbcExpenses", "Desp. Acessoria", "IDB_VALUEUNITDESPACES", 2, 3, 2);
    dbcIcmsSt = itemAmount("dbcIcmsSt", "ICMS ST", "IDB_VALUEUNITICMSFONT", 2, 3, 3);
    dbcBaseSt = itemAmount("dbcBaseSt", "BC ST", "IDB_BCST", 2, 3, 4);
    dbcIpiEntry = itemAmount("dbcIpiEntry", "IPI Entrada", "IDB_VALUEUNITIPIENTR", 2, 3, 5);
    dbcIcmsRate = itemAmount("dbcIcmsRate", "Aliquota ICMS", "IDB_ALIQICMS", 2, 3, 6);

    // The cost panel has its own grid instead of a FieldPanel, so this helper only creates and
    // binds the control; placing it is left to cost.
    const auto amount = [](QWidget* parent, const char* name, DataSource* source, const char* field, int decimals,
                           bool readOnly = false) {
        auto* e = new DBCurrencyEdit(parent);
        e->setObjectName(QString::fromLatin1(name));
        e->setDataSource(source);
        e->setDataField(QString::fromLatin1(field));
        e->setDecimals(decimals);
        if (readOnly)
            e->dataLink()->setReadOnly(true);
        return e;
    };
    auto* costBox = new QGroupBox(QStringLiteral(" Formação de Custo "), this);
    auto* costs = new QGridLayout(costBox);
    int slot = 0;
    // Fills the panel six fields to a line, each line taking two grid rows: caption above, control
    // below. The slot counter is shared by reference, so the order of the calls is the order on
    // screen. Slot 7, the eighth field, gets its caption at row 2, column 1 and its control at row
    // 3, column 1.
    const auto cost = [costs, costBox, &slot](QWidget* w, const QString& caption) {
        costs->addWidget(new QLabel(caption, costBox), (slot / 6) * 2, slot % 6);
        costs->addWidget(w, (slot / 6) * 2 + 1, slot % 6);
        ++slot;
    };
    // Makes a plain, unbound box for a calculated figure. It stays empty until showRates writes
    // its text, and it is left out of the Tab order.
    const auto figure = [costBox](const char* name) {
        auto* e = new QLineEdit(costBox);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return e;
    };
    dbcBonus = amount(costBox, "dbcBonus", dsPriceProduct, "PRP_BONIF", 4, true);
    cost(dbcBonus, QStringLiteral("Desconto"));
    dbcPriceFreight = amount(costBox, "dbcPriceFreight", dsPriceProduct, "PRP_FRETE", 4, true);
    cost(dbcPriceFreight, QStringLiteral("Frete"));
    dbcPriceExpenses = amount(costBox, "dbcPriceExpenses", dsPriceProduct, "PRP_DESPACES", 4, true);
    cost(dbcPriceExpenses, QStringLiteral("Desp. Acessoria"));
    dbcPriceSt = amount(costBox, "dbcPriceSt", dsPriceProduct, "PRP_ICMSFONT", 4, true);
    cost(dbcPriceSt, QStringLiteral("ICMS Subst. Tributária"));
    dbcPriceIpi = amount(costBox, "dbcPriceIpi", dsPriceProduct, "PRP_IPIENTRADA", 4, true);
    cost(dbcPriceIpi, QStringLiteral("IPI Entrada"));
    // Unlike its neighbours on this line of the panel, this one can be typed in and belongs to the
    // item row, not the price row. Enter in it still runs the price row's rule, because
    // priceCostField lists it.
    dbcAdditional = amount(costBox, "dbcAdditional", dsItemDriveBuy, "IDB_VALUEUNITDESPADIC", 2);
    cost(dbcAdditional, QStringLiteral("Desp. Adicional"));
    dbcSupplierCost = amount(costBox, "dbcSupplierCost", dsPriceProduct, "PRP_PRICECUST", 4, true);
    cost(dbcSupplierCost, QStringLiteral("Custo Fornecedor"));
    dbcReplacement = amount(costBox, "dbcReplacement", dsPriceProduct, "PRP_PRICEREP", 4, true);
    cost(dbcReplacement, QStringLiteral("Custo Reposição"));
    dbcZeroMargin = amount(costBox, "dbcZeroMargin", dsPriceProduct, "PRP_PRICEMARGZERO", 2, true);
    cost(dbcZeroMargin, QStringLiteral("Preço Mrg Zero"));
    dbcMerchandise = amount(costBox, "dbcMerchandise", dsPriceProduct, "PRP_CUSTMER", 2, true);
    cost(dbcMerchandise, QStringLiteral("Custo Mercadoria"));
    dbcMarkupPrice = amount(costBox, "dbcMarkupPrice", dsPriceProduct, "PRP_MARKUP", 2, true);
    cost(dbcMarkupPrice, QStringLiteral("Sug. Venda Markup"));
    dbcMarginPrice = amount(costBox, "dbcMarginPrice", dsPriceProduct, "PRP_MARGIN", 2, true);
    cost(dbcMarginPrice, QStringLiteral("Sug. Venda Margem"));
    dbcSalePrice = amount(costBox, "dbcSalePrice", dsPriceProduct, "PRD_PRICESALE", 2, true);
    cost(dbcSalePrice, QStringLiteral("Preço Venda"));
    dbcExitIpi = amount(costBox, "dbcExitIpi", dsItemDriveBuy, "IDB_IPI", 2, true);
    cost(dbcExitIpi, QStringLiteral("IPI Saída"));
    dbcPis = amount(costBox, "dbcPis", dsItemDriveBuy, "IDB_PIS", 2, true);
    cost(dbcPis, QStringLiteral("PIS"));
    dbcCofins = amount(costBox, "dbcCofins", dsItemDriveBuy, "IDB_COFINS", 2, true);
    cost(dbcCofins, QStringLiteral("Cofins"));
    edtIcmsCompra = figure("edtIcmsCompra");
    cost(edtIcmsCompra, QStringLiteral("ICMS Compra"));
    edtIcmsVenda = figure("edtIcmsVenda");
    cost(edtIcmsVenda, QStringLiteral("ICMS Venda"));
    edtMarkupReal = figure("edtMarkupReal");
    cost(edtMarkupReal, QStringLiteral("Markup Real"));
    // These two percentages are the price row's only editable fields here. Enter runs FormCost for
    // the markup and PriceCostEntered for the margin.
    ceMargMarkup = amount(costBox, "ceMargMarkup", dsPriceProduct, "PRP_PERCMARKUP", 2);
    cost(ceMargMarkup, QStringLiteral("Markup"));
    ceMargin = amount(costBox, "ceMargin", dsPriceProduct, "PRP_PERCMARGIN", 2);
    cost(ceMargin, QStringLiteral("Margem"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnPost = new BitButton(QStringLiteral("&Gravar"), this);
    btnPost->setObjectName(QStringLiteral("btnPost"));
    btnCancel = new BitButton(QStringLiteral("&Cancelar"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnSair = new BitButton(QStringLiteral("&Sair"), this);
    btnSair->setObjectName(QStringLiteral("btnSair"));
    for (BitButton* b : {btnPost, btnCancel, btnSair}) {
        // Push buttons in a QDialog are auto-default and would answer Enter. Enter has to step
        // through the fields here, so that is switched off.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(itemBox);
    layout->addWidget(costBox);
    layout->addLayout(buttons);

    for (QLineEdit* code : {static_cast<QLineEdit*>(dbeProduct), static_cast<QLineEdit*>(dbeReference),
                            static_cast<QLineEdit*>(dbeCfop)})
        InstallCodeField(code);
    ConnectGuarded(btnProduct, &QPushButton::clicked, this, [this] { searchProduct(); });
    ConnectGuarded(btnReference, &QPushButton::clicked, this, [this] { searchReference(); });
    ConnectGuarded(btnCfop, &QPushButton::clicked, this, [this] { searchCfop(); });
    ConnectGuarded(btnPost, &QPushButton::clicked, this, &TFrmItemDriveBuy::btnPostClick);
    ConnectGuarded(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
    ConnectGuarded(btnSair, &QPushButton::clicked, this, [this] { reject(); });
    // The new type is handed to m_entry before the costs are worked out again. This also fires
    // when showEvent sets an index different from the current one.
    ConnectGuarded(cbTypeValue, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_entry.SetTypeIndex(index);
        answer(m_entry.CostKey(false));
    });
    // These three have a rule for being left, by Tab and mouse as well as by Enter, so their
    // focus-out events are watched.
    for (QWidget* w : {static_cast<QWidget*>(dbePrdBarCode), static_cast<QWidget*>(dbeQuantidy),
                       static_cast<QWidget*>(dbcValueTot)})
        w->installEventFilter(this);
    // The guarded body returns nothing, so the result is carried out in a local. It starts as
    // false, which leaves the key to the focused control unless keyPressed says it was used.
    new KeyPreview(this, [this](QKeyEvent* e) {
        bool used = false;
        RunGuarded(this, QStringLiteral("FormKeyDown"), [&] { used = keyPressed(e); });
        return used;
    });
    resize(860, 480);
}

// Spontaneous show events come from the window system, for instance when a minimised window is
// restored. They are skipped so that the opening rules do not run again over a row already being
// typed.
void TFrmItemDriveBuy::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    RunGuarded(this, QStringLiteral("FormShow"), [this] {
        m_entry.Show();
        // Show comes first because the index is read from the entry afterwards. The combo stands
        // at 0 after construction, so a TypeIndex of 1 emits the change signal and runs
        // CostKey(false) at this point, while 0 emits nothing.
        cbTypeValue->setCurrentIndex(m_entry.TypeIndex());
        showRates();
        dbePrdBarCode->setFocus(Qt::OtherFocusReason);
    });
}

// These figures are not bound to a dataset and do not follow it by themselves. Any new path that
// runs a rule affecting them has to end in answer or in this method.
void TFrmItemDriveBuy::showRates()
{
    edtIcmsCompra->setText(rateText(m_entry.PurchaseRate()));
    edtIcmsVenda->setText(rateText(m_entry.SaleRate()));
    edtMarkupReal->setText(rateText(m_entry.MarkupReal()));
}

// The figures are refreshed for refusals too, and before a message can appear, so what stands
// behind the message is current. The result tells the caller whether to go on.
bool TFrmItemDriveBuy::answer(const Outcome& outcome)
{
    showRates();
    return ShowOutcome(this, outcome);
}

// Fields whose keys spread the costs: Enter runs CostKey(true), any other key a queued
// CostKey(false). The type combo counts as one of them. A null widget matches nothing and gives
// false.
bool TFrmItemDriveBuy::costField(QWidget* w) const
{
    for (QWidget* c : {static_cast<QWidget*>(cbTypeValue), static_cast<QWidget*>(dbcDiscount),
                       static_cast<QWidget*>(dbcFreight), static_cast<QWidget*>(dbcExpenses),
                       static_cast<QWidget*>(dbcIcmsSt), static_cast<QWidget*>(dbcBaseSt),
                       static_cast<QWidget*>(dbcIpiEntry), static_cast<QWidget*>(dbcIcmsRate)})
        if (w == c)
            return true;
    return false;
}

// Cost panel fields where Enter runs PriceCostEntered, read-only ones included. The markup
// percentage is left out because keyPressed handles it with FormCost.
bool TFrmItemDriveBuy::priceCostField(QWidget* w) const
{
    for (QWidget* c : {static_cast<QWidget*>(dbcBonus), static_cast<QWidget*>(dbcPriceFreight),
                       static_cast<QWidget*>(dbcPriceExpenses), static_cast<QWidget*>(dbcPriceSt),
                       static_cast<QWidget*>(dbcPriceIpi), static_cast<QWidget*>(ceMargin),
                       static_cast<QWidget*>(dbcAdditional)})
        if (w == c)
            return true;
    return false;
}

// What a field's value is once it is left, so the rules read what was typed.
static void commitTyped(QWidget* w)
{
    // Clearing the focus sends a focus-out event, which eventFilter sees as well. For the watched
    // fields their leaving rule therefore runs inside this call, before whatever the caller does
    // next. Other kinds of widget, such as the type combo, are left as they are.
    if (auto* amount = qobject_cast<DBCurrencyEdit*>(w))
        amount->clearFocus();
    else if (auto* text = qobject_cast<DBEdit*>(w))
        text->clearFocus();
}

// Returns true when the key has been dealt with and must not reach the focused control. The
// focused widget is read once at the top, because commitTyped clears the focus before the branches
// below compare against it.
bool TFrmItemDriveBuy::keyPressed(QKeyEvent* e)
{
    QWidget* focus = focusWidget();
    if (e->key() == Qt::Key_Escape) {
        reject();
        return true;
    }
    // F9 searches for the code field that has the focus; anywhere else it is left unused and goes
    // on to the control.
    if (e->key() == Qt::Key_F9) {
        if (focus == dbeProduct)
            searchProduct();
        else if (focus == dbeReference)
            searchReference();
        else if (focus == dbeCfop)
            searchCfop();
        else
            return false;
        return true;
    }
    // This runs before the control has received the key, so a direct call would work with the
    // amount as it was before typing. Queuing puts CostKey after the key's delivery, and Qt drops
    // the call if the dialog is destroyed first. Returning false lets the key through.
    if (!isEnter(e)) {
        // Every other key in a cost field spreads the costs again once it landed.
        if (costField(focus))
            QMetaObject::invokeMethod(this, Guarded(this, QStringLiteral("CostKeyUp"), [this] { answer(m_entry.CostKey(false)); }),
                                      Qt::QueuedConnection);
        return false;
    }
    if (!focus)
        return EnterMovesFocus(this, e);
    commitTyped(focus);
    // Runs after a rule: on acceptance it moves to the given control, or to the next one in order
    // when that is null. On a refusal the focus stays where ShowOutcome left it. Enter counts as
    // used either way.
    const auto thenNext = [&](const Outcome& r, QWidget* next) {
        if (answer(r)) {
            if (next)
                next->setFocus(Qt::OtherFocusReason);
            else
                FocusNextControl(this);
        }
        return true;
    };
    // A code that is empty or only spaces is not looked up; Enter just moves on. The same holds
    // for the reference and the CFOP below.
    if (focus == dbeProduct)
        return dbeProduct->text().trimmed().isEmpty() ? EnterMovesFocus(this, e) : thenNext(m_entry.ProductEntered(), dbeCfop);
    if (focus == dbeReference)
        return dbeReference->text().trimmed().isEmpty() ? EnterMovesFocus(this, e)
                                                        : thenNext(m_entry.ReferenceEntered(), dbeReferenceText);
    if (focus == dbeCfop)
        return dbeCfop->text().trimmed().isEmpty() ? EnterMovesFocus(this, e) : thenNext(m_entry.CfopEntered(), nullptr);
    // This rule's call yields no answer to show, so a blank Outcome goes through thenNext for its
    // refresh of the figures and its focus step.
    if (focus == dbcValueUnit) {
        m_entry.UnitCostEntered();
        return thenNext(Outcome(), dbeCst);
    }
    // commitTyped has already made eventFilter run TotalEntered, so Enter in this field runs it a
    // second time.
    if (focus == dbcValueTot) {
        m_entry.TotalEntered();
        return thenNext(Outcome(), nullptr);
    }
    if (costField(focus))
        return thenNext(m_entry.CostKey(true), nullptr);
    if (focus == dbeCst)
        return thenNext(m_entry.CstEntered(), nullptr);
    if (focus == ceMargMarkup)
        return thenNext(m_entry.FormCost(), nullptr);
    if (priceCostField(focus))
        return thenNext(m_entry.PriceCostEntered(), nullptr);
    // Bar code and quantity end up here. Their rules already ran through eventFilter when
    // commitTyped cleared the focus, so only the move to the next control is left.
    return EnterMovesFocus(this, e);
}

// Focus is also lost when another window becomes active, so a leaving rule can run several times
// for the same value. Events that arrive while the dialog is hidden are ignored. The event is
// always passed on, so the control still handles its own loss of focus.
bool TFrmItemDriveBuy::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut && isVisible()) {
        if (watched == dbePrdBarCode && !dbePrdBarCode->text().trimmed().isEmpty())
            RunGuarded(this, QStringLiteral("dbePrdBarCodeExit"), [this] { answer(m_entry.BarcodeLeft(dbePrdBarCode->text())); });
        else if (watched == dbeQuantidy)
            RunGuarded(this, QStringLiteral("dbeQuantidyExit"), [this] {
                m_entry.QuantityLeft();
                showRates();
            });
        else if (watched == dbcValueTot)
            RunGuarded(this, QStringLiteral("dbcValueTotExit"), [this] {
                m_entry.TotalEntered();
                showRates();
            });
    }
    return QDialog::eventFilter(watched, event);
}

// Offers products filtered by the invoice's company. An empty row means nothing was picked and
// leaves the item alone. A pick only sets PRD_ID; the focus returns to the code, where Enter runs
// ProductEntered.
void TFrmItemDriveBuy::searchProduct()
{
    SearchFilters filters;
    filters.KeyFilter = m_dm.cdsDriveBuy->FieldByName(QStringLiteral("COP_ID"))->asString();
    const QVariantMap row = RunSearchDialog(this, QStringLiteral("Consulta produto"), skProduct, filters);
    if (!row.isEmpty())
        m_dm.cdsItemDriveBuy->FieldByName(QStringLiteral("PRD_ID"))->setValue(row.value(QStringLiteral("Codigo")));
    dbeProduct->setFocus(Qt::OtherFocusReason);
}

// The reference search shows the product's bar code as its code; the product is
// taken by the reference picked.
void TFrmItemDriveBuy::searchReference()
{
    SearchFilters filters;
    filters.KeyFilter = m_dm.cdsDriveBuy->FieldByName(QStringLiteral("SUP_DOC"))->asString().trimmed();
    const QVariantMap row =
        RunSearchDialog(this, QStringLiteral("Consulta Referência Fornecedor"), skProductReference, filters);
    // ReferenceChosen runs only when a row was picked. With no pick or a refusal, the focus goes
    // back to the reference code, whatever control the refusal had focused.
    if (!row.isEmpty() && answer(m_entry.ReferenceChosen(row.value(QStringLiteral("Referencia")).toString()))) {
        dbeReferenceText->setFocus(Qt::OtherFocusReason);
        return;
    }
    dbeReference->setFocus(Qt::OtherFocusReason);
}

// Offers CFOPs filtered by the invoice's operation type. Unlike the product search, a pick runs
// its rule at once, and the focus returns to the code whether or not the rule accepted it.
void TFrmItemDriveBuy::searchCfop()
{
    SearchFilters filters;
    filters.KeyFilter = m_dm.cdsDriveBuy->FieldByName(QStringLiteral("TPT_ID"))->asString();
    const QVariantMap row = RunSearchDialog(this, QStringLiteral("Consulta CFOP - Natureza Operação"), skCfopTypeOperation, filters);
    if (!row.isEmpty()) {
        m_dm.cdsItemDriveBuy->FieldByName(QStringLiteral("CFO_ID"))->setValue(row.value(QStringLiteral("Codigo")));
        answer(m_entry.CfopEntered());
    }
    dbeCfop->setFocus(Qt::OtherFocusReason);
}

// The button's Alt shortcut can fire while a field still has the focus, so the text being typed is
// committed before PostItem reads the rows.
void TFrmItemDriveBuy::btnPostClick()
{
    if (QWidget* focus = focusWidget())
        commitTyped(focus);
    const Outcome r = m_entry.PostItem();
    showRates();
    // An accepted answer is shown as well, while the dialog is still open. After a refusal the
    // dialog stays open with what was typed.
    if (r.ok()) {
        ShowOutcome(this, r);
        accept();
        return;
    }
    ShowOutcome(this, r);
}

// Both closing buttons and Esc come through here, and so does the window's close box, since
// QDialog's close handling calls reject. Cancel is guarded on its own, apart from the closing that
// follows it. A successful post closes through accept and never reaches this.
void TFrmItemDriveBuy::reject()
{
    RunGuarded(this, QStringLiteral("FormCloseQuery"), [this] { m_entry.Cancel(); });
    QDialog::reject();
}
