// bench_customers: the customer registration on a shop database brought to the
// current schema with 100,000 generated customers, each with a delivery address,
// every tenth with a commercial reference and an access entry. Timed against the bare
// statements the same moments need, sent through the data layer with prepared
// statements in one read transaction, every row read:
//   - loading a customer by its code with its nested lists (what the customer window
//     shows: the record, access list, references, delivery addresses, credit statement
//     and credit rows);
//   - the credit statement of one customer holding 5,000 movements: the customer
//     loaded again (as after a saved credit) and its balance summed.
// Prints the best of five rounds, per operation, the two sides taking turns, and the
// ratios (aim: at most 1.5).
//     build/bench/bench_customers
#include "bench/support/ShopBenchDatabase.h"
#include "bench/support/TurnTiming.h"
#include "registrations/CustomerCredit.h"
#include "registrations/TDmBasic.h"
#include "registrations/TDmPeople.h"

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
#include <vector>

namespace {

using TurnTiming::Compare;
using TurnTiming::Timing;

constexpr int Customers = 100000;
constexpr int Movements = 5000;
constexpr int CreditCustomer = 7;
constexpr int Rounds = 5;
constexpr int Loads = 200;
constexpr int Statements = 20;

void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

void exec(DbConnection& db, const char* sql)
{
    db.execute(QString::fromLatin1(sql));
}

QString prepareDatabase(const QString& home)
{
    const QString path = CreateShopBenchDatabase(home, QStringLiteral("clientes.fdb"));
    DbConnection db(DbConnectionParams{path, QStringLiteral("SYSDBA")});
    exec(db, "INSERT INTO CITY (CIT_ID, CIT_NAME, CIT_UF, CIT_IBGE, CIT_RECFED) VALUES (1, 'SAO PAULO', 'SP', 3550308, 7107)");
    exec(db, "INSERT INTO SALESMAN (SLM_ID, SLM_NAME, CIT_ID, SLM_STATUS) VALUES (1, 'JOAO', 1, 'A')");
    exec(db, "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_QTDEPARCEL, PAY_INTBILLET) VALUES (1, 'DINHEIRO', 1, 0)");
    DbTransaction tx = db.begin();
    DbStatement customer = db.prepare(QStringLiteral(
        "INSERT INTO PEOPLE (PEO_ID, PEO_TYPESIT, PEO_TYPE, PEO_NAME, PEO_ADDRESS, PEO_NUMBER, PEO_NEIGHBOR, PEO_CEP, CIT_ID, "
        "PEO_DOC, PEO_INSESTADUAL, PEO_TELEPHONE1, PEO_EMAIL, PEO_LIMITCREDIT, SLM_ID, PAY_ID, PEO_STATUS, SYS_DATE) "
        "VALUES (:ID, 'C', 0, :NAME, 'RUA DAS FLORES', '100', 'CENTRO', '01001000', 1, :DOC, '123456', '1133334444', "
        "'cliente@loja.com', 500, 1, 1, 'A', CURRENT_DATE)"));
    for (int i = 1; i <= Customers; ++i)
        customer.execute(tx, QVariantMap{{QStringLiteral("ID"), i},
                                         {QStringLiteral("NAME"), QStringLiteral("CLIENTE %1").arg(i)},
                                         {QStringLiteral("DOC"), QStringLiteral("%1").arg(i, 11, 10, QLatin1Char('0'))}});
    tx.commit();
    exec(db, "INSERT INTO PEOPLEDELIVERY (PPD_ID, PEO_ID, PPD_ADDRESS, PPD_NUMBER, PPD_NEIGHBOR, PPD_CEP, CIT_ID) "
             "SELECT PEO_ID, PEO_ID, PEO_ADDRESS, PEO_NUMBER, PEO_NEIGHBOR, PEO_CEP, CIT_ID FROM PEOPLE");
    exec(db, "INSERT INTO PEOPLEREFERENCE (PER_ID, PEO_ID, PER_DESC, PER_CONTACT, PER_TELEPHONE, CIT_ID) "
             "SELECT PEO_ID, PEO_ID, 'LOJA VIZINHA', 'ZE', '1133334444', 1 FROM PEOPLE WHERE MOD(PEO_ID, 10) = 0");
    exec(db, "INSERT INTO PEOPLEACCESS (PPA_ID, PEO_ID, PPA_ACESS, PPA_IP, PPA_USER, PPA_PASSWORD) "
             "SELECT PEO_ID, PEO_ID, 'VNC', '10.0.0.1', 'SUPORTE', 'X' FROM PEOPLE WHERE MOD(PEO_ID, 10) = 0");
    DbTransaction moves = db.begin();
    DbStatement movement = db.prepare(QStringLiteral(
        "INSERT INTO ORDEREXTRACT (ODX_ID, PEO_ID, SYS_DATE, ODX_STATUS, ODX_VALUETOTGERAL, PAY_ID) "
        "VALUES (:ID, :PEO, DATE '2026-01-01' + MOD(:ID, 300), 'A', :V, 1)"));
    for (int i = 1; i <= Movements; ++i)
        movement.execute(moves, QVariantMap{{QStringLiteral("ID"), i},
                                            {QStringLiteral("PEO"), CreditCustomer},
                                            {QStringLiteral("V"), i % 3 == 0 ? -10 : 25}});
    moves.commit();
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
    TDmPeople people(basic);

    // The bare side: the record's statement and each nested list's, prepared once.
    std::vector<DbStatement> bare;
    for (SqlQuery* q : {basic.sqqPeople, basic.sqqAcesso, basic.sqqPeopleReference, basic.sqqPeopleDelivery, basic.sqqPeopleCredit,
                        basic.sqqAddCreditPeople})
        bare.push_back(db.prepare(q->SQL()));
    auto bareLoad = [&](int customer, bool sum) {
        Money total;
        DbTransaction tx = db.begin();
        for (std::size_t s = 0; s < bare.size(); ++s) {
            DbCursor rows = bare[s].open(tx, QVariantMap{{QStringLiteral("PEO_ID"), customer}});
            QList<QVariant> row(rows.columnCount());
            while (rows.next()) {
                rows.readRow(row.data());
                // The statement's "Valor" is its seventh column.
                if (sum && s == 4)
                    total += row[6].value<Money>();
            }
        }
        tx.commit();
        return total;
    };

    const Timing load = Compare(
        Rounds, Loads,
        [&](int i) {
            if (!people.LoadByCode(QString::number(1 + i * 7919 % Customers)).ok())
                fail("customer not found");
        },
        [&](int i) { bareLoad(1 + i * 7919 % Customers, false); });

    Money shown, counted;
    const Timing statement = Compare(
        Rounds, Statements,
        [&](int) {
            if (!people.LoadByCode(QString::number(CreditCustomer)).ok())
                fail("customer not found");
            shown = CreditStatementBalance(*basic.cdsPeopleCredit);
        },
        [&](int) { counted = bareLoad(CreditCustomer, true); });
    if (shown != counted || basic.cdsPeopleCredit->RecordCount() != Movements)
        fail("the two sides disagree on the statement");

    std::printf("customers %d, movements of the statement's customer %d (balance %s)\n", Customers, Movements,
                qPrintable(shown.toPlain(2)));
    for (const auto& [what, t] : {std::pair{"load a customer with its nested lists:", load},
                                  {"credit statement of 5,000 movements:  ", statement}})
        std::printf("%s %8.3f ms, bare %8.3f ms: %.2f x (aim <= 1.5)\n", what, t.framework, t.bare, t.framework / t.bare);
    db.close();
    return 0;
}
