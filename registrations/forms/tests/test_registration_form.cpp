// The registration window's own rules, on the group form and on a small form with tabs:
// the layout follows the dataset, the code box and lookup fields take what a clerk may
// type or paste, failures are shown and end in a usable state.
#include "registrations/forms/tests/FormSteps.h"
#include "registrations/forms/tests/RegistrationFormsFixture.h"

#include "registrations/ClassificationRegistrations.h"
#include "registrations/RegistrationModule.h"
#include "registrations/TDmBasic.h"
#include "registrations/forms/TFrmRegistration.h"

#include "core/sql/SqlConnections.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/DBEdit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTabWidget>
#include <QTest>

#include <algorithm>
#include <QVBoxLayout>

namespace {

// A registration whose description sits on the second page of tabs.
class TabbedGroupForm final : public TFrmRegistration
{
public:
    TabbedGroupForm()
        : TFrmRegistration(new RegistrationModule(GroupProductRegistration(DmBasic())))
    {
        auto* tabs = new QTabWidget(pnDados);
        auto* first = new QWidget;
        auto* second = new QWidget;
        tabs->addTab(first, QStringLiteral("Geral"));
        tabs->addTab(second, QStringLiteral("Descrição"));
        (new QVBoxLayout(pnDados))->addWidget(tabs);
        auto* section = new DBEdit(first);
        section->setObjectName(QStringLiteral("dbeSessionId"));
        section->setDataSource(dataSource());
        section->setDataField(QStringLiteral("SSP_ID"));
        (new QVBoxLayout(first))->addWidget(section);
        auto* description = new DBEdit(second);
        description->setObjectName(QStringLiteral("dbeDescription"));
        description->setDataSource(dataSource());
        description->setDataField(QStringLiteral("GRP_DESCRIPTION"));
        (new QVBoxLayout(second))->addWidget(description);
        addLookupField(section);
        setFirstControl(section);
        this->tabs = tabs;
    }
    QTabWidget* tabs;
};

class RegistrationForm : public RegistrationFormsFixture
{
protected:
    static bool browsing(FormDriver& f)
    {
        return f.isEnabled("btnInsert") && f.isEnabled("btnEdit") && f.isEnabled("btnDelete") && f.isEnabled("btnSearch")
            && !f.isEnabled("btnPost") && !f.isEnabled("btnCancel") && !f.isEnabled("pnDados");
    }
    static bool editing(FormDriver& f)
    {
        return !f.isEnabled("btnInsert") && !f.isEnabled("btnEdit") && !f.isEnabled("btnDelete") && !f.isEnabled("btnSearch")
            && f.isEnabled("btnPost") && f.isEnabled("btnCancel") && f.isEnabled("pnDados");
    }
    static RegistrationModule* moduleOf(FormDriver& f) { return f.as<TFrmRegistration>()->module(); }
};

TEST_F(RegistrationForm, LayoutFollowsTheDatasetAndClosingWaitsForTheEndOfAnEdit)
{
    FormDriver f("TFrmGroupProduct");
    EXPECT_TRUE(browsing(f));
    EXPECT_EQ(f.focused(), "edtCodigo");
    f.press("btnInsert");
    EXPECT_TRUE(editing(f));
    EXPECT_EQ(f.focused(), "dbeSessionId");
    // The record's own state, whatever changes it, is what the buttons show.
    moduleOf(f)->dataSet()->Cancel();
    EXPECT_TRUE(browsing(f));
    moduleOf(f)->StartInsert();
    EXPECT_TRUE(editing(f));

    f.key("dbeDescription", Qt::Key_Escape);
    EXPECT_EQ(f.boxes().texts(), QStringList{"A operação deve ser encerrada!"});
    EXPECT_TRUE(f.form()->isVisible());
    EXPECT_FALSE(f.close());
    f.press("btnCancel");
    EXPECT_TRUE(browsing(f));
    EXPECT_TRUE(f.close());
}

TEST_F(RegistrationForm, CodeBoxTakesDigitsOnlyAndSaysWhatItCannotLoad)
{
    FormDriver f("TFrmGroupProduct");
    f.type("edtCodigo", "5a");
    EXPECT_EQ(f.text("edtCodigo"), "5") << "letters are dropped";
    f.paste("edtCodigo", "6 OR 1=1");
    EXPECT_EQ(f.text("edtCodigo"), "5") << "pasted text that is no number is refused";
    f.key("edtCodigo", Qt::Key_Return);
    EXPECT_EQ(f.text("dbeDescription"), "REFRIGERANTES");
    EXPECT_EQ(f.text("dbeSessionDescription"), "BEBIDAS");

    // Digits beyond any key: a clear message, not a conversion error.
    f.type("edtCodigo", "99999999999");
    f.key("edtCodigo", Qt::Key_Return);
    EXPECT_EQ(f.boxes().texts(), QStringList{"O campo Código é inválido"});
    EXPECT_EQ(f.focused(), "edtCodigo");

    // Unknown code: nothing shown, the focus back in the code box, no message.
    f.boxes().clear();
    f.type("edtCodigo", "77");
    f.key("edtCodigo", Qt::Key_Return);
    EXPECT_TRUE(f.boxes().isEmpty());
    EXPECT_EQ(f.focused(), "edtCodigo");
    EXPECT_TRUE(f.text("dbeDescription").isEmpty());
    // Empty: nothing at all.
    f.type("edtCodigo", "");
    f.key("edtCodigo", Qt::Key_Return);
    EXPECT_TRUE(f.boxes().isEmpty());
}

TEST_F(RegistrationForm, LookupFieldWarnsKeepsTheFocusAndSearchesWithItsButton)
{
    FormDriver f("TFrmGroupProduct");
    f.press("btnInsert");
    f.type("dbeSessionId", "9");
    f.key("dbeSessionId", Qt::Key_Return);
    EXPECT_EQ(f.boxes().texts(), QStringList{"O campo Sessão é inválido"});
    EXPECT_EQ(f.focused(), "dbeSessionId");
    f.type("dbeSessionId", "2");
    f.key("dbeSessionId", Qt::Key_Return);
    EXPECT_EQ(f.text("dbeSessionDescription"), "LIMPEZA");
    EXPECT_EQ(f.focused(), "dbeDescription") << "found: Enter moves on";

    f.answerSearch(1);
    f.press("btnSessionId");
    EXPECT_EQ(f.dialogs(), QStringList{"Consulta Sessão"});
    EXPECT_EQ(f.text("dbeSessionId"), "1");
    EXPECT_EQ(f.focused(), "dbeSessionId");
    f.answerSearch(2);
    f.key("dbeSessionId", Qt::Key_F9);
    EXPECT_EQ(f.text("dbeSessionId"), "2");
    f.cancelSearch();
    f.key("dbeSessionId", Qt::Key_F9);
    EXPECT_EQ(f.text("dbeSessionId"), "2") << "a cancelled search changes nothing";
}

TEST_F(RegistrationForm, ASaveTheDatabaseRefusesIsShownAndCancelReturnsToBrowsing)
{
    setSequence("GRP_ID", 4); // the next key, 5, is taken
    FormDriver f("TFrmGroupProduct");
    f.press("btnInsert");
    Apply(f, {"dbeSessionId", FormStep::TypeEnter, "1"});
    f.type("dbeDescription", "sucos");
    f.press("btnPost");
    ASSERT_EQ(f.boxes().count(), 1);
    EXPECT_EQ(f.boxes().last().kind, mkError);
    EXPECT_EQ(f.boxes().last().text, "Erro ao grava registro\nJá existe um registro com esta chave.");
    EXPECT_TRUE(editing(f));
    EXPECT_EQ(f.text("dbeDescription"), "SUCOS") << "what was typed stays for another try";
    f.press("btnCancel");
    EXPECT_TRUE(browsing(f));
    EXPECT_FALSE(moduleOf(f)->dataSet()->Active());
    EXPECT_EQ(count("GROUPPRODUCT"), 2);
}

TEST_F(RegistrationForm, ALostConnectionDuringASaveIsShownAndTheRecordWaits)
{
    FormDriver f("TFrmGroupProduct");
    f.type("edtCodigo", "5");
    f.key("edtCodigo", Qt::Key_Return);
    f.press("btnEdit");
    f.type("dbeDescription", "refrescos");
    SqlConection().close();
    f.press("btnPost");
    ASSERT_EQ(f.boxes().count(), 1);
    EXPECT_EQ(f.boxes().last().text, "Erro ao grava registro\nA conexão com o banco de dados foi perdida.");
    EXPECT_TRUE(editing(f));
    ASSERT_TRUE(ConnectDataBase(path));
    f.press("btnPost");
    EXPECT_EQ(f.boxes().count(), 1);
    EXPECT_TRUE(browsing(f));
    EXPECT_EQ(value("SELECT GRP_DESCRIPTION FROM GROUPPRODUCT WHERE GRP_ID = 5").toString(), "REFRESCOS");
}

TEST_F(RegistrationForm, ARefusedDeleteIsShownAndLeavesTheFormBrowsing)
{
    FormDriver f("TFrmSessionProduct");
    f.type("edtCodigo", "1");
    f.key("edtCodigo", Qt::Key_Return);
    f.press("btnDelete");
    EXPECT_EQ(f.boxes().texts(), (QStringList{"Deseja excluir este Registro? ",
                                              "Esse registro não pode ser excluido!\nO registro é usado por outro cadastro."}));
    EXPECT_TRUE(browsing(f));
    EXPECT_EQ(count("SESSIONPRODUCT", "SSP_ID = 1"), 1);
    // With nothing loaded, Excluir asks nothing.
    f.boxes().clear();
    f.press("btnDelete");
    EXPECT_TRUE(f.boxes().isEmpty());
}

TEST_F(RegistrationForm, ARefusedCheckOnAnotherTabBringsThatTabForward)
{
    FormDriver f(new TabbedGroupForm);
    auto* form = static_cast<TabbedGroupForm*>(f.form());
    f.press("btnInsert");
    Apply(f, {"dbeSessionId", FormStep::TypeEnter, "1"});
    EXPECT_EQ(form->tabs->currentIndex(), 0);
    f.press("btnPost");
    EXPECT_EQ(f.boxes().texts(), QStringList{"O Campo Grupo de produto deve ser preenchido!"});
    EXPECT_EQ(form->tabs->currentIndex(), 1);
    EXPECT_EQ(f.focused(), "dbeDescription");
}

// Alt and a button's letter, typed as the clerk does: into whatever has the focus now
// (the window when nothing has), without clicking anything first. The button's
// shortcut clicks it once its press is drawn.
void altKey(FormDriver& f, Qt::Key key)
{
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : f.form()->window(), key, Qt::AltModifier);
    const QList<QAbstractButton*> buttons = f.form()->findChildren<QAbstractButton*>();
    for (int i = 0; i < 100 && std::any_of(buttons.begin(), buttons.end(), [](QAbstractButton* b) { return b->isDown(); }); ++i)
        QTest::qWait(10);
}

