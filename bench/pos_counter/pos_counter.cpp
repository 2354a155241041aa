// The counter's two figures, on a shop database the schema library upgraded:
// - the start of TivraPdv (RunCounter, offscreen, with the emulated SAT unit) up to
//   the idle screen, beside the bare work it needs: connecting, the operator's and
//   the terminal's queries and the unit's activation and status calls. The sale
//   screen's designed one-second wait before it hands over is taken off.
// - a 30-item counter sale with two payments, the buyer's document and the XML row
//   applied through TDmBasicEcf, beside plain prepared inserts of the same rows in
//   one transaction. Keys are known beforehand on both sides.
// Each pair runs in alternating rounds so that other work on the machine weighs on
// both alike. Prints the figures; asserts nothing.
//     build/bench/bench_pos_counter [rounds]

#include "bench/support/CounterShopBench.h"
#include "bench/support/ShopBench.h"
#include "core/base/Scramble.h"
#include "core/conexao/SecretProtection.h"
#include "core/system/OperatorProof.h"
#include "core/system/SystemInfo.h"
#include "platform/base/FirebirdEnv.h"
#include "platform/base/IniFile.h"
#include "platform/base/ProgramDir.h"
#include "platform/devices/sat/SatClient.h"
#include "platform/devices/sat/testsupport/SatEmulatorControl.h"
#include "platform/ui/ModalDriver.h"
#include "pos/CounterStartup.h"
#include "pos/TDmBasicEcf.h"
#include "pos/forms/CounterProgram.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

using ShopBench::Cents;
using ShopBench::Params;

// Times two pairs of work on one Firebird database in a temporary home folder and prints the
// median of each side with their ratio. main first builds and seeds the database, writes the ini
// file and resets the emulated unit. counterStart and bareStart then get only the database path
// and run one after the other. moduleSale and plainSale come later, share one connection and draw
// their sale numbers from one rising counter, because both leave their rows in the same tables.
// Each function runs once uncounted before its rounds, and a start without an idle screen or a
// refused module sale ends the process.
constexpr int kItems = 30;
// Taken off whole, so the figure holds only while the sale screen's wait is this long; a change
// there has to be followed here.
constexpr qint64 kHandOverMs = 1000;


// The counter from its start to the idle screen, in milliseconds (the designed wait taken off).
double counterStart(const QString& database)
{
    // Issued anew for each start and for operator 5, the same one the argument list of RunCounter
    // names. It is done before the clock starts, so it is not timed.
    qputenv(kOperatorProofVariable, IssueOperatorProof(5).toLatin1());
    ModalDriver modals;
    QElapsedTimer clock;
    qint64 shown = -1;
    // The first window handed to this handler fixes the time. Later ones only ask for the end
    // again, so closing the program is not counted.
    modals.setFallback([&](QWidget*) {
        if (shown < 0)
            shown = clock.nsecsElapsed();
        TerminateCounter();
    });
    clock.start();
    RunCounter({QStringLiteral("5"), database});
    // Still -1 when RunCounter came back without the handler having been called; there is no time
    // to report then.
    if (shown < 0) {
        std::fprintf(stderr, "the counter did not reach the idle screen\n");
        std::exit(1);
    }
    // Nanoseconds become milliseconds before the wait is taken off: 1,350,000,000 ns is 1350 ms
    // and gives 350.
    return double(shown) / 1e6 - kHandOverMs;
}

// Opens its own connection on each call, so that connecting is part of the figure. The result is
// computed before db and sat are destroyed, which keeps closing them out of it.
double bareStart(const QString& database)
{
    QElapsedTimer clock;
    clock.start();
    DbConnection db(Params(database));
    db.query(QStringLiteral("SELECT USU_ID, USU_NAME, USU_LOGIN, USU_STATUS, USU_PASSWORD, USU_TYPEUSER, SYS_DATE FROM USERS "
                            "WHERE USU_ID = :USU_ID AND USU_STATUS = 'A'"),
             {{"USU_ID", 5}});
    // The statement text comes from the counter's own startup code, so a change to that query
    // reaches this side as well.
    db.query(TerminalSettingsSql(), {{"PST_KEYHARDDISK", GetVolumeSerial()}});
    SatClient sat;
    sat.settings().libraryPath = SatEmulatorControl::libraryPath();
    sat.settings().model = 1;
    sat.settings().activationCode = QLatin1String(SatEmulatorControl::kActivationCode);
    sat.initialize();
    sat.activate(1, QStringLiteral("11222333000181"), 35);
    sat.operationalStatus();
    return double(clock.nsecsElapsed()) / 1e6;
}

// Writes into the dataset's current record, so it belongs between Append and Post.
void set(ClientDataSet* d, const char* field, const QVariant& v)
{
    d->FieldByName(QString::fromLatin1(field))->setValue(v);
}

