/*
 * Runs a stock count from one window: products are scanned into the open count on the first tab,
 * and the counted quantities of a period are searched and sent to the inventory from the second.
 * TDmConference holds the loaded count and does the database work, while m_items and m_history are
 * the lists behind the two grids. Grid rows carry their index into those lists, so a list and its
 * grid must be refilled together. A scan sets m_currentItem, btnGravarClick adds the quantity to
 * that item, and clearProduct readies the window for the next code.
 */
#include "stock/forms/TFrmConferenceStock.h"

#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/forms/OutcomeView.h"
#include "core/helpers/TextLayout.h"
#include "core/logonforms/TFrmPasswordSup.h"
#include "core/search/SearchKinds.h"
#include "core/searchforms/TFrmSearch.h"
#include "core/session/Session.h"
#include "platform/ui/CodeField.h"
#include "platform/ui/DBDateEdit.h"
#include "platform/ui/ProgramLocale.h"
#include "platform/report/widgets/ReportPreview.h"
#include "stock/ConferenceReport.h"
#include "stock/StockAdjustment.h"
#include "stock/forms/StockFormHelpers.h"
#include "stock/forms/StockGrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Pads to five digits and never cuts: 42 gives 00042 and 123456 stays whole. The grids sort these
// cells as text, so equal widths keep keys up to 99999 in numeric order.
QString code(int key)
{
    return QString::number(key).rightJustified(5, QLatin1Char('0'));
}

// The marked rows of a grid, as the indexes its first cells keep.
QList<int> markedRows(const QTableWidget* g)
{
    // The result follows the rows as they are sorted on screen, not the list. If list entries 0,
    // 1, 2 are shown as 2, 0, 1 and the first two rows are marked, this returns 2 and 0.
    QList<int> out;
    for (int r = 0; r < g->rowCount(); ++r)
        if (g->item(r, 0) && g->item(r, 0)->text() == QLatin1String("X"))
            out << g->item(r, 0)->data(Qt::UserRole).toInt();
    return out;
}

} // namespace

