// A transport manifest of two authorised invoices sent to a simulated authority that
// each test starts: authorised with its mdfeProc, a number already taken, a lost
// answer settled without a second number and no editing meanwhile, a denial, a
// rejection, the cancellation and the closing with their event XML, and what the
// manifest lacks refused before any number is spent.
#include "core/base/Config.h"
#include "core/conexao/TDmConexao.h"
#include "core/sql/SqlConnections.h"
#include "platform/fiscal/MdfeDocument.h"
#include "platform/fiscal/MdfeEvent.h"
#include "taxfiles/DriveManifestService.h"
#include "taxfiles/TDmDriveManifest.h"
#include "taxfiles/tests/ManifestFixture.h"

namespace invoicetest {
namespace {

// The SQL in SetUp and in the number clash writes this id as a literal 1, so changing the constant
// means changing those rows too.
constexpr int kManifest = 1;

// Holds one open manifest with two invoices and a driver, ready to be sent as it stands, and the
// service that sends it. The tests act through the service and then read the tables back with
// column and xmlRow, so they check what was stored and not only the Outcome.
class DriveManifestSend : public ManifestFixture
{
protected:
    // The base SetUp runs first because the inserts below build on its data. Number, series, keys
    // and protocol are left out of the manifest row, so a test that finds one of them filled knows
    // the service wrote it.
    void SetUp() override
    {
        ManifestFixture::SetUp();
        exec(QStringLiteral("INSERT INTO DRIVEMANIFEST (DVM_ID, PEO_ID, COP_ID, USU_ID, VHC_ID, DVM_DATE, DVM_STATUS, "
                            "DVM_MFETYPEEMITENTE, DVM_MFETYPETRANSPORT, DVM_UFDESC, DVM_SEQLETCOR) "
                            "VALUES (1, 3, 1, 1, 1, CURRENT_DATE, 'O', 'C', 'R', 'SP', 0)"));
        // The two items differ in city and weight on purpose: CIT_ID 1 and 2 give two unloading
        // entries, and 120.5 + 80 gives the 200.5 expected as qCarga.
        exec(QStringLiteral("INSERT INTO ITEMDRIVEMANIFEST (IDM_ID, DVM_ID, IDM_STATUS, DVS_ID, IDM_PESO, IDM_LACRE, CIT_ID) "
                            "VALUES (1, 1, 'A', :A, 120.5, 'L1', 1)"),
             {{QStringLiteral("A"), riceInvoice}});
        exec(QStringLiteral("INSERT INTO ITEMDRIVEMANIFEST (IDM_ID, DVM_ID, IDM_STATUS, DVS_ID, IDM_PESO, CIT_ID) "
                            "VALUES (2, 1, 'A', :B, 80, 2)"),
             {{QStringLiteral("B"), beansInvoice}});
        exec(QStringLiteral("INSERT INTO ITEMDRIVEMANCOND (IMC_ID, DVM_ID, CND_ID, IMC_STATUS) VALUES (1, 1, 1, 'A')"));
        conexao = std::make_unique<TDmConexao>();
        manifests = std::make_unique<TDmDriveManifest>(SqlConection());
        // Built last because it is handed the other two objects.
        service = std::make_unique<DriveManifestService>(*manifests, *conexao);
        // Keeps a request that gets no answer down to 1.5 seconds, so the lost-answer case does
        // not hold up the suite.
        service->SetConfigAdjust([](NfeServiceConfig& c) { c.timeoutMs = 1500; });
    }

    void TearDown() override
    {
        // Released in the reverse of the order in SetUp, the service before the objects it was
        // given. Resetting here rather than leaving it to the destructors matters because those
        // would run only after the base TearDown.
        service.reset();
        manifests.reset();
        conexao.reset();
        ManifestFixture::TearDown();
    }

    Outcome send() { return service->SendDriveManifest(kManifest, kCompany); }
    // This overload hides the base one of the same name, so the base call has to be qualified; the
    // same holds for xmlRow.
    QString column(const char* name) { return ManifestFixture::column(name, kManifest); }
    QByteArray xmlRow(const char* status) { return ManifestFixture::xmlRow(kManifest, status); }