double moduleSale(TDmBasicEcf& ecf, int posId)
{
    QElapsedTimer clock;
    clock.start();
    // No sale written here has this number, since main counts up from 1001. The datasets therefore
    // open without rows of an earlier round and the Appends below form a new sale.
    ecf.OpenSale(99999999, 1, 1);
    ClientDataSet* s = ecf.cdsPointSale;
    s->Append();
    set(s, "POS_ID", posId);
    set(s, "PST_ID", 1);
    set(s, "COP_ID", 1);
    set(s, "PEO_ID", 888888);
    set(s, "UPS_ID", 5);
    set(s, "SYS_DATE", QDate::currentDate());
    set(s, "POS_STATUS", QStringLiteral("C"));
    set(s, "POS_VALUETOTGERAL", QVariant::fromValue(Cents(kItems * 1000)));
    s->Post();
    // Item keys leave two digits for the line: sale 1001 takes 100101 to 100130 and sale 1002
    // starts at 100201. They stay distinct only while kItems is below 100. The 30 lines of 1000
    // add up to the 30000 set as the sale's total.
    for (int k = 1; k <= kItems; ++k) {
        ClientDataSet* i = ecf.cdsItemPosSale;
        i->Append();
        set(i, "IPT_ID", posId * 100 + k);
        set(i, "IPS_ID", k);
        set(i, "PRD_ID", k);
        set(i, "IPS_QUANTIDY", 1.0);
        set(i, "IPS_VALUEUNIT", QVariant::fromValue(Cents(1000)));
        set(i, "IPS_VALUEDISCOUNT", QVariant::fromValue(Cents(0)));
        set(i, "IPS_VALUETOT", QVariant::fromValue(Cents(1000)));
        set(i, "IPS_CANCEL", QStringLiteral("N"));
        i->Post();
    }
    // Two payments of 15000 cover the total of 30000. Their keys leave one digit for the payment:
    // sale 1001 takes 10010 and 10011, sale 1002 takes 10020 and 10021.
    for (int p = 0; p < 2; ++p) {
        ClientDataSet* r = ecf.cdsPaymentxPointSale;
        r->Append();
        set(r, "PSP_ID", posId * 10 + p);
        set(r, "PAY_ID", p == 0 ? 1 : 3);
        set(r, "PSP_VALUEBUY", QVariant::fromValue(Cents(kItems * 500)));
        r->Post();
    }
    ClientDataSet* doc = ecf.cdsPointSaleDoc;
    doc->Append();
    set(doc, "DPS_DOC", QStringLiteral("12345678909"));
    set(doc, "DPS_NAME", QStringLiteral("CLIENTE"));
    doc->Post();
    ClientDataSet* xml = ecf.cdsPointSaleXml;
    // There is one XML row per sale, so the sale number can serve as its key. The content is 4000
    // bytes of filler, the same length plainSale binds.
    xml->Append();
    set(xml, "PSL_ID", posId);
    set(xml, "PSL_XML", QByteArray(4000, 'x'));
    set(xml, "PSL_STATUS", QStringLiteral("A"));
    set(xml, "PSL_TYPE", QStringLiteral("R"));
    set(xml, "SYS_DATE", QDateTime::currentDateTime());
    xml->Post();
    // Applying is inside the clock, as the commit is in plainSale. A refusal ends the run, so a
    // failed sale never enters the median.
    if (!ecf.ApplySale().ok()) {
        std::fprintf(stderr, "the sale was refused\n");
        std::exit(1);
    }
    return double(clock.nsecsElapsed()) / 1e6;
}

