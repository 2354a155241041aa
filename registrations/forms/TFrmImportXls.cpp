/*
 * Previews a spreadsheet and runs its import in the UI thread, with progress and cancel. The user
 * picks a layout, then a file, which loadSheet reads into the grid and which enables the run if it
 * could be read. The run passes the path, not the grid, to SpreadsheetImport, so the preview may
 * stop early. During the run the progress callback processes events, so m_running and the disabled
 * controls keep a second action from starting while m_cancel carries the stop request. The report
 * then fills the log and the final message.
 */
#include "registrations/forms/TFrmImportXls.h"

#include "registrations/SpreadsheetImport.h"
#include "registrations/TDmBasic.h"
#include "registrations/TDmProduct.h"
#include "registrations/TDmSupplier.h"

#include "core/base/DayLog.h"
#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/logonforms/TFrmPasswordSup.h"
#include "core/session/Session.h"
#include "platform/spreadsheet/SheetError.h"
#include "platform/spreadsheet/SheetReader.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

// Being a QPointer, it turns null by itself when the window is destroyed.
QPointer<TFrmImportXls> FrmImportXls;

namespace {

// Pairs each override cursor with its restore, also when an exception leaves the block. Qt stacks
// override cursors, so a missing restore would leave the wait cursor on.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

QString clearCaption(ImportLayout layout)
{
    switch (layout) {
    case ImportLayout::Products:
        return QStringLiteral("Limpa produto");
    case ImportLayout::Ncm:
        return QStringLiteral("Limpa tabela NCM");
    case ImportLayout::Suppliers:
        return QStringLiteral("Limpa fornecedor");
    case ImportLayout::Customers:
        break;
    }
    return QStringLiteral("Limpa produto");
}

// Customers has no question and yields an empty text; clearAllowed is reached only for a layout
// that ImportLayoutClears accepts.
QString clearQuestion(ImportLayout layout)
{
    switch (layout) {
    case ImportLayout::Products:
        return QStringLiteral("Os produtos cadastrados, com seus preços, estoques e referências, serão apagados antes da importação "
                              "(os que têm movimento de documentos ficam). Deseja continuar?");
    case ImportLayout::Ncm:
        return QStringLiteral("A tabela NCM será apagada antes da importação. Deseja continuar?");
    case ImportLayout::Suppliers:
        return QStringLiteral("Os fornecedores cadastrados serão apagados antes da importação. Deseja continuar?");
    case ImportLayout::Customers:
        break;
    }
    return QString();
}

} // namespace

TFrmImportXls::TFrmImportXls(QWidget* parent)
    : TFrmPadrao(parent)
{
    setObjectName(QStringLiteral("FrmImportXls"));
    setWindowTitle(QStringLiteral("Importador Xls / Banco"));
    resize(900, 600);
    FrmImportXls = this;

    auto* layout = new QVBoxLayout(pnDados);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("Caminho do Arquivo (*.xls )"), pnDados), 0, 0);
    edtFileXls = new QLineEdit(pnDados);
    edtFileXls->setObjectName(QStringLiteral("edtFileXls"));
    edtFileXls->setReadOnly(true);
    top->addWidget(edtFileXls, 1, 0);
    btnPathFile = new BitButton(QStringLiteral(" &Localizar"), pnDados);
    btnPathFile->setObjectName(QStringLiteral("btnPathFile"));
    top->addWidget(btnPathFile, 1, 1);

    rgTypeImport = new QGroupBox(QStringLiteral(" Layout de Importação "), pnDados);
    rgTypeImport->setObjectName(QStringLiteral("rgTypeImport"));
    rgTypeImportButtons = new QButtonGroup(rgTypeImport);
    auto* choices = new QGridLayout(rgTypeImport);
    // The button id is the number of the ImportLayout, and the handlers cast it back, so the ids
    // must follow the enum. The buttons fill two columns: id 3 goes to row 1, column 1.
    for (int i = 0; i < 4; ++i) {
        auto* b = new QRadioButton(ImportLayoutName(static_cast<ImportLayout>(i)), rgTypeImport);
        b->setObjectName(QStringLiteral("rgTypeImport%1").arg(i));
        rgTypeImportButtons->addButton(b, i);
        choices->addWidget(b, i / 2, i % 2);
    }
    top->addWidget(rgTypeImport, 0, 2, 2, 1);
    cbClear = new QCheckBox(QStringLiteral("Limpa produto"), pnDados);
    cbClear->setObjectName(QStringLiteral("cbClear"));
    // Stays disabled until a layout that can be cleared is chosen.
    cbClear->setEnabled(false);
    top->addWidget(cbClear, 1, 3);
    layout->addLayout(top);

    pgDados = new QTabWidget(pnDados);
    pgDados->setObjectName(QStringLiteral("pgDados"));
    StringGrid = new QTableWidget(pgDados);
    StringGrid->setObjectName(QStringLiteral("StringGrid"));
    StringGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    pgDados->addTab(StringGrid, QStringLiteral("Excel"));
    reLog = new QPlainTextEdit(pgDados);
    reLog->setObjectName(QStringLiteral("reLog"));
    reLog->setReadOnly(true);
    pgDados->addTab(reLog, QStringLiteral("Log"));
    layout->addWidget(pgDados, 1);

    btnExecute = addButton(QStringLiteral("btnExecute"), QStringLiteral("Executar"));
    // Only a file that loadSheet could read enables it.
    btnExecute->setEnabled(false);

    ProgressBar1 = new QProgressBar(StatusBar1);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setVisible(false);
    StatusBar1->addPermanentWidget(ProgressBar1, 1);
    btnCancel = new BitButton(QStringLiteral("Cancelar"), StatusBar1);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setVisible(false);
    StatusBar1->addPermanentWidget(btnCancel);

    chooseFile = [this] {
        return QFileDialog::getOpenFileName(this, QStringLiteral("Abrir planilha"), QString(),
                                            QStringLiteral("Planilhas (*.xls *.xlsx);;Todos os arquivos (*)"));
    };

    ConnectGuarded(rgTypeImportButtons, &QButtonGroup::idClicked, this, [this](int) { rgTypeImportClick(); });
    ConnectGuarded(btnPathFile, &QPushButton::clicked, this, &TFrmImportXls::btnPathFileClick);
    ConnectGuarded(btnExecute, &QPushButton::clicked, this, &TFrmImportXls::btnExecuteClick);
    // Not guarded: it only raises a flag the running import reads between rows.
    connect(btnCancel, &QPushButton::clicked, this, &TFrmImportXls::btnCancelClick);
}

