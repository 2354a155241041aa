// The counter program started as TivraPdv starts it (RunCounter) on a copy of the test
// shop, its windows worked through FormDriver: the start-up and its failures, the
// operator's proof and password, each terminal kind, the idle screen's keys and
// Enter, the way out with off-line sales, the drawer, a cash day and the return to
// the idle screen after the sale screen closed.
#include "pos/forms/CounterProgram.h"
#include "pos/forms/LastSaleCancellationCommand.h"
#include "pos/forms/TFrmEmissorFiscal.h"
#include "pos/forms/TFrmSplachCash.h"
#include "pos/forms/tests/IdleScreenSteps.h"
#include "pos/testsupport/PosFixture.h"
#include "pos/TDmBasicEcf.h"

#include "core/base/Config.h"
#include "core/base/testsupport/IniDatabaseSection.h"
#include "core/conexao/SecretProtection.h"
#include "core/logonforms/TFrmPasswordSup.h"
#include "core/forms/testsupport/FormDriver.h"
#include "core/logon/LogonThrottle.h"
#include "core/shell/SingleInstanceLock.h"
#include "core/sql/SqlConnections.h"
#include "core/system/OperatorProof.h"
#include "core/system/SystemInfo.h"
#include "platform/base/IniFile.h"
#include "platform/base/ProgramDir.h"
#include "platform/devices/PrinterCapture.h"
#include "platform/devices/PrinterDecoder.h"
#include "platform/devices/fiscal/testsupport/VirtualFiscalPrinterLine.h"
#include "platform/devices/sat/testsupport/SatEmulatorControl.h"
#include "platform/testsupport/QtTestPrinters.h"
#include "platform/testsupport/ScratchDbParams.h"
#include "platform/testsupport/TestEnv.h"
#include "platform/ui/PanelStatusBar.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace postest;

namespace {

// The test works the database through its own connection while the counter runs on the same file.
// run() returns when the counter has ended, so the steps for its windows are queued before it, and
// whatever a step sees is copied into locals and compared afterwards.
class CounterTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        path = CopyPosShop(QStringLiteral("counter"));
        db.open(ScratchDbParams(path));
        // Tests add their own keys to this ini (Login, DataBaseEcf, the SAT section), so it is
        // written anew for the next one; a Login left behind would name an operator where a test
        // expects none.
        QFile::remove(ProgramFile(QStringLiteral("Zafiranta.ini")));
        WriteIniDatabaseSection(ProgramFile(QStringLiteral("Zafiranta.ini")), path, QString());
        // The commands are shared by the whole process: a transmission or cancellation that one
        // test provides would otherwise still be there in the next, where the key is expected to
        // answer that it is not available.
        CounterCommands() = CounterServices();
        // Some tests type wrong passwords on purpose; their count must not slow or refuse a later
        // test's logon.
        Throttle().reset();
        PrinterCapture::clear();
        f = std::make_unique<FormDriver>(new QWidget);
    }
    void TearDown() override
    {
        f.reset();
        CounterCommands() = CounterServices();
        // A proof left in the environment would be offered to the next test's counter.
        qunsetenv(kOperatorProofVariable);
        SqlConection().close();
        db.close();
    }

    void ini(const char* key, const QString& value)
    {
        IniFile(ProgramFile(QStringLiteral("Zafiranta.ini"))).writeString(QStringLiteral("DATABASE"), QString::fromLatin1(key), value);
    }
    // A proof serves one start and ages quickly (one of 120 seconds ago is refused below), so a
    // test that runs the counter again calls this again just before run().
    void handOver(int user = kOperator) { qputenv(kOperatorProofVariable, IssueOperatorProof(user).toLatin1()); }
    void exec(const QString& sql, const QVariantMap& params = {}) { db.execute(sql, params); }
    QVariant value(const QString& sql) { return db.queryValue(sql); }

    // Queues the steps of the idle screens shown, one each, in order.
    void onIdle(std::function<void(TFrmSplachCash*)> step) { OnIdleScreen(*f, std::move(step)); }
    void leave() { LeaveIdleScreen(*f); }
    // From the sale screen shown again, Esc brings the idle screen back.
    // (once the sale screen is shown again, after the idle screen's loop ended)
    static void backToIdle()
    {
        // Polls every 10 ms and arms itself again until the sale screen is visible. It has no
        // limit of its own, so it is called only where the sale screen is about to show.
        QTimer::singleShot(10, [] {
            if (!FrmEmissorFiscal || !FrmEmissorFiscal->isVisible())
                return backToIdle();
            // The key goes straight to the sale screen, not through the driver, because this runs
            // from a timer and not inside a driver step.
            QTest::keyClick(FrmEmissorFiscal, Qt::Key_Escape);
        });
    }
    // An empty second argument stands for this test's database: {"5", ""} becomes {"5", path}. A
    // list without a second entry is passed on as it is, so {"5"} starts the counter with no
    // database parameter at all.
    void run(const QStringList& args = {QString::number(kOperator), QString()})
    {
        QStringList a = args;
        if (a.size() > 1 && a[1].isEmpty())
            a[1] = path;
        RunCounter(a);
        // A step left in the queue belongs to a window that never came, which the test's other
        // checks might not notice.
        EXPECT_EQ(f->modals().pendingSteps(), 0) << "not every window the test expected was shown";
    }

    // The database file of this test's shop, also handed to the counter as its second parameter.
    QString path;
    DbConnection db;
    std::unique_ptr<FormDriver> f;
};

} // namespace

