// A SAT receipt again: reprinted on the receipt printer and previewed from the CF-e
// stored with the sale, a CF-e whose key was never stored fetched from the unit by
// its session (the sale and a new XML row keep it, the extract shows it), a sale
// without session printed from what is stored, a cancelled sale skipped, and the
// files a mail of receipts attaches.
#include "pos/CfeEmission.h"
#include "pos/ReceiptMail.h"
#include "pos/ReceiptReprint.h"
#include "pos/SaleEmission.h"
#include "pos/TDmBasicEcf.h"
#include "pos/testsupport/PosFixture.h"

#include "core/base/testsupport/TestQueries.h"
#include "core/system/SystemInfo.h"
#include "platform/base/IniFile.h"
#include "core/base/Config.h"
#include "platform/devices/PrinterCapture.h"
#include "platform/devices/PrinterDecoder.h"
#include "platform/devices/sat/CfeXml.h"
#include "platform/devices/sat/testsupport/SatEmulatorControl.h"
#include "platform/report/Report.h"
#include "platform/testsupport/ScratchDbParams.h"
#include "platform/testsupport/TestEnv.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

using namespace postest;

namespace {

// Emits one real sale through the SAT emulator before each test, so that a reprint finds a key, a
// session and an XML that belong together. The tests then remove or change parts of that stored
// sale and watch what a reprint makes of the rest.
class SatReprintTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home = TestEnv::newDir(QStringLiteral("reprint-home"));
        // Remembered so that TearDown can put it back; the variable belongs to the process, and
        // other tests run in it too.
        previousHome = qgetenv("TIVRA_HOME");
        qputenv("TIVRA_HOME", home.toLocal8Bit());
        db.open(ScratchDbParams(CopyPosShop(QStringLiteral("reprint"))));
        ecf = std::make_unique<TDmBasicEcf>(db);
        ASSERT_TRUE(ecf->LoadTerminal(GetVolumeSerial()).ok());
        sat = std::make_unique<SatEmulatorControl>(TestEnv::newDir(QStringLiteral("reprint-sat")));
        sat->reset(true);
        // A reference to the device's own settings, so the assignments take effect directly. They
        // have to be complete before initialize() is called.
        SatSettings& s = ecf->Devices.AcbrSat.settings();
        s.libraryPath = SatEmulatorControl::libraryPath();
        s.activationCode = QLatin1String(SatEmulatorControl::kActivationCode);
        s.signature = QLatin1String(SatEmulatorControl::kSignature);
        s.softwareHouseCnpj = QLatin1String(SatEmulatorControl::kSoftwareHouseCnpj);
        s.waitMs = 5000;
        ecf->Devices.AcbrSat.initialize();
        // Paid with 30.00 for 25.90, hence the change of 4.10.
        InsertSale(db, {.posId = 40, .total = Cents(2590), .change = Cents(410), .payments = {{kCash, Cents(3000)}}});
        ExecOrFail(db, QStringLiteral("INSERT INTO ITEMPOINTSALE (IPT_ID, POS_ID, PST_ID, IPS_ID, PRD_ID, IPS_QUANTIDY, "
                                      "IPS_VALUEUNIT, IPS_VALUETOT, IPS_CANCEL, IPS_EMBSALE, IPS_ST, IPS_VALTRI) "
                                      "VALUES (1, 40, 1, 1, 1, 1, 25.90, 25.90, 'N', 'UN', 'T18', 3.48)"));
        SaleEmission emission(*ecf);
        // The emission writes the key, the number and the XML that the tests compare with. Without
        // it nothing below has a meaning, so SetUp stops here.
        ASSERT_EQ(emission.TransmitSale({.kind = u'S', .posId = 40}).end, EmissionEnd::Emitted);
        key = value("SELECT POS_KEYACCESS FROM POINTSALE WHERE POS_ID = 40");
        ASSERT_FALSE(key.isEmpty());
        // Throws away what the emission may have printed, so that a test sees the output of its
        // own reprint.
        PrinterCapture::clear();
    }
    void TearDown() override
    {
        // The module goes before the emulator and the connection, as it uses both.
        ecf.reset();
        sat.reset();
        db.close();
        if (previousHome.isEmpty())
            qunsetenv("TIVRA_HOME");
        else
            qputenv("TIVRA_HOME", previousHome);
        QDir(home).removeRecursively();
    }

    // A null column comes out as an empty string here; where the difference matters, the queries
    // use COALESCE.
    QString value(const char* sql) { return db.queryValue(QString::fromLatin1(sql)).toString().trimmed(); }
    Outcome reprint(ReprintMode mode) { return ReprintReceipt(*ecf, {.posId = 40, .terminalId = kTerminal}, mode, hooks); }
    QString printed()
    {
        // Taking the capture also empties it, so a second call shows just what was printed since
        // the first. `cuts` and `barcodes` are refreshed as a side effect and are valid only after
        // this call.
        const DecodedPrint p = DecodePrinterOutput(PrinterCapture::take(QStringLiteral("gaveta")), 1);
        cuts = p.commandsNamed(QStringLiteral("cut")).size();
        barcodes = p.commandsNamed(QStringLiteral("barcode"));
        return p.lines.join(QLatin1Char('\n'));
    }
    // The sale as if its answer had been lost: no key, no XML, its session kept.
    void forgetTheDocument()
    {
        // POS_SESSION is left alone, since it is the one thing by which the unit can still find
        // the document.
        ExecOrFail(db, QStringLiteral("UPDATE POINTSALE SET POS_KEYACCESS = NULL, POS_NUMBER = 0, POS_COO = NULL, "
                                      "POS_NUMBERSERECF = NULL WHERE POS_ID = 40"));
        ExecOrFail(db, QStringLiteral("DELETE FROM POINTSALEXML WHERE POS_ID = 40"));
    }

    QString home, key;
    QByteArray previousHome;
    DbConnection db;
    std::unique_ptr<TDmBasicEcf> ecf;
    std::unique_ptr<SatEmulatorControl> sat;
    ReceiptReprintHooks hooks;
    int cuts = 0;
    QStringList barcodes;
};

