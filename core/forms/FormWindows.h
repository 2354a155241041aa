#pragma once
// Windows that a form opens beside itself, as the main menu opens them: a form
// shown as a child window of the same MDI area as the form that opens it (or as a
// window of its own where there is none), its Tag buttons shown, freed when closed;
// and whether a form of some class is open. UI thread only.

#include <QString>

class QWidget;

// A visible form of `className` (its registered class, or a class it inherits);
// nullptr when none is open.
QWidget* FindOpenForm(const QString& className);

// Shows `form` beside `opener` and gives it up: it frees itself when closed.
void ShowFormWindow(QWidget* form, QWidget* opener);
