#include "core/logonforms/TFrmPermitionUsers.h"

#include "core/base/DayLog.h"
#include "core/base/MessageBox.h"
#include "core/forms/FormGuard.h"
#include "core/logon/UserRights.h"
#include "core/menu/MainMenu.h"
#include "core/session/Session.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <exception>

namespace {

QString cleanCaption(QString caption)
{
    return caption.remove(QLatin1Char('&')).remove(QLatin1Char('-'));
}

} // namespace

TFrmPermitionUsers::TFrmPermitionUsers(QWidget* parent)
    : TFrmPadrao(parent)
{
    setWindowTitle(QStringLiteral("Perfil de usuário"));
    lblForm->setText(windowTitle());

    tvPermissao = new QTreeWidget(pnDados);
    tvPermissao->setObjectName(QStringLiteral("tvPermissao"));
    tvPermissao->setHeaderHidden(true);
    tvPermissao->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lblUsuario = new QListWidget(pnDados);
    lblUsuario->setObjectName(QStringLiteral("lblUsuario"));
    edtUsuarioSelec = new QLineEdit(pnDados);
    edtUsuarioSelec->setObjectName(QStringLiteral("edtUsuarioSelec"));
    edtUsuarioSelec->setReadOnly(true);
    acTreeview = new QAction(this);
    acTreeview->setObjectName(QStringLiteral("acTreeview"));

    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("Usuário(s) do sistema"), pnDados));
    right->addWidget(lblUsuario, 1);
    right->addWidget(new QLabel(QStringLiteral("Usuário Selecionado"), pnDados));
    right->addWidget(edtUsuarioSelec);
    auto* layout = new QHBoxLayout(pnDados);
    layout->addWidget(tvPermissao, 3);
    layout->addLayout(right, 2);
    btnSair->setText(QStringLiteral("&Sair"));
    resize(720, 480);

    ConnectGuarded(acTreeview, &QAction::triggered, this, &TFrmPermitionUsers::acTreeviewExecute);
    ConnectGuarded(lblUsuario, &QListWidget::itemClicked, this, [this] { lblUsuarioClick(); });
    ConnectGuarded(tvPermissao, &QTreeWidget::itemDoubleClicked, this, [this] { tvPermissaoDblClick(); });
    // The root cannot be folded away.
    connect(tvPermissao, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        if (!item->parent())
            tvPermissao->expandItem(item);
    });
    connect(tvPermissao, &QTreeWidget::currentItemChanged, this, [](QTreeWidgetItem* now, QTreeWidgetItem* before) {
        for (QTreeWidgetItem* node : {before, now}) {
            if (!node || !node->parent() || node->parent()->parent())
                continue;
            const bool selected = node == now;
            node->setData(0, PictureRole, selected ? TopMenuSelected : TopMenu);
            node->setIcon(0, QApplication::style()->standardIcon(selected ? QStyle::SP_DirOpenIcon : QStyle::SP_DirClosedIcon));
        }
    });
    FormCreate();
}

void TFrmPermitionUsers::FormCreate()
{
    TFrmPadrao::FormCreate();
    if (!lblUsuario)
        return; // the base class's constructor, before the controls exist
    lblUsuario->clear();
    lblUsuario->addItems(ActiveUserNames(CurrentSession().connection()));
    if (lblUsuario->count() > 0) {
        lblUsuario->setCurrentRow(0);
        edtUsuarioSelec->setText(lblUsuario->item(0)->text());
    }
    acTreeviewExecute();
    lblUsuario->setFocus();
}

