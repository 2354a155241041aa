#pragma once
// The back office's one lookup dialog ("Consulta"): the caller sets the caption, a
// search kind (1 to 51) and the filters the kind takes, shows it modally and reads
// the chosen row of CdsSearch (its "Codigo", or "NCM", "Empresa"). The criteria come
// from the kind; Enter in the search edit searches and moves to the grid, Enter or a
// double click in the grid and "&Sair" close with OK, Esc with cancel. A title click
// sorts; the print button lists the rows on paper or copies them into a
// spreadsheet. At most one lives at a time (FrmSearch). UI thread only.

#include "core/search/SearchSession.h"

#include <QDialog>
#include <QPointer>
#include <QVariantMap>

#include <functional>

class DBGrid;
class DataSource;
class PanelStatusBar;
class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QKeyEvent;

class TFrmSearch final : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmSearch(QWidget* parent = nullptr);
    ~TFrmSearch() override;

    // Set by the caller before the dialog is shown.
    int SearchKind = 0;
    QString KeyFilter;
    QString OptionFilter;
    QString ExcludeIds;
    QString DescField;
    QString KeyField;
    QString TableName;
    QString FinanFilter;
    QString CompanyFilter;

    QFrame* Panel1;
    QLabel* Label1;
    QComboBox* cbTypeSearch;
    QLabel* lblSearch;
    QLineEdit* edtSearch;
    QDateEdit* dtDataIni;
    QDateEdit* dtFinal;
    QPushButton* btnSearch;
    QPushButton* sBtnPrint;
    QPushButton* btnSair;
    QFrame* Panel2;
    DBGrid* dbgDados;
    DataSource* dsSearch;
    PanelStatusBar* StatusBar1;

    ClientDataSet* CdsSearch() const;
    SearchSession* Session() const { return m_session; }

    // Where the spreadsheet copy goes and how it is opened; tests replace the opener.
    using SheetOpener = std::function<void(const QString& path)>;
    static SheetOpener SetSheetOpener(SheetOpener opener);

public slots:
    void FormShow();
    void cbTypeSearchClick();
    void btnSearchClick();
    void dbgDadosTitleClick(int column);
    void btnSairClick();
    void sBtnPrintClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool FormKeyDown(QKeyEvent* key);
    bool isDateCriterion(int index) const;
    void shapeGrid();
    void exportToExcel();
    void printList();

    SearchSession* m_session;
    bool m_shown = false;
};

// The dialog open now; null when none is.
extern QPointer<TFrmSearch> FrmSearch;

// The calling protocol in one place: only when no search is open, a dialog over
// `owner` with the caption, kind and filters; after an OK with rows, the chosen row's
// values by column title. Empty when a search was open already, when the dialog was
// cancelled or when it showed no row.
QVariantMap RunSearchDialog(QWidget* owner, const QString& caption, int kind, const SearchFilters& filters = {});
