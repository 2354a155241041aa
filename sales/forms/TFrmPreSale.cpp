/*
 * Runs the sale window, where a clerk keys a pre-sale's header and items, saves it with its
 * payment, prints it and later loads it again by number. The form decides little itself: a key or
 * click calls a step of PreSaleCounter, which works on the datasets of the order modules, and
 * showStep then redraws the window from the counter and moves the focus where the outcome says.
 * Items go from the code box to the quantity, price or scale, and end in afterItemStep. Whether a
 * pre-sale is being keyed, asked through Keying(), decides which actions are open, so handlers
 * test it before they act.
 */
#include "sales/forms/TFrmPreSale.h"

#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/forms/OutcomeView.h"
#include "platform/ui/ProgramLocale.h"
#include "core/logonforms/TFrmPasswordSup.h"
#include "core/search/SearchKinds.h"
#include "core/searchforms/TFrmSearch.h"
#include "core/session/Session.h"
#include "platform/devices/scale/ScaleReadTask.h"
#include "platform/ui/CodeField.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DataSource.h"
#include "purchasing/TDmOrderBuy.h"
#include "sales/TDmOrderSale.h"
#include "sales/forms/PreSaleMail.h"
#include "sales/forms/TFrmPreSalePayment.h"
#include "sales/forms/TFrmPromotion.h"
#include "sales/forms/TFrmTradeOf.h"
#include "sales/presale/PreSaleCommands.h"
#include "sales/presale/PreSaleCoupons.h"
#include "sales/presale/PreSaleCounter.h"
#include "sales/presale/PreSalePayment.h"
#include "sales/presale/PreSalePosting.h"
#include "sales/presale/PreSalePrinting.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <optional>

namespace {

// Makes a read-only box with no data source behind it. Its text changes only when showTotals or
// refreshItem writes it, so a new box needs a line in one of them.
QLineEdit* box(QWidget* parent, const char* name, bool right = true)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    if (right)
        e->setAlignment(Qt::AlignRight);
    return e;
}

// Makes an edit bound to a dataset field by name. The read-only ones, used for names that go with
// a key, also lose their focus policy, so Tab goes from key to key.
DBEdit* fieldEdit(QWidget* parent, const char* name, DataSource* source, const char* field, bool readOnly)
{
    auto* e = new DBEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setDataSource(source);
    e->setDataField(QString::fromLatin1(field));
    if (readOnly) {
        e->setFieldReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
    }
    return e;
}

// The item's key beside the place shown in the grid's "Item" column.
constexpr int kItemKeyRole = Qt::UserRole + 1;

// Two decimals suit the totals; refreshItem asks for three for quantity and unit price, where
// weighed goods need them.
QString number(Money v, int decimals = 2)
{
    return FormatAmount(v, decimals);
}

} // namespace

