#pragma once
// What the finance windows' lists share: the mark column "X" of their rows (one row
// toggled, all of them at once, each row visited with the current one kept), the
// grid's columns as each user chose them, the period dates checked when left, and
// the hourglass over a long step. UI thread.

#include <QString>

#include <functional>

class ClientDataSet;
class DBDateEdit;
class DBGrid;
class DbConnection;
class QWidget;

namespace finance {

// The hourglass while it lives.
class WaitCursor final
{
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Visits every row; the current row is the same afterwards.
void ForEachRow(ClientDataSet& rows, const std::function<void()>& visit);
// The current row's trimmed mark is "X".
bool IsMarked(const ClientDataSet& rows);
// Toggles the current row's mark and posts it locally; answers whether the row is
// marked now. An empty or closed set is left alone (false).
bool ToggleMark(ClientDataSet& rows);
// "Marca Todos": with `all` every row ends marked, otherwise every mark is toggled.
void MarkAll(ClientDataSet& rows, bool all);

// "Definir Colunas": the chooser for the grid's columns of the user, saved on OK and
// applied again.
void ChooseGridColumns(QWidget* owner, DbConnection& db, DBGrid* grid, const QString& gridName);
// Leaving the date with a text that is no date shows `message` and keeps the focus.
void CheckDateWhenLeft(QWidget* owner, DBDateEdit* edit, const char* message);

} // namespace finance
