/*
 * Runs the purchase order window: header, item grid, totals and notes bound to a data module of
 * its own. Keys, buttons and dialogs call the rules in m_entry, while posting and cancelling go
 * through OrderBuyPosting. Answers return through showAnswer, which maps a refused field to its
 * control. What can be used depends on whether the order is being edited, and applyState sets this
 * again whenever the order dataset changes. A search only fills in a code; its rule or the loading
 * follows when Enter is pressed.
 */
#include "purchasing/forms/TFrmOrderBuy.h"

#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/forms/FormWindows.h"
#include "core/forms/GridColumns.h"
#include "core/forms/OutcomeView.h"
#include "core/forms/TFrmSplashNfe.h"
#include "core/logon/UserRights.h"
#include "core/logonforms/TFrmPasswordSup.h"
#include "core/search/SearchKinds.h"
#include "core/searchforms/TFrmSearch.h"
#include "core/session/Session.h"
#include "platform/ui/CodeField.h"
#include "platform/ui/DBCurrencyEdit.h"
#include "platform/ui/DBDateEdit.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBMemo.h"
#include "platform/ui/DataSource.h"
#include "purchasing/OrderBuyPosting.h"
#include "purchasing/TDmDriveBuy.h"
#include "purchasing/TDmOrderBuy.h"
#include "purchasing/forms/TFrmImportOrderBuy.h"
#include "purchasing/forms/TFrmItemOrderBuy.h"
#include "purchasing/forms/TFrmPriceNfOrder.h"
#include "registrations/forms/FieldPanel.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Shows the wait cursor for the length of a scope. Qt keeps override cursors on a stack, so each
// one set must be restored once; the destructor does this on an early return or an exception too.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

// m_entry is built on *m_dm, so m_dm must stay declared before it in the class. The header is
// built before the pages, and applyState runs last because it touches controls from both as well
// as the import button.
TFrmOrderBuy::TFrmOrderBuy(QWidget* parent)
    : TFrmPadraoCad1(parent)
    , m_dm(std::make_unique<TDmOrderBuy>(CurrentSession().connection()))
    , m_entry(*m_dm)
{
    setWindowTitle(QStringLiteral("Pedido de Compra"));
    resize(1100, 680);
    dsOrderBuy = new DataSource(this, m_dm->cdsOrderBuy);
    dsOrderBuy->setObjectName(QStringLiteral("dsOrderBuy"));
    dsItemOrderBuy = new DataSource(this, m_dm->cdsItemOrderBuy);
    dsItemOrderBuy->setObjectName(QStringLiteral("dsItemOrderBuy"));

    buildHeader();
    buildPages();
    btnImport = addButton(QStringLiteral("btnImport"), QStringLiteral("&Importar"));
    btnImport->setTag(1);

    ConnectGuarded(btnInserirItem, &QPushButton::clicked, this, &TFrmOrderBuy::btnInserirItemClick);
    ConnectGuarded(btnAlterar, &QPushButton::clicked, this, &TFrmOrderBuy::btnAlterarClick);
    ConnectGuarded(BitBtn4, &QPushButton::clicked, this, &TFrmOrderBuy::BitBtn4Click);
    ConnectGuarded(btnImport, &QPushButton::clicked, this, &TFrmOrderBuy::btnImportClick);
    ConnectGuarded(dbgItemNfe, &DBGrid::doubleClicked, this, [this](const QModelIndex&) { dbgItemNfeDblClick(); });
    // The grid's own sorting on a title click is switched off in buildPages; the click is handled
    // here instead.
    ConnectGuarded(dbgItemNfe, &DBGrid::titleClicked, this, [this](int column) { SortOnTitleClick(dbgItemNfe, column); });
    // What is enabled follows the order as it changes.
    connect(m_dm->cdsOrderBuy, &ClientDataSet::stateChanged, this, [this] { applyState(); });
    // Fires on data changes as well as state changes, so applyState can be called often, even from
    // within itself, and has to stay cheap.
    connect(m_dm->cdsOrderBuy, &ClientDataSet::dataChanged, this, [this] { applyState(); });
    pgcDados->setCurrentWidget(tsItems);
    applyState();
}

// Members are destroyed before the base class deletes the child controls. Without this step the
// data sources would still point at the module's datasets after they were gone.
TFrmOrderBuy::~TFrmOrderBuy()
{
    // The controls let go of the datasets before the module goes with the window.
    for (DataSource* s : {dsOrderBuy, dsItemOrderBuy})
        s->setDataSet(nullptr);
}

