// The cancellation of the terminal's last sale: which sale is the last one, the
// question, the SAT unit's cancellation in time and refused (late, or by a fault
// code), and the fiscal printer's refusal. The order of an imported sale goes back
// to the back office, with its hand-over file, only once the document is cancelled.
#include "pos/CfeEmission.h"
#include "pos/LastSaleCancellation.h"
#include "pos/SaleEmission.h"
#include "pos/TDmBasicEcf.h"
#include "pos/testsupport/PosFixture.h"

#include "core/base/testsupport/TestQueries.h"
#include "core/sql/Sequences.h"
#include "core/system/SystemInfo.h"
#include "platform/devices/PrinterCapture.h"
#include "platform/devices/PrinterDecoder.h"
#include "platform/devices/sat/CfeXml.h"
#include "platform/devices/sat/testsupport/SatEmulatorControl.h"
#include "platform/testsupport/ScratchDbParams.h"
#include "platform/testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

using namespace postest;

namespace {

// Gives each test its own copy of the shop database and its own home directory, with a terminal
// already loaded. Both are needed because a cancellation writes to the database and puts a
// hand-over file under the home.
class LastSaleCancellationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home = TestEnv::newDir(QStringLiteral("last-sale-home"));
        // Kept for TearDown, since the variable belongs to the whole test process.
        previousHome = qgetenv("TIVRA_HOME");
        qputenv("TIVRA_HOME", home.toLocal8Bit());
        db.open(ScratchDbParams(CopyPosShop(QStringLiteral("last-sale"))));
        // Has to be set before LoadTerminal, so that the terminal is loaded as one that imports
        // orders.
        exec(QStringLiteral("UPDATE POSXSETTIGNS SET PST_IMPORTSALE = 'S' WHERE PST_ID = 1"));
        ecf = std::make_unique<TDmBasicEcf>(db);
        // The terminal is found by the machine's volume serial. A fatal failure here makes gtest
        // skip the test body, but TearDown still runs.
        ASSERT_TRUE(ecf->LoadTerminal(GetVolumeSerial()).ok());
    }
    void TearDown() override
    {
        // The module works on db, so it goes before the connection is closed.
        ecf.reset();
        db.close();
        // qgetenv gives an empty array for an unset variable, so that case is restored by
        // unsetting it rather than by storing an empty value.
        if (previousHome.isEmpty())
            qunsetenv("TIVRA_HOME");
        else
            qputenv("TIVRA_HOME", previousHome);
        QDir(home).removeRecursively();
    }

    void exec(const QString& sql, const QVariantMap& params = {}) { ExecOrFail(db, sql, params); }
    QString value(const QString& sql, const QVariantMap& params = {}) { return db.queryValue(sql, params).toString(); }

    // Order 7, imported by the counter, sold as sale 40 (rice 25.90, paid 30.00).
    void insertOrderSale()
    {
        // ODS_EXPORTED starts as 'S', the mark of an order taken over by the counter; a
        // cancellation that gives the order back turns it into 'N'.
        exec(QStringLiteral("INSERT INTO ORDERSALE (ODS_ID, ODS_NUMBER, SYS_DATE, ODS_DATE, ODS_DATEDELIVERY, PEO_ID, USU_ID, "
                            "COP_ID, TPT_ID, PAY_ID, SLM_ID, ODS_STATUS, ODS_EXPORTED, ODS_VALUETOTGERAL, ODS_VALUETOTUNIT, "
                            "ODS_VALUEDISCOUNT) VALUES (7, 507, CURRENT_DATE, CURRENT_DATE, CURRENT_DATE, 888888, 1, 1, 50, "
                            "1, 1, 'F', 'S', 25.90, 25.90, 0)"));
        // Amounts are in cents: 3000 paid less 2590 due leaves the change of 410.
        InsertSale(db, {.posId = 40, .total = Cents(2590), .change = Cents(410), .payments = {{kCash, Cents(3000)}}});
        // This link is what leads the cancellation from the sale to its order; the last test
        // clears it to show the difference.
        exec(QStringLiteral("UPDATE POINTSALE SET ODS_ID = 7 WHERE POS_ID = 40"));
        exec(QStringLiteral("INSERT INTO ITEMPOINTSALE (IPT_ID, POS_ID, PST_ID, IPS_ID, PRD_ID, IPS_QUANTIDY, "
                            "IPS_VALUEUNIT, IPS_VALUETOT, IPS_CANCEL, IPS_EMBSALE, IPS_ST, IPS_VALTRI) "
                            "VALUES (1, 40, 1, 1, 1, 1, 25.90, 25.90, 'N', 'UN', 'T18', 3.48)"));
    }

    // The emulated unit, activated, and sale 40 emitted on it.
    std::unique_ptr<SatEmulatorControl> emitOnSat()
    {
        auto sat = std::make_unique<SatEmulatorControl>(TestEnv::newDir(QStringLiteral("last-sale-sat")));
        sat->reset(true);
        // The client is set up directly here instead of from the terminal row, and initialize()
        // must follow the settings it is to work with.
        SatSettings& s = ecf->Devices.AcbrSat.settings();
        s.libraryPath = SatEmulatorControl::libraryPath();
        s.activationCode = QLatin1String(SatEmulatorControl::kActivationCode);
        s.signature = QLatin1String(SatEmulatorControl::kSignature);
        s.softwareHouseCnpj = QLatin1String(SatEmulatorControl::kSoftwareHouseCnpj);
        s.waitMs = 5000;
        ecf->Devices.AcbrSat.initialize();
        // The sale must be in the database before TransmitSale, which is given no more than its
        // id.
        insertOrderSale();
        SaleEmission emission(*ecf);
        const SaleEmissionReport r = emission.TransmitSale({.kind = u'S', .posId = 40});
        EXPECT_EQ(r.end, EmissionEnd::Emitted);
        // The caller has to keep the pointer: the emulator lives as long as it does, and the
        // cancellation needs the same unit that emitted the sale.
        return sat;
    }

    // Looks the sale up afresh at each call. The check does not stop the test, so after a failure
    // the value is returned all the same.
    LastSale lastSale()
    {
        const OutcomeWith<LastSale> last = FindLastSale(db, kTerminal, QDate::currentDate());
        EXPECT_TRUE(last.ok()) << last.message.toStdString();
        return last.value;
    }

    // Named after the order, 7, and not after the sale, 40.
    QString handOverFile() const { return QDir(home).filePath(QStringLiteral("Cancelado/7.txt")); }

    // The sale, its XML row and the order, as one text.
    QString state()
    {
        // Reads "C- R S" for a sale that stands and "IS C N" once it is cancelled and its order
        // given back. COALESCE is needed because a null POS_CANCEL would make the whole text null.
        // The joins want an XML row and an order; without either the result is empty.
        return value(QStringLiteral("SELECT P.POS_STATUS || COALESCE(P.POS_CANCEL, '-') || ' ' || X.PSL_TYPE || ' ' || "
                                    "O.ODS_EXPORTED FROM POINTSALE P JOIN POINTSALEXML X ON X.POS_ID = P.POS_ID "
                                    "JOIN ORDERSALE O ON O.ODS_ID = P.ODS_ID WHERE P.POS_ID = 40"));
    }

    QString home;
    QByteArray previousHome;
    DbConnection db;
    std::unique_ptr<TDmBasicEcf> ecf;
};

} // namespace

