/*
 * Checks the point of sale's records and rules, the stored ones against a scratch copy of a shop
 * database. Plain tests run tables of cases through status transitions, start-up parameters and
 * receipt alignment. The PosRecords fixture puts a TDmBasicEcf on an open connection; sales are
 * either keyed into that module's datasets and written by ApplySale, or inserted straight into the
 * tables by InsertSale. Stored results are read back with SQL over the same connection. Later
 * steps in a test build on rows left by earlier ones, so their order matters.
 */
#include "pos/CashClosing.h"
#include "pos/CounterStartup.h"
#include "pos/PosRoutines.h"
#include "pos/SaleStates.h"
#include "pos/TDmBasicEcf.h"
#include "pos/testsupport/PosFixture.h"

#include "core/base/Config.h"
#include "core/conexao/SecretProtection.h"
#include "core/sql/Sequences.h"
#include "core/system/SystemInfo.h"
#include "platform/testsupport/QtTestPrinters.h"
#include "platform/testsupport/ScratchDbParams.h"

#include <gtest/gtest.h>

#include <memory>

using namespace postest;

namespace {

// The module works on `db` for as long as it exists, so the connection has to be open before the
// module is made and has to outlive it. The declaration order of the two members gives the same
// order on destruction.
class PosRecords : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // SetUp runs anew for each test, so the status changes and deletions of one test do not
        // reach the next.
        db.open(ScratchDbParams(CopyPosShop(QStringLiteral("pos-records"))));
        ecf = std::make_unique<TDmBasicEcf>(db);
    }
    void TearDown() override
    {
        // Released while the connection is still open, because the module was built on it.
        ecf.reset();
        db.close();
    }
    QVariant value(const QString& sql, const QVariantMap& params = {}) { return db.queryValue(sql, params); }
    // toInt gives 0 for a null value too, so an expected 0 reads the same whether the query
    // counted nothing or returned nothing.
    int count(const QString& sql, const QVariantMap& params = {}) { return value(sql, params).toInt(); }

    // A sale keyed the way the sale screen leaves it: the sale, two items, two
    // payments, the buyer's document, a card row and the document's XML.
    // `clash`: the second payment row repeats the first's key, which the database refuses.
    void keySale(int posId, bool clash = false)
    {
        // The datasets are opened under a placeholder because the sale has no row yet; its real
        // number goes into POS_ID below. Calling keySale again in the same test starts over from
        // here.
        ecf->OpenSale(SaleFlags::PlaceholderKey, kTerminal, kCompany);
        ClientDataSet* s = ecf->cdsPointSale;
        s->Append();
        // Takes the dataset as a parameter so that one setter serves the sale and its five detail
        // datasets.
        const auto set = [](ClientDataSet* d, const char* f, const QVariant& v) { d->FieldByName(QString::fromLatin1(f))->setValue(v); };
        set(s, "POS_ID", posId);
        set(s, "PST_ID", kTerminal);
        set(s, "COP_ID", kCompany);
        set(s, "PEO_ID", kDefaultCustomer);
        set(s, "UPS_ID", kOperator);
        set(s, "SYS_DATE", QDate::currentDate());
        set(s, "POS_STATUS", QStringLiteral("O"));
        set(s, "POS_VALUETOTGERAL", QVariant::fromValue(Cents(3876)));
        // The sale row is posted before the details. They set no POS_ID of their own here, yet are
        // later found by it, so the sale's number must already stand. The total of 38.76 is what
        // the two payments add up to: 20.00 + 18.76.
        s->Post();
        // Prices and discounts are in cents. The second item comes to 1.5 x 8.49 - 0.50 = 12.235,
        // an amount with a third decimal that the callers' checks depend on.
        const struct {
            int product;
            double quantity;
            qint64 unit, discount;
        } items[] = {{kRice, 1, 2590, 0}, {kBeans, 1.5, 849, 50}};
        // IPS_ID counts 1, 2 within this sale, while IPT_ID comes from a database sequence and so
        // goes on from sale to sale.
        int n = 0;
        for (const auto& it : items) {
            ClientDataSet* i = ecf->cdsItemPosSale;
            i->Append();
            set(i, "IPT_ID", NextSequence(db, QStringLiteral("IPT_ID")));
            set(i, "IPS_ID", ++n);
            set(i, "PRD_ID", it.product);
            set(i, "IPS_QUANTIDY", it.quantity);
            set(i, "IPS_VALUEUNIT", QVariant::fromValue(Cents(it.unit)));
            set(i, "IPS_VALUEDISCOUNT", QVariant::fromValue(Cents(it.discount)));
            set(i, "IPS_CANCEL", QStringLiteral("N"));
            i->Post();
        }
        int paymentKey = 0;
        for (const SalePayment& p : {SalePayment{kCash, Cents(2000)}, SalePayment{kCash, Cents(1876)}}) {
            ClientDataSet* r = ecf->cdsPaymentxPointSale;
            r->Append();
            // 0 means that no key has been drawn yet. With `clash` the first pass draws a key and
            // the second finds it non-zero and keeps it, so both rows carry the same PSP_ID.
            // Without it each pass draws its own.
            if (!clash || paymentKey == 0)
                paymentKey = NextSequence(db, QStringLiteral("PSP_ID"));
            set(r, "PSP_ID", paymentKey);
            set(r, "PAY_ID", p.paymentId);
            set(r, "PSP_VALUEBUY", QVariant::fromValue(p.value));
            r->Post();
        }
        ClientDataSet* doc = ecf->cdsPointSaleDoc;
        doc->Append();
        set(doc, "DPS_DOC", QStringLiteral("12345678909"));
        set(doc, "DPS_NAME", QStringLiteral("ANA"));
        doc->Post();
        ClientDataSet* card = ecf->cdsPointCard;
        card->Append();
        set(card, "PTC_ID", NextSequence(db, QStringLiteral("PTC_ID")));
        set(card, "PAY_ID", kCard);
        set(card, "PTC_VALUEBUY", QVariant::fromValue(Cents(1876)));
        set(card, "PTC_BANDEIRA", QStringLiteral("VISA"));
        set(card, "PTC_TYPETRANSACATION", QStringLiteral("C"));
        card->Post();
        ClientDataSet* xml = ecf->cdsPointSaleXml;
        xml->Append();
        set(xml, "PSL_ID", NextSequence(db, QStringLiteral("PSL_ID")));
        set(xml, "PSL_XML", QByteArray("<CFe/>"));
        set(xml, "PSL_STATUS", QStringLiteral("A"));
        set(xml, "PSL_TYPE", QStringLiteral("R"));
        set(xml, "SYS_DATE", QDateTime::currentDateTime());
        set(xml, "PSL_EXPORTED", QStringLiteral("N"));
        xml->Post();
    }

    DbConnection db;
    std::unique_ptr<TDmBasicEcf> ecf;
};

} // namespace

