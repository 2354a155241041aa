// The menu-rights form on a scratch shop database.
#include "core/base/MessageRecorder.h"
#include "core/logon/tests/LogonFixture.h"
#include "core/logonforms/LogonForms.h"
#include "core/logonforms/TFrmPermitionUsers.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/DBCheckBox.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DBRadioGroup.h"
#include "platform/ui/FormRegistry.h"
#include "platform/ui/ModalDriver.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

namespace {

// Checks the menu-rights form by calling its handlers and comparing the tree with the
// USERSXOPTIONS table. A right is a row holding the user's key and the menu item's name; a double
// click removes or adds it and rebuilds the tree, so node pointers must be looked up again
// afterwards. The tests prepare and read rows through db, while the form, which is given no
// connection, depends on ConnectDataBase having opened the same database. RightsForm adds the
// lookup by caption and the double click.
class UsersForms : public LogonFixture
{
protected:
    void SetUp() override
    {
        LogonFixture::SetUp();
        const QString path = createShopDatabase(QStringLiteral("forms"));
        db.open(paramsFor(path));
        addUser(db, 1, "MARIA", EncodePassword(QStringLiteral("ABC")), 0, "A", "MARIA SILVA");
        addUser(db, 2, "JOSE", HashPassword(QStringLiteral("J1"), 1000), 1, "A", "JOSE SOUZA");
        // Active like the other two, yet left out of the form's user list, which counts 2. The
        // sequence below stands at 2, the last ordinary key, regardless of this one.
        addUser(db, 888888, "RES", QString(), 1, "A", "RESERVADO");
        db.execute(QStringLiteral("INSERT INTO SEQUENCES (SEQ_NAME, SEQ_VALUE, SEQ_STATUS) VALUES ('USU_ID', 2, 'A')"));
        // Must succeed before a form is built; a fatal failure in SetUp keeps the test body from
        // running.
        ASSERT_TRUE(ConnectDataBase(path));
    }
    void TearDown() override
    {
        db.close();
        LogonFixture::TearDown();
    }
    static void type(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    DbConnection db;
};

TEST_F(UsersForms, MenuOpensTheRightsFormByItsItemName)
{
    RegisterLogonForms();
    // The name asked for has a small f and the answer is the class's own spelling, so the lookup
    // does not depend on that letter's case.
    EXPECT_EQ(FormRegistry::find(QStringLiteral("TfrmPermitionUsers")), QStringLiteral("TFrmPermitionUsers"));
}

class RightsForm : public UsersForms
{
protected:
    // Returns the first match at any depth, or null, which the tests use to prove absence.
    // Captions are not unique: Estoque is both a top menu and an item of Relatório, so such a
    // caption needs a search below its menu.
    QTreeWidgetItem* node(TFrmPermitionUsers& f, const QString& text)
    {
        const auto found = f.tvPermissao->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    void doubleClick(TFrmPermitionUsers& f, const QString& text)
    {
        // The handler takes no argument and works on the current item, so the item has to be made
        // current first. The caption must exist in the tree.
        f.tvPermissao->setCurrentItem(node(f, text));
        f.tvPermissaoDblClick();
    }
};

TEST_F(RightsForm, TreeShowsTheMenuWithoutSeparatorsAndTheUsersRights)
{
    // Inserted before the form is built, because the tree already shows the rights when the
    // constructor returns. frmCity is the name behind the caption Cidade.
    db.execute(QStringLiteral("INSERT INTO USERSXOPTIONS (USO_ID, USU_ID, USO_LONGDESC) VALUES (1, 1, 'frmCity')"));
    TFrmPermitionUsers f;
    EXPECT_EQ(f.lblUsuario->count(), 2);
    // The first user is selected on opening, without a click in the list.
    EXPECT_EQ(f.edtUsuarioSelec->text(), QStringLiteral("MARIA SILVA"));
    QTreeWidgetItem* root = f.tvPermissao->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(0), QStringLiteral("Opções"));
    EXPECT_TRUE(root->isExpanded());
    ASSERT_GE(root->childCount(), 8);
    EXPECT_EQ(root->child(0)->text(0), QStringLiteral("Cadastros"));
    EXPECT_EQ(root->child(0)->data(0, TFrmPermitionUsers::PictureRole).toInt(), TFrmPermitionUsers::TopMenu);
    EXPECT_EQ(node(f, QStringLiteral("Cidade"))->data(0, TFrmPermitionUsers::PictureRole).toInt(), TFrmPermitionUsers::ItemAllowed);
    EXPECT_EQ(node(f, QStringLiteral("Produto"))->data(0, TFrmPermitionUsers::PictureRole).toInt(), TFrmPermitionUsers::ItemDenied);
    EXPECT_EQ(node(f, QStringLiteral("Entrada NFe")), nullptr);
    // A separator would appear as a node without a caption.
    for (int i = 0; i < root->child(0)->childCount(); ++i)
        EXPECT_FALSE(root->child(0)->child(i)->text(0).isEmpty());
    // Items inside a submenu do not appear; the submenu's own item does.
    EXPECT_NE(node(f, QStringLiteral("Centro de Custo")), nullptr);
    EXPECT_EQ(node(f, QStringLiteral("Sub Conta")), nullptr);
    // The root does not stay collapsed: it is open again right after the attempt.
    f.tvPermissao->collapseItem(root);
    EXPECT_TRUE(root->isExpanded());
}

TEST_F(RightsForm, DoubleClickRemovesTheRightAndASecondGrantsItAgain)
{
    db.execute(QStringLiteral("INSERT INTO USERSXOPTIONS (USO_ID, USU_ID, USO_LONGDESC) VALUES (1, 1, 'frmCity')"));
    TFrmPermitionUsers f;
    doubleClick(f, QStringLiteral("Cidade"));
    // The node is searched anew, as the one clicked belonged to the tree before the rebuild.
    EXPECT_EQ(node(f, QStringLiteral("Cidade"))->data(0, TFrmPermitionUsers::PictureRole).toInt(), TFrmPermitionUsers::ItemDenied);
    EXPECT_EQ(f.tvPermissao->currentItem()->text(0), QStringLiteral("Cidade"));
    EXPECT_EQ(db.queryValue(QStringLiteral("SELECT COUNT(*) FROM USERSXOPTIONS WHERE USU_ID = 1")).toInt(), 0);
    doubleClick(f, QStringLiteral("Cidade"));
    EXPECT_EQ(node(f, QStringLiteral("Cidade"))->data(0, TFrmPermitionUsers::PictureRole).toInt(), TFrmPermitionUsers::ItemAllowed);
    // The table stores the menu item's name, not the caption shown; a right saved as Cidade would
    // not match the item.
    EXPECT_EQ(db.queryValue(QStringLiteral("SELECT USO_LONGDESC FROM USERSXOPTIONS WHERE USU_ID = 1")).toString(), QStringLiteral("frmCity"));
    // A top menu switches nothing.
    doubleClick(f, QStringLiteral("Cadastros"));
    // Still the one row granted above, so the double click on the top menu wrote nothing.
    EXPECT_EQ(db.queryValue(QStringLiteral("SELECT COUNT(*) FROM USERSXOPTIONS")).toInt(), 1);

    // Another user, picked in the list, has rights of his own.
    f.lblUsuario->setCurrentRow(1);
    // Selecting the row is followed by the click handler, called by hand, which loads that user's
    // rights.
    f.lblUsuarioClick();
    EXPECT_EQ(f.edtUsuarioSelec->text(), QStringLiteral("JOSE SOUZA"));
    EXPECT_EQ(f.SelectedUserId(), 2);
    // The frmCity row belongs to user 1, so the same item is denied for user 2.
    EXPECT_EQ(node(f, QStringLiteral("Cidade"))->data(0, TFrmPermitionUsers::PictureRole).toInt(), TFrmPermitionUsers::ItemDenied);
}

// Switching a right rebuilds the tree; the branches that were open stay open and the
// item stays current, so that the next double click switches the item the user sees
// (not the top menu "Estoque" that shares the caption of an item of "Relatório").
TEST_F(RightsForm, DoubleClickKeepsTheOpenBranchesAndTheItemItWasOn)
{
    TFrmPermitionUsers f;
    // Every switch builds the tree anew: nodes are looked up afresh each time.
    const auto top = [&](const QString& caption) -> QTreeWidgetItem* {
        QTreeWidgetItem* root = f.tvPermissao->topLevelItem(0);
        for (int i = 0; root && i < root->childCount(); ++i)
            if (root->child(i)->text(0) == caption)
                return root->child(i);
        return nullptr;
    };
    // Searches just the direct children of one top menu, which keeps the two Estoque captions
    // apart. Null when either the menu or the item is missing.
    const auto item = [&](const QString& menuCaption, const QString& caption) -> QTreeWidgetItem* {
        QTreeWidgetItem* t = top(menuCaption);
        for (int i = 0; t && i < t->childCount(); ++i)
            if (t->child(i)->text(0) == caption)
                return t->child(i);
        return nullptr;
    };
    // Two branches are opened and Cadastros is left closed, so the checks below notice a rebuild
    // that loses open branches as well as one that expands them all.
    f.tvPermissao->expandItem(top(QStringLiteral("Configurações")));
    f.tvPermissao->expandItem(top(QStringLiteral("Relatório")));
    f.tvPermissao->setCurrentItem(item(QStringLiteral("Relatório"), QStringLiteral("Estoque")));
    f.tvPermissaoDblClick();

    EXPECT_TRUE(top(QStringLiteral("Configurações"))->isExpanded());
    EXPECT_TRUE(top(QStringLiteral("Relatório"))->isExpanded());
    EXPECT_FALSE(top(QStringLiteral("Cadastros"))->isExpanded());
    ASSERT_NE(f.tvPermissao->currentItem(), nullptr);
    // Compares node pointers, not captions: the top menu Estoque has the same text and would pass
    // a comparison by caption.
    EXPECT_EQ(f.tvPermissao->currentItem(), item(QStringLiteral("Relatório"), QStringLiteral("Estoque")));
    EXPECT_EQ(f.tvPermissao->currentItem()->data(0, TFrmPermitionUsers::PictureRole).toInt(), TFrmPermitionUsers::ItemAllowed);

    f.tvPermissao->setCurrentItem(item(QStringLiteral("Configurações"), QStringLiteral("Usuário")));
    // Two switches with no new selection between them: the first grants the right and the second
    // takes it away, which works only if the rebuild made the same item current again.
    f.tvPermissaoDblClick();
    f.tvPermissaoDblClick();
    EXPECT_EQ(f.tvPermissao->currentItem(), item(QStringLiteral("Configurações"), QStringLiteral("Usuário")));
    // The pair of switches cancels out, leaving the single row of the first one. Had the second
    // hit another item, there would be more rows or a different name.
    EXPECT_EQ(db.query(QStringLiteral("SELECT USO_LONGDESC FROM USERSXOPTIONS WHERE USU_ID = 1 ORDER BY USO_ID")).rowCount(), 1);
    EXPECT_EQ(db.queryValue(QStringLiteral("SELECT USO_LONGDESC FROM USERSXOPTIONS WHERE USU_ID = 1")).toString(),
              QStringLiteral("RptEstoque"));
}

TEST_F(RightsForm, WithoutAUserTheDoubleClickOnlyWarns)
{
    // The list holds active users, so with all of them inactive it is empty and none is selected.
    db.execute(QStringLiteral("UPDATE USERS SET USU_STATUS = 'I'"));
    MessageRecorder boxes;
    TFrmPermitionUsers f;
    EXPECT_EQ(f.lblUsuario->count(), 0);
    // No item is made current either; the one expected box asks for a user.
    f.tvPermissaoDblClick();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("Selecione um usuário(a) do sistema!")});
}

} // namespace
