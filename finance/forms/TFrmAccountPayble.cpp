/*
 * Runs a search window over payables: filter() gathers the code rows, date ranges, number fields
 * and status choice, and the data module's Search turns them into the dataset behind the grid.
 * Marks live in that dataset while m_selected holds their running total, so both have to change
 * together: toggleCurrent moves the total by one row, cbMarcaClick recounts it, and a new search
 * resets it. Settling, reversing, adjusting and printing need an active, non-empty result. After a
 * settlement, reversal or adjustment the search runs again and the cursor is put back near the row
 * the user was on.
 */
#include "finance/forms/TFrmAccountPayble.h"

#include "finance/PayableSettlement.h"
#include "finance/ReceivableSearch.h"
#include "finance/forms/PayableDialogs.h"
#include "finance/forms/MarkedList.h"
#include "finance/forms/PayableList.h"

#include "core/base/DayLog.h"
#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/forms/GridColumns.h"
#include "core/forms/OutcomeView.h"
#include "core/logonforms/TFrmPasswordSup.h"
#include "core/params/SystemParameters.h"
#include "core/search/SearchKinds.h"
#include "core/session/Session.h"
#include "core/sql/SqlRoutines.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataField.h"
#include "platform/db/DbConnection.h"
#include "platform/textprint/TextPrintPreview.h"
#include "platform/ui/CodeField.h"
#include "platform/ui/DBDateEdit.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBRadioGroup.h"
#include "platform/ui/DataSource.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QVBoxLayout>

using finance::PayableField;
using finance::PayableMode;

using finance::WaitCursor;
using finance::ForEachRow;
using finance::IsMarked;
using finance::ToggleMark;
using finance::MarkAll;
using finance::ChooseGridColumns;
using finance::CheckDateWhenLeft;

namespace {

// FormShow applies the saved column layout under this name and Colunas1Click lets the user choose
// it under the same name, so the two must keep sharing it.
const QString kGridName = QStringLiteral("GRIDPAYBLE");
// Shown when a run ends with neither a settled row nor a failure, which includes a cancelled
// dialog or a declined confirmation.
const QString kNothingSettled = QStringLiteral("Nenhum a registro baixado");

// Asked from the session at each call instead of being stored, so the lookup lambdas use the
// connection in force when they run, not the one present at construction.
DbConnection& connection()
{
    return CurrentSession().connection();
}

// Blank or non-numeric text gives 0, as toInt does on failure: " 12 " becomes 12 and "abc" becomes
// 0. btnSeachClick relies on this to refuse a company that was not filled in.
int number(const QLineEdit* e)
{
    return e->text().trimmed().toInt();
}

} // namespace

