// The manifest window as the clerk uses it, against a simulated authority: a new
// manifest keyed through its look-ups and dialogs, refused by the save's checks in
// order, saved without an end state (the customer's is taken) and processed at once
// with the print following; a processed manifest that cannot be edited; the
// cancellation with and without a reason; an unsent manifest deleted after the
// question; and "&DAMF-e" viewing the DAMDFE or offering it by mail.
#include "core/conexao/SecretProtection.h"
#include "core/conexao/TDmConexao.h"
#include "core/maintenanceforms/TFrmSendEmail.h"
#include "invoicing/forms/TFrmPrintSale.h"
#include "platform/fiscal/print/DanfeReport.h"
#include "platform/report/testsupport/PdfText.h"
#include "platform/report/widgets/ReportPreview.h"
#include "platform/testsupport/TestEnv.h"
#include "sales/printing/OrderPrintSet.h"
#include "core/forms/testsupport/FormDriver.h"
#include "core/session/Session.h"
#include "taxfiles/DriveManifestService.h"
#include "taxfiles/TDmDriveManifest.h"
#include "taxfiles/forms/TFrmDriveManifestEletronic.h"
#include "taxfiles/forms/TaxFilesForms.h"
#include "taxfiles/tests/ManifestFixture.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTextEdit>
#include <QTabWidget>

namespace invoicetest {
namespace {

// Drives the manifest window through FormDriver from a logged-on session. Steps for modal dialogs
// are queued in modals() before the press that opens them, and message texts gather in boxes()
// until cleared, so a test clears them before it compares the whole list.
class DriveManifestForm : public ManifestFixture
{
protected:
    // The registry must know the window before SetUp asks FormDriver for it by class name. The
    // derived print fixture inherits this and runs it again, which changes nothing.
    static void SetUpTestSuite() { RegisterTaxFilesForms(); }

    void SetUp() override
    {
        ManifestFixture::SetUp();
        conexao = std::make_unique<TDmConexao>();
        // The connection and the session come before the window, so that it finds both from its
        // construction on.
        CurrentSession().logOn(path, {kUser, QStringLiteral("MARIA"), QStringLiteral("MARIA"), 1},
                               {kCompany, QStringLiteral("11222333000181")});
        f = std::make_unique<FormDriver>(QStringLiteral("TFrmDriveManifestEletronic"));
        window()->service().SetConfigAdjust([](NfeServiceConfig& c) { c.timeoutMs = 1500; });
        // Takes the place of the window's print step, so that processing a manifest raises a
        // counter and opens no print dialog.
        window()->printDocument = [this] { ++printed; };
    }

    void TearDown() override
    {
        // Taken down in the reverse order of SetUp: the window goes first, while the connection
        // and session it works with still exist.
        f.reset();
        conexao.reset();
        CurrentSession().clear();
        ManifestFixture::TearDown();
    }

    TFrmDriveManifestEletronic* window() const { return f->as<TFrmDriveManifestEletronic>(); }

    // Types a code and confirms it with Return. The tests count on the look-up being done when
    // this returns: after the customer's code, dbeCustomerName already reads CARLA SOUZA.
    void keyed(const char* edit, int code)
    {
        f->type(QString::fromLatin1(edit), QString::number(code));
        f->key(QString::fromLatin1(edit), Qt::Key_Return);
    }

    // Starts a new manifest and fills its header. An ASSERT that fails in a helper like this one
    // leaves the helper only, not the test that called it.
    void keyHeader()
    {
        ASSERT_TRUE(f->press(QStringLiteral("btnInsert")));
        keyed("dbeCompanyId", kCompany);
        keyed("dbeCustomerId", kCarla);
        keyed("dbeVehicleId", kVehicle);
    }

    // "Incluir" of the invoices' page with the dialog answered.
    void addInvoice(int invoice, const char* weight)
    {
        // Queued before the button is pressed, because the press does not return until the modal
        // dialog has been closed. Inside within() the control names are looked up in the dialog.
        f->modals().then([this, invoice, weight](QWidget* dialog) {
            f->within(dialog, [&] {
                keyed("dbeSaleId", invoice);
                f->type(QStringLiteral("dbePeso"), QString::fromLatin1(weight));
                f->press(QStringLiteral("btnGravar"));
            });
        });
        // Page 0 holds the invoices and page 1 the drivers; the page is brought to the front
        // before its button is used.
        f->control<QTabWidget>(QStringLiteral("pgcItens"))->setCurrentIndex(0);
        ASSERT_TRUE(f->press(QStringLiteral("btnIncluirNfe")));
    }

