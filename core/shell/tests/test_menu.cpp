// The main window: the menu and its wiring, opening registered forms by item name
// (bring-forward, exclusions, unknown names, the button Tag and window-state rules),
// the program items, the per-user menu, the connection timer and the close query.
#include "core/base/Config.h"
#include "core/base/DayLog.h"
#include "core/base/MessageRecorder.h"
#include "core/forms/TFrmPadraoCad1.h"
#include "core/session/Session.h"
#include "core/shell/ShellServices.h"
#include "core/shell/TFrmMenu.h"
#include "core/system/OperatorProof.h"
#include "core/system/tests/StartedPrograms.h"
#include "platform/base/ProgramDir.h"
#include "platform/testsupport/TestEnv.h"
#include "platform/ui/FormRegistry.h"

#include <QAction>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {
class TFrmCity final : public TFrmPadraoCad1
{
    Q_OBJECT

public:
    TFrmCity() { setWindowTitle("Cidade"); }
};
// The body is empty because only the class name counts: the item name plus "T" finds it, and the
// exclusion with TFrmPreSale goes by which form is open. Q_OBJECT must stay, since without it the
// meta-object would report the base class's name.
class TFrmOrderSale final : public TFrmPadrao
{
    Q_OBJECT
};
class TFrmPreSale final : public TFrmPadrao
{
    Q_OBJECT
};
// The small "f" is deliberate. An open form is listed under its class's spelling without the "T",
// so the closing tests expect "frmBackup", while item "frmCity" opens a form listed as "FrmCity".
class TfrmBackup final : public TFrmPadrao
{
    Q_OBJECT
};
class TFrmTransport final : public TFrmPadrao
{
    Q_OBJECT

public:
    // With the system menu as its only border icon the form has no maximise button, which sets it
    // apart from TFrmVehicle: it must keep its size even when Config().WindowState asks for
    // maximised windows.
    TFrmTransport() { setBorderIcons(biSystemMenu); }
};
class TFrmVehicle final : public TFrmPadrao
{
    Q_OBJECT

public:
    TFrmVehicle()
    {
        btnPrint = new BitButton("Imprimir", pnDados);
        // The third argument is the button's Tag. With 0 the button must be hidden once the shell
        // opens the form, while btnPrint, left at the default, must stay visible.
        btnHidden = new BitButton("Oculto", pnDados, 0);
    }
    BitButton* btnPrint;
    BitButton* btnHidden;
};

// The forms a program of these tests would register: stand-ins named as the menu's.
void RegisterTestForms()
{
    // SetUp calls this before each test, so in one test run the same classes are registered again
    // and again. The tests rely on a repeated add being harmless.
    FormRegistry::add<TFrmCity>();
    FormRegistry::add<TFrmOrderSale>();
    FormRegistry::add<TFrmPreSale>();
    FormRegistry::add<TfrmBackup>();
    FormRegistry::add<TFrmTransport>();
    FormRegistry::add<TFrmVehicle>();
}
} // namespace