// QButtonGroup answers -1 when no button is checked, so callers must test for a negative value
// before the cast to ImportLayout.
int TFrmImportXls::layoutIndex() const
{
    return rgTypeImportButtons->checkedId();
}

void TFrmImportXls::rgTypeImportClick()
{
    const int index = layoutIndex();
    if (index < 0 || m_running)
        return;
    const ImportLayout layout = static_cast<ImportLayout>(index);
    try {
        const QStringList titles = ImportTemplateTitles(layout);
        // The titles of the layout are shown as a template only while no file is chosen; otherwise
        // they would wipe the preview of the loaded sheet.
        if (edtFileXls->text().isEmpty()) {
            StringGrid->clear();
            StringGrid->setColumnCount(titles.size());
            StringGrid->setRowCount(1);
            for (int c = 0; c < titles.size(); ++c)
                StringGrid->setItem(0, c, new QTableWidgetItem(titles.at(c)));
        }
        cbClear->setText(clearCaption(layout));
        cbClear->setEnabled(ImportLayoutClears(layout));
        // A tick made for one layout must not remain, unseen, after a change to a layout that
        // cannot be cleared.
        if (!ImportLayoutClears(layout))
            cbClear->setChecked(false);
    } catch (const std::exception& e) {
        MsgError(QStringLiteral("Erro ao carregar lista[") + QString::fromUtf8(e.what()) + QLatin1Char(']'));
    }
}

void TFrmImportXls::btnPathFileClick()
{
    // The layout has to be chosen before the file; without one the click does nothing.
    if (layoutIndex() < 0 || m_running)
        return;
    pgDados->setCurrentIndex(0);
    const QString path = chooseFile ? chooseFile() : QString();
    if (path.isEmpty())
        return;
    edtFileXls->setText(path);
    // loadSheet also sets m_rowCount, so it must run before the count is shown. A sheet whose last
    // row is 101 shows 100, and a file that fails before its first row leaves 0, which qMax keeps
    // from showing as -1.
    btnExecute->setEnabled(loadSheet(path));
    // The rows to import: the title row is not one of them.
    StatusBar1->setPanelText(0, QStringLiteral("Total de Registro(s):") + QString::number(qMax(0, m_rowCount - 1)));
    StatusBar1->setPanelText(1, QString());
    ProgressBar1->setValue(0);
    ProgressBar1->setVisible(false);
}

// Empties the preview and reads the file row by row. Returns false after logging and showing a
// SheetError; other exceptions pass on to the caller.
bool TFrmImportXls::loadSheet(const QString& path)
{
    WaitCursor wait;
    StringGrid->clear();
    StringGrid->setRowCount(0);
    StringGrid->setColumnCount(0);
    m_rowCount = 0;
    try {
        int columns = 0;
        const SheetReadResult read = ReadSheetRows(path, [&](const SheetRow& row) {
            m_rowCount = row.number;
            // Rows past the preview limit are not put in the grid, but the answer is still true,
            // so the reading goes on to the end of the sheet and the row count covers all of it.
            if (row.number > kPreviewRows)
                return true;
            // The grid widens as longer rows turn up: after a row of 3 cells, one of 5 raises the
            // column count to 5 and the cells already set stay.
            if (row.cells.size() > columns) {
                columns = int(row.cells.size());
                StringGrid->setColumnCount(columns);
            }
            // Sheet rows count from 1 and grid rows from 0, so sheet row 7 lands in grid row 6. If
            // the numbers skip a row, the grid keeps an empty one in its place.
            if (StringGrid->rowCount() < row.number)
                StringGrid->setRowCount(row.number);
            for (int c = 0; c < row.cells.size(); ++c)
                if (!row.cells.at(c).isEmpty())
                    StringGrid->setItem(row.number - 1, c, new QTableWidgetItem(row.cells.at(c).text));
            return true;
        });
        // The reader's own last row number replaces the running count; it later sets the maximum
        // of the progress bar.
        m_rowCount = read.lastRowNumber;
        return true;
    } catch (const SheetError& e) {
        WriteLog(e.message());
        MsgError(e.message());
        return false;
    }
}

