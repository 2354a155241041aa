// Every item the main window wires opens a form the back office registered, starts a
// program, or is listed below as not built yet. A subsystem that registers its forms
// takes their items off the list; an item both registered and listed fails, so the
// list only ever shrinks.
#include "apps/backoffice/BackOffice.h"
#include "core/base/MessageRecorder.h"
#include "core/menu/MainMenu.h"
#include "core/session/Session.h"
#include "platform/ui/FormRegistry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMdiSubWindow>
#include <QSet>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// The menu items whose forms are still to come, by the subsystem that builds them.
const char* const kNotBuiltYet[] = {
    // Sales orders and pre-sale
    // Sales invoices and electronic fiscal documents
    // Purchasing, stock and pricing
    // Finance
    // Tax files and transport manifests
    // Reports
};

// The items the window wires to OpenMenuItem: Tag 1, neither separators nor submenus.
QList<MainMenuItem> wiredItems()
{
    QList<MainMenuItem> out;
    for (const MainMenuItem& item : MainMenuItems())
        if (!item.isTopMenu() && !item.isSeparator() && !item.submenu && item.tag == 1)
            out.append(item);
    return out;
}

QSet<QString> notBuiltYet()
{
    QSet<QString> out;
    for (const char* name : kNotBuiltYet)
        out.insert(QString::fromLatin1(name));
    return out;
}

TEST(MenuForms, EveryWiredItemOpensARegisteredFormStartsAProgramOrIsListedAsNotBuiltYet)
{
    RegisterBackOfficeForms();
    const QSet<QString> listed = notBuiltYet();
    QSet<QString> seen;
    for (const MainMenuItem& item : wiredItems()) {
        SCOPED_TRACE(item.name.toStdString());
        seen.insert(item.name);
        const bool registered = !FormRegistry::find(QStringLiteral("T") + item.name).isEmpty();
        if (IsMainMenuProgramItem(item.name)) {
            EXPECT_FALSE(registered) << "a program item opens no form";
            EXPECT_FALSE(listed.contains(item.name));
        } else if (listed.contains(item.name)) {
            EXPECT_FALSE(registered) << "registered now: take it off the list of items not built yet";
        } else {
            EXPECT_TRUE(registered) << "neither registered nor listed as not built yet";
        }
    }
    for (const QString& name : listed)
        EXPECT_TRUE(seen.contains(name)) << name.toStdString() << " is listed but is no wired menu item";
}

TEST(MenuForms, TheMainWindowOpensEachRegisteredItemUnderItsName)
{
    RegisterBackOfficeForms();
    MessageRecorder boxes; // forms that find no database say so; that is not what is tested here
    const QSet<QString> listed = notBuiltYet();
    TFrmMenu::Services services;
    TFrmMenu menu(services);
    int opened = 0;
    for (const MainMenuItem& item : wiredItems()) {
        if (IsMainMenuProgramItem(item.name) || listed.contains(item.name))
            continue;
        SCOPED_TRACE(item.name.toStdString());
        menu.OpenMenuItem(item.name);
        QWidget* form = menu.findOpenForm(item.name);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(FormRegistry::classOf(form).compare(QStringLiteral("T") + item.name, Qt::CaseInsensitive), 0);
        ++opened;
        form->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_GT(opened, 0);
    CurrentSession().clear();
}

// Every window the menu opens fits a 1366x768 screen less its task bar: the frame
// is at most 1366x728, as small as its contents allow, and no button of it lies
// outside it or cuts its caption.
TEST(MenuForms, EveryWindowTheMenuOpensFitsTheSmallestScreen)
{
    const QSize screen(1366, 728);
    RegisterBackOfficeForms();
    MessageRecorder boxes;
    const QSet<QString> listed = notBuiltYet();
    TFrmMenu::Services services;
    TFrmMenu menu(services);
    menu.show();
    QStringList tooBig;
    for (const MainMenuItem& item : wiredItems()) {
        if (IsMainMenuProgramItem(item.name) || listed.contains(item.name))
            continue;
        menu.OpenMenuItem(item.name);
        QWidget* form = menu.findOpenForm(item.name);
        if (!form)
            continue;
        QWidget* frame = qobject_cast<QMdiSubWindow*>(form->parentWidget()) ? form->parentWidget() : form;
        QCoreApplication::processEvents();
        const QSize least = frame->minimumSizeHint().expandedTo(frame->minimumSize());
        QString why;
        if (frame->width() > screen.width() || frame->height() > screen.height())
            why = QStringLiteral("opens at %1x%2 (needs %3x%4)").arg(frame->width()).arg(frame->height()).arg(least.width()).arg(least.height());
        else if (least.width() > screen.width() || least.height() > screen.height())
            why = QStringLiteral("needs %1x%2").arg(least.width()).arg(least.height());
        for (QAbstractButton* b : form->findChildren<QAbstractButton*>()) {
            if (!why.isEmpty())
                break;
            // Our own buttons, not the parts of a table or a tab bar.
            if (!b->isVisibleTo(form) || b->objectName().isEmpty())
                continue;
            const QRect at(b->mapTo(frame, QPoint(0, 0)), b->size());
            if (!b->text().isEmpty() && b->width() < b->sizeHint().width())
                why = QStringLiteral("button %1 cuts its caption").arg(b->objectName());
            else if (!frame->rect().contains(at))
                why = QStringLiteral("button %1 (%2 in %3) lies outside")
                          .arg(b->objectName(), QString::fromLatin1(b->metaObject()->className()),
                               b->parentWidget()->objectName());
        }
        // TIVRA_GRAB=folder keeps a picture of every window, to look at.
        if (qEnvironmentVariableIsSet("TIVRA_GRAB"))
            frame->grab().save(qEnvironmentVariable("TIVRA_GRAB") + QLatin1Char('/') + item.name + QStringLiteral(".png"));
        if (!why.isEmpty())
            tooBig << item.name + QStringLiteral(": ") + why;
        form->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(tooBig.isEmpty()) << tooBig.join(QLatin1Char('\n')).toStdString();
    CurrentSession().clear();
}

} // namespace