namespace {
// State that outlives a test (configuration, session, day log folder) is reset here around each
// one. The recorders are members, so each test starts with fresh ones, made before SetUp and
// destroyed after TearDown.
class MenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Tests change BACKUP, WindowState and EnableMenu in this shared object. Without the
        // reset, a BACKUP left on would make a later test's close() ask a question it does not
        // expect.
        Config() = TConfig();
        CurrentSession().clear();
        RegisterTestForms();
        logFolder = TestEnv::newDir("log");
        SetDayLogFolder(logFolder);
    }
    void TearDown() override
    {
        SetDayLogFolder(QString());
        CurrentSession().clear();
        // A form closed through deleteLater is destroyed only when its DeferredDelete event is
        // delivered. The null receiver covers all objects, so no closed form lingers into the next
        // test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void show(TFrmMenu& menu)
    {
        menu.show();
        menu.activateWindow();
        // ASSERT_TRUE leaves only this helper. If the window never becomes active the test is
        // marked failed, but the calling test still runs its remaining lines.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&menu));
    }
    QStringList logLines() const
    {
        QFile f(DayLogFile());
        // A log that was never written cannot be opened and counts as no lines, which is what the
        // "both succeed" case of the report test expects.
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList out;
        // The prefix to cut is 10 characters of date, 1 space, 8 of time and 3 for " : ", 22 in
        // all. A change to the log's line format must be followed here, or every log comparison
        // fails.
        for (const QString& line : QString::fromUtf8(f.readAll()).split("\r\n", Qt::SkipEmptyParts))
            out << line.mid(22); // past "dd-mm-yyyy hh:nn:ss : "
        return out;
    }
    static QStringList openNames(TFrmMenu& menu)
    {
        QStringList out;
        // subWindowList() defaults to creation order, so the names come in the order the forms
        // were opened. Bringing a form forward does not move it in this list; activeSubWindow()
        // has to be asked for that.
        for (QMdiSubWindow* s : menu.mdiArea->subWindowList())
            out << s->widget()->objectName();
        return out;
    }

    MessageRecorder boxes;
    StartedPrograms started;
    QString logFolder;
};
} // namespace

TEST_F(MenuTest, TopMenusSubmenusAndTheWiringOfTags)
{
    TFrmMenu menu;
    EXPECT_EQ(menu.windowTitle(), ".:: Tivra - Soluções ::.");
    QStringList tops;
    for (QAction* a : menu.MainMenu1->actions())
        tops << a->objectName() + "=" + a->text();
    // The left part is the object name, the right part the caption. Names such as "Sada1" are keys
    // that menuItem() and the per-user rows match exactly, so a misspelled one must not be tidied
    // up along with its caption.
    EXPECT_EQ(tops, QStringList({"Cadastro=Cadastros", "Entrada1=Entrada", "Estoque1=Estoque", "Sada1=Saída",
                                 "Relatrios1=Financeiro", "EscritaFiscal1=Fiscal", "Relatorios1=Relatório",
                                 "Configuraes1=Configurações", "Utilitrios1=Utilitários", "Sair1=Sair"}));

    for (const char* parent : {"GrupodeReceitas", "Departamentos", "RptVendas", "RptEstoque", "RptEntrada", "RptFinanceiro"}) {
        QAction* a = menu.menuItem(parent);
        ASSERT_NE(a, nullptr) << parent;
        ASSERT_NE(a->menu(), nullptr) << parent;
        EXPECT_TRUE(a->isVisible()) << parent;
    }
    EXPECT_EQ(menu.menuItem("RptVendas")->menu()->actions().size(), 6);
    EXPECT_EQ(menu.menuItem("FrmReportSales")->text(), "Por:  Cliente / Vendedor / Tipo de Operação");
    EXPECT_EQ(menu.menuItem("FrenteCaixa")->text(), "Frente de Caixa             -> NFC-e / SAT");

    // Tag 0 hides the separators under a top menu; the hidden item inside a submenu
    // is left as it was.
    for (const char* sep : {"N1", "N2", "N3", "N4", "N6"}) {
        ASSERT_NE(menu.menuItem(sep), nullptr) << sep;
        EXPECT_TRUE(menu.menuItem(sep)->isSeparator()) << sep;
        EXPECT_FALSE(menu.menuItem(sep)->isVisible()) << sep;
    }
    EXPECT_FALSE(menu.menuItem("ContasReceber1")->isVisible());
    // topLevelItems() also returns the separators, so the five hidden ones checked above must
    // account for the whole difference. ContasReceber1 sits in a submenu and is not part of this
    // count.
    int visible = 0;
    for (QAction* a : menu.topLevelItems())
        visible += a->isVisible();
    EXPECT_EQ(visible, int(menu.topLevelItems().size()) - 5);
    EXPECT_EQ(menu.StatusBar1->panelCount(), 4);
    EXPECT_EQ(menu.tAlert->interval(), 60000);
}