TEST_F(SatReprintTest, TheStoredCfeIsReprintedOrPreviewedAndACancelledSaleIsSkipped)
{
    const int number = value("SELECT POS_NUMBER FROM POINTSALE WHERE POS_ID = 40").toInt();
    EXPECT_EQ(reprint(ReprintMode::Reprint).kind, Outcome::Done);
    const QString text = printed();
    // The number is padded to six digits: 7 would appear as 000007.
    EXPECT_TRUE(text.contains(QStringLiteral("Extrato No. %1").arg(number, 6, 10, QLatin1Char('0')))) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("TOTAL R\\$ +25,90"))));
    // The stored key starts with three characters that are not digits of the key; the barcode and
    // the preview carry what follows them.
    EXPECT_EQ(barcodes, QStringList{QStringLiteral("barcode(CODE128,%1)").arg(key.mid(3))});
    EXPECT_EQ(cuts, 1);

    QStringList previewed;
    // With the hook set, a preview hands the extract over instead of printing it. The hook keeps a
    // reference to this test's local list.
    hooks.previewCfe = [&previewed](const CfeExtract& e) {
        previewed << e.keyDigits;
        return Outcome::Success();
    };
    EXPECT_EQ(reprint(ReprintMode::Preview).kind, Outcome::Done);
    EXPECT_EQ(previewed, QStringList{key.mid(3)});
    EXPECT_TRUE(printed().isEmpty()) << "the preview prints nothing";

    ExecOrFail(db, QStringLiteral("UPDATE POINTSALE SET POS_CANCEL = 'S', POS_DATEHRCANCEL = '28/12/2026 10:00:00' "
                                  "WHERE POS_ID = 40"));
    // A cancelled sale is skipped with Nothing, which is not a failure, and neither the printer
    // nor the hook is reached.
    EXPECT_EQ(reprint(ReprintMode::Reprint).kind, Outcome::Nothing);
    EXPECT_EQ(reprint(ReprintMode::Preview).kind, Outcome::Nothing);
    EXPECT_TRUE(printed().isEmpty());
    EXPECT_EQ(previewed.size(), 1);
    // A sale that does not exist ends the same way as a cancelled one.
    EXPECT_EQ(ReprintReceipt(*ecf, {.posId = 41, .terminalId = kTerminal}, ReprintMode::Reprint).kind, Outcome::Nothing);
}

