// An NFC-e terminal's sale paid on the sale screen and emitted to a simulated
// authority each test starts: authorised with its DANFE, change and drawer; emitted
// off line (the terminal off line, or the authority out of reach on send and query)
// and sent by the exit flow; an expired certificate told to the operator with the
// sale left completed and offered again by the exit flow until it is sent; the idle
// screen's web-service test.
#include "pos/forms/ConsumerNfeCommands.h"
#include "pos/forms/SaleEmissionScreen.h"
#include "pos/forms/TFrmImportSale.h"
#include "pos/forms/tests/SaleScreenFixture.h"
#include "pos/testsupport/BackOfficeOrders.h"

#include "core/conexao/SecretProtection.h"
#include "platform/fiscal/AccessKey.h"
#include "platform/fiscal/SchemaValidator.h"
#include "platform/fiscal/XmlSignatureVerifier.h"
#include "platform/ui/DBGrid.h"
#include "platform/fiscal/sim/testsupport/SimTestBed.h"
#include "platform/testsupport/TestEnv.h"

#include <QRegularExpression>

namespace {

// Gives each test its own authority and certificates, with terminal 1 set up for NFC-e. A test
// arranges data or faults, drives the screens, then checks three places: the database rows, the
// documents the authority holds and the bytes captured for the printer.
class NfceSaleTest : public SaleScreenTest
{
public:
    void SetUp() override
    {
        // The base goes first: the statements below change rows in the database it provides, and
        // the settings UPDATE would match nothing without terminal row 1.
        SaleScreenTest::SetUp();
        bed = std::make_unique<SimTestBed>(TestEnv::newDir(QStringLiteral("nfce-sale")));
        bed->start();
        bed->authority().installAsDefault();
        // The CA belongs to this test's bed, so its path has to be written again for each test.
        IniFile(ProgramFile(QStringLiteral("Zafiranta.ini")))
            .writeString(QStringLiteral("SETTING"), QStringLiteral("NFECAFILE"), bed->pki().caCertPath());
        certificate(bed->companyPkcs12(), bed->companyPassword());
        // CET_ID = 1 points to the row certificate() has just written, and the 'N' set here is
        // what the sales later show in POS_TYPEEQPT.
        exec(QStringLiteral("UPDATE POSXSETTIGNS SET PST_TYPEEQUIPAMENT = 'N', PST_IDKEYCERTIFY = '000001', "
                            "PST_KEYCERTIFY = :CSC, PST_NFCLOCATION = 1, PST_TIMEOUTNFCE = '1500', "
                            "PST_MFEDANFE = 'NFC-e', CET_ID = 1, PST_SERIE = 1, PST_SEQUENCE = 0, "
                            "PST_SATMODELPRINT = 1, PST_MESSAGEFOOTER = 'VOLTE SEMPRE' WHERE PST_ID = 1"),
             {{"CSC", ProtectSecret(QStringLiteral("CSC-DO-TERMINAL-0001"))}});
        ProvideSaleEmission();
        ProvideConsumerNfeCommands();
    }
    void TearDown() override
    {
        // The bed goes last, so the authority is still there while the base takes its screens
        // down.
        SaleScreenTest::TearDown();
        bed.reset();
    }

    // Row 1 is updated when it exists and inserted when it doesn't, so a second call swaps the
    // terminal's certificate without touching its settings. A test uses this to go from an expired
    // certificate to a good one.
    void certificate(const QString& file, const QString& password)
    {
        exec(QStringLiteral("UPDATE OR INSERT INTO CERTIFYELETRONIC (CET_ID, CET_NUMBER, CET_PASSWORD, CET_SERIE, CET_PATH, "
                            "CET_STATUS) VALUES (1, '01', :PW, 'A1', :PATH, 'A') MATCHING (CET_ID)"),
             {{"PW", ProtectSecret(password)}, {"PATH", file}});
    }