// Creates a code field together with its search button, which takes the next column, so that
// column must be free. The company code at row 3, column 5 puts its button in 6, and its name
// starts at 7. The button is stored through the pointer in the layout.
DBEdit* TFrmOrderBuy::codeField(FieldPanel& panel, const CodeFieldLayout& layout, int row, int column)
{
    DBEdit* e = panel.addEdit(QString::fromLatin1(layout.name), QString::fromUtf8(layout.label), QString::fromLatin1(layout.field),
                              row, column);
    // This map decides which controls count as code fields: FormKeyDown, codeEntered and
    // searchCode all look up the kind of reference here.
    m_codeEdits.insert(e, layout.kind);
    InstallCodeField(e, Guarded(this, e->objectName(), [this, e] { searchCode(e); }));
    *layout.button = panel.addSearchButton(QString::fromLatin1(layout.buttonName), row, column + 1);
    ConnectGuarded(*layout.button, &QPushButton::clicked, this, [this, e] { searchCode(e); });
    return e;
}

void TFrmOrderBuy::buildHeader()
{
    FieldPanel panel(pnDados, dsOrderBuy);
    // With no caption this makes a bare display field, used next to the code it describes; with
    // one it makes a captioned edit set to show only.
    const auto shown = [&panel](const char* name, const char* label, const char* field, int row, int column,
                                int span = 1) {
        if (!label)
            return panel.addDisplayEdit(QString::fromLatin1(name), QString::fromLatin1(field), row, column, span);
        return ShowOnly(panel.addEdit(QString::fromLatin1(name), QString::fromUtf8(label), QString::fromLatin1(field), row,
                                      column, span));
    };
    dbeOdbNumber = panel.addEdit(QStringLiteral("dbeOdbNumber"), QStringLiteral("Nº Pedido"), QStringLiteral("ODB_NUMBER"), 0, 0,
                                 2, DBEdit::CharCase::Upper);
    dbeOdbNumber->setCharLimit(15);

    dbeSupId = codeField(panel, {"dbeSupId", "Fornecedor", "SUP_ID", OrderReference::Supplier, &btnSupplier, "btnSupplier"}, 1);
    dbeSupName = shown("dbeSupName", nullptr, "SUP_NAME", 1, 2, 4);
    dbeSupDoc = shown("dbeSupDoc", "CNPJ / CPF", "SUP_DOC", 1, 6, 2);
    dbeSupRegistration = shown("dbeSupRegistration", "Insc. Est", "SUP_INSESTADUAL", 1, 8);
    dbeSupCity = shown("dbeSupCity", "Cidade", "CITSUPPLIER", 1, 9);
    dbeSupState = shown("dbeSupState", nullptr, "UFSUPPLIER", 1, 10);

    dbePaymentId =
        codeField(panel, {"dbePaymentId", "F de Pagto", "PAY_ID", OrderReference::Payment, &btnPayment, "btnPayment"}, 2);
    dbePaymentDesc = shown("dbePaymentDesc", nullptr, "PAY_DESCRIPTION", 2, 2, 3);
    dtVenda = panel.addDateEdit(QStringLiteral("dtVenda"), QStringLiteral("Data do Emissão"), QStringLiteral("ODB_DATE"), 2, 5);
    DtEntrega = panel.addDateEdit(QStringLiteral("DtEntrega"), QStringLiteral("Recepção"), QStringLiteral("ODB_DATEDELIVERY"), 2, 6);
    dtOneVcto = panel.addDateEdit(QStringLiteral("dtOneVcto"), QStringLiteral("Data do 1º Vencto "),
                                  QStringLiteral("ODB_ONEVENCTO"), 2, 7);
    // The due date has a rule that runs when the field is left, so its focus-out is watched in
    // eventFilter.
    dtOneVcto->installEventFilter(this);

    dbeTypeOperationId = codeField(panel,
                                   {"dbeTypeOperationId", "Tipo de Operação", "TPT_ID", OrderReference::TypeOperation,
                                    &btnTypeOperation, "btnTypeOperation"},
                                   3);
    dbeTypeOperDesc = shown("dbeTypeOperDesc", nullptr, "TPT_DESCNF", 3, 2, 3);
    dbeIdCompany =
        codeField(panel, {"dbeIdCompany", "Empresa", "COP_ID", OrderReference::Company, &btnCompany, "btnCompany"}, 3, 5);
    dbeCompanyName = shown("dbeCompanyName", nullptr, "COP_NAME", 3, 7, 2);
    dbeCompanyCity = shown("dbeCompanyCity", nullptr, "CITCOMPANY", 3, 9);
    dbeCompanyState = shown("dbeCompanyState", nullptr, "CITUF", 3, 10);
    dbeOccId =
        codeField(panel, {"dbeOccId", "C. de Custo", "OCC_ID", OrderReference::CostCenter, &btnCostCenter, "btnCostCenter"}, 4);
    dbeOccDesc = shown("dbeOccDesc", nullptr, "OCC_DESCRIPTION", 4, 2, 4);
}