void TFrmPermitionUsers::acTreeviewExecute()
{
    if (edtUsuarioSelec->text().isEmpty())
        return;
    try {
        DbConnection& db = CurrentSession().connection();
        m_userId = ActiveUserIdByName(db, edtUsuarioSelec->text());
        const QStringList rights = UserMenuOptions(db, m_userId);
        tvPermissao->clear();
        auto* root = new QTreeWidgetItem(tvPermissao, {QStringLiteral("Opções")});
        QStyle* style = QApplication::style();
        const QList<MainMenuItem> menus = MainMenuTopMenus();
        for (int m = 0; m < menus.size(); ++m) {
            auto* top = new QTreeWidgetItem(root, {cleanCaption(menus[m].caption)});
            top->setData(0, IndexRole, m);
            top->setData(0, PictureRole, TopMenu);
            top->setIcon(0, style->standardIcon(QStyle::SP_DirClosedIcon));
            const QList<MainMenuItem> items = MainMenuChildren(menus[m].name);
            for (int i = 0; i < items.size(); ++i) {
                if (items[i].isSeparator())
                    continue;
                auto* node = new QTreeWidgetItem(top, {cleanCaption(items[i].caption)});
                const bool allowed = rights.contains(items[i].name);
                node->setData(0, IndexRole, i);
                node->setData(0, PictureRole, allowed ? ItemAllowed : ItemDenied);
                node->setIcon(0, style->standardIcon(allowed ? QStyle::SP_DialogApplyButton : QStyle::SP_DialogCancelButton));
            }
        }
        tvPermissao->expandItem(root);
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro - ") + QString::fromUtf8(e.what()));
    }
}

void TFrmPermitionUsers::selectNodeByText(const QString& text)
{
    if (text.isEmpty())
        return;
    const QList<QTreeWidgetItem*> found = tvPermissao->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    if (!found.isEmpty())
        tvPermissao->setCurrentItem(found.first());
}

TFrmPermitionUsers::TreeState TFrmPermitionUsers::treeState() const
{
    TreeState state;
    const QTreeWidgetItem* root = tvPermissao->topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); ++i)
        if (root->child(i)->isExpanded())
            state.expanded << i;
    // Where the current node sits, by position: captions repeat across menus.
    for (const QTreeWidgetItem* n = tvPermissao->currentItem(); n; n = n->parent())
        state.current.prepend(n->parent() ? n->parent()->indexOfChild(const_cast<QTreeWidgetItem*>(n))
                                          : tvPermissao->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(n)));
    return state;
}

void TFrmPermitionUsers::restoreTree(const TreeState& state)
{
    QTreeWidgetItem* root = tvPermissao->topLevelItem(0);
    if (!root)
        return;
    for (int i : state.expanded)
        if (i < root->childCount())
            tvPermissao->expandItem(root->child(i));
    QTreeWidgetItem* node = nullptr;
    for (int pos : state.current) {
        QTreeWidgetItem* next = node ? node->child(pos) : tvPermissao->topLevelItem(pos);
        if (!next)
            break;
        node = next;
    }
    if (node)
        tvPermissao->setCurrentItem(node);
}

void TFrmPermitionUsers::lblUsuarioClick()
{
    QListWidgetItem* item = lblUsuario->currentItem();
    if (!item)
        return;
    const QString selected = tvPermissao->currentItem() ? tvPermissao->currentItem()->text(0) : QString();
    edtUsuarioSelec->setText(item->text());
    acTreeviewExecute();
    selectNodeByText(selected);
}

QString TFrmPermitionUsers::itemName(const QTreeWidgetItem* node) const
{
    if (!node || !node->parent() || !node->parent()->parent())
        return {}; // the root and the top menus switch nothing
    const QList<MainMenuItem> menus = MainMenuTopMenus();
    const int m = node->parent()->data(0, IndexRole).toInt();
    if (m < 0 || m >= menus.size())
        return {};
    const QList<MainMenuItem> items = MainMenuChildren(menus[m].name);
    const int i = node->data(0, IndexRole).toInt();
    return i < 0 || i >= items.size() ? QString() : items[i].name;
}

void TFrmPermitionUsers::tvPermissaoDblClick()
{
    if (edtUsuarioSelec->text().isEmpty() || m_userId == 0) {
        MsgWarning(QStringLiteral("Selecione um usuário(a) do sistema!"));
        return;
    }
    QTreeWidgetItem* node = tvPermissao->currentItem();
    if (const QString item = itemName(node); !item.isEmpty()) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ToggleUserOption(CurrentSession().connection(), m_userId, item);
        QApplication::restoreOverrideCursor();
    }
    // The tree is built again from the rights; the branches the user opened and the
    // node he is on come back, or the next double click lands elsewhere.
    const TreeState state = treeState();
    acTreeviewExecute();
    restoreTree(state);
}
