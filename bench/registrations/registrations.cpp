// bench_registrations: the registration framework on a shop database brought to the
// current schema and filled with a shop's volumes (5,570 cities, 10,000 NCM rows,
// 2,000 carriers). Each operation of the carrier registration is timed against the
// bare statements it needs, sent through the data layer with prepared statements:
//   - opening the registration with its lookups: a new empty record (the query with
//     the key 0, on Novo) and the city typed into it looked up (on Enter), each
//     statement on its own as the two moments need;
//   - loading a carrier by its code;
//   - saving an edited carrier: the city's recheck and the server date read in one
//     transaction, the update in its own (one carrier edited again and again).
// Then the NCM search of the lookup dialog's kind over the 10,000 rows. Prints the
// best of five rounds of 200 operations, per operation, the two sides taking turns,
// and the ratios (aim: at most 1.5; the search under 50 ms).
//     build/bench/bench_registrations
#include "bench/support/ShopBenchDatabase.h"
#include "bench/support/TurnTiming.h"
#include "registrations/RegistrationModule.h"
#include "registrations/TDmBasic.h"
#include "registrations/TransportRegistrations.h"

#include "core/search/SearchKinds.h"
#include "core/search/SearchSession.h"
#include "core/search/SearchStatement.h"
#include "core/sql/SqlConnections.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/SqlQuery.h"
#include "platform/db/DbConnection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

using TurnTiming::Compare;
using TurnTiming::Timing;

constexpr int Cities = 5570;
constexpr int NcmRows = 10000;
constexpr int Carriers = 2000;
constexpr int Rounds = 5;
constexpr int Operations = 200;

void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