TEST_F(MenuTest, AnOpenFormIsBroughtForwardNotOpenedTwiceAndReopensAfterClosing)
{
    TFrmMenu menu;
    show(menu);
    menu.menuItem("frmCity")->trigger();
    ASSERT_EQ(openNames(menu), QStringList({"FrmCity"}));
    // A QPointer turns null when its object is destroyed, so the check after closing can tell a
    // deleted form from one that is merely hidden.
    QPointer<QWidget> city = menu.mdiArea->subWindowList().first()->widget();
    EXPECT_EQ(static_cast<TFrmCity*>(city.data())->lblForm->text(), "Cidade");

    // Opening a second form takes the activation away from the city form. Otherwise the next call
    // could leave it active without having brought anything forward.
    menu.OpenMenuItem("FrmVehicle");
    EXPECT_EQ(menu.mdiArea->activeSubWindow()->widget()->objectName(), "FrmVehicle");
    // The upper-case name must still find the open "FrmCity": the list stays at two entries and
    // the active window is the very same widget, not a new one.
    menu.OpenMenuItem("FRMCITY");
    EXPECT_EQ(openNames(menu), QStringList({"FrmCity", "FrmVehicle"}));
    EXPECT_EQ(menu.mdiArea->activeSubWindow()->widget(), city.data()) << "brought forward";

    static_cast<TFrmPadrao*>(city.data())->btnSair->click();
    // The click only schedules the deletion, and no event loop runs here. Without this flush the
    // pointer would still be set and the form might still be listed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(city);
    EXPECT_EQ(openNames(menu), QStringList({"FrmVehicle"}));
    menu.OpenMenuItem("frmCity");
    EXPECT_EQ(openNames(menu), QStringList({"FrmVehicle", "FrmCity"}));
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(MenuTest, OrderSaleAndPreSaleExcludeEachOther)
{
    const struct {
        const char* first;
        const char* second;
        const char* warning;
    } cases[] = {
        {"FrmPreSale", "FrmOrderSale", "Para abrir a tela de [ Pedido de Venda ] a tela de Pre Venda precisa ser fechada!"},
        {"FrmOrderSale", "FrmPreSale", "Para abrir a tela de [ Pré Venda ] a tela de Pedido / Orçamento precisa ser fechada!"},
    };
    for (const auto& c : cases) {
        // The recorder lives for the whole test, so the first case's warning has to go before the
        // second is counted. The menu is local to the loop, and its forms go with it, so they
        // cannot block the next case.
        boxes.clear();
        TFrmMenu menu;
        show(menu);
        menu.menuItem(c.first)->trigger();
        menu.menuItem(c.second)->trigger();
        EXPECT_EQ(openNames(menu), QStringList({c.first})) << c.second;
        ASSERT_EQ(boxes.count(), 1) << c.second;
        EXPECT_EQ(boxes.last().caption, "AVISO");
        EXPECT_EQ(boxes.last().text, QString::fromUtf8(c.warning));
    }
}

TEST_F(MenuTest, AnItemWithoutRegisteredFormOrProgramDoesNothing)
{
    TFrmMenu menu;
    show(menu);
    // FrmNcm is a real menu item whose form RegisterTestForms leaves out, while NoSuchItem is no
    // item at all. Both must end silently, with no window, no message and no started program.
    menu.menuItem("FrmNcm")->trigger();
    menu.OpenMenuItem("NoSuchItem");
    EXPECT_TRUE(menu.mdiArea->subWindowList().isEmpty());
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_TRUE(started.isEmpty());
}

TEST_F(MenuTest, OpenedFormsFollowTheirButtonTagsAndTheWindowStateSetting)
{
    for (bool maximise : {false, true}) {
        Config().WindowState = maximise;
        TFrmMenu menu;
        show(menu);
        menu.OpenMenuItem("FrmVehicle");
        // An MDI form's parent is its QMdiSubWindow, and that carries the maximised state and the
        // window flags. The cast gives null if the form was opened outside the MDI area.
        auto* vehicle = qobject_cast<QMdiSubWindow*>(menu.findOpenForm("frmvehicle")->parentWidget());
        ASSERT_NE(vehicle, nullptr);
        EXPECT_EQ(vehicle->isMaximized(), maximise) << "all three border icons follow WindowState";
        menu.OpenMenuItem("FrmTransport");
        auto* transport = qobject_cast<QMdiSubWindow*>(menu.findOpenForm("FrmTransport")->parentWidget());
        ASSERT_NE(transport, nullptr);
        EXPECT_FALSE(transport->isMaximized()) << "a close-only window keeps its designed size";
        EXPECT_FALSE(transport->windowFlags() & Qt::WindowMaximizeButtonHint);

        auto* form = static_cast<TFrmVehicle*>(vehicle->widget());
        // isVisibleTo() asks whether the button would show if the form did. The result therefore
        // depends on the button's own hiding, not on which windows are on screen at the moment.
        EXPECT_TRUE(form->btnPrint->isVisibleTo(form));
        EXPECT_FALSE(form->btnHidden->isVisibleTo(form));
        EXPECT_TRUE(form->btnSair->isVisibleTo(form));
    }
}

TEST_F(MenuTest, AWindowLargerThanTheClientAreaCanBeScrolledIntoView)
{
    TFrmMenu menu;
    show(menu);
    menu.resize(500, 220);
    menu.OpenMenuItem("FrmTransport");
    auto* transport = qobject_cast<QMdiSubWindow*>(menu.findOpenForm("FrmTransport")->parentWidget());
    ASSERT_NE(transport, nullptr);
    // This guards the premise: if the form fitted the shrunken area no scroll bar would be needed,
    // and the check below would say nothing about reaching the window's lower part.
    ASSERT_GT(transport->height(), menu.mdiArea->viewport()->height());
    // The scroll bar appears when the area lays itself out again, which may take some turns of the
    // event loop, so the check polls for up to two seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu.mdiArea->verticalScrollBar()->isVisible(); }, 2000))
        << "the window's lower part would be out of reach";
}

TEST_F(MenuTest, ProgramItemsStartTheSiblingProgramsFromTheProgramFolder)
{
    TFrmMenu menu;
    CurrentSession().logOn("/srv/lojas/Tivra.fdb", {7, "CAIXA", "Caixa", 0}, {});
    // Switched on first so that the last check can see AtualizaVersao switch it off; with the
    // default the change might not be visible.
    Config().BACKUP = true;

    menu.menuItem("FrenteCaixa")->trigger();
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0].path, ProgramFile("TivraPdv"));
    EXPECT_EQ(started[0].args, QStringList({"7", "/srv/lojas/Tivra.fdb"}));
    // The user goes with a one-time proof in the environment, not on the command line.
    ASSERT_EQ(started[0].environment.size(), 1);
    // section('=', 1) returns everything after the first "=", including later ones: "A=b=c" gives
    // "b=c". A proof that itself contains "=" is thus compared whole.
    const QString proof = started[0].environment[0].section('=', 1);
    EXPECT_TRUE(started[0].environment[0].startsWith("TIVRA_OPERATOR_PROOF="));
    // The proof is consumed together with user id 7, the one logged on above and passed as the
    // first argument, so the two must belong together.
    EXPECT_EQ(ConsumeOperatorProof(proof, 7), OperatorProofCheck::Accepted);

    menu.menuItem("AtualizaVersao")->trigger();
    ASSERT_EQ(started.size(), 2);
    EXPECT_EQ(started[1].path, ProgramFile("TivraUpdate"));
    EXPECT_EQ(started[1].args, QStringList({"Tivra"}));
    EXPECT_FALSE(Config().BACKUP) << "no backup is offered after the updater starts";
}