// Must write the same rows and values as moduleSale, or the ratio loses its meaning; a column or
// row changed there has to be changed here too. The prepare calls are inside the clock.
double plainSale(DbConnection& db, int posId)
{
    QElapsedTimer clock;
    clock.start();
    DbTransaction tx = db.begin();
    db.prepare(QStringLiteral("INSERT INTO POINTSALE (POS_ID, PST_ID, COP_ID, PEO_ID, UPS_ID, SYS_DATE, POS_STATUS, "
                              "POS_VALUETOTGERAL) VALUES (:POS, 1, 1, 888888, 5, CURRENT_DATE, 'C', :T)"))
        .execute(tx, QVariantMap{{"POS", posId}, {"T", QVariant::fromValue(Cents(kItems * 1000))}});
    // Prepared once and executed for each line with new values. :V serves as unit price and as
    // total, which agree because the quantity is 1 and the discount 0.
    DbStatement item = db.prepare(QStringLiteral(
        "INSERT INTO ITEMPOINTSALE (IPT_ID, POS_ID, PST_ID, IPS_ID, PRD_ID, IPS_QUANTIDY, IPS_VALUEUNIT, "
        "IPS_VALUEDISCOUNT, IPS_VALUETOT, IPS_CANCEL) VALUES (:IPT, :POS, 1, :IPS, :PRD, 1, :V, 0, :V, 'N')"));
    for (int k = 1; k <= kItems; ++k)
        item.execute(tx, QVariantMap{{"IPT", posId * 100 + k}, {"POS", posId}, {"IPS", k}, {"PRD", k},
                                     {"V", QVariant::fromValue(Cents(1000))}});
    DbStatement pay = db.prepare(QStringLiteral(
        "INSERT INTO POINTSALEXPAYMENT (PSP_ID, PAY_ID, POS_ID, PST_ID, PSP_VALUEBUY) VALUES (:PSP, :PAY, :POS, 1, :V)"));
    for (int p = 0; p < 2; ++p)
        pay.execute(tx, QVariantMap{{"PSP", posId * 10 + p}, {"PAY", p == 0 ? 1 : 3}, {"POS", posId},
                                    {"V", QVariant::fromValue(Cents(kItems * 500))}});
    db.prepare(QStringLiteral("INSERT INTO POINTSALEDOC (POS_ID, PST_ID, DPS_DOC, DPS_NAME) VALUES (:POS, 1, "
                              "'12345678909', 'CLIENTE')"))
        .execute(tx, QVariantMap{{"POS", posId}});
    db.prepare(QStringLiteral("INSERT INTO POINTSALEXML (PSL_ID, POS_ID, PST_ID, PSL_XML, PSL_STATUS, PSL_TYPE, SYS_DATE) "
                              "VALUES (:PSL, :POS, 1, :X, 'A', 'R', CURRENT_TIMESTAMP)"))
        .execute(tx, QVariantMap{{"PSL", posId}, {"POS", posId}, {"X", QByteArray(4000, 'x')}});
    tx.commit();
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("TIVRA_HOME", QFile::encodeName(home.path()));
    // Qt picks its platform plugin when the application object is built, so this has to be set
    // before app.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    EnsureEmbeddedFirebird();
    // Seven rounds unless told otherwise; the sale pair runs five times as many, 35 by default.
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 7;

    const QString database = home.path() + QStringLiteral("/shop.fdb");
    // With forced writes off, Firebird leaves flushing to the operating system, so waits for the
    // disk weigh less on the figures.
    ShopBench::CreateSchemaDatabase(database, ForcedWrites::Off);
    {
        // This connection lives only in the block and is closed before the first counter start
        // opens the same database.
        DbConnection db(Params(database));
        ShopBench::SeedCounterShop(db, kItems);
    }
    IniFile ini(ProgramFile(QStringLiteral("Zafiranta.ini")));
    // The database type and the user name are stored encoded, while the software house's number
    // further down is written as plain text.
    ini.writeString(QStringLiteral("DATABASE"), QStringLiteral("DBType"), EncodePassword(QStringLiteral("Firebird")));
    ini.writeString(QStringLiteral("DATABASE"), QStringLiteral("User_Name"), EncodePassword(QStringLiteral("SYSDBA")));
    ini.writeString(QStringLiteral("SAT"), QStringLiteral("CNPJSOFTWAREHOUSE"),
                    QLatin1String(SatEmulatorControl::kSoftwareHouseCnpj));
    SatEmulatorControl sat(home.path() + QStringLiteral("/sat"));
    sat.reset(false);

    std::vector<double> counter, bare;
    counterStart(database); // warm-up: first attachment, the unit's first activation
    bareStart(database);
    for (int r = 0; r < rounds; ++r) {
        counter.push_back(counterStart(database));
        bare.push_back(bareStart(database));
    }
    std::printf("start to the idle screen (less the 1 s hand-over wait): %.1f ms, bare work %.1f ms, ratio %.2f\n",
                ShopBench::Median(counter), ShopBench::Median(bare), ShopBench::Median(counter) / ShopBench::Median(bare));

    DbConnection db(Params(database));
    TDmBasicEcf ecf(db);
    std::vector<double> module, plain;
    // Raised before each use and shared by both sides, so no key is inserted twice. By default the
    // warm-up takes 1001 and 1002 and the rounds take 1003 to 1072.
    int posId = 1000;
    moduleSale(ecf, ++posId);
    plainSale(db, ++posId);
    for (int r = 0; r < rounds * 5; ++r) {
        module.push_back(moduleSale(ecf, ++posId));
        plain.push_back(plainSale(db, ++posId));
    }
    std::printf("30-item sale through TDmBasicEcf: %.2f ms, plain prepared inserts %.2f ms, ratio %.2f\n",
                ShopBench::Median(module), ShopBench::Median(plain), ShopBench::Median(module) / ShopBench::Median(plain));
    return 0;
}
