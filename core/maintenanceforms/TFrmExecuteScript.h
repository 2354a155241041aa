#pragma once
// "Manutençao de Tabelas": the administrator's window on the shop database. Runs
// one typed statement, shows a query's rows in a grid (sorted by title clicks,
// copied to the clipboard, exported as a spreadsheet), re-aligns the key sequences
// and rebuilds the stored procedures through the schema library. Only users whose
// menu rights hold the tool can run anything from it. MDI child of the main window;
// frees itself when closed. UI thread.

#include "core/forms/TFrmPadrao.h"

#include <QPointer>

#include <memory>

class ClientDataSet;
class DBGrid;
class DataSource;
class QAction;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class SqlProvider;
class SqlQuery;
class ZafirantaLibrary;

class TFrmExecuteScript final : public TFrmPadrao
{
    Q_OBJECT

public:
    explicit TFrmExecuteScript(QWidget* parent = nullptr);
    ~TFrmExecuteScript() override;

    QPlainTextEdit* mScript;
    QMenu* PopupMenu1;
    QAction* Executar1;
    QAction* CONSULTAR1;
    QAction* ATUALIZASEQUENCE1;
    QSplitter* Splitter1;
    DBGrid* DBGrid1;
    QMenu* PopupMenu2;
    QAction* Copiar1;
    BitButton* btnExportExcel;
    BitButton* btnActiveProcedure;

    SqlQuery* sqqExecuteScript;
    SqlProvider* dspExecuteScript;
    ClientDataSet* cdsExecuteScript;
    DataSource* dsExecuteScript;

    // The schema library; null uses the one of the program folder.
    ZafirantaLibrary* Library = nullptr;
    // Where the spreadsheet export goes before it is opened; empty: a temporary file.
    QString ExportPath;

public slots:
    void Executar1Click();
    void CONSULTAR1Click();
    void ATUALIZASEQUENCE1Click();
    void DBGrid1TitleClick(int column);
    void Copiar1Click();
    void btnExportExcelClick();
    void btnActiveProcedureClick();

private:
    bool permitted();

    std::unique_ptr<ZafirantaLibrary> m_ownLibrary; // the program folder's, made when first needed
};

extern QPointer<TFrmExecuteScript> FrmExecuteScript;