// Builds the controls in dependency order: the data module comes first because the data source
// takes its dataset, the grid before the signals that use it, and the totals bar before
// showSelected writes to it.
TFrmAccountPayble::TFrmAccountPayble(QWidget* parent)
    : TFrmPadrao(parent)
    , m_dm(std::make_unique<TDMAccPayble>(connection(), CurrentSession().user().id))
    , m_source(new DataSource(this, m_dm->cdsSearchAccPayable))
    , m_lookups(this)
{
    setObjectName(QStringLiteral("FrmAccountPayble"));
    setWindowTitle(QStringLiteral("Contas a Pagar"));
    auto* grid = new QGridLayout;
    // Returns a reference to the stored row. The occ row is still used after the bank row has been
    // added, so the references that add returns have to survive later adds.
    const auto lookup = [&](const CodeRowNames& names, int row, std::function<QString(const QString&)> how,
                            const QString& invalid = QString(), const SearchFilters& filters = {}) -> CodeRow& {
        return m_lookups.add(pnDados, grid, row, names, std::move(how), invalid, filters);
    };
    // The returned lambda copies the four pointers and outlives the constructor, so the arguments
    // must be string literals or other text with static lifetime. A code that is not a number is
    // looked up as 0.
    const auto plainDescription = [](const char* table, const char* column, const char* key, const char* extra = "") {
        return [=](const QString& code) {
            return Description(connection(), QString::fromLatin1(table), QString::fromLatin1(column), QString::fromLatin1(key),
                               code.toInt(), QString::fromLatin1(extra))
                .trimmed();
        };
    };
    CodeRow& company = lookup({"Empresa", "edtEmpId", "btnIdCompany", "edtDescEmp", "COP_ID", "Consulta Empresa", skCompany}, 0,
                              plainDescription("COMPANY", "COP_NAME", "COP_ID"));
    company.label->setStyleSheet(QStringLiteral("QLabel { color: red; }"));
    edtEmpId = company.code;
    edtDescEmp = company.description;
    CodeRow& supplier = lookup({"Fornecedor", "edtSupId", "btnSupId", "edtSupName", "SUP_ID", "Consulta Fornecedores", skSupplier},
                               1, plainDescription("SUPPLIER", "SUP_NAME", "SUP_ID"));
    edtSupId = supplier.code;
    edtSupName = supplier.description;
    CodeRow& payment =
        lookup({"F de Pagto", "edtCodigoPayId", "btnPayment", "edtPaymentDesc", "PAY_ID", "Consulta Forma de Pagamento", skPayment},
               2, plainDescription("PAYMENT", "PAY_DESCRIPTION", "PAY_ID"));
    edtCodigoPayId = payment.code;
    edtPaymentDesc = payment.description;
    // Only the operation type row passes these filters; the other rows use the default, empty
    // ones.
    SearchFilters typeFilters;
    typeFilters.KeyFilter = QStringLiteral("1,3,5");
    typeFilters.FinanFilter = QStringLiteral("S");
    CodeRow& type = lookup({"Tipo Operação", "edtCodTypeOperation", "btnTypeOperation", "edtTypeOperationDesc", "TPT_ID",
                            "Consulta Tipo de Operação", skTypeOperation},
                           3, plainDescription("TYPEOPERATION", "TPT_DESCRIPTION", "TPT_ID"), QString(), typeFilters);
    edtCodTypeOperation = type.code;
    edtTypeOperationDesc = type.description;
    // The cost centre is checked by the data module's own rule instead of a plain table lookup,
    // and it brings its own message for a code that is not accepted.
    CodeRow& occ = lookup({"Centro Custo", "edtOccId", "btnOccId", "edtOccDesc", "OCC_ID", "Consulta Centro de Custo",
                           skOperationCostCenter},
                          4, [this](const QString& c) { return m_dm->ValidatePayableField(PayableField::CostCentre, c.toInt()); },
                          QStringLiteral("O campo Centro de Custo é inválido"));
    edtOccId = occ.code;
    edtOccDesc = occ.description;
    CodeRow& bank = lookup({"Conta", "edtContBanc", "btnContBanc", "edtDescConta", "BAN_ID", "Consulta Conta", skBankAccount}, 5,
                           plainDescription("BANK", "BAN_AGEN", "BAN_ID"), QStringLiteral("Conta Bancária invalida!"));
    edtContBanc = bank.code;
    edtDescConta = bank.description;
    // As soon as the user types in one of these codes, the old description goes, so it cannot
    // stand beside a different code. textEdited fires for typing only; setText from code leaves
    // the description alone.
    for (CodeRow* r : {&occ, &bank})
        connect(r->code, &QLineEdit::textEdited, r->description, &QLineEdit::clear);

    // The last two parameters are references to pointers, so the call fills in the window's own
    // members. Both edits must exist before CheckDateWhenLeft is given them further down.
    const auto dates = [&](const char* label, const char* start, const char* end, int row, DBDateEdit*& a, DBDateEdit*& b) {
        grid->addWidget(new QLabel(QString::fromUtf8(label), pnDados), row, 6);
        a = new DBDateEdit(pnDados);
        a->setObjectName(QString::fromLatin1(start));
        b = new DBDateEdit(pnDados);
        b->setObjectName(QString::fromLatin1(end));
        grid->addWidget(a, row, 7);
        grid->addWidget(b, row, 8);
    };
    dates(" Entrada / Recepção ", "dtEmitionStart", "dtEmitionEnd", 0, dtEmitionStart, dtEmitionEnd);
    dates(" Vencimento ", "dtVenctoStart", "dtVenctoEnd", 1, dtVenctoStart, dtVenctoEnd);
    dates(" Pagamento ", "dtPgtoStart", "dtPgtoEnd", 2, dtPgtoStart, dtPgtoEnd);
    // These numbers stay text of up to 15 characters; filter() hands them on as typed, without
    // converting them as it does the codes.
    const auto plain = [&](const char* label, const char* name, int row, int column) {
        grid->addWidget(new QLabel(QString::fromUtf8(label), pnDados), row, column);
        auto* e = new QLineEdit(pnDados);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaxLength(15);
        grid->addWidget(e, row, column + 1);
        return e;
    };
    edtNfe = plain("NF-E", "edtNfe", 3, 6);
    edtOrder = plain("Pedido", "edtOrder", 4, 6);
    edtTitulo = plain("Nro Titulo", "edtTitulo", 5, 6);
    rgStatus = new DBRadioGroup(QStringLiteral(" Status "), pnDados);
    rgStatus->setObjectName(QStringLiteral("rgStatus"));
    // The order of the buttons is the numbering of PayableMode: filter() casts the index straight
    // to it, and btnSeachClick picks its caption with the same value. Reordering the items here
    // alone would search for the wrong status.
    rgStatus->setItems({QStringLiteral("À Vencer"), QStringLiteral("Vencido(s)"), QStringLiteral("Pagos")}, 3);
    rgStatus->button(0)->setChecked(true);
    grid->addWidget(rgStatus, 6, 0, 1, 4);

    cbMarca = new QCheckBox(QStringLiteral("Marca Todos"), pnDados);
    cbMarca->setObjectName(QStringLiteral("cbMarca"));
    dbgPayable = new DBGrid(pnDados);
    dbgPayable->setObjectName(QStringLiteral("dbgPayable"));
    dbgPayable->setDataSource(m_source);
    // The grid's own sorting is off because the titleClicked handler below sorts instead, leaving
    // out the mark column.
    dbgPayable->setSortOnTitleClick(false);
    dbgPayable->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Pairs of dataset field and title, in the initial order. Titles contain accents and are read
    // as UTF-8, while the field names are plain Latin-1. X is the mark column and has no title.
    const char* const columns[][2] = {
        {"X", ""}, {"ACP_DATEEMITION", "Lancamento"}, {"ODB_NUMBER", "Pedido"}, {"DVB_NUMBER", "NF-E"},
        {"ACP_NUMBERTIT", "Titulo"}, {"ACP_NUMBERPARC", "Parcela"}, {"SUP_NAME", "Fornecedor"}, {"SUP_FANTASY", "Fantasia"},
        {"ACP_DATEVENCTO", "Vencimento"}, {"PAY_DESCRIPTION", "Forma de Pagto"}, {"ACP_DATEPAYMENT", "Pagamento"},
        {"ACP_DATEREDUCTION", "Baixa"}, {"ACP_VALUE", "Valor Titulo"}, {"ACP_VALUEDOWNLOADED", "Valor Baixado"},
        {"TOTAL", "Total"}, {"PAY_GERBILLET", "Boleto"}, {"USU_LOGIN", "Usuário"}, {"ACP_TYPEDOC", "Tipo Documento"},
    };
    QList<DBGridColumn> gridColumns;
    for (const auto& c : columns) {
        DBGridColumn column;
        column.fieldName = QString::fromLatin1(c[0]);
        column.title = QString::fromUtf8(c[1]);
        if (column.fieldName == QLatin1String("X"))
            column.alignment = Qt::AlignCenter;
        gridColumns << column;
    }
    dbgPayable->setColumns(gridColumns);
    // Lets eventFilter see the grid's key presses before the grid does, which is how the space bar
    // comes to toggle a mark.
    dbgPayable->installEventFilter(this);
    dbgPayable->setContextMenuPolicy(Qt::CustomContextMenu);
    ppGrid = new QMenu(this);
    ppGrid->setObjectName(QStringLiteral("ppGrid"));
    Colunas1 = ppGrid->addAction(QStringLiteral("Definir Colunas"));
    Colunas1->setObjectName(QStringLiteral("Colunas1"));
    connect(dbgPayable, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ppGrid->popup(dbgPayable->viewport()->mapToGlobal(at)); });
    ConnectGuarded(Colunas1, &QAction::triggered, this, &TFrmAccountPayble::Colunas1Click);

    auto* layout = new QVBoxLayout(pnDados);
    layout->addLayout(grid);
    layout->addWidget(cbMarca);
    layout->addWidget(dbgPayable, 1);

    btnSeach = addButton(QStringLiteral("btnSeach"), QStringLiteral("&Pesquisar"));
    btnAdjust = addButton(QStringLiteral("btnAdjust"), QStringLiteral("&Manut. de Titulos"));
    btnClosing = addButton(QStringLiteral("btnClosing"), QStringLiteral("Baixa &Integral"));
    btnImprimir = addButton(QStringLiteral("btnImprimir"), QStringLiteral("&Imprimir"));
    // The inherited status bar gives way to one with several panels: showSelected writes panel 1
    // and btnSeachClick writes panel 2.
    StatusBar1->hide();
    stbTotals = new PanelStatusBar({0, 260, 400}, this);
    stbTotals->setObjectName(QStringLiteral("stbTotals"));
    // The cast is unchecked, so the base window must go on using a QVBoxLayout as its top layout.
    static_cast<QVBoxLayout*>(this->layout())->addWidget(stbTotals);

    ConnectGuarded(btnSeach, &QPushButton::clicked, this, &TFrmAccountPayble::btnSeachClick);
    ConnectGuarded(btnClosing, &QPushButton::clicked, this, &TFrmAccountPayble::btnClosingClick);
    ConnectGuarded(btnAdjust, &QPushButton::clicked, this, &TFrmAccountPayble::btnAdjustClick);
    ConnectGuarded(btnImprimir, &QPushButton::clicked, this, &TFrmAccountPayble::btnImprimirClick);
    ConnectGuarded(cbMarca, &QCheckBox::clicked, this, &TFrmAccountPayble::cbMarcaClick);
    ConnectGuarded(dbgPayable, &QAbstractItemView::doubleClicked, this, &TFrmAccountPayble::toggleCurrent);
    ConnectGuarded(dbgPayable, &DBGrid::titleClicked, this, [this](int column) {
        if (dbgPayable->columnField(column) != QLatin1String("X"))
            SortOnTitleClick(dbgPayable, column);
    });
    // The payment range takes the due range's messages.
    CheckDateWhenLeft(this, dtEmitionStart, "Data Emissão Inicial Inválida");
    CheckDateWhenLeft(this, dtEmitionEnd, "Data Emissão Final Inválida");
    CheckDateWhenLeft(this, dtVenctoStart, "Data Vencimento Inicial Inválida");
    CheckDateWhenLeft(this, dtVenctoEnd, "Data Vencimento Final Inválida");
    CheckDateWhenLeft(this, dtPgtoStart, "Data Vencimento Inicial Inválida");
    CheckDateWhenLeft(this, dtPgtoEnd, "Data Vencimento Final Inválida");
    // Writes the zero total into the panel, so it has a value before the first search.
    showSelected();
    resize(1100, 640);
}