TEST_F(MenuTest, TheReportProgramStartsAfterTheCatchUpsWhateverTheyAnswer)
{
    // Each case pairs the answers of the two catch-ups with the log lines they must leave. A false
    // gives one line per catch-up; an exception gives a line with the item name and the
    // exception's text. In all three the report program must still start.
    const struct {
        const char* name;
        std::function<bool()> stock, financial;
        QStringList log;
    } cases[] = {
        {"both succeed", [] { return true; }, [] { return true; }, {}},
        {"both fail", [] { return false; }, [] { return false; },
         {"Erro ao sincronizar Stock PointSale com Zafiranta...", "Erro ao sincronizar Financeiro PointSale com Zafiranta..."}},
        {"the first throws", []() -> bool { throw std::runtime_error("tabela bloqueada"); }, [] { return true; },
         {"Erro ao Executar GeradordeRelatrio: tabela bloqueada"}},
    };
    for (const auto& c : cases) {
        // All cases write to the same day log and the same list of starts. Both are emptied first
        // so that logLines() and started[0] belong to the current case.
        QFile::remove(DayLogFile());
        started.clear();
        TFrmMenu::Services services;
        services.updatePointSaleStock = c.stock;
        services.updateFinancialPointSale = c.financial;
        TFrmMenu menu(services);
        CurrentSession().logOn("db", {3, "ANA", "Ana", 0}, {});
        menu.menuItem("GeradordeRelatrio")->trigger();
        EXPECT_EQ(logLines(), c.log) << c.name;
        ASSERT_EQ(started.size(), 1) << c.name;
        EXPECT_EQ(started[0].path, ProgramFile("ZafirantaRpt")) << c.name;
        EXPECT_EQ(started[0].args, QStringList({"3"})) << c.name;
    }
}