// Builds the controls first and connects the signals afterwards, so the values set while building
// run no handler. Data is loaded later, in FormShow.
TFrmConferenceStock::TFrmConferenceStock(QWidget* parent)
    : TFrmPadrao(parent)
    , m_dm(std::make_unique<TDmConference>(CurrentSession().connection()))
{
    setObjectName(QStringLiteral("FrmConferenceStock"));
    setWindowTitle(QStringLiteral("Conferência Estoque"));
    resize(1000, 680);

    auto* layout = new QVBoxLayout(pnDados);
    auto* top = new QGridLayout;
    const auto label = [this, top](const char* text, int row, int col) {
        top->addWidget(new QLabel(QString::fromUtf8(text), pnDados), row, col);
    };
    const auto readOnly = [this](const char* name) {
        auto* e = new QLineEdit(pnDados);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
        return e;
    };
    label("Empresa", 0, 0);
    edtEmpId = new QLineEdit(pnDados);
    edtEmpId->setObjectName(QStringLiteral("edtEmpId"));
    // Nine digits keep the code within an int, which companyId() and CompanyName both convert it
    // to.
    edtEmpId->setMaxLength(9);
    top->addWidget(edtEmpId, 0, 1);
    btnIdCompany = new BitButton(QStringLiteral("..."), pnDados);
    btnIdCompany->setObjectName(QStringLiteral("btnIdCompany"));
    top->addWidget(btnIdCompany, 0, 2);
    edtDescEmp = readOnly("edtDescEmp");
    top->addWidget(edtDescEmp, 0, 3, 1, 3);
    label("Produto", 1, 0);
    edtCodigo = new QLineEdit(pnDados);
    edtCodigo->setObjectName(QStringLiteral("edtCodigo"));
    edtCodigo->setMaxLength(14);
    MakeUpperCase(edtCodigo);
    top->addWidget(edtCodigo, 1, 1);
    btnSearchProduct = new BitButton(QStringLiteral("..."), pnDados);
    btnSearchProduct->setObjectName(QStringLiteral("btnSearchProduct"));
    top->addWidget(btnSearchProduct, 1, 2);
    edtDescProduct = readOnly("edtDescProduct");
    top->addWidget(edtDescProduct, 1, 3, 1, 3);
    label("Qtde", 2, 0);
    rcQtde = new QLineEdit(pnDados);
    rcQtde->setObjectName(QStringLiteral("rcQtde"));
    top->addWidget(rcQtde, 2, 1);
    cbEan = new QCheckBox(QStringLiteral("EAN"), pnDados);
    cbEan->setObjectName(QStringLiteral("cbEan"));
    // Ticked, the code typed is taken as a bar code; unticked, as a product key. searchProduct
    // unticks it because the dialog returns a key.
    cbEan->setChecked(true);
    top->addWidget(cbEan, 2, 2);
    cbDigitaQtde = new QCheckBox(QStringLiteral("Digita Qtde"), pnDados);
    cbDigitaQtde->setObjectName(QStringLiteral("cbDigitaQtde"));
    top->addWidget(cbDigitaQtde, 2, 3);
    btnGravar = new BitButton(QStringLiteral("&Gravar"), pnDados);
    btnGravar->setObjectName(QStringLiteral("btnGravar"));
    top->addWidget(btnGravar, 2, 4);
    pnStatus = new QFrame(pnDados);
    pnStatus->setObjectName(QStringLiteral("pnStatus"));
    pnStatus->setFrameShape(QFrame::StyledPanel);
    auto* status = new QVBoxLayout(pnStatus);
    lblConferencia = new QLabel(pnStatus);
    lblConferencia->setObjectName(QStringLiteral("lblConferencia"));
    lblData = new QLabel(pnStatus);
    lblData->setObjectName(QStringLiteral("lblData"));
    status->addWidget(lblConferencia);
    status->addWidget(lblData);
    top->addWidget(pnStatus, 0, 6, 3, 1);
    for (QLineEdit* e : {edtEmpId, edtCodigo, rcQtde})
        e->setMaximumWidth(150);
    top->setColumnStretch(3, 1);
    layout->addLayout(top);

    pgcConference = new QTabWidget(pnDados);
    pgcConference->setObjectName(QStringLiteral("pgcConference"));
    auto* progress = new QWidget(pgcConference);
    progress->setObjectName(QStringLiteral("tbsAndamento"));
    auto* progressLayout = new QVBoxLayout(progress);
    // The untitled first column holds the mark. The titles must stay in the order of the cells
    // that showItems passes, as must the column numbers it right-aligns.
    dbgConference = NewStockGrid(progress, "dbgConference",
                         {"", "Código", "EAN", "Descrição", "Qtde", "Estoque Atual", "Último Mov.", "Inventário"});
    dbgConference->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    progressLayout->addWidget(dbgConference);
    pgcConference->addTab(progress, QStringLiteral("Andamento"));

    auto* history = new QWidget(pgcConference);
    history->setObjectName(QStringLiteral("tbsHistorico"));
    auto* historyLayout = new QVBoxLayout(history);
    auto* filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("Data"), history));
    dtInicio = new DBDateEdit(history);
    dtInicio->setObjectName(QStringLiteral("dtInicio"));
    dtInicio->setProperty("field", QStringLiteral("START_DATE"));
    filters->addWidget(dtInicio);
    filters->addWidget(new QLabel(QStringLiteral("à"), history));
    dtFim = new DBDateEdit(history);
    dtFim->setObjectName(QStringLiteral("dtFim"));
    dtFim->setProperty("field", QStringLiteral("END_DATE"));
    filters->addWidget(dtFim);
    filters->addWidget(new QLabel(QStringLiteral("Produto"), history));
    edtCodProdHist = new QLineEdit(history);
    edtCodProdHist->setObjectName(QStringLiteral("edtCodProdHist"));
    filters->addWidget(edtCodProdHist);
    btnSearchProdHist = new BitButton(QStringLiteral("..."), history);
    btnSearchProdHist->setObjectName(QStringLiteral("btnSearchProdHist"));
    filters->addWidget(btnSearchProdHist);
    edtDescProdHist = new QLineEdit(history);
    edtDescProdHist->setObjectName(QStringLiteral("edtDescProdHist"));
    edtDescProdHist->setReadOnly(true);
    edtDescProdHist->setFocusPolicy(Qt::NoFocus);
    filters->addWidget(edtDescProdHist, 1);
    btnPesquisar = new BitButton(QStringLiteral("&Pesquisar"), history);
    btnPesquisar->setObjectName(QStringLiteral("btnPesquisar"));
    filters->addWidget(btnPesquisar);
    cbMarcaTodos = new QCheckBox(QStringLiteral("Marca Todos"), history);
    cbMarcaTodos->setObjectName(QStringLiteral("cbMarcaTodos"));
    filters->addWidget(cbMarcaTodos);
    historyLayout->addLayout(filters);
    // Same arrangement as the count's grid, with the mark in column 0; btnPesquisarClick fills the
    // cells in this order.
    dbgHistorico = NewStockGrid(history, "dbgHistorico", {" X", "Código", "EAN", "Descrição", "Qtde"});
    dbgHistorico->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    historyLayout->addWidget(dbgHistorico, 1);
    auto* totals = new QHBoxLayout;
    lblItens = new QLabel(history);
    lblItens->setObjectName(QStringLiteral("lblItens"));
    lblTotal = new QLabel(history);
    lblTotal->setObjectName(QStringLiteral("lblTotal"));
    totals->addStretch(1);
    totals->addWidget(lblItens);
    totals->addWidget(lblTotal);
    historyLayout->addLayout(totals);
    pgcConference->addTab(history, QStringLiteral("Histórico"));
    layout->addWidget(pgcConference, 1);

    const auto button = [this](const char* name, const char* caption) {
        return addButton(QString::fromLatin1(name), QString::fromUtf8(caption));
    };
    btnConferencia = button("btnConferencia", "Abrir Con&ferência");
    btnVisualizar = button("btnVisualizar", "&Visualizar");
    btnAtualizar = button("btnAtualizar", "&Atualizar Inventário");
    btnRetirar = button("btnRetirar", "&Retirar Inventário");

    // Cell editing is off in these grids, so a double click on any column is free to switch the
    // row's mark.
    for (QTableWidget* g : {dbgConference, dbgHistorico})
        ConnectGuarded(g, &QTableWidget::cellDoubleClicked, this, [this, g](int row, int) { toggle(g, row); });
    InstallCodeField(edtEmpId, Guarded(this, QStringLiteral("edtEmpId"), [this] {
                         const QVariantMap row = RunSearchDialog(this, QStringLiteral("Consulta Empresa"), skCompany);
                         if (!row.isEmpty()) {
                             edtEmpId->setText(row.value(QStringLiteral("Codigo")).toString());
                             edtEmpIdReturn();
                         }
                     }));
    // Only an emptied code clears the name at once; a changed code is looked up on Enter, which
    // avoids a query for each key pressed.
    ConnectGuarded(edtEmpId, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.isEmpty())
            edtDescEmp->clear();
    });
    ConnectGuarded(btnConferencia, &QPushButton::clicked, this, &TFrmConferenceStock::btnConferenciaClick);
    ConnectGuarded(btnGravar, &QPushButton::clicked, this, &TFrmConferenceStock::btnGravarClick);
    ConnectGuarded(btnPesquisar, &QPushButton::clicked, this, &TFrmConferenceStock::btnPesquisarClick);
    ConnectGuarded(btnAtualizar, &QPushButton::clicked, this, &TFrmConferenceStock::btnAtualizarClick);
    ConnectGuarded(btnRetirar, &QPushButton::clicked, this, &TFrmConferenceStock::btnRetirarClick);
    ConnectGuarded(btnVisualizar, &QPushButton::clicked, this, &TFrmConferenceStock::btnVisualizarClick);
    ConnectGuarded(btnSearchProduct, &QPushButton::clicked, this, [this] { searchProduct(edtCodigo, cbEan); });
    // The history's product field has no EAN box to untick, hence the null.
    ConnectGuarded(btnSearchProdHist, &QPushButton::clicked, this, [this] { searchProduct(edtCodProdHist, nullptr); });
    ConnectGuarded(btnIdCompany, &QPushButton::clicked, this, [this] {
        const QVariantMap row = RunSearchDialog(this, QStringLiteral("Consulta Empresa"), skCompany);
        if (!row.isEmpty()) {
            edtEmpId->setText(row.value(QStringLiteral("Codigo")).toString());
            edtEmpIdReturn();
        }
    });
    ConnectGuarded(cbMarcaTodos, &QCheckBox::toggled, this, [this](bool) {
        for (int r = 0; r < dbgHistorico->rowCount(); ++r)
            toggle(dbgHistorico, r);
    });
    // Page 1 is the history tab, whose marked rows are what the inventory update works on.
    ConnectGuarded(pgcConference, &QTabWidget::currentChanged, this,
                   [this](int page) { btnAtualizar->setEnabled(page == 1); });

    pgcConference->setCurrentIndex(0);
    // The first tab is already current, so setCurrentIndex(0) changes nothing and currentChanged
    // does not fire; the button's starting state has to be set by hand.
    btnAtualizar->setEnabled(false);
    pnStatus->setVisible(false);
}

