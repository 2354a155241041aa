/*
 * Runs the window in which sales orders and quotes are keyed, changed, saved, deleted and printed.
 * Its controls are bound through two data sources to the datasets of the module in m_dm; a code
 * typed in a key field is checked by keyEntered, which then moves the focus to the next step.
 * Inserting, editing, saving and cancelling change the state of cdsOrderSale, and applyState turns
 * that state into enabled and disabled controls. The discount and the observation are not bound to
 * fields and are handed over at saving. m_state must be started by btnInsertClick or btnEditClick
 * before btnPostClick passes it to OrderPosting.
 */
#include "sales/forms/TFrmOrderSale.h"

#include "core/base/DayLog.h"
#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/forms/GridColumns.h"
#include "core/forms/OutcomeView.h"
#include "core/helpers/Instalments.h"
#include "core/logonforms/TFrmPasswordSup.h"
#include "core/search/SearchKinds.h"
#include "core/searchforms/TFrmSearch.h"
#include "core/session/Session.h"
#include "core/sql/SqlRoutines.h"
#include "platform/ui/CodeField.h"
#include "platform/ui/DBCheckBox.h"
#include "platform/ui/DBCurrencyEdit.h"
#include "platform/ui/DBDateEdit.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/ProgramLocale.h"
#include "sales/OrderCommands.h"
#include "sales/OrderKeyFields.h"
#include "sales/OrderMoney.h"
#include "sales/OrderPosting.h"
#include "sales/TDmOrderSale.h"
#include "sales/forms/TFrmItemOrderSale.h"
#include "sales/forms/TFrmPayBackOrderSale.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <optional>