    // One item scanned and paid in cash; then Esc on the idle screen. With
    // `keepOffLine` the exit flow's sending is tried once and then declined.
    void sellRice(bool keepOffLine = false)
    {
        // Each run() in this class's tests that follows an earlier one needs the termination state
        // cleared and a new operator proof, so tests that drive the idle screen again repeat these
        // steps.
        ResetCounterTermination();
        qputenv(kOperatorProofVariable, IssueOperatorProof(kOperator).toLatin1());
        // Boxes and print from an earlier sale in the same test would otherwise be counted as this
        // one's.
        f->boxes().clear();
        PrinterCapture::clear();
        // The callbacks nest in the order the screens appear: the sale screen takes the barcode
        // and the payment, then the idle screen that follows takes Esc.
        sell(QStringLiteral("7891000100103"), [this, keepOffLine](TFrmEmissorFiscal*) {
            pay(QStringLiteral("30,00"), kCash);
            onIdle([this, keepOffLine](TFrmSplachCash*) {
                f->key(QStringLiteral("edtValue"), Qt::Key_Escape);
                if (!keepOffLine)
                    return;
                // Set only after the first Esc has been handled, so these two answers are left for
                // the boxes that the second Esc raises.
                f->boxes().answer(mrYes);
                f->boxes().answer(mrNo);
                f->key(QStringLiteral("edtValue"), Qt::Key_Escape);
            });
        });
        run();
    }
    // Leaves out the two routine confirmations, so a test lists just the boxes that tell
    // something. Removal is by whole text: a question worded differently stays in the list and
    // fails the comparison.
    QStringList shown()
    {
        QStringList boxes = f->boxes().texts();
        boxes.removeAll(QStringLiteral("Deseja Finalizar Venda ?"));
        boxes.removeAll(QStringLiteral("Deseja Sair do Ponto de Venda ?"));
        return boxes;
    }
    // With no sales MAX gives NULL, which toInt() turns into 0.
    int lastPosId() { return value(QStringLiteral("SELECT MAX(POS_ID) FROM POINTSALE")).toInt(); }
    // Counts the last sale's rows as "receivables/stock movements", leaving out inactive ones. One
    // item paid in cash gives "1/1"; a denied sale must give "0/0".
    QString posted()
    {
        const QVariantMap p{{"P", lastPosId()}};
        return value(QStringLiteral("SELECT COUNT(*) FROM ACCOUNTRECEIVABLE WHERE POS_ID = :P AND ACR_STATUS <> 'I'"), p)
                   .toString() +
               "/" +
               value(QStringLiteral("SELECT COUNT(*) FROM PRODUCTXSTOCK WHERE POS_ID = :P AND PRS_STATUS = 'A'"), p).toString();
    }
    // Ordered by PSL_ID, so the list reads as the note's history: "O" for the contingency note,
    // followed by "R" once the authority has authorised it.
    QStringList xmlTypes()
    {
        const DbResult r = db.query(QStringLiteral("SELECT PSL_TYPE FROM POINTSALEXML WHERE POS_ID = :P ORDER BY PSL_ID"),
                                    {{"P", lastPosId()}});
        QStringList t;
        for (int i = 0; i < r.rowCount(); ++i)
            t << r.value(i, 0).toString();
        return t;
    }
    // Takes the newest row, so after the exit flow has sent a contingency note this is the
    // authorised document and no longer the one first stored.
    QByteArray lastXml()
    {
        return value(QStringLiteral("SELECT FIRST 1 PSL_XML FROM POINTSALEXML WHERE POS_ID = :P ORDER BY PSL_ID DESC"),
                     {{"P", lastPosId()}})
            .toByteArray();
    }
    // Checks the schema first and then the signature over infNFe against this bed's CA. Both are
    // EXPECTs, so a schema error doesn't hide a signature error.
    void expectValidNote(const QByteArray& xml)
    {
        EXPECT_TRUE(SchemaValidator::validate(xml).isEmpty());
        EXPECT_NO_THROW(XmlSignatureVerifier({bed->pki().caCertPem()}).verify(xml, QStringLiteral("infNFe")));
    }
    // Decodes everything captured since the last clear, so several coupons come back as one text.
    QString printed()
    {
        return DecodePrinterOutput(PrinterCapture::bytes(QStringLiteral("gaveta")), 1).lines.join('\n');
    }

    std::unique_ptr<SimTestBed> bed;
};

} // namespace