TFrmPreSale::TFrmPreSale(QWidget* parent)
    : TFrmPadraoCad1(parent)
{
    setWindowTitle(QStringLiteral("Pre - Venda"));
    const Session& session = CurrentSession();
    // Both order modules come before the counter, which is built on them, and before the data
    // sources, which point at the sale module's datasets.
    m_sale = std::make_unique<TDmOrderSale>(session.connection());
    m_buy = std::make_unique<TDmOrderBuy>(session.connection());
    m_counter = std::make_unique<PreSaleCounter>(*m_sale, *m_buy, PreSaleUser{session.user().id, session.user().login});
    m_order = new DataSource(this, m_sale->cdsOrderSale);
    m_item = new DataSource(this, m_sale->cdsItemOrderSale);
    m_payments = new DataSource(this, m_sale->cdsOrderSalexPayment);

    btnInsert->setText(QStringLiteral("F3 - Novo"));
    btnDelete->setText(QStringLiteral("F6 - Excluir"));
    btnPost->setText(QStringLiteral("F8 - Gravar"));
    btnCancel->setText(QStringLiteral("F5 - Cancelar"));
    btnEdit->hide();
    btnPrint = addButton(QStringLiteral("btnPrint"), QStringLiteral("Reimprimir"));
    // Its room is kept while it is hidden: the window opens wide enough for the
    // button a save shows, and no other button is cut then.
    QSizePolicy keepRoom = btnPrint->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    btnPrint->setSizePolicy(keepRoom);
    btnPrint->hide();
    btnPromotion = addButton(QStringLiteral("btnPromotion"), QStringLiteral("Cupom Promocional"));
    btnFinalize = addButton(QStringLiteral("btnFinalize"), QStringLiteral("Finalizar Comanda"));
    InstallCodeField(edtCodigo, [this] { btnSearchClick(); });
    // An edit without a data field carries its name in this property. The same constants are
    // passed to showStep and focusField when the focus has to come back here.
    edtCodigo->setProperty("field", kPreSaleNumberField);
    pnComand = new QLabel(pnConsulta);
    pnComand->setObjectName(QStringLiteral("pnComand"));
    pnConsulta->layout()->addWidget(pnComand);
    StatusBar1->hide();
    auto* status = new PanelStatusBar({250, 400, 200}, this);
    // refresh looks the bar up by this object name and writes to it without a null test, so the
    // name must be the same in both places. The three widths match the three panels refresh fills.
    status->setObjectName(QStringLiteral("stbPreSale"));
    layout()->addWidget(status);

    // header
    auto* header = new QGridLayout;
    dbeIdCompany = fieldEdit(pnDados, "dbeIdCompany", m_order, "COP_ID", false);
    dbeIdCompany->setCharLimit(3);
    dbeCompanyName = fieldEdit(pnDados, "dbeCompanyName", m_order, "COP_NAME", true);
    DBEdit4 = fieldEdit(pnDados, "DBEdit4", m_order, "CITCOMPANY", true);
    DBEdit3 = fieldEdit(pnDados, "DBEdit3", m_order, "CITUF", true);
    dbePeop = fieldEdit(pnDados, "dbePeop", m_order, "PEO_ID", false);
    dbePeopName = fieldEdit(pnDados, "dbePeopName", m_order, "PEO_NAME", true);
    dbeIdSalesMan = fieldEdit(pnDados, "dbeIdSalesMan", m_order, "SLM_ID", false);
    dbeNameSales = fieldEdit(pnDados, "dbeNameSales", m_order, "SLM_NAME", true);
    dbeDvbId = fieldEdit(pnDados, "dbeDvbId", m_order, "ODB_ID", false);
    dbeDvbId->setCharLimit(5);
    btnIdCompra = new BitButton(QStringLiteral("..."), pnDados);
    btnIdCompra->setObjectName(QStringLiteral("btnIdCompra"));
    btnIdCompra->setFocusPolicy(Qt::NoFocus);
    dbcVlrTotal = box(pnDados, "dbcVlrTotal");
    dbcVlrTotal->setFocusPolicy(Qt::NoFocus);
    // One handler serves the four keys and picks the search from the edit it was installed on. The
    // voucher key matches no branch, so asking for a search there does nothing; its number is
    // typed or comes from exchange().
    for (DBEdit* key : {dbeIdCompany, dbePeop, dbeIdSalesMan, dbeDvbId})
        InstallCodeField(key, [this, key] {
            if (key == dbeIdCompany)
                keyField(int(TSearchKind::skCompany));
            else if (key == dbePeop)
                keyField(int(TSearchKind::skPeople));
            else if (key == dbeIdSalesMan)
                keyField(int(TSearchKind::skSalesMan));
        });
    int row = 0;
    // Lays out one header row: the caption in column 0, the widgets from column 1 on, then the
    // shared row counter moves down. The row for "Cliente" therefore becomes row 1, with the key
    // in column 1 and the name in column 2.
    const auto line = [&](const QString& caption, std::initializer_list<QWidget*> widgets) {
        header->addWidget(new QLabel(caption, pnDados), row, 0);
        int column = 1;
        for (QWidget* w : widgets)
            header->addWidget(w, row, column++);
        ++row;
    };
    line(QStringLiteral("Empresa"), {dbeIdCompany, dbeCompanyName, DBEdit4, DBEdit3});
    line(QStringLiteral("Cliente"), {dbePeop, dbePeopName});
    line(QStringLiteral("Vendedor"), {dbeIdSalesMan, dbeNameSales});
    line(QStringLiteral("Troca"), {dbeDvbId, btnIdCompra, dbcVlrTotal});

    // item panel
    pnItem = new QGroupBox(pnDados);
    pnItem->setObjectName(QStringLiteral("pnItem"));
    rbEAN = new QRadioButton(QStringLiteral("EAN"), pnItem);
    rbEAN->setObjectName(QStringLiteral("rbEAN"));
    rbEAN->setChecked(true);
    rbEAN->setFocusPolicy(Qt::NoFocus);
    rbCodigo = new QRadioButton(QStringLiteral("Código"), pnItem);
    rbCodigo->setObjectName(QStringLiteral("rbCodigo"));
    rbCodigo->setFocusPolicy(Qt::NoFocus);
    dbeCodigoProduto = new QLineEdit(pnItem);
    dbeCodigoProduto->setObjectName(QStringLiteral("dbeCodigoProduto"));
    dbeCodigoProduto->setProperty("field", kPreSaleCodeField);
    dbeDescription = fieldEdit(pnItem, "dbeDescription", m_item, "PRD_DESCRIPTION", true);
    dbeQuantidy = new QLineEdit(pnItem);
    dbeQuantidy->setObjectName(QStringLiteral("dbeQuantidy"));
    // Quantity and price are plain edits, not bound ones. What is typed reaches the item only when
    // quantityEntered or btnPostClick parses it and writes the field, and refreshItem overwrites
    // the text from the field.
    dbeQuantidy->setProperty("field", QStringLiteral("IOS_QUANTIDY"));
    dbeQuantidy->setMaxLength(5);
    dbeQuantidy->setAlignment(Qt::AlignRight);
    dbcValueUnit = new QLineEdit(pnItem);
    dbcValueUnit->setObjectName(QStringLiteral("dbcValueUnit"));
    dbcValueUnit->setProperty("field", QStringLiteral("IOS_VALUEUNIT"));
    dbcValueUnit->setAlignment(Qt::AlignRight);
    dbeTotItem = box(pnItem, "dbeTotItem");
    dbeTotItem->setFocusPolicy(Qt::NoFocus);
    auto* itemLayout = new QGridLayout(pnItem);
    itemLayout->addWidget(rbEAN, 0, 0);
    itemLayout->addWidget(rbCodigo, 0, 1);
    itemLayout->addWidget(dbeCodigoProduto, 1, 0, 1, 2);
    itemLayout->addWidget(dbeDescription, 1, 2, 1, 3);
    itemLayout->addWidget(new QLabel(QStringLiteral("Qtde"), pnItem), 2, 0);
    itemLayout->addWidget(dbeQuantidy, 2, 1);
    itemLayout->addWidget(new QLabel(QStringLiteral("Vlr Unit."), pnItem), 2, 2);
    itemLayout->addWidget(dbcValueUnit, 2, 3);
    itemLayout->addWidget(dbeTotItem, 2, 4);

    pnScale = new QFrame(pnDados);
    pnScale->setObjectName(QStringLiteral("pnScale"));
    pbScale = new QProgressBar(pnScale);
    pbScale->setObjectName(QStringLiteral("pbScale"));
    lblScale = new QLabel(pnScale);
    lblScale->setObjectName(QStringLiteral("lblScale"));
    btnCancelScale = new BitButton(QStringLiteral("Cancelar Leitura"), pnScale);
    btnCancelScale->setObjectName(QStringLiteral("btnCancelScale"));
    auto* scaleLayout = new QHBoxLayout(pnScale);
    scaleLayout->addWidget(lblScale);
    scaleLayout->addWidget(pbScale);
    scaleLayout->addWidget(btnCancelScale);
    pnScale->hide();

    // totals and grids
    edtTotalDescto = box(pnDados, "edtTotalDescto");
    edtTotlProduto = box(pnDados, "edtTotlProduto");
    edtQtdeTotal = box(pnDados, "edtQtdeTotal");
    rcTroco = box(pnDados, "rcTroco");
    for (QLineEdit* e : {edtTotalDescto, edtTotlProduto, edtQtdeTotal, rcTroco})
        e->setFocusPolicy(Qt::NoFocus);
    dgbPayment = new DBGrid(pnDados);
    dgbPayment->setObjectName(QStringLiteral("dgbPayment"));
    dgbPayment->setFocusPolicy(Qt::NoFocus);
    dgbPayment->setDataSource(m_payments);
    dgbPayment->setColumns({{QStringLiteral("PAY_DESCRIPTION"), QStringLiteral("Pagamento"), 150},
                            {QStringLiteral("PAY_QTDEPARCEL"), QStringLiteral("Parcela"), 50},
                            {QStringLiteral("OSP_VALUEBUY"), QStringLiteral("Valor"), 80}});
    dbgProdutos = new QTableWidget(0, 6, pnDados);
    dbgProdutos->setObjectName(QStringLiteral("dbgProdutos"));
    dbgProdutos->setProperty("field", kPreSaleItemsField);
    dbgProdutos->setHorizontalHeaderLabels({QStringLiteral("Item"), QStringLiteral("Código"), QStringLiteral("Descrição"),
                                            QStringLiteral("Qtde"), QStringLiteral("Vlr Unit."), QStringLiteral("Vlr Total")});
    // Each column at least as wide as its title; the description takes the room left.
    const int widths[] = {47, 83, 195, 55, 81, 71};
    for (int c = 0; c < 6; ++c)
        dbgProdutos->setColumnWidth(c, qMax(widths[c], dbgProdutos->horizontalHeader()->sectionSizeHint(c)));
    dbgProdutos->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    dbgProdutos->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgProdutos->setSelectionMode(QAbstractItemView::SingleSelection);
    dbgProdutos->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBMemo1 = new QPlainTextEdit(pnDados);
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    DBMemo1->setMaximumHeight(50);
    edtTotalVenda = box(pnDados, "edtTotalVenda");
    edtTotalVenda->setFocusPolicy(Qt::NoFocus);
    QFont big = edtTotalVenda->font();
    big.setPointSize(big.pointSize() * 2);
    edtTotalVenda->setFont(big);

    auto* totals = new QGridLayout;
    totals->addWidget(new QLabel(QStringLiteral("Descto"), pnDados), 0, 0);
    totals->addWidget(edtTotalDescto, 0, 1);
    totals->addWidget(new QLabel(QStringLiteral("Produto"), pnDados), 1, 0);
    totals->addWidget(edtTotlProduto, 1, 1);
    totals->addWidget(new QLabel(QStringLiteral("Qtde Total"), pnDados), 2, 0);
    totals->addWidget(edtQtdeTotal, 2, 1);
    totals->addWidget(new QLabel(QStringLiteral("Troco"), pnDados), 3, 0);
    totals->addWidget(rcTroco, 3, 1);
    totals->addWidget(dgbPayment, 4, 0, 1, 2);
    auto* middle = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(dbgProdutos);
    left->addWidget(DBMemo1);
    middle->addLayout(left, 3);
    middle->addLayout(totals, 1);
    auto* data = new QVBoxLayout(pnDados);
    data->addLayout(header);
    data->addWidget(pnItem);
    data->addWidget(pnScale);
    data->addLayout(middle);
    data->addWidget(new QLabel(QStringLiteral("Total"), pnDados));
    data->addWidget(edtTotalVenda);

    // One connection covers both radio buttons, because they exclude each other inside pnItem:
    // choosing "Código" unchecks rbEAN, which fires toggled(false) and turns reading by EAN off.
    ConnectGuarded(rbEAN, &QRadioButton::toggled, this, [this](bool on) { m_counter->SetCodeByEan(on); });
    // Codes are kept in capitals. textEdited fires for the user's typing and not for setText, so
    // the correction does not call this handler again.
    ConnectGuarded(dbeCodigoProduto, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (t != t.toUpper())
            dbeCodigoProduto->setText(t.toUpper());
    });
    ConnectGuarded(btnPrint, &QPushButton::clicked, this, &TFrmPreSale::reprint);
    ConnectGuarded(btnIdCompra, &QPushButton::clicked, this, &TFrmPreSale::exchange);
    ConnectGuarded(btnPromotion, &QPushButton::clicked, this, &TFrmPreSale::promotion);
    ConnectGuarded(btnFinalize, &QPushButton::clicked, this, &TFrmPreSale::finalizeCommand);
    ConnectGuarded(btnCancelScale, &QPushButton::clicked, this, [this] {
        if (m_weighing)
            m_weighing->cancel();
    });
    btnDelete->setEnabled(false);
    refresh();
}

