#pragma once
// What the search dialogs share (TFrmSearch and the reports' marking dialog): the
// top panel's layout, the search run with the hourglass and its failures told, the
// grid shaped by the kind, and the dialog's keys. UI thread only; never throw.

#include "core/search/SearchSession.h"

#include <functional>
#include <initializer_list>

class ClientDataSet;
class DBGrid;
class QComboBox;
class QDateEdit;
class QDialog;
class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The top panel: `caption` over the criteria, `overText` (a label or a check box)
// over the search text with the date edits beside it, then the buttons, none of
// which Enter presses by default.
void LayOutSearchPanel(QFrame& panel, QLabel* caption, QComboBox* criteria, QWidget* overText, QLineEdit* text,
                       std::initializer_list<QDateEdit*> dates, std::initializer_list<QPushButton*> buttons);

// A double click in the grid closes the dialog with OK; every key of the dialog
// reaches `keyDown` first, behind the error guard, which says whether it used it.
void ConnectSearchDialog(QDialog& dialog, DBGrid& grid, const std::function<bool(QKeyEvent*)>& keyDown);

// Runs the search with the hourglass on. A search that cannot run shows the error box
// "Não foi possivel executa esta pesquisa" (the session logged why); anything else
// that goes wrong is written to the day log as "Erro ao executar Search[ <kind>] ...".
// True when the search ran.
bool RunSearchShowingFailure(SearchSession& session, const SearchInput& input, int kind);

// The kind's amount columns shown as ",0.00" and its widths laid on the grid's
// columns from `firstColumn` on (a width of 0 leaves that column as it is).
void ShapeSearchGrid(DBGrid& grid, const SearchKindDef& kind, ClientDataSet& rows, int firstColumn = 0);

// The keys of a search dialog: Esc cancels; Enter in the search text searches and
// moves to the grid, in the grid closes with OK, on a button presses it, elsewhere
// moves to the next control. True when the key was used.
bool SearchDialogKey(QDialog& dialog, QKeyEvent* key, QLineEdit* text, DBGrid* grid, const std::function<void()>& search);