TEST(SaleStates, EveryStepOfASaleAndACashDay)
{
    // A null character stands for a sale or a day that has no status yet.
    const QChar none;
    // An empty `to` means the event is refused in that status. That differs from a `to` holding
    // the null character: a number voided by hand is accepted for a sale without status and leaves
    // it without one, while the same event on a completed sale, 'C', is refused.
    const struct {
        QChar from;
        SaleEvent event;
        std::optional<QChar> to;
    } sales[] = {
        {none, SaleEvent::FirstItemSaved, QChar('O')},     {none, SaleEvent::OrderImported, QChar('O')},
        {QChar('O'), SaleEvent::FirstItemSaved, {}},       {QChar('O'), SaleEvent::PartialPayment, QChar('O')},
        {QChar('C'), SaleEvent::PartialPayment, {}},       {QChar('O'), SaleEvent::PaymentsCovered, QChar('C')},
        {none, SaleEvent::PaymentsCovered, {}},            {QChar('O'), SaleEvent::RecordingFailed, QChar('D')},
        {QChar('C'), SaleEvent::RecordingFailed, QChar('D')}, {QChar('C'), SaleEvent::DocumentRefused, QChar('I')},
        {QChar('O'), SaleEvent::DocumentRefused, {}},      {QChar('C'), SaleEvent::LastSaleCancelled, QChar('I')},
        {QChar('Z'), SaleEvent::LastSaleCancelled, QChar('I')}, {QChar('I'), SaleEvent::LastSaleCancelled, {}},
        {QChar('D'), SaleEvent::LastSaleCancelled, {}},    {QChar('C'), SaleEvent::CashDayClosed, QChar('Z')},
        {QChar('O'), SaleEvent::CashDayClosed, {}},        {none, SaleEvent::NumberVoidedByHand, none},
        {QChar('C'), SaleEvent::NumberVoidedByHand, {}},
    };
    for (const auto& c : sales) {
        SCOPED_TRACE(QString(c.from).toStdString() + " " + SaleEventName(c.event).toStdString());
        EXPECT_EQ(NextSaleStatus(c.from, c.event), c.to);
    }
    // The two cash movements differ on an open day: a withdrawal leaves 'O' as it is, a supply
    // turns it into 'S'. On a closed day both are refused, but closing again is accepted and stays
    // 'Z', which the reprint of a closing needs, and a new sale takes the day back to 'O'.
    const struct {
        QChar from;
        CashDayEvent event;
        std::optional<QChar> to;
    } days[] = {
        {none, CashDayEvent::Withdrawal, QChar('S')}, {QChar('O'), CashDayEvent::Withdrawal, QChar('O')},
        {QChar('Z'), CashDayEvent::Withdrawal, {}},   {QChar('O'), CashDayEvent::Supply, QChar('S')},
        {QChar('Z'), CashDayEvent::Supply, {}},       {QChar('S'), CashDayEvent::Closing, QChar('Z')},
        {QChar('Z'), CashDayEvent::Closing, QChar('Z')}, {QChar('Z'), CashDayEvent::NewSale, QChar('O')},
        {QChar('S'), CashDayEvent::NewSale, QChar('S')},
    };
    for (const auto& c : days)
        EXPECT_EQ(NextCashDayStatus(c.from, c.event), c.to) << int(c.event) << " from " << QString(c.from).toStdString();
    // These predicates are what the lists and totals select by: 'C' still waits for its closing,
    // 'Z' no longer does but counts in the takings, and 'O' does not count there yet.
    EXPECT_TRUE(CountsAsUnclosedDay(QChar('C')));
    EXPECT_FALSE(CountsAsUnclosedDay(QChar('Z')));
    EXPECT_TRUE(CountsInTakings(QChar('Z')));
    EXPECT_FALSE(CountsInTakings(QChar('O')));
    EXPECT_FALSE(CountsAsOffLine(QChar('D')));
    EXPECT_FALSE(CanCancelLastSale(QChar('I')));
    EXPECT_TRUE(ItemIsCancellable(1.0, QStringLiteral("N")));
    EXPECT_FALSE(ItemIsCancellable(1.0, QStringLiteral("S")));
    // A quantity of zero is enough to refuse, even though the item is not marked as cancelled.
    EXPECT_FALSE(ItemIsCancellable(0.0, QString()));
}