TFrmPreSale::~TFrmPreSale()
{
    // The reads stop before the scale and the modules go.
    m_weighing.reset();
}

void TFrmPreSale::FormShow()
{
    TFrmPadraoCad1::FormShow();
    m_counter->ClearScreen();
    refresh();
}

// The base class has the first say. A reading is cancelled only once closing is agreed, so a
// refused close leaves the weighing going.
void TFrmPreSale::FormCloseQuery(bool& canClose)
{
    TFrmPadraoCad1::FormCloseQuery(canClose);
    if (canClose && m_weighing && m_weighing->isRunning())
        m_weighing->cancel();
}

// Setting key to 0 marks it as handled. The Ctrl shortcuts come first, then the function keys,
// then Enter according to the focused control; what none of them takes goes to the base class at
// the end. The function keys F3 to F8 are used up even when their button is disabled, so the base
// class does not see them.
void TFrmPreSale::FormKeyDown(int& key, Qt::KeyboardModifiers shift)
{
    const bool ctrl = shift & Qt::ControlModifier;
    QWidget* focus = focusWidget();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (ctrl) {
        switch (key) {
        case Qt::Key_P: reprint(); key = 0; return;
        case Qt::Key_T: exchange(); key = 0; return;
        case Qt::Key_E: exportPreSale(); key = 0; return;
        // Sending again needs a loaded pre-sale, which printVisible stands for here. The window is
        // redrawn only when the step succeeded.
        case Qt::Key_R:
            if (m_counter->Screen().printVisible &&
                RunConfirmed(this, [this](const Confirmations& answers) { return ResendOrder(*m_sale, answers); }).ok())
                refresh();
            key = 0;
            return;
        case Qt::Key_I:
            if (m_counter->Parameter(QStringLiteral("SERVICENFSE")) == QLatin1String("1"))
                MsgConfirm(QStringLiteral("Deseja Gerar Nota Fiscal de Serviço ?"));
            key = 0;
            return;
        default: break;
        }
    }
    switch (key) {
    // F3 also works while a pre-sale is being keyed, although syncButtons has disabled the button
    // by then. btnInsertClick allows for that case.
    case Qt::Key_F3: key = 0; if (btnInsert->isEnabled() || m_counter->Keying()) btnInsertClick(); return;
    case Qt::Key_F4:
        key = 0;
        if (dbeCodigoProduto->isEnabled() && pnItem->isEnabled()) {
            m_counter->EnableQuantity();
            refresh();
        }
        return;
    case Qt::Key_F5: key = 0; if (btnCancel->isEnabled()) btnCancelClick(); return;
    case Qt::Key_F6: key = 0; if (btnDelete->isEnabled()) btnDeleteClick(); return;
    // F7 has no button to consult, so deleteItem does its own checks.
    case Qt::Key_F7: key = 0; deleteItem(); return;
    case Qt::Key_F8: key = 0; if (btnPost->isEnabled()) btnPostClick(); return;
    // Weighing by hand is offered only from the quantity box and only for a weighed item.
    // Elsewhere F9 keeps its value but still returns before the base class is called.
    case Qt::Key_F9:
        if (focus == dbeQuantidy && m_counter->Screen().weighedItem) {
            key = 0;
            startWeighing();
        }
        return;
    default: break;
    }
    if (enter) {
        if (focus == dbeCodigoProduto) {
            key = 0;
            codeEntered();
            return;
        }
        if (focus == dbeQuantidy || focus == dbcValueUnit) {
            key = 0;
            quantityEntered();
            return;
        }
        if (focus == edtCodigo) {
            key = 0;
            loadTyped();
            return;
        }
        // Enter in the grid only moves to the save button; a second key press is needed to save.
        if (focus == dbgProdutos) {
            key = 0;
            btnPost->setFocus(Qt::OtherFocusReason);
            return;
        }
        const struct {
            QWidget* edit;
            PreSaleKey kind;
        } keys[] = {{dbeIdCompany, PreSaleKey::Company}, {dbePeop, PreSaleKey::Customer},
                    {dbeIdSalesMan, PreSaleKey::Salesman}, {dbeDvbId, PreSaleKey::Voucher}};
        // Enter on a filled header key runs that key's check. An empty one is not taken, and the
        // key goes on to the base class.
        for (const auto& k : keys) {
            if (focus == k.edit && !static_cast<QLineEdit*>(k.edit)->text().trimmed().isEmpty()) {
                key = 0;
                keyEntered(k.kind);
                return;
            }
        }
    }
    TFrmPadraoCad1::FormKeyDown(key, shift);
}