TEST_F(NfceSaleTest, AnAuthorisedSaleKeepsItsNoteAndPrintsItsDanfeWithTheChangeAndTheDrawer)
{
    sellRice();
    EXPECT_EQ(shown(), QStringList());
    EXPECT_EQ(lastSale("POS_STATUS, POS_TYPEEQPT, POS_MFEMODEEMISSION"), QStringLiteral("C N NORMAL"));
    EXPECT_EQ(posted(), QStringLiteral("1/1"));
    const QString key = lastSale("POS_KEYACCESS");
    EXPECT_TRUE(AccessKey::isValid(key)) << key.toStdString();
    // 65 is the document model of an NFC-e, as opposed to 55 for an NF-e.
    EXPECT_EQ(AccessKey::parse(key).model(), 65);
    EXPECT_EQ(xmlTypes(), QStringList{QStringLiteral("R")});
    const QByteArray xml = lastXml();
    expectValidNote(xml);
    // The rice costs 25.90, so 30.00 in cash leaves 4.10 in change. The payment carries the full
    // amount handed over, not the net price.
    EXPECT_TRUE(xml.contains("<vTroco>4.10</vTroco>"));
    EXPECT_TRUE(xml.contains("<tPag>01</tPag><vPag>30.00</vPag>"));
    // Exactly one document shows that the sale was not sent twice.
    EXPECT_EQ(bed->authority().state().documents.size(), 1);

    const DecodedPrint print = DecodePrinterOutput(PrinterCapture::bytes(QStringLiteral("gaveta")), 1);
    const QString text = print.lines.join('\n');
    EXPECT_TRUE(text.contains(QStringLiteral("DANFE NFC-e"))) << text.toStdString();
    // The pattern accepts one or more spaces before the amount, so the width of the column doesn't
    // matter.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Troco R\\$ +4,10")))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Protocolo de autorização: ") + lastSale("POS_NUMBERSERECF")));
    // One of each command: a single coupon is printed and cut, and the drawer opens once.
    EXPECT_EQ(print.commandsNamed(QStringLiteral("qrcode")).size(), 1);
    EXPECT_EQ(print.commandsNamed(QStringLiteral("cut")).size(), 1);
    EXPECT_EQ(print.commandsNamed(QStringLiteral("drawer")).size(), 1);
}

