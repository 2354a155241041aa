// The manifest window as the clerk uses it, against a simulated authority: a new
// manifest keyed through its look-ups and dialogs, refused by the save's checks in
// order, saved without an end state (the customer's is taken) and processed at once
// with the print following; a processed manifest that cannot be edited; the
// cancellation with and without a reason; and an unsent manifest deleted after the
// question.
#include "core/conexao/TDmConexao.h"
#include "core/forms/testsupport/FormDriver.h"
#include "core/session/Session.h"
#include "taxfiles/DriveManifestService.h"
#include "taxfiles/TDmDriveManifest.h"
#include "taxfiles/forms/TFrmDriveManifestEletronic.h"
#include "taxfiles/forms/TaxFilesForms.h"
#include "taxfiles/tests/ManifestFixture.h"

#include <QComboBox>
#include <QTabWidget>

namespace invoicetest {
namespace {

class DriveManifestForm : public ManifestFixture
{
protected:
    static void SetUpTestSuite() { RegisterTaxFilesForms(); }

    void SetUp() override
    {
        ManifestFixture::SetUp();
        conexao = std::make_unique<TDmConexao>();
        CurrentSession().logOn(path, {kUser, QStringLiteral("MARIA"), QStringLiteral("MARIA"), 1},
                               {kCompany, QStringLiteral("11222333000181")});
        f = std::make_unique<FormDriver>(QStringLiteral("TFrmDriveManifestEletronic"));
        window()->service().SetConfigAdjust([](NfeServiceConfig& c) { c.timeoutMs = 1500; });
        window()->printDocument = [this] { ++printed; };
    }

    void TearDown() override
    {
        f.reset();
        conexao.reset();
        CurrentSession().clear();
        ManifestFixture::TearDown();
    }

    TFrmDriveManifestEletronic* window() const { return f->as<TFrmDriveManifestEletronic>(); }

    void keyed(const char* edit, int code)
    {
        f->type(QString::fromLatin1(edit), QString::number(code));
        f->key(QString::fromLatin1(edit), Qt::Key_Return);
    }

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
        f->modals().then([this, invoice, weight](QWidget* dialog) {
            f->within(dialog, [&] {
                keyed("dbeSaleId", invoice);
                f->type(QStringLiteral("dbePeso"), QString::fromLatin1(weight));
                f->press(QStringLiteral("btnGravar"));
            });
        });
        f->control<QTabWidget>(QStringLiteral("pgcItens"))->setCurrentIndex(0);
        ASSERT_TRUE(f->press(QStringLiteral("btnIncluirNfe")));
    }

    void addDriver(int driver)
    {
        f->modals().then([this, driver](QWidget* dialog) {
            f->within(dialog, [&] {
                keyed("dbeConductorId", driver);
                f->press(QStringLiteral("btnGravar"));
                if (dialog->isVisible())
                    f->press(QStringLiteral("btnCancelar"));
            });
        });
        f->control<QTabWidget>(QStringLiteral("pgcItens"))->setCurrentIndex(1);
        ASSERT_TRUE(f->press(QStringLiteral("btnIncluirCondutor")));
    }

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
    EXPECT_EQ(f->boxes().texts(), QStringList{QStringLiteral("O Manifesto deve conter pelo menos 1 NF-e!")});
    addInvoice(riceInvoice, "120,5");
    addInvoice(beansInvoice, "80");
    EXPECT_EQ(f->text(QStringLiteral("lblQtdeNfe")), QStringLiteral("2"));
    EXPECT_EQ(f->text(QStringLiteral("lblPeso")), QStringLiteral("200,50"));

    f->boxes().clear();
    ASSERT_TRUE(f->press(QStringLiteral("btnPost")));
    EXPECT_EQ(f->boxes().texts(), QStringList{QStringLiteral("O Manifesto deve conter pelo menos 1 Condutor!")});
    EXPECT_EQ(f->control<QTabWidget>(QStringLiteral("pgcItens"))->currentIndex(), 1);

    f->boxes().clear();
    addDriver(kInactiveDriver);
    ASSERT_FALSE(f->boxes().isEmpty());
    EXPECT_EQ(f->boxes().texts().first(), QStringLiteral("O campo Condutor é inválido!"))
        << "an inactive driver is refused by its code";
    addDriver(kDriver);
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
    expectValid(xmlRow(id, "C"), "procEventoMDFe");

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
    EXPECT_EQ(window()->module().cdsItemDriveManifest->RecordCount(), 1);

    f->boxes().answer(mrNo); // "Deseja Processar MF-e ?"
    ASSERT_TRUE(f->press(QStringLiteral("btnPost")));
    const int id = savedId();
    EXPECT_EQ(column("DVM_STATUS", id), QStringLiteral("O"));
    EXPECT_TRUE(f->boxes().texts().contains(QStringLiteral("MF-e não processada !")));
    EXPECT_EQ(manifestsAtAuthority(), 0);

    f->boxes().clear();
    f->boxes().answer(mrNo);
    ASSERT_TRUE(f->press(QStringLiteral("btnDelete")));
    EXPECT_EQ(column("DVM_STATUS", id), QStringLiteral("O"));
    ASSERT_TRUE(f->press(QStringLiteral("btnDelete")));
    EXPECT_EQ(f->boxes().texts(), (QStringList{QStringLiteral("Deseja Excluir a MDF-E não Processada ?"),
                                               QStringLiteral("Deseja Excluir a MDF-E não Processada ?")}));
    EXPECT_EQ(column("DVM_STATUS", id), QStringLiteral("I"));
    EXPECT_FALSE(window()->module().HasManifest());
}

} // namespace
} // namespace invoicetest
