// The last unit of a product sold by several counters at the same moment: separate
// processes of this program, each on its own attachment, save an order or a pre-sale
// of the one unit left. Each passes the stock check before its save. A save that wrote
// a stock debit waits at its commit, at a gate the parent holds (triggers of the
// test's own), so that every check inside the saves has run before any of them
// commits. Only one sale may go through; the others are refused with the stock
// message.
//
// A child is this program run again with STOCK_RACE_DB set: its only test then keys
// and saves one sale and prints its outcome; otherwise it skips.

#include "sales/presale/tests/PreSaleFixture.h"

#include "core/sql/Sequences.h"
#include "platform/testsupport/ScratchDbParams.h"
#include "platform/testsupport/TestEnv.h"
#include "sales/OrderKeyFields.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <vector>

using namespace presaletest;

namespace {

const char* const kOutcomeMark = "STOCK-RACE-OUTCOME ";

// One sales order of a unit of rice, keyed as the order window keys it.
Outcome postOrder(TDmOrderSale& dm, const std::function<void()>& ready)
{
    dm.OpenOrder(-1, 0);
    ClientDataSet* o = dm.cdsOrderSale;
    o->Append();
    const auto f = [o](const char* n) { return o->FieldByName(QString::fromLatin1(n)); };
    const QDate today = QDate::currentDate();
    f("ODS_DATE")->setAsDate(today);
    f("ODS_DATEDELIVERY")->setAsDate(today);
    f("ODS_ID")->setAsInteger(99999);
    f("ODS_STATUS")->setAsString(QStringLiteral("O"));
    f("ODS_VALUEDISCOUNT")->setAsMoney(Money());
    f("ODS_VALUEDESP")->setAsMoney(Money());
    f("USU_ID")->setAsInteger(1);
    f("COP_ID")->setAsInteger(kCompany);
    const std::pair<const char*, std::pair<int, OrderKey>> keys[] = {
        {"COP_ID", {kCompany, OrderKey::Company}},        {"TPT_ID", {kOrderType, OrderKey::TypeOperation}},
        {"PEO_ID", {kAna, OrderKey::Customer}},           {"PAY_ID", {kCash, OrderKey::Payment}},
        {"SLM_ID", {kSalesman, OrderKey::Salesman}},
    };
    for (const auto& [field, key] : keys) {
        f(field)->setAsInteger(key.first);
        if (const Outcome found = LoadOrderKeyField(dm, key.second); !found.ok())
            return found;
    }
    ClientDataSet* items = dm.cdsItemOrderSale;
    items->Append();
    for (const char* n : {"IOS_QUANTIDY", "IOS_VALUEUNIT", "IOS_VALUEDISCOUNT", "IOS_VALUETOT", "IOS_VALUEACRESCIMO"})
        items->FieldByName(QString::fromLatin1(n))->setAsMoney(Money());
    items->FieldByName(QStringLiteral("PRD_ID"))->setAsInteger(kRice);
    OrderItemEntry entry(dm);
    if (const Outcome entered = entry.ProductEntered(); !entered.ok())
        return entered;
    if (const Outcome saved = entry.SaveItem(); !saved.ok())
        return saved;
    ready();
    OrderFormState form;
    form.userId = 1;
    return OrderPosting(dm).Post(PostingInput{}, form);
}

// One pre-sale of a unit of rice, scanned and paid in cash as the counter does.
Outcome postPreSale(TDmOrderSale& dm, DbConnection& db, const std::function<void()>& ready)
{
    TDmOrderBuy buy(db);
    PreSaleCounter counter(dm, buy, {2, QStringLiteral("JOSE")});
    if (const Outcome started = counter.NewPreSale(); !started.ok())
        return started;
    if (const OutcomeWith<PreSaleEntry> scanned = counter.EnterCode(QStringLiteral("7891000100103")); !scanned.value.posted)
        return scanned.ok() ? Outcome::Failure(QStringLiteral("not posted")) : static_cast<const Outcome&>(scanned);
    PreSalePosting posting(counter);
    const OutcomeWith<PreSaleCheckout> checkout = posting.Prepare();
    if (!checkout.ok())
        return checkout;
    PreSalePayment payment(dm);
    payment.SaleTotal = checkout.value.saleTotal;
    payment.Show();
    payment.PaymentCode = QString::number(kCash);
    if (const OutcomeWith<bool> paid = payment.Post(); !paid.value)
        return paid.ok() ? Outcome::Failure(QStringLiteral("not paid")) : static_cast<const Outcome&>(paid);
    ready();
    return posting.Complete(&payment);
}

TEST(StockRaceChild, savesOneSaleOfTheLastUnit)
{
    const QString path = qEnvironmentVariable("STOCK_RACE_DB");
    if (path.isEmpty())
        GTEST_SKIP() << "run by StockRace only";
    const QString kind = qEnvironmentVariable("STOCK_RACE_KIND");
    const QString readyFile = qEnvironmentVariable("STOCK_RACE_READY");
    DbConnection db(ScratchDbParams(path));
    // This attachment's commits wait at its own row of the gate.
    db.queryValue(QStringLiteral("SELECT RDB$SET_CONTEXT('USER_SESSION', 'RACE_GATE', :N) FROM RDB$DATABASE"),
                  {{QStringLiteral("N"), qEnvironmentVariable("STOCK_RACE_GATE")}});
    TDmOrderSale dm(db);
    const auto ready = [&readyFile] {
        QFile mark(readyFile);
        ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
    };
    const Outcome r = kind == QLatin1String("order") ? postOrder(dm, ready) : postPreSale(dm, db, ready);
    std::cout << kOutcomeMark << int(r.kind) << ' ' << r.text().toStdString() << std::endl;
}

struct RaceCase {
    const char* name;
    std::vector<const char*> sales; // "order" or "presale", one process each
};

void PrintTo(const RaceCase& c, std::ostream* os)
{
    *os << c.name;
}

class StockRace : public PreSaleFixture, public ::testing::WithParamInterface<RaceCase> {};

TEST_P(StockRace, theLastUnitIsSoldOnce)
{
    const RaceCase& c = GetParam();
    // Rice: 10 in stock, 9 of them taken by another sale.
    exec(QStringLiteral("INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, PRS_QTDE, PRS_STATUS, PRS_DC, COP_ID) "
                        "VALUES (1003, 1, -9, 'A', 'D', 1)"));
    // The keys' rows exist beforehand: a missing one is made under a reservation of
    // the whole table, which a child holding the ledger's key would keep waiting.
    for (const char* key : {"ODS_ID", "IOS_ID", "ACR_ID", "PRS_ID", "OSP_ID"})
        ASSERT_GT(NextSequence(db, QString::fromLatin1(key)), 0) << key;
    // The gate: the commit of a child's transaction that wrote a stock debit waits, in
    // a transaction of its own, for the child's row of RACEGATE, which the parent holds
    // until every child is at it or at its check; then they all go on together.
    exec(QStringLiteral("CREATE TABLE RACEGATE (ID INTEGER NOT NULL, N INTEGER)"));
    exec(QStringLiteral("CREATE TRIGGER RACEGATE_DEBIT FOR PRODUCTXSTOCK AFTER INSERT AS\n"
                        "DECLARE VARIABLE SET_ INTEGER;\n"
                        "BEGIN\n"
                        "  IF (RDB$GET_CONTEXT('USER_SESSION', 'RACE_GATE') IS NOT NULL) THEN\n"
                        "    SET_ = RDB$SET_CONTEXT('USER_TRANSACTION', 'RACE_DEBIT', '1');\n"
                        "END"));
    exec(QStringLiteral("CREATE TRIGGER RACEGATE_COMMIT ON TRANSACTION COMMIT AS\n"
                        "BEGIN\n"
                        "  IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'RACE_DEBIT') IS NOT NULL) THEN\n"
                        "    IN AUTONOMOUS TRANSACTION DO\n"
                        "      UPDATE RACEGATE SET N = 1 WHERE ID = RDB$GET_CONTEXT('USER_SESSION', 'RACE_GATE');\n"
                        "END"));
    for (size_t n = 0; n < c.sales.size(); ++n)
        exec(QStringLiteral("INSERT INTO RACEGATE (ID, N) VALUES (:ID, 0)"), {{QStringLiteral("ID"), int(n)}});
    const QString marks = TestEnv::newDir(QStringLiteral("stock-race"));
    DbConnection holder(ScratchDbParams(path));
    DbTransaction held = holder.begin();
    held.execute(QStringLiteral("UPDATE RACEGATE SET N = 2"));

    std::vector<std::unique_ptr<QProcess>> children;
    for (size_t n = 0; n < c.sales.size(); ++n) {
        auto child = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("STOCK_RACE_DB"), path);
        env.insert(QStringLiteral("STOCK_RACE_KIND"), QString::fromLatin1(c.sales[n]));
        env.insert(QStringLiteral("STOCK_RACE_READY"), QStringLiteral("%1/ready-%2").arg(marks).arg(n));
        env.insert(QStringLiteral("STOCK_RACE_GATE"), QString::number(n));
        child->setProcessEnvironment(env);
        child->setProcessChannelMode(QProcess::MergedChannels);
        child->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=StockRaceChild.*")});
        ASSERT_TRUE(child->waitForStarted(10000));
        children.push_back(std::move(child));
    }
    QElapsedTimer waited;
    waited.start();
    while (QDir(marks).entryList(QDir::Files).size() < qsizetype(c.sales.size()) && waited.elapsed() < 60000)
        QThread::msleep(20);
    EXPECT_EQ(QDir(marks).entryList(QDir::Files).size(), qsizetype(c.sales.size())) << "not every sale got to its save";
    QThread::msleep(1500); // each one on into its save, to the gate or its check
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ORDERSALE")), 0) << "a sale went past the gate";
    held.rollback();