TFrmConferenceStock::~TFrmConferenceStock() = default;

void TFrmConferenceStock::FormShow()
{
    TFrmPadrao::FormShow();
    // The set-up runs once, so showing the window again keeps what was typed. With a closed
    // connection m_shown stays false, and a later show can still do the set-up.
    if (m_shown || !m_dm->Connection().isOpen())
        return;
    m_shown = true;
    // The shop's company, or the company of the count left open.
    edtEmpId->setText(StockCountCompany(m_dm->Connection()));
    // A count left open wins over the shop's default company. The call also loads the batch into
    // the module, which showConference reads below.
    if (m_dm->LoadOpenConference())
        edtEmpId->setText(QString::number(m_dm->Conference()->companyId));
    edtEmpIdReturn();
    showConference();
    // An empty name means the company code was not resolved, and the focus is then not moved on to
    // the product.
    if (!edtDescEmp->text().isEmpty())
        edtCodigo->setFocus(Qt::OtherFocusReason);
}

// While a count is loaded its own company counts, whatever the field says. Otherwise the typed
// code is used, and empty or non-numeric text gives 0.
int TFrmConferenceStock::companyId() const
{
    return m_dm->Conference() ? m_dm->Conference()->companyId : edtEmpId->text().trimmed().toInt();
}