// Puts the tabs into the base window's layout, which must be a QVBoxLayout for the cast below to
// hold. They go right under pnDados with a stretch of 1 while the header gets 0, so spare height
// goes to the tabs.
void TFrmOrderBuy::buildPages()
{
    pgcDados = new QTabWidget(this);
    pgcDados->setObjectName(QStringLiteral("pgcDados"));
    auto* outer = static_cast<QVBoxLayout*>(layout());
    outer->insertWidget(outer->indexOf(pnDados) + 1, pgcDados, 1);
    outer->setStretchFactor(pnDados, 0);
    const auto button = [](QWidget* parent, const char* name, const QString& text) {
        auto* b = new BitButton(text, parent);
        b->setObjectName(QString::fromLatin1(name));
        b->setTag(1);
        return b;
    };
    // A read-only amount is also taken out of the Tab order and does not take the focus on a
    // click.
    const auto amount = [](QWidget* parent, const char* name, DataSource* source, const char* field, bool readOnly) {
        auto* e = new DBCurrencyEdit(parent);
        e->setObjectName(QString::fromLatin1(name));
        e->setDataSource(source);
        e->setDataField(QString::fromLatin1(field));
        if (readOnly) {
            e->dataLink()->setReadOnly(true);
            e->setFocusPolicy(Qt::NoFocus);
        }
        return e;
    };

    tsItems = AddTabPage(pgcDados, QStringLiteral("tsItems"), QStringLiteral(" Itens do Pedido "));
    auto* items = new QVBoxLayout(tsItems);
    pnButton = new QFrame(tsItems);
    pnButton->setObjectName(QStringLiteral("pnButton"));
    auto* itemButtons = new QHBoxLayout(pnButton);
    btnInserirItem = button(pnButton, "btnInserirItem", QStringLiteral("Incluir"));
    btnAlterar = button(pnButton, "btnAlterar", QStringLiteral("Alterar"));
    BitBtn4 = button(pnButton, "BitBtn4", QStringLiteral("Excluir"));
    for (BitButton* b : {btnInserirItem, btnAlterar, BitBtn4})
        itemButtons->addWidget(b);
    itemButtons->addStretch(1);
    items->addWidget(pnButton);
    dbgItemNfe = new DBGrid(tsItems);
    dbgItemNfe->setObjectName(QStringLiteral("dbgItemNfe"));
    dbgItemNfe->setDataSource(dsItemOrderBuy);
    // Sorting is done by the titleClicked handler connected in the constructor; leaving this on
    // would have the grid sort as well.
    dbgItemNfe->setSortOnTitleClick(false);
    dbgItemNfe->setSelectionBehavior(QAbstractItemView::SelectRows);
    QList<DBGridColumn> columns = GridColumns({{"PRD_ID", "Codigo"},
                                               {"PRD_BARCODE", "EAN"},
                                               {"PRD_DESCRIPTION", "Produto"},
                                               {"IOB_EMBSALE", "UND"},
                                               {"IOB_QUANTIDY", "Qtde"},
                                               {"IOB_VALUEUNIT", "Valor Unit."},
                                               {"IOB_VALUEDISCOUNT", "Desconto"},
                                               {"IOB_VALUEOTHERDESP", "Outras Desp."},
                                               {"IOB_VALUETOT", "Valor Total"},
                                               {"PRD_PRICESALE", "Preço Venda"},
                                               {"MARGEM", "Margem"},
                                               {"MARKUP", "Markup"}});
    // Widths are set by position in the list above, so moving or inserting a column means
    // adjusting these indexes too.
    columns[0].width = 70;
    columns[1].width = 110;
    columns[2].width = 280; // the product's name reads whole
    columns[3].width = 50;
    dbgItemNfe->setColumns(columns);
    items->addWidget(dbgItemNfe, 1);

    pnCalculos = new QFrame(tsItems);
    pnCalculos->setObjectName(QStringLiteral("pnCalculos"));
    auto* totals = new QGridLayout(pnCalculos);
    int column = 0;
    // Lays the totals out left to right, caption in row 0 and control in row 1. The column
    // advances only after the control is placed, so both land in the same one.
    const auto total = [&](const char* caption, QWidget* w) {
        totals->addWidget(new QLabel(QString::fromUtf8(caption), pnCalculos), 0, column);
        totals->addWidget(w, 1, column++);
    };
    dbeVlrTotalGeral = amount(pnCalculos, "dbeVlrTotalGeral", dsOrderBuy, "ODB_VALUETOTGERAL", true);
    total("Valor Total", dbeVlrTotalGeral);
    // The product, quantity and discount totals come from the item dataset, while the grand total
    // and the other expenses belong to the order row.
    dbeTotProducts = amount(pnCalculos, "dbeTotProducts", dsItemOrderBuy, "TOTITEMVALUE", true);
    total("Total Produtos", dbeTotProducts);
    dbeTotQuantity = amount(pnCalculos, "dbeTotQuantity", dsItemOrderBuy, "TOTITEMQTDE", true);
    total("Qtde", dbeTotQuantity);
    dbeTotDiscount = amount(pnCalculos, "dbeTotDiscount", dsItemOrderBuy, "TOTITEMDISCOUNT", true);
    total("Descto", dbeTotDiscount);
    // The one amount in this strip that can be typed in.
    dbeOtherExpenses = amount(pnCalculos, "dbeOtherExpenses", dsOrderBuy, "ODB_VALUEDESP", false);
    total("Outras Desp", dbeOtherExpenses);
    items->addWidget(pnCalculos);

    tsObs = AddTabPage(pgcDados, QStringLiteral("tsObs"), QStringLiteral(" Observações "));
    auto* obs = new QVBoxLayout(tsObs);
    dbmObs = new DBMemo(tsObs);
    dbmObs->setObjectName(QStringLiteral("dbmObs"));
    dbmObs->setDataSource(dsOrderBuy);
    dbmObs->setDataField(QStringLiteral("ODB_OBS"));
    obs->addWidget(dbmObs);
}

