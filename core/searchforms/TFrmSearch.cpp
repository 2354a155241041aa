/*
 * Runs the lookup dialog: its widgets collect the input, a SearchSession does the querying, and
 * the current row goes back to the caller. RunSearchDialog fills in the kind and filters before
 * the modal show, because FormShow passes them to the session at the first show. Each search then
 * reads the widgets and reshapes the grid. Grid, printing, export and result share the session's
 * one dataset, so moving in it also decides which row is handed back.
 */
#include "core/searchforms/TFrmSearch.h"

#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/searchforms/SearchDialogSteps.h"
#include "core/searchforms/SearchTextList.h"
#include "core/searchforms/TFrmTypeReport.h"
#include "core/sql/SqlConnections.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/textprint/TextDocument.h"
#include "platform/textprint/TextPrintPreview.h"
#include "platform/ui/CodeField.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/PanelStatusBar.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>


QPointer<TFrmSearch> FrmSearch;

namespace {

// A function-local static, created at first use and shared by all dialogs of the process.
TFrmSearch::SheetOpener& sheetOpener()
{
    static TFrmSearch::SheetOpener opener = [](const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    return opener;
}

} // namespace

// An empty opener puts the desktop's own one back, so exportToExcel can call the stored function
// without a check. The previous opener is returned for the caller to restore later.
TFrmSearch::SheetOpener TFrmSearch::SetSheetOpener(SheetOpener opener)
{
    SheetOpener previous = sheetOpener();
    sheetOpener() = opener ? std::move(opener)
                           : SheetOpener([](const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); });
    return previous;
}

