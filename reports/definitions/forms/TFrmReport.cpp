/*
 * Builds the definition window: the base registration window works the definition itself, while
 * two further registrations work its nested filters and users, each shown in a grid and edited in
 * a modal dialog. The definition's editing state governs the rest: the button panels and the query
 * follow the data set's state changes, and each button handler checks the state again before
 * touching a row. The filter handlers list tables and columns before they start the row, so the
 * dialog opens on filled lists.
 */
#include "reports/definitions/forms/TFrmReport.h"

#include "reports/definitions/ReportDefinitionRegistrations.h"
#include "reports/definitions/TDmReport.h"
#include "reports/definitions/forms/TFrmItemReport.h"
#include "reports/definitions/forms/TFrmReportxUsers.h"

#include "core/forms/FormGuard.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataField.h"
#include "platform/ui/DBComboBox.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBMemo.h"
#include "platform/ui/DataSource.h"
#include "registrations/RegistrationModule.h"
#include "registrations/forms/FieldPanel.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Used with Captions() of the same list, so caption and code pair by position: the menu SAÍDA is
// stored as 03.
ChoiceStorage codesOf(const QList<CodedEntry>& choices)
{
    ChoiceStorage s;
    s.kind = ChoiceStorage::Values;
    s.values = Codes(choices);
    return s;
}

} // namespace

// The base is constructed before m_reports exists, so its module takes DmReport() directly. The
// filter and user modules are children of the window and go with it.
TFrmReport::TFrmReport(QWidget* parent)
    : TFrmRegistration(new RegistrationModule(ReportDefinitionRegistration(DmReport())), parent)
    , m_reports(DmReport())
    , m_closeOnExit(&m_reports)
    , m_filters(new RegistrationModule(ReportFilterRegistration(m_reports), this))
    , m_users(new RegistrationModule(ReportUserRegistration(m_reports), this))
{
    setObjectName(QStringLiteral("FrmReport"));
    setWindowTitle(QStringLiteral("Relatório"));
    // Only Novo and Alterar put a definition into editing, never a key in the query.
    dataSource()->setAutoEdit(false);
    dbeDescription = addEdit(QStringLiteral("dbeDescription"), QStringLiteral("Descrição"), QStringLiteral("RPT_NAME"), 0, 0, 3,
                             DBEdit::CharCase::Upper);
    // Keeps the name within its column: 60 typed characters leave 50.
    dbeDescription->setCharLimit(50);
    dbeDescription->setMinimumWidth(420);
    dbcTag = addComboBox(QStringLiteral("dbcTag"), QStringLiteral("Menu"), QStringLiteral("RPT_MENU"), Captions(ReportMenus()), 0, 3, 1,
                         codesOf(ReportMenus()));
    setFirstControl(dbeDescription);

    // The pages lie below the data area: browsed while the definition is only shown.
    pgcReport = new QTabWidget(this);
    pgcReport->setObjectName(QStringLiteral("pgcReport"));
    auto* window = static_cast<QBoxLayout*>(layout());
    // The pages go right under the data area and take all the spare height. The cast is unchecked,
    // so the base window's top layout has to stay a QBoxLayout.
    window->insertWidget(window->indexOf(pnDados) + 1, pgcReport, 1);
    window->setStretchFactor(pnDados, 0);

    QWidget* filtersPage = AddTabPage(pgcReport, QStringLiteral("tsFilters"), QStringLiteral("   Filtros    "));
    pnFilters = buttonPanel(filtersPage, "pnFilters", btnInsertFilter, btnEditFilter, btnDeleteFilter, "Filter");
    dbgFilters = new DBGrid(filtersPage);
    dbgFilters->setObjectName(QStringLiteral("dbgFilters"));
    dbgFilters->setDataSource(new DataSource(this, m_reports.cdsItemReport));
    dbgFilters->setColumns(GridColumns({{"IPT_NAME", "Nome"}, {"IPT_FILTER", "Filtro"}, {"IPT_TABLE", "Tabela"}, {"IPT_DATATYPE", "Tipo"}}));
    filtersPage->layout()->addWidget(dbgFilters);

    QWidget* queryPage = AddTabPage(pgcReport, QStringLiteral("tsQuery"), QStringLiteral("Query "));
    auto* queryLayout = new QVBoxLayout(queryPage);
    dbrQuery = new DBMemo(queryPage);
    dbrQuery->setObjectName(QStringLiteral("dbrQuery"));
    dbrQuery->setDataSource(dataSource());
    dbrQuery->setDataField(QStringLiteral("RPT_QUERY"));
    dbrQuery->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    dbrQuery->setLineWrapMode(QPlainTextEdit::NoWrap);
    queryLayout->addWidget(dbrQuery);

    QWidget* usersPage = AddTabPage(pgcReport, QStringLiteral("tsPermition"), QStringLiteral("Permissões"));
    pnPermition = buttonPanel(usersPage, "pnPermition", btnInsertUser, btnEditUser, btnDeleteUser, "User");
    dbgUsers = new DBGrid(usersPage);
    dbgUsers->setObjectName(QStringLiteral("dbgUsers"));
    dbgUsers->setDataSource(new DataSource(this, m_reports.cdsReportUsers));
    dbgUsers->setColumns(GridColumns({{"USU_ID", "Código"}, {"USU_NAME", "Usuário"}}));
    usersPage->layout()->addWidget(dbgUsers);

    ConnectGuarded(btnInsertFilter, &QPushButton::clicked, this, &TFrmReport::btnInsertFilterClick);
    ConnectGuarded(btnEditFilter, &QPushButton::clicked, this, &TFrmReport::btnEditFilterClick);
    ConnectGuarded(btnDeleteFilter, &QPushButton::clicked, this, &TFrmReport::btnDeleteFilterClick);
    ConnectGuarded(btnInsertUser, &QPushButton::clicked, this, &TFrmReport::btnInsertUserClick);
    ConnectGuarded(btnEditUser, &QPushButton::clicked, this, &TFrmReport::btnEditUserClick);
    ConnectGuarded(btnDeleteUser, &QPushButton::clicked, this, &TFrmReport::btnDeleteUserClick);
    // The state also changes outside these handlers, through the base window's own buttons, so the
    // controls follow the data set's signal. The call after it covers the state at opening, for
    // which no signal comes.
    connect(module()->dataSet(), &ClientDataSet::stateChanged, this, [this] { showState(); });
    showState();
    resize(760, 560);
}

