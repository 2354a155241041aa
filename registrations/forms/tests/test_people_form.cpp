// The customer window through the form driver on a real database: a customer saved
// with the delivery addresses, references and access entries typed in their dialogs
// (the access password stored only protected), the dialogs' checks, the cancel that
// drops their rows, the supervisor's consent to edit and delete, the photograph from
// a camera or a file (and the failures told to the user), and the credit statement
// with a credit added through its dialog and the printed totals.
#include "registrations/forms/tests/FormLifecycle.h"
#include "registrations/forms/tests/FormSteps.h"
#include "registrations/forms/tests/RegistrationFormsFixture.h"

#include "registrations/TDmBasic.h"
#include "registrations/forms/CreditStatementPrint.h"
#include "registrations/forms/TF_Imagem.h"
#include "registrations/forms/TFrmExtract.h"
#include "registrations/forms/TFrmPeople.h"

#include "core/conexao/SecretProtection.h"
#include "core/logon/PasswordHash.h"
#include "core/logonforms/TFrmPasswordSup.h"
#include "core/session/Session.h"
#include "platform/camera/testsupport/FakeCameraSource.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/DBGrid.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>

namespace {

using S = FormStep;

// Adds to the forms fixture what the customer window needs: two users to log on as, a work folder
// of its own and helpers to fill, insert and load customers. Tests start as the supervisor CHEFE;
// one that wants the password dialog logs on again as the clerk.
class PeopleForm : public RegistrationFormsFixture
{
protected:
    void SetUp() override
    {
        RegistrationFormsFixture::SetUp();
        prepareCustomers();
        // Points the work folder at a temporary directory, so the captured photograph lands where
        // workFile() looks and tests do not share it. It is set before any test opens the window.
        qputenv("TIVRA_WORKDIR", work.path().toLocal8Bit());
        // User 1 is a clerk, type 0. The password is stored hashed, as the password dialog has to
        // check what is typed against it.
        exec("INSERT INTO USERS (USU_ID, USU_NAME, USU_LOGIN, USU_PASSWORD, USU_STATUS, USU_TYPEUSER) "
             "VALUES (1, 'CAIXA', 'CAIXA', :P1, 'A', 0)",
             {{"P1", HashPassword(QStringLiteral("CX1"), 1000)}});
        // User 2 is a supervisor, type 1. "CH1" is the password the dialogs accept later on.
        exec("INSERT INTO USERS (USU_ID, USU_NAME, USU_LOGIN, USU_PASSWORD, USU_STATUS, USU_TYPEUSER) "
             "VALUES (2, 'CHEFE', 'CHEFE', :P2, 'A', 1)",
             {{"P2", HashPassword(QStringLiteral("CH1"), 1000)}});
        // Logged on as the supervisor, so editing and deleting go ahead without asking for a
        // password.
        logOnAs(2, "CHEFE", 1);
    }
    void TearDown() override
    {
        // The session and the environment variable belong to the whole process and would otherwise
        // carry over into the next test.
        CurrentSession().clear();
        qunsetenv("TIVRA_WORKDIR");
        RegistrationFormsFixture::TearDown();
    }
    // Replaces whoever is logged on, so a test may call it again after SetUp. The company is 1
    // each time.
    static void logOnAs(int id, const char* login, int type)
    {
        SessionUser user;
        user.id = id;
        user.login = QString::fromLatin1(login);
        user.type = type;
        SessionCompany company;
        company.id = 1;
        CurrentSession().logOn(QStringLiteral("LOJA"), user, company);
    }
    // A person of the company's own city that saves as it stands.
    static void fillNew(FormDriver& f)
    {
        // The city is typed with TypeEnter because its code is looked up when Enter is pressed.
        // The test of the dialogs depends on "rua a" and city 1, which return as the customer's
        // own delivery address.
        for (const FormStep& s : {S{"dbeName", S::Type, "maria souza"}, S{"dbeAddress", S::Type, "rua a"},
                                  S{"dbeNumber", S::Type, "12"}, S{"dbeNeighbor", S::Type, "centro"},
                                  S{"dbeCep", S::Type, "01001000"}, S{"dbeCityId", S::TypeEnter, "1"},
                                  S{"dbeDoc", S::Type, "52998224725"}, S{"dbeInsEstadual", S::Type, "123456"},
                                  S{"rxLimitCredit", S::Type, "500,00"}})
            Apply(f, s);
    }
    void addCustomer(int id, const char* doc = "52998224725")
    {
        // Written straight to the table, past the window's checks, so a customer can exist that
        // the window itself would refuse. A null doc is bound as SQL NULL and gives one without a
        // C.P.F. The limit of 500 is what the balance test counts from.
        exec("INSERT INTO PEOPLE (PEO_ID, PEO_TYPESIT, PEO_TYPE, PEO_NAME, PEO_ADDRESS, PEO_NUMBER, PEO_NEIGHBOR, PEO_CEP, CIT_ID, "
             "PEO_DOC, PEO_INSESTADUAL, PEO_LIMITCREDIT, PEO_STATUS, SYS_DATE) "
             "VALUES (:ID, 'C', 0, 'JOSE', 'RUA B', '1', 'CENTRO', '01001000', 1, :DOC, '123', 500, 'A', CURRENT_DATE)",
             {{"ID", id}, {"DOC", doc ? QVariant(QString::fromLatin1(doc)) : QVariant()}});
    }
    static void load(FormDriver& f, int id)
    {
        // Loads as a clerk would: the code is typed and Enter fetches the record.
        f.type("edtCodigo", QString::number(id));
        f.key("edtCodigo", Qt::Key_Return);
    }
    // The name the window gives to a captured photograph until the customer is saved or the
    // photograph is dropped.
    QString workFile() const { return work.filePath(QStringLiteral("WebCam.jpg")); }