void TFrmConferenceStock::edtEmpIdReturn()
{
    // Fills in the display name only; OpenConference is given the typed code. Empty text, or text
    // that is not a number, leaves the name empty.
    edtDescEmp->setText(CompanyName(m_dm->Connection(), edtEmpId->text()));
}

// A key used up here is set to 0, which the caller sees through the reference, and the method
// returns before the base handler. Enter on the company is the exception: it looks up the name and
// still goes on to TFrmPadrao.
void TFrmConferenceStock::FormKeyDown(int& key, Qt::KeyboardModifiers shift)
{
    QWidget* focus = QApplication::focusWidget();
    if (key == Qt::Key_F9 && (focus == edtCodigo || focus == edtCodProdHist)) {
        key = 0;
        // The cast holds because the focus widget was just compared with these two line edits.
        // Only the scan field passes the EAN box.
        searchProduct(static_cast<QLineEdit*>(focus), focus == edtCodigo ? cbEan : nullptr);
        return;
    }
    if (key == Qt::Key_Space && (focus == dbgConference || focus == dbgHistorico)) {
        auto* g = static_cast<QTableWidget*>(focus);
        // currentRow() is -1 when the grid has no current cell, for instance while it is empty.
        if (g->currentRow() >= 0)
            toggle(g, g->currentRow());
        key = 0;
        return;
    }
    if (IsEnterKey(key)) {
        if (focus == edtCodigo) {
            key = 0;
            edtCodigoReturn();
            return;
        }
        if (focus == rcQtde) {
            key = 0;
            // Saves only when a code and a description are shown. Enter on a quantity typed before
            // the scan is swallowed, and the text waits in the field for edtCodigoReturn to hand
            // to Scan.
            if (!edtCodigo->text().trimmed().isEmpty() && !edtDescProduct->text().isEmpty())
                btnGravarClick();
            return;
        }
        if (focus == edtCodProdHist) {
            key = 0;
            edtCodProdHistReturn();
            return;
        }
        if (focus == edtEmpId)
            edtEmpIdReturn();
    }
    TFrmPadrao::FormKeyDown(key, shift);
}