// The data source is a child object, deleted by the QObject base only after m_dm and its dataset
// are gone. Detaching it first keeps it from holding a dangling pointer, and from reacting to the
// Close.
TFrmAccountPayble::~TFrmAccountPayble()
{
    m_source->setDataSet(nullptr);
    m_dm->cdsSearchAccPayable->Close();
}

// Fills in the default company and the user's columns. Without an open connection it stops after
// the base work, since both the parameter and the column layout are read from the database.
void TFrmAccountPayble::FormShow()
{
    TFrmPadrao::FormShow();
    if (!connection().isOpen())
        return;
    edtEmpId->setText(GetSystemParameter(connection(), QStringLiteral("COMPANY"), QString()));
    // Handles the preset company as if Enter had been pressed in its field. The focus is set
    // afterwards, so the user starts at the first date whatever the lookup did with it.
    if (!edtEmpId->text().trimmed().isEmpty())
        m_lookups.enter(edtEmpId);
    dtEmitionStart->setFocus(Qt::OtherFocusReason);
    ApplyGridColumns(connection(), dbgPayable, kGridName, QString::number(CurrentSession().user().id));
}

// Enter in a code field goes to the lookup, and key is set to 0 so the press counts as used up.
// The keypad modifier is ignored, so both Enter keys work, while Shift+Enter or Ctrl+Enter goes to
// the base window, as does Enter where the lookup does not take it.
void TFrmAccountPayble::FormKeyDown(int& key, Qt::KeyboardModifiers shift)
{
    const bool enter = (key == Qt::Key_Return || key == Qt::Key_Enter) && !(shift & ~Qt::KeypadModifier);
    if (enter && m_lookups.enter(focusWidget())) {
        key = 0;
        return;
    }
    TFrmPadrao::FormKeyDown(key, shift);
}