TEST_F(NfceSaleTest, OffLineSalesArePrintedAsContingencyAndTheExitFlowSendsThem)
{
    // Two ways into the same contingency: by the terminal's own setting, or by an authority that
    // refuses connections while the setting stays NORMAL.
    const struct {
        const char* name;
        std::function<void()> arrange;
    } cases[] = {
        {"terminal off line", [this] { exec(QStringLiteral("UPDATE POSXSETTIGNS SET PST_MFEMODEEMISSION = 'OFF LINE'")); }},
        {"authority out of reach",
         [this] { bed->authority().addFault({SimFault::Kind::Refuse, QString(), -1}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases share one database and one authority, so the previous case's fault and
        // setting are undone before the next is arranged.
        bed->authority().clearFaults();
        exec(QStringLiteral("UPDATE POSXSETTIGNS SET PST_MFEMODEEMISSION = 'NORMAL'"));
        c.arrange();
        // Leaving with the authority still out of reach keeps the note for later.
        bed->authority().addFault({SimFault::Kind::Refuse, QString(), -1});
        // In the first case the authority is otherwise reachable, and without the fault just added
        // the exit flow's try would already send the note.
        sellRice(true);
        EXPECT_EQ(lastSale("POS_STATUS, POS_MFEMODEEMISSION"), QStringLiteral("C OFF LINE"));
        EXPECT_EQ(xmlTypes(), QStringList{QStringLiteral("O")});
        EXPECT_EQ(posted(), QStringLiteral("1/1"));
        expectValidNote(lastXml());
        // Emission type 9 in the key marks NFC-e off-line contingency. It is part of the signed
        // note, so the choice is made before signing.
        EXPECT_EQ(AccessKey::parse(lastSale("POS_KEYACCESS")).emissionType(), 9);
        EXPECT_TRUE(printed().contains(QStringLiteral("EMITIDA EM CONTINGÊNCIA"))) << printed().toStdString();
        // The count is one in both passes, because the first pass has sent its note before the
        // second begins.
        EXPECT_TRUE(f->boxes().texts().contains(
            QStringLiteral("Existe [ 0000000001] venda(s) off line, deseja transmitir agora ?")));

        // Back on line: the exit flow sends the note as it was signed, prints nothing.
        bed->authority().clearFaults();
        // The test clears the faults but doesn't set PST_MFEMODEEMISSION back, so in the first
        // case the note goes out without the test having returned the terminal to NORMAL.
        ResetCounterTermination();
        qputenv(kOperatorProofVariable, IssueOperatorProof(kOperator).toLatin1());
        f->boxes().clear();
        // Without this the contingency coupon would still be in the capture, and the check that
        // sending prints nothing would fail.
        PrinterCapture::clear();
        // The first Esc sends the pending note and the second, finding none, leaves.
        onIdle([this](TFrmSplachCash*) {
            f->key(QStringLiteral("edtValue"), Qt::Key_Escape);
            f->key(QStringLiteral("edtValue"), Qt::Key_Escape);
        });
        run();
        EXPECT_EQ(lastSale("POS_STATUS, POS_MFEMODEEMISSION"), QStringLiteral("C NORMAL"));
        // The authorised document is added as a new row; the contingency note stays stored beside
        // it.
        EXPECT_EQ(xmlTypes(), (QStringList{QStringLiteral("O"), QStringLiteral("R")}));
        EXPECT_TRUE(lastXml().contains("<protNFe"));
        EXPECT_TRUE(PrinterCapture::bytes(QStringLiteral("gaveta")).isEmpty());
        EXPECT_TRUE(CounterTerminated());
    }
}

TEST_F(NfceSaleTest, AnExpiredCertificateIsToldAndTheExitFlowOffersTheSaleLeftWithoutADocument)
{
    TestCertificateOptions expired;
    // The validity ended two days ago, which is past in any time zone. The same CA issues it and
    // the stored password matches the file, so the dates are the one thing wrong with it.
    expired.validFrom = QDateTime::currentDateTimeUtc().addDays(-400);
    expired.validUntil = QDateTime::currentDateTimeUtc().addDays(-2);
    certificate(bed->pki().writePkcs12(bed->pki().issue(QStringLiteral("expired"), expired), QStringLiteral("x"),
                                       QStringLiteral("expired.p12")),
                QStringLiteral("x"));
    // Leaving tries the sale once (still refused) and then declines.
    sellRice(true);
    // The box shows the local date, so the UTC end is converted first: an end at 01:00 UTC on the
    // 10th is still the 9th at UTC-3.
    const QString expiredBox = QStringLiteral("Certificado com Validade Expirada [ ") +
                               expired.validUntil.toLocalTime().date().toString(QStringLiteral("dd/MM/yyyy")) +
                               QStringLiteral(" ]");
    const QString offered = QStringLiteral("Existe [ 0000000001] venda(s) sem documento fiscal, deseja transmitir agora ?");
    // In order: the sale's own attempt fails, the exit flow offers the sale, that attempt fails
    // the same way, and the next offer is declined.
    EXPECT_EQ(shown(), (QStringList{expiredBox, offered, expiredBox, offered}));
    // The sale stays completed with no key and no number, and it keeps the text shown to the
    // operator as its message.
    EXPECT_EQ(lastSale("POS_STATUS, POS_KEYACCESS, POS_NUMBER, POS_MESSAGE"), QStringLiteral("C NULL NULL ") + expiredBox);
    EXPECT_TRUE(xmlTypes().isEmpty());
    EXPECT_TRUE(PrinterCapture::bytes(QStringLiteral("gaveta")).isEmpty());
    EXPECT_TRUE(bed->authority().state().documents.isEmpty());

    // The certificate renewed: the exit flow sends it, and the next exit finds none.
    certificate(bed->companyPkcs12(), bed->companyPassword());
    ResetCounterTermination();
    qputenv(kOperatorProofVariable, IssueOperatorProof(kOperator).toLatin1());
    f->boxes().clear();
    onIdle([this](TFrmSplachCash*) {
        f->key(QStringLiteral("edtValue"), Qt::Key_Escape);
        f->key(QStringLiteral("edtValue"), Qt::Key_Escape);
    });
    run();
    // One offer for two Esc presses: the first sent the sale, so the second had nothing left to
    // offer.
    EXPECT_EQ(shown(), QStringList{offered});
    EXPECT_EQ(lastSale("POS_STATUS, POS_TYPEEQPT"), QStringLiteral("C N"));
    EXPECT_EQ(xmlTypes(), QStringList{QStringLiteral("R")});
    EXPECT_TRUE(lastXml().contains("<protNFe"));
    expectValidNote(lastXml());
    // The refused attempts left nothing at the authority, so the total is the one document sent
    // now.
    EXPECT_EQ(bed->authority().state().documents.size(), 1);
    EXPECT_TRUE(CounterTerminated());
}

TEST_F(NfceSaleTest, CtrlWTellsWhetherTheAuthorityIsInOperation)
{
    ResetCounterTermination();
    qputenv(kOperatorProofVariable, IssueOperatorProof(kOperator).toLatin1());
    // The fault is set for a single status query, so the first Ctrl+W gets 109, the code for a
    // service paused for the moment, and the second gets the normal reply.
    bed->authority().addFault({SimFault::Kind::Pause109, QStringLiteral("status"), 1});
    onIdle([this](TFrmSplachCash*) {
        f->key(QStringLiteral("edtValue"), Qt::Key_W, Qt::ControlModifier);
        f->key(QStringLiteral("edtValue"), Qt::Key_W, Qt::ControlModifier);
        f->key(QStringLiteral("edtValue"), Qt::Key_Escape);
    });
    run();
    const QStringList boxes = shown();
    // Stops the test here, since the lines below index both boxes.
    ASSERT_EQ(boxes.size(), 2) << boxes.join(" | ").toStdString();
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("109"))) << boxes[0].toStdString();
    EXPECT_EQ(boxes[1], QStringLiteral("WebServer Ativo"));
}

TEST_F(NfceSaleTest, AnOrderAndAPreSaleImportedTogetherAreAuthorisedWithTheirDiscountsAndPayments)
{
    SeedBackOfficeOrders(db);
    // Gross 2 x 25.90 + 8.49 = 60.29; discounts 5.18 + 0.50 = 5.68; to pay 54.61.
    const OutcomeWith<int> order = MakeOrder(db, {{kRice, "2", "10"}, {kBeans, "1", "0.50"}}, kCash);
    ASSERT_TRUE(order.ok()) << order.text().toStdString();
    // Rice, beans and rice again: 25.90 + 8.49 + 25.90 = 60.29, covered exactly by 20,00 in cash
    // and 40,29 on the card.
    const OutcomeWith<int> preSale = MakePreSale(
        db, {QStringLiteral("7891000100103"), QStringLiteral("7891000200209"), QStringLiteral("7891000100103")},
        {{kCash, "20,00"}, {kCard, "40,29"}});
    ASSERT_TRUE(preSale.ok()) << preSale.text().toStdString();
    // Filled inside the callback and compared after it, so it has to live outside.
    QList<int> firstRows;
    importOrders([this, &firstRows] {
        auto* dialog = qobject_cast<TFrmImportSale*>(QApplication::activeModalWidget());
        // An ASSERT in a lambda leaves just the lambda; the test goes on and fails again on the
        // checks after importOrders.
        ASSERT_TRUE(dialog);
        // Reads the row the grid's data set stands on, which is the row that F10 and Space act on.
        const auto current = [dialog] {
            return dialog->dbgImporSale->dataSource()->dataSet()->FieldByName(QStringLiteral("ODS_ID"))->asInteger();
        };
        // Nothing ticked: the dialog says so and stays.
        f->press(QStringLiteral("btnPrintEcf"));
        // "Pedido" sorted descending puts the pre-sale first: its buyer's document
        // (F10) and its tick.
        dialog->dbgImporSaleTitleClick(1);
        firstRows << current();
        // Queued before F10 opens the buyer's dialog. within() points the driver at that dialog,
        // so the field names are looked up there and not on the import screen.
        f->modals().then([this](QWidget* w) {
            f->within(w, [&] {
                f->type(QStringLiteral("edtDocument"), QStringLiteral("12345678909"));
                f->key(QStringLiteral("edtDocument"), Qt::Key_Return);
                f->type(QStringLiteral("edtName"), QStringLiteral("ana compradora"));
                f->key(QStringLiteral("edtName"), Qt::Key_Return);
            });
        });
        f->key(QStringLiteral("dbgImporSale"), Qt::Key_F10);
        f->key(QStringLiteral("dbgImporSale"), Qt::Key_Space);
        // Ascending again: the order first.
        dialog->dbgImporSaleTitleClick(1);
        // The second click on the same title reverses the order. The pre-sale's tick has to
        // survive the new sorting, or the confirmation would send one sale in place of two.
        firstRows << current();
        f->key(QStringLiteral("dbgImporSale"), Qt::Key_Space);
        f->press(QStringLiteral("btnPrintEcf"));
    });
    // The order was made first and has the lower number, so descending starts with the pre-sale
    // and ascending with the order.
    EXPECT_EQ(firstRows, (QList<int>{preSale.value, order.value}));
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("Não há Venda(s) Marcada(s)!"),
                                    QStringLiteral("Deseja transmitir venda(s) marcada(s) ?")}));
    EXPECT_EQ(bed->authority().state().documents.size(), 2);
    // Looks the sale up by its order, because lastSale could reach only one of the two. With no
    // row it returns an empty string, so a missing sale shows up as a failed comparison.
    const auto saleOf = [this](int id, const char* columns) {
        const DbResult r = db.query(QStringLiteral("SELECT ") + QLatin1String(columns) +
                                        QStringLiteral(" FROM POINTSALE WHERE ODS_ID = :O"),
                                    {{"O", id}});
        QStringList out;
        for (int c = 0; c < r.columnCount() && !r.isEmpty(); ++c)
            out << Decimal(r.value(0, c));
        return out.join(' ');
    };
    // Joins on the terminal as well as on POS_ID, and takes the newest document of the sale.
    const auto noteOf = [this](int id) {
        return QString::fromUtf8(value(QStringLiteral("SELECT FIRST 1 PSL.PSL_XML FROM POINTSALEXML PSL INNER JOIN POINTSALE POS "
                                                      "ON POS.POS_ID = PSL.POS_ID AND POS.PST_ID = PSL.PST_ID "
                                                      "WHERE POS.ODS_ID = :O ORDER BY PSL.PSL_ID DESC"),
                                       {{"O", id}})
                                     .toByteArray());
    };
    for (const int id : {order.value, preSale.value}) {
        EXPECT_EQ(saleOf(id, "POS_STATUS, POS_TYPEEQPT"), QStringLiteral("C N"));
        EXPECT_TRUE(AccessKey::isValid(saleOf(id, "POS_KEYACCESS")));
        expectValidNote(noteOf(id).toUtf8());
        EXPECT_EQ(value(QStringLiteral("SELECT ODS_EXPORTED FROM ORDERSALE WHERE ODS_ID = :O"), {{"O", id}}).toString(),
                  QStringLiteral("S"));
    }

    // The order: its lines' discounts on its items (10 % of the rice, 0,50 of the
    // beans) add up to the note's, paid at once by its header's method.
    EXPECT_EQ(saleOf(order.value, "POS_VALUETOTGERAL, POS_VALUEDISCOUNT"), QStringLiteral("60.29 5.68"));
    const QString note = noteOf(order.value);
    // [^/]* can't cross a closing tag, which ties the quantity to the price and total of the same
    // item. The <indTot> after the discount shows it is an item's, not the one in the note's
    // totals.
    EXPECT_TRUE(note.contains(QRegularExpression(QStringLiteral("<qCom>2.0000</qCom>[^/]*</vUnCom><vProd>51.80</vProd>.*"
                                                                "<vDesc>5.18</vDesc><indTot>"))));
    EXPECT_TRUE(note.contains(QRegularExpression(QStringLiteral("<vProd>8.49</vProd>.*<vDesc>0.50</vDesc><indTot>"))));
    EXPECT_TRUE(note.contains(QStringLiteral("<vDesc>5.68</vDesc>")));
    // 60.29 less 5.68 is 54.61, and the single payment below must carry the same amount.
    EXPECT_TRUE(note.contains(QStringLiteral("<vNF>54.61</vNF>")));
    EXPECT_EQ(note.count(QStringLiteral("<detPag>")), 1);
    EXPECT_TRUE(note.contains(QStringLiteral("<tPag>01</tPag><vPag>54.61</vPag>")));

    // The pre-sale: the rice scanned twice is one item, paid by its own two rows.
    const QString second = noteOf(preSale.value);
    // The name was typed in lower case and must reach the note in capitals.
    EXPECT_TRUE(second.contains(QStringLiteral("<dest><CPF>12345678909</CPF><xNome>ANA COMPRADORA</xNome>"))) << second.toStdString();
    // The buyer was given for the pre-sale alone; the order sent in the same batch must not pick
    // it up.
    EXPECT_FALSE(note.contains(QStringLiteral("<dest>")));
    // Three scans but two items: the repeated rice is merged into a quantity of 2.
    EXPECT_EQ(second.count(QStringLiteral("<det nItem=")), 2);
    EXPECT_TRUE(second.contains(QRegularExpression(QStringLiteral("<qCom>2.0000</qCom>[^/]*</vUnCom><vProd>51.80</vProd>"))));
    EXPECT_TRUE(second.contains(QStringLiteral("<vNF>60.29</vNF>")));
    // The two payments stay apart, and 20.00 + 40.29 makes the 60.29 of the note.
    EXPECT_EQ(second.count(QStringLiteral("<detPag>")), 2);
    EXPECT_TRUE(second.contains(QStringLiteral("<tPag>01</tPag><vPag>20.00</vPag>")));
    EXPECT_TRUE(second.contains(QStringLiteral("<vPag>40.29</vPag>")));
    EXPECT_EQ(printed().count(QStringLiteral("DANFE NFC-e")), 2) << printed().toStdString();
}