// Two consents in order: the user's answer to the question of the layout, then the supervisor's
// password. A "no" to the first ends it without asking for the password.
bool TFrmImportXls::clearAllowed()
{
    const ImportLayout layout = static_cast<ImportLayout>(layoutIndex());
    if (!MsgConfirm(clearQuestion(layout)))
        return false;
    const Session& session = CurrentSession();
    return AskSupervisorPassword(this, DmProduct().connection(), session.user().login);
}

void TFrmImportXls::btnCancelClick()
{
    // Stops nothing by itself; the progress callback reads the flag after its next round of events
    // and answers false.
    m_cancel = true;
}

void TFrmImportXls::btnExecuteClick()
{
    // Events are processed during a run, so this handler could be entered again before the first
    // call has returned.
    if (m_running)
        return;
    if (layoutIndex() < 0) {
        MsgWarning(QStringLiteral("Marque o tipo de Arquivo a ser Importado no Sistema"));
        rgTypeImport->setFocus();
        return;
    }
    const QString path = edtFileXls->text();
    if (path.isEmpty())
        return;
    const ImportLayout layout = static_cast<ImportLayout>(layoutIndex());
    ImportOptions options;
    // The tick counts only if the box is enabled and the layout can be cleared, so a stale tick
    // cannot empty a table.
    options.clear = cbClear->isEnabled() && cbClear->isChecked() && ImportLayoutClears(layout);
    // Asked before the controls are changed, so a refusal leaves the window, its log and the last
    // failures file as they were.
    if (options.clear && !clearAllowed())
        return;

    reLog->clear();
    m_failuresFile.clear();
    // The maximum is kept at 1 or more, because a QProgressBar with a range of 0 to 0 shows a busy
    // animation and no progress.
    ProgressBar1->setMaximum(qMax(1, m_rowCount));
    ProgressBar1->setValue(0);
    ProgressBar1->setVisible(true);
    btnCancel->setVisible(true);
    // The controls that could start or change an import are locked, since their clicks would get
    // through while events are processed.
    btnExecute->setEnabled(false);
    btnPathFile->setEnabled(false);
    rgTypeImport->setEnabled(false);
    m_running = true;
    // Cleared for each run, or a cancel of the last one would stop this one at its first progress
    // call.
    m_cancel = false;
    // The value is capped because QProgressBar ignores values outside its range: with a maximum of
    // 500, row 620 shows as 500. The second argument is not used.
    options.onProgress = [this](int rowNumber, double) {
        ProgressBar1->setValue(qMin(rowNumber, ProgressBar1->maximum()));
        // Lets the cancel button and the window's painting through between rows.
        QCoreApplication::processEvents();
        return !m_cancel;
    };

    // Declared outside the block so that it outlives the import. The block ends the wait cursor
    // before any message box is shown.
    ImportReport report;
    {
        WaitCursor wait;
        SpreadsheetImport import(DmBasic(), DmProduct(), DmSupplier());
        report = import.Run(layout, path, options);
    }
    m_running = false;
    btnCancel->setVisible(false);
    ProgressBar1->setVisible(false);
    btnExecute->setEnabled(true);
    btnPathFile->setEnabled(true);
    rgTypeImport->setEnabled(true);

    QStringList lines = report.log;
    // The failed rows follow the normal log after an empty line and a heading, so both can be read
    // on the same page.
    if (!report.failures.isEmpty()) {
        lines << QString() << QStringLiteral("Linhas com falha:");
        lines << report.FailureLines();
    }
    reLog->setPlainText(lines.join(QLatin1Char('\n')));
    // A complete import ends here; m_failuresFile was emptied at the start, so failuresFile() does
    // not name the file of an earlier run.
    if (report.allImported()) {
        MsgInformation(report.Summary());
        return;
    }
    QString message = report.Summary();
    m_failuresFile = SpreadsheetImport::SaveFailures(report);
    // An import can be incomplete without failed rows. Then the page is not switched to the log
    // and the message is the summary alone.
    if (!report.failures.isEmpty()) {
        pgDados->setCurrentIndex(1);
        if (!m_failuresFile.isEmpty())
            message += QStringLiteral("\nAs linhas com falha foram gravadas em ") + m_failuresFile;
    }
    MsgWarning(message);
}