TFrmReport::~TFrmReport()
{
    // The QPointer turns null if the data module was destroyed first, and the close is then
    // skipped; the plain reference m_reports could not tell.
    if (m_closeOnExit)
        m_closeOnExit->cdsReport->Close();
}

// Gives the page its layout, puts the three buttons on top and hands them back through the
// reference parameters. It must run before the constructor adds the grid to page->layout(). Object
// names join prefix and suffix: "btnInsert" and "Filter" give btnInsertFilter.
QFrame* TFrmReport::buttonPanel(QWidget* page, const char* name, QPushButton*& insert, QPushButton*& edit, QPushButton*& remove,
                                const char* suffix)
{
    auto* pageLayout = new QVBoxLayout(page);
    auto* panel = new QFrame(page);
    panel->setObjectName(QString::fromLatin1(name));
    auto* buttons = new QHBoxLayout(panel);
    buttons->setContentsMargins(0, 0, 0, 0);
    const auto make = [&](const char* prefix, const char* caption) {
        auto* b = new QPushButton(QString::fromUtf8(caption), panel);
        b->setObjectName(QLatin1String(prefix) + QLatin1String(suffix));
        buttons->addWidget(b);
        return b;
    };
    insert = make("btnInsert", "Incluir");
    edit = make("btnEdit", "Alterar");
    remove = make("btnDelete", "Excluir");
    buttons->addStretch(1);
    pageLayout->addWidget(panel);
    return panel;
}

void TFrmReport::showState()
{
    const bool editing = module()->IsEditing();
    pnFilters->setEnabled(editing);
    pnPermition->setEnabled(editing);
    // Read-only rather than disabled, so the text can still be scrolled and selected while the
    // definition is only shown.
    dbrQuery->setReadOnly(!editing);
}

void TFrmReport::RecordShown()
{
    showState();
}

void TFrmReport::AfterSave()
{
    showState();
    pgcReport->setCurrentIndex(0);
}

// Looks at the text in the edit box, and a name of blanks alone counts as none. The insert
// handlers return silently when this is false.
bool TFrmReport::named() const
{
    return module()->IsEditing() && !dbeDescription->text().trimmed().isEmpty();
}

void TFrmReport::runFilterDialog()
{
    // The result of exec() is not needed: by then the dialog has kept or dropped the row itself.
    TFrmItemReport dialog(m_filters, &m_reports, this);
    dialog.exec();
}

void TFrmReport::runUserDialog()
{
    TFrmReportxUsers dialog(m_users, this);
    dialog.exec();
}

void TFrmReport::btnInsertFilterClick()
{
    if (!named())
        return;
    m_reports.ListTables();
    // A new row has no table yet, so the columns of the table listed last are read again; choosing
    // a table in the dialog replaces them.
    m_reports.ListColumns(m_reports.ListedTable());
    m_filters->StartInsert();
    runFilterDialog();
}

void TFrmReport::btnEditFilterClick()
{
    if (!module()->IsEditing() || m_reports.cdsItemReport->IsEmpty())
        return;
    m_reports.ListTables();
    // A search shows its return column, so the list must hold the columns of the row's own table
    // for the stored name to be found. For other types that combo is hidden and the last table
    // will do.
    const bool search = m_reports.cdsItemReport->FieldByName(QStringLiteral("IPT_DATATYPE"))->asString().trimmed() == kSearchFilterType;
    m_reports.ListColumns(search ? m_reports.cdsItemReport->FieldByName(QStringLiteral("IPT_TABLE"))->asString()
                                 : m_reports.ListedTable());
    if (m_filters->StartEdit())
        runFilterDialog();
}

void TFrmReport::btnDeleteFilterClick()
{
    if (module()->IsEditing() && !m_reports.cdsItemReport->IsEmpty())
        m_filters->Delete();
}

void TFrmReport::btnInsertUserClick()
{
    if (!named())
        return;
    m_users->StartInsert();
    runUserDialog();
}

void TFrmReport::btnEditUserClick()
{
    // StartEdit() stands last so that it runs only with a definition in editing and a user row to
    // edit; the dialog opens only if it succeeds.
    if (module()->IsEditing() && !m_reports.cdsReportUsers->IsEmpty() && m_users->StartEdit())
        runUserDialog();
}

void TFrmReport::btnDeleteUserClick()
{
    if (module()->IsEditing() && !m_reports.cdsReportUsers->IsEmpty())
        m_users->Delete();
}