    void addDriver(int driver)
    {
        f->modals().then([this, driver](QWidget* dialog) {
            f->within(dialog, [&] {
                keyed("dbeConductorId", driver);
                f->press(QStringLiteral("btnGravar"));
                // A refused driver leaves the dialog open, and the press that opened it would then
                // never return. After an accepted one the dialog is already gone and this is
                // skipped.
                if (dialog->isVisible())
                    f->press(QStringLiteral("btnCancelar"));
            });
        });
        f->control<QTabWidget>(QStringLiteral("pgcItens"))->setCurrentIndex(1);
        ASSERT_TRUE(f->press(QStringLiteral("btnIncluirCondutor")));
    }

    // Takes the highest id as the manifest just saved, which holds because each test here saves a
    // single one. With no row MAX is null and the result 0.
    int savedId() { return value(QStringLiteral("SELECT MAX(DVM_ID) FROM DRIVEMANIFEST")).toInt(); }

    std::unique_ptr<TDmConexao> conexao;
    std::unique_ptr<FormDriver> f;
    int printed = 0;
};

TEST_F(DriveManifestForm, ANewManifestIsCheckedSavedWithTheCustomersStateAndProcessedWithThePrintFollowing)
{
    keyHeader();
    EXPECT_EQ(f->text(QStringLiteral("dbeCustomerName")), QStringLiteral("CARLA SOUZA"));
    EXPECT_TRUE(f->isEnabled(QStringLiteral("btnIncluirNfe")));

    f->boxes().clear();
    ASSERT_TRUE(f->press(QStringLiteral("btnPost")));
    // Invoice and driver are both missing here, yet one message is expected: the save stops at the
    // first check that fails.
    EXPECT_EQ(f->boxes().texts(), QStringList{QStringLiteral("O Manifesto deve conter pelo menos 1 NF-e!")});
    addInvoice(riceInvoice, "120,5");
    addInvoice(beansInvoice, "80");
    EXPECT_EQ(f->text(QStringLiteral("lblQtdeNfe")), QStringLiteral("2"));
    // The total is the sum of the keyed weights, 120,5 + 80 = 200,50, shown with two decimals.
    EXPECT_EQ(f->text(QStringLiteral("lblPeso")), QStringLiteral("200,50"));

    f->boxes().clear();
    ASSERT_TRUE(f->press(QStringLiteral("btnPost")));
    EXPECT_EQ(f->boxes().texts(), QStringList{QStringLiteral("O Manifesto deve conter pelo menos 1 Condutor!")});
    // addInvoice left page 0 in front, so index 1 shows that the refused save itself turned to the
    // drivers' page.
    EXPECT_EQ(f->control<QTabWidget>(QStringLiteral("pgcItens"))->currentIndex(), 1);

    f->boxes().clear();
    addDriver(kInactiveDriver);
    ASSERT_FALSE(f->boxes().isEmpty());
    EXPECT_EQ(f->boxes().texts().first(), QStringLiteral("O campo Condutor é inválido!"))
        << "an inactive driver is refused by its code";
    addDriver(kDriver);
    // One row after two attempts: the inactive driver left nothing behind in the data set.
    EXPECT_EQ(window()->module().cdsItemConductor->RecordCount(), 1);

    // Saved with "Deseja Processar MF-e ?" answered Yes.
    f->boxes().clear();
    ASSERT_TRUE(f->press(QStringLiteral("btnPost")));
    const int id = savedId();
    ASSERT_GT(id, 0);
    EXPECT_EQ(column("DVM_UFDESC", id), QStringLiteral("SP")) << "no end state chosen: the customer's";
    EXPECT_EQ(column("DVM_STATUS", id), QStringLiteral("P")) << f->boxes().texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(f->boxes().texts().contains(QStringLiteral("MDF-e processado com sucesso!")));
    EXPECT_EQ(printed, 1) << "the print follows the transmission without a second click";
    // Once the manifest is processed the same buttons change their task: btnMfe now prints and
    // btnDelete cancels at the authority, which the captions must show.
    EXPECT_EQ(f->text(QStringLiteral("btnMfe")), QStringLiteral("&DAMF-e"));
    EXPECT_EQ(f->text(QStringLiteral("btnDelete")), QStringLiteral("Canc. MF-&E"));
    EXPECT_TRUE(f->control(QStringLiteral("btnEncerrar"))->isVisible());
    expectValid(xmlRow(id, "P"), "mdfeProc");

    // A processed manifest is not edited.
    f->boxes().clear();
    f->press(QStringLiteral("btnEdit"));
    EXPECT_EQ(f->boxes().texts(), QStringList{QStringLiteral("MF-e já processado e transmitido!")});
}

TEST_F(DriveManifestForm, CancellingAsksForAReasonAndRecordsTheEvent)
{
    keyHeader();
    addInvoice(riceInvoice, "10");
    addDriver(kDriver);
    ASSERT_TRUE(f->press(QStringLiteral("btnPost")));
    const int id = savedId();
    ASSERT_EQ(column("DVM_STATUS", id), QStringLiteral("P"));

    // An empty reason stands for a clerk who gives none. The question has been answered Yes by
    // then, but the cancellation is dropped and the status stays P.
    window()->askCancelReason = [](QWidget*) { return QString(); };
    f->boxes().clear();
    ASSERT_TRUE(f->press(QStringLiteral("btnDelete")));
    EXPECT_EQ(f->boxes().texts(), (QStringList{QStringLiteral("Manifesto fiscal já processado, Deseja Cancelar ? "),
                                               QStringLiteral("MF-e não Cancelado !")}));
    EXPECT_EQ(column("DVM_STATUS", id), QStringLiteral("P"));

    window()->askCancelReason = [](QWidget*) { return QStringLiteral("Carga devolvida ao armazem"); };
    f->boxes().clear();
    ASSERT_TRUE(f->press(QStringLiteral("btnDelete")));
    EXPECT_TRUE(f->boxes().texts().contains(QStringLiteral("MF-e Cancelado com sucesso!!")))
        << f->boxes().texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(column("DVM_STATUS", id), QStringLiteral("C"));
    // The cancellation event is stored as an XML row of its own, found under status C, and is
    // checked against the event's schema name and not mdfeProc.
    expectValid(xmlRow(id, "C"), "procEventoMDFe");

    // A cancelled manifest can no longer be closed: the button answers with a message alone.
    f->boxes().clear();
    ASSERT_TRUE(f->press(QStringLiteral("btnEncerrar")));
    EXPECT_EQ(f->boxes().texts(), QStringList{QStringLiteral("MF-e Cancelado! ")});
}

TEST_F(DriveManifestForm, AnUnsentManifestIsDeletedAfterTheQuestionAndADialogCancelKeepsTheRest)
{
    keyHeader();
    addInvoice(riceInvoice, "10");
    addDriver(kDriver);
    // A dialog given up leaves the rows keyed before.
    f->modals().then([this](QWidget* dialog) {
        f->within(dialog, [&] {
            keyed("dbeSaleId", beansInvoice);
            f->press(QStringLiteral("btnCancelar"));
        });
    });
    f->control<QTabWidget>(QStringLiteral("pgcItens"))->setCurrentIndex(0);
    ASSERT_TRUE(f->press(QStringLiteral("btnIncluirNfe")));
    // The one row left is riceInvoice, keyed before; the code typed in the cancelled dialog did
    // not reach the data set.
    EXPECT_EQ(window()->module().cdsItemDriveManifest->RecordCount(), 1);

    f->boxes().answer(mrNo); // "Deseja Processar MF-e ?"
    ASSERT_TRUE(f->press(QStringLiteral("btnPost")));
    const int id = savedId();
    // Answering No still saves the manifest, with status O, and the authority has received
    // nothing.
    EXPECT_EQ(column("DVM_STATUS", id), QStringLiteral("O"));
    EXPECT_TRUE(f->boxes().texts().contains(QStringLiteral("MF-e não processada !")));
    EXPECT_EQ(manifestsAtAuthority(), 0);

    f->boxes().clear();
    // The queued No serves one question only. The first press therefore leaves status O; the
    // second finds no queued answer, which counts as Yes, and the manifest is deleted. The boxes
    // are not cleared in between, so the question is expected twice.
    f->boxes().answer(mrNo);
    ASSERT_TRUE(f->press(QStringLiteral("btnDelete")));
    EXPECT_EQ(column("DVM_STATUS", id), QStringLiteral("O"));
    ASSERT_TRUE(f->press(QStringLiteral("btnDelete")));
    EXPECT_EQ(f->boxes().texts(), (QStringList{QStringLiteral("Deseja Excluir a MDF-E não Processada ?"),
                                               QStringLiteral("Deseja Excluir a MDF-E não Processada ?")}));
    EXPECT_EQ(column("DVM_STATUS", id), QStringLiteral("I"));
    EXPECT_FALSE(window()->module().HasManifest());
}

// Begins each test with one manifest already processed, then gives the print step back to the
// window, so that run() can go through the real print dialog and what it opens.
class DriveManifestPrint : public DriveManifestForm
{
protected:
    void SetUp() override
    {
        DriveManifestForm::SetUp();
        work = TestEnv::newDir(QStringLiteral("work"));
        // Points the work files at a fresh folder, so that anything found there after a run was
        // left by that run.
        qputenv("TIVRA_WORKDIR", QFile::encodeName(work));
        keyHeader();
        addInvoice(riceInvoice, "10");
        addDriver(kDriver);
        ASSERT_TRUE(f->press(QStringLiteral("btnPost")));
        id = savedId();
        ASSERT_EQ(column("DVM_STATUS", id), QStringLiteral("P")) << f->boxes().texts().join(QLatin1Char('|')).toStdString();
        key = column("DVM_KEYACCESS", id);
        // Reset only after the save above: processing prints at once, and with the counter still
        // in place that print opened no dialog during SetUp.
        window()->printDocument = nullptr; // the window's own print dialog from here on
        f->boxes().clear();
    }
    void TearDown() override
    {
        // The variable belongs to the whole process and would otherwise reach the tests that
        // follow.
        qunsetenv("TIVRA_WORKDIR");
        DriveManifestForm::TearDown();
    }
    // "&DAMF-e" pressed, the dialog answered with the choice and "&Executar", then
    // left with "&Sair"; `inside` works what the action opens.
    void run(bool byMail, const std::function<void(QWidget*)>& inside = {})
    {
        // This first step answers the print dialog. Its btnPrint press may open a second modal,
        // which takes the next queued step, `inside`; only when that one closes does control come
        // back here to press btnSair.
        f->modals().then([this, byMail](QWidget* modal) {
            auto* dialog = qobject_cast<TFrmPrintSale*>(modal);
            ASSERT_TRUE(dialog) << modal->windowTitle().toStdString();
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("DAMFE"));
            EXPECT_EQ(dialog->TypeDocument, QStringLiteral("M"));
            f->within(dialog, [&] {
                if (byMail)
                    f->choose(QStringLiteral("rgType"), QStringLiteral("Enviar por e-mail"));
                f->press(QStringLiteral("btnPrint"));
                f->press(QStringLiteral("btnSair"));
            });
        });
        if (inside)
            f->modals().then(inside);
        ASSERT_TRUE(f->press(QStringLiteral("btnMfe")));
        // A step still waiting would mean that the expected window never opened and that the
        // checks inside the step were silently skipped.
        EXPECT_EQ(f->modals().pendingSteps(), 0);
        // Runs the deletions put off with deleteLater, which plain event processing may leave
        // pending, so that the Instance() check below sees the dialog really gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(TFrmPrintSale::Instance(), nullptr);
        EXPECT_EQ(QDir(work).entryList(QDir::Files), QStringList()); // the view's work file is gone
    }

