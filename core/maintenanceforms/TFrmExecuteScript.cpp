/*
 * Builds the form of the SQL tool, with a script box above a result grid, and carries out its menu
 * and button actions. A statement goes straight to ExecuteScript on the session's connection. A
 * query passes from the client data set through the provider to the SQL query, and its rows come
 * back the same way to the grid. Sorting, copying and exporting then work on those fetched rows
 * without asking the server again. Running, querying and refreshing procedures each check
 * permitted() first, and a successful refresh ends the program.
 */
#include "core/maintenanceforms/TFrmExecuteScript.h"

#include "core/base/Config.h"
#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/logon/ZafirantaLibrary.h"
#include "core/maintenance/DataSetExport.h"
#include "core/maintenance/ProgramEndNotice.h"
#include "core/maintenance/SqlScript.h"
#include "core/maintenanceforms/ProgramEnd.h"
#include "core/session/Session.h"
#include "core/system/FileHelpers.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/SqlProvider.h"
#include "platform/dataset/SqlQuery.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DataSource.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QVBoxLayout>

// Points to the form built last, set by the constructor. Being a QPointer, it turns null by itself
// when that form is destroyed.
QPointer<TFrmExecuteScript> FrmExecuteScript;

namespace {

// Name of the one descending index. Whether it is the current index also serves as the memory of
// the sort direction in DBGrid1TitleClick.
const QString kDescIndex = QStringLiteral("Desc");

// Busy cursor for the life of a scope.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    // Override cursors stack up in Qt, so each one set needs its own restore. The destructor gives
    // it even when an exception leaves the scope.
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

TFrmExecuteScript::TFrmExecuteScript(QWidget* parent) : TFrmPadrao(parent)
{
    setWindowTitle(QStringLiteral("Manutençao de Tabelas"));
    resize(900, 600);
    FrmExecuteScript = this;

    auto* layout = new QVBoxLayout(pnDados);
    layout->setContentsMargins(4, 4, 4, 4);
    Splitter1 = new QSplitter(Qt::Vertical, pnDados);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    mScript = new QPlainTextEdit(Splitter1);
    mScript->setObjectName(QStringLiteral("mScript"));
    mScript->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mScript->setContextMenuPolicy(Qt::CustomContextMenu);
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Executar1 = PopupMenu1->addAction(QStringLiteral("EXECUTAR"));
    Executar1->setObjectName(QStringLiteral("Executar1"));
    CONSULTAR1 = PopupMenu1->addAction(QStringLiteral("CONSULTAR"));
    CONSULTAR1->setObjectName(QStringLiteral("CONSULTAR1"));
    ATUALIZASEQUENCE1 = PopupMenu1->addAction(QStringLiteral("ATUALIZA SEQUENCE"));
    ATUALIZASEQUENCE1->setObjectName(QStringLiteral("ATUALIZASEQUENCE1"));
    connect(mScript, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(mScript->mapToGlobal(at)); });

