/*
 * Lets the user search products, mark rows and leave with the current one. RunSearchSelected sets
 * the kind and caption, then runs the dialog modally; the first show fills the criteria from that
 * kind, and a search loads the session's dataset, which the grid displays through dsSearch. Marks
 * live in that dataset, so the status bar count is taken from it again after each change. On
 * acceptance the current row is copied out before the dialog and its session are destroyed.
 */
#include "reports/forms/TFrmSearchSelected.h"

#include "core/forms/FormGuard.h"
#include "core/search/SearchKinds.h"
#include "core/searchforms/SearchDialogSteps.h"
#include "core/sql/SqlConnections.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/CodeField.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/PanelStatusBar.h"
#include "reports/ProductSelection.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// A QPointer goes back to null when its object is destroyed, so an exception leaving
// RunSearchSelected doesn't leave it pointing at a dead dialog.
QPointer<TFrmSearchSelected> FrmSearchSelected;

namespace {

const QString kMarkAll = QStringLiteral("Marcar Todos");
const QString kUnmarkAll = QStringLiteral("Desmarcar Todos");

// The grid's columns: the mark as a tick box first, then the product's.
QList<DBGridColumn> gridColumns()
{
    QList<DBGridColumn> columns;
    DBGridColumn mark;
    mark.fieldName = kMarkColumn;
    mark.width = 24;
    mark.tick = true;
    columns << mark;
    for (const char* name : {"Codigo", "Produto", "Codigo Fiscal", "NCM", "EAN", "Pço de Venda", "Estoque", "Embalagem",
                             "Tipo de Desc", "Vlr Max. Desc"}) {
        DBGridColumn c;
        // Read as UTF-8 because a name such as "Pço de Venda" has letters outside ASCII.
        c.fieldName = QString::fromUtf8(name);
        columns << c;
    }
    return columns;
}

} // namespace