// Switches the window between browsing and editing. The flag stops re-entry: disabling a control
// that has the focus makes it lose it, which can write its text to the dataset and bring the
// change signal back here.
void TFrmOrderBuy::applyState()
{
    if (m_applying)
        return;
    m_applying = true;
    const bool editing = m_dm->Editing();
    // These start something new or load another order, so they are off during an edit. Post and
    // cancel are the exact opposite, and the code box is locked so that another order cannot be
    // loaded over the one being edited.
    for (QPushButton* b : {static_cast<QPushButton*>(btnInsert), static_cast<QPushButton*>(btnEdit),
                           static_cast<QPushButton*>(btnDelete), static_cast<QPushButton*>(btnSearch),
                           static_cast<QPushButton*>(btnImport)})
        b->setEnabled(!editing);
    btnPost->setEnabled(editing);
    btnCancel->setEnabled(editing);
    edtCodigo->setEnabled(!editing);
    pnDados->setEnabled(editing);
    for (QWidget* w : {static_cast<QWidget*>(pnButton), static_cast<QWidget*>(pnCalculos), tsObs,
                       static_cast<QWidget*>(dbeOdbNumber)})
        w->setEnabled(editing);
    btnDelete->setText(QStringLiteral("&Excluir"));
    m_applying = false;
}

void TFrmOrderBuy::FormShow()
{
    TFrmPadraoCad1::FormShow();
    pgcDados->setCurrentWidget(tsItems);
    applyState();
}

// Finds the control a refusal should focus. ITEMS is not a bound field, so it leads to the button
// that adds an item, and ODB_ID leads to the code box. Any other name is looked up among the
// window's controls.
QWidget* TFrmOrderBuy::controlOf(const QString& field) const
{
    if (field == QLatin1String("ITEMS"))
        return btnInserirItem;
    if (field == QLatin1String("ODB_ID"))
        return edtCodigo;
    return FindFieldControl(this, field);
}

