/*
 * Helpers for lists whose rows carry a mark in column X, with column choice, a date check and a
 * wait cursor beside them. MarkAll runs through ForEachRow, which goes back to the row it started
 * on, while ToggleMark works on the current row alone. Both write a mark between Edit and Post, so
 * no row is left in edit state.
 */
#include "finance/forms/MarkedList.h"

#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/forms/GridColumns.h"
#include "core/forms/TFrmColunm.h"
#include "core/helpers/TextLayout.h"
#include "core/session/Session.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataField.h"
#include "platform/ui/DBDateEdit.h"
#include "platform/ui/DBGrid.h"

#include <QApplication>

namespace finance {

WaitCursor::WaitCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor()
{
    QApplication::restoreOverrideCursor();
}

void ForEachRow(ClientDataSet& rows, const std::function<void()>& visit)
{
    if (!rows.Active())
        return;
    const ClientDataSet::Bookmark here = rows.GetBookmark();
    for (rows.First(); !rows.Eof(); rows.Next())
        visit();
    // The visit may remove rows, so the bookmark is checked before it is used.
    if (here && rows.BookmarkValid(here))
        rows.GotoBookmark(here);
}

bool IsMarked(const ClientDataSet& rows)
{
    return rows.FieldByName(QStringLiteral("X"))->asString().trimmed() == QLatin1String("X");
}

bool ToggleMark(ClientDataSet& rows)
{
    if (!rows.Active() || rows.IsEmpty())
        return false;
    DataField* x = rows.FieldByName(QStringLiteral("X"));
    const QString now = ToggleSelection(x->asString());
    rows.Edit();
    x->setAsString(now);
    rows.Post();
    return !now.trimmed().isEmpty();
}

void MarkAll(ClientDataSet& rows, bool all)
{
    DataField* x = rows.FieldByName(QStringLiteral("X"));
    ForEachRow(rows, [&] {
        rows.Edit();
        // With `all` the toggle starts from a blank mark instead of the row's own, so a row
        // already at X stays marked.
        x->setAsString(ToggleSelection(all ? QString() : x->asString()));
        rows.Post();
    });
}

void ChooseGridColumns(QWidget* owner, DbConnection& db, DBGrid* grid, const QString& gridName)
{
    const QString user = QString::number(CurrentSession().user().id);
    TFrmColunm chooser(owner);
    LoadGridColumns(db, grid, chooser.cbColumn, gridName, user);
    if (chooser.exec() == QDialog::Accepted)
        SaveGrid(db, grid, chooser.cbColumn, gridName, user);
    // Runs after Cancel too.
    ApplyGridColumns(db, grid, gridName, user);
}

// `message` is kept as a pointer and read when the signal fires, so it must outlive the
// connection: pass a string literal.
void CheckDateWhenLeft(QWidget* owner, DBDateEdit* edit, const char* message)
{
    ConnectGuarded(edit, &QAbstractSpinBox::editingFinished, owner, [edit, message] {
        const QString text = edit->text().trimmed();
        // An unfilled mask such as "  /  /    " trims to "/  /" and counts as empty.
        if (text.isEmpty() || text == QLatin1String("/  /") || edit->value().isValid())
            return;
        MsgWarning(QString::fromUtf8(message));
        edit->setFocus(Qt::OtherFocusReason);
    });
}

} // namespace finance
