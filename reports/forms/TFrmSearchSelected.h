#pragma once
// The product search that marks rows ("Pesquisa"; the caller sets the caption): the
// criteria of kind 8 (ProductSelectionKind), the search text in upper case, the
// result grid with its mark column "X", "Marcar Todos" and the count of marked rows
// in the status bar. Space toggles the current row's mark; Enter or a double click
// in the grid and "&Sair" close with OK (the caller takes the current row), Esc
// cancels; a title click sorts, descending first. Kind 8 is the only kind with a
// query. At most one lives at a time (FrmSearchSelected). UI thread only.

#include "core/search/SearchSession.h"

#include <QDialog>
#include <QPointer>
#include <QVariantMap>

class DBGrid;
class DataSource;
class PanelStatusBar;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

class TFrmSearchSelected final : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmSearchSelected(QWidget* parent = nullptr);
    ~TFrmSearchSelected() override;

    // Set by the caller before the dialog is shown.
    int SearchKind = 0;

    QFrame* Panel1;
    QLabel* Label1;
    QComboBox* cbTypeSearch;
    QLineEdit* edtSearch;
    QDateEdit* dtDataIni;
    QDateEdit* dtFinal;
    QPushButton* btnSearch;
    QPushButton* btnSair;
    QCheckBox* cbMarca;
    DBGrid* dbgDados;
    DataSource* dsSearch;
    PanelStatusBar* StatusBar1;

    ClientDataSet* CdsSearch() const;
    SearchSession* Session() const { return m_session; }

public slots:
    void FormShow();
    void btnSearchClick();
    void btnSairClick();
    void dbgDadosTitleClick(int column);
    void cbMarcaClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool FormKeyDown(QKeyEvent* key);
    void showMarks();

    SearchSession* m_session;
    bool m_shown = false;
};

// The dialog open now; null when none is.
extern QPointer<TFrmSearchSelected> FrmSearchSelected;

// Only when no such dialog is open: a dialog over `owner` with the caption and kind;
// after an OK with rows, the current row's values by column title. Empty when one
// was open already, when the dialog was cancelled or when it showed no row. The
// dialog is gone when this returns, whatever its result.
QVariantMap RunSearchSelected(QWidget* owner, const QString& caption, int kind);