TEST_F(NfceSaleTest, ConfirmingInConsultationModeSaysNothingWasImported)
{
    SeedBackOfficeOrders(db);
    const OutcomeWith<int> made = MakeOrder(db, {{kRice, "1"}}, kCash);
    ASSERT_TRUE(made.ok()) << made.text().toStdString();
    // This setting puts the import screen in consultation mode, so it has to be stored before the
    // screen opens.
    exec(QStringLiteral("UPDATE POSXSETTIGNS SET PST_IMPORTSALE = 'S'"));
    importOrders([this] {
        f->key(QStringLiteral("dbgImporSale"), Qt::Key_Space);
        f->press(QStringLiteral("btnPrintEcf"));
    });
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("Deseja enviar venda(s) marcada(s) para o Emissor Fiscal ?"),
                                    QStringLiteral("Terminal em modo consulta: as vendas marcadas não foram importadas.")}));
    // No sale is created and the order is still marked as not exported.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM POINTSALE")).toInt(), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT ODS_EXPORTED FROM ORDERSALE WHERE ODS_ID = :O"), {{"O", made.value}}).toString(),
              QStringLiteral("N"));
}

TEST_F(NfceSaleTest, AnImportedOrderWhoseNoteIsDeniedGoesBackToTheBackOffice)
{
    // The recipient is added to the configuration while the authority is stopped; after the new
    // start it is installed as default again, as in SetUp.
    bed->stop();
    bed->config().irregularRecipients << QStringLiteral("12345678909");
    bed->start();
    bed->authority().installAsDefault();
    SeedBackOfficeOrders(db);
    exec(QStringLiteral("INSERT INTO PEOPLE (PEO_ID, PEO_NAME, PEO_ADDRESS, PEO_NUMBER, CIT_ID, PEO_STATUS, PEO_TYPE, PEO_DOC, "
                        "SLM_ID) VALUES (10, 'ANA PEREIRA', 'RUA A', '1', 1, 'A', 0, '12345678909', 1)"));
    // The last argument ties the order to person 10, whose document is the one the authority has
    // just been told to treat as irregular.
    const OutcomeWith<int> made = MakeOrder(db, {{kRice, "1"}}, kCash, 10);
    ASSERT_TRUE(made.ok()) << made.text().toStdString();
    importOrders([this] {
        f->key(QStringLiteral("dbgImporSale"), Qt::Key_Space);
        f->press(QStringLiteral("btnPrintEcf"));
    });
    // The denied sale is kept as inactive with its link to the order, while the order goes back to
    // not exported and nothing stays posted to receivables or stock.
    EXPECT_EQ(lastSale("POS_STATUS, ODS_ID"), QStringLiteral("I ") + QString::number(made.value));
    EXPECT_EQ(value(QStringLiteral("SELECT ODS_EXPORTED FROM ORDERSALE WHERE ODS_ID = :O"), {{"O", made.value}}).toString(),
              QStringLiteral("N"));
    EXPECT_EQ(posted(), QStringLiteral("0/0"));
    const QStringList boxes = shown();
    ASSERT_EQ(boxes.size(), 2) << boxes.join(" | ").toStdString();
    EXPECT_EQ(boxes[0], QStringLiteral("Deseja transmitir venda(s) marcada(s) ?"));
    // 302 is the authority's code for a use denied because of the recipient's irregular tax
    // status.
    EXPECT_TRUE(boxes[1].contains(QStringLiteral("302"))) << boxes[1].toStdString();
}
