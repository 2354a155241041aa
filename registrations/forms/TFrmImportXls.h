#pragma once
// The spreadsheet import window ("Importador Xls / Banco", menu item FrmImportXls): the layout
// choice with its template titles, the file choice and a preview of its first rows,
// the run with a progress bar and a cancel button, and the final message with the
// counts per table; the failed rows go to the "Log" page and to a file beside the
// day log. Clearing the tables first is offered for the layouts that allow it and
// happens only after the user confirmed it and a supervisor allowed it. The rows are
// written by SpreadsheetImport through the registrations. Owned by its MDI window;
// UI thread only; handlers run behind the form guard.

#include "core/forms/TFrmPadrao.h"

#include <QPointer>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QTabWidget;
class QTableWidget;

class TFrmImportXls final : public TFrmPadrao
{
    Q_OBJECT

public:
    // Rows of the loaded sheet shown in the grid; the import reads them all.
    static constexpr int kPreviewRows = 1000;

    explicit TFrmImportXls(QWidget* parent = nullptr);

    QLineEdit* edtFileXls;
    QGroupBox* rgTypeImport;
    QButtonGroup* rgTypeImportButtons;
    BitButton* btnPathFile;
    BitButton* btnExecute;
    QCheckBox* cbClear;
    QTabWidget* pgDados;
    QTableWidget* StringGrid;
    QPlainTextEdit* reLog;
    QProgressBar* ProgressBar1;
    BitButton* btnCancel;

    // The file dialog; tests put a path in its place. An empty answer is a cancel.
    std::function<QString()> chooseFile;
    // The file the failed rows of the last import were saved to; empty when none.
    QString failuresFile() const { return m_failuresFile; }

public slots:
    void rgTypeImportClick();
    void btnPathFileClick();
    void btnExecuteClick();
    void btnCancelClick();

private:
    int layoutIndex() const;
    bool loadSheet(const QString& path);
    bool clearAllowed();

    bool m_running = false;
    bool m_cancel = false;
    int m_rowCount = 0;
    QString m_failuresFile;
};

extern QPointer<TFrmImportXls> FrmImportXls;