    // Deleted with its content when the fixture object goes, after TearDown.
    QTemporaryDir work;
};

// Uses PeopleForm rather than the plain forms fixture, because the lifecycle edits and deletes,
// and a supervisor must be logged on for that to pass without a password dialog.
class PeopleLifecycle : public FormLifecycleTest<PeopleForm>
{
};

TEST_P(PeopleLifecycle, SavesLoadsSearchesEditsAndDeletes)
{
    runLifecycle();
}

// A single case, kept here and not in the table of the other windows because it needs this
// fixture. The status column is given because a deleted customer stays in the table marked
// inactive.
INSTANTIATE_TEST_SUITE_P(Forms, PeopleLifecycle,
                         ::testing::Values(LifecycleCase{
                             "customer", "TFrmPeople", "PEOPLE", "PEO_ID",
                             {{"dbeName", S::Type, "maria souza"}, {"dbeAddress", S::Type, "rua a"}, {"dbeNeighbor", S::Type, "centro"},
                              {"dbeCep", S::Type, "01001000"}, {"dbeCityId", S::TypeEnter, "1"}, {"dbeDoc", S::Type, "52998224725"},
                              {"dbeInsEstadual", S::Type, "123456"}, {"rxLimitCredit", S::Type, "500,00"}},
                             {"dbeFantasy", S::Type, "mercearia"}, "PEO_FANTASY", "MERCEARIA", "PEO_STATUS",
                             "Deseja excluir este registro? "}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PeopleForm, IsSavedWithTheRowsTypedInItsDialogsAndTheAccessPasswordOnlyProtected)
{
    setParameter("CONTROLACESS", "1");
    FormDriver f("TFrmPeople");
    f.press("btnInsert");
    fillNew(f);
    // The handler is queued before the press that opens the dialog: the press does not return
    // while a modal dialog is open, so the steps have to run from inside it. Each queued handler
    // serves one dialog, in order.
    f.modals().then([&](QWidget* dialog) {
        // Inside within() the control names are looked up in the dialog. This matters because
        // btnInsert and btnPost exist both there and in the customer window.
        f.within(dialog, [&] {
            EXPECT_EQ(dialog->windowTitle(), "Endereço de Entrega");
            f.press("btnInsert");
            EXPECT_EQ(f.focused(), "dbeAddress");
            f.press("btnPost");
            // The recorded boxes are compared as a whole list, so each check is followed by a
            // clear, or the next one would find the old text as well.
            EXPECT_EQ(f.boxes().texts(), QStringList{"O Campo Endereço deve ser preenchido!"});
            f.boxes().clear();
            f.type("dbeAddress", "rua da entrega");
            f.type("dbeNeighbor", "vila nova");
            f.type("dbeCep", "02002000");
            // City 77 does not exist and is refused as soon as Enter is pressed; city 2 then
            // passes.
            Apply(f, {"dbeCityId", S::TypeEnter, "77"});
            EXPECT_EQ(f.boxes().texts(), QStringList{"O campo cidade é inválido"});
            f.boxes().clear();
            Apply(f, {"dbeCityId", S::TypeEnter, "2"});
            f.press("btnPost");
            EXPECT_TRUE(f.boxes().isEmpty()) << f.boxes().texts().join(" | ").toStdString();
        });
        EXPECT_FALSE(dialog->isVisible()) << "a posted address closes the dialog";
    });
    f.press("BitBtn1");
    f.modals().then([&](QWidget* dialog) {
        f.within(dialog, [&] {
            f.press("btnInsert");
            f.type("dbeDesc", "loja do ze");
            f.press("btnPost");
            EXPECT_EQ(f.boxes().texts(), QStringList{"O Campo Contato deve ser preenchido!"});
            f.boxes().clear();
            // An attempt to leave with a reference half typed. The dialog answers with a message
            // and stays open, which the next steps need in order to finish the row.
            ModalDriver::dismiss(dialog);
            EXPECT_EQ(f.boxes().texts(), QStringList{"A operação deve ser encerrada!"});
            f.boxes().clear();
            f.type("dbeContact", "ze");
            f.type("dbeTelephone", "11999998888");
            Apply(f, {"dbeCityId", S::TypeEnter, "1"});
            f.press("btnPost");
            EXPECT_TRUE(f.boxes().isEmpty()) << f.boxes().texts().join(" | ").toStdString();
        });
    });
    f.press("btnRefComercial");
    f.modals().then([&](QWidget* dialog) {
        f.within(dialog, [&] {
            EXPECT_EQ(dialog->windowTitle(), "Acesso");
            f.press("btnInsert");
            f.choose("cbAccess", "VNC");
            f.type("dbeIp", "10.0.0.5");
            f.type("dbeUser", "suporte");
            f.press("btnPost");
            EXPECT_EQ(f.boxes().texts(), QStringList{"O Campo Password deve ser preenchido!"});
            EXPECT_EQ(f.focused(), "dbePassword");
            f.boxes().clear();
            f.type("dbePassword", "s3gredo");
            f.press("btnPost");
            EXPECT_TRUE(f.boxes().isEmpty()) << f.boxes().texts().join(" | ").toStdString();
            EXPECT_TRUE(dialog->isVisible()) << "the access list stays open";
            // Column 3 of the grid holds the password and must show something other than the typed
            // text, even right after posting.
            EXPECT_NE(f.control<DBGrid>("DBGrid1")->model()->index(0, 3).data().toString(), "s3gredo");
            // A supervisor may see it.
            f.press("btnShowPassword");
            EXPECT_EQ(f.boxes().texts(), QStringList{"Password: s3gredo"});
            f.press("btnSair");
        });
    });
    f.press("btnControlAcess");
    // The three counts are added, so one check covers all the dialogs: their posts only keep the
    // rows in memory until the customer is saved.
    EXPECT_EQ(count("PEOPLEDELIVERY") + count("PEOPLEREFERENCE") + count("PEOPLEACCESS"), 0)
        << "nothing written before the customer is saved";
    f.boxes().clear();
    f.press("btnPost");
    // Stops the test here if the save was refused, since the queries below need the saved
    // customer.
    ASSERT_TRUE(f.boxes().isEmpty()) << f.boxes().texts().join(" | ").toStdString();

    const int id = value("SELECT PEO_ID FROM PEOPLE WHERE PEO_NAME = 'MARIA SOUZA'").toInt();
    // The queries that follow name 11 directly, so a change in the prepared customers that shifts
    // the next code has to be followed there too.
    EXPECT_EQ(id, 11);
    // The customer's own address beside the one typed.
    EXPECT_EQ(value("SELECT LIST(PPD_ADDRESS || '/' || CIT_ID, ';') FROM (SELECT * FROM PEOPLEDELIVERY WHERE PEO_ID = 11 "
                    "ORDER BY PPD_ADDRESS)")
                  .toString(),
              "RUA A/1;RUA DA ENTREGA/2");
    EXPECT_EQ(value("SELECT PER_DESC || '/' || PER_CONTACT || '/' || PEO_ID FROM PEOPLEREFERENCE").toString(), "LOJA DO ZE/ZE/11");
    const QString stored = value("SELECT PPA_PASSWORD FROM PEOPLEACCESS WHERE PEO_ID = 11").toString();
    // The two checks belong together: the column holds the protected form, and that form can be
    // turned back into the password, which a hash could not. btnShowPassword depends on this.
    EXPECT_TRUE(IsProtectedSecret(stored)) << stored.toStdString();
    EXPECT_EQ(UnprotectSecret(stored), "s3gredo");
    EXPECT_FALSE(logLines().join(QLatin1Char('\n')).contains(QStringLiteral("s3gredo"))) << "never in the day log";
    // Unlike the customer's name, the access user keeps its small letters.
    EXPECT_EQ(value("SELECT PPA_ACESS || '/' || PPA_USER FROM PEOPLEACCESS").toString(), "VNC/suporte");
}

TEST_F(PeopleForm, TheDialogsOpenOnlyForACustomerThatPassesItsChecksAndItsCancelDropsTheirRows)
{
    // Customer 5 has no C.P.F. and fails the window's checks; customer 6 has one and passes them.
    addCustomer(5, nullptr);
    addCustomer(6, "11144477735");
    FormDriver f("TFrmPeople");
    load(f, 5);
    f.press("BitBtn1");
    EXPECT_EQ(f.boxes().texts(), QStringList{"O Campo C.P.F deve ser preenchido!"});
    // The missing C.P.F. is reported before any dialog is created, so no handler had to be queued
    // for this press.
    EXPECT_TRUE(f.dialogs().isEmpty());
    f.press("btnCancel");

    load(f, 6);
    f.modals().then([&](QWidget* dialog) {
        f.within(dialog, [&] {
            f.press("btnInsert");
            f.type("dbeAddress", "rua c");
            f.type("dbeNeighbor", "bairro");
            f.type("dbeCep", "03003000");
            Apply(f, {"dbeCityId", S::TypeEnter, "1"});
            f.press("btnPost");
        });
    });
    f.boxes().clear();
    f.press("BitBtn1");
    EXPECT_TRUE(f.boxes().isEmpty()) << f.boxes().texts().join(" | ").toStdString();
    // btnInsert is on only while browsing, so its being off shows that opening the dialog has put
    // the customer into editing.
    EXPECT_FALSE(f.isEnabled("btnInsert")) << "the customer went into editing";
    f.press("btnCancel");
    // The address was posted in its dialog, yet it never reached the table: cancelling the
    // customer drops it.
    EXPECT_EQ(count("PEOPLEDELIVERY"), 0);
}

TEST_F(PeopleForm, EditingAndDeletingByAUserNeedTheSupervisorsPassword)
{
    addCustomer(5);
    // Takes the place of the supervisor logged on in SetUp.
    logOnAs(1, "CAIXA", 0);
    FormDriver f("TFrmPeople");
    load(f, 5);
    // Queues the reply to one password dialog, so it must be called before each press that asks
    // for consent. The text is captured by value because the handler runs later. A dialog of
    // another class fails the assertion, which leaves only the handler and not the test.
    auto answer = [&](const char* typed) {
        f.modals().then([typed](QWidget* modal) {
            auto* d = qobject_cast<TFrmPasswordSup*>(modal);
            ASSERT_NE(d, nullptr);
            d->edtSenha->setText(QString::fromLatin1(typed));
            d->BitBtn1->click();
        });
    };
    // Belongs to neither user, so the consent is refused.
    answer("XX9");
    f.press("btnEdit");
    EXPECT_EQ(f.boxes().texts(), QStringList{"Senha de Supervisor Inválida!"});
    EXPECT_TRUE(f.isEnabled("btnInsert")) << "still browsing";
    f.boxes().clear();
    answer("CH1");
    f.press("btnEdit");
    // The same press now leads into editing, with btnInsert off.
    EXPECT_FALSE(f.isEnabled("btnInsert"));
    EXPECT_FALSE(f.isEnabled("dbrType")) << "the type of a saved customer stays";
    f.press("btnCancel");

    load(f, 5);
    // Consent is not remembered: the password given for the edit does not cover the deletion.
    answer("CH1");
    f.press("btnDelete");
    EXPECT_EQ(f.boxes().texts(), QStringList{"Deseja excluir este registro? "});
    // Deleting keeps the row and sets its status to 'I', so records that point to the customer
    // still find it.
    EXPECT_EQ(value("SELECT PEO_STATUS FROM PEOPLE WHERE PEO_ID = 5").toString(), "I");
    // One dialog for the wrong password, one for the edit and one for the deletion.
    EXPECT_EQ(f.dialogs(), (QStringList{"Senha Supervisor", "Senha Supervisor", "Senha Supervisor"}));
}

TEST_F(PeopleForm, APhotographFromTheCameraIsSavedWithTheCustomerAndItsWorkFileGoes)
{
    // Created before the window opens, and kept in scope for the whole test so that the window
    // finds the fake camera instead of a real one.
    FakeCameraFactory camera;
    FormDriver f("TFrmPeople");
    f.press("btnInsert");
    fillNew(f);
    f.modals().then([&](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Foto do Hospede");
        // The dialog has a control with the same name as the window's button. This inner press
        // takes the picture; the outer one below opens the dialog.
        f.within(dialog, [&] { f.press("spbStartCam"); });
    });
    f.press("spbStartCam");
    EXPECT_EQ(camera.made(), 1);
    EXPECT_TRUE(f.boxes().isEmpty()) << f.boxes().texts().join(" | ").toStdString();
    EXPECT_TRUE(QFile::exists(workFile())) << "the capture waits in the work folder";
    EXPECT_FALSE(f.as<TFrmPeople>()->PeopleImagem->pixmap().isNull());
    f.press("btnPost");
    ASSERT_TRUE(f.boxes().isEmpty()) << f.boxes().texts().join(" | ").toStdString();
    // Once the picture is in the database, the save removes the work file.
    EXPECT_FALSE(QFile::exists(workFile()));
    const QByteArray jpeg = value("SELECT PEO_IMAGEM FROM PEOPLE WHERE PEO_ID = 11").toByteArray();
    QImage stored;
    ASSERT_TRUE(stored.loadFromData(jpeg, "JPG"));
    // Only the size is compared, because JPEG is lossy and the pixels need not come back exactly.
    EXPECT_EQ(stored.size(), FakeCameraSource::frame().size());
}

// One way in which taking a photograph can fail, and what the user sees of it.
struct CaptureFailure {
    const char* name;
    FakeCameraSource::Mode mode;
    // False means that the system offers no camera at all, whatever the mode says.
    bool present;
    const char* message; // told when "Captura Imagem" is pressed; empty: the button is off
};

// PeopleForm takes no parameter, so the interface is added beside it; this keeps the fixture's
// helpers and makes GetParam() available.
class PhotographFailures : public PeopleForm, public ::testing::WithParamInterface<CaptureFailure>
{
};

TEST_P(PhotographFailures, AreToldAndTheCustomerKeepsItsPhotograph)
{
    const CaptureFailure& c = GetParam();
    addCustomer(5);
    QByteArray old;
    {
        QBuffer buffer(&old);
        buffer.open(QIODevice::WriteOnly);
        FakeCameraSource::frame(QSize(8, 8), Qt::blue).save(&buffer, "JPG");
    }
    // The photograph is stored before the window loads the customer, so the edit starts with it in
    // place.
    exec("UPDATE PEOPLE SET PEO_IMAGEM = :IMG WHERE PEO_ID = 5", {{"IMG", old}});
    FakeCameraFactory camera(c.mode, c.present);
    FormDriver f("TFrmPeople");
    load(f, 5);
    f.press("btnEdit");
    f.modals().then([&](QWidget* dialog) {
        f.within(dialog, [&] {
            // Tests the first character: a case with an empty message expects the button to be
            // off, so there is nothing to press.
            if (*c.message) {
                f.press("spbStartCam");
                EXPECT_EQ(f.boxes().texts(), QStringList{QString::fromUtf8(c.message)});
            } else {
                EXPECT_FALSE(f.isEnabled("spbStartCam"));
            }
            // Nor does a file that is no picture replace it.
            f.boxes().clear();
            const QString notAnImage = work.filePath(QStringLiteral("nota.txt"));
            QFile text(notAnImage);
            ASSERT_TRUE(text.open(QIODevice::WriteOnly));
            text.write("not a picture");
            text.close();
            // The file exists and can be read but does not decode as an image, so takeFile()
            // returns false and tells the user once.
            EXPECT_FALSE(qobject_cast<TF_Imagem*>(dialog)->takeFile(notAnImage));
            EXPECT_EQ(f.boxes().count(), 1);
        });
        // Nothing was accepted, so the dialog has to be closed by hand for the outer press to
        // return.
        ModalDriver::dismiss(dialog);
    });
    f.press("spbStartCam");
    EXPECT_TRUE(f.as<TFrmPeople>()->pendingPhoto().isEmpty());
    f.press("btnPost");
    // The bytes are compared exactly: saving without a new photograph must not even re-encode the
    // old one.
    EXPECT_EQ(value("SELECT PEO_IMAGEM FROM PEOPLE WHERE PEO_ID = 5").toByteArray(), old);
}

// A camera that delivers no frame is noticed only when the picture is taken, hence the message.
// One that will not start, or is not there, is known when the dialog opens, so both have an empty
// message and expect the button off.
INSTANTIATE_TEST_SUITE_P(Camera, PhotographFailures,
                         ::testing::Values(CaptureFailure{"no_frame", FakeCameraSource::Mode::NoFrame, true,
                                                          "A câmera não enviou nenhuma imagem; a foto não foi capturada."},
                                           CaptureFailure{"refuses_to_start", FakeCameraSource::Mode::RefusesToStart, true, ""},
                                           CaptureFailure{"no_camera", FakeCameraSource::Mode::Frames, false, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PeopleForm, APictureFileStandsInForTheCameraAndLeavingDropsAPhotographNotSaved)
{
    // No camera is present, so the picture can come only from the file.
    FakeCameraFactory none(FakeCameraSource::Mode::Frames, false);
    const QString png = work.filePath(QStringLiteral("foto.png"));
    ASSERT_TRUE(FakeCameraSource::frame(QSize(20, 10)).save(png, "PNG"));
    FormDriver f("TFrmPeople");
    f.press("btnInsert");
    fillNew(f);
    // The picture is a PNG, yet it is taken and ends up in the same work file as a camera capture.
    f.modals().then([&](QWidget* dialog) { EXPECT_TRUE(qobject_cast<TF_Imagem*>(dialog)->takeFile(png)); });
    f.press("spbStartCam");
    EXPECT_TRUE(QFile::exists(workFile()));
    // The close is refused, but it has already dropped the pending photograph and its work file,
    // as the next two checks show.
    EXPECT_FALSE(f.close()) << "a customer being edited keeps the window open";
    EXPECT_TRUE(f.as<TFrmPeople>()->pendingPhoto().isEmpty());
    EXPECT_FALSE(QFile::exists(workFile()));
    f.press("btnPost");
    ASSERT_TRUE(f.boxes().count() >= 1);
    // The customer is still saved afterwards, only without a photograph.
    EXPECT_TRUE(value("SELECT PEO_IMAGEM FROM PEOPLE WHERE PEO_NAME = 'MARIA SOUZA'").isNull());
}

TEST_F(PeopleForm, ShowsTheOpenBalanceAndWhatIsLeftOfTheLimit)
{
    addCustomer(5);
    // An open receivable of 620 against the limit of 500 that addCustomer() gives.
    exec("INSERT INTO ACCOUNTRECEIVABLE (ACR_ID, COP_ID, PEO_ID, ACR_VALUE, ACR_DATEVENCTO, ACR_STATUS) "
         "VALUES (1, 1, 5, 620, CURRENT_DATE + 30, 'A')");
    FormDriver f("TFrmPeople");
    load(f, 5);
    EXPECT_EQ(f.text("rcDevedor"), "620,00");
    // 500 less 620 is -120: the figure may go below zero and is shown with its sign.
    EXPECT_EQ(f.text("rcLimiteDisponivel"), "-120,00");
    // The answer to the search must be ready before F9, because the key press waits for it.
    f.answerSearch(5);
    f.key("edtCodigo", Qt::Key_F9);
    EXPECT_EQ(f.text("rcDevedor"), "0,00") << "a search starts from nothing";
}

// Gives customer 5 a statement with one credit of 100 and one use of 30, so the balance starts at
// 70.
class CreditStatement : public PeopleForm
{
protected:
    void SetUp() override
    {
        PeopleForm::SetUp();
        setParameter("PRESALE", "1");
        addCustomer(5);
        // The credit carries a payment form; the use of credit below has none and is stored as a
        // negative value.
        exec("INSERT INTO ORDEREXTRACT (ODX_ID, PEO_ID, SYS_DATE, ODX_STATUS, ODX_VALUETOTGERAL, PAY_ID) "
             "VALUES (1, 5, DATE '2026-12-01', 'A', 100, 1)");
        exec("INSERT INTO ORDEREXTRACT (ODX_ID, PEO_ID, SYS_DATE, ODX_STATUS, ODX_VALUETOTGERAL) "
             "VALUES (2, 5, DATE '2026-12-02', 'A', -30)");
    }
};

TEST_F(CreditStatement, ShowsTheBalanceAddsACreditThroughItsDialogAndPrintsTheTotals)
{
    FormDriver f("TFrmPeople");
    load(f, 5);
    f.modals().then([&](QWidget* dialog) {
        f.within(dialog, [&] {
            EXPECT_EQ(dialog->windowTitle(), "Extrato Crédito");
            EXPECT_EQ(f.text("rcTotal"), "70,00");
            // Prints from the shared dataset that the window has just filled, so the customer must
            // be loaded first.
            const QStringList printed = CreditStatementDocument(*DmBasic().cdsPeopleCredit).pageText(0);
            // The leading blanks are part of the check: the labels end in the same column and the
            // amounts line up on the right. The debit is stored as -30 and printed without its
            // sign, and the balance is 100 - 30 = 70.
            EXPECT_TRUE(printed.contains(QStringLiteral("                                             Total Crédito:       100,00")));
            EXPECT_TRUE(printed.contains(QStringLiteral("                                              Total Débito:        30,00")));
            EXPECT_TRUE(printed.contains(QStringLiteral("                                                     Saldo:        70,00")));
            // Queued from inside the statement's own handler, because the second dialog opens on
            // top of the first when BitBtn1 is pressed.
            f.modals().then([&](QWidget* credit) {
                f.within(credit, [&] {
                    EXPECT_EQ(f.text("edtCustomer"), "JOSE");
                    f.press("btnPost");
                    EXPECT_EQ(f.boxes().texts(), QStringList{"O Campo F de Pagto deve ser preenchido!"});
                    EXPECT_EQ(f.focused(), "edtCodigoPayId");
                    // Enter looks up payment form 1 and fills in its description, which the next
                    // line reads.
                    Apply(f, {"edtCodigoPayId", S::TypeEnter, "1"});
                    EXPECT_EQ(f.text("edtPaymentDesc"), "DINHEIRO");
                    f.boxes().clear();
                    f.press("btnPost");
                    EXPECT_EQ(f.boxes().texts(), QStringList{"O Campo Valor deve ser maior que zero!"});
                    f.boxes().clear();
                    f.type("rcVlrCredito", "50,00");
                    f.press("btnPost");
                    EXPECT_TRUE(f.boxes().isEmpty()) << f.boxes().texts().join(" | ").toStdString();
                });
            });
            f.press("BitBtn1");
            // 70 plus the new 50, shown without closing the statement.
            EXPECT_EQ(f.text("rcTotal"), "120,00") << "the customer was loaded again";
            f.press("btnSair");
        });
    });
    f.press("btnCredito");
    // The join counts only if the credit has both its statement row and a cash entry of type 'O'
    // that points to it, each with the value 50. Exactly one pair must exist.
    EXPECT_EQ(value("SELECT COUNT(*) FROM ORDEREXTRACT ODX JOIN CLOSINGCASH CLC ON CLC.ODX_ID = ODX.ODX_ID "
                    "WHERE ODX.PEO_ID = 5 AND CLC.CLC_TYPE = 'O' AND CLC.CLC_VALUE = 50 AND ODX.ODX_VALUETOTGERAL = 50")
                  .toInt(),
              1);

    // A customer being edited shows no statement.
    f.press("btnEdit");
    f.press("btnCredito");
    // The list covers the whole test, so two titles mean that the last press opened nothing.
    EXPECT_EQ(f.dialogs(), (QStringList{"Extrato Crédito", "Adiciona Credito"}));
}

TEST_F(CreditStatement, TitleClicksSortDescendingThenAscendingAndADebitIsNotCorrected)
{
    FormDriver f("TFrmPeople");
    load(f, 5);
    f.modals().then([&](QWidget* dialog) {
        auto* extract = qobject_cast<TFrmExtract*>(dialog);
        ASSERT_NE(extract, nullptr);
        ClientDataSet& rows = *DmBasic().cdsPeopleCredit;
        // The field reads from the dataset's current row, so its value after each sort tells which
        // row came first.
        const DataField* valor = rows.FieldByName(QStringLiteral("Valor"));
        // Makes sure that column 6 is the value before its title is clicked; if the columns were
        // rearranged, the checks below would sort by something else.
        ASSERT_EQ(extract->DBGrid1->columnField(6), "Valor");
        extract->DBGrid1TitleClick(6);
        EXPECT_EQ(valor->asMoney(), Money::fromInt(100));
        // The second click on the same title turns the order round: 100 came first, now -30 does.
        // It also leaves the debit as the current row, which the double click below needs.
        extract->DBGrid1TitleClick(6);
        EXPECT_EQ(valor->asMoney(), Money::fromInt(-30));
        // The use of credit on the current row is not a credit to correct.
        extract->DBGrid1DblClick();
        f.within(dialog, [&] { f.press("btnSair"); });
    });
    f.press("btnCredito");
    // Only the statement itself was opened; the double click on the debit brought up no correction
    // dialog.
    EXPECT_EQ(f.dialogs(), QStringList{"Extrato Crédito"});
}

TEST_F(CreditStatement, ThePrintedListBreaksItsPagesAfter79Rows)
{
    // Codes 3 to 81 are 79 more rows, 81 with the two from SetUp: a full page and two rows over.
    for (int i = 3; i <= 81; ++i)
        exec("INSERT INTO ORDEREXTRACT (ODX_ID, PEO_ID, SYS_DATE, ODX_STATUS, ODX_VALUETOTGERAL, PAY_ID) "
             "VALUES (:ID, 5, DATE '2026-12-03', 'A', 1, 1)",
             {{"ID", i}});
    FormDriver f("TFrmPeople");
    load(f, 5);
    const TextDocument doc = CreditStatementDocument(*DmBasic().cdsPeopleCredit);
    ASSERT_EQ(doc.pages().size(), 2);
    const QStringList first = doc.pageText(0);
    EXPECT_EQ(first.first(), "Extrato Cliente");
    EXPECT_EQ(first.last(), "Página 001");
    // 85 lines: the title, three heading lines, the 79 rows and two closing lines, the last of
    // them the page number.
    EXPECT_EQ(first.size(), 1 + 3 + 79 + 2);
    const QStringList second = doc.pageText(1);
    EXPECT_TRUE(second.first().startsWith(QStringLiteral("-----")));
    // Ten lines: the heading of three without the title, the two rows left over from 81 - 79, and
    // the closing lines with the three totals and the page number.
    EXPECT_EQ(second.size(), 3 + 2 + 1 + 3 + 1) << second.join('\n').toStdString();
    EXPECT_EQ(second.last(), "Página 2");
    // No line is wider than 80 columns, the padded totals included.
    EXPECT_EQ(doc.maxColumns(), 80);
}

} // namespace
