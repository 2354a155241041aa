#pragma once
// Showing and hiding the mouse cursor over the program's windows the way the
// system's display counter works: the cursor is visible while the counter is 0 or
// more; showing raises it until it is, hiding lowers it until it is not. Kept on
// Qt's override cursor (a blank cursor while hidden). UI thread.

// True when the cursor is now in the state asked for.
bool ShowMouseCursor(bool show);
// The counter, for tests.
int MouseCursorCounter();