// Alt+G saves from the field being typed in: the form keeps the focus, in the code
// box showing the code it saved, so the next shortcut and the next keys work.
TEST_F(RegistrationForm, SavingWithItsShortcutKeepsTheFocusAndShowsTheSavedCode)
{
    FormDriver f("TFrmGroupProduct");
    altKey(f, Qt::Key_N);
    ASSERT_TRUE(editing(f));
    Apply(f, {"dbeSessionId", FormStep::TypeEnter, "1"});
    f.type("dbeDescription", "sucos");
    altKey(f, Qt::Key_G);
    ASSERT_TRUE(f.boxes().isEmpty()) << f.boxes().texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(browsing(f));
    const QString saved = value(QStringLiteral("SELECT MAX(GRP_ID) FROM GROUPPRODUCT")).toString();
    EXPECT_EQ(f.focused(), "edtCodigo");
    EXPECT_EQ(f.text("edtCodigo"), saved);
    EXPECT_EQ(f.text("dbeDescription"), "SUCOS");

    // The next shortcut works, and what is typed lands in the record.
    altKey(f, Qt::Key_A);
    ASSERT_TRUE(editing(f));
    f.type("dbeDescription", "sucos naturais");
    altKey(f, Qt::Key_G);
    EXPECT_EQ(f.focused(), "edtCodigo");
    EXPECT_EQ(f.text("edtCodigo"), saved);
    EXPECT_EQ(value(QStringLiteral("SELECT GRP_DESCRIPTION FROM GROUPPRODUCT WHERE GRP_ID = ") + saved).toString(),
              QStringLiteral("SUCOS NATURAIS"));
}

TEST_F(RegistrationForm, SecondSearchWhileOneIsOpenDoesNothing)
{
    FormDriver f("TFrmGroupProduct");
    int nested = -1;
    f.modals().then([&](QWidget* modal) {
        // F9 again inside the open search: no second dialog.
        const int before = f.modals().shownCount();
        f.as<TFrmRegistration>()->btnSearchClick();
        nested = f.modals().shownCount() - before;
        ModalDriver::dismiss(modal);
    });
    f.key("edtCodigo", Qt::Key_F9);
    EXPECT_EQ(nested, 0);
    EXPECT_EQ(f.dialogs(), QStringList{"Consulta Tipo de Produto"});
}

} // namespace
