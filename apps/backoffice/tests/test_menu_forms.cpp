// Every item the main window wires opens a form the back office registered, starts a
// program, or is listed below as not built yet. A subsystem that registers its forms
// takes their items off the list; an item both registered and listed fails, so the
// list only ever shrinks.
#include "apps/backoffice/BackOffice.h"
#include "core/base/MessageRecorder.h"
#include "core/menu/MainMenu.h"
#include "core/session/Session.h"
#include "platform/ui/FormRegistry.h"

#include <QApplication>
#include <QSet>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// The menu items whose forms are still to come, by the subsystem that builds them.
const char* const kNotBuiltYet[] = {
    // Sales orders and pre-sale
    // Sales invoices and electronic fiscal documents
    "FrmNfeEmitidaSaida", "FrmNfeEmitidaEntrada", "FrmManifest", "FrmSaleEcf",
    // Purchasing, stock and pricing
    "FrmOrderBuy", "FrmTablePriceProduct", "FrmDriveStockAdjust", "FrmConferenceStock",
    // Finance
    "FrmReleasePayble", "frmAccountReceivable", "FrmAccountPayble", "FrmLanceBox", "frmClosingCash",
    // Tax files and transport manifests
    "FrmConductor", "FrmDriveManifestEletronic", "FrmSintegraxSped", "FrmMapResume",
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

} // namespace