// A program or page that cannot be started is not a click that does nothing: the
// user and the day log are told which.
TEST_F(MenuTest, ProgramsAndPagesThatCannotBeStartedAreReported)
{
    // Each start now reports failure, which drives the shell into its error path. The three items
    // are triggered before the window is shown, as the actions do not need it visible.
    SetProgramStarter([](const QString&, const QStringList&, const QString&, const QStringList&) { return false; });
    TFrmMenu::Services services;
    services.webServerStatusUrl = QStringLiteral("https://status.example/nfe");
    services.openUrl = [](const QUrl&) { return false; };
    TFrmMenu menu(services);
    for (const char* item : {"GeradordeRelatrio", "FrenteCaixa", "AtualizaVersao"})
        menu.menuItem(QLatin1String(item))->trigger();
    show(menu);
    // The click on Label1 leads to the status page, and openUrl above refuses it. It comes last,
    // so its message and log line must be the fourth.
    QTest::mouseClick(menu.Label1, Qt::LeftButton);
    EXPECT_EQ(boxes.texts(),
              (QStringList{"Não foi possível iniciar o programa ZafirantaRpt. Verifique se ele está na pasta do sistema.",
                           "Não foi possível iniciar o programa TivraPdv. Verifique se ele está na pasta do sistema.",
                           "Não foi possível iniciar o programa TivraUpdate. Verifique se ele está na pasta do sistema.",
                           "Não foi possível abrir a página https://status.example/nfe. Verifique se há um navegador instalado."}));
    // The message box gives the bare program name, while the log gives the full path from
    // ProgramFile(), so the two texts have to be checked separately.
    EXPECT_EQ(logLines(), (QStringList{"Erro ao iniciar o programa " + ProgramFile("ZafirantaRpt"),
                                       "Erro ao iniciar o programa " + ProgramFile("TivraPdv"),
                                       "Erro ao iniciar o programa " + ProgramFile("TivraUpdate"),
                                       "Erro ao abrir a página https://status.example/nfe"}));
}