TEST(CounterStartupRules, ParametersAndIniInTheirOrder)
{
    // The two values have opposite precedence. For the operator the first parameter beats the
    // ini's login; for the database the ini beats the second parameter. A missing database is not
    // refused here, a missing operator is, even when the database is known.
    const struct {
        const char* name;
        QStringList args;
        const char* login;
        const char* iniDatabase;
        bool refused;
        const char* operatorText;
        const char* database;
    } cases[] = {
        {"both parameters", {"5", "/lojas/a.fdb"}, "", "", false, "5", "/lojas/a.fdb"},
        {"the ini's database wins", {"5", "/lojas/a.fdb"}, "", "/lojas/pdv.fdb", false, "5", "/lojas/pdv.fdb"},
        {"no second parameter", {"5"}, "", "", false, "5", ""},
        {"the ini's login", {}, "6", "/lojas/pdv.fdb", false, "6", "/lojas/pdv.fdb"},
        {"the parameter before the login", {"5", "/a.fdb"}, "6", "", false, "5", "/a.fdb"},
        {"nobody", {}, "", "/lojas/pdv.fdb", true, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TConfig config;
        config.Login = QString::fromLatin1(c.login);
        config.DataBaseEcf = QString::fromLatin1(c.iniDatabase);
        const OutcomeWith<CounterStartup> r = ResolveCounterStartup(c.args, config);
        EXPECT_EQ(r.refused(), c.refused);
        if (c.refused) {
            EXPECT_EQ(r.message, QStringLiteral("Erro ao Conectar DataBase"));
            // A refusal carries a message and no operator or database worth comparing.
            continue;
        }
        EXPECT_EQ(r.value.operatorText, QString::fromLatin1(c.operatorText));
        EXPECT_EQ(r.value.database, QString::fromLatin1(c.database));
    }
    // Surrounding blanks are dropped before the number is read. Text and zero give no operator at
    // all, so a caller gets either a positive id or nothing to look up.
    EXPECT_EQ(OperatorIdOf(QStringLiteral(" 5 ")), 5);
    EXPECT_EQ(OperatorIdOf(QStringLiteral("CAIXA")), std::nullopt);
    EXPECT_EQ(OperatorIdOf(QStringLiteral("0")), std::nullopt);
}

TEST(AlignReceipt, TextInsertedAtItsPlaceAndCutAt35)
{
    // The text is trimmed, cut to the width and inserted into a run of `width` blanks, which makes
    // the line longer than the width. For "ab" in 10, "R" inserts at 10 - 2 = 8 and "C" at (10 -
    // 2) / 2 = 4, and both lines end up 12 long. "abcdef" in 3 becomes "abc" plus the 3 blanks.
    // "x" in 40 would give 41 characters and is cut to 35.
    const struct {
        const char* align;
        int width;
        const char* text;
        QString line;
    } cases[] = {
        {"R", 10, "ab", QString(8, ' ') + "ab  "},
        {"C", 10, "ab", QString(4, ' ') + "ab" + QString(6, ' ')},
        {"L", 10, " ab ", "ab" + QString(10, ' ')},
        {"R", 3, "abcdef", "abc   "},
        {"L", 40, "x", QString("x") + QString(34, ' ')},
    };
    // Shared by the calls on purpose: AlignReceiptText adds one to it per line, so five cases must
    // leave 5.
    int lines = 0;
    for (const auto& c : cases) {
        QString line;
        AlignReceiptText(QString::fromLatin1(c.align), c.width, QString::fromLatin1(c.text), line, lines);
        EXPECT_EQ(line, c.line.left(35)) << c.align << c.width << c.text;
    }
    EXPECT_EQ(lines, 5);
}

TEST_F(PosRecords, TheTerminalRowIsFoundByItsMachineKeyAndItsSecretsOpenedOnce)
{
    // One secret is stored protected and the other in plain text, to show that both forms come out
    // readable from Secrets().
    db.execute(QStringLiteral("UPDATE POSXSETTIGNS SET PST_SATATIVATION = :A, PST_KEYCERTIFY = 'CSC-EM-CLARO' WHERE PST_ID = 1"),
               {{"A", ProtectSecret(QStringLiteral("12345678"))}});
    ASSERT_TRUE(ecf->LoadTerminal(GetVolumeSerial()).ok());
    EXPECT_EQ(ecf->TerminalId(), kTerminal);
    EXPECT_EQ(ecf->CompanyId(), kCompany);
    EXPECT_EQ(ecf->Setting("COP_FANTASY"), QStringLiteral("LOJA MODELO"));
    EXPECT_EQ(ecf->Secrets().satActivationCode, QStringLiteral("12345678"));
    EXPECT_EQ(ecf->Secrets().consumerSecurityCode, QStringLiteral("CSC-EM-CLARO"));
    // The dataset keeps the stored form.
    EXPECT_TRUE(IsProtectedSecret(ecf->Setting("PST_SATATIVATION")));
    // Loading the terminal also hands the opened code to the SAT device, so the device must not be
    // given the dataset's stored form.
    EXPECT_EQ(ecf->Devices.AcbrSatGetcodigoDeAtivacao(), QStringLiteral("12345678"));

    const struct {
        const char* name;
        const char* change;
    } missing[] = {
        {"another machine", "UPDATE POSXSETTIGNS SET PST_KEYHARDDISK = 'X' WHERE PST_ID = 1"},
        {"inactive default customer", "UPDATE POSXSETTIGNS SET PEO_ID = 2 WHERE PST_ID = 1"},
    };
    for (const auto& c : missing) {
        SCOPED_TRACE(c.name);
        db.execute(QString::fromLatin1(c.change));
        const Outcome r = ecf->LoadTerminal(GetVolumeSerial());
        EXPECT_EQ(r.kind, Outcome::NotFound);
        EXPECT_EQ(r.message, QStringLiteral("Terminal não Cadastrado !"));
        // A terminal was loaded successfully above. A lookup that fails has to drop it, or sales
        // would go on under a terminal that no longer qualifies.
        EXPECT_FALSE(ecf->HasTerminal());
    }
}

TEST_F(PosRecords, TheWholeSaleIsWrittenInOneApplyOrNotAtAll)
{
    ASSERT_TRUE(ecf->LoadTerminal(GetVolumeSerial()).ok());
    keySale(501);
    ClientDataSet* items = ecf->cdsItemPosSale;
    // Moves to the beans, the item whose total has a fraction of a cent.
    items->Last();
    // 1.5 x 8.49 = 12.735, less 0.50.
    EXPECT_EQ(items->FieldByName("VALUETOTITEM")->asMoney(), Money::fromUnits(122350));
    // 25.90 + 12.235 = 38.135. The sum keeps four decimals and is rounded only for display, giving
    // 38,14.
    EXPECT_EQ(items->FieldByName("SUBTOTAL")->displayText(), QStringLiteral("38,14"));
    ASSERT_TRUE(ecf->ApplySale().ok());
    const QVariantMap sale{{"POS", 501}};
    EXPECT_EQ(count("SELECT COUNT(*) FROM POINTSALE WHERE POS_ID = :POS AND PST_ID = 1", sale), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ITEMPOINTSALE WHERE POS_ID = :POS AND PST_ID = 1", sale), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM POINTSALEXPAYMENT WHERE POS_ID = :POS", sale), 2);
    EXPECT_EQ(value("SELECT DPS_DOC FROM POINTSALEDOC WHERE POS_ID = :POS AND PST_ID = 1", sale).toString(),
              QStringLiteral("12345678909"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM POINTSALECARD WHERE POS_ID = :POS", sale), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM POINTSALEXML WHERE POS_ID = :POS AND PSL_TYPE = 'R'", sale), 1);

    // Reopened, the sale moves on through the one state machine and the change alone goes out.
    ecf->OpenSale(501, kTerminal, kCompany);
    // Stops here if the items did not come back, since the steps below assume the complete sale
    // was reloaded.
    ASSERT_EQ(ecf->cdsItemPosSale->RecordCount(), 2);
    // The reopened sale is still 'O', and the closing of a cash day accepts 'C' only. The refusal
    // names the status field and leaves the row fit for the next event.
    const Outcome early = ApplySaleEvent(*ecf->cdsPointSale, SaleEvent::CashDayClosed, QDateTime::currentDateTime());
    EXPECT_TRUE(early.refused()) << "a sale not yet completed cannot be closed";
    EXPECT_EQ(early.field, QStringLiteral("POS_STATUS"));
    ASSERT_TRUE(ApplySaleEvent(*ecf->cdsPointSale, SaleEvent::PaymentsCovered, QDateTime::currentDateTime()).ok());
    // ApplySaleEvent changes the current row of the dataset; posting it and writing it to the
    // database remain the caller's steps, in that order.
    ecf->cdsPointSale->Post();
    ASSERT_TRUE(ecf->ApplySale().ok());
    EXPECT_EQ(value("SELECT POS_STATUS FROM POINTSALE WHERE POS_ID = :POS", sale).toString(), QStringLiteral("C"));
    // A fixed moment, because the cancellation time is stored as text and compared character by
    // character below.
    const QDateTime at(QDate(2024, 3, 12), QTime(15, 4, 5));
    ecf->OpenSale(501, kTerminal, kCompany);
    ASSERT_TRUE(ApplySaleEvent(*ecf->cdsPointSale, SaleEvent::LastSaleCancelled, at).ok());
    ecf->cdsPointSale->Post();
    ASSERT_TRUE(ecf->ApplySale().ok());
    const DbResult r = db.query(QStringLiteral("SELECT POS_STATUS, POS_CANCEL, POS_EXPORTED, POS_DATEHRCANCEL FROM POINTSALE "
                                               "WHERE POS_ID = 501"));
    EXPECT_EQ(r.value(0, "POS_STATUS").toString(), QStringLiteral("I"));
    EXPECT_EQ(r.value(0, "POS_CANCEL").toString(), QStringLiteral("S"));
    EXPECT_EQ(r.value(0, "POS_EXPORTED").toString(), QStringLiteral("N"));
    EXPECT_EQ(r.value(0, "POS_DATEHRCANCEL").toString(), QStringLiteral("12/03/2024 15:04:05"));

    // A payment the database refuses takes the sale and every row with it.
    keySale(502, true);
    // The repeated payment key fails while the sale is being written, and the one transaction
    // undoes the rows that had gone before it. The user's message is fixed; the database's own
    // words go into `reason`.
    const Outcome failed = ecf->ApplySale();
    EXPECT_TRUE(failed.failed());
    EXPECT_EQ(failed.message, QStringLiteral("Erro ao grava registro"));
    EXPECT_FALSE(failed.reason.isEmpty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM POINTSALE WHERE POS_ID = 502"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ITEMPOINTSALE WHERE POS_ID = 502"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM POINTSALEXML WHERE POS_ID = 502"), 0);
}

TEST_F(PosRecords, ListsAndTheBackOfficeCopy)
{
    ecf->cdsPayment->Open();
    ASSERT_EQ(ecf->cdsPayment->RecordCount(), 3);
    ecf->cdsPayment->Last();
    EXPECT_EQ(ecf->cdsPayment->FieldByName("PAY_DESCRIPTION")->asString(), QStringLiteral("CREDIARIO 3X"));
    EXPECT_EQ(ecf->cdsPayment->FieldByName("PAY_ECF")->displayText(), QStringLiteral("04"));
    // Changed before the dataset is opened, so that its last row shows both derived texts: 'I'
    // becomes "Inativo" and TEF kind 2 becomes "Tef Dsc".
    db.execute(QStringLiteral("UPDATE PAYMENT SET PAY_STATUS = 'I', PAY_TEF = 2 WHERE PAY_ID = 4"));
    ecf->cdsPaymentxEcf->Open();
    ecf->cdsPaymentxEcf->Last();
    EXPECT_EQ(ecf->cdsPaymentxEcf->FieldByName("STATUS")->asString(), QStringLiteral("Inativo"));
    EXPECT_EQ(ecf->cdsPaymentxEcf->FieldByName("TEF")->asString(), QStringLiteral("Tef Dsc"));
    db.execute(QStringLiteral("INSERT INTO POSXALIQUOTA (ALT_VALUE) VALUES (18)"));
    db.execute(QStringLiteral("INSERT INTO POSXALIQUOTA (ALT_VALUE) VALUES (NULL)"));
    db.execute(QStringLiteral("INSERT INTO PRODUCTXPOINTSALE (PRD_ALQTA) VALUES (7)"));
    ecf->cdsAliquota->Open();
    // Rates come from two tables: 18 from POSXALIQUOTA and 7 from PRODUCTXPOINTSALE. The NULL row
    // is dropped, which leaves two.
    ASSERT_EQ(ecf->cdsAliquota->RecordCount(), 2) << "a rate that is no number is not listed";
    EXPECT_EQ(ecf->cdsAliquota->FieldByName("PRD_ALQTA")->displayText(), QStringLiteral("18,00"));
    ecf->PrepareTermPayments();
    ecf->cdsPaymentPrazo->Append();
    ecf->cdsPaymentPrazo->FieldByName("PEO_NAME")->setAsString(QStringLiteral("ANA"));
    ecf->cdsPaymentPrazo->Post();
    // Preparing again must empty the list, or the instalments of one sale would show up in the
    // next.
    ecf->PrepareTermPayments();
    EXPECT_TRUE(ecf->cdsPaymentPrazo->IsEmpty());

    // This dataset exists in the back office's variant only, so code that runs with the counter's
    // module has to expect a null pointer here.
    EXPECT_EQ(ecf->cdsLanceBox, nullptr);
    TDmBasicEcf office(db, TDmBasicEcf::Variant::BackOffice);
    ASSERT_NE(office.cdsLanceBox, nullptr);
    InsertSale(db, {.posId = 900, .total = Cents(1000), .payments = {{kCash, Cents(1000)}}, .withXml = true});
    db.execute(QStringLiteral("UPDATE POINTSALEXML SET PSL_TYPE = 'R' WHERE POS_ID = 900"));
    // The query is bound to one sale of one terminal, and both parameters have to be set before
    // Open.
    office.cdsPointSaleXmlEmail->SetParam(QStringLiteral("POS_ID"), 900);
    office.cdsPointSaleXmlEmail->SetParam(QStringLiteral("PST_ID"), kTerminal);
    office.cdsPointSaleXmlEmail->Open();
    EXPECT_EQ(office.cdsPointSaleXmlEmail->FieldByName("PST_TYPEEQUIPAMENT")->asString(), QStringLiteral("S"));
    // Building a second module must not redirect the global pointer, which code at the counter
    // uses to reach its own module.
    EXPECT_EQ(DmBasicEcf, ecf.get()) << "the back office's copy is not the counter's module";
}

TEST_F(PosRecords, UnclosedDaysAndOffLineSalesOfThisTerminal)
{
    const QDate today = QDate::currentDate();
    // Sales 1 and 2 share a day, which must be listed once. Sale 4 is already closed, sale 5
    // belongs to another operator and sale 6 is of the day passed in, so their dates stay out.
    // That leaves the days two and one before today, oldest first.
    InsertSale(db, {.posId = 1, .date = today.addDays(-2), .total = Cents(100), .payments = {{kCash, Cents(100)}}});
    InsertSale(db, {.posId = 2, .date = today.addDays(-2), .total = Cents(100), .payments = {{kCash, Cents(100)}}});
    InsertSale(db, {.posId = 3, .date = today.addDays(-1), .total = Cents(100), .payments = {{kCash, Cents(100)}}});
    InsertSale(db, {.posId = 4, .status = QChar('Z'), .date = today.addDays(-3), .total = Cents(100)});
    InsertSale(db, {.posId = 5, .date = today.addDays(-4), .operatorId = kOtherOperator, .total = Cents(100)});
    InsertSale(db, {.posId = 6, .date = today, .total = Cents(100)});
    const QString day = [](const QDate& d) { return d.toString(QStringLiteral("dd/MM/yyyy")); }(today);
    EXPECT_EQ(ListOpenSaleDates(db, kOperator, day),
              today.addDays(-2).toString("dd/MM/yyyy") + " - " + today.addDays(-1).toString("dd/MM/yyyy"));
    EXPECT_EQ(ListOpenSaleDates(db, kOperator, QString()), QString());

    const QString offLine = QStringLiteral("OFF LINE");
    // Sales 10 and 11 qualify. Sale 12 has status 'D', sale 13 has no XML to send and sale 14 was
    // made at the other terminal.
    InsertSale(db, {.posId = 10, .mode = offLine, .withXml = true});
    InsertSale(db, {.posId = 11, .mode = offLine, .withXml = true});
    InsertSale(db, {.posId = 12, .status = QChar('D'), .mode = offLine, .withXml = true});
    InsertSale(db, {.posId = 13, .mode = offLine});
    InsertSale(db, {.posId = 14, .terminal = kOtherTerminal, .mode = offLine, .withXml = true});
    // Without a WHERE this puts both terminals off line, so that the last check can tell a reset
    // of one from a reset of all.
    db.execute(QStringLiteral("UPDATE POSXSETTIGNS SET PST_MFEMODEEMISSION = 'OFF LINE'"));
    EXPECT_EQ(CountOffLineSales(db, kTerminal), 2);
    const QList<OffLineSale> list = ListOffLineSales(db, kTerminal);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].posId, 10);
    EXPECT_EQ(list[1].posId, 11);
    EXPECT_FALSE(ResetEmissionModeWhenSent(db, kTerminal));
    // Once 10 and 11 are sent, the terminal may go back to normal. Sales 12 and 13 are still
    // marked off line, but they do not count as waiting and so do not hold the reset back.
    db.execute(QStringLiteral("UPDATE POINTSALE SET POS_MFEMODEEMISSION = 'NORMAL' WHERE POS_ID IN (10, 11)"));
    EXPECT_TRUE(ResetEmissionModeWhenSent(db, kTerminal));
    EXPECT_EQ(value("SELECT PST_MFEMODEEMISSION FROM POSXSETTIGNS WHERE PST_ID = 1").toString(), QStringLiteral("NORMAL"));
    EXPECT_EQ(value("SELECT PST_MFEMODEEMISSION FROM POSXSETTIGNS WHERE PST_ID = 2").toString(), offLine)
        << "another terminal keeps its mode";
}

