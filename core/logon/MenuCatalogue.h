#pragma once
// The back office's main menu as a table: every top menu, item, separator and submenu
// with its component name, caption and Tag. The main window builds its menu from it;
// the rights of the first administrator come from it, so that nobody has to be able
// to open "Perfil de Usuários" before anyone may. Static data; never throws.

#include <QStringList>

#include <span>

// A row with a null parent is a top menu; `submenu` marks an item that opens a
// submenu; Tag 1 marks an item the program wires.
struct MenuRow {
    const char* parent;
    const char* name;
    const char* caption;
    int tag = 1;
    bool submenu = false;
    bool visible = true;
};

std::span<const MenuRow> MainMenuRows();

// Names of the items directly under a top menu that the program wires (submenu
// parents and program items included, separators not): what a user may be given a
// right to, and what the first administrator gets.
QStringList GrantableMenuItems();