// Used instead of a bare ShowOutcome so that refusals about the items or the order code also find
// their control.
bool TFrmOrderBuy::showAnswer(const Outcome& outcome)
{
    return ShowOutcome(this, outcome, [this](const QString& field) { return controlOf(field); });
}

// The focused control and the Enter test are taken before the base handler runs, because it
// receives the key by reference and may change it or move the focus. What follows acts on the
// control where Enter was pressed.
void TFrmOrderBuy::FormKeyDown(int& key, Qt::KeyboardModifiers shift)
{
    QWidget* focus = QApplication::focusWidget();
    const bool enter = isEnter(key);
    TFrmPadraoCad1::FormKeyDown(key, shift);
    if (!enter || !focus)
        return;
    // Enter in the code box loads the order. In a code field it runs that field's rule unless the
    // text is blank, and in the order number it goes to the company, but only while editing.
    if (focus == edtCodigo) {
        loadOrder();
    } else if (m_codeEdits.contains(focus)) {
        if (!static_cast<DBEdit*>(focus)->text().trimmed().isEmpty())
            codeEntered(focus);
    } else if (focus == dbeOdbNumber && m_dm->Editing()) {
        FocusControl(dbeIdCompany);
    }
}

// Leaving the first due date runs its rule, whether by key or mouse, but only while the order is
// being edited. A refused date shows its answer and brings the focus back to the field.
bool TFrmOrderBuy::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut && watched == dtOneVcto && m_dm->Editing())
        RunGuarded(this, QStringLiteral("dtOneVctoExit"), [this] {
            if (!showAnswer(m_entry.DueDateLeft()))
                dtOneVcto->setFocus(Qt::OtherFocusReason);
        });
    return TFrmPadraoCad1::eventFilter(watched, event);
}

// Runs the rule for a code that was entered and, if accepted, moves to the next step of the
// header. Returns false when nothing is being edited or the code is refused; a refusal puts the
// focus back on the code itself.
bool TFrmOrderBuy::codeEntered(QWidget* edit)
{
    if (!m_dm->Editing())
        return false;
    const OrderReference kind = m_codeEdits.value(edit);
    const Outcome r = m_entry.ReferenceEntered(kind);
    if (!r.ok()) {
        showAnswer(r);
        edit->setFocus(Qt::OtherFocusReason);
        return false;
    }
    // The typing order is set here, not by the Tab order: company leads to operation type and then
    // to the issue date, and payment leads to the first due date. A new kind of reference needs a
    // case here and in searchCode.
    switch (kind) {
    case OrderReference::Company:
        FocusControl(dbeTypeOperationId);
        break;
    case OrderReference::TypeOperation:
        FocusControl(dtVenda);
        break;
    case OrderReference::Payment:
        FocusControl(dtOneVcto);
        break;
    case OrderReference::Supplier:
        // The supplier ends the header. The items page is brought to the front first, so that the
        // button is visible when it gets the focus.
        pgcDados->setCurrentWidget(tsItems);
        FocusControl(btnInserirItem);
        break;
    case OrderReference::CostCenter:
        FocusControl(dbeOccDesc);
        break;
    }
    return true;
}

// Chooses the search and the order field by the kind of code, then writes the picked code into
// that field. It does nothing outside an edit, since the field could not be changed then.
void TFrmOrderBuy::searchCode(QWidget* edit)
{
    if (!m_dm->Editing())
        return;
    QString caption;
    int kind = 0;
    QString field;
    SearchFilters filters;
    switch (m_codeEdits.value(edit)) {
    case OrderReference::Company:
        caption = QStringLiteral("Consulta Empresa");
        kind = skCompany;
        field = QStringLiteral("COP_ID");
        break;
    case OrderReference::TypeOperation:
        caption = QStringLiteral("Consulta Tipo de Operação");
        kind = skTypeOperation;
        field = QStringLiteral("TPT_ID");
        // Only operation types of the kind used for purchase orders are offered.
        filters.KeyFilter = QString::number(kOrderBuyOperationKind);
        break;
    case OrderReference::Payment:
        caption = QStringLiteral("Consulta Forma de Pagamento");
        kind = skPayment;
        field = QStringLiteral("PAY_ID");
        filters.OptionFilter = QStringLiteral("E");
        break;
    case OrderReference::Supplier:
        caption = QStringLiteral("Consulta Fornecedores");
        kind = skSupplier;
        field = QStringLiteral("SUP_ID");
        break;
    case OrderReference::CostCenter:
        caption = QStringLiteral("Consulta Centro de Custo");
        kind = skOperationCostCenter;
        field = QStringLiteral("OCC_ID");
        break;
    }
    // An empty row means the search was closed without a pick, and the order keeps its code. After
    // a pick ReferenceEntered has not been called from here; with the focus back on the field,
    // Enter calls it.
    const QVariantMap row = RunSearchDialog(this, caption, kind, filters);
    if (!row.isEmpty())
        m_dm->cdsOrderBuy->FieldByName(field)->setValue(row.value(QStringLiteral("Codigo")));
    edit->setFocus(Qt::OtherFocusReason);
}