// Only a live sale with neither key nor XML that kept why it has no document is
// offered again.
TEST_F(PosRecords, SalesLeftWithoutADocumentOfThisTerminal)
{
    // Each case after the first two differs from an offered sale in a single point: its status,
    // its terminal, or one column set by `change`.
    const struct {
        int posId;
        QChar status;
        int terminal;
        const char* change; // an UPDATE's assignments, or null
        bool offered;
    } cases[] = {
        {20, QChar('C'), kTerminal, nullptr, true},
        {21, QChar('Z'), kTerminal, nullptr, true},
        {22, QChar('I'), kTerminal, nullptr, false},
        {23, QChar('D'), kTerminal, nullptr, false},
        {24, QChar('C'), kOtherTerminal, nullptr, false},
        {25, QChar('C'), kTerminal, "POS_KEYACCESS = '35261211222333000181650010000000011000000019'", false},
        {26, QChar('C'), kTerminal, "POS_MESSAGE = NULL", false},
        {27, QChar('C'), kTerminal, "POS_CANCEL = 'S'", false},
        {28, QChar('C'), kTerminal, "POS_INUTILIZED = 'S'", false},
    };
    QList<int> expected;
    for (const auto& c : cases) {
        InsertSale(db, {.posId = c.posId, .terminal = c.terminal, .status = c.status});
        // The message goes in first and `change` afterwards; the other way round, the case that
        // clears POS_MESSAGE would get its message back.
        db.execute(QStringLiteral("UPDATE POINTSALE SET POS_MESSAGE = 'Certificado com Validade Expirada' WHERE POS_ID = :P"),
                   {{QStringLiteral("P"), c.posId}});
        if (c.change)
            db.execute(QStringLiteral("UPDATE POINTSALE SET ") + QLatin1String(c.change) + QStringLiteral(" WHERE POS_ID = :P"),
                       {{QStringLiteral("P"), c.posId}});
        if (c.offered)
            expected << c.posId;
    }
    // A note refused and signed off line keeps its message too, but has its XML.
    InsertSale(db, {.posId = 29, .withXml = true});
    db.execute(QStringLiteral("UPDATE POINTSALE SET POS_MESSAGE = 'Rejeição' WHERE POS_ID = 29"));
    QList<int> listed;
    for (const OffLineSale& sale : ListUndocumentedSales(db, kTerminal))
        listed << sale.posId;
    // Compares the order too: the list must run by sale number, as the cases do.
    EXPECT_EQ(listed, expected);
    // The counter is a function of its own, so it must apply the same conditions as the list.
    EXPECT_EQ(CountUndocumentedSales(db, kTerminal), expected.size());
}