namespace {

// Qt gives the main Return key and the keypad Enter different codes; both confirm a field here.
bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

QString text(const DataField* f)
{
    return f->asString().trimmed();
}

// Ties the override cursor to a scope. Qt stacks override cursors, so each set needs its restore,
// and the destructor also gives it when an exception leaves the scope.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

// The order of the steps matters: the module comes first because the data sources need its
// datasets, and the data sources come before buildHeader and buildPages, whose controls bind to
// them. The buttons made there must exist before they are connected, and before applyState enables
// or disables them.
TFrmOrderSale::TFrmOrderSale(QWidget* parent) : TFrmPadraoCad1(parent)
{
    setWindowTitle(QStringLiteral("Pedido de Venda / Orçamento"));
    resize(980, 640);
    m_dm = std::make_unique<TDmOrderSale>(CurrentSession().connection());
    m_state.userId = CurrentSession().user().id;
    dsOrderSale = new DataSource(this, m_dm->cdsOrderSale);
    dsOrderSale->setObjectName(QStringLiteral("dsOrderSale"));
    dsItemOrderSale = new DataSource(this, m_dm->cdsItemOrderSale);
    dsItemOrderSale->setObjectName(QStringLiteral("dsItemOrderSale"));
    btnPrint = addButton(QStringLiteral("btnPrint"), QStringLiteral("&Imprimir"));
    btnPrint->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    btnPost->setToolTip(QStringLiteral("Alt+G / F8"));
    buildHeader();
    buildPages();

    ConnectGuarded(btnPrint, &QPushButton::clicked, this, &TFrmOrderSale::btnPrintClick);
    ConnectGuarded(btnInserirItem, &QPushButton::clicked, this, &TFrmOrderSale::btnInserirItemClick);
    ConnectGuarded(btnAlterar, &QPushButton::clicked, this, &TFrmOrderSale::btnAlterarClick);
    ConnectGuarded(BitBtn4, &QPushButton::clicked, this, &TFrmOrderSale::BitBtn4Click);
    ConnectGuarded(dbgItemPedido, &DBGrid::titleClicked, this, &TFrmOrderSale::dbgItemPedidoTitleClick);
    // Follows state changes made by the module or by a command as well as those of the handlers
    // below, so the buttons keep step with the dataset whoever changed it.
    connect(m_dm->cdsOrderSale, &ClientDataSet::stateChanged, this, [this] { applyState(); });
    applyState();
}

// Child widgets are deleted by the QWidget base destructor, which runs after this class's members
// are gone. Without the detaching below, controls would still be bound to datasets that m_dm has
// already destroyed.
TFrmOrderSale::~TFrmOrderSale()
{
    // The controls let go of the datasets before the module goes with the window.
    dsOrderSale->setDataSet(nullptr);
    dsItemOrderSale->setDataSet(nullptr);
}

void TFrmOrderSale::buildHeader()
{
    auto* grid = new QGridLayout(pnDados);
    // The header uses columns 0 to 10. Stretching the empty column 20 makes it take the spare
    // width, so the edits stay together on the left.
    grid->setColumnStretch(20, 1);
    // Each logical row takes two grid rows, the caption above the control: row 4 puts its caption
    // in grid row 8 and its control in row 9. A control without a caption still goes to the lower
    // row, level with its neighbours.
    const auto place = [this, grid](QWidget* w, const QString& caption, int row, int column, int span = 1) {
        if (!caption.isEmpty())
            grid->addWidget(new QLabel(caption, pnDados), row * 2, column, 1, span);
        grid->addWidget(w, row * 2 + 1, column, 1, span);
        return w;
    };
    const auto edit = [this](const char* name, const char* field) {
        auto* e = new DBEdit(pnDados);
        e->setObjectName(QString::fromLatin1(name));
        e->setDataSource(dsOrderSale);
        e->setDataField(QString::fromLatin1(field));
        return e;
    };
    // A column filled by a lookup, shown but not typed. It is normally skipped by the focus; a
    // caller passes focusable when keyEntered has to send the focus there.
    const auto shown = [&edit](const char* name, const char* field, bool focusable = false) {
        DBEdit* e = edit(name, field);
        e->setFieldReadOnly(true);
        if (!focusable)
            e->setFocusPolicy(Qt::NoFocus);
        return e;
    };
    // Makes an edit that holds a code. Its entry in m_keyEdits is what FormKeyDown, keyEntered and
    // searchKey go by, so a key edit made any other way would be ignored on Enter. The search
    // opens from the edit itself or from its button; pass nullptr for `button` when none is
    // wanted.
    const auto key = [this, &edit](const char* name, const char* field, OrderKey kind, BitButton** button) {
        DBEdit* e = edit(name, field);
        m_keyEdits.insert(e, kind);
        InstallCodeField(e, Guarded(this, e->objectName(), [this, e] { searchKey(e); }));
        if (button) {
            *button = new BitButton(QString(), pnDados);
            (*button)->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
            (*button)->setFocusPolicy(Qt::NoFocus);
            // `e` is captured by value because it is a local of this lambda, while the slot runs
            // long after it has returned.
            ConnectGuarded(*button, &QPushButton::clicked, this, [this, e] { searchKey(e); });
        }
        return e;
    };
    const auto date = [this](const char* name, const char* field) {
        auto* d = new DBDateEdit(pnDados);
        d->setObjectName(QString::fromLatin1(name));
        d->setDataSource(dsOrderSale);
        d->setDataField(QString::fromLatin1(field));
        return d;
    };

    dbeIdCompany = key("dbeIdCompany", "COP_ID", OrderKey::Company, &btnIdCompany);
    btnIdCompany->setObjectName(QStringLiteral("btnIdCompany"));
    place(dbeIdCompany, QStringLiteral("Empresa"), 0, 0);
    place(btnIdCompany, QString(), 0, 1);
    dbeCompanyName = shown("dbeCompanyName", "COP_NAME");
    place(dbeCompanyName, QString(), 0, 2, 4);
    DBEdit5 = shown("DBEdit5", "CITCOMPANY");
    place(DBEdit5, QString(), 0, 6, 2);
    DBEdit10 = shown("DBEdit10", "CITUF");
    place(DBEdit10, QString(), 0, 8);
    dbeNumber = edit("dbeNumber", "ODS_NUMBER");
    dbeNumber->setFieldReadOnly(true);
    place(dbeNumber, QStringLiteral("Número"), 0, 9);

    dbeTypeOperationId = key("dbeTypeOperationId", "TPT_ID", OrderKey::TypeOperation, &btnIdTypeOperation);
    btnIdTypeOperation->setObjectName(QStringLiteral("btnIdTypeOperation"));
    place(dbeTypeOperationId, QStringLiteral("Tipo de Operação"), 1, 0);
    place(btnIdTypeOperation, QString(), 1, 1);
    dbeTypeOperDesc = shown("dbeTypeOperDesc", "TPT_DESCNF");
    place(dbeTypeOperDesc, QString(), 1, 2, 4);
    dbeDvbId = key("dbeDvbId", "ODB_ID", OrderKey::Exchange, nullptr);
    place(dbeDvbId, QStringLiteral("Compra"), 1, 6);
    dbcVlrTotal = new DBCurrencyEdit(pnDados);
    dbcVlrTotal->setObjectName(QStringLiteral("dbcVlrTotal"));
    dbcVlrTotal->setDataSource(dsOrderSale);
    dbcVlrTotal->setDataField(QStringLiteral("ODB_VALUETOTGERAL"));
    dbcVlrTotal->dataLink()->setReadOnly(true);
    dbcVlrTotal->setFocusPolicy(Qt::NoFocus);
    place(dbcVlrTotal, QString(), 1, 7, 2);

    dbePeop = key("dbePeop", "PEO_ID", OrderKey::Customer, &btnPeoId);
    btnPeoId->setObjectName(QStringLiteral("btnPeoId"));
    place(dbePeop, QStringLiteral("Cliente"), 2, 0);
    place(btnPeoId, QString(), 2, 1);
    // Focusable, although read-only, because an accepted customer sends the focus here.
    dbePeopName = shown("dbePeopName", "PEO_NAME", true);
    place(dbePeopName, QString(), 2, 2, 4);
    DBEdit7 = shown("DBEdit7", "PEO_DOC");
    place(DBEdit7, QStringLiteral("CNPJ / CPF"), 2, 6, 2);
    DBEdit13 = shown("DBEdit13", "PEO_INSESTADUAL");
    place(DBEdit13, QStringLiteral("Insc. Est"), 2, 8);
    DBEdit8 = shown("DBEdit8", "CITPEOPLE");
    place(DBEdit8, QStringLiteral("Cidade"), 2, 9);
    DBEdit14 = shown("DBEdit14", "UFPEOPLE");
    place(DBEdit14, QString(), 2, 10);

    dbeDescription = edit("dbeDescription", "ODS_DESCRIPTION");
    dbeDescription->setCharCase(DBEdit::CharCase::Upper);
    place(dbeDescription, QStringLiteral("Descrição"), 3, 0, 6);
    dtVenda = date("dtVenda", "ODS_DATE");
    place(dtVenda, QStringLiteral("Data do Pedido"), 3, 6);
    DtEntrega = date("DtEntrega", "ODS_DATEDELIVERY");
    place(DtEntrega, QStringLiteral("Data Saída"), 3, 7);
    dbcPrepaid = new DBCheckBox(QStringLiteral("Frete à pagar"), pnDados);
    dbcPrepaid->setObjectName(QStringLiteral("dbcPrepaid"));
    dbcPrepaid->setDataSource(dsOrderSale);
    dbcPrepaid->setDataField(QStringLiteral("ODS_PREPAID"));
    place(dbcPrepaid, QString(), 3, 8, 2);

    dbePaymentId = key("dbePaymentId", "PAY_ID", OrderKey::Payment, &btnPayment);
    btnPayment->setObjectName(QStringLiteral("btnPayment"));
    place(dbePaymentId, QStringLiteral("F de Pagto"), 4, 0);
    place(btnPayment, QString(), 4, 1);
    dbePaymentDesc = shown("dbePaymentDesc", "PAY_DESCRIPTION");
    place(dbePaymentDesc, QString(), 4, 2, 3);
    dtOneVcto = date("dtOneVcto", "ODS_ONEVENCTO");
    // Lets eventFilter see the focus leave, which is when the due date is checked. dbeDvbId gets
    // the same filter below, for its lookup.
    dtOneVcto->installEventFilter(this);
    place(dtOneVcto, QStringLiteral("Data do 1º Vencto "), 4, 5);
    dbeIdSalesMan = key("dbeIdSalesMan", "SLM_ID", OrderKey::Salesman, &btnSalesMan);
    btnSalesMan->setObjectName(QStringLiteral("btnSalesMan"));
    place(dbeIdSalesMan, QStringLiteral("Vendedor"), 4, 6);
    place(btnSalesMan, QString(), 4, 7);
    DBEdit2 = shown("DBEdit2", "SLM_NAME");
    place(DBEdit2, QString(), 4, 8, 3);
    dbeDvbId->installEventFilter(this);
}

void TFrmOrderSale::buildPages()
{
    pgcDados = new QTabWidget(this);
    pgcDados->setObjectName(QStringLiteral("pgcDados"));
    // Puts the pages right below the header panel and gives them the stretch, so extra height goes
    // to the items and not to the header. The cast relies on the base window having set a
    // QVBoxLayout; another kind of layout there would break this line.
    static_cast<QVBoxLayout*>(layout())->insertWidget(layout()->indexOf(pnDados) + 1, pgcDados, 1);
    static_cast<QVBoxLayout*>(layout())->setStretchFactor(pnDados, 0);

    tsItems = new QWidget(pgcDados);
    tsItems->setObjectName(QStringLiteral("tsItems"));
    auto* items = new QVBoxLayout(tsItems);
    pnButton = new QFrame(tsItems);
    pnButton->setObjectName(QStringLiteral("pnButton"));
    auto* buttons = new QHBoxLayout(pnButton);
    btnInserirItem = new BitButton(QStringLiteral("Incluir"), pnButton);
    btnInserirItem->setObjectName(QStringLiteral("btnInserirItem"));
    btnAlterar = new BitButton(QStringLiteral("Alterar"), pnButton);
    btnAlterar->setObjectName(QStringLiteral("btnAlterar"));
    BitBtn4 = new BitButton(QStringLiteral("Excluir"), pnButton);
    BitBtn4->setObjectName(QStringLiteral("BitBtn4"));
    for (BitButton* b : {btnInserirItem, btnAlterar, BitBtn4})
        buttons->addWidget(b);
    buttons->addStretch(1);
    items->addWidget(pnButton);

    dbgItemPedido = new DBGrid(tsItems);
    dbgItemPedido->setObjectName(QStringLiteral("dbgItemPedido"));
    dbgItemPedido->setProperty("field", kItemsField);
    dbgItemPedido->setDataSource(dsItemOrderSale);
    // The grid's own sorting is switched off because title clicks are handled by
    // dbgItemPedidoTitleClick; with both active, one click would be answered twice.
    dbgItemPedido->setSortOnTitleClick(false);
    dbgItemPedido->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgItemPedido->setColumns({{QStringLiteral("PRD_ID"), QStringLiteral("Código"), 55},
                               {QStringLiteral("PRD_CODFISCAL"), QStringLiteral("Cod. Fiscal"), 80},
                               {QStringLiteral("PRD_DESCRIPTION"), QStringLiteral("Produto"), 260},
                               {QStringLiteral("IOS_EMBSALE"), QStringLiteral("UND"), 40},
                               {QStringLiteral("IOS_QUANTIDY"), QStringLiteral("Qtde"), 70},
                               {QStringLiteral("IOS_VALUEUNIT"), QStringLiteral("Valor Unit."), 80},
                               {QStringLiteral("VALUETOTSDSCTO"), QStringLiteral("Valor Total"), 80},
                               {QStringLiteral("PRD_TYPEDISCOUNT"), QStringLiteral("Tipo Descto"), 70},
                               {QStringLiteral("IOS_VALUEDISCOUNT"), QStringLiteral("Desconto"), 70},
                               {QStringLiteral("IOS_VALUEACRESCIMO"), QStringLiteral("Acréscimo %"), 70},
                               {QStringLiteral("IOS_VALUETOT"), QStringLiteral("Valor Total c/ Dscto"), 110}});
    items->addWidget(dbgItemPedido, 1);

    pnCalculos = new QFrame(tsItems);
    pnCalculos->setObjectName(QStringLiteral("pnCalculos"));
    auto* totals = new QGridLayout(pnCalculos);
    // Makes an amount box for the totals panel, bound to the order or to the items depending on
    // `source`. A read-only one also refuses the focus, which leaves the other expenses as the
    // bound amount the clerk can type.
    const auto amount = [this](const char* name, DataSource* source, const char* field, bool readOnly) {
        auto* e = new DBCurrencyEdit(pnCalculos);
        e->setObjectName(QString::fromLatin1(name));
        e->setDataSource(source);
        e->setDataField(QString::fromLatin1(field));
        if (readOnly) {
            e->dataLink()->setReadOnly(true);
            e->setFocusPolicy(Qt::NoFocus);
        }
        return e;
    };
    dbeVlrTotalGeral = amount("dbeVlrTotalGeral", dsOrderSale, "ODS_VALUETOTGERAL", true);
    dbeVlrUnit = amount("dbeVlrUnit", dsItemOrderSale, "TOTITEMGERAL", true);
    dbeQtde = amount("dbeQtde", dsItemOrderSale, "TOTITEMQTDE", true);
    rxOutDespesas = amount("rxOutDespesas", dsOrderSale, "ODS_VALUEDESP", false);
    dbeAcrescimo = amount("dbeAcrescimo", dsOrderSale, "ODS_VALUEACRESCIMO", true);
    dbeDesconto = amount("dbeDesconto", dsOrderSale, "ODS_VALUEDISCOUNT", true);
    int column = 0;
    for (const auto& [caption, w] : std::initializer_list<std::pair<const char*, QWidget*>>{
             {"Valor Total", dbeVlrTotalGeral}, {"Total Produtos", dbeVlrUnit}, {"Qtde", dbeQtde},
             {"Outras Desp", rxOutDespesas}, {"Acrescimo", dbeAcrescimo}, {"Desconto", dbeDesconto}}) {
        totals->addWidget(new QLabel(QString::fromUtf8(caption), pnCalculos), 0, column);
        // `column` moves on with each pair. After the six amounts, columns 0 to 5, it stands at 6,
        // where the discount kind goes; the discount value follows in column 7.
        totals->addWidget(w, 1, column++);
    }
    rgTypeDescto = new QGroupBox(QStringLiteral(" Desconto "), pnCalculos);
    rgTypeDescto->setObjectName(QStringLiteral("rgTypeDescto"));
    auto* kinds = new QHBoxLayout(rgTypeDescto);
    rbFixo = new QRadioButton(QStringLiteral("Fixo"), rgTypeDescto);
    rbFixo->setObjectName(QStringLiteral("rbFixo"));
    rbPercentual = new QRadioButton(QStringLiteral("Percentual"), rgTypeDescto);
    rbPercentual->setObjectName(QStringLiteral("rbPercentual"));
    rbPercentual->setChecked(true);
    kinds->addWidget(rbFixo);
    kinds->addWidget(rbPercentual);
    totals->addWidget(rgTypeDescto, 0, column, 2, 1);
    // Not bound to a field: the text stays in the control until btnPostClick parses it. Hence
    // resetDiscount, which has to empty it between orders.
    reVlrDscto = new QLineEdit(pnCalculos);
    reVlrDscto->setObjectName(QStringLiteral("reVlrDscto"));
    reVlrDscto->setProperty("field", kDiscountField);
    reVlrDscto->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Limits the characters, not the shape of the number: a minus sign cannot be typed, but an
    // empty text or stray separators can, and btnPostClick has to cope with them.
    reVlrDscto->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), reVlrDscto));
    totals->addWidget(reVlrDscto, 1, column + 1);
    items->addWidget(pnCalculos);
    pgcDados->addTab(tsItems, QStringLiteral(" Itens do Pedido "));

    tsObs = new QWidget(pgcDados);
    tsObs->setObjectName(QStringLiteral("tsObs"));
    auto* obs = new QVBoxLayout(tsObs);
    reObs = new QPlainTextEdit(tsObs);
    reObs->setObjectName(QStringLiteral("reObs"));
    obs->addWidget(reObs);
    pgcDados->addTab(tsObs, QStringLiteral(" Observações "));

    tsTicket = new QWidget(pgcDados);
    tsTicket->setObjectName(QStringLiteral("tsTicket"));
    auto* ticket = new QVBoxLayout(tsTicket);
    memTicket = new QPlainTextEdit(tsTicket);
    memTicket->setObjectName(QStringLiteral("memTicket"));
    memTicket->setReadOnly(true);
    // A fixed-width font, so that text laid out in character columns lines up.
    memTicket->setFont(QFont(QStringLiteral("Courier New"), 9));
    ticket->addWidget(memTicket);
    pgcDados->addTab(tsTicket, QStringLiteral("Matricial "));
    // Comes last because it writes to both rbPercentual and reVlrDscto, which must exist by now.
    resetDiscount();
}