// Redraws everything that depends on the loaded batch, so it has to follow each open, close or
// reload. The caption tests the same Conference() as btnConferenciaClick, which keeps the button's
// text in step with what a click does.
void TFrmConferenceStock::showConference()
{
    const std::optional<CountBatch>& batch = m_dm->Conference();
    btnConferencia->setText(batch ? QStringLiteral("Fechar Con&ferência") : QStringLiteral("Abrir Con&ferência"));
    pnStatus->setVisible(batch.has_value());
    lblConferencia->setText(batch ? QStringLiteral("Conferência: ") + code(batch->id) : QString());
    lblData->setText(batch ? batch->date.toString(QStringLiteral("dd/MM/yyyy")) : QString());
    showItems();
}

void TFrmConferenceStock::showItems()
{
    // The list and the grid are replaced together because the marks lead back into m_items by
    // index. The refill writes an empty first cell in each row, so marks set earlier are gone.
    m_items = m_dm->Items();
    // Sorting stays off while the rows are written; otherwise a row could move after one cell and
    // its remaining cells would land in another product's row. Turning it on again sorts by the
    // column last chosen.
    dbgConference->setSortingEnabled(false);
    dbgConference->setRowCount(int(m_items.size()));
    for (int i = 0; i < m_items.size(); ++i) {
        const CountItem& it = m_items[i];
        // Only the status "S" reads SIM; any other, an empty one included, reads NAO. Columns 4
        // and 5 are the counted quantity and the stock.
        FillStockGridRow(dbgConference, i, i,
                {QString(), code(it.productId), it.barcode, it.description, FormatAmount(it.counted, 2),
                 FormatAmount(it.stock, 2), it.lastMove.toString(QStringLiteral("dd/MM/yyyy")),
                 it.status == QLatin1String("S") ? QStringLiteral("SIM") : QStringLiteral("NAO")},
                {4, 5});
    }
    dbgConference->setSortingEnabled(true);
}

void TFrmConferenceStock::toggle(QTableWidget* g, int row)
{
    // The mark exists only as the text of this cell; markedRows later picks the rows whose text is
    // exactly "X". A row without a first cell is left alone.
    QTableWidgetItem* mark = g->item(row, 0);
    if (mark)
        mark->setText(ToggleSelection(mark->text()));
}

void TFrmConferenceStock::clearProduct()
{
    // With 0 here btnGravarClick does nothing, so a second press cannot add the same quantity
    // again before the next scan.
    m_currentItem = 0;
    edtCodigo->clear();
    edtDescProduct->clear();
    rcQtde->clear();
    edtCodigo->setFocus(Qt::OtherFocusReason);
}

void TFrmConferenceStock::searchProduct(QLineEdit* field, QCheckBox* ean)
{
    SearchFilters filters;
    // Uses the open count's company when there is one, so the search is not steered by a different
    // code typed in the field.
    filters.CompanyFilter = QString::number(companyId());
    const QVariantMap row = RunSearchDialog(this, QStringLiteral("Consulta Produto"), skProduct, filters);
    if (row.isEmpty())
        return;
    field->setText(row.value(QStringLiteral("Codigo")).toString());
    // The dialog returned a product key, which Scan would look up as a bar code if the box stayed
    // ticked.
    if (ean)
        ean->setChecked(false);
    // Only the text is filled in. Nothing is scanned or looked up until Enter is pressed in the
    // field.
    field->setFocus(Qt::OtherFocusReason);
}

