/*
 * Searches all widgets of the application, children as well as windows, for a visible one whose
 * meta-object is or inherits the class.
 */
#include "core/system/gui/FormHelpers.h"

#include <QApplication>
#include <QWidget>

bool IsFormOpen(const QMetaObject& formClass)
{
    // Without a QApplication no widget can exist.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    const QWidgetList widgets = QApplication::allWidgets();
    for (const QWidget* w : widgets)
        if (w->isVisible() && w->metaObject()->inherits(&formClass))
            return true;
    return false;
}