    std::unique_ptr<TDmConexao> conexao;
    std::unique_ptr<TDmDriveManifest> manifests;
    std::unique_ptr<DriveManifestService> service;
};

TEST_F(DriveManifestSend, AnAuthorisedManifestKeepsItsProtocolAndMdfeProc)
{
    const Outcome sent = send();
    ASSERT_TRUE(sent.ok()) << sent.text().toStdString();
    EXPECT_EQ(sent.message, QStringLiteral("MDF-e processado com sucesso!"));
    EXPECT_EQ(column("DVM_STATUS"), QStringLiteral("P"));
    EXPECT_EQ(column("DVM_NUMBER"), QStringLiteral("1"));
    EXPECT_EQ(column("DVM_SERIE"), QStringLiteral("1"));
    EXPECT_EQ(column("DVM_NUMBERDFE").size(), 8);
    // The comparison is numeric because the column holds eight characters: a code stored as
    // 00000001 would differ from "1" as text and yet be the number.
    EXPECT_NE(column("DVM_NUMBERDFE").toInt(), 1) << "the code is never the number";
    EXPECT_EQ(column("DVM_KEYACCESS").size(), 44);
    // The OLD column takes the key of the attempt and the other one the authorised key. Equal
    // values show that the document authorised is the one that was signed and sent.
    EXPECT_EQ(column("DVM_KEYACCESSOLD"), column("DVM_KEYACCESS"));
    EXPECT_FALSE(column("DVM_NUMBERPROT").isEmpty());
    EXPECT_FALSE(column("DVM_HOURS").isEmpty());
    EXPECT_TRUE(xmlRow("W").isEmpty()) << "the waiting attempt became the authorised row";

    const QByteArray proc = xmlRow("P");
    expectValid(proc, "mdfeProc");
    // Parsing the stored XML again checks the document itself against the columns and the seeded
    // rows.
    const MdfeDocument back = MdfeDocument::fromXml(proc);
    EXPECT_EQ(back.protocol.nProt, column("DVM_NUMBERPROT"));
    EXPECT_EQ(back.tot.qNFe, 2);
    EXPECT_EQ(back.tot.qCarga, *Money::parse(QStringLiteral("200.5")));
    ASSERT_EQ(back.unloading.size(), 2) << "Curitiba and São Paulo";
    // An ASSERT, since the next line indexes the list and an empty one must end the test here.
    ASSERT_EQ(back.road.drivers.size(), 1);
    EXPECT_EQ(back.road.drivers[0].CPF, QStringLiteral("52998224725"));
    EXPECT_EQ(back.ide.UFFim, QStringLiteral("SP"));
    EXPECT_TRUE(back.hasProduct) << "the predominant product of the last invoice";

    // Status P alone has to stop a second send; the count at the authority shows that nothing left
    // the service.
    const Outcome again = send();
    EXPECT_TRUE(again.refused()) << again.text().toStdString();
    EXPECT_EQ(manifestsAtAuthority(), 1);
}

TEST_F(DriveManifestSend, ANumberAlreadyTakenStopsTheSendAndTheNextAttemptTakesTheNextNumber)
{
    // Manifest 2 already owns number 1 of series 1, which is the number the first send will draw.
    exec(QStringLiteral("INSERT INTO DRIVEMANIFEST (DVM_ID, PEO_ID, COP_ID, USU_ID, VHC_ID, DVM_DATE, DVM_STATUS, DVM_NUMBER, "
                        "DVM_SERIE) VALUES (2, 3, 1, 1, 1, CURRENT_DATE, 'P', 1, '1')"));
    const Outcome clash = send();
    EXPECT_TRUE(clash.failed());
    EXPECT_EQ(clash.message, QStringLiteral("Numeração de Manifesto Eletrônico Duplicado, Favor Reprocessar!"));
    // The clashing number is not left on the manifest, yet the numbering has moved on: the first
    // attempt meets 1 and the second receives 2. Without that advance every retry would meet the
    // same clash.
    EXPECT_TRUE(column("DVM_NUMBER").isEmpty());
    EXPECT_EQ(manifestsAtAuthority(), 0);

    const Outcome sent = send();
    ASSERT_TRUE(sent.ok()) << sent.text().toStdString();
    EXPECT_EQ(column("DVM_NUMBER"), QStringLiteral("2"));
}

TEST_F(DriveManifestSend, ALostAnswerKeepsTheSignedAttemptBlocksEditingAndIsSettledWithoutASecondNumber)
{
    // Two faults are needed. The first loses the answer to a manifest the authority has already
    // taken in; the second blocks the protocol query, through which the send could otherwise learn
    // the result at once.
    bed->authority().addFault({SimFault::Kind::Drop, QStringLiteral("MDFeRecepcaoSinc"), 1});
    bed->authority().addFault({SimFault::Kind::Refuse, QStringLiteral("protocol-query"), -1});
    const Outcome lost = send();
    EXPECT_TRUE(lost.failed()) << lost.text().toStdString();
    EXPECT_EQ(column("DVM_STATUS"), QStringLiteral("O"));
    // Only the OLD column may hold the key at this point. A filled DVM_KEYACCESS would present the
    // manifest as authorised, while losing the attempt's key would leave nothing to ask the
    // authority about.
    const QString key = column("DVM_KEYACCESSOLD");
    EXPECT_EQ(key.size(), 44) << "the key of the attempt is kept before it leaves";
    EXPECT_TRUE(column("DVM_KEYACCESS").isEmpty());
    EXPECT_FALSE(xmlRow("W").isEmpty());

    // CheckEditable takes no id and works on the manifest opened here. The query fault is still
    // active, so the waiting attempt cannot be resolved.
    manifests->OpenManifest(kManifest, kCompany);
    const Outcome edit = service->CheckEditable();
    EXPECT_TRUE(edit.refused()) << "not editable while the authority has not been asked";

    bed->authority().clearFaults();
    // This send settles the waiting attempt instead of signing a new one: same key, same number 1,
    // and still one manifest at the authority.
    const Outcome settled = send();
    ASSERT_TRUE(settled.ok()) << settled.text().toStdString();
    EXPECT_EQ(column("DVM_STATUS"), QStringLiteral("P"));
    EXPECT_EQ(column("DVM_KEYACCESS"), key);
    EXPECT_EQ(column("DVM_NUMBER"), QStringLiteral("1"));
    EXPECT_EQ(manifestsAtAuthority(), 1);
    expectValid(xmlRow("P"), "recovered mdfeProc");
}

TEST_F(DriveManifestSend, AnAttemptTheAuthorityNeverReceivedMakesTheManifestEditableAgain)
{
    // Refuse differs from Drop in the test above: the request is turned away before anything is
    // registered, so the authority ends with zero manifests.
    bed->authority().addFault({SimFault::Kind::Refuse, QStringLiteral("MDFeRecepcaoSinc"), -1});
    bed->authority().addFault({SimFault::Kind::Refuse, QStringLiteral("protocol-query"), -1});
    EXPECT_TRUE(send().failed());
    bed->authority().clearFaults();
    // Sending stays blocked while the query works again. CheckEditable therefore has to reach its
    // answer by asking about the key, and could not do so by sending the manifest again.
    bed->authority().addFault({SimFault::Kind::Refuse, QStringLiteral("MDFeRecepcaoSinc"), -1});
    manifests->OpenManifest(kManifest, kCompany);
    const Outcome edit = service->CheckEditable();
    EXPECT_TRUE(edit.ok()) << edit.text().toStdString();
    // Once the authority does not know the key, the waiting row is dropped along with the block on
    // editing.
    EXPECT_TRUE(xmlRow("W").isEmpty());
    EXPECT_EQ(manifestsAtAuthority(), 0);
}

TEST_F(DriveManifestSend, ADenialIsRecordedWithItsXmlAndNeverSentAgain)
{
    // The denial is set up while the authority is stopped, and the restarted instance is installed
    // as the default again before the send.
    bed->stop();
    bed->config().deniedManifestIssuers.insert(bed->companyCnpj(), 301);
    bed->start();
    bed->authority().installAsDefault();
    const Outcome denied = send();
    // A denial is a final answer and not a failed send, so the Outcome is ok with a warning; the
    // status N it leaves is what refuses the second send below.
    EXPECT_TRUE(denied.ok() && denied.warns) << denied.text().toStdString();
    EXPECT_EQ(denied.message, QStringLiteral("Uso Denegado: Irregularidade fiscal do emitente!"));
    EXPECT_EQ(column("DVM_STATUS"), QStringLiteral("N"));
    expectValid(xmlRow("N"), "denied mdfeProc");
    EXPECT_TRUE(send().refused());
}

TEST_F(DriveManifestSend, ARejectionLeavesTheManifestOpenWithNothingKeptAsAuthorised)
{
    // The fault applies to one call, so the second send in this test meets a normal authority.
    bed->authority().addFault({SimFault::Kind::Status, QStringLiteral("MDFeRecepcaoSinc"), 1, 987});
    const Outcome rejected = send();
    EXPECT_TRUE(rejected.failed());
    EXPECT_TRUE(rejected.message.startsWith(QStringLiteral("[ Status de Rejeição ->987 ]"))) << rejected.text().toStdString();
    EXPECT_EQ(column("DVM_STATUS"), QStringLiteral("O"));
    EXPECT_TRUE(column("DVM_KEYACCESS").isEmpty());
    // A rejection is a definite answer, so no waiting row remains to be settled, unlike after a
    // lost answer.
    EXPECT_TRUE(xmlRow("W").isEmpty());
    const Outcome sent = send();
    ASSERT_TRUE(sent.ok()) << sent.text().toStdString();
    EXPECT_EQ(column("DVM_NUMBER"), QStringLiteral("1")) << "a rejected number is used again";
}

TEST_F(DriveManifestSend, CancellationAndClosingStoreTheirEventsAndAdvanceTheSequence)
{
    ASSERT_TRUE(send().ok());
    const QString authorisation = column("DVM_NUMBERPROT");
    manifests->OpenManifest(kManifest, kCompany);
    // Twelve characters are too few for a reason. The refusal comes before any event is built:
    // DVM_SEQLETCOR is still 0 when the next cancellation takes it to 1.
    const Outcome shortReason = service->CancelDriveManifest(QStringLiteral("curto demais"));
    EXPECT_TRUE(shortReason.refused());
    EXPECT_EQ(shortReason.field, QStringLiteral("DVM_MESSAGECANCEL"));

    bed->authority().addFault({SimFault::Kind::Status, QStringLiteral("event"), 1, 594});
    const Outcome refused = service->CancelDriveManifest(QStringLiteral("Viagem cancelada pelo cliente"));
    EXPECT_TRUE(refused.failed());
    EXPECT_TRUE(refused.message.contains(QStringLiteral("não cancelada"))) << refused.text().toStdString();
    EXPECT_EQ(column("DVM_STATUS"), QStringLiteral("P"));
    // The counter advances even though the authority turned the event down: 0 to 1 here, then 1 to
    // 2 with the closing.
    EXPECT_EQ(column("DVM_SEQLETCOR"), QStringLiteral("1"));

    // The closing of a manifest still authorised.
    const Outcome closed = service->CloseDriveManifest();
    ASSERT_TRUE(closed.ok()) << closed.text().toStdString();
    EXPECT_EQ(closed.message, QStringLiteral("MF-e encerrado com sucesso!"));
    EXPECT_EQ(column("DVM_STATUS"), QStringLiteral("E"));
    EXPECT_EQ(column("DVM_SEQLETCOR"), QStringLiteral("2"));
    EXPECT_EQ(column("DVM_NUMBERPROT"), authorisation) << "an event's protocol never replaces the authorisation";
    expectValid(xmlRow("E"), "procEventoMDFe of the closing");
    EXPECT_EQ(MdfeEvent::fromXml(xmlRow("E")).nSeqEvento, 1) << "each kind counts its own sequence";
    EXPECT_EQ(service->CloseDriveManifest().message, QStringLiteral("MF-e já está encerrado!"));
}

TEST_F(DriveManifestSend, ACancelledManifestKeepsItsEventAndSaysSo)
{
    ASSERT_TRUE(send().ok());
    const QString authorisation = column("DVM_NUMBERPROT");
    manifests->OpenManifest(kManifest, kCompany);
    const Outcome cancelled = service->CancelDriveManifest(QStringLiteral("Viagem cancelada pelo cliente"));
    ASSERT_TRUE(cancelled.ok()) << cancelled.text().toStdString();
    EXPECT_EQ(column("DVM_STATUS"), QStringLiteral("C"));
    // The cancellation's protocol has a column of its own, which leaves the authorisation's
    // protocol unchanged.
    EXPECT_FALSE(column("DVM_NUMBERPROTCAN").isEmpty());
    EXPECT_EQ(column("DVM_NUMBERPROT"), authorisation);
    EXPECT_EQ(column("DVM_MESSAGECANCEL"), QStringLiteral("Viagem cancelada pelo cliente"));
    expectValid(xmlRow("C"), "procEventoMDFe of the cancellation");
    // After a cancellation, both a second one and a closing end in the same message. Its trailing
    // space belongs to the expected text.
    EXPECT_EQ(service->CancelDriveManifest(QStringLiteral("Viagem cancelada pelo cliente")).message,
              QStringLiteral("MF-e Cancelado! "));
    EXPECT_EQ(service->CloseDriveManifest().message, QStringLiteral("MF-e Cancelado! "));
}

// One way to spoil a manifest that could otherwise be sent: sql makes the change and field is the
// column the refusal must point to. The name becomes part of the test's name, so it must be unique
// and hold only letters, digits and underscores.
struct LackCase {
    const char* name;
    const char* sql;
    const char* field;
};

class DriveManifestLacks : public DriveManifestSend, public ::testing::WithParamInterface<LackCase>
{
};

TEST_P(DriveManifestLacks, IsRefusedBeforeANumberIsSpent)
{
    // Runs after SetUp has prepared a complete manifest, so this single change is what causes the
    // refusal.
    exec(QString::fromLatin1(GetParam().sql));
    const Outcome o = send();
    EXPECT_TRUE(o.refused()) << o.text().toStdString();
    EXPECT_EQ(o.field, QString::fromLatin1(GetParam().field));
    EXPECT_TRUE(column("DVM_NUMBER").isEmpty());
    EXPECT_TRUE(xmlRow("W").isEmpty());
    EXPECT_EQ(manifestsAtAuthority(), 0);
}

// Each case changes one thing. weight_zero clears only the second item, leaving a total of 120.5,
// so a check of the total alone would miss it. The lambda at the end puts the case's name in the
// test's name in place of an index.
INSTANTIATE_TEST_SUITE_P(
    Manifests, DriveManifestLacks,
    ::testing::Values(LackCase{"inactive_driver", "UPDATE ITEMDRIVEMANCOND SET CND_ID = 2 WHERE IMC_ID = 1", "CND_ID"},
                      LackCase{"weight_zero", "UPDATE ITEMDRIVEMANIFEST SET IDM_PESO = 0 WHERE IDM_ID = 2", "IDM_PESO"},
                      LackCase{"invoice_not_authorised",
                               "UPDATE DRIVESALE SET DVS_STATUS = 'O' WHERE DVS_ID = (SELECT DVS_ID FROM ITEMDRIVEMANIFEST "
                               "WHERE IDM_ID = 1)",
                               "DVS_KEYACCESS"},
                      LackCase{"nfe_contingency_mode", "UPDATE COMPANY SET COP_MFEMODEEMISSION = 'SVCAN'", "COP_MFEMODEEMISSION"},
                      LackCase{"no_mdfe_model", "UPDATE COMPANY SET TNF_MFEID = NULL", "TNF_MFEID"}),
    [](const ::testing::TestParamInfo<LackCase>& i) { return std::string(i.param.name); });

} // namespace
} // namespace invoicetest