TEST_F(SatReprintTest, ACfeWithoutKeyIsFetchedByItsSessionAndItsExtractShowsTheFetchedDocument)
{
    forgetTheDocument();
    // No key and no XML are stored, so the document has to come from the unit before anything can
    // be printed.
    EXPECT_EQ(reprint(ReprintMode::Reprint).kind, Outcome::Done);
    EXPECT_EQ(value("SELECT POS_KEYACCESS FROM POINTSALE WHERE POS_ID = 40"), key);
    // Read back from the new XML row, so that the sale's columns and the printout are checked
    // against the document itself.
    const EmittedCfe cfe = ReadEmittedCfe(db.queryValue(QStringLiteral("SELECT PSL_XML FROM POINTSALEXML WHERE POS_ID = 40 "
                                                                       "AND PSL_TYPE = 'R'"))
                                              .toByteArray());
    EXPECT_EQ(cfe.key, key);
    // The document's number goes into three columns, followed by the unit's serial number and
    // equipment type 'S'.
    EXPECT_EQ(value("SELECT POS_NUMBER || '/' || POS_COO || '/' || POS_CCF || ' ' || POS_NUMBERSERECF || ' ' || "
                    "POS_TYPEEQPT FROM POINTSALE WHERE POS_ID = 40"),
              QStringLiteral("%1/%1/%1 %2 S").arg(cfe.number).arg(cfe.serial));
    EXPECT_EQ(value("SELECT PSL_STATUS || PSL_TYPE || PSL_EXPORTED FROM POINTSALEXML WHERE POS_ID = 40"), QStringLiteral("ARN"));
    const QString text = printed();
    EXPECT_TRUE(text.contains(QStringLiteral("Extrato No. %1").arg(cfe.number, 6, 10, QLatin1Char('0')))) << text.toStdString();
    EXPECT_EQ(barcodes, QStringList{QStringLiteral("barcode(CODE128,%1)").arg(key.mid(3))});

    // A preview of a sale without XML fetches it as well; a session the unit
    // never had ends the preview with the unit's answer, the sale unchanged.
    forgetTheDocument();
    // The sale's session is replaced by one the unit does not know, so there is nothing to fetch.
    ExecOrFail(db, QStringLiteral("UPDATE POINTSALE SET POS_SESSION = 123456 WHERE POS_ID = 40"));
    const Outcome unknown = reprint(ReprintMode::Preview);
    EXPECT_EQ(unknown.kind, Outcome::Failed);
    EXPECT_EQ(unknown.message, QStringLiteral("Não foi possível recuperar o CF-e da sessão 123456!"));
    EXPECT_FALSE(unknown.reason.isEmpty());
    // The failure must leave neither a key nor an XML row, or a later attempt would take the sale
    // for documented.
    EXPECT_EQ(value("SELECT COALESCE(POS_KEYACCESS, '-') FROM POINTSALE WHERE POS_ID = 40"), QStringLiteral("-"));
    EXPECT_EQ(value("SELECT COUNT(*) FROM POINTSALEXML WHERE POS_ID = 40"), QStringLiteral("0"));
}

TEST_F(SatReprintTest, AReprintWithoutSessionPrintsWhatIsStoredWithoutAskingTheUnit)
{
    // The XML stays in place; only the key and the session are gone, so there is nothing to ask
    // the unit with.
    ExecOrFail(db, QStringLiteral("UPDATE POINTSALE SET POS_KEYACCESS = NULL, POS_SESSION = 0 WHERE POS_ID = 40"));
    // The unit would answer nothing now: a consultation would fail the reprint.
    sat->setup(QStringLiteral("lose.ConsultarNumeroSessao=1"));
    EXPECT_EQ(reprint(ReprintMode::Reprint).kind, Outcome::Done);
    // Called for its side effect: it fills `barcodes`.
    printed();
    EXPECT_EQ(barcodes, QStringList{QStringLiteral("barcode(CODE128,%1)").arg(key.mid(3))});
    // The key is read from the XML for printing but is not written back to the sale.
    EXPECT_EQ(value("SELECT COALESCE(POS_KEYACCESS, '-') FROM POINTSALE WHERE POS_ID = 40"), QStringLiteral("-"));
}