// Each case must end with exactly one error box and no row in USERSXPOINTSALE. The last part turns
// to a start that succeeds on the ini alone and does write the row.
TEST_F(CounterTest, StartUpFailuresSayWhyAndWriteNothing)
{
    const struct {
        const char* name;
        QStringList args;
        // Null where the arguments alone make the start fail; otherwise it spoils the terminal's
        // row after the loop has put it right.
        std::function<void(CounterTest&)> setup;
        QString message;
    } cases[] = {
        {"no operator anywhere", {}, nullptr, "Erro ao Conectar DataBase"},
        {"an operator that is no number", {"CAIXA", ""}, nullptr, "Usuário não encontrato!"},
        {"an inactive operator", {"7", ""}, nullptr, "Usuário não encontrato!"},
        {"an unknown operator", {"99", ""}, nullptr, "Usuário não encontrato!"},
        {"an unreachable database", {"5", "/nao/existe/loja.fdb"}, nullptr, "Erro ao Conectar DataBase [/nao/existe/loja.fdb]"},
        {"no database at all", {"5"}, nullptr, "Erro ao Conectar DataBase []"},
        {"another machine's key", {"5", ""},
         [](CounterTest& t) { t.exec("UPDATE POSXSETTIGNS SET PST_KEYHARDDISK = 'X' WHERE PST_ID = 1"); },
         "Terminal não Cadastrado !"},
        {"a terminal whose customer left", {"5", ""},
         [](CounterTest& t) { t.exec("UPDATE POSXSETTIGNS SET PEO_ID = 2 WHERE PST_ID = 1"); }, "Terminal não Cadastrado !"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exec("DELETE FROM USERSXPOINTSALE");
        // Undoes the setup of the case before. The terminal is found by this machine's volume
        // serial and its customer, so without this the 'X' key would still be there when the next
        // case sets customer 2, and that case would fail for the wrong reason.
        exec("UPDATE POSXSETTIGNS SET PST_KEYHARDDISK = :K, PEO_ID = 888888 WHERE PST_ID = 1",
             QVariantMap{{"K", GetVolumeSerial()}});
        if (c.setup)
            c.setup(*this);
        // The proof is for kOperator in every case, also where the arguments name 7 or 99: those
        // ids must be refused with the message all the same.
        handOver();
        f->boxes().clear();
        run(c.args);
        // The whole list is compared, so a second box after the first fails the case too.
        EXPECT_EQ(f->boxes().texts(), QStringList{c.message});
        EXPECT_EQ(f->boxes().last().kind, mkError);
        EXPECT_EQ(value("SELECT COUNT(*) FROM USERSXPOINTSALE").toInt(), 0);
        EXPECT_TRUE(CounterTerminated());
    }
    // The ini's database is taken over the parameter; its Login names the operator.
    exec("UPDATE POSXSETTIGNS SET PEO_ID = 888888 WHERE PST_ID = 1");
    // run({}) below passes neither operator nor database, and the fixture fills in nothing for an
    // empty list, so both must come from these two keys.
    ini("DataBaseEcf", path);
    ini("Login", QString::number(kOperator));
    handOver();
    leave();
    f->boxes().clear();
    run({});
    // On a string list startsWith compares the first entry as a whole, so this asks that the first
    // box be the exit question and that no error came before it.
    EXPECT_TRUE(f->boxes().texts().startsWith(QStringLiteral("Deseja Sair do Ponto de Venda ?"))) << f->boxes().texts().join("|").toStdString();
    EXPECT_EQ(value("SELECT UPS_LOGIN FROM USERSXPOINTSALE WHERE UPS_ID = 5").toString(), QStringLiteral("CAIXA"));
}

TEST_F(CounterTest, ASecondCopyStopsAtOnce)
{
    // Holds the lock under the program's own name for the whole test, so the counter started below
    // finds it taken although it runs in the same process.
    SingleInstanceLock first(QStringLiteral("TivraPdv"));
    // If the lock were not held here, the counter would really start and wait on an idle screen
    // for which no step is queued.
    ASSERT_TRUE(first.acquired());
    handOver();
    run();
    ASSERT_EQ(f->boxes().count(), 1);
    EXPECT_EQ(f->boxes().last().text, QStringLiteral("O TivraPdv já está em execução!!! "));
    EXPECT_EQ(f->boxes().last().caption, QStringLiteral("TivraPdv"));
    // The refusal comes before any window, the password dialog included.
    EXPECT_EQ(f->modals().shownCount(), 0);
}

// A valid proof for the operator named in the arguments skips the password dialog. An expired
// proof, a missing one or one for another user leads to the dialog, and the login typed there is
// the one the idle screen shows.
TEST_F(CounterTest, TheOperatorComesWithTheBackOfficesProofOrTypesThePassword)
{
    // Accepted: straight to the idle screen.
    handOver();
    QString operatorShown;
    onIdle([&](TFrmSplachCash* idle) {
        operatorShown = idle->lblOperador->text();
        f->key(QStringLiteral("edtValue"), Qt::Key_Escape);
    });
    run();
    EXPECT_EQ(operatorShown, QStringLiteral("Operador: CAIXA"));
    // The idle screen is the one dialog of this run, which shows that the proof spared the
    // password.
    EXPECT_EQ(f->dialogs(), QStringList{"Aviso"});

    // Expired, or for a supervisor's id without proof: the password of a login.
    const struct {
        const char* name;
        std::function<void()> proof;
        // The id passed to the counter. With "another user's" the proof is good but made for the
        // supervisor while the id is kOperator, so it does not count.
        int id;
        const char* login;
        const char* password;
        const char* shownLogin;
    } cases[] = {
        {"expired", [] { qputenv(kOperatorProofVariable, IssueOperatorProof(kOperator, QDateTime::currentDateTimeUtc().addSecs(-120)).toLatin1()); },
         kOperator, "CAIXA", kOperatorPassword, "Operador: CAIXA"},
        {"missing", [] { qunsetenv(kOperatorProofVariable); }, kSupervisor, "MARIA", kSupervisorPassword, "Operador: MARIA"},
        {"another user's", [] { qputenv(kOperatorProofVariable, IssueOperatorProof(kSupervisor).toLatin1()); }, kOperator,
         "CAIXA", kOperatorPassword, "Operador: CAIXA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The run before ended the program; that state is taken back or the next start would find
        // the counter already terminated.
        ResetCounterTermination();
        c.proof();
        f->boxes().clear();
        QString preselected;
        // The first showing gets a wrong password. The refusal brings the dialog up once more,
        // which takes the next step in the queue, so the two tries are two steps.
        f->modals().then([&](QWidget* w) {
            f->within(w, [&] {
                preselected = f->text(QStringLiteral("edtLogin"));
                f->type(QStringLiteral("edtSenha"), QStringLiteral("errada"));
                f->press(QStringLiteral("btnOk"));
            });
        });
        f->modals().then([&](QWidget* w) {
            f->within(w, [&] {
                f->type(QStringLiteral("edtSenha"), QString::fromLatin1(c.password));
                f->press(QStringLiteral("btnOk"));
            });
        });
        onIdle([&](TFrmSplachCash* idle) {
            operatorShown = idle->lblOperador->text();
            f->key(QStringLiteral("edtValue"), Qt::Key_Escape);
        });
        run({QString::number(c.id), QString()});
        // The dialog opens with the login of the id from the arguments, so the steps type nothing
        // but the password.
        EXPECT_EQ(preselected, QString::fromLatin1(c.login));
        EXPECT_EQ(f->boxes().texts().first(), QStringLiteral("Usuário ou senha inválido!"));
        EXPECT_EQ(operatorShown, QString::fromLatin1(c.shownLogin));
    }

    // Giving up ends the program before anything is written.
    ResetCounterTermination();
    // The successful runs above have written their rows; they go first so that a count of 0 speaks
    // for this run alone.
    exec("DELETE FROM USERSXPOINTSALE");
    f->modals().then([&](QWidget* w) { f->within(w, [&] { f->press(QStringLiteral("btnSair")); }); });
    // No handOver() before this run: the last proof issued was the supervisor's, so kOperator
    // still has to pass the password dialog that the step leaves.
    run();
    EXPECT_EQ(value("SELECT COUNT(*) FROM USERSXPOINTSALE").toInt(), 0);
}

// One shop is switched through the kinds by PST_TYPEEQUIPAMENT, 'S' and then 'E'. The two react
// differently to a failing device: a refused SAT ends the program, while a missing fiscal printer
// lets the counter open and show that the cash is out.
TEST_F(CounterTest, EachTerminalKindStartsItsDevice)
{
    // A SAT terminal with the emulated unit.
    SatEmulatorControl sat(TestEnv::newDir(QStringLiteral("counter-sat")));
    sat.reset(false);
    IniFile(ProgramFile(QStringLiteral("Zafiranta.ini")))
        .writeString(QStringLiteral("SAT"), QStringLiteral("CNPJSOFTWAREHOUSE"), QLatin1String(SatEmulatorControl::kSoftwareHouseCnpj));
    exec("UPDATE POSXSETTIGNS SET PST_TYPEEQUIPAMENT = 'S', PST_SATDLL = 1, PST_SATATIVATION = :A WHERE PST_ID = 1",
         {{"A", ProtectSecret(QLatin1String(SatEmulatorControl::kActivationCode))}});
    handOver();
    QString satLabel, panels;
    // The sale screen already exists behind the first idle screen, so its labels can be read from
    // this step.
    onIdle([&](TFrmSplachCash*) {
        satLabel = FrmEmissorFiscal->lblSat->text();
        panels = FrmEmissorFiscal->StatusBar1->panelText(0) + "|" + FrmEmissorFiscal->StatusBar1->panelText(1);
        f->key(QStringLiteral("edtValue"), Qt::Key_Escape);
    });
    run();
    EXPECT_EQ(satLabel, QStringLiteral(".: SAT INICIALIZADO :."));
    EXPECT_EQ(panels, QStringLiteral("Operador: CAIXA|Terminal: 00001"));

    // A unit that refuses ends the program with the box.
    ResetCounterTermination();
    sat.reset(false);
    // Makes the emulated unit refuse its activation while the terminal's settings stay as they
    // were in the good run.
    sat.setup(QStringLiteral("fault.AtivarSAT=04098"));
    handOver();
    f->boxes().clear();
    run();
    EXPECT_EQ(f->boxes().texts(), QStringList{"Erro ao ativar equipamento SAT, verique o arquivo de log!"});
    // The driver counts windows over the whole test: the 1 is the idle screen of the first run,
    // and this run adds none.
    EXPECT_EQ(f->modals().shownCount(), 1) << "no idle screen after the SAT failed";

    // A fiscal-printer terminal on the virtual printer, and one whose printer is not there.
    VirtualFiscalPrinterLine line;
    // The same settings run twice, first on the virtual printer's port and then on a device that
    // does not exist, so the outcome differs by the port alone.
    for (const QString& port : {line.port(), QStringLiteral("/dev/pts/9999")}) {
        SCOPED_TRACE(port.toStdString());
        ResetCounterTermination();
        exec("UPDATE POSXSETTIGNS SET PST_TYPEEQUIPAMENT = 'E', PST_SATDLL = 0, PST_MODEL = 13, PST_TIMEOUT = '1', "
             "PST_PORT = :P WHERE PST_ID = 1",
             {{"P", port}});
        handOver();
        f->boxes().clear();
        bool printerActive = false;
        QString cash;
        onIdle([&](TFrmSplachCash* idle) {
            printerActive = DmBasicEcf->Devices.AcbrEcf.isActive();
            // Called directly so that the label is up to date now and the test need not wait for
            // the timer's tick.
            idle->tMsgCashTimer();
            cash = idle->lblCash->text();
            f->key(QStringLiteral("edtValue"), Qt::Key_Escape);
        });
        run();
        const bool real = port == line.port();
        EXPECT_EQ(printerActive, real);
        EXPECT_EQ(cash, real ? QStringLiteral("CAIXA LIVRE") : QStringLiteral("CAIXA FORA"));
        // The start goes on after this box: the idle screen's step above ran for the missing
        // printer as well, or run() would have reported it as pending.
        if (!real) {
            ASSERT_FALSE(f->boxes().isEmpty());
            EXPECT_TRUE(f->boxes().texts().first().startsWith(QStringLiteral("Erro ao Ativar ECF, Verifique a Impressora Fiscal!")));
        }
    }
}

// Walks through a table of keys over several idle screens. A key that leaves the screen open is
// followed by the next key on the same screen; one that closes it hands the rest of the table to
// the next showing. After the table come three presses of Enter, and the last idle screen ends the
// program.
TEST_F(CounterTest, TheIdleScreensKeysAndEnter)
{
    exec("UPDATE POSXSETTIGNS SET PST_CLOSECASH = 'S' WHERE PST_ID = 1");
    // A sale of yesterday on a terminal that must close its cash: it has no effect on the function
    // keys but makes Enter refuse to sell until the setting is switched off further down.
    InsertSale(db, {.posId = 1, .date = QDate::currentDate().addDays(-1), .total = Cents(100), .payments = {{kCash, Cents(100)}}});
    const QString yesterday = QDate::currentDate().addDays(-1).toString(QStringLiteral("dd/MM/yyyy"));
    handOver();
    // `answer`: the command opens a dialog on the sale screen, which the clerk leaves
    // ("reset": leaving it resets the sale screen, which brings the idle screen back).
    enum Answer { None, Leave, LeaveAndReset };
    const struct {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* word; // empty: the idle screen stays
        const char* box;
        Answer answer;
    } keys[] = {
        {"F2", Qt::Key_F2, {}, "F2", nullptr, Leave},
        {"F3", Qt::Key_F3, {}, "", nullptr, None},
        {"F4", Qt::Key_F4, {}, "", "O cancelamento do último cupom ainda não está disponível nesta versão.", None},
        {"F5", Qt::Key_F5, {}, "", nullptr, None},
        {"F9", Qt::Key_F9, {}, "F9", nullptr, Leave},
        {"F10", Qt::Key_F10, {}, "F10", nullptr, LeaveAndReset},
        {"F11", Qt::Key_F11, {}, "F11", nullptr, None},
        {"Ctrl+I", Qt::Key_I, Qt::ControlModifier, "CTRL+I", nullptr, None},
        {"Ctrl+Shift+I", Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier, "", nullptr, None},
        {"Ctrl+T", Qt::Key_T, Qt::ControlModifier, "CTRL+T", nullptr, None},
        {"Ctrl+M", Qt::Key_M, Qt::ControlModifier, "", "A reimpressão e o envio de cupom por e-mail ainda não está disponível nesta versão.", None},
        {"Ctrl+W", Qt::Key_W, Qt::ControlModifier, "", "O teste do serviço da NFC-e ainda não está disponível nesta versão.", None},
    };
    QStringList results;
    // Lives outside the steps, so that each showing of the idle screen goes on where the one
    // before stopped.
    size_t next = 0;
    // Declared ahead because queueIdle refers to it, but filled in further down; it has a value
    // before run() starts the first step.
    std::function<void()> queueLast;
    // Each key that closed the idle screen brings it back through the sale screen: the
    // steps of what comes then are queued as it closes.
    std::function<void()> queueIdle = [&] {
        onIdle([&](TFrmSplachCash* idle) {
            for (; next < std::size(keys); ++next) {
                const auto& k = keys[next];
                f->boxes().clear();
                f->key(QStringLiteral("edtValue"), k.key, k.modifiers);
                const bool closed = idle->result() == QDialog::Accepted && !idle->isVisible();
                results << QString::fromLatin1(k.name) + "=" + (closed ? idle->CommandWord : QString()) + "|" +
                               f->boxes().texts().join(";");
                if (!closed)
                    continue;
                // The return below skips the loop's own increment; without this the next screen
                // would press the same key again.
                ++next;
                // Queued before the next idle screen's step because steps are taken in the order
                // of the windows, and the command's dialog comes first.
                if (k.answer != None)
                    f->modals().then([](QWidget* w) { ModalDriver::dismiss(w); });
                queueIdle();
                // After F10 the sale screen resets and brings the idle screen back by itself; an
                // Esc on top of that would be one too many.
                if (k.answer != LeaveAndReset)
                    backToIdle();
                return;
            }
            // Enter: the empty memo shows the hint, an unclosed earlier day refuses the sale.
            f->boxes().clear();
            f->key(QStringLiteral("edtValue"), Qt::Key_Return);
            results << "Enter=|" + f->boxes().texts().join(";");
            f->boxes().clear();
            exec("UPDATE POSXSETTIGNS SET PST_CLOSECASH = 'N' WHERE PST_ID = 1");
            // The running program keeps the terminal's settings in memory, so the changed row
            // takes effect only once the terminal is loaded again.
            DmBasicEcf->LoadTerminal(GetVolumeSerial());
            f->key(QStringLiteral("edtValue"), Qt::Key_Return);
            results << "Enter without closing=|" + f->boxes().texts().join(";");
            f->type(QStringLiteral("edtValue"), QStringLiteral("7891000100103"));
            f->key(QStringLiteral("edtValue"), Qt::Key_Return);
            results << QStringLiteral("code=") + (idle->isVisible() ? "stays" : "closed");
            // The step for the last idle screen must be waiting before Esc on the sale screen
            // brings that screen up.
            queueLast();
            backToIdle();
        });
    };
    QString codeField;
    queueLast = [&] {
        onIdle([&](TFrmSplachCash*) {
            // Read one screen later: the code typed on the idle screen was handed to the sale
            // screen's field and is still there after Esc.
            codeField = FrmEmissorFiscal->dbeCodigoProduto->text();
            f->key(QStringLiteral("edtValue"), Qt::Key_Escape);
        });
    };
    // Queues one step only; the later ones are queued by the steps themselves as their screens
    // close.
    queueIdle();
    run();
    QStringList expected;
    // Built from the same table as the presses, so a new row needs no change here. F2 gives
    // "F2=F2|", and F3, which closes nothing and shows nothing, gives "F3=|".
    for (const auto& k : keys)
        expected << QString::fromLatin1(k.name) + "=" + QString::fromLatin1(k.word) + "|" + (k.box ? QString::fromUtf8(k.box) : QString());
    expected << "Enter=|" + ("Feche o caixa do dia [" + yesterday + " ] antes de iniciar as vendas!");
    expected << "Enter without closing=|" + IdleEntryHint();
    expected << "code=closed";
    EXPECT_EQ(results, expected);
    EXPECT_EQ(codeField, QStringLiteral("7891000100103"));
}

TEST_F(CounterTest, LeavingSendsThisTerminalsOffLineSalesFirst)
{
    const QString offLine = QStringLiteral("OFF LINE");
    InsertSale(db, {.posId = 10, .mode = offLine, .withXml = true});
    InsertSale(db, {.posId = 11, .mode = offLine, .withXml = true});
    InsertSale(db, {.posId = 20, .terminal = kOtherTerminal, .mode = offLine, .withXml = true});
    // Sets both terminals off line, so that the checks below can tell that leaving switches back
    // this terminal and not the other.
    exec("UPDATE POSXSETTIGNS SET PST_MFEMODEEMISSION = 'OFF LINE'");
    QStringList sent;
    bool failOnce = true;
    CounterCommands().transmitSale = [&](const SaleToEmit& request) {
        // The request's id is noted next to the one in the data module's sale, which shows that
        // the sale was loaded before the transmission was called.
        ClientDataSet* sale = DmBasicEcf->cdsPointSale;
        const QString posId = QString::number(request.posId);
        sent << QString(request.kind) + ":" + posId + ":" + sale->FieldByName("POS_ID")->asString() + ":" +
                    sale->FieldByName("PST_ID")->asString() + ":" + QString::number(request.voucherCount) + request.mode;
        SaleEmissionReport report;
        if (posId == "11" && failOnce) {
            failOnce = false;
            // Leaves the sale's row untouched, so sale 11 still counts as off line at the next
            // Esc.
            report.end = EmissionEnd::NotStored;
            return report;
        }
        // Taking the sale out of the off-line mode is what removes it from the next count; the
        // counter is told of the success by the report.
        db.execute(QStringLiteral("UPDATE POINTSALE SET POS_MFEMODEEMISSION = 'NORMAL' WHERE POS_ID = :P"), {{"P", request.posId}});
        report.end = EmissionEnd::Emitted;
        return report;
    };
    handOver();
    // The idle screen stays after each sending; the third Esc finds nothing left.
    onIdle([&](TFrmSplachCash*) {
        for (int round = 0; round < 3; ++round)
            f->key(QStringLiteral("edtValue"), Qt::Key_Escape);
    });
    run();
    // The first Esc sends 10 and 11, of which 11 fails; the second finds one sale left and sends
    // 11 again; the third sends nothing. Each entry reads kind, requested id, loaded id, terminal,
    // and then the voucher count joined to the mode, "0" and "S".
    EXPECT_EQ(sent, QStringList({"S:10:10:1:0S", "S:11:11:1:0S", "S:11:11:1:0S"}));
    const QStringList boxes = f->boxes().texts();
    EXPECT_TRUE(boxes.contains(QStringLiteral("Existe [ 0000000002] venda(s) off line, deseja transmitir agora ?")));
    EXPECT_TRUE(boxes.contains(QStringLiteral("Venda [ 0000000011 não transmitida ! ]")));
    EXPECT_TRUE(boxes.contains(QStringLiteral("Existe [ 0000000001] venda(s) off line, deseja transmitir agora ?")));
    EXPECT_EQ(value("SELECT PST_MFEMODEEMISSION FROM POSXSETTIGNS WHERE PST_ID = 1").toString(), QStringLiteral("NORMAL"));
    EXPECT_EQ(value("SELECT PST_MFEMODEEMISSION FROM POSXSETTIGNS WHERE PST_ID = 2").toString(), offLine);
    EXPECT_EQ(value("SELECT POS_MFEMODEEMISSION FROM POINTSALE WHERE POS_ID = 20").toString(), offLine);

    // Without the retransmission the idle screen stays; "No" to sending ends the program.
    ResetCounterTermination();
    CounterCommands().transmitSale = nullptr;
    // The earlier sales are all sent by now; without a new one the question about off-line sales
    // would not come up.
    InsertSale(db, {.posId = 12, .mode = offLine, .withXml = true});
    handOver();
    f->boxes().clear();
    onIdle([&](TFrmSplachCash* idle) {
        f->key(QStringLiteral("edtValue"), Qt::Key_Escape);
        EXPECT_TRUE(idle->isVisible());
        // The answers are used in the order of the questions: Yes to leaving, No to sending. The
        // first Esc had no answers queued and went by the driver's default, Yes to both.
        f->boxes().answer(mrYes);
        f->boxes().answer(mrNo);
        f->key(QStringLiteral("edtValue"), Qt::Key_Escape);
    });
    run();
    EXPECT_TRUE(f->boxes().texts().contains(
        QStringLiteral("A transmissão das vendas off-line ainda não está disponível nesta versão.")));
    EXPECT_TRUE(CounterTerminated());
}

TEST_F(CounterTest, TheDrawerOpensOnTheTerminalsPrinterAndChangesNoSetting)
{
    handOver();
    QString printer, port;
    onIdle([&](TFrmSplachCash*) {
        f->key(QStringLiteral("edtValue"), Qt::Key_F1);
        // Read right after F1, while the program is still running, to show that opening the drawer
        // did not put the terminal's printer into the shared settings.
        printer = Config().PRINTER;
        port = Config().PRINTPORT;
        f->key(QStringLiteral("edtValue"), Qt::Key_Escape);
    });
    run();
    // The whole list of drawer commands is compared, so a second opening would fail as well.
    EXPECT_EQ(DecodePrinterOutput(PrinterCapture::bytes(QStringLiteral("gaveta")), 1).commandsNamed("drawer"),
              QStringList{"drawer(1)"});
    EXPECT_TRUE(printer.isEmpty());
    EXPECT_TRUE(port.isEmpty());
}

TEST_F(CounterTest, F4CancelsTheLastSaleWithTheSupervisorsConsent)
{
    // A terminal without a device: the sale is cancelled in the database alone.
    exec("UPDATE POSXSETTIGNS SET PST_TYPEEQUIPAMENT = 'E', PST_MODEL = 0 WHERE PST_ID = 1");
    InsertSale(db, {.posId = 5, .total = Cents(1000), .payments = {{kCash, Cents(1000)}}});
    // Puts the cancellation routine behind F4; without it the key only answers that the function
    // is not available, as in the test of the keys.
    ProvideLastSaleCancellation();
    handOver();
    // The cashier's F4: the supervisor types `password` (null: leaves the dialog).
    const auto f4 = [this](const char* password) {
        // Queued before the key is pressed, because F4 does not return until its password dialog
        // has been closed.
        f->modals().then([password](QWidget* modal) {
            auto* d = qobject_cast<TFrmPasswordSup*>(modal);
            ASSERT_NE(d, nullptr);
            if (!password)
                return d->btnSair->click();
            d->edtSenha->setText(QString::fromLatin1(password));
            d->BitBtn1->click();
        });
        f->boxes().clear();
        f->key(QStringLiteral("edtValue"), Qt::Key_F4);
        return f->boxes().texts().join(QLatin1Char(';'));
    };
    const QString question = QStringLiteral("Deseja Cancelar a Última Venda: 00000005");
    QStringList seen;
    QString focused;
    onIdle([&](TFrmSplachCash*) {
        // The chained << runs its operands from left to right, so the dialog left without a
        // password comes first and the wrong password second.
        seen << f4(nullptr) << f4("9999");
        // Holds for the next question only. The sale keeps its status C after this No, and the
        // press after it gets the default Yes and cancels.
        f->boxes().answer(mrNo);
        seen << f4(kSupervisorPassword) + "|" + value("SELECT POS_STATUS FROM POINTSALE WHERE POS_ID = 5").toString();
        // The first press cancels sale 5; the second finds it already cancelled and gets no
        // question, just the refusal.
        seen << f4(kSupervisorPassword) << f4(kSupervisorPassword);
        focused = f->focused();
        f->key(QStringLiteral("edtValue"), Qt::Key_Escape);
    });
    run();
    EXPECT_EQ(seen, QStringList({"", "Senha de Supervisor Inválida!", question + "|C",
                                 question + ";Venda Cancelada com Sucesso!!!",
                                 "Última venda já cancelada ou caixa Fechado!"}));
    EXPECT_EQ(value("SELECT POS_STATUS || POS_CANCEL FROM POINTSALE WHERE POS_ID = 5").toString(), QStringLiteral("IS"));
    EXPECT_EQ(focused, QStringLiteral("edtValue"));
}

// Takes a day from its sales through a refused and an accepted withdrawal, a cash supply, the
// closing and its reprint, then checks the database and what was printed.
TEST_F(CounterTest, ACashDayThroughTheClosingWindow)
{
    const QDate today = QDate::currentDate();
    // 50,00 in cash and 30,00 by card less 10,00 change make the 70,00 the closing window starts
    // with.
    InsertSale(db, {.posId = 1, .date = today, .total = Cents(7000), .change = Cents(1000),
                    .payments = {{kCash, Cents(5000)}, {kCard, Cents(3000)}}});
    // Dated tomorrow, so it must stay out of today's balance and keep its status C when the day is
    // closed.
    InsertSale(db, {.posId = 2, .date = today.addDays(1), .total = Cents(999), .payments = {{kCash, Cents(999)}}});
    handOver();
    QStringList steps;
    // This local name hides the fixture's value(), which is why the queries below go through
    // db.queryValue.
    const auto value = [this](QWidget* d, const QString& amount) {
        f->within(d, [&] {
            f->type(QStringLiteral("rcValueSangria"), amount);
            f->key(QStringLiteral("rcValueSangria"), Qt::Key_Return);
        });
    };
    onIdle([&](TFrmSplachCash*) {
        f->modals().then([&](QWidget* closing) {
            f->within(closing, [&] {
                steps << f->text("rcValueCaixa");
                // One more than the balance allows, 90,01 against 70,00, so it must be refused and
                // leave no movement behind.
                f->modals().then([&](QWidget* d) { value(d, "90,01"); });
                f->press("btnSangria");
                steps << f->boxes().texts().last();
                f->modals().then([&](QWidget* d) { value(d, "50,00"); });
                f->press("btnSangria");
                f->modals().then([&](QWidget* d) { value(d, "20,00"); });
                f->press("btnReforco");
                // 70,00 less 50,00 withdrawn plus 20,00 supplied leaves 40,00.
                steps << f->text("rcValueCaixa") + " " + f->text("rcValueSangria") + " " + f->text("rcValueReforco");
                f->press("btnFechamento");
                steps << f->text("btnFechamento") + " " + (f->isEnabled("btnSangria") ? "sangria" : "-");
                // The same button after the closing prints the closing again; the single row in
                // POINTCASHCLOSE shows that the day was not closed a second time.
                f->press("btnFechamento");
                f->type("dtMovimentacao", "");
                f->press("btnFechamento");
                steps << f->boxes().texts().last();
                f->press("btnSair");
            });
        });
        // F12 returns once the closing window has been left, so the Esc that follows reaches the
        // idle screen.
        f->key(QStringLiteral("edtValue"), Qt::Key_F12);
        f->key(QStringLiteral("edtValue"), Qt::Key_Escape);
    });
    run();
    EXPECT_EQ(steps, QStringList({"70,00", "Sangria maior que o saldo do caixa!", "40,00 50,00 20,00",
                                  "&Reimprimir -", "Informe a Data de Fechamento!"}));
    EXPECT_EQ(db.queryValue("SELECT POS_STATUS FROM POINTSALE WHERE POS_ID = 1").toString(), QStringLiteral("Z"));
    EXPECT_EQ(db.queryValue("SELECT POS_STATUS FROM POINTSALE WHERE POS_ID = 2").toString(), QStringLiteral("C"));
    EXPECT_EQ(db.queryValue("SELECT COUNT(*) FROM POINTCASHCLOSE").toInt(), 1);
    const DecodedPrint printed = DecodePrinterOutput(PrinterCapture::bytes(QStringLiteral("gaveta")), 1);
    EXPECT_EQ(printed.lines.filter("SANGRIA R$ 50,00").size(), 1);
    EXPECT_EQ(printed.lines.filter("REFORCO R$ 20,00").size(), 1);
    // The closing and its reprint.
    EXPECT_EQ(printed.lines.filter(QString(19, ' ') + "Total: 40,00").size(), 2);
    // One for the 50,00 and one for the 20,00; the refused withdrawal, the closing and the reprint
    // open none.
    EXPECT_EQ(printed.commandsNamed("drawer").size(), 2) << "a drawer after each movement ticket";
}

TEST_F(CounterTest, AfterTheSaleScreenClosesTheCounterSellsAgain)
{
    handOver();
    // Becomes null when the screen it points to is destroyed, so it can tell a new sale screen
    // from the old one even if the new object were placed at the same address.
    QPointer<TFrmEmissorFiscal> first;
    onIdle([&](TFrmSplachCash*) {
        first = FrmEmissorFiscal;
        f->type(QStringLiteral("edtValue"), QStringLiteral("1"));
        f->key(QStringLiteral("edtValue"), Qt::Key_Return);
        // The sale screen closes, as after "Venda Cancelada!".
        QTimer::singleShot(0, [] { FrmEmissorFiscal->close(); });
    });
    bool another = false;
    onIdle([&](TFrmSplachCash*) {
        // The old screen must be gone and a new one in place by the time the idle screen shows
        // again.
        another = first.isNull() && FrmEmissorFiscal;
        f->key(QStringLiteral("edtValue"), Qt::Key_Escape);
    });
    run();
    EXPECT_TRUE(another);
}