TEST_F(LastSaleCancellationTest, TheLastSaleIsTheTerminalsNewestLiveNumberedSaleOfTheDay)
{
    // No sale of today exists yet, and the operator gets the same sentence as for a sale already
    // cancelled.
    EXPECT_EQ(FindLastSale(db, kTerminal, QDate::currentDate()).message,
              QStringLiteral("Última venda já cancelada ou caixa Fechado!"));
    // Sale 11 stands behind newer ones that are cancelled, failed, unnumbered, of
    // yesterday or of another terminal.
    InsertSale(db, {.posId = 10, .status = QLatin1Char('Z')});
    // Going back from the newest: 16 is on another terminal, 15 is of yesterday, 14 has number 0,
    // 13 and 12 have the states D and I, so 11 is the answer. Sale 10 is older and must not be
    // reached.
    InsertSale(db, {.posId = 11, .status = QLatin1Char('C')});
    InsertSale(db, {.posId = 12, .status = QLatin1Char('I')});
    InsertSale(db, {.posId = 13, .status = QLatin1Char('D')});
    InsertSale(db, {.posId = 14});
    exec(QStringLiteral("UPDATE POINTSALE SET POS_NUMBER = 0 WHERE POS_ID = 14"));
    InsertSale(db, {.posId = 15, .date = QDate::currentDate().addDays(-1)});
    InsertSale(db, {.posId = 16, .terminal = kOtherTerminal});
    // Number and id are made to differ, 345 against 11, so that the questions below show which of
    // the two was used.
    exec(QStringLiteral("UPDATE POINTSALE SET POS_NUMBER = 345, ODS_ID = 7 WHERE POS_ID = 11"));
    const OutcomeWith<LastSale> last = FindLastSale(db, kTerminal, QDate::currentDate());
    ASSERT_TRUE(last.ok());
    EXPECT_EQ(last.value.posId, 11);
    EXPECT_EQ(last.value.orderId, 7);

    // SAT and NFC-e terminals ask by the document number, the others by the sale's id.
    EXPECT_EQ(LastSaleQuestion(last.value, u'S'), QStringLiteral("Deseja Cancelar a Última Venda: 00000345"));
    EXPECT_EQ(LastSaleQuestion(last.value, u'N'), QStringLiteral("Deseja Cancelar a Última Venda: 00000345"));
    // Both are padded to eight digits: id 11 becomes 00000011.
    EXPECT_EQ(LastSaleQuestion(last.value, u'E'), QStringLiteral("Deseja Cancelar a Última Venda: 00000011"));
}