// Derives what is enabled from the dataset's state alone, so it can be called at any time and as
// often as needed. While an order is being keyed, the commands that would open, delete or print
// another one are off; otherwise the panels for typing are off. The items grid and the ticket page
// are left out, so a loaded order can still be browsed.
void TFrmOrderSale::applyState()
{
    const bool editing = m_dm->Editing();
    for (QPushButton* b : {static_cast<QPushButton*>(btnInsert), static_cast<QPushButton*>(btnEdit),
                           static_cast<QPushButton*>(btnDelete), static_cast<QPushButton*>(btnSearch)})
        b->setEnabled(!editing);
    btnPost->setEnabled(editing);
    btnCancel->setEnabled(editing);
    pnDados->setEnabled(editing);
    pnCalculos->setEnabled(editing);
    pnButton->setEnabled(editing);
    tsObs->setEnabled(editing);
    btnPrint->setEnabled(!editing);
}

// Returns the discount to zero percent. The handlers call it whenever the order on screen may
// change, since a discount left from one order would otherwise be applied when the next one is
// saved.
void TFrmOrderSale::resetDiscount()
{
    rbPercentual->setChecked(true);
    reVlrDscto->setText(FormatAmount(Money(), 2));
}

// Gives the company whose order is to be loaded. SearchCompanyId holds the one set by the last
// search; 0 means none, and the COMPANY parameter is then read and remembered. A parameter that is
// empty or not a number converts to 0, so it is read again on the next call.
int TFrmOrderSale::orderCompany()
{
    if (SearchCompanyId == 0)
        SearchCompanyId = m_dm->Parameter(QStringLiteral("COMPANY")).trimmed().toInt();
    return SearchCompanyId;
}