TEST_F(SatReprintTest, TheMailOfReceiptsWritesTheXmlAndThePdfOfEachSale)
{
    const QString folder = ReceiptMailFolder();
    EXPECT_TRUE(folder.startsWith(home)) << folder.toStdString();
    EXPECT_TRUE(folder.endsWith(QStringLiteral("/email/") + QDate::currentDate().toString(QStringLiteral("ddMMyyyy"))));
    QStringList pdfs;
    // Sale 99 does not exist. It is passed over without failing the others, so one key and one PDF
    // are expected.
    const OutcomeWith<ReceiptMailFiles> files = WriteReceiptMailFiles(
        *ecf, {{.posId = 40, .terminalId = kTerminal}, {.posId = 99, .terminalId = kTerminal}}, folder,
        [&pdfs](const Report&, const QString& name) {
            // The PDF is written by the caller's function, which gets the report and the full file
            // name. Here it notes the name and leaves an empty file.
            pdfs << QFileInfo(name).fileName();
            QFile(name).open(QIODevice::WriteOnly);
        });
    ASSERT_TRUE(files.ok()) << files.text().toStdString();
    EXPECT_EQ(files.value.keys, QStringList{key});
    EXPECT_EQ(pdfs, QStringList{key + QStringLiteral(".pdf")});
    QFile xml(folder + QLatin1Char('/') + key + QStringLiteral("-Processado.xml"));
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    EXPECT_EQ(ReadEmittedCfe(xml.readAll()).key, key);

    // A folder that cannot be made: the mail stops with the reason.
    QFile blocker(home + QStringLiteral("/bloqueio"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const OutcomeWith<ReceiptMailFiles> refused =
        WriteReceiptMailFiles(*ecf, {{.posId = 40, .terminalId = kTerminal}}, blocker.fileName() + QStringLiteral("/x"), {});
    EXPECT_EQ(refused.kind, Outcome::Failed);
    EXPECT_EQ(refused.message, QStringLiteral("Erro ao gravar os arquivos do e-mail!"));
}

// The body quotes the key and the state's consultation address: a setting, by
// default the fiscal table's, none for a state nobody knows.
TEST(ReceiptMailBody, QuotesTheKeyAndTheStatesConsultationAddress)
{
    const QString home = TestEnv::newDir(QStringLiteral("mail-body"));
    const QByteArray previous = qgetenv("TIVRA_HOME");
    qputenv("TIVRA_HOME", home.toLocal8Bit());
    const QString key = QStringLiteral("35261211222333000181650010000000011000000019");
    // The letter after the state picks the kind of document: SP has one address for 'N' and
    // another for 'S'.
    const struct {
        const char* uf;
        char kind;
        const char* address; // null: no line
    } cases[] = {
        {"SP", 'N', "https://www.nfce.fazenda.sp.gov.br/NFCeConsultaPublica"},
        {"MG", 'N', "https://portalsped.fazenda.mg.gov.br/portalnfce"},
        {"RJ", 'N', "https://www.consultarnfce.fazenda.rj.gov.br/consultaDFe"},
        {"XX", 'N', nullptr},
        {"SP", 'S', "https://satsp.fazenda.sp.gov.br/COMSAT/Public/ConsultaPublica/ConsultaPublicaCfe.aspx"},
    };
    // The setting's name is CONSULTA followed by the state's two letters.
    IniFile(IniConfigPath()).writeString(QStringLiteral("EMAIL"), QStringLiteral("CONSULTARJ"),
                                         QStringLiteral("https://www.consultarnfce.fazenda.rj.gov.br/consultaDFe"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uf);
        const QStringList body =
            CounterMailBody(cmReceipts, {QStringLiteral("LOJA MODELO"), QStringLiteral("11222333000181"), QLatin1String(c.uf),
                                         QLatin1Char(c.kind)},
                            key);
        const QString html = body.join(QLatin1Char('\n'));
        EXPECT_TRUE(html.contains(QStringLiteral("digitando a chave de acesso: ") + key)) << html.toStdString();
        EXPECT_TRUE(html.contains(QStringLiteral("Razão Social: LOJA MODELO     CNPJ: 11.222.333/0001-81")));
        // A state without an address loses the whole line, giving four lines instead of five, so
        // no empty paragraph is left in the mail.
        EXPECT_EQ(body.size(), c.address ? 5 : 4) << html.toStdString();
        if (c.address) {
            EXPECT_EQ(body[2], QStringLiteral("<p>  ") + QLatin1String(c.address) + QStringLiteral("</p>"));
        }
    }
    // The fiscal memory's mail has a fixed text and ignores the key it is given.
    EXPECT_EQ(CounterMailBody(cmFiscalMemory, {}, key), QStringList{QStringLiteral("<font size=5> *** Arquivo MFD *** </font> <p> </p>")});
    EXPECT_EQ(CounterMailPatterns(cmReceipts), (QStringList{QStringLiteral("*.pdf"), QStringLiteral("*.xml")}));
    EXPECT_EQ(CounterMailPatterns(cmZippedReceipts), QStringList{QStringLiteral("*.zip")});
    // This test has no fixture, so it restores the variable itself; an empty earlier value is
    // treated as unset.
    if (previous.isEmpty())
        qunsetenv("TIVRA_HOME");
    else
        qputenv("TIVRA_HOME", previous);
    QDir(home).removeRecursively();
}

} // namespace
