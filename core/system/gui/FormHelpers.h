#pragma once
// Whether a form is open: the import routines refuse to start while the product
// registration is on the screen. UI thread; never throws.

#include <QMetaObject>

// True when a visible widget of the class, or of a class derived from it, exists.
bool IsFormOpen(const QMetaObject& formClass);

template <typename Form>
bool IsFormOpen()
{
    return IsFormOpen(Form::staticMetaObject);
}