TEST_F(PosRecords, ACashDayWithWithdrawalSupplyClosingAndReprint)
{
    ASSERT_TRUE(ecf->LoadTerminal(GetVolumeSerial()).ok());
    const QDate day(2024, 3, 12);
    // Cash 50.00 and card 30.00 for 70.00: 10.00 change, out of the cash only.
    InsertSale(db, {.posId = 1, .date = day, .total = Cents(7000), .change = Cents(1000),
                    .payments = {{kCash, Cents(5000)}, {kCard, Cents(3000)}}});
    InsertSale(db, {.posId = 2, .terminal = kOtherTerminal, .date = day, .total = Cents(2000), .payments = {{kCash, Cents(2000)}}});
    InsertSale(db, {.posId = 3, .date = day, .total = Cents(4500), .payments = {{kTerm3, Cents(4500)}}});
    InsertSale(db, {.posId = 4, .date = day.addDays(1), .total = Cents(999), .payments = {{kCash, Cents(999)}}});
    InsertSale(db, {.posId = 5, .date = day, .operatorId = kOtherOperator, .total = Cents(100), .payments = {{kCash, Cents(100)}}});
    InsertSale(db, {.posId = 6, .status = QChar('O'), .date = day, .total = Cents(100), .payments = {{kCash, Cents(100)}}});

    CashClosing cash(*ecf);
    ASSERT_TRUE(cash.Refresh(day, QStringLiteral("CAIXA")).ok());
    ASSERT_EQ(cash.Takings().size(), 3);
    EXPECT_EQ(cash.Takings()[0].description, QStringLiteral("DINHEIRO"));
    // Sale 1 leaves 50.00 - 10.00 = 40.00 in cash and sale 2, from the other terminal, adds 20.00.
    // Sales 4, 5 and 6 drop out for their day, their operator and their open status.
    EXPECT_EQ(cash.Takings()[0].value, Cents(6000)) << "every terminal's sales count, the change once";
    EXPECT_EQ(cash.Takings()[1].value, Cents(3000));
    EXPECT_EQ(cash.Takings()[2].description, QStringLiteral("CREDIARIO 3X"));
    // 60.00 + 30.00 + 45.00: cards and instalments are part of the balance, not just the cash.
    EXPECT_EQ(cash.Balance(), Cents(13500));

    // One cent over the balance is refused and must leave no row behind; the exact balance is
    // accepted just below.
    EXPECT_EQ(cash.BookWithdrawal(Cents(13501)).message, QStringLiteral("Sangria maior que o saldo do caixa!"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM POINTCASHCLOSE"), 0);
    ASSERT_TRUE(cash.BookWithdrawal(Cents(13500)).ok());
    EXPECT_EQ(cash.Status(), QChar('S'));
    const int key = value("SELECT PCC_ID FROM POINTCASHCLOSE").toInt();
    ASSERT_TRUE(cash.BookSupply(Cents(2000)).ok());
    // 135.00 - 135.00 + 20.00. Both movements went into the day's one row, which the count
    // confirms.
    EXPECT_EQ(cash.Balance(), Cents(2000));
    EXPECT_EQ(count("SELECT COUNT(*) FROM POINTCASHCLOSE"), 1);

    ASSERT_TRUE(cash.Close().ok());
    EXPECT_TRUE(cash.Closed());
    const DbResult row = db.query(QStringLiteral("SELECT PCC_ID, PCC_STATUS, PCC_DESCRIPTION, PCC_VALUECLOSE, "
                                                 "PCC_VALUESANGRIA, PCC_VALUEREFORCO, UPS_ID FROM POINTCASHCLOSE"));
    ASSERT_EQ(row.rowCount(), 1);
    EXPECT_EQ(row.value(0, "PCC_ID").toInt(), key);
    EXPECT_EQ(row.value(0, "PCC_STATUS").toString(), QStringLiteral("Z"));
    EXPECT_EQ(row.value(0, "PCC_DESCRIPTION").toString(), QStringLiteral("Operação: FECHAMENTO"));
    // The closing value is the takings of 135.00, not the 20.00 left after the withdrawal and the
    // supply.
    EXPECT_EQ(row.value(0, "PCC_VALUECLOSE").value<Money>(), Cents(13500));
    EXPECT_EQ(row.value(0, "UPS_ID").toInt(), kOperator);
    // Reads the status straight from the table: closing the day has to move the sales it counted
    // from 'C' to 'Z' and leave the others alone.
    const auto status = [&](int pos) {
        return value("SELECT POS_STATUS FROM POINTSALE WHERE POS_ID = :P", {{"P", pos}}).toString();
    };
    EXPECT_EQ(status(1), "Z");
    EXPECT_EQ(status(3), "Z");
    EXPECT_EQ(status(4), "C") << "the next day's sales are not in this day's takings";
    EXPECT_EQ(status(5), "C") << "another operator's";
    EXPECT_EQ(status(6), "O");
    // After the closing the day takes no more movements, not even one cent.
    EXPECT_TRUE(cash.BookWithdrawal(Cents(1)).refused());
    EXPECT_TRUE(cash.BookSupply(Cents(1)).refused());
    // The reprint writes the same values again under the same key.
    ASSERT_TRUE(cash.Close().ok());
    EXPECT_EQ(value("SELECT PCC_ID FROM POINTCASHCLOSE").toInt(), key);

    const QDateTime at(day, QTime(18, 30, 0));
    const QStringList shop = {" Empresa: LOJA MODELO", "     End: RUA XV DE NOVEMBRO Nro: 100",
                              "  Bairro: CENTRO Cep: 01020300", "Telefone: (11)3333-4444", "  Cidade: SAO PAULO - SP"};
    // The amount printed is the one passed in, 50.00, and not the 135.00 booked above.
    const QStringList movement = CashMovementTicket(cash.TicketData(), CashMovement::Withdrawal, Cents(5000), at);
    // Lines are made for a paper 48 characters wide; the notice has 28 characters and so gets 10
    // blanks on either side.
    const QStringList expectedMovement = QStringList{QString(48, '-')} + shop + QStringList{
        QString(48, '-'),
        " ",
        "SANGRIA R$ 50,00",
        " ",
        QString(48, '-'),
        " TERMINAL : 1 - Operador:CAIXA",
        " DATA/HORA: 12/03/2024 18:30:00",
        QString(10, ' ') + "** NAO E DOCUMENTO FISCAL **" + QString(10, ' '),
        QString(48, '-'),
        " ",
        " ",
        " ",
    };
    EXPECT_EQ(movement, expectedMovement);
    const QStringList closing = ClosingTicket(cash.TicketData(), at);
    // The indents of 17, 17 and 19 make the three labels end in the same column, so their amounts
    // start together. The total is the balance, 135.00 - 135.00 + 20.00 = 20.00, while the lines
    // above it show the takings by payment.
    const QStringList expectedClosing = QStringList{
        QString(11, ' ') + "Data Fechamento:12/03/2024" + QString(11, ' '),
        QString(48, '-')} + shop + QStringList{
        QString(48, '-'),
        "01   DINHEIRO             60,00    ",
        "03   CARTAO 1X            30,00    ",
        "04   CREDIARIO 3X         45,00    ",
        QString(26, ' ') + "----------",
        QString(17, ' ') + "Sangria: 135,00",
        QString(17, ' ') + "Reforço: 20,00",
        QString(19, ' ') + "Total: 20,00",
        QString(48, '-'),
        "Terminal: 01",
        "Operador: CAIXA",
        "Data Hora: 12/03/2024 18:30:00",
        QString(48, ' '),
        QString(48, ' '),
        QString(48, ' '),
    };
    EXPECT_EQ(closing, expectedClosing);
}
