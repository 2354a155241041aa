// A 30-item counter sale emitted as a CF-e, on a shop database the schema library
// upgraded and the emulated SAT unit:
// - TransmitSale: the sale read with its items and payments, the CF-e filled, sent
//   through the SAT layer, the sale and its XML row stored, the extract printed to
//   the receipt printer's capture port;
// - beside it the bare work: the same sale data passed straight to the unit's
//   EnviarDadosVenda and plain prepared statements writing the same rows (the sale's
//   document columns and the XML row) in one transaction.
// The sale rows are written before each clock starts, on both sides. The pair runs
// in alternating rounds so that other work on the machine weighs on both alike.
// Prints the figures and the ratio (aim: at most 1.5); asserts nothing.
//     build/bench/bench_pos_emission [rounds]

#include "bench/support/CounterShopBench.h"
#include "bench/support/ShopBench.h"
#include "core/conexao/SecretProtection.h"
#include "core/system/SystemInfo.h"
#include "platform/base/FirebirdEnv.h"
#include "platform/base/IniFile.h"
#include "platform/base/ProgramDir.h"
#include "platform/devices/PrinterCapture.h"
#include "platform/devices/sat/CfeXml.h"
#include "platform/devices/sat/SatFunctions.h"
#include "platform/devices/sat/testsupport/SatEmulatorControl.h"
#include "pos/CfeEmission.h"
#include "pos/CounterStartup.h"
#include "pos/DeviceActivation.h"
#include "pos/SaleEmission.h"
#include "pos/SoftwareHouseSettings.h"
#include "pos/TDmBasicEcf.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

using ShopBench::Cents;
using ShopBench::Params;

constexpr int kItems = 30;


// The completed sale as the payment step leaves it, outside the clocks.
void writeSale(DbConnection& db, int posId)
{
    DbTransaction tx = db.begin();
    db.prepare(QStringLiteral("INSERT INTO POINTSALE (POS_ID, PST_ID, COP_ID, PEO_ID, UPS_ID, SYS_DATE, POS_STATUS, "
                              "POS_VALUETOTGERAL, POS_VALUEDISCOUNT, POS_EXPORTED) "
                              "VALUES (:POS, 1, 1, 888888, 5, CURRENT_DATE, 'C', :T, 0, 'N')"))
        .execute(tx, QVariantMap{{"POS", posId}, {"T", QVariant::fromValue(Cents(kItems * 1000))}});
    DbStatement item = db.prepare(QStringLiteral(
        "INSERT INTO ITEMPOINTSALE (IPT_ID, POS_ID, PST_ID, IPS_ID, PRD_ID, IPS_QUANTIDY, IPS_VALUEUNIT, "
        "IPS_VALUEDISCOUNT, IPS_VALUETOT, IPS_CANCEL, IPS_EMBSALE, IPS_ST) "
        "VALUES (:IPT, :POS, 1, :IPS, :PRD, 1, :V, 0, :V, 'N', 'UN', 'T18')"));
    for (int k = 1; k <= kItems; ++k)
        item.execute(tx, QVariantMap{{"IPT", posId * 100 + k}, {"POS", posId}, {"IPS", k}, {"PRD", k},
                                     {"V", QVariant::fromValue(Cents(1000))}});
    DbStatement pay = db.prepare(QStringLiteral(
        "INSERT INTO POINTSALEXPAYMENT (PSP_ID, PAY_ID, POS_ID, PST_ID, PSP_VALUEBUY) VALUES (:PSP, :PAY, :POS, 1, :V)"));
    for (int p = 0; p < 2; ++p)
        pay.execute(tx, QVariantMap{{"PSP", posId * 10 + p}, {"PAY", p == 0 ? 1 : 3}, {"POS", posId},
                                    {"V", QVariant::fromValue(Cents(kItems * 500))}});
    tx.commit();
}

double transmitted(SaleEmission& emission, int posId)
{
    QElapsedTimer clock;
    clock.start();
    const SaleEmissionReport r = emission.TransmitSale({.kind = u'S', .posId = posId});
    const double elapsed = double(clock.nsecsElapsed()) / 1e6;
    if (r.end != EmissionEnd::Emitted) {
        std::fprintf(stderr, "the sale was not emitted: %s\n",
                     r.boxes.isEmpty() ? "" : r.boxes.first().text().toLocal8Bit().constData());
        std::exit(1);
    }
    PrinterCapture::take(QStringLiteral("bench"));
    return elapsed;
}

