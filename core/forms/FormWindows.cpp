/*
 * Finds an open form by scanning all the application's widgets, and shows a new one in the MDI
 * area reached by climbing the opener's parents.
 */
#include "core/forms/FormWindows.h"

#include "platform/ui/BitButton.h"
#include "platform/ui/FormRegistry.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

QWidget* FindOpenForm(const QString& className)
{
    const QByteArray name = className.toLatin1();
    for (QWidget* w : QApplication::allWidgets()) {
        if (!w->isVisible())
            continue;
        // The registered name matches in either case; the inherited class name must match exactly.
        if (FormRegistry::classOf(w).compare(className, Qt::CaseInsensitive) == 0 || w->inherits(name.constData()))
            return w;
    }
    return nullptr;
}

void ShowFormWindow(QWidget* form, QWidget* opener)
{
    ShowButtonsByTag(form);
    form->setAttribute(Qt::WA_DeleteOnClose);
    QMdiArea* area = nullptr;
    // A null opener ends the climb at once and leads to a separate window.
    for (QWidget* w = opener; w && !area; w = w->parentWidget())
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w))
            area = sub->mdiArea();
    if (!area) {
        form->setParent(nullptr, Qt::Window);
        form->show();
        return;
    }
    QMdiSubWindow* sub = area->addSubWindow(form);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->show();
    area->setActiveSubWindow(sub);
}