TEST_F(LastSaleCancellationTest, TheSatCancelsInTimeAndTheOrderGoesBackWithItsHandOverFile)
{
    const std::unique_ptr<SatEmulatorControl> sat = emitOnSat();
    // Noted before the cancellation, to be compared with the key that the cancellation document
    // says it cancels.
    const QString key = value(QStringLiteral("SELECT POS_KEYACCESS FROM POINTSALE WHERE POS_ID = 40"));
    // Drops whatever the emission sent to the printer, so that the capture holds the
    // cancellation's extract alone.
    PrinterCapture::clear();
    const Outcome done = CancelLastSale(*ecf, lastSale());
    EXPECT_TRUE(done.ok());
    EXPECT_EQ(done.message, QStringLiteral("Venda Cancelada com Sucesso!!!"));
    // One text covers three tables: the sale is cancelled, its XML row has become type C and the
    // order can be imported again.
    EXPECT_EQ(state(), QStringLiteral("IS C N"));

    // The XML row holds the cancellation CF-e of the sale's key.
    const QByteArray stored = value(QStringLiteral("SELECT PSL_XML FROM POINTSALEXML WHERE POS_ID = 40")).toUtf8();
    const EmittedCfe cancellation = ReadEmittedCfe(stored);
    EXPECT_TRUE(cancellation.cancellation);
    EXPECT_EQ(cancellation.cancelledKey, key);

    // Its extract on the receipt printer: both keys, the cancellation's codes, the
    // cut and the drawer.
    const DecodedPrint printed = DecodePrinterOutput(PrinterCapture::take(QStringLiteral("gaveta")), 1);
    const QString text = printed.lines.join(QLatin1Char('\n'));
    // mid(3, 4) skips the three leading characters and takes the first four digits. So short a
    // piece is found however the rest of the key is spaced on paper.
    for (const QString& expected : {QStringLiteral("CANCELAMENTO"), QStringLiteral("DADOS DO CUPOM FISCAL ELETRÔNICO CANCELADO"),
                                    QStringLiteral("DADOS DO CUPOM FISCAL ELETRÔNICO DE CANCELAMENTO"), key.mid(3, 4),
                                    cancellation.key.mid(3, 4)})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
    // The pattern allows for a run of blanks between label and amount, as their number depends on
    // the paper's width.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("TOTAL R\\$ +25,90")))) << text.toStdString();
    // The barcode carries the key of the cancellation, not that of the cancelled sale, and without
    // its three leading characters.
    EXPECT_EQ(printed.commandsNamed(QStringLiteral("barcode")),
              QStringList{QStringLiteral("barcode(CODE128,%1)").arg(cancellation.key.mid(3))});
    EXPECT_EQ(printed.commandsNamed(QStringLiteral("qrcode")), QStringList{QStringLiteral("qrcode(%1)").arg(CfeQrCodeText(cancellation))});
    EXPECT_EQ(printed.commandsNamed(QStringLiteral("cut")).size(), 1);
    EXPECT_EQ(printed.commandsNamed(QStringLiteral("drawer")).size(), 1);

    QFile file(handOverFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // One line with the order's id, the letter C and the date as eight digits: 5 March 2024 would
    // give 7;C;05032024.
    EXPECT_EQ(QString::fromUtf8(file.readAll()),
              QStringLiteral("7;C;") + QDate::currentDate().toString(QStringLiteral("ddMMyyyy")) + QLatin1Char('\n'));

    // The sale is no longer the last one.
    EXPECT_TRUE(FindLastSale(db, kTerminal, QDate::currentDate()).kind == Outcome::NotFound);
}

TEST_F(LastSaleCancellationTest, ARefusedSatCancellationLeavesTheSaleAndTheOrderStanding)
{
    // 1900 seconds are 31 minutes and 40 seconds, just past the thirty minutes in which a SAT
    // document can be cancelled. The second case is refused in time, by a fault code.
    const struct {
        const char* setup;
        const char* reason;
    } cases[] = {
        {"clockOffsetSeconds=1900", "07007"},
        {"fault.CancelarUltimaVenda=07004", "07004"},
    };
    // One emission serves both cases: a refusal leaves the sale standing, so lastSale() must find
    // it again in the second round.
    const std::unique_ptr<SatEmulatorControl> sat = emitOnSat();
    PrinterCapture::clear();
    for (const auto& c : cases) {
        sat->setup(QLatin1String(c.setup));
        const Outcome refused = CancelLastSale(*ecf, lastSale());
        EXPECT_TRUE(PrinterCapture::take(QStringLiteral("gaveta")).isEmpty()) << "nothing printed for a refusal";
        EXPECT_TRUE(refused.failed()) << c.setup;
        // The blank at the end is part of the message. The unit's code comes separately, at the
        // start of reason.
        EXPECT_EQ(refused.message, QStringLiteral("Venda não cancelada! "));
        EXPECT_TRUE(refused.reason.startsWith(QLatin1String(c.reason))) << refused.reason.toStdString();
        // Neither the sale, its XML row nor the order may have changed, and no hand-over file may
        // tell the back office otherwise.
        EXPECT_EQ(state(), QStringLiteral("C- R S")) << c.setup;
        EXPECT_FALSE(QFile::exists(handOverFile()));
        // Puts the clock right again, so that the second case meets its own fault and not the
        // lateness of the first.
        sat->setup(QStringLiteral("clockOffsetSeconds=0"));
    }
}

TEST_F(LastSaleCancellationTest, WithoutAReceiptPrinterTheCancellationExtractIsAReportForm)
{
    exec(QStringLiteral("UPDATE POSXSETTIGNS SET PST_SATMODELPRINT = 0 WHERE PST_ID = 1"));
    // The row was already read in SetUp, so a change to it takes effect only after loading again.
    ASSERT_TRUE(ecf->LoadTerminal(GetVolumeSerial()).ok());
    const std::unique_ptr<SatEmulatorControl> sat = emitOnSat();
    PrinterCapture::clear();
    QStringList previewed;
    // The callback takes the printer's place and reports success, which lets the cancellation end
    // well. It holds previewed by reference, so the list must outlive the call.
    const Outcome done = CancelLastSale(*ecf, lastSale(), {.previewSatCancellation = [&](const CfeExtract& e) {
                                                               previewed << e.keyDigits;
                                                               return Outcome::Success();
                                                           }});
    EXPECT_TRUE(done.ok()) << done.text().toStdString();
    const EmittedCfe cancellation =
        ReadEmittedCfe(value(QStringLiteral("SELECT PSL_XML FROM POINTSALEXML WHERE POS_ID = 40")).toUtf8());
    // Exactly one preview, of the cancellation's own key; keyDigits comes without the three
    // leading characters.
    EXPECT_EQ(previewed, QStringList{cancellation.key.mid(3)});
    EXPECT_TRUE(PrinterCapture::take(QStringLiteral("gaveta")).isEmpty());
}

TEST_F(LastSaleCancellationTest, TheFiscalPrintersRefusalLeavesTheOrderSold)
{
    insertOrderSale();
    // No SAT emission runs in this test, so the XML row is written by hand; without it the join in
    // state() would find nothing.
    exec(QStringLiteral("INSERT INTO POINTSALEXML (PSL_ID, POS_ID, PST_ID, SYS_DATE, PSL_XML, PSL_STATUS, PSL_TYPE) "
                        "VALUES (1, 40, 1, CURRENT_TIMESTAMP, '', 'A', 'R')"));
    // A fiscal printer that is not connected refuses the coupon's cancellation.
    exec(QStringLiteral("UPDATE POSXSETTIGNS SET PST_TYPEEQUIPAMENT = 'E', PST_MODEL = 2 WHERE PST_ID = 1"));
    ASSERT_TRUE(ecf->LoadTerminal(GetVolumeSerial()).ok());
    // A sale still open is not offered to the device.
    exec(QStringLiteral("UPDATE POINTSALE SET POS_STATUS = 'O' WHERE POS_ID = 40"));
    // FindLastSale still offers the open sale, so it is CancelLastSale that turns it down, before
    // the device is asked.
    const Outcome open = CancelLastSale(*ecf, lastSale());
    EXPECT_TRUE(open.failed());
    EXPECT_EQ(state(), QStringLiteral("O- R S"));
    // Back to a finished sale, so that the next attempt gets as far as the printer.
    exec(QStringLiteral("UPDATE POINTSALE SET POS_STATUS = 'C' WHERE POS_ID = 40"));

    const Outcome refused = CancelLastSale(*ecf, lastSale());
    // The device's no is a refusal, a different outcome from the failure of the open sale above;
    // database and file stay untouched in both.
    EXPECT_TRUE(refused.refused());
    EXPECT_EQ(refused.message, QStringLiteral("Cancelamento não permitido, última venda já cancelada!"));
    EXPECT_EQ(state(), QStringLiteral("C- R S"));
    EXPECT_FALSE(QFile::exists(handOverFile()));

    // Without a printer the sale is cancelled in the database alone; a sale without
    // an order writes no hand-over file.
    exec(QStringLiteral("UPDATE POSXSETTIGNS SET PST_MODEL = 0 WHERE PST_ID = 1"));
    exec(QStringLiteral("UPDATE POINTSALE SET ODS_ID = NULL WHERE POS_ID = 40"));
    // Loads the terminal without its printer, so nothing but the database takes part in this
    // cancellation.
    ASSERT_TRUE(ecf->LoadTerminal(GetVolumeSerial()).ok());
    // Another terminal has drawn sale keys it has not stored yet: the sequences the
    // cancellation resets never hand them out again.
    const int drawn = NextSequence(db, QStringLiteral("POS_ID")) + 5;
    for (int i = 0; i < 5; ++i)
        NextSequence(db, QStringLiteral("POS_ID"));
    EXPECT_TRUE(CancelLastSale(*ecf, lastSale()).ok());
    EXPECT_GT(NextSequence(db, QStringLiteral("POS_ID")), drawn);
    // Queried directly, because state() joins the order and this sale no longer has one.
    EXPECT_EQ(value(QStringLiteral("SELECT POS_STATUS || POS_CANCEL FROM POINTSALE WHERE POS_ID = 40")), QStringLiteral("IS"));
    // Order 7 is no longer linked to the sale, so its mark must stay as it was.
    EXPECT_EQ(value(QStringLiteral("SELECT ODS_EXPORTED FROM ORDERSALE WHERE ODS_ID = 7")), QStringLiteral("S"));
    // Not even the directory may appear, which shows that the writing of the file was never begun.
    EXPECT_FALSE(QDir(QDir(home).filePath(QStringLiteral("Cancelado"))).exists());
}