TEST_F(MenuTest, TheUserMenuShowsExactlyTheNamedItemsUnderTheTopMenus)
{
    TFrmMenu::Services services;
    int askedFor = -1;
    services.menuOptions = [&](int userId) {
        askedFor = userId;
        // The list mixes the cases: an exact name, one in the wrong case, a submenu, a separator
        // hidden since construction, and FrmGroupProduct, which must add nothing to the top-level
        // items shown.
        return QStringList({"frmCity", "FRMPRODUCT", "Departamentos", "N1", "FrmGroupProduct"});
    };
    TFrmMenu menu(services);
    const bool subItemBefore = menu.menuItem("FrmSessionProduct")->isVisible();
    menu.MontaMenu(12);
    EXPECT_EQ(askedFor, 12);
    QStringList shown;
    for (QAction* a : menu.topLevelItems())
        if (a->isVisible())
            shown << a->objectName();
    // The result follows the menu's order, not the list's: N1 was named after Departamentos but
    // comes before it. Naming N1 also brings back a separator that had been hidden.
    EXPECT_EQ(shown, QStringList({"frmCity", "N1", "Departamentos"})) << "names match in their exact case";
    EXPECT_EQ(menu.menuItem("FrmSessionProduct")->isVisible(), subItemBefore) << "submenu items are not touched";

    // An empty list means that nothing is allowed, not that there is no restriction: a user
    // without rows sees the top menus with no item under them.
    menu.ApplyMenuOptions({});
    for (QAction* a : menu.topLevelItems())
        EXPECT_FALSE(a->isVisible()) << a->objectName().toStdString();
    EXPECT_TRUE(menu.menuItem("Cadastro")->isVisible()) << "the top menus stay";
}

TEST_F(MenuTest, TheTimerShowsTheServerTimeAndReconnectsADroppedConnection)
{
    bool connected = true;
    bool fail = false;
    QStringList reconnects;
    TFrmMenu::Services services;
    services.isConnected = [&] { return connected; };
    services.serverTime = [&]() -> QString {
        if (fail)
            throw std::runtime_error("connection lost");
        return "10:42:07";
    };
    services.connectDataBase = [&](const QString& db) {
        reconnects << db;
        return false;
    };
    TFrmMenu menu(services);

    menu.tAlertTimer();
    EXPECT_TRUE(menu.lblDate->text().isEmpty()) << "nothing to watch before the log-on";

    CurrentSession().logOn("/srv/Tivra.fdb", {1, "ADMIN", "Administrador", 1}, {});
    menu.tAlertTimer();
    EXPECT_EQ(menu.lblDate->text(), "10:42:07");
    EXPECT_TRUE(reconnects.isEmpty());

    // The two failing ticks differ. In the first the connection still claims to be up and
    // serverTime throws, so the exception's text ends the log line; in the second isConnected
    // itself answers false. Either way one reconnection to the session's database is tried.
    fail = true;
    menu.tAlertTimer();
    connected = false;
    menu.tAlertTimer();
    EXPECT_EQ(reconnects, QStringList({"/srv/Tivra.fdb", "/srv/Tivra.fdb"})) << "a failed reconnection retries next tick";
    ASSERT_EQ(logLines().size(), 2);
    EXPECT_EQ(logLines()[0], "Reconectando DataBase[/srv/Tivra.fdb] connection lost");
    EXPECT_TRUE(logLines()[1].startsWith("Reconectando DataBase[/srv/Tivra.fdb] "));
    // A failed tick leaves the last good time on the label instead of clearing it.
    EXPECT_EQ(menu.lblDate->text(), "10:42:07");
}