// Loads the order whose code is in the box, and never over an order being edited. When none is
// found the dataset is closed, so no earlier order stays on screen, and the focus returns to the
// code.
void TFrmOrderBuy::loadOrder()
{
    if (m_dm->Editing())
        return;
    m_entry.Load(edtCodigo->text());
    if (!m_dm->HasOrder()) {
        m_dm->cdsOrderBuy->Close();
        edtCodigo->setFocus(Qt::OtherFocusReason);
    } else {
        pgcDados->setCurrentWidget(tsItems);
    }
    applyState();
}

// A pick fills in the code and gives the order's company to m_entry, but loads nothing. The focus
// goes to the code box, where Enter calls loadOrder.
void TFrmOrderBuy::btnSearchClick()
{
    TFrmPadraoCad1::btnSearchClick();
    const QVariantMap row = RunSearchDialog(this, QStringLiteral("Consulta Pedido de Compra"), skOrderBuy);
    if (!row.isEmpty()) {
        edtCodigo->setText(row.value(QStringLiteral("Codigo")).toString());
        m_entry.SearchCompanyId = row.value(QStringLiteral("Empresa")).toInt();
    }
    edtCodigo->setFocus(Qt::OtherFocusReason);
    applyState();
}

// applyState runs before the answer is shown and before the focus moves: the header has to be
// enabled by then for the order number, or a refused field, to take the focus.
void TFrmOrderBuy::btnInsertClick()
{
    TFrmPadraoCad1::btnInsertClick();
    edtCodigo->clear();
    const Outcome r = m_entry.NewOrder();
    pgcDados->setCurrentWidget(tsItems);
    applyState();
    if (!showAnswer(r))
        return;
    FocusControl(dbeOdbNumber);
}

// The code box is cleared only once the edit has started. A refusal leaves the code there, so the
// same order can still be loaded or tried again.
void TFrmOrderBuy::btnEditClick()
{
    TFrmPadraoCad1::btnEditClick();
    const Outcome r = m_entry.StartEdit();
    applyState();
    if (!r.ok()) {
        showAnswer(r);
        return;
    }
    edtCodigo->clear();
    pgcDados->setCurrentWidget(tsItems);
    FocusControl(dbeOdbNumber);
}

// The edit is dropped first, so that applyState then finds the order no longer being edited and
// goes back to the browsing buttons.
void TFrmOrderBuy::btnCancelClick()
{
    TFrmPadraoCad1::btnCancelClick();
    m_entry.CancelEdit();
    applyState();
}

void TFrmOrderBuy::btnPostClick()
{
    TFrmPadraoCad1::btnPostClick();
    // What is being typed goes into its field when the control is left.
    if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        focus->clearFocus();
    // With no edit under way there is nothing to post, so only the buttons are brought up to date.
    if (!m_dm->Editing()) {
        applyState();
        return;
    }
    Outcome r;
    {
        // The inner scope ends the wait cursor before showAnswer can open a message. The order's
        // code is copied to the box while the posting object still exists, and only after a
        // successful post.
        WaitCursor wait;
        OrderBuyPosting posting(m_entry);
        r = posting.Post();
        if (r.ok())
            edtCodigo->setText(QString::number(posting.OrderId()));
    }
    // The controls are updated before the answer is shown, so a refused field is already in its
    // proper state when it gets the focus.
    applyState();
    if (r.ok())
        pgcDados->setCurrentWidget(tsItems);
    showAnswer(r);
}

