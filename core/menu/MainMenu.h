#pragma once
// The back office's main menu as data: every top menu, item, separator and submenu in
// menu order, with the component name that opens "T" + name, its caption and Tag. The
// main window builds its menu bar from it, the menu-rights form its tree, and the
// programs' test checks every item against the form registry. QtCore only; the table
// is constant.

#include <QList>
#include <QString>

struct MainMenuItem {
    QString parent;      // the top menu or submenu it sits in; empty for a top menu
    QString name;        // the component name (USO_LONGDESC of a right)
    QString caption;
    int tag = 1;         // 1: the program wires it; 0: hidden
    bool submenu = false;
    bool visible = true;

    bool isTopMenu() const { return parent.isEmpty(); }
    bool isSeparator() const { return caption == QLatin1String("-"); }
};

// Every row, in menu order: a top menu, then what it holds, a submenu's items right
// after the submenu.
const QList<MainMenuItem>& MainMenuItems();
// The top menus, in order.
QList<MainMenuItem> MainMenuTopMenus();
// What sits directly in a top menu or submenu, in order.
QList<MainMenuItem> MainMenuChildren(const QString& parent);

// The six items that open a submenu.
bool IsMainMenuSubmenuParent(const QString& name);
// The three items that start a program instead of opening a form: FrenteCaixa,
// GeradordeRelatrio and AtualizaVersao.
bool IsMainMenuProgramItem(const QString& name);