// Starts a pre-sale, or passes F3 to the counter while one is being keyed. The state is read
// before the call, since NewPreSale may change it: only a start from idle clears the old number
// and hides the print button.
void TFrmPreSale::btnInsertClick()
{
    const bool wasKeying = m_counter->Keying();
    const Outcome step =
        AnswerQuestions(this, [this](const Confirmations& answers) { return m_counter->NewPreSale(answers); });
    if (step.ok() && !wasKeying) {
        edtCodigo->clear();
        btnPrint->hide();
    }
    showStep(step);
}

void TFrmPreSale::btnCancelClick()
{
    // A reading hands its weight to the counter when it ends, so the pre-sale it belongs to must
    // not be dropped under it.
    if (m_weighing && m_weighing->isRunning())
        return;
    const Outcome step =
        AnswerQuestions(this, [this](const Confirmations& answers) { return m_counter->CancelPreSale(answers); });
    if (step.ok()) {
        edtCodigo->clear();
        btnPrint->hide();
    }
    showStep(step, kPreSaleNumberField);
}

void TFrmPreSale::btnDeleteClick()
{
    // The supervisor is asked once, however many times the deletion runs for its question.
    std::optional<bool> allowed;
    const SupervisorCheck authorise = [this, &allowed] {
        // The optional keeps "not asked yet" apart from "refused". A refusal is remembered as
        // well, so a repeated run gets the same false without a second password window.
        if (!allowed)
            allowed = AskSupervisorPassword(this, m_sale->Connection(), CurrentSession().user().login, true);
        return *allowed;
    };
    const Outcome step = AnswerQuestions(
        this, [this, &authorise](const Confirmations& answers) { return DeletePreSale(*m_counter, authorise, answers); });
    if (step.ok()) {
        edtCodigo->clear();
        btnPrint->hide();
    }
    showStep(step, kPreSaleNumberField);
}