QString prepareDatabase(const QString& home)
{
    const QString path = CreateShopBenchDatabase(home, QStringLiteral("cadastros.fdb"));
    DbConnection db(DbConnectionParams{path, QStringLiteral("SYSDBA")});
    const QStringList states{QStringLiteral("SP"), QStringLiteral("MG"), QStringLiteral("RJ"), QStringLiteral("PR"), QStringLiteral("BA")};
    DbTransaction tx = db.begin();
    DbStatement city = db.prepare(QStringLiteral(
        "INSERT INTO CITY (CIT_ID, CIT_NAME, CIT_UF, CIT_IBGE, CIT_RECFED, CIT_IDUF, CIT_CODPAIS, CIT_NAMEPAIS) "
        "VALUES (:ID, :NAME, :UF, :IBGE, :ID, 35, 1058, 'BRASIL')"));
    for (int i = 1; i <= Cities; ++i)
        city.execute(tx, QVariantMap{{QStringLiteral("ID"), i},
                                     {QStringLiteral("NAME"), QStringLiteral("MUNICIPIO %1").arg(i)},
                                     {QStringLiteral("UF"), states[i % states.size()]},
                                     {QStringLiteral("IBGE"), 3500000 + i}});
    DbStatement ncm = db.prepare(QStringLiteral(
        "INSERT INTO TRIBUTEXPRODUCT (TBT_ID, TBT_DESC, TBT_NCM, TBT_ALQTA, TBT_PISENT, TBT_COFENT, TBT_STATUS) "
        "VALUES (:ID, :DESCR, :NCM, 13.45, 1.65, 7.60, 'A')"));
    for (int i = 1; i <= NcmRows; ++i)
        ncm.execute(tx, QVariantMap{{QStringLiteral("ID"), i},
                                    {QStringLiteral("DESCR"), QStringLiteral("MERCADORIA DA POSICAO %1").arg(i)},
                                    {QStringLiteral("NCM"), QStringLiteral("%1").arg(1012100 + i * 7919 % 96000000, 8, 10, QLatin1Char('0'))}});
    DbStatement carrier = db.prepare(QStringLiteral(
        "INSERT INTO TRANSPORT (TPR_ID, TPR_NAME, TPR_ADDRESS, TPR_NUMBER, TPR_NEIGHBOR, TPR_CEP, TPR_DOC, TPR_TYPE, CIT_ID, "
        "TPR_TELEPHONE1, TPR_CONTACT) VALUES (:ID, :NAME, 'RUA DAS FLORES', '100', 'CENTRO', '01001000', '', '0', :CITY, "
        "'1133334444', 'PLANTAO')"));
    for (int i = 1; i <= Carriers; ++i)
        carrier.execute(tx, QVariantMap{{QStringLiteral("ID"), i},
                                        {QStringLiteral("NAME"), QStringLiteral("TRANSPORTADORA %1").arg(i)},
                                        {QStringLiteral("CITY"), 1 + i * 13 % Cities}});
    tx.commit();
    db.execute(QStringLiteral("INSERT INTO SEQUENCES (SEQ_NAME, SEQ_VALUE, SEQ_STATUS) VALUES ('TPR_ID', :V, 'A')"),
               {{QStringLiteral("V"), Carriers}});
    return path;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        fail("no scratch folder");
    qputenv("TIVRA_HOME", QFile::encodeName(home.path()));
    QCoreApplication app(argc, argv);
    StartBenchEngine(home.path());
    const QString path = prepareDatabase(home.path());
    ConnectBenchShop(path);
    DbConnection& db = SqlConection();
    TDmBasic basic(db);
    const QString carrierSql = basic.sqqTransport->SQL();

    // Bare statements, prepared once, as the best hand-written code would send them.
    DbStatement bareRecord = db.prepare(carrierSql);
    DbStatement bareCity = db.prepare(QStringLiteral("SELECT FIRST 1 CIT_NAME, CIT_UF FROM CITY WHERE CIT_ID = :CODE"));
    DbStatement bareDate = db.prepare(QStringLiteral("SELECT CURRENT_DATE FROM RDB$DATABASE"));
    DbStatement bareUpdate = db.prepare(QStringLiteral("UPDATE TRANSPORT SET TPR_CONTACT = :C WHERE TPR_ID = :ID"));
    auto readAll = [](DbCursor cursor) {
        int n = 0;
        while (cursor.next())
            ++n;
        return n;
    };

    // Opening: an empty record (Novo) and one city looked up (Enter in its field), two
    // moments of the user's, each statement on its own.
    const Timing open = Compare(Rounds, Operations,
        [&](int i) {
            RegistrationModule m(TransportRegistration(basic));
            m.StartInsert();
            if (!m.CheckLookup(QStringLiteral("CIT_ID"), QString::number(1 + i % Cities)).ok())
                fail("city not found");
        },
        [&](int i) {
            bareRecord.query(QVariantMap{{QStringLiteral("TPR_ID"), 0}});
            bareCity.query(QVariantMap{{QStringLiteral("CODE"), 1 + i % Cities}});
        });

    // Loading by code, on one open module.
    RegistrationModule module(TransportRegistration(basic));
    const Timing load = Compare(Rounds, Operations,
        [&](int i) {
            if (!module.LoadByCode(QString::number(1 + i % Carriers)).ok())
                fail("carrier not found");
        },
        [&](int i) {
            DbTransaction tx = db.begin();
            readAll(bareRecord.open(tx, QVariantMap{{QStringLiteral("TPR_ID"), 1 + i % Carriers}}));
            tx.commit();
        });

    // Saving an edited record, again and again: carrier 1 through the registration,
    // carrier 2 by hand (the registration's update compares the carrier's texts, so
    // the two must not edit the same row).
    if (!module.LoadByCode(QStringLiteral("1")).ok())
        fail("carrier not loaded");
    const int city = module.Field(QStringLiteral("CIT_ID"))->asInteger();
    int edits = 0;
    const Timing save = Compare(Rounds, Operations,
        [&](int) {
            if (!module.StartEdit())
                fail("carrier not loaded");
            module.SetValue(QStringLiteral("TPR_CONTACT"), QStringLiteral("F%1").arg(++edits));
            const RegistrationResult r = module.Save();
            if (!r.ok())
                fail(qPrintable(r.text()));
        },
        [&](int) {
            DbTransaction tx = db.begin();
            readAll(bareCity.open(tx, QVariantMap{{QStringLiteral("CODE"), city}}));
            readAll(bareDate.open(tx, QVariantMap{}));
            tx.commit();
            DbTransaction write = db.begin();
            bareUpdate.execute(write, QVariantMap{{QStringLiteral("C"), QStringLiteral("B%1").arg(++edits)}, {QStringLiteral("ID"), 2}});
            write.commit();
        });

    // The NCM search of the dialog's kind, over every row: by a typed code prefix.
    SearchSession search(db);
    search.SetSearchKind(skTributeProduct);
    int found = 0;
    double bestSearch = 1e18;
    for (int i = 0; i < Rounds; ++i) {
        QElapsedTimer t;
        t.start();
        if (!search.Search({0, QStringLiteral("0101"), {}, {}}))
            fail("search failed");
        bestSearch = std::min(bestSearch, double(t.nsecsElapsed()) / 1e6);
        found = search.CdsSearch()->RecordCount();
    }
    double bestAll = 1e18;
    int all = 0;
    for (int i = 0; i < Rounds; ++i) {
        QElapsedTimer t;
        t.start();
        if (!search.Search({1, QString(), {}, {}}))
            fail("search failed");
        bestAll = std::min(bestAll, double(t.nsecsElapsed()) / 1e6);
        all = search.CdsSearch()->RecordCount();
    }

    // The same statement fetched bare, for what listing every row costs by itself.
    const SearchStatement every = BuildSearchStatement(*FindSearchKind(skTributeProduct), {1, QString(), {}, {}}, {});
    DbStatement bareEvery = db.prepare(every.sql);
    double bestBare = 1e18;
    for (int i = 0; i < Rounds; ++i) {
        QElapsedTimer t;
        t.start();
        bareEvery.query(every.params);
        bestBare = std::min(bestBare, double(t.nsecsElapsed()) / 1e6);
    }

    std::printf("cities %d, NCM rows %d, carriers %d\n", Cities, NcmRows, Carriers);
    for (const auto& [what, t] : {std::pair{"open the carrier registration with its lookup:", open},
                                  {"load a carrier by code:                       ", load},
                                  {"save an edited carrier:                       ", save}})
        std::printf("%s %7.3f ms, bare %7.3f ms: %.2f x (aim <= 1.5)\n", what, t.framework, t.bare, t.framework / t.bare);
    std::printf("NCM search by code prefix (%d rows):           %7.1f ms (aim < 50)\n", found, bestSearch);
    std::printf("NCM search, every row (%d rows):            %7.1f ms, bare fetch %.1f ms: %.2f x\n", all, bestAll, bestBare,
                bestAll / bestBare);
    db.close();
    return 0;
}