// Space on the grid toggles the mark of the current row. Returning true keeps the key from the
// grid, which would otherwise handle the same press as well.
bool TFrmAccountPayble::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == dbgPayable && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        RunGuarded(this, QStringLiteral("dbgPayableKeyDown"), [this] { toggleCurrent(); });
        return true;
    }
    return TFrmPadrao::eventFilter(watched, event);
}

finance::PayableFilter TFrmAccountPayble::filter() const
{
    finance::PayableFilter f;
    f.companyId = number(edtEmpId);
    // A group with nothing chosen reports a negative index; qMax turns it into 0, the first
    // status, so the cast stays in range.
    f.mode = static_cast<PayableMode>(qMax(0, rgStatus->itemIndex()));
    f.supplierId = number(edtSupId);
    f.paymentId = number(edtCodigoPayId);
    f.operationType = number(edtCodTypeOperation);
    f.costCentre = number(edtOccId);
    f.bankAccount = number(edtContBanc);
    f.orderNumber = edtOrder->text();
    f.invoiceNumber = edtNfe->text();
    f.title = edtTitulo->text();
    f.emissionFrom = dtEmitionStart->value();
    f.emissionTo = dtEmitionEnd->value();
    f.dueFrom = dtVenctoStart->value();
    f.dueTo = dtVenctoEnd->value();
    f.paidFrom = dtPgtoStart->value();
    f.paidTo = dtPgtoEnd->value();
    return f;
}