// Saves in stages: Prepare closes item entry and tells whether payment is needed, the payment
// dialog runs if so, and Complete stores the pre-sale and returns its number. Only then is it
// printed, so a print failure is reported on its own after the save's outcome and does not undo
// the save. A running scale reading blocks all of this, because its weight would arrive in the
// middle.
void TFrmPreSale::btnPostClick()
{
    if (m_weighing && m_weighing->isRunning())
        return;
    PreSalePosting posting(*m_counter);
    // A code still in the box with the quantity open means an item that was typed but not posted.
    // With a code and "2" in the boxes, F8 first writes 2 to the item's quantity and then tells
    // Prepare that an item is pending, so the clerk need not press Enter before saving.
    const bool pending = !dbeCodigoProduto->text().trimmed().isEmpty() && dbeQuantidy->isEnabled();
    if (pending) {
        const std::optional<Money> q = ParseAmount(dbeQuantidy->text());
        // The field is written only while the row is being inserted or edited. Text that does not
        // parse leaves the quantity the item already had.
        if (q && m_sale->cdsItemOrderSale->State() != DataSetState::Browse)
            m_sale->cdsItemOrderSale->FieldByName(QStringLiteral("IOS_QUANTIDY"))->setAsMoney(*q);
    }
    const OutcomeWith<PreSaleCheckout> p = posting.Prepare(pending);
    if (!p.ok()) {
        showStep(p);
        return;
    }
    // Draws what Prepare settled before the payment dialog opens over the window.
    refresh();
    OutcomeWith<int> result;
    if (p.value.needsPayment) {
        // The dialog fills this object and Complete reads it afterwards, so it is declared before
        // the dialog and lives until the save is done.
        PreSalePayment payment(*m_sale);
        payment.SaleTotal = p.value.saleTotal;
        payment.CustomerName = m_sale->cdsOrderSale->FieldByName(QStringLiteral("PEO_NAME"))->asString();
        TFrmPreSalePayment dialog(payment, *m_sale, this);
        if (p.value.discountLocked)
            dialog.lockDiscount();
        if (dialog.exec() != QDialog::Accepted) {
            // Item entry opens again and the code takes the keying, whatever it said.
            Outcome reopened = posting.PaymentCancelled();
            // An empty field is what makes showStep fall back to its second argument, the code
            // box.
            reopened.field.clear();
            showStep(reopened, kPreSaleCodeField);
            return;
        }
        result = posting.Complete(&payment);
    } else {
        // Without a payment step, Complete gets a null payment.
        result = posting.Complete(nullptr);
    }
    Outcome printed;
    if (result.ok()) {
        edtCodigo->setText(QString::number(result.value));
        btnPrint->show();
        printed = AnswerQuestions(
            this, [this](const Confirmations& answers) { return PrintAfterPosting(*m_counter, {}, answers); });
    }
    showStep(result);
    // A failed print, or a save that printed nothing for a reason the clerk must know.
    if (printed.failed() || (printed.ok() && !printed.message.isEmpty()))
        ShowOutcome(this, printed);
}

void TFrmPreSale::btnSearchClick()
{
    if (m_counter->Keying())
        return;
    const QVariantMap row = RunSearchDialog(this, QStringLiteral("Consulta Pedido de Venda"), int(TSearchKind::skPreSale));
    if (row.isEmpty())
        return;
    // loadTyped passes on only the number, so the counter has to learn the company of the chosen
    // row first.
    m_counter->PickPreSale(row.value(QStringLiteral("Empresa")).toInt());
    edtCodigo->setText(row.value(QStringLiteral("Codigo")).toString());
    loadTyped();
}

// Runs the search for a header key, and only while keying. Any kind other than company or people
// is treated as the salesman, so a new kind needs its own branch.
void TFrmPreSale::keyField(int kind)
{
    if (!m_counter->Keying())
        return;
    QString caption;
    DBEdit* edit = nullptr;
    PreSaleKey key = PreSaleKey::Company;
    if (kind == int(TSearchKind::skCompany)) {
        caption = QStringLiteral("Consulta Empresa");
        edit = dbeIdCompany;
    } else if (kind == int(TSearchKind::skPeople)) {
        caption = QStringLiteral("Consulta Clientes");
        edit = dbePeop;
        key = PreSaleKey::Customer;
    } else {
        caption = QStringLiteral("Consulta Vendedor");
        edit = dbeIdSalesMan;
        key = PreSaleKey::Salesman;
    }
    const QVariantMap row = RunSearchDialog(this, caption, kind);
    if (row.isEmpty())
        return;
    // The chosen code goes into the field and then through the same check as a typed one, so a
    // search cannot skip the counter's rules.
    edit->field()->setAsInteger(row.value(QStringLiteral("Codigo")).toInt());
    keyEntered(key, edit);
}