void TFrmOrderSale::FormShow()
{
    TFrmPadraoCad1::FormShow();
    pgcDados->setCurrentIndex(0);
    applyState();
}

void TFrmOrderSale::FormCloseQuery(bool& canClose)
{
    TFrmPadraoCad1::FormCloseQuery(canClose);
}

// Handles the keys in three stages: the window's shortcuts, which are consumed by setting the key
// to 0; the clearing that must happen before the base acts; and, after the base has run, what
// Enter means for the field it was pressed in.
void TFrmOrderSale::FormKeyDown(int& key, Qt::KeyboardModifiers shift)
{
    // Taken before the base handler runs, as that may move the focus: Enter must act on the
    // control in which it was pressed. `enter` is worked out early for a like reason, because the
    // base receives `key` by reference and may change it.
    QWidget* focus = QApplication::focusWidget();
    if (key == Qt::Key_F8) {
        key = 0;
        // F8 is swallowed even when there is nothing to save; the button's state decides whether
        // it does anything.
        if (btnPost->isEnabled())
            btnPost->click();
        return;
    }
    if (key == Qt::Key_R && (shift & Qt::ControlModifier)) {
        key = 0;
        acReenviarEcfExecute();
        return;
    }
    const bool enter = isEnter(key);
    if (focus == edtCodigo)
        resetDiscount();
    // A company code being changed no longer names the company shown.
    if (focus == dbeIdCompany && !(enter && !dbeIdCompany->text().trimmed().isEmpty()))
        clearCompanyNames();
    TFrmPadraoCad1::FormKeyDown(key, shift);
    if (!enter || !focus)
        return;
    if (focus == edtCodigo) {
        loadOrder();
    } else if (m_keyEdits.contains(focus) && focus != dbeDvbId) {
        // The cast holds because the `key` helper in buildHeader puts nothing but DBEdits into
        // m_keyEdits. dbeDvbId is kept out of this branch since eventFilter looks it up when the
        // focus leaves; otherwise one entry could be looked up twice.
        if (!static_cast<DBEdit*>(focus)->text().trimmed().isEmpty())
            keyEntered(focus);
    }
}