    QString work;
    int id = 0;
    QString key;
};

TEST_F(DriveManifestPrint, TheViewShowsTheDamdfeOfTheStoredManifest)
{
    PdfText shown;
    run(false, [&shown](QWidget* modal) {
        auto* preview = qobject_cast<ReportPreview*>(modal);
        ASSERT_TRUE(preview) << modal->windowTitle().toStdString();
        // Saved outside the work folder, because run() expects that folder to be empty at the end.
        const QString pdf = TestEnv::newDir(QStringLiteral("damdfe-view")) + QStringLiteral("/view.pdf");
        EXPECT_TRUE(preview->savePdfTo(pdf));
        shown = ReadPdfText(pdf);
        // Closes the preview so that the press that opened it can return. The text has to be read
        // before this, as the preview is at hand only within the step.
        ModalDriver::dismiss(modal);
    });
    EXPECT_TRUE(f->boxes().texts().isEmpty()) << f->boxes().texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(shown.inOrder({QStringLiteral("DAMDFE"), GroupedAccessKey(key), QStringLiteral("DOCUMENTOS VINCULADOS")}))
        << shown.allLines().join(QLatin1Char('\n')).toStdString();

    // A stored XML that is not the authorised manifest prints nothing and says why.
    exec(QStringLiteral("UPDATE DRIVEMANXML SET DMX_XML = 'antigo' WHERE DVM_ID = :ID"), {{QStringLiteral("ID"), id}});
    // Opens the manifest again after the direct change in the database, so that the window works
    // from the changed row.
    window()->module().OpenManifest(id, kCompany);
    f->boxes().clear();
    // No second step is queued, since no preview may open; the single message is the whole
    // outcome.
    run(false);
    ASSERT_EQ(f->boxes().texts().size(), 1);
    EXPECT_TRUE(f->boxes().texts()[0].startsWith(QStringLiteral("MDF-e sem XML autorizado para imprimir")))
        << f->boxes().texts()[0].toStdString();
}

TEST_F(DriveManifestPrint, TheMailOffersTheXmlAndTheDamdfeAndNeedsARecipient)
{
    // The password goes in through ProtectSecret, the form in which the company row keeps it. The
    // dialog is left with btnSair, so no mail is sent to this host.
    exec(QStringLiteral("UPDATE COMPANY SET COP_EMAIL = 'loja@exemplo.com.br', COP_USEREMAIL = 'loja@exemplo.com.br', "
                        "COP_PASSWORDEMAIL = :PASSWORD, COP_HOSTEMAIL = '127.0.0.1', COP_PORTEMAIL = '2525'"),
         {{QStringLiteral("PASSWORD"), ProtectSecret(QStringLiteral("Mail-S3nha"))}});
    const QString folder = MailFolderOf(QDate::currentDate());

    // Without the customer's e-mail nothing is written.
    exec(QStringLiteral("UPDATE PEOPLE SET PEO_EMAIL = NULL WHERE PEO_ID = :ID"), {{QStringLiteral("ID"), int(kCarla)}});
    window()->module().OpenManifest(id, kCompany);
    run(true);
    EXPECT_EQ(f->boxes().texts(), QStringList{QStringLiteral("e-mail não enviado, destinatário não preenchido !")});
    // Passes when the folder was never made and also when it exists but is empty.
    EXPECT_FALSE(QDir(folder).exists() && !QDir(folder).entryList(QDir::Files).isEmpty());

    exec(QStringLiteral("UPDATE PEOPLE SET PEO_EMAIL = 'carla@example.com' WHERE PEO_ID = :ID"), {{QStringLiteral("ID"), int(kCarla)}});
    window()->module().OpenManifest(id, kCompany);
    f->boxes().clear();
    QStringList offered;
    PdfText damdfe;
    run(true, [&](QWidget* modal) {
        auto* mail = qobject_cast<TFrmSendEmail*>(modal);
        ASSERT_TRUE(mail) << modal->windowTitle().toStdString();
        EXPECT_EQ(mail->reSendTo->toPlainText(), QStringLiteral("carla@example.com"));
        EXPECT_TRUE(mail->edtSubject->text().endsWith(QStringLiteral("- Manifesto Fiscal Eletrônico ")))
            << mail->edtSubject->text().toStdString();
        for (int i = 0; i < mail->cbAnexo->count(); ++i)
            offered << mail->cbAnexo->item(i)->text();
        // Read while the mail dialog is still open, because the folder is emptied once it closes,
        // as the last check of this test confirms.
        damdfe = ReadPdfText(folder + QLatin1Char('/') + key + QStringLiteral(".PDF"));
        f->within(mail, [&] { f->press(QStringLiteral("btnSair")); });
    });
    // Sorted so that the comparison does not depend on the order in which the dialog lists the
    // attachments.
    offered.sort();
    EXPECT_EQ(offered, (QStringList{key + QStringLiteral(".PDF"), key + QStringLiteral(".XML")}));
    EXPECT_EQ(damdfe.pageOf(GroupedAccessKey(key)), 1) << damdfe.error.toStdString();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList()) << "the mail folder is emptied";
}

} // namespace
} // namespace invoicetest