void TFrmOrderBuy::btnDeleteClick()
{
    TFrmPadraoCad1::btnDeleteClick();
    applyState();
    // The posting object is made outside the lambda, so if a confirmation leads to another call,
    // it works on the same object. The code box is cleared only when the cancelling succeeded;
    // otherwise the order's code stays.
    OrderBuyPosting posting(m_entry);
    const Outcome r = RunConfirmed(
        this, [&posting](const Confirmations& answers) { return posting.Cancel(answers.any()); },
        [this](const QString& field) { return controlOf(field); });
    if (r.ok())
        edtCodigo->clear();
    applyState();
}

// The dialog edits the current item row, so the caller must have appended the row or put it in
// edit already. The inner scope destroys the dialog and its data source before ItemDialogClosed
// works on the rows. That call is made for a cancelled dialog too.
void TFrmOrderBuy::runItemDialog()
{
    bool accepted = false;
    {
        TFrmItemOrderBuy dialog(*m_dm, this);
        accepted = dialog.exec() == QDialog::Accepted;
    }
    m_entry.ItemDialogClosed(accepted);
}

// The item row is started before the dialog opens, because the dialog works on the current row. A
// refusal opens no dialog.
void TFrmOrderBuy::btnInserirItemClick()
{
    if (!m_entry.StartItemInsert().ok())
        return;
    runItemDialog();
}

void TFrmOrderBuy::btnAlterarClick()
{
    if (!m_entry.StartItemEdit().ok())
        return;
    runItemDialog();
}

void TFrmOrderBuy::BitBtn4Click()
{
    m_entry.DeleteItem();
}

// Double-clicking an item offers to change the product's sale price. The rule is asked first, then
// the price is entered, then the user's right is checked, so a supervisor is called on only when
// there is a price to save.
void TFrmOrderBuy::dbgItemNfeDblClick()
{
    if (!m_entry.StartSalePriceChange().ok())
        return;
    ClientDataSet* items = m_dm->cdsItemOrderBuy;
    const auto i = [items](const char* n) { return items->FieldByName(QString::fromLatin1(n)); };
    TFrmPriceNfOrder dialog(this);
    dialog.setProduct(i("PRD_ID")->asString(), i("PRD_BARCODE")->asString().trimmed(), i("PRD_DESCRIPTION")->asString().trimmed(),
                      AmountOf(i("PRD_PRICESALE")->value()));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // A price changed here is a price change like the bulk one: its right, or the
    // supervisor's word.
    const Session& session = CurrentSession();
    // The password is asked only when the user lacks the right, since the second test is skipped
    // otherwise. If it is not granted, the price stays as it was.
    if (!MayChangeProductPrices(session.connection(), session.user().id) &&
        !AskSupervisorPassword(this, session.connection(), session.user().login))
        return;
    // The price is copied into the lambda by value, so each call made by RunConfirmed uses the
    // same amount, with only the confirmations differing.
    const Money price = dialog.price();
    RunConfirmed(this, [this, price](const Confirmations& answers) { return m_entry.ChangeSalePrice(price, answers.any()); });
}

// Builds an order from an imported file's records. It does not start during an edit, nor while the
// product window is open; in the second case the user is told to close it.
void TFrmOrderBuy::btnImportClick()
{
    if (m_dm->Editing())
        return;
    if (FindOpenForm(QStringLiteral("TFrmProduct"))) {
        MsgWarning(QStringLiteral("Para abrir a tela de [ Pedido de Compra ] a tela de Produto precisa ser fechada!"));
        return;
    }
    TFrmImportOrderBuy dialog(*m_dm, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    edtCodigo->clear();
    Outcome r;
    {
        // The splash and the wait cursor live only in this scope, so both are gone before
        // showAnswer reports the result. The result is declared outside for that reason.
        TFrmSplashNfe splash(this);
        splash.setMaximum(dialog.import().RecordCount());
        splash.showOver();
        WaitCursor wait;
        r = dialog.import().BuildOrder(m_entry, dialog.CurrentRecord(), dialog.TypeOperationId(), dialog.SupplierId(),
                                       [&splash](int done) {
                                           // The bar moves only at every 50th record, to spare
                                           // repainting: with 120 records it is set at 50 and 100,
                                           // and the splash then closes without reaching 120.
                                           if (done % 50 == 0)
                                               splash.setPosition(done);
                                       });
    }
    pgcDados->setCurrentWidget(tsItems);
    applyState();
    showAnswer(r);
}