// The session is created in the initializer list because the data source below is bound to its
// dataset. The kind and filters are not set yet at this point, so whatever depends on them waits
// for FormShow.
TFrmSearch::TFrmSearch(QWidget* parent)
    : QDialog(parent)
    , m_session(new SearchSession(SqlConection(), this))
{
    setObjectName(QStringLiteral("FrmSearch"));
    setWindowTitle(QStringLiteral("Consulta"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Label1 = new QLabel(QStringLiteral("Pesquisa por"), Panel1);
    cbTypeSearch = new QComboBox(Panel1);
    cbTypeSearch->setObjectName(QStringLiteral("cbTypeSearch"));
    cbTypeSearch->setEditable(false);
    cbTypeSearch->setMinimumWidth(160);
    lblSearch = new QLabel(QStringLiteral("Pesquisa"), Panel1);
    edtSearch = new QLineEdit(Panel1);
    edtSearch->setObjectName(QStringLiteral("edtSearch"));
    dtDataIni = new QDateEdit(Panel1);
    dtDataIni->setObjectName(QStringLiteral("dtDataIni"));
    dtFinal = new QDateEdit(Panel1);
    dtFinal->setObjectName(QStringLiteral("dtFinal"));
    // Both stay hidden until cbTypeSearchClick meets a date criterion.
    for (QDateEdit* d : {dtDataIni, dtFinal}) {
        d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        d->setCalendarPopup(true);
        d->hide();
    }
    btnSearch = new QPushButton(QStringLiteral("&Pesquisar"), Panel1);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    sBtnPrint = new QPushButton(QStringLiteral("&Imprimir"), Panel1);
    sBtnPrint->setObjectName(QStringLiteral("sBtnPrint"));
    // Shown by FormShow for a kind that is printable.
    sBtnPrint->hide();
    btnSair = new QPushButton(QStringLiteral("&Sair"), Panel1);
    btnSair->setObjectName(QStringLiteral("btnSair"));
    LayOutSearchPanel(*Panel1, Label1, cbTypeSearch, lblSearch, edtSearch, {dtDataIni, dtFinal},
                      {btnSearch, sBtnPrint, btnSair});

    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    dsSearch = new DataSource(this, m_session->CdsSearch());
    dsSearch->setObjectName(QStringLiteral("dsSearch"));
    dsSearch->setAutoEdit(false);
    dbgDados = new DBGrid(Panel2);
    dbgDados->setObjectName(QStringLiteral("dbgDados"));
    dbgDados->setDataSource(dsSearch);
    // Title clicks are sorted by the session through dbgDadosTitleClick, so the grid's own sorting
    // is switched off.
    dbgDados->setSortOnTitleClick(false);
    dbgDados->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* grid = new QVBoxLayout(Panel2);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(dbgDados);

    StatusBar1 = new PanelStatusBar({200}, this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Panel1);
    layout->addWidget(Panel2, 1);
    layout->addWidget(StatusBar1);
    resize(758, 387);

    // Typed letters reach the query in upper case.
    MakeUpperCase(edtSearch);
    // `activated` comes from a choice by the user, not from setCurrentIndex; code that sets the
    // index has to call cbTypeSearchClick itself.
    ConnectGuarded(cbTypeSearch, &QComboBox::activated, this, [this] { cbTypeSearchClick(); });
    ConnectGuarded(btnSearch, &QPushButton::clicked, this, &TFrmSearch::btnSearchClick);
    ConnectGuarded(btnSair, &QPushButton::clicked, this, &TFrmSearch::btnSairClick);
    ConnectGuarded(sBtnPrint, &QPushButton::clicked, this, &TFrmSearch::sBtnPrintClick);
    ConnectGuarded(dbgDados, &DBGrid::titleClicked, this, &TFrmSearch::dbgDadosTitleClick);
    ConnectSearchDialog(*this, *dbgDados, [this](QKeyEvent* key) { return FormKeyDown(key); });
}

TFrmSearch::~TFrmSearch() = default;

ClientDataSet* TFrmSearch::CdsSearch() const
{
    return m_session->CdsSearch();
}

// Qt can send a show event again, for instance when a minimised window is restored. m_shown limits
// the set-up to the first one; otherwise the chosen criterion would jump back to the first entry.
void TFrmSearch::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TFrmSearch::FormShow()
{
    m_session->SetSearchKind(SearchKind);
    // The braces are positional, and the eight values are all QString, so two swapped names would
    // still compile. Keep them in the order SearchFilters takes them.
    m_session->Filters = {KeyFilter, OptionFilter, ExcludeIds, DescField, KeyField, TableName, FinanFilter, CompanyFilter};
    cbTypeSearch->clear();
    // A kind the session does not know gives null: the criteria stay empty, the print button stays
    // hidden and the index below becomes -1.
    if (const SearchKindDef* kind = m_session->Kind()) {
        for (const SearchCriterion& c : kind->criteria)
            cbTypeSearch->addItem(c.caption);
        sBtnPrint->setVisible(kind->printable);
    }
    cbTypeSearch->setCurrentIndex(cbTypeSearch->count() > 0 ? 0 : -1);
    cbTypeSearchClick();
    cbTypeSearch->setFocus(Qt::OtherFocusReason);
}

// False as well when there is no kind or no such criterion, which leaves the text edit as the
// input shown.
bool TFrmSearch::isDateCriterion(int index) const
{
    const SearchKindDef* kind = m_session->Kind();
    if (!kind || !kind->hasCriterion(index))
        return false;
    const SearchMatch m = kind->criteria[index].match;
    return m == SearchMatch::DateRange || m == SearchMatch::PeriodWithin;
}

// The text edit and the two date edits trade places. Choosing a date criterion sets both dates
// afresh, so a range entered before is replaced even when the same criterion is chosen again.
void TFrmSearch::cbTypeSearchClick()
{
    const bool dates = isDateCriterion(cbTypeSearch->currentIndex());
    edtSearch->setVisible(!dates);
    dtDataIni->setVisible(dates);
    dtFinal->setVisible(dates);
    if (!dates)
        return;
    const QDate today = QDate::currentDate();
    // Price tables get a wide range: on 15 March it runs from 1 February to 15 June. Going to day
    // 1 first keeps the step back by a month clear of months with fewer days.
    if (SearchKind == skTablePrice) {
        dtDataIni->setDate(QDate(today.year(), today.month(), 1).addMonths(-1));
        dtFinal->setDate(today.addMonths(3));
    } else {
        dtDataIni->setDate(today);
        dtFinal->setDate(today);
    }
}

void TFrmSearch::btnSearchClick()
{
    SearchInput input;
    input.criterion = cbTypeSearch->currentIndex();
    input.text = edtSearch->text();
    // isVisible is false while the dialog itself is not on screen, so the criterion is asked too.
    // For a text criterion with the date edits hidden, start and end keep their defaults.
    if (dtDataIni->isVisible() || isDateCriterion(input.criterion)) {
        input.start = dtDataIni->date();
        input.end = dtFinal->date();
    }
    RunSearchShowingFailure(*m_session, input, SearchKind);
    // Runs whatever the outcome; when the dataset is closed, ShapeSearchGrid returns at once.
    shapeGrid();
}

void TFrmSearch::shapeGrid()
{
    if (const SearchKindDef* kind = m_session->Kind())
        ShapeSearchGrid(*dbgDados, *kind, *CdsSearch());
}

// The session sorts by field, so the clicked column is first mapped to the field it shows.
void TFrmSearch::dbgDadosTitleClick(int column)
{
    m_session->SortByField(dbgDados->columnField(column));
}

void TFrmSearch::btnSairClick()
{
    // OK, not cancel: the caller takes the current row when there is one.
    accept();
}

// A false result means that SearchDialogKey had no use for the key, as with ordinary letters typed
// into the search text.
bool TFrmSearch::FormKeyDown(QKeyEvent* key)
{
    return SearchDialogKey(*this, key, edtSearch, dbgDados, [this] { btnSearchClick(); });
}

void TFrmSearch::sBtnPrintClick()
{
    ClientDataSet* cds = CdsSearch();
    // Without rows there is nothing to list, so the choice dialog does not appear.
    if (!cds->Active() || cds->IsEmpty())
        return;
    TFrmTypeReport choice(this);
    if (choice.exec() != QDialog::Accepted)
        return;
    if (choice.itemIndex() == 1)
        exportToExcel();
    else
        printList();
}

void TFrmSearch::exportToExcel()
{
    // The grid is detached from the rows while they are written.
    dsSearch->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The time down to the millisecond keeps names apart: at 09:30:05.123 the last part is
    // "093005123".
    const QString path = QDir::temp().filePath(QStringLiteral("Consulta-%1.xlsx")
                                                   .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmsszzz"))));
    QString error;
    const bool written = m_session->ExportToExcel(path, &error);
    // Cursor and grid are put back before the error box or the opener, so neither appears under
    // the hourglass.
    QApplication::restoreOverrideCursor();
    dsSearch->setEnabled(true);
    if (!written) {
        MsgError(QStringLiteral("Erro ao exportar para o Excel ") + error);
        return;
    }
    sheetOpener()(path);
}

void TFrmSearch::printList()
{
    const SearchKindDef* kind = m_session->Kind();
    if (!kind)
        return;
    dsSearch->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TextDocument doc;
    PrintSearchList(*kind, *CdsSearch(), doc);
    // Restored before the preview, which waits for the user. The data source stays disabled until
    // the preview is closed.
    QApplication::restoreOverrideCursor();
    PreviewTextDocument(doc, this);
    // Moves to the first row before the grid is attached again, so after a preview the first row
    // is the current one, and the one "&Sair" hands back.
    CdsSearch()->First();
    dsSearch->setEnabled(true);
}

QVariantMap RunSearchDialog(QWidget* owner, const QString& caption, int kind, const SearchFilters& filters)
{
    QVariantMap row;
    // A second call while a dialog is open, even from inside it, returns at once with an empty
    // map.
    if (FrmSearch)
        return row;
    TFrmSearch dialog(owner);
    FrmSearch = &dialog;
    dialog.setWindowTitle(caption.isEmpty() ? QStringLiteral("Consulta") : caption);
    dialog.SearchKind = kind;
    dialog.KeyFilter = filters.KeyFilter;
    dialog.OptionFilter = filters.OptionFilter;
    dialog.ExcludeIds = filters.ExcludeIds;
    dialog.DescField = filters.DescField;
    dialog.KeyField = filters.KeyField;
    dialog.TableName = filters.TableName;
    dialog.FinanFilter = filters.FinanFilter;
    dialog.CompanyFilter = filters.CompanyFilter;
    const int result = dialog.exec();
    ClientDataSet* cds = dialog.CdsSearch();
    // Accepted alone is not enough, since "&Sair" accepts even before a search has opened the
    // dataset.
    if (result == QDialog::Accepted && cds->Active() && !cds->IsEmpty()) {
        // Copied while the dialog still lives, as the dataset belongs to its session. Should two
        // columns share a title, the later one replaces the earlier in the map.
        for (int i = 0; i < cds->FieldCount(); ++i)
            row.insert(cds->Fields(i)->name(), cds->Fields(i)->value());
    }
    FrmSearch = nullptr;
    return row;
}