void TFrmConferenceStock::btnConferenciaClick()
{
    if (!m_dm->Conference()) {
        const SessionUser& user = CurrentSession().user();
        // Qt keeps override cursors on a stack, so this needs exactly one restore. It comes before
        // ShowOutcome, so that a message does not appear under the wait cursor.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const OutcomeWith<CountBatch> opened = m_dm->OpenConference(edtEmpId->text(), user.id, user.login);
        QApplication::restoreOverrideCursor();
        // Runs for success as well as failure. A refusal about COP_ID leads back to the company
        // field; other fields have no control here.
        ShowOutcome(this, opened, [this](const QString& f) -> QWidget* {
            return f == QLatin1String("COP_ID") ? edtEmpId : nullptr;
        });
        if (!opened.ok()) {
            // Another workstation's count may be the one open now.
            m_dm->LoadOpenConference();
            showConference();
            return;
        }
        showConference();
        edtCodigo->setFocus(Qt::OtherFocusReason);
        return;
    }
    // CloseConference called without a confirmation only asks, and RunConfirmed passes the user's
    // answer back to it. The lambda can therefore run twice and must do nothing besides this call.
    // After a successful close no batch is loaded, and showConference empties the window.
    const Outcome closed = RunConfirmed(this, [this](const Confirmations& answers) { return m_dm->CloseConference(answers.any()); });
    if (closed.ok())
        showConference();
}

void TFrmConferenceStock::edtCodigoReturn()
{
    if (!m_dm->Conference() || edtCodigo->text().trimmed().isEmpty())
        return;
    // The quantity is used only if Scan has to add the product. With 5 in the field, a product
    // missing from the count is added with 5, while one already in it ignores the 5 and goes on
    // below with 1.
    const OutcomeWith<CountScan> scan = m_dm->Scan(edtCodigo->text(), cbEan->isChecked(), rcQtde->text());
    if (!scan.ok()) {
        // A refusal is shown as an error message here, while other failures go through
        // ShowOutcome. In both cases the code stays in the field and takes the focus again.
        if (scan.kind == Outcome::Refused)
            MsgError(scan.message);
        else
            ShowOutcome(this, scan);
        edtCodigo->setFocus(Qt::OtherFocusReason);
        return;
    }
    edtDescProduct->setText(scan.value.description);
    // Scan has already stored the quantity of an added product, so this path must not reach
    // btnGravarClick, which would count it a second time.
    if (scan.value.added) {
        showItems();
        clearProduct();
        return;
    }
    m_currentItem = scan.value.itemId;
    // A found product starts at 1, which is what makes one scan count one unit. With "Digita Qtde"
    // ticked the 1 is selected, so typing replaces it, and Enter saves; otherwise it is saved at
    // once.
    rcQtde->setText(QStringLiteral("1"));
    if (cbDigitaQtde->isChecked()) {
        rcQtde->setFocus(Qt::OtherFocusReason);
        rcQtde->selectAll();
        return;
    }
    btnGravarClick();
}

void TFrmConferenceStock::btnGravarClick()
{
    // No product is waiting for a quantity, either because nothing was scanned yet or because the
    // last one was already saved and cleared.
    if (m_currentItem == 0)
        return;
    const Outcome added = m_dm->AddQuantity(m_currentItem, rcQtde->text());
    // On failure m_currentItem and the product stay, so a corrected quantity goes to the same
    // item. Whatever field a refusal names, the quantity is the control to return to.
    if (!ShowOutcome(this, added, [this](const QString&) { return rcQtde; }))
        return;
    showItems();
    clearProduct();
}

void TFrmConferenceStock::btnPesquisarClick()
{
    const OutcomeWith<QList<CountHistoryRow>> found =
        m_dm->History(companyId(), dtInicio->value(), dtFim->value(), edtCodProdHist->text());
    if (!ShowOutcome(this, found, [this](const QString& f) -> QWidget* {
            // A START_DATE refusal can concern either date, so the focus goes to the end date when
            // the start date is valid and to the start date when it is not.
            if (f == QLatin1String("START_DATE"))
                return dtInicio->value().isValid() ? static_cast<QWidget*>(dtFim) : dtInicio;
            return f == QLatin1String("PRD_ID") ? edtCodProdHist : nullptr;
        }))
        return;
    // Replaced only after a successful search, so a refused one leaves the old list and the old
    // grid still matching.
    m_history = found.value;
    Money total;
    // Sorting must be off here for the same reason as in showItems: each row has to stay in place
    // until its last cell is set.
    dbgHistorico->setSortingEnabled(false);
    dbgHistorico->setRowCount(int(m_history.size()));
    for (int i = 0; i < m_history.size(); ++i) {
        const CountHistoryRow& r = m_history[i];
        FillStockGridRow(dbgHistorico, i, i, {QString(), code(r.productId), r.barcode, r.description, FormatAmount(r.quantity, 2)}, {4});
        // The total adds the Money values rather than the formatted cells, so quantities of 2.50
        // and 1.25 give 3.75 before any text is made.
        total += r.quantity;
    }
    dbgHistorico->setSortingEnabled(true);
    // Counts rows, not distinct products: a product counted on two dates has two rows and adds 2.
    lblItens->setText(QStringLiteral("Itens: ") + QString::number(m_history.size()));
    lblTotal->setText(QStringLiteral("Total: ") + FormatAmount(total, 2));
}