    DBGrid1 = new DBGrid(Splitter1);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    // The grid's own sorting is off because DBGrid1TitleClick sorts; both together would act on
    // the same click.
    DBGrid1->setSortOnTitleClick(false);
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    Copiar1 = PopupMenu2->addAction(QStringLiteral("Copiar Dados da Grade"));
    Copiar1->setObjectName(QStringLiteral("Copiar1"));
    // The position arrives in the coordinates of the viewport, which starts below the titles, so
    // it is mapped from there.
    connect(DBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu2->popup(DBGrid1->viewport()->mapToGlobal(at)); });
    layout->addWidget(Splitter1);

    btnExportExcel = addButton(QStringLiteral("btnExportExcel"), QStringLiteral("Export Excel"));
    btnActiveProcedure = addButton(QStringLiteral("btnActiveProcedure"), QStringLiteral("Ativa Procedure's"));

    sqqExecuteScript = new SqlQuery(this);
    sqqExecuteScript->setObjectName(QStringLiteral("sqqExecuteScript"));
    // The session's connection is taken once, here, so the session must have it before the form is
    // built.
    sqqExecuteScript->SetConnection(&CurrentSession().connection());
    dspExecuteScript = new SqlProvider(this);
    dspExecuteScript->setObjectName(QStringLiteral("dspExecuteScript"));
    dspExecuteScript->SetDataSet(sqqExecuteScript);
    dspExecuteScript->SetFetchMetadata(false);
    cdsExecuteScript = new ClientDataSet(this);
    cdsExecuteScript->setObjectName(QStringLiteral("cdsExecuteScript"));
    cdsExecuteScript->SetProvider(dspExecuteScript);
    dsExecuteScript = new DataSource(this, cdsExecuteScript);
    dsExecuteScript->setObjectName(QStringLiteral("dsExecuteScript"));
    DBGrid1->setDataSource(dsExecuteScript);

    ConnectGuarded(Executar1, &QAction::triggered, this, &TFrmExecuteScript::Executar1Click);
    ConnectGuarded(CONSULTAR1, &QAction::triggered, this, &TFrmExecuteScript::CONSULTAR1Click);
    ConnectGuarded(ATUALIZASEQUENCE1, &QAction::triggered, this, &TFrmExecuteScript::ATUALIZASEQUENCE1Click);
    ConnectGuarded(Copiar1, &QAction::triggered, this, &TFrmExecuteScript::Copiar1Click);
    ConnectGuarded(DBGrid1, &DBGrid::titleClicked, this, &TFrmExecuteScript::DBGrid1TitleClick);
    ConnectGuarded(btnExportExcel, &QPushButton::clicked, this, &TFrmExecuteScript::btnExportExcelClick);
    ConnectGuarded(btnActiveProcedure, &QPushButton::clicked, this, &TFrmExecuteScript::btnActiveProcedureClick);
}

TFrmExecuteScript::~TFrmExecuteScript() = default;

// Asks again at each action, so a right changed while the form is open counts at the next click.
// It shows the warning itself, and callers just return on false. With EnableMenu off, any
// logged-on user passes.
bool TFrmExecuteScript::permitted()
{
    if (CanUseSqlTool(CurrentSession().connection(), CurrentSession().user().id, CurrentSession().settings().EnableMenu))
        return true;
    MsgWarning(QStringLiteral("Usuário sem permissão para a Manutenção de Tabelas!"));
    return false;
}

void TFrmExecuteScript::Executar1Click()
{
    const QString text = mScript->toPlainText();
    // Blank text ends the click silently: the check comes first, so neither the permission query
    // nor its warning follows.
    if (TrimScript(text).isEmpty() || !permitted())
        return;
    ScriptOutcome outcome;
    {
        // The block ends the busy cursor before a message box waits for the user.
        WaitCursor wait;
        outcome = ExecuteScript(CurrentSession().connection(), text, CurrentSession().user().login);
    }
    if (outcome.ok)
        MsgWarning(QStringLiteral("Script Executado com Sucesso!"));
    else
        MsgError(QStringLiteral("Erro ao executar script\n\n") + outcome.error);
}

void TFrmExecuteScript::CONSULTAR1Click()
{
    const QString text = mScript->toPlainText();
    if (TrimScript(text).isEmpty() || !permitted())
        return;
    // Logged before the query is opened, so a query that fails still leaves its statement in the
    // log ahead of the error line.
    WriteScriptLog(CurrentSession().user().login, text);
    try {
        // Declared inside the try, so unwinding restores the cursor before the handler shows its
        // message.
        WaitCursor wait;
        // The old rows are dropped first. If opening fails, the data set stays closed and the grid
        // does not show rows of an earlier query.
        cdsExecuteScript->Close();
        cdsExecuteScript->SetCommandText(text);
        cdsExecuteScript->Open();
    } catch (const std::exception& e) {
        const QString error = QString::fromUtf8(e.what());
        WriteScriptErrorLog(CurrentSession().user().login, text, error);
        MsgError(error);
    }
}