// Checks a header key through the counter. The second argument is the edit a search was opened
// from, and is null when the key was typed and confirmed with Enter.
void TFrmPreSale::keyEntered(PreSaleKey kind, QWidget* searched)
{
    const Outcome step =
        AnswerQuestions(this, [this, kind](const Confirmations& answers) { return m_counter->KeyEntered(kind, answers); });
    // A no to the customer's overdue titles offers to drop the pre-sale; kept, the
    // customer stays to be corrected.
    if (step.kind == Outcome::Nothing && kind == PreSaleKey::Customer) {
        btnCancelClick();
        // Still keying here means the cancel did not go through, so the customer is reported as
        // invalid and gets the focus.
        if (m_counter->Keying())
            showStep(Outcome::Refusal(QStringLiteral("PEO_ID"), QStringLiteral("O campo cliente é inválido")));
        return;
    }
    showStep(step);
    // After a search the focus goes back to the edit that was searched, whatever field showStep
    // chose.
    if (!step.ok() && searched)
        FocusControl(searched);
}

// Loads the pre-sale whose number is in the box; ignored while keying, so a sale in progress is
// not replaced. Text that is not a number is passed as 0. After a failed load the grid is not
// filled, and refresh empties it if the counter has nothing to print. The focus stays on the
// number, ready for the next one.
void TFrmPreSale::loadTyped()
{
    const QString typed = edtCodigo->text().trimmed();
    if (typed.isEmpty() || m_counter->Keying())
        return;
    btnPrint->hide();
    if (m_counter->LoadPreSale(typed.toInt())) {
        btnPrint->show();
        fillGrid();
    }
    refresh();
    edtCodigo->setFocus(Qt::OtherFocusReason);
}

void TFrmPreSale::codeEntered()
{
    const QString code = dbeCodigoProduto->text().trimmed();
    if (code.isEmpty() || !m_counter->Screen().itemPanelEnabled)
        return;
    const OutcomeWith<PreSaleEntry> step = m_counter->EnterCode(code);
    // A weighed item is not finished yet: its data is shown, the scale is started, and
    // weighingFinished later takes the step to its end.
    if (step.value.needsWeighing) {
        refreshItem();
        startWeighing();
        return;
    }
    afterItemStep(step);
}