// Runs the checks that belong to leaving a field. They apply only while an order is being keyed,
// and an empty dbeDvbId passes without a lookup. The event still goes on to the base, so the
// control finishes losing its focus in the usual way.
bool TFrmOrderSale::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut && m_dm->Editing()) {
        if (watched == dbeDvbId && !dbeDvbId->text().trimmed().isEmpty())
            RunGuarded(this, QStringLiteral("dbeDvbIdExit"), [this] { keyEntered(dbeDvbId); });
        else if (watched == dtOneVcto)
            RunGuarded(this, QStringLiteral("dtOneVctoExit"), [this] { dueDateLeft(); });
    }
    return TFrmPadraoCad1::eventFilter(watched, event);
}

// Blanks the names but leaves COP_ID as it is. Without an order being keyed it does nothing,
// because the fields may then not be written and a loaded order must keep its names.
void TFrmOrderSale::clearCompanyNames()
{
    if (!m_dm->Editing())
        return;
    for (const char* n : {"COP_NAME", "CITCOMPANY", "CITUF"})
        m_dm->cdsOrderSale->FieldByName(QString::fromLatin1(n))->clear();
}

// Runs the lookup of a key whose refusal needs no question. On failure it shows the outcome with
// the caller's text and returns false, so the caller stops before moving the focus on.
bool TFrmOrderSale::lookUp(OrderKey kind, const QString& refusal)
{
    const Outcome found = LoadOrderKeyField(*m_dm, kind);
    if (found.ok())
        return true;
    ShowOutcome(this, KeyRefusal(found, refusal));
    return false;
}

// Checks the code in `edit` and sends the focus to the next step: company, type of operation,
// customer, and later payment, first due date, salesman and items. False means the code was not
// accepted or no order is being keyed, and no next step is taken. Also called by btnInsertClick,
// for a company filled in from the parameters.
bool TFrmOrderSale::keyEntered(QWidget* edit)
{
    if (!m_dm->Editing())
        return false;
    ClientDataSet* order = m_dm->cdsOrderSale;
    // For an edit missing from the map, value() gives a default OrderKey and no error, so callers
    // must pass an edit registered by buildHeader.
    switch (m_keyEdits.value(edit)) {
    case OrderKey::Company:
        if (!lookUp(OrderKey::Company, QStringLiteral("O campo Empresa é inválido")))
            return false;
        FocusControl(dbeTypeOperationId);
        return true;
    case OrderKey::TypeOperation:
        if (!lookUp(OrderKey::TypeOperation, QStringLiteral("O campo Tipo de Operação é inválido")))
            return false;
        FocusControl(dbePeop);
        return true;
    case OrderKey::Customer: {
        // The step may run again with the answers given so far, so everything it does must bear
        // repeating. The message is replaced just for a customer not found; other outcomes keep
        // their own words.
        const Outcome found = RunConfirmed(this, [this](const Confirmations& answers) {
            Outcome r = LoadOrderKeyField(*m_dm, OrderKey::Customer, false, answers);
            if (r.kind == Outcome::NotFound && m_dm->Editing())
                r.message = QStringLiteral("O campo cliente é inválido");
            return r;
        });
        // A no to the overdue titles drops the order being keyed.
        if (found.kind == Outcome::Nothing) {
            // Cancelling closes the order, so nothing after this may touch its fields.
            btnCancelClick();
            return false;
        }
        if (!found.ok())
            return false;
        FocusControl(dbePeopName);
        return true;
    }
    case OrderKey::Payment:
        if (!lookUp(OrderKey::Payment, QStringLiteral("O campo forma de pagamento é inválido")))
            return false;
        // Checked after the lookup, when the payment is known to exist. It applies to operation
        // type 8 only; a failure is reported against PAY_ID and returns before the focus moves on.
        if (order->FieldByName(QStringLiteral("TPT_TYPEOPERATION"))->asInteger() == 8 && !PaymentHasEcfCode(*m_dm)) {
            ShowOutcome(this, Outcome::Refusal(QStringLiteral("PAY_ID"), QStringLiteral("Forma de Pagamento inexistente no Emissor Fiscal!")));
            return false;
        }
        FocusControl(dtOneVcto);
        return true;
    case OrderKey::Salesman:
        if (!lookUp(OrderKey::Salesman, QStringLiteral("O Campo Vendedor é Inválido")))
            return false;
        // A disabled button cannot take the focus. The items page is brought to the front first,
        // because the button lies on it and may be hidden behind another page.
        if (btnInserirItem->isEnabled()) {
            pgcDados->setCurrentIndex(0);
            FocusControl(btnInserirItem);
        }
        return true;
    case OrderKey::Exchange:
        if (!lookUp(OrderKey::Exchange, QStringLiteral("O campo compra é inválido")))
            return false;
        FocusControl(dbePeop);
        return true;
    }
    return false;
}