double bare(DbConnection& db, SatEnviarDadosVendaFn send, const QByteArray& sale, int session, int posId)
{
    static const QByteArray code(SatEmulatorControl::kActivationCode);
    QElapsedTimer clock;
    clock.start();
    const QByteArray answer(send(session, code.constData(), sale.constData()));
    const QList<QByteArray> fields = answer.split('|');
    if (fields.size() < 9 || fields[1] != "06000") {
        std::fprintf(stderr, "the unit refused the bare call: %s\n", answer.left(200).constData());
        std::exit(1);
    }
    DbTransaction tx = db.begin();
    db.prepare(QStringLiteral("UPDATE POINTSALE SET POS_SESSION = :S, POS_KEYACCESS = :K, POS_NUMBER = :N, POS_COO = :N, "
                              "POS_CCF = :N, POS_NUMBERSERECF = '900000001', POS_BOX = 1, POS_TYPEEQPT = 'S', "
                              "POS_MFEMODEEMISSION = 'NORMAL' WHERE POS_ID = :POS AND PST_ID = 1"))
        .execute(tx, QVariantMap{{"S", session}, {"K", QString::fromLatin1(fields[8])}, {"N", session % 999999}, {"POS", posId}});
    db.prepare(QStringLiteral("INSERT INTO POINTSALEXML (PSL_ID, POS_ID, PST_ID, PSL_XML, PSL_STATUS, PSL_TYPE, SYS_DATE, "
                              "PSL_EXPORTED) VALUES (:PSL, :POS, 1, :X, 'A', 'R', CURRENT_TIMESTAMP, 'N')"))
        .execute(tx, QVariantMap{{"PSL", posId}, {"POS", posId}, {"X", QByteArray::fromBase64(fields[6])}});
    db.prepare(QStringLiteral("UPDATE POINTSALE SET POS_EXPORTED = 'N' WHERE POS_ID = :POS AND PST_ID = 1"))
        .execute(tx, QVariantMap{{"POS", posId}});
    tx.commit();
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("TIVRA_HOME", QFile::encodeName(home.path()));
    QCoreApplication app(argc, argv);
    EnsureEmbeddedFirebird();
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 40;

    const QString database = home.path() + QStringLiteral("/shop.fdb");
    ShopBench::CreateSchemaDatabase(database, ForcedWrites::Off);
    {
        DbConnection db(Params(database));
        ShopBench::SeedCounterShop(db, kItems);
    }
    IniFile(ProgramFile(QStringLiteral("Zafiranta.ini")))
        .writeString(QStringLiteral("SAT"), QStringLiteral("CNPJSOFTWAREHOUSE"),
                     QLatin1String(SatEmulatorControl::kSoftwareHouseCnpj));
    SatEmulatorControl sat(home.path() + QStringLiteral("/sat"));
    sat.reset(false);

    DbConnection db(Params(database));
    TDmBasicEcf ecf(db);
    if (!ecf.LoadTerminal(GetVolumeSerial()).ok()) {
        std::fprintf(stderr, "no terminal row\n");
        return 1;
    }
    const Outcome active = ActivateSat(ecf.Devices.AcbrSat, SatActivationFromTerminal(ecf.TerminalRow(), SoftwareHouseSettings::fromIni()));
    if (!active.ok()) {
        std::fprintf(stderr, "%s\n", active.text().toLocal8Bit().constData());
        return 1;
    }
    SaleEmission emission(ecf);

    // The sale data the routine sends, for the bare side.
    int posId = 1000;
    writeSale(db, ++posId);
    transmitted(emission, posId);
    ecf.OpenSale(posId, 1, 1);
    const QByteArray sale = WriteCfeSaleXml(FillCfeSale(emission).sale);

    void* handle = dlopen(SatEmulatorControl::libraryPath().toLocal8Bit().constData(), RTLD_NOW);
    auto send = reinterpret_cast<SatEnviarDadosVendaFn>(dlsym(handle, "EnviarDadosVenda"));
    int session = 500000;
    writeSale(db, ++posId);
    bare(db, send, sale, ++session, posId);

    std::vector<double> routine, plain;
    for (int r = 0; r < rounds; ++r) {
        writeSale(db, ++posId);
        routine.push_back(transmitted(emission, posId));
        writeSale(db, ++posId);
        plain.push_back(bare(db, send, sale, ++session, posId));
    }
    dlclose(handle);
    const double a = ShopBench::Median(routine), b = ShopBench::Median(plain);
    std::printf("30-item sale emitted by TransmitSale on the emulated SAT (fill, send, store, extract): %.2f ms\n", a);
    std::printf("bare unit call with the same sale data and plain statements of its rows:             %.2f ms\n", b);
    std::printf("ratio %.2f (aim <= 1.5)\n", a / b);
    return 0;
}
