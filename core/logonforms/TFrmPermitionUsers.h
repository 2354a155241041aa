#pragma once
// The users' menu rights ("Perfil de usuário"): the main window's menu as a tree, one
// branch per top menu with the items directly under it, each item marked allowed or
// not for the user picked in the list; a double click on an item switches its right.
// Opened by the menu item frmPermitionUsers; the menu is the table of core/menu, the
// rows the session's connection; frees itself when closed. UI thread only.

#include "core/forms/TFrmPadrao.h"

#include <QList>

class QAction;
class QLineEdit;
class QListWidget;
class QTreeWidget;
class QTreeWidgetItem;

class TFrmPermitionUsers final : public TFrmPadrao
{
    Q_OBJECT

public:
    // The pictures of the tree's nodes, as their numbers are stored in
    // PictureRole: a top menu (1, selected 2) and an item without (3) or with (4) the right.
    enum Picture { TopMenu = 1, TopMenuSelected = 2, ItemDenied = 3, ItemAllowed = 4 };
    static constexpr int PictureRole = Qt::UserRole + 1;
    static constexpr int IndexRole = Qt::UserRole;

    explicit TFrmPermitionUsers(QWidget* parent = nullptr);

    QTreeWidget* tvPermissao = nullptr;
    QListWidget* lblUsuario = nullptr;
    QLineEdit* edtUsuarioSelec = nullptr;
    QAction* acTreeview = nullptr;

    int SelectedUserId() const { return m_userId; }

public slots:
    void FormCreate() override;
    void acTreeviewExecute();
    void lblUsuarioClick();
    void tvPermissaoDblClick();

private:
    // The open top menus and the path of the current node, by position.
    struct TreeState {
        QList<int> expanded;
        QList<int> current;
    };
    // The menu item a node of the tree stands for; empty for the root and top menus.
    QString itemName(const QTreeWidgetItem* node) const;
    void selectNodeByText(const QString& text);
    TreeState treeState() const;
    void restoreTree(const TreeState& state);

    int m_userId = 0;
};