// Lets the clerk pick a code from a list. The choice is written to the field and the focus returns
// to the edit; the code is not checked here, so Enter in the edit is still what runs keyEntered
// and fills in the names.
void TFrmOrderSale::searchKey(QWidget* edit)
{
    if (!m_dm->Editing())
        return;
    ClientDataSet* order = m_dm->cdsOrderSale;
    QString caption;
    int kind = 0;
    QString field;
    SearchFilters filters;
    switch (m_keyEdits.value(edit)) {
    case OrderKey::Company:
        caption = QStringLiteral("Consulta Empresa");
        kind = skCompany;
        field = QStringLiteral("COP_ID");
        break;
    case OrderKey::TypeOperation:
        // The list of operation types is filtered by company, so without one there is nothing to
        // filter by; the clerk is sent back to fill it in.
        if (dbeIdCompany->text().trimmed().isEmpty()) {
            MsgWarning(QStringLiteral("O Campo empresa deve ser preenchido!"));
            dbeIdCompany->setFocus(Qt::OtherFocusReason);
            return;
        }
        caption = QStringLiteral("Consulta Tipo de Operação");
        kind = skTypeOperation;
        field = QStringLiteral("TPT_ID");
        filters.KeyFilter = QStringLiteral("4, 7, 8, 10");
        filters.CompanyFilter = dbeIdCompany->text().trimmed();
        break;
    case OrderKey::Customer:
        caption = QStringLiteral("Consulta Clientes");
        kind = skPeople;
        field = QStringLiteral("PEO_ID");
        break;
    case OrderKey::Payment:
        caption = QStringLiteral("Consulta Forma de Pagamento");
        kind = skPayment;
        field = QStringLiteral("PAY_ID");
        filters.OptionFilter = QStringLiteral("S");
        break;
    case OrderKey::Salesman:
        caption = QStringLiteral("Consulta Vendedor");
        kind = skSalesMan;
        field = QStringLiteral("SLM_ID");
        break;
    case OrderKey::Exchange:
        // This key has no search list, so a request for one from its edit ends here with nothing
        // changed.
        return;
    }
    const QVariantMap row = RunSearchDialog(this, caption, kind, filters);
    // An empty row means nothing was chosen, and the code already in the field is kept.
    if (!row.isEmpty())
        order->FieldByName(field)->setValue(row.value(QStringLiteral("Codigo")));
    edit->setFocus(Qt::OtherFocusReason);
}

// Compares the two dates as they stand in the controls, so the check does not depend on their
// having reached the fields.
bool TFrmOrderSale::dueDateLeft()
{
    return ShowOutcome(this, CheckFirstDueDate(dtOneVcto->value(), dtVenda->value(), QStringLiteral("ODS_ONEVENCTO")));
}

// Loads the order whose code stands in edtCodigo, for viewing. It refuses to run while an order is
// being keyed, since opening another would replace it. Errors are logged and not passed on.
void TFrmOrderSale::loadOrder()
{
    if (m_dm->Editing())
        return;
    const QString code = edtCodigo->text().trimmed();
    if (code.isEmpty())
        return;
    try {
        // A code that is not a number converts to 0 and is looked up as such. The company is part
        // of the key, so the same code can lead to different orders depending on orderCompany.
        m_dm->OpenOrder(code.toInt(), orderCompany());
        ClientDataSet* order = m_dm->cdsOrderSale;
        // Pre-sales have a window of their own.
        if (m_dm->HasOrder() && order->FieldByName(QStringLiteral("TPT_TYPEOPERATION"))->asInteger() == 9)
            order->Close();
        // One test serves two cases: no such order, and an order of type 9 that was closed just
        // above. Either way the focus goes back to the code.
        if (!m_dm->HasOrder()) {
            edtCodigo->setFocus(Qt::OtherFocusReason);
            return;
        }
        pgcDados->setCurrentIndex(0);
        // The ticket text belongs to the order shown before, so it must not stay beside this one.
        memTicket->clear();
        const DataField* obs = order->FieldByName(QStringLiteral("ODS_OBS"));
        // The observation is stored as UTF-8 bytes. A null must still overwrite the box, or the
        // previous order's text would remain.
        reObs->setPlainText(obs->isNull() ? QString() : QString::fromUtf8(obs->asBytes()));
        // This is only a hint: FormKeyDown accepts Ctrl+R whether or not it is shown.
        StatusBar1->setPanelText(0, text(order->FieldByName(QStringLiteral("TPT_GERECF"))) == QLatin1String("S")
                                        ? QStringLiteral("Reenviar a Pré-Venda ECF - CTR+R")
                                        : QString());
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao carregar Pedido de Venda( ") + QString::fromUtf8(e.what()) + QStringLiteral(" )"));
    }
}

// Puts the chosen order's code in edtCodigo but does not load it; Enter there does, through
// loadOrder.
void TFrmOrderSale::btnSearchClick()
{
    TFrmPadraoCad1::btnSearchClick();
    const QVariantMap row = RunSearchDialog(this, QStringLiteral("Consulta Pedido de Venda"), skOrderSale);
    if (!row.isEmpty()) {
        SearchCompanyId = 0;
        edtCodigo->setText(row.value(QStringLiteral("Codigo")).toString());
        // The company has to travel with the code: for a row with code 12 and company 2,
        // orderCompany then gives 2 and not the default. If the row has no company this is 0,
        // which makes orderCompany fall back on the parameter.
        SearchCompanyId = row.value(QStringLiteral("Empresa")).toInt();
    }
    edtCodigo->setFocus(Qt::OtherFocusReason);
    dbeNumber->setFieldReadOnly(true);
    applyState();
}