TEST_F(MenuTest, TheFirstShowRunsTheLogOnOnceAndStartsTheTimer)
{
    int logons = 0;
    QWidget* owner = nullptr;
    TFrmMenu::Services services;
    services.logon = [&](QWidget* o) {
        ++logons;
        owner = o;
        CurrentSession().logOn("db", {1, "ADMIN", "Administrador", 1}, {});
        return true;
    };
    TFrmMenu menu(services);
    EXPECT_FALSE(menu.tAlert->isActive());
    show(menu);
    QTest::qWait(20);
    // Hiding and showing again sends a second show event. The log-on must not run for it, so the
    // count stays at 1. The short waits let work queued by a show run before the checks.
    menu.hide();
    menu.show();
    QTest::qWait(20);
    EXPECT_EQ(logons, 1);
    EXPECT_EQ(owner, &menu);
    EXPECT_TRUE(menu.tAlert->isActive());
}

TEST_F(MenuTest, AfterTheLogOnTheWindowShowsTheSessionsUserAndDatabaseAndOnlyThenTheRest)
{
    for (const bool enableMenu : {false, true}) {
        SCOPED_TRACE(enableMenu ? "EnableMenu YES" : "EnableMenu NO");
        Config().EnableMenu = enableMenu;
        QStringList steps;
        QString panelsWhenAfterLogonRan;
        TFrmMenu::Services services;
        services.logon = [&](QWidget*) {
            steps << "logon";
            CurrentSession().logOn("srv:/dados/loja.fdb", {2, "CHEFE", "Chefe", 1}, {1, "11222333000181"});
            return true;
        };
        services.menuOptions = [&](int userId) {
            steps << QStringLiteral("menu of %1").arg(userId);
            return QStringList({"frmCity"});
        };
        // The services are handed to the constructor, so afterLogon is written before the menu
        // exists. It reaches the window through this pointer, which must be set before show(), as
        // that is what sets off the log-on and then the callback.
        TFrmMenu* menuPtr = nullptr;
        services.afterLogon = [&] {
            steps << "after";
            // The panel text is copied at the moment of the call. Reading it after the wait could
            // not prove that the user was already shown when afterLogon ran.
            panelsWhenAfterLogonRan = menuPtr->StatusBar1->panelText(0);
        };
        TFrmMenu menu(services);
        menuPtr = &menu;
        show(menu);
        QTest::qWait(20);

        EXPECT_EQ(steps, enableMenu ? QStringList({"logon", "menu of 2", "after"}) : QStringList({"logon", "after"}));
        EXPECT_EQ(panelsWhenAfterLogonRan, "Usuário: CHEFE");
        EXPECT_EQ(menu.StatusBar1->panelText(2), "Server: SRV:/DADOS/LOJA.FDB");
        EXPECT_TRUE(menu.StatusBar1->panelText(3).startsWith(" Version: "));
        EXPECT_TRUE(menu.lblKeyHd->text().startsWith("Hard Disk: "));
        // No serverTime service is given here, yet the label must hold eight characters, the
        // length of a time such as 10:42:07.
        EXPECT_EQ(menu.lblDate->text().size(), 8);
        // With the user menu enabled only frmCity is named, so frmProduct must vanish. With it
        // disabled menuOptions is not asked, and both items stay visible.
        EXPECT_EQ(menu.menuItem("frmProduct")->isVisible(), !enableMenu);
        EXPECT_TRUE(menu.menuItem("frmCity")->isVisible());
        // The second round has to start logged off, as the first did, so that what it shows comes
        // from its own log-on.
        CurrentSession().clear();
    }
}

TEST_F(MenuTest, ALogOnLeftWithoutAUserEndsTheProgramBeforeTheWindowShowsAnyone)
{
    bool afterLogon = false;
    TFrmMenu::Services services;
    // The log-on answers false without filling the session. The window must then stop there:
    // afterLogon is not called and the user panel stays empty.
    services.logon = [](QWidget*) { return false; };
    services.afterLogon = [&] { afterLogon = true; };
    TFrmMenu menu(services);
    show(menu);
    QTest::qWait(20);
    EXPECT_FALSE(afterLogon);
    EXPECT_TRUE(menu.StatusBar1->panelText(0).isEmpty());
}