void TFrmConferenceStock::edtCodProdHistReturn()
{
    // Cleared first, so a look-up that fails leaves no description from the product before.
    edtDescProdHist->clear();
    if (edtCodProdHist->text().trimmed().isEmpty())
        return;
    // The counter sales' stock first, so the history reads what the shop holds.
    if (!ShowOutcome(this, m_dm->CatchUpPointSaleStock()))
        return;
    const OutcomeWith<int> found = FindStockProduct(m_dm->Connection(), edtCodProdHist->text(), false);
    if (!found.ok()) {
        MsgWarning(QStringLiteral("Produto não encontrado !"));
        return;
    }
    // The field ends up holding the product's key, which is what History filters by.
    edtCodProdHist->setText(QString::number(found.value));
    edtDescProdHist->setText(Description(m_dm->Connection(), QStringLiteral("PRODUCT"), QStringLiteral("PRD_DESCRIPTION"),
                                         QStringLiteral("PRD_ID"), found.value));
    btnPesquisar->setFocus(Qt::OtherFocusReason);
}

void TFrmConferenceStock::btnAtualizarClick()
{
    // The marks are turned into copies of the history rows before any message is shown, so the
    // update works on the rows marked at the time of the click.
    QList<CountHistoryRow> marked;
    for (int i : markedRows(dbgHistorico))
        marked << m_history.value(i);
    if (!MsgConfirm(QStringLiteral("Confirma a atualização do(s) produto(s) selecionado(s) do inventário ?")))
        return;
    // Asks the database again, since another workstation may have opened a count since this window
    // last looked. A count found is loaded and shown, so it can be closed from here.
    if (m_dm->LoadOpenConference()) {
        showConference();
        MsgWarning(QStringLiteral("Existe conferência aberta, favor fechar!"));
        return;
    }
    if (marked.isEmpty()) {
        MsgWarning(QStringLiteral("Nenhum produto selecionado."));
        return;
    }
    // UpdateInventory leaves the supervisor's consent to its caller, so this must stay ahead of
    // it. It is asked last, after the checks that can end the action without a password.
    if (!AskSupervisorPassword(this, m_dm->Connection(), CurrentSession().user().login, true))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const Outcome updated = m_dm->UpdateInventory(companyId(), marked, dtFim->value());
    QApplication::restoreOverrideCursor();
    ShowOutcome(this, updated);
}

void TFrmConferenceStock::btnRetirarClick()
{
    QList<int> items;
    // The index leads to the row in m_items, whose id is the count item's key (CFS_ID), not the
    // product's.
    for (int i : markedRows(dbgConference))
        items << m_items.value(i).id;
    // Without an open count or a marked item the click ends silently, before any question is
    // asked.
    if (!m_dm->Conference() || items.isEmpty())
        return;
    if (!MsgConfirm(QStringLiteral("Confirma a excluisão do(s) produto(s) selecionado(s) do inventário ?")))
        return;
    // RemoveFromInventory does not ask for consent itself, so a refused password has to stop here.
    if (!AskSupervisorPassword(this, m_dm->Connection(), CurrentSession().user().login, true))
        return;
    ShowOutcome(this, m_dm->RemoveFromInventory(items));
}

void TFrmConferenceStock::btnVisualizarClick()
{
    if (!m_dm->Conference() || m_items.isEmpty())
        return;
    // The report receives m_items as last loaded, in the list's own order; the grid's sorting and
    // marks are not passed to it.
    const ConferenceReport report(m_dm->Connection(), *m_dm->Conference(), m_items);
    PreviewReport(report.report(), this);
}