    int saved = 0;
    QStringList refusals;
    for (auto& child : children) {
        ASSERT_TRUE(child->waitForFinished(90000));
        const QString out = QString::fromUtf8(child->readAll());
        const qsizetype at = out.indexOf(QLatin1String(kOutcomeMark));
        ASSERT_GE(at, 0) << out.toStdString();
        const QString outcome = out.mid(at + qsizetype(strlen(kOutcomeMark))).section(QLatin1Char('\n'), 0, 0);
        if (outcome.startsWith(QString::number(int(Outcome::Done))))
            ++saved;
        else
            refusals << outcome;
    }
    EXPECT_EQ(saved, 1) << refusals.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(refusals.size(), qsizetype(c.sales.size()) - 1);
    for (const QString& r : refusals)
        EXPECT_EQ(r, QStringLiteral("%1 Quantidade do Produto [ ARROZ TIPO 1 5KG ] é maior que o existente no Estoque !")
                         .arg(int(Outcome::Refused)));
    EXPECT_EQ(money(value(QStringLiteral("SELECT SUM(PRS_QTDE) FROM PRODUCTXSTOCK WHERE PRD_ID = 1 AND PRS_STATUS = 'A'"))),
              Money());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ORDERSALE")), 1);
}

INSTANTIATE_TEST_SUITE_P(Sales, StockRace,
    ::testing::Values(RaceCase{"orders", {"order", "order", "order", "order"}},
                      RaceCase{"preSales", {"presale", "presale", "presale", "presale"}},
                      RaceCase{"ordersAndPreSalesTogether", {"order", "presale", "order", "presale"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
