/*
 * Keeps a display counter and mirrors its sign in one blank override cursor.
 */
#include "pos/forms/ShowMouseCursor.h"

#include <QApplication>
#include <QCursor>

namespace {

int& counter()
{
    static int c = 0;
    return c;
}

bool& blank()
{
    static bool b = false;
    return b;
}

// Qt stacks override cursors, so one is pushed or popped only when the state changes.
void apply()
{
    const bool hide = counter() < 0;
    if (hide && !blank())
        QApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
    else if (!hide && blank())
        QApplication::restoreOverrideCursor();
    blank() = hide;
}

} // namespace

bool ShowMouseCursor(bool show)
{
    int& c = counter();
    // Raised for both requests: hiding from 0 goes to 1, then down to -1; showing from -1 stops at
    // 0.
    ++c;
    if (show) {
        while (c < 0)
            ++c;
        apply();
        return c >= 0;
    }
    if (c < 0) {
        apply();
        return true;
    }
    while (c >= 0)
        --c;
    apply();
    return c < 0;
}

int MouseCursorCounter()
{
    return counter();
}
