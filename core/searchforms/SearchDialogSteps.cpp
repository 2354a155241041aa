/*
 * Supplies the steps a search dialog is put together from: laying out the top panel, wiring the
 * grid and keys, running a search and dressing the grid afterwards. The functions keep no state of
 * their own; the dialog passes in its widgets and its session. A key travels from KeyPreview to
 * the caller's `keyDown`, which can hand it to SearchDialogKey, and Enter in the search text comes
 * back to the caller through `search`.
 */
#include "core/searchforms/SearchDialogSteps.h"

#include "core/base/DayLog.h"
#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/KeyPreview.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

void LayOutSearchPanel(QFrame& panel, QLabel* caption, QComboBox* criteria, QWidget* overText, QLineEdit* text,
                       std::initializer_list<QDateEdit*> dates, std::initializer_list<QPushButton*> buttons)
{
    auto* criteriaColumn = new QVBoxLayout;
    criteriaColumn->addWidget(caption);
    criteriaColumn->addWidget(criteria);
    auto* valueColumn = new QVBoxLayout;
    valueColumn->addWidget(overText);
    auto* valueRow = new QHBoxLayout;
    valueRow->addWidget(text, 1);
    for (QDateEdit* d : dates)
        valueRow->addWidget(d);
    valueColumn->addLayout(valueRow);
    auto* top = new QHBoxLayout(&panel);
    top->addLayout(criteriaColumn);
    top->addLayout(valueColumn, 1);
    for (QPushButton* b : buttons) {
        // Push buttons in a QDialog are auto-default unless told otherwise; Enter would then press
        // one of them, while here SearchDialogKey decides what Enter does.
        b->setAutoDefault(false);
        top->addWidget(b, 0, Qt::AlignBottom);
    }
}

void ConnectSearchDialog(QDialog& dialog, DBGrid& grid, const std::function<bool(QKeyEvent*)>& keyDown)
{
    QDialog* d = &dialog;
    ConnectGuarded(&grid, &QAbstractItemView::doubleClicked, d, [d] { d->accept(); });
    new KeyPreview(d, [d, keyDown](QKeyEvent* key) {
        // Starts as true, so a key whose handler fails inside the guard counts as used.
        bool used = true;
        RunGuarded(d, QStringLiteral("FormKeyDown"), [&] { used = keyDown(key); });
        return used;
    });
}

bool RunSearchShowingFailure(SearchSession& session, const SearchInput& input, int kind)
{
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const bool found = session.Search(input);
        QApplication::restoreOverrideCursor();
        if (!found)
            MsgError(QStringLiteral("Não foi possivel executa esta pesquisa"));
        return found;
    } catch (const std::exception& e) {
        // An exception skips the restore above and leaves the hourglass on. The loop empties the
        // whole stack of override cursors, including one set before this call.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        WriteLog(QStringLiteral("Erro ao executar Search[ ") + QString::number(kind) + QStringLiteral("] ")
                 + QString::fromUtf8(e.what()));
        return false;
    }
}

void ShapeSearchGrid(DBGrid& grid, const SearchKindDef& kind, ClientDataSet& rows, int firstColumn)
{
    if (!rows.Active())
        return;
    // An amount column that the rows lack is passed over.
    for (const QString& amount : kind.amountColumns)
        if (DataField* f = rows.FindField(amount))
            f->setDisplayFormat(QStringLiteral(",0.00"));
    // Entry i belongs to grid column firstColumn + i: with firstColumn 1 and widths {0, 80},
    // column 1 stays as it is and column 2 becomes 80. Widths beyond the grid's last column are
    // ignored.
    for (int i = 0; i < kind.widths.size() && firstColumn + i < grid.gridColumnCount(); ++i)
        if (kind.widths[i] > 0)
            grid.setColumnWidth(firstColumn + i, kind.widths[i]);
}

bool SearchDialogKey(QDialog& dialog, QKeyEvent* key, QLineEdit* text, DBGrid* grid, const std::function<void()>& search)
{
    if (key->key() == Qt::Key_Escape) {
        dialog.reject();
        return true;
    }
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    QWidget* focus = QApplication::focusWidget();
    if (focus == text) {
        // `search` reports nothing back, so the focus moves to the grid after a failed search too.
        search();
        grid->setFocus(Qt::OtherFocusReason);
        return true;
    }
    // The focus may sit on a child of the grid instead of the grid itself.
    if (focus == grid || (focus && grid->isAncestorOf(focus))) {
        dialog.accept();
        return true;
    }
    // With no focused widget the cast gives null and Enter falls through to the next control.
    if (auto* button = qobject_cast<QPushButton*>(focus)) {
        button->click();
        return true;
    }
    FocusNextControl(&dialog);
    return true;
}