// The session is a child of the dialog and goes with it, so its dataset must not be used once the
// dialog is gone.
TFrmSearchSelected::TFrmSearchSelected(QWidget* parent)
    : QDialog(parent)
    , m_session(new SearchSession(SqlConection(), this))
{
    setObjectName(QStringLiteral("FrmSearchSelected"));
    setWindowTitle(QStringLiteral("Pesquisa"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Label1 = new QLabel(QStringLiteral("Pesquisa por"), Panel1);
    cbTypeSearch = new QComboBox(Panel1);
    cbTypeSearch->setObjectName(QStringLiteral("cbTypeSearch"));
    cbTypeSearch->setMinimumWidth(160);
    edtSearch = new QLineEdit(Panel1);
    edtSearch->setObjectName(QStringLiteral("edtSearch"));
    MakeUpperCase(edtSearch);
    dtDataIni = new QDateEdit(Panel1);
    dtDataIni->setObjectName(QStringLiteral("dtDataIni"));
    dtFinal = new QDateEdit(Panel1);
    dtFinal->setObjectName(QStringLiteral("dtFinal"));
    // Product searches take no dates, so these stay hidden and btnSearchClick passes empty ones.
    for (QDateEdit* d : {dtDataIni, dtFinal})
        d->hide();
    btnSearch = new QPushButton(QStringLiteral("&Pesquisar"), Panel1);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    btnSair = new QPushButton(QStringLiteral("&Sair"), Panel1);
    btnSair->setObjectName(QStringLiteral("btnSair"));
    cbMarca = new QCheckBox(kMarkAll, Panel1);
    cbMarca->setObjectName(QStringLiteral("cbMarca"));
    LayOutSearchPanel(*Panel1, Label1, cbTypeSearch, cbMarca, edtSearch, {dtDataIni, dtFinal}, {btnSearch, btnSair});

    dsSearch = new DataSource(this, m_session->CdsSearch());
    dsSearch->setObjectName(QStringLiteral("dsSearch"));
    dsSearch->setAutoEdit(false);
    dbgDados = new DBGrid(this);
    dbgDados->setObjectName(QStringLiteral("dbgDados"));
    dbgDados->setDataSource(dsSearch);
    dbgDados->setColumns(gridColumns());
    // Title clicks are handled by dbgDadosTitleClick, which sorts through the session, so the
    // grid's own sorting is off.
    dbgDados->setSortOnTitleClick(false);
    dbgDados->setShowGrid(true);

    StatusBar1 = new PanelStatusBar({300}, this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Panel1);
    layout->addWidget(dbgDados, 1);
    layout->addWidget(StatusBar1);
    resize(800, 400);

    ConnectGuarded(btnSearch, &QPushButton::clicked, this, &TFrmSearchSelected::btnSearchClick);
    ConnectGuarded(btnSair, &QPushButton::clicked, this, &TFrmSearchSelected::btnSairClick);
    ConnectGuarded(cbMarca, &QCheckBox::clicked, this, &TFrmSearchSelected::cbMarcaClick);
    ConnectGuarded(dbgDados, &DBGrid::titleClicked, this, &TFrmSearchSelected::dbgDadosTitleClick);
    ConnectSearchDialog(*this, *dbgDados, [this](QKeyEvent* key) { return FormKeyDown(key); });
}

TFrmSearchSelected::~TFrmSearchSelected() = default;

ClientDataSet* TFrmSearchSelected::CdsSearch() const
{
    return m_session->CdsSearch();
}

// Qt can send further show events, for example when a minimised window is restored. The flag keeps
// those from running FormShow again, which would reset the chosen criterion.
void TFrmSearchSelected::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

// Reads SearchKind, so the caller must have set it by now. With another kind than skProduct the
// list of criteria stays empty and btnSearchClick returns at once.
void TFrmSearchSelected::FormShow()
{
    cbTypeSearch->clear();
    if (SearchKind == skProduct) {
        m_session->SetSearchKind(ProductSelectionKind());
        for (const SearchCriterion& c : ProductSelectionKind().criteria)
            cbTypeSearch->addItem(c.caption);
        // The list index is later passed to the search as the criterion, so the items keep the
        // order of the kind's criteria.
        cbTypeSearch->setCurrentIndex(0);
    }
    edtSearch->show();
    cbTypeSearch->setFocus(Qt::OtherFocusReason);
}

void TFrmSearchSelected::btnSearchClick()
{
    if (SearchKind != skProduct)
        return;
    // When the search fails, the method stops here and leaves the mark box and the count as they
    // were.
    if (!RunSearchShowingFailure(*m_session, {cbTypeSearch->currentIndex(), edtSearch->text(), {}, {}}, SearchKind))
        return;
    // The widths belong to the product's columns, after the mark.
    ShapeSearchGrid(*dbgDados, ProductSelectionKind(), *CdsSearch(), 1);
    // A new search starts with nothing marked.
    cbMarca->setChecked(false);
    // setChecked doesn't emit clicked, so cbMarcaClick doesn't run and the caption has to be put
    // back by hand.
    cbMarca->setText(kMarkAll);
    showMarks();
}

void TFrmSearchSelected::showMarks()
{
    StatusBar1->setPanelText(0, QStringLiteral("Total de registro(s) marcado(s): ") + QString::number(CountMarks(*CdsSearch())));
}

void TFrmSearchSelected::dbgDadosTitleClick(int column)
{
    m_session->SortByField(dbgDados->columnField(column));
}

void TFrmSearchSelected::btnSairClick()
{
    // OK, not cancel: the caller takes the current row when there is one.
    accept();
}

void TFrmSearchSelected::cbMarcaClick()
{
    const bool on = cbMarca->isChecked();
    cbMarca->setText(on ? kUnmarkAll : kMarkAll);
    dsSearch->setEnabled(false);
    try {
        MarkAll(*CdsSearch(), on);
    } catch (...) {
        // Enabled again before the error goes on, or the grid would stay cut off from the dataset.
        dsSearch->setEnabled(true);
        throw;
    }
    dsSearch->setEnabled(true);
    showMarks();
}

bool TFrmSearchSelected::FormKeyDown(QKeyEvent* key)
{
    QWidget* focus = QApplication::focusWidget();
    // Focus may be on a child widget inside the grid, so its descendants count too. A space typed
    // in edtSearch doesn't match and goes on to SearchDialogKey.
    if (key->key() == Qt::Key_Space && (focus == dbgDados || (focus && dbgDados->isAncestorOf(focus)))) {
        ToggleMark(*CdsSearch());
        showMarks();
        return true;
    }
    // Enter on "Marcar Todos" is the box's own.
    if (qobject_cast<QCheckBox*>(focus) && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter))
        return false;
    return SearchDialogKey(*this, key, edtSearch, dbgDados, [this] { btnSearchClick(); });
}

QVariantMap RunSearchSelected(QWidget* owner, const QString& caption, int kind)
{
    QVariantMap row;
    // An empty map is also what a cancelled search gives, so the caller can't tell the two apart.
    if (FrmSearchSelected)
        return row;
    TFrmSearchSelected dialog(owner);
    FrmSearchSelected = &dialog;
    dialog.setWindowTitle(caption.isEmpty() ? QStringLiteral("Pesquisa") : caption);
    // Must come before exec, because showing the dialog runs FormShow, which reads the kind.
    dialog.SearchKind = kind;
    const int result = dialog.exec();
    ClientDataSet* cds = dialog.CdsSearch();
    // "&Sair" accepts even if no search was run, so the dataset may still be closed or empty here;
    // the map then stays empty.
    if (result == QDialog::Accepted && cds->Active() && !cds->IsEmpty())
        for (int i = 0; i < cds->FieldCount(); ++i)
            row.insert(cds->Fields(i)->name(), cds->Fields(i)->value());
    FrmSearchSelected = nullptr;
    return row;
}