// Returns true only when the list was really refreshed; btnAdjustClick needs that before it looks
// for a row. A refused company leaves the previous list, marks and total as they were.
bool TFrmAccountPayble::btnSeachClick()
{
    const finance::PayableFilter f = filter();
    if (f.companyId <= 0) {
        MsgWarning(QStringLiteral("O Campo da empresa deve ser preenchido!"));
        FocusControl(edtEmpId);
        return false;
    }
    // New rows come without the old marks, so the box, its caption and the total start over.
    // setChecked does not emit clicked, so cbMarcaClick does not run here.
    cbMarca->setChecked(false);
    cbMarca->setText(QStringLiteral("Marca Todos"));
    m_selected = Money();
    showSelected();
    Outcome searched;
    {
        // The inner block ends the wait cursor as soon as the search returns, before the outcome
        // is handled.
        WaitCursor wait;
        searched = m_dm->Search(f);
    }
    if (!searched.ok()) {
        // Clears the amount of the previous search, which would otherwise look like the result of
        // this one.
        stbTotals->setPanelText(2, QString());
        return false;
    }
    // Indexed by the mode, so the three texts must stay in the order of the status buttons; mode 2
    // gives "Valor Pago(s): ".
    const char* const kinds[] = {"Valor à Vencer: ", "Valor Vencido(s): ", "Valor Pago(s): "};
    stbTotals->setPanelText(2, QString::fromUtf8(kinds[int(f.mode)]) + FormatPanelAmount(m_dm->ListedTotal()));
    const bool empty = m_dm->cdsSearchAccPayable->IsEmpty();
    // Only the caption is set here. Whether a click settles or reverses is decided in
    // btnClosingClick from the module's mode, so a paid search without rows can show "&Baixa"
    // without harm.
    btnClosing->setText(!empty && f.mode == PayableMode::Paid ? QStringLiteral("&Estorno") : QStringLiteral("&Baixa"));
    m_dm->cdsSearchAccPayable->First();
    return true;
}

// The amount is shown without its sign: a total of -150.00 appears as 150.00, while m_selected
// itself keeps the sign.
void TFrmAccountPayble::showSelected()
{
    stbTotals->setPanelText(1, QStringLiteral("Total Marcado(s): ") + FormatPanelAmount(m_selected.abs()));
}

// ToggleMark returns the new state, so the total moves by the current row alone and no rescan is
// needed. Marking 100.00 and 50.00 gives 150.00; clearing the first leaves 50.00.
void TFrmAccountPayble::toggleCurrent()
{
    ClientDataSet& s = *m_dm->cdsSearchAccPayable;
    if (!s.Active() || s.IsEmpty())
        return;
    if (ToggleMark(s))
        m_selected += m_dm->RowAmount();
    else
        m_selected -= m_dm->RowAmount();
    showSelected();
}

// Collects one ACP_ID per marked row in list order, without dropping repeats. An empty list is
// possible, and the settlement calls receive it as it is.
QList<int> TFrmAccountPayble::marked() const
{
    QList<int> ids;
    ClientDataSet& s = *m_dm->cdsSearchAccPayable;
    ForEachRow(s, [&] {
        if (IsMarked(s))
            ids << s.FieldByName(QStringLiteral("ACP_ID"))->asInteger();
    });
    return ids;
}

// Counts from zero instead of adjusting, because after a bulk change it is not known which rows
// were already marked.
void TFrmAccountPayble::recomputeSelected()
{
    m_selected = Money();
    ClientDataSet& s = *m_dm->cdsSearchAccPayable;
    ForEachRow(s, [&] {
        if (IsMarked(s))
            m_selected += m_dm->RowAmount();
    });
    showSelected();
}