// Starts a new order with its defaults. The dataset is opened before Append, and Append comes
// before any field is written, since fields accept values only while a record is being keyed.
void TFrmOrderSale::btnInsertClick()
{
    TFrmPadraoCad1::btnInsertClick();
    try {
        edtCodigo->clear();
        // Another order's edit must not widen this one's credit.
        m_state.beginNew();
        m_dm->OpenOrder(-1, 0);
        ClientDataSet* order = m_dm->cdsOrderSale;
        order->Append();
        const auto f = [order](const char* n) { return order->FieldByName(QString::fromLatin1(n)); };
        const Session& session = CurrentSession();
        // The server's date is preferred, so workstations with wrong clocks still date orders
        // alike. If its text does not fit dd/MM/yyyy, fromString gives an invalid date and the
        // local clock is used.
        QDate today = QDate::fromString(DateTimeServer(session.connection(), QStringLiteral("D")), QStringLiteral("dd/MM/yyyy"));
        if (!today.isValid())
            today = QDate::currentDate();
        f("ODS_DATE")->setAsDate(today);
        f("ODS_DATEDELIVERY")->setAsDate(today);
        f("SYS_DATE")->setAsDate(today);
        // Each new order starts with this same value, so ODS_ID does not identify an order until
        // it has been saved; btnPostClick reads the field again after posting.
        f("ODS_ID")->setAsInteger(99999);
        f("ODS_STATUS")->setAsString(QStringLiteral("O"));
        f("ODS_VALUEDISCOUNT")->setAsMoney(Money());
        f("USU_ID")->setAsInteger(session.user().id);
        f("USU_LOGIN")->setAsString(session.user().login);
        // Read from the parameter and not through orderCompany, which could return the company of
        // the last order searched for.
        const int company = m_dm->Parameter(QStringLiteral("COMPANY")).trimmed().toInt();
        if (company > 0)
            f("COP_ID")->setAsInteger(company);
        f("ODS_PREPAID")->setAsString(QStringLiteral("N"));
        f("ODS_VALUEDESP")->setAsMoney(Money());
        dbeNumber->setFieldReadOnly(false);
        pgcDados->setCurrentIndex(0);
        resetDiscount();
        reObs->clear();
        applyState();
        // The default company goes through the same check as a typed one, which fills in its names
        // and moves on to the type of operation. With no default, the clerk starts at the company.
        if (company > 0)
            keyEntered(dbeIdCompany);
        else
            FocusControl(dbeIdCompany);
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao Executar btnInsertClick: ") + QString::fromUtf8(e.what()));
    }
    // Also needed after an exception: the buttons must match whatever state the failed start left
    // the dataset in.
    applyState();
}

bool TFrmOrderSale::supervisorAllows()
{
    const Session& session = CurrentSession();
    return AskSupervisorPassword(this, session.connection(), session.user().login);
}

// Puts the loaded order into editing once CanEditOrder agrees. The supervisor's password is passed
// as a callback, so it is asked for only if that check calls for it.
void TFrmOrderSale::btnEditClick()
{
    TFrmPadraoCad1::btnEditClick();
    if (m_dm->HasOrder()) {
        // Saving takes the whole text of reObs as the observation, so the box must hold this
        // order's own text before editing starts; otherwise text left from elsewhere would be
        // saved over it.
        const DataField* obs = m_dm->cdsOrderSale->FieldByName(QStringLiteral("ODS_OBS"));
        reObs->setPlainText(obs->isNull() ? QString() : QString::fromUtf8(obs->asBytes()));
    }
    if (!ShowOutcome(this, CanEditOrder(*m_dm, [this] { return supervisorAllows(); }))) {
        applyState();
        return;
    }
    // Must come before Edit: it reads the module while the order still has its loaded values, and
    // Post later receives the result in m_state.
    m_state.beginEdit(*m_dm);
    pgcDados->setCurrentIndex(0);
    edtCodigo->clear();
    m_dm->cdsOrderSale->Edit();
    dbeNumber->setFieldReadOnly(false);
    applyState();
    FocusControl(dbgItemPedido);
}

// Saves the order being keyed. Whatever refuses or interrupts the saving leaves the order, the
// discount and the observation as typed, so the clerk can correct them and save again.
void TFrmOrderSale::btnPostClick()
{
    TFrmPadraoCad1::btnPostClick();
    // What is being typed goes into its field when the control is left.
    if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        focus->clearFocus();
    // Tested after the focus is cleared, because leaving a control runs handlers of its own, such
    // as those in eventFilter.
    if (!m_dm->Editing()) {
        applyState();
        return;
    }
    PostingInput input;
    // Text that does not parse counts as no discount. With "10" typed and "Percentual" checked,
    // the posting receives 10 and discountFixed false, that is, ten percent and not an amount of
    // ten.
    input.discountValue = ParseAmount(reVlrDscto->text()).value_or(Money());
    input.discountFixed = rbFixo->isChecked();
    input.observation = reObs->toPlainText();
    PostedOrder posted;
    // Posting may run several times, once more after each question answered. RunConfirmed returns
    // a plain Outcome, so the value that goes with it is carried out through `posted`, which holds
    // the result of the last run.
    const Outcome result = RunConfirmed(this, [&](const Confirmations& answers) {
        // Lives for one run only, so the normal cursor is back whenever a question is on screen.
        WaitCursor wait;
        dbgItemPedido->setEnabled(false);
        OrderPosting posting(*m_dm);
        const OutcomeWith<PostedOrder> r = posting.Post(input, m_state, answers);
        dbgItemPedido->setEnabled(true);
        applyState();
        posted = r.value;
        // The lambda's return type is deduced as Outcome by value, so the base part is copied
        // before `r` goes out of scope.
        return static_cast<const Outcome&>(r);
    });
    applyState();
    if (!result.ok())
        return;
    // Read after posting, when ODS_ID holds the saved order's code. With it in edtCodigo, Enter
    // loads that order again.
    edtCodigo->setText(m_dm->cdsOrderSale->FieldByName(QStringLiteral("ODS_ID"))->asString());
    dbeNumber->setFieldReadOnly(true);
    pgcDados->setCurrentIndex(0);
    resetDiscount();
    // Comes last because it opens dialogs: by then the form is already back in its state for
    // viewing.
    afterSave(posted.generatesFinance);
}

// Offers what follows a save: the change window, if the order's company has it switched on and the
// order generates finance, then printing. The order is already stored, so closing the change
// window without OK undoes nothing; it just skips the question about printing.
void TFrmOrderSale::afterSave(bool generatesFinance)
{
    const int company = m_dm->cdsOrderSale->FieldByName(QStringLiteral("COP_ID"))->asInteger();
    if (m_dm->Parameter(QStringLiteral("SHOWFORMPAYBACK"), company) == QLatin1String("1") && generatesFinance) {
        TFrmPayBackOrderSale change(FieldMoney(m_dm->cdsOrderSale->FieldByName(QStringLiteral("ODS_VALUETOTGERAL"))), this);
        if (change.exec() != QDialog::Accepted)
            return;
    }
    if (MsgConfirm(QStringLiteral("Deseja Fazer a Impressão do Pedido ?")))
        printOrder();
}