TEST_F(MenuTest, ClosingAsksForTheBackupOnlyWhenTheIniSaysSo)
{
    const struct {
        const char* name;
        bool backup;
        int answer;
        bool closes;
        int questions;
    } cases[] = {
        {"BACKUP NO closes at once", false, mrYes, true, 0},
        {"BACKUP YES answered No closes", true, mrNo, true, 1},
        {"BACKUP YES answered Yes opens the backup", true, mrYes, false, 1},
    };
    for (const auto& c : cases) {
        // This recorder hides the fixture's member of the same name and is new in each round, so
        // the question count starts from 0 every time.
        MessageRecorder boxes;
        Config().BACKUP = c.backup;
        boxes.answer(c.answer);
        TFrmMenu menu;
        show(menu);
        EXPECT_EQ(menu.close(), c.closes) << c.name;
        EXPECT_EQ(boxes.count(), c.questions) << c.name;
        if (c.questions) {
            EXPECT_EQ(boxes.last().text, "Deseja fazer backup do Sistema agora ?") << c.name;
            EXPECT_EQ(boxes.last().caption, "CONFIRMA") << c.name;
        }
        // Answering Yes makes close() return false, because the backup form opens in the window
        // and needs it to stay. In the other two cases nothing has been opened.
        EXPECT_EQ(openNames(menu), c.closes ? QStringList() : QStringList({"frmBackup"})) << c.name;
    }
}

// The backup offered at closing is left without a run: the program goes on closing,
// without offering it again.
TEST_F(MenuTest, LeavingTheBackupOfferedAtClosingEndsTheProgram)
{
    MessageRecorder boxes;
    Config().BACKUP = true;
    boxes.answer(mrYes);
    TFrmMenu menu;
    show(menu);
    ASSERT_FALSE(menu.close());
    QWidget* backup = menu.findOpenForm("frmBackup");
    ASSERT_NE(backup, nullptr);
    // Leaving the backup form is what sets the shell closing again. Its deletion is flushed next,
    // and the visibility is then polled, since the window may close only on a later turn of the
    // event loop.
    backup->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_VERIFY(!menu.isVisible());
    // BACKUP is still true during this second close, so a count of 1 shows that the window
    // remembers having made the offer.
    EXPECT_EQ(boxes.count(), 1) << "the backup is not offered twice";
}

TEST_F(MenuTest, AnOpenEditKeepsTheMainWindowOpen)
{
    TFrmMenu menu;
    show(menu);
    menu.OpenMenuItem("frmCity");
    auto* city = static_cast<TFrmCity*>(menu.findOpenForm("FrmCity"));
    // Starting an insert leaves the city form with an open edit. The main window's close must be
    // refused with that form's message until the edit is cancelled, after which the same call
    // succeeds.
    city->btnInsertClick();
    EXPECT_FALSE(menu.close());
    EXPECT_EQ(boxes.texts(), QStringList({"A operação deve ser encerrada!"}));
    city->btnCancelClick();
    EXPECT_TRUE(menu.close());
}

TEST(LogonStatus, PanelTextsAfterTheLogOn)
{
    // The user name is trimmed but keeps its case, whereas the database path is put in upper case.
    EXPECT_EQ(LogonUserText("  maria "), "Usuário: maria");
    // 4 March 2024 was a Monday. The day is padded to two digits, and the double spaces around the
    // parts belong to the expected text.
    EXPECT_EQ(LogonDateText(QDate(2024, 3, 4)), "segunda-feira ,  04  de  março  de  2024");
    EXPECT_EQ(LogonServerText("/srv/loja/tivra.fdb"), "Server: /SRV/LOJA/TIVRA.FDB");
    EXPECT_EQ(LogonVersionText("1.4.5.00"), " Version: 1.4.5.00");
}

#include "test_menu.moc"