// The checkbox has already changed when clicked arrives, so isChecked is the wanted state. With no
// rows the tick is taken back, since nothing was marked.
void TFrmAccountPayble::cbMarcaClick()
{
    ClientDataSet& s = *m_dm->cdsSearchAccPayable;
    if (!s.Active() || s.IsEmpty()) {
        cbMarca->setChecked(false);
        return;
    }
    const bool all = cbMarca->isChecked();
    cbMarca->setText(all ? QStringLiteral("Desmarcar Todos") : QStringLiteral("Marcar Todos"));
    MarkAll(s, all);
    recomputeSelected();
}

// Fewer rows may be left after a settlement, so the position is cut to the last one: row 12 of a
// list that now has 9 becomes row 9. An empty list is left alone.
void TFrmAccountPayble::restoreRow(int recNo)
{
    ClientDataSet& s = *m_dm->cdsSearchAccPayable;
    if (s.Active() && !s.IsEmpty())
        s.SetRecNo(qMin(recNo, s.RecordCount()));
}

// Settles or reverses the marked rows according to the mode of the last search, not the radio
// group, which the user may have changed since without searching again.
void TFrmAccountPayble::btnClosingClick()
{
    ClientDataSet& s = *m_dm->cdsSearchAccPayable;
    if (!s.Active() || s.IsEmpty())
        return;
    const int recNo = s.RecNo();
    // Starting from "nothing to do" with an empty report means that each cancelled step below
    // falls through to the warning at the end.
    OutcomeWith<finance::PayableRunReport> result{Outcome::NothingToDo()};
    if (m_dm->Mode() != PayableMode::Paid) {
        if (MsgConfirm(QStringLiteral("Confirma a baixa do(s) registro(s) selecionado(s) ?"))) {
            // The dialog is given the note of the current row, whichever rows are marked. The
            // marked ids are collected only once it has been accepted.
            TFrmBaixaAccountPayable dialog(connection(), s.FieldByName(QStringLiteral("ACP_NOTE"))->asString(), this);
            if (dialog.exec() == QDialog::Accepted) {
                WaitCursor wait;
                result = finance::SettlePayables(connection(), marked(), dialog.Input(), CurrentSession().user().id);
            }
        }
    } else if (AskSupervisorPassword(this, connection(), CurrentSession().user().login)
               && MsgConfirm(QStringLiteral("Confirma o estorno do(s) registro(s) selecionado(s) ?"))) {
        WaitCursor wait;
        result = finance::ReversePayables(connection(), marked());
    }
    // Puts the cursor back even when nothing was changed and no new search follows.
    restoreRow(recNo);
    // Failures count as well as successes: part of the run may have gone through, so the outcome
    // is shown first and the list is then read again.
    if (result.value.done > 0 || !result.value.failures.isEmpty()) {
        if (!result.ok())
            ShowOutcome(this, result);
        btnSeachClick();
        // Needed a second time because the search ends on the first row.
        restoreRow(recNo);
    } else {
        MsgWarning(kNothingSettled);
    }
}

void TFrmAccountPayble::btnAdjustClick()
{
    ClientDataSet& s = *m_dm->cdsSearchAccPayable;
    if (!s.Active() || s.IsEmpty())
        return;
    // The row being adjusted joins the marks and their total; a row already marked is left so, as
    // toggling would clear it.
    if (!IsMarked(s))
        toggleCurrent();
    // Both values are copied before the dialog opens, because the search that follows replaces the
    // rows they come from. Together they identify the instalment to return to.
    const int id = s.FieldByName(QStringLiteral("ACP_ID"))->asInteger();
    const int instalment = s.FieldByName(QStringLiteral("ACP_NUMBERPARC"))->asInteger();
    TFrmDriveTitlesBuy dialog(*m_dm, id, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (btnSeachClick())
        s.Locate(QStringLiteral("ACP_ID;ACP_NUMBERPARC"), QVariantList{id, instalment});
}

void TFrmAccountPayble::btnImprimirClick()
{
    const ClientDataSet& s = *m_dm->cdsSearchAccPayable;
    if (!s.Active() || s.IsEmpty())
        return;
    // The rows and the layout are both built for the mode of the last search, so changing the
    // status button without searching does not alter the printout.
    PreviewTextDocument(finance::PayableListDocument(finance::PayableListRows(s, m_dm->Mode()), m_dm->Mode()), this);
}

void TFrmAccountPayble::Colunas1Click()
{
    ChooseGridColumns(this, connection(), dbgPayable, kGridName);
}