// Drops the order being keyed. Cancel ends the edit of the current record, CancelUpdates discards
// changes the dataset still holds, and Close leaves no order on screen. keyEntered also calls
// this, when the clerk declines to go on with a customer. With nothing being keyed, a loaded order
// stays open.
void TFrmOrderSale::btnCancelClick()
{
    TFrmPadraoCad1::btnCancelClick();
    ClientDataSet* order = m_dm->cdsOrderSale;
    if (m_dm->Editing()) {
        order->Cancel();
        order->CancelUpdates();
        order->Close();
    }
    dbeNumber->setFieldReadOnly(true);
    resetDiscount();
    applyState();
}

void TFrmOrderSale::btnDeleteClick()
{
    TFrmPadraoCad1::btnDeleteClick();
    applyState();
    if (!m_dm->HasOrder()) {
        btnSearch->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The supervisor is asked once, however many times the command runs for its question.
    std::optional<bool> allowed;
    // The optional tells "not asked yet" from "asked and refused", so a refusal is remembered too
    // and the password is not requested again on the next run. It lives for one click: the next
    // deletion asks afresh.
    const SupervisorCheck authorise = [this, &allowed] {
        if (!allowed)
            allowed = supervisorAllows();
        return *allowed;
    };
    // The page and the ticket are reset only if the order was really deleted; after a refusal or a
    // no, it stays on screen as it was.
    if (RunConfirmed(this, [this, &authorise](const Confirmations& answers) { return DeleteOrder(*m_dm, authorise, answers); }).ok()) {
        dbeNumber->setFieldReadOnly(true);
        memTicket->clear();
        pgcDados->setCurrentIndex(0);
    }
    applyState();
}

// Shows the item dialog for the current item record, which the caller must already have appended.
// After a cancel there is nothing to undo here, because the dialog drops the item itself.
void TFrmOrderSale::runItemDialog()
{
    TFrmItemOrderSale dialog(*m_dm, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The order's discount and surcharge are read-only on this form, so they are brought up to
    // date from the items here. They are set, not added to, so repeating this cannot count an item
    // twice.
    const OrderItemsSummary s = m_dm->ItemsSummary();
    m_dm->cdsOrderSale->FieldByName(QStringLiteral("ODS_VALUEDISCOUNT"))->setAsMoney(s.discountTotal);
    m_dm->cdsOrderSale->FieldByName(QStringLiteral("ODS_VALUEACRESCIMO"))->setAsMoney(s.surchargeTotal);
}

// Does nothing, and says nothing, until company, type of operation, customer and payment are all
// filled in. The item is appended before the dialog opens, since the dialog works on the current
// record.
void TFrmOrderSale::btnInserirItemClick()
{
    for (const DBEdit* e : {dbeIdCompany, dbeTypeOperationId, dbePeop, dbePaymentId})
        if (e->text().trimmed().isEmpty())
            return;
    ClientDataSet* items = m_dm->cdsItemOrderSale;
    items->Append();
    // Amounts start at zero and not null, so the dialog opens with numbers in its boxes.
    for (const char* n : {"IOS_QUANTIDY", "IOS_VALUEUNIT", "IOS_VALUEDISCOUNT", "IOS_VALUETOT", "IOS_VALUEACRESCIMO"})
        items->FieldByName(QString::fromLatin1(n))->setAsMoney(Money());
    runItemDialog();
}

// Edits the selected item. It does not go through runItemDialog because it may need the dialog's
// entry between creating the dialog and showing it; the totals are then refreshed in the same way.
void TFrmOrderSale::btnAlterarClick()
{
    ClientDataSet* items = m_dm->cdsItemOrderSale;
    if (!items->Active() || items->IsEmpty())
        return;
    // Must precede the dialog, and ReloadProduct as well: both work on an item that is already
    // being edited.
    items->Edit();
    TFrmItemOrderSale dialog(*m_dm, this);
    // The order carries a surcharge: the item's product columns are read again, its
    // price kept.
    if (FieldMoney(m_dm->cdsOrderSale->FieldByName(QStringLiteral("ODS_VALUEACRESCIMO"))) > Money()) {
        // A refusal is shown, but the dialog still opens, so the clerk can correct the product
        // there.
        if (const Outcome reloaded = dialog.entry().ReloadProduct(); reloaded.refused())
            ShowOutcome(this, reloaded);
    }
    if (dialog.exec() != QDialog::Accepted)
        return;
    const OrderItemsSummary s = m_dm->ItemsSummary();
    m_dm->cdsOrderSale->FieldByName(QStringLiteral("ODS_VALUEDISCOUNT"))->setAsMoney(s.discountTotal);
    m_dm->cdsOrderSale->FieldByName(QStringLiteral("ODS_VALUEACRESCIMO"))->setAsMoney(s.surchargeTotal);
}

void TFrmOrderSale::BitBtn4Click()
{
    ClientDataSet* items = m_dm->cdsItemOrderSale;
    // Removes the selected item at once, without a question. The tests cover the window before any
    // order is opened and an order with no items, where there is no current record to delete.
    if (items->Active() && !items->IsEmpty())
        items->Delete();
}

void TFrmOrderSale::dbgItemPedidoTitleClick(int column)
{
    SortOnTitleClick(dbgItemPedido, column);
}

// Reached through Ctrl+R in FormKeyDown, in any state of the window. The outcome is not used, as
// nothing here depends on it, but the buttons are refreshed in case the command changed the
// dataset's state.
void TFrmOrderSale::acReenviarEcfExecute()
{
    RunConfirmed(this, [this](const Confirmations& answers) { return ResendOrder(*m_dm, answers); });
    applyState();
}