void TFrmExecuteScript::ATUALIZASEQUENCE1Click()
{
    // Replaces whatever the user had typed, then takes the normal path of Executar1Click with its
    // permission check and log.
    mScript->setPlainText(QStringLiteral("EXECUTE PROCEDURE SP_UPDSEQUENCE"));
    Executar1Click();
}

void TFrmExecuteScript::DBGrid1TitleClick(int column)
{
    ClientDataSet* ds = cdsExecuteScript;
    if (!ds->Active() || ds->IsEmpty())
        return;
    const DataField* field = ds->FindField(DBGrid1->columnField(column));
    // An index needs a stored, comparable value, so calculated or lookup fields and blob or memo
    // columns are ignored.
    if (!field || field->kind() != FieldKind::Data || field->type() == FieldType::Blob || field->type() == FieldType::Memo)
        return;
    try {
        // The direction flips with each click, whatever the column: a first click on A sorts A
        // descending, a click on B then sorts B ascending, and a third click on either sorts
        // descending again.
        if (ds->IndexName() != kDescIndex) {
            // The index may still exist without being the current one, and its name can be added
            // only once.
            if (ds->IndexNames().contains(kDescIndex))
                ds->DeleteIndex(kDescIndex);
            ds->AddIndex(kDescIndex, field->name(), IndexOption::Descending);
            ds->SetIndexName(kDescIndex);
        } else {
            // Switching to the field order comes first, so that the index deleted next is no
            // longer in use.
            ds->SetIndexFieldNames(field->name());
            ds->DeleteIndex(kDescIndex);
        }
        ds->First();
    } catch (const std::exception& e) {
        MsgError(QString::fromUtf8(e.what()));
    }
}

void TFrmExecuteScript::Copiar1Click()
{
    QStringList fields;
    // Collects the visible columns in grid order, so the copied text has the same columns as the
    // screen. With no query open the clipboard text becomes empty.
    for (int c = 0; c < DBGrid1->gridColumnCount(); ++c)
        if (DBGrid1->columnVisible(c))
            fields << DBGrid1->columnField(c);
    QApplication::clipboard()->setText(DataSetRowsText(*cdsExecuteScript, fields));
}

void TFrmExecuteScript::btnExportExcelClick()
{
    if (!cdsExecuteScript->Active() || cdsExecuteScript->IsEmpty())
        return;
    // A set ExportPath fixes the target and keeps the file from being opened afterwards. Otherwise
    // the name carries the time to the second: 26/12/2024 09:05:07 gives
    // Manutencao-20241226090507.xlsx in the temp folder.
    const QString path = !ExportPath.isEmpty()
                             ? ExportPath
                             : QDir::temp().filePath(QStringLiteral("Manutencao-%1.xlsx")
                                                         .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"))));
    QString error;
    bool ok;
    {
        WaitCursor wait;
        ok = ExportDataSetToXlsx(*cdsExecuteScript, path, &error);
    }
    if (!ok) {
        MsgError(QStringLiteral("Erro ao exportar dados: ") + error);
        return;
    }
    // The desktop's spreadsheet program shows it, as the export always did.
    if (ExportPath.isEmpty())
        ExecuteFile(path);
}

void TFrmExecuteScript::btnActiveProcedureClick()
{
    if (!permitted())
        return;
    // Uses the shared library when there is one. Otherwise the form makes its own on the first
    // click and keeps it for later ones; library itself never owns the object.
    ZafirantaLibrary* library = Library;
    if (!library) {
        if (!m_ownLibrary)
            m_ownLibrary = std::make_unique<ZafirantaLibrary>();
        library = m_ownLibrary.get();
    }
    ProcedureRefresh result;
    {
        WaitCursor wait;
        result = RefreshProcedures(*library, CurrentSession().databaseName());
    }
    // Only a completed refresh may end the program; after NoLibrary or Failed the form stays open.
    if (result != ProcedureRefresh::Done)
        return;
    // The notice has to come before EndProgram, which by default leaves the event loop.
    MsgWarning(QStringLiteral("Procedure(s) Recriada(s) com Sucesso!") + kProgramEndsNotice);
    EndProgram();
}