// Handles Enter in the quantity or price box. Typed values go into the item first, because
// refreshItem would otherwise replace them with the old ones. With the price open, the first Enter
// moves from quantity to price and the second posts the item; with it closed, the first Enter
// posts.
void TFrmPreSale::quantityEntered()
{
    ClientDataSet* items = m_sale->cdsItemOrderSale;
    if (items->State() == DataSetState::Browse)
        return;
    const std::optional<Money> q = ParseAmount(dbeQuantidy->text());
    // Text that is not an amount is passed over, and the item keeps the value it had.
    if (q)
        items->FieldByName(QStringLiteral("IOS_QUANTIDY"))->setAsMoney(*q);
    // A closed price box is not read back, so its text, shown with three decimals, does not
    // replace a price the clerk could not change.
    if (dbcValueUnit->isEnabled()) {
        if (const std::optional<Money> unit = ParseAmount(dbcValueUnit->text()))
            items->FieldByName(QStringLiteral("IOS_VALUEUNIT"))->setAsMoney(*unit);
    }
    if (focusWidget() == dbeQuantidy && dbcValueUnit->isEnabled()) {
        refreshItem();
        dbcValueUnit->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The code comes next, whatever the price's post said.
    const Outcome posted = m_counter->PriceLeft();
    OutcomeWith<PreSaleEntry> step{posted, PreSaleEntry{true, false, posted.ok()}};
    if (posted.ok())
        step.field = kPreSaleCodeField;
    afterItemStep(step);
    // Needed when the post was refused: showStep may then have left the focus on the field the
    // refusal names.
    focusField(kPreSaleCodeField);
}

// Common end of the code, quantity and weighing steps. The code box is cleared as soon as the item
// is posted, because btnPostClick takes a code left there as an item still pending.
void TFrmPreSale::afterItemStep(const OutcomeWith<PreSaleEntry>& step)
{
    if (step.value.posted) {
        dbeCodigoProduto->clear();
        appendPostedRow();
    }
    showStep(step);
}

// Starts reading the scale without blocking the window; progress moves the bar and the end arrives
// in weighingFinished. A reading still running is left alone, while a finished one is replaced by
// a new task.
void TFrmPreSale::startWeighing()
{
    if (m_weighing && m_weighing->isRunning())
        return;
    // A shorter plan for the screen's own weighing would be the shop's choice; the
    // defaults give a settling scale its time.
    m_weighing = std::make_unique<ScaleReadTask>(m_counter->Scale());
    // Shows an empty bar until the first progress signal brings the real number of attempts. A
    // range of 0 to 0 would turn it into Qt's moving busy bar.
    pbScale->setRange(0, 1);
    pbScale->setValue(0);
    lblScale->setText(QStringLiteral("Lendo a balança..."));
    pnScale->show();
    // The item must not change while its weight is on the way. refresh keeps the panel disabled
    // for as long as the task runs.
    pnItem->setEnabled(false);
    connect(m_weighing.get(), &ScaleReadTask::progress, this, [this](int attempt, int attempts, const QString& text) {
        pbScale->setRange(0, attempts);
        pbScale->setValue(attempt);
        lblScale->setText(text);
    });
    // Connected before start(), so even a reading that ends at once is not missed.
    connect(m_weighing.get(), &ScaleReadTask::finished, this,
            Guarded(this, QStringLiteral("ScaleRead"), [this] { weighingFinished(); }));
    m_weighing->start();
    btnCancelScale->setFocus(Qt::OtherFocusReason);
}

// Passes the result to the counter whether the reading succeeded, failed or was cancelled. The
// task is not destroyed here, because this can run inside its own finished signal; the next
// reading or the destructor replaces or frees it.
void TFrmPreSale::weighingFinished()
{
    const ScaleWeighResult result = m_weighing->result();
    pnScale->hide();
    pnItem->setEnabled(true);
    afterItemStep(m_counter->WeighingDone(result));
}

void TFrmPreSale::deleteItem()
{
    if (!m_counter->Keying() || btnInsert->isEnabled())
        return;
    const int row = dbgProdutos->currentRow();
    QTableWidgetItem* cell = row >= 0 ? dbgProdutos->item(row, 0) : nullptr;
    // The grid's current row counts only while the grid has the focus. F7 pressed in the code box
    // therefore sends 0, not the key of a row that merely stayed selected, and the counter decides
    // what that means.
    const int item = cell && !cell->text().isEmpty() && focusWidget() == dbgProdutos ? cell->data(kItemKeyRole).toInt() : 0;
    const Outcome step = AnswerQuestions(
        this, [this, item](const Confirmations& answers) { return m_counter->DeleteItem(item, answers); });
    // The grid is built again from the counter, rather than losing one row, so the places in the
    // "Item" column match the counter's.
    if (step.ok())
        fillGrid();
    showStep(step);
}

// Opens the exchange form with or without a pre-sale in progress. Only when one is being keyed,
// both before and after the dialog, does the voucher go to the counter; otherwise the exchange
// stands by itself.
void TFrmPreSale::exchange()
{
    TradeVoucher trade(*m_sale, *m_buy, CurrentSession().user().id);
    const bool keying = m_counter->Keying();
    if (keying)
        trade.ForPreSale();
    TFrmTradeOf form(trade, this);
    if (form.exec() == QDialog::Accepted && keying && m_counter->Keying()) {
        m_counter->VoucherMade(trade.ExchangeId(), trade.ExchangeValue());
        refresh();
        focusField(kPreSaleCodeField);
    }
    // The print dataset is closed whether the form was accepted or not.
    if (m_sale->cdsPrintTrade->Active())
        m_sale->cdsPrintTrade->Close();
}

// Prints the loaded pre-sale again by the number in the box. A success is silent; only a failure
// is shown.
void TFrmPreSale::reprint()
{
    if (!m_counter->Screen().printVisible || m_counter->Keying())
        return;
    const Outcome printed = ReprintPreSale(*m_counter, edtCodigo->text().trimmed().toInt(), {});
    fillGrid();
    refresh();
    if (printed.failed())
        ShowOutcome(this, printed);
}

void TFrmPreSale::exportPreSale()
{
    if (!m_sale->cdsOrderSale->Active() || m_sale->cdsOrderSale->IsEmpty())
        return;
    OfferPreSaleMail(this, *m_sale);
}

// Coupons need a saved pre-sale, so nothing happens while keying. The check runs before the
// participant is asked for, which spares the clerk typing data that could not be used.
void TFrmPreSale::promotion()
{
    if (m_counter->Keying() || !ShowOutcome(this, CanPrintPromotionCoupons(*m_counter)))
        return;
    TFrmPromotion dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const Outcome printed = PrintPromotionCoupons(*m_counter, dialog.participant(), dialog.telephone());
    refresh();
    ShowOutcome(this, printed);
}

// Closes a command through the same payment dialog as a save, but for an already loaded pre-sale,
// with the total worked out afresh by the counter. setCommandClosing must come before exec().
// Leaving the dialog only redraws the window.
void TFrmPreSale::finalizeCommand()
{
    if (m_counter->Keying() ||
        !RunConfirmed(this, [this](const Confirmations& answers) { return CanCloseCommand(*m_counter, answers); }).ok())
        return;
    PreSalePayment payment(*m_sale);
    payment.SaleTotal = m_counter->Totalize().total;
    payment.CustomerName = m_sale->cdsOrderSale->FieldByName(QStringLiteral("PEO_NAME"))->asString();
    TFrmPreSalePayment dialog(payment, *m_sale, this);
    dialog.setCommandClosing();
    if (dialog.exec() != QDialog::Accepted) {
        refresh();
        return;
    }
    const Outcome closed = CloseCommand(*m_counter, payment);
    if (closed.ok())
        fillGrid();
    refresh();
    ShowOutcome(this, closed);
}

// Shows the item just posted without rebuilding the grid. With keys 1, 2 and 3 on screen, posting
// key 2 rewrites the second row, while key 4 adds a fourth, so a changed item is not listed twice.
// A key of 0 means there is no row to show.
void TFrmPreSale::appendPostedRow()
{
    const PreSaleGridRow r = m_counter->GridRow(m_counter->PostedRow());
    if (r.item == 0)
        return;
    int row = -1;
    for (int i = 0; i < dbgProdutos->rowCount(); ++i)
        if (dbgProdutos->item(i, 0) && dbgProdutos->item(i, 0)->data(kItemKeyRole).toInt() == r.item)
            row = i;
    if (row < 0) {
        row = dbgProdutos->rowCount();
        dbgProdutos->insertRow(row);
    }
    setGridRow(row, r);
}

// Writes the six cells in the order of the headers set in the constructor. The table owns its
// cells and deletes those that setItem replaces, so a row can be rewritten freely.
void TFrmPreSale::setGridRow(int row, const PreSaleGridRow& r)
{
    const QString cells[] = {QString::number(r.number), r.code, r.description, r.quantity, r.unitPrice, r.total};
    for (int c = 0; c < 6; ++c)
        dbgProdutos->setItem(row, c, new QTableWidgetItem(cells[c]));
    // F7 finds the item by its key, whatever place the grid shows.
    dbgProdutos->item(row, 0)->setData(kItemKeyRole, r.item);
}

void TFrmPreSale::fillGrid()
{
    const QList<PreSaleGridRow> rows = m_counter->GridRows();
    // Dropping the rows this way keeps the headers and column widths.
    dbgProdutos->setRowCount(0);
    for (const PreSaleGridRow& r : rows) {
        const int row = dbgProdutos->rowCount();
        dbgProdutos->insertRow(row);
        setGridRow(row, r);
    }
}

// Copies the current item to the quantity, price and total boxes, or blanks them when there is
// none. Typed text is overwritten, so anything to be kept must already be in the dataset.
void TFrmPreSale::refreshItem()
{
    ClientDataSet* items = m_sale->cdsItemOrderSale;
    const bool current = items->Active() && !items->IsEmpty();
    const auto money = [&](const char* n) {
        return current ? FieldMoney(items->FieldByName(QString::fromLatin1(n))) : Money();
    };
    dbeQuantidy->setText(current ? number(money("IOS_QUANTIDY"), 3) : QString());
    dbcValueUnit->setText(current ? number(money("IOS_VALUEUNIT"), 3) : QString());
    dbeTotItem->setText(current ? number(money("VALUETOTITEM")) : QString());
}

void TFrmPreSale::showTotals()
{
    const PreSaleTotals t = m_counter->Totals();
    // While keying, the boxes show amounts even before there is anything to add up; with no
    // pre-sale at all they are blank rather than zero. The header fields are read only when this
    // holds, so they are not looked up in a closed dataset.
    const bool any = m_sale->cdsOrderSale->Active() && (m_counter->Keying() || !m_sale->cdsOrderSale->IsEmpty());
    edtTotalDescto->setText(any ? number(t.discount) : QString());
    edtTotlProduto->setText(any ? number(t.products) : QString());
    edtQtdeTotal->setText(any ? number(t.quantity) : QString());
    edtTotalVenda->setText(any ? number(t.total) : QString());
    const auto header = [this](const char* n) { return m_sale->cdsOrderSale->FieldByName(QString::fromLatin1(n)); };
    rcTroco->setText(any ? number(FieldMoney(header("ODS_VLRTROCO"))) : QString());
    dbcVlrTotal->setText(any ? number(FieldMoney(header("ODB_VALUETOTGERAL"))) : QString());
    DBMemo1->setPlainText(any ? header("ODS_OBS")->asString() : QString());
}

// Brings the whole window in line with the counter and can be called at any time. The exception is
// the item grid, which is only emptied here: a caller that changed the items must use fillGrid or
// appendPostedRow.
void TFrmPreSale::refresh()
{
    const PreSaleScreen& screen = m_counter->Screen();
    if (!screen.caption.isEmpty())
        setWindowTitle(screen.caption);
    auto* status = findChild<PanelStatusBar*>(QStringLiteral("stbPreSale"));
    for (int i = 0; i < 3; ++i)
        status->setPanelText(i, screen.status[size_t(i)]);
    pnComand->setText(screen.commandText);
    // The rows go only when nothing is being keyed and nothing is loaded.
    if (!m_counter->Keying() && !screen.printVisible)
        dbgProdutos->setRowCount(0);
    pnItem->setEnabled(screen.itemPanelEnabled && !(m_weighing && m_weighing->isRunning()));
    rbEAN->setChecked(screen.codeByEan);
    // Qt ignores setChecked(false) on the checked button of an exclusive pair, so the change from
    // EAN to code is made by this line and not by the one before.
    rbCodigo->setChecked(!screen.codeByEan);
    dbeQuantidy->setEnabled(screen.quantityEnabled);
    dbcValueUnit->setEnabled(screen.priceEditable);
    btnPrint->setVisible(screen.printVisible && !m_counter->Keying());
    refreshItem();
    // The totals are worked out before showTotals reads them.
    m_counter->Totalize();
    showTotals();
    syncButtons();
}

// There are three states. While keying, only save and cancel are open; with a pre-sale loaded,
// new, search, delete, coupon and closing a command; with an empty window, just new and search.
void TFrmPreSale::syncButtons()
{
    const bool keying = m_counter->Keying();
    btnInsert->setEnabled(!keying);
    btnPost->setEnabled(keying);
    btnCancel->setEnabled(keying);
    btnSearch->setEnabled(!keying);
    const bool loaded = !keying && m_counter->Screen().printVisible;
    btnDelete->setEnabled(loaded);
    btnPromotion->setEnabled(loaded);
    btnFinalize->setEnabled(loaded);
    pnDados->setEnabled(true);
}

void TFrmPreSale::focusField(const QString& field)
{
    FocusControl(FindFieldControl(this, field));
}

// Ends a step by redrawing, reporting and placing the focus. The redraw comes first because it
// enables and disables controls, and a disabled one cannot take the focus. The second argument
// names the field to use when the outcome names none.
void TFrmPreSale::showStep(const Outcome& step, const QString& otherwise)
{
    refresh();
    // A Done names where keying goes on; anything else is shown, its field focused.
    if (step.ok()) {
        ShowOutcome(this, step);
        focusField(step.field.isEmpty() ? otherwise : step.field);
        return;
    }
    ShowOutcome(this, step);
    if (step.field.isEmpty())
        focusField(otherwise);
}
