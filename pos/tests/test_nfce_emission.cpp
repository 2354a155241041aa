// The NFC-e of a counter sale against a simulated authority each test starts: the
// terminal's configuration and its refusals, the note's content (payments, change,
// card brands, buyer), authorisation, off-line emission and its later sending, the
// authority out of reach, the late emission voided and emitted again under a new
// number (voiding answered 102, 241 and 563), the failure that cancels the sale and
// hands an imported order back; every stored note checked by the validator,
// xmllint, our signature verifier and xmlsec1; its DANFE on the receipt printer and
// as the report form's PDF.

#include "pos/ConsumerNfe.h"
#include "pos/LastSaleCancellation.h"
#include "pos/NfceDanfe.h"
#include "pos/NfceEmission.h"
#include "pos/ReceiptReprint.h"
#include "pos/SaleEmission.h"
#include "pos/TDmBasicEcf.h"
#include "pos/testsupport/PosFixture.h"

#include "core/base/Config.h"
#include "core/conexao/NfeServiceSettings.h"
#include "core/conexao/SecretProtection.h"
#include "core/system/PosPrinterSetup.h"
#include "core/system/SystemInfo.h"
#include "platform/devices/PosPrinter.h"
#include "platform/devices/PrinterCapture.h"
#include "platform/devices/PrinterDecoder.h"
#include "platform/fiscal/NfeXmlReader.h"
#include "platform/report/testsupport/PdfText.h"
#include "platform/report/widgets/ReportOutput.h"
#include "platform/base/IniFile.h"
#include "platform/fiscal/AccessKey.h"
#include "platform/fiscal/NfeVoiding.h"
#include "platform/fiscal/SchemaValidator.h"
#include "platform/fiscal/XmlSignatureVerifier.h"
#include "platform/fiscal/XmlSigner.h"
#include "platform/fiscal/sim/testsupport/SampleNfe.h"
#include "platform/fiscal/sim/testsupport/SimTestBed.h"
#include "platform/fiscal/tests/ToolRun.h"
#include "platform/fiscal/ws/NfeWebServices.h"
#include "platform/testsupport/ScratchDbParams.h"
#include "platform/testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

using namespace postest;

namespace {

// Runs counter sales through emission, sending, printing and cancellation, and compares what each
// step leaves behind. The fixture copies a shop database, starts a simulated authority and builds
// the terminal module from the database row. A test writes a finished sale straight into the
// tables, calls the emission on it, then reads back POINTSALE, POINTSALEXML and the authority's
// list of documents, which must agree. The configuration object and the printer capture are shared
// by the whole process, so they are cleared around their use. A changed terminal or certificate
// row counts after load() has rebuilt the module.
const QString kCsc = QStringLiteral("CSC-SEGREDO-0123456789");

// Amounts are decimal text so that Money::parse gets exactly what is written here, with no binary
// rounding of a value such as 25.90. The discount is an amount taken off the whole line, not a
// percentage or a sum per unit.
struct Item {
    int product;
    const char* quantity;
    const char* unit;
    const char* discount = "0";
};

// One POINTSALECARD row. The paymentId has to match the id of one of the sale's payments for the
// note to join the two, and brand is the free text that CardBrandCode turns into a layout code, as
// "ELO DEBITO" becomes 06.
struct Card {
    int paymentId;
    char type;
    const char* brand;
};

// GoogleTest builds a new object for each test, so every test has its own database copy,
// authority, certificates and counters, and the note numbers start again from 1. The helpers
// arrange rows (certificate, terminal, sale), act (send) and read back (column, text, xmlTypes,
// lastXml, documentsNumbered).
class NfceEmissionTest : public ::testing::Test
{
protected:
    // The order matters: the authority has to be up before its certificate paths can be written to
    // the INI file and the database, and load() comes last because it reads the rows the earlier
    // steps wrote.
    void SetUp() override
    {
        Config() = TConfig();
        dir = TestEnv::newDir(QStringLiteral("nfce"));
        db.open(ScratchDbParams(CopyPosShop(QStringLiteral("nfce"))));
        bed = std::make_unique<SimTestBed>(dir);
        bed->start();
        bed->authority().installAsDefault();
        // This goes to the INI file at IniConfigPath(), which is not a path built from the test's
        // own directory, so TearDown deletes it separately.
        IniFile(IniConfigPath()).writeString(QStringLiteral("SETTING"), QStringLiteral("NFECAFILE"),
                                             bed->pki().caCertPath());
        certificate(bed->companyPkcs12(), bed->companyPassword());
        // The base terminal that the tests vary. PST_NFCLOCATION 1 selects homologation and 0
        // production; PST_SATMODELPRINT 1 selects the receipt printer and 0 the report form; the
        // time-out is in milliseconds. PST_SEQUENCE 0 makes the first note number 1, which several
        // tests count on. The CSC is stored protected, so the configuration has to recover the
        // plain text.
        db.execute(QStringLiteral(
                       "UPDATE POSXSETTIGNS SET PST_TYPEEQUIPAMENT = 'N', PST_IDKEYCERTIFY = '000001', "
                       "PST_KEYCERTIFY = :CSC, PST_NFCLOCATION = 1, PST_TIMEOUTNFCE = '1500', "
                       "PST_MFEMODEEMISSION = 'NORMAL', PST_MFEDANFE = 'NFC-e', CET_ID = 1, PST_SERIE = 1, "
                       "PST_SEQUENCE = 0, PST_MESSAGEFOOTER = 'OBRIGADO PELA PREFERENCIA', PST_SATMODELPRINT = 1, "
                       "PST_REDPROXY = 0, PST_REDPORT = 0 WHERE PST_ID = 1"),
                   {{QStringLiteral("CSC"), ProtectSecret(kCsc)}});
        // A payment form marked PAY_TEF = 1, for the sale that also has a card row. Its id 9 is
        // what that test uses both in the payment and in the Card entry.
        db.execute(QStringLiteral("INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_STATUS, PAY_QTDEPARCEL, "
                                  "PAY_INTBILLET, PAY_ECF, PAY_OUTPUT, PAY_TEF) VALUES (9, 'CARTAO TEF', 'A', 1, 0, 9, "
                                  "'S', 1)"));
        // The shop's schemas, for xmllint.
        schemaDir = dir + QStringLiteral("/schemas");
        QDir().mkpath(schemaDir);
        // The schemas are Qt resources, which xmllint, a separate process, cannot open by their
        // ":/" path. The whole set is copied into one directory so that the includes between
        // schema files resolve.
        for (const QString& f : SchemaValidator::schemaFiles())
            QFile::copy(QStringLiteral(":/fiscal/schemas/") + f, schemaDir + QLatin1Char('/') + f);
        load();
    }

    void TearDown() override
    {
        // The module was built on db, so it goes while the connection is still open. The test
        // directory is removed after the bed that was working in it.
        ecf.reset();
        bed.reset();
        db.close();
        QFile::remove(IniConfigPath());
        QDir(dir).removeRecursively();
        // The configuration object outlives the fixture. Resetting it here keeps this test's
        // settings from reaching the next test, even one that uses another fixture.
        Config() = TConfig();
    }

    // Replaces the module instead of refreshing it, so nothing read from the earlier rows
    // survives. References to the former *ecf end here. The ASSERT macro needs a function that
    // returns void.
    void load()
    {
        ecf = std::make_unique<TDmBasicEcf>(db);
        ASSERT_TRUE(ecf->LoadTerminal(GetVolumeSerial()).ok());
    }

    // Matching on CET_ID keeps a single row 1, so a second call swaps the terminal's certificate.
    // It does not reload: the caller has to call load() or terminal() before the module can see
    // the change.
    void certificate(const QString& path, const QString& password)
    {
        db.execute(QStringLiteral("UPDATE OR INSERT INTO CERTIFYELETRONIC (CET_ID, CET_NUMBER, CET_PASSWORD, CET_SERIE, "
                                  "CET_PATH, CET_STATUS) VALUES (1, '01', :PW, 'A1', :PATH, 'A') MATCHING (CET_ID)"),
                   {{QStringLiteral("PW"), ProtectSecret(password)}, {QStringLiteral("PATH"), path}});
    }

    // The assignments are raw SQL for the SET clause, so text values carry their own quotes and
    // several columns are separated by commas. Since it ends in load(), whatever was built on the
    // former *ecf must not be used afterwards.
    void terminal(const QString& assignments)
    {
        db.execute(QStringLiteral("UPDATE POSXSETTIGNS SET ") + assignments + QStringLiteral(" WHERE PST_ID = 1"));
        load();
    }

    // A completed sale keyed at `at` with its items, payments, card rows and buyer.
    int sale(const QList<Item>& items, const QList<SalePayment>& payments, const QList<Card>& cards = {},
             const QString& buyer = QString(), const QDateTime& at = QDateTime::currentDateTime())
    {
        // The first sale of a test is 501, the next 502. The number is raised before use, so
        // lastSale is the id of the newest sale.
        const int posId = ++lastSale;
        Money total;
        TestSale s;
        s.posId = posId;
        s.payments = payments;
        InsertSale(db, s);
        // The item's row id is the sale's id times 100 plus its position: the second item of sale
        // 501 is 50102. Ids stay distinct between sales as long as a sale has fewer than 100
        // items.
        int n = 0;
        for (const Item& it : items) {
            const Money q = *Money::parse(QString::fromLatin1(it.quantity));
            const Money u = *Money::parse(QString::fromLatin1(it.unit));
            const Money d = *Money::parse(QString::fromLatin1(it.discount));
            ++n;
            db.execute(QStringLiteral("INSERT INTO ITEMPOINTSALE (IPT_ID, POS_ID, PST_ID, IPS_ID, PRD_ID, IPS_QUANTIDY, "
                                      "IPS_VALUEUNIT, IPS_VALUEDISCOUNT, IPS_VALUETOT, IPS_EMBSALE, IPS_ST) "
                                      "VALUES (:ID, :P, 1, :N, :PRD, :Q, :U, :D, :T, 'UN', 'T')"),
                       {{QStringLiteral("ID"), posId * 100 + n},
                        {QStringLiteral("P"), posId},
                        {QStringLiteral("N"), n},
                        {QStringLiteral("PRD"), it.product},
                        {QStringLiteral("Q"), q.toDouble()},
                        {QStringLiteral("U"), QVariant::fromValue(u)},
                        {QStringLiteral("D"), QVariant::fromValue(d)},
                        {QStringLiteral("T"), QVariant::fromValue(q.mul(u).rounded(2) - d)}});
            // The same expression as the row's IPS_VALUETOT, so the sale's total is the sum of its
            // rows to the cent. Two at 25.90 with 1.80 off give 51.80 - 1.80 = 50.00. The product
            // is rounded before the discount is taken.
            total += q.mul(u).rounded(2) - d;
        }
        // PTC_VALUEBUY is a fixed 1, so a note that took the card's amount from this row would
        // show 1.00. The amount expected in the tests comes from the payment.
        int c = 0;
        for (const Card& card : cards)
            db.execute(QStringLiteral("INSERT INTO POINTSALECARD (PTC_ID, PAY_ID, POS_ID, PST_ID, PTC_VALUEBUY, "
                                      "PTC_BANDEIRA, PTC_TYPETRANSACATION) VALUES (:ID, :PAY, :P, 1, 1, :B, :T)"),
                       {{QStringLiteral("ID"), posId * 10 + ++c},
                        {QStringLiteral("PAY"), card.paymentId},
                        {QStringLiteral("P"), posId},
                        {QStringLiteral("B"), QString::fromLatin1(card.brand)},
                        {QStringLiteral("T"), QString(QLatin1Char(card.type))}});
        if (!buyer.isEmpty())
            db.execute(QStringLiteral("INSERT INTO POINTSALEDOC (POS_ID, PST_ID, DPS_DOC, DPS_NAME) VALUES (:P, 1, :D, "
                                      "'ANA CLIENTE')"),
                       {{QStringLiteral("P"), posId}, {QStringLiteral("D"), buyer}});
        // Runs last because the total is known after the items. POS_NUMBER is cleared so that the
        // sale has no number until an emission gives it one, and the time is written as text in
        // one of the two forms ParseSaleDateHour reads.
        db.execute(QStringLiteral("UPDATE POINTSALE SET POS_NUMBER = NULL, POS_DATEHOUR = :H, POS_VALUETOTGERAL = :T "
                                  "WHERE POS_ID = :P"),
                   {{QStringLiteral("H"), at.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"))},
                    {QStringLiteral("T"), QVariant::fromValue(total)},
                    {QStringLiteral("P"), posId}});
        return posId;
    }

    // The standard sale: 2 x 25.90 + 8.49 = 60.29, paid exactly in cash, so there is no change. It
    // contains beans, which is why clearing that product's NCM is enough to make this sale's note
    // impossible. The late-note test passes an older time.
    int cashSale(const QDateTime& at = QDateTime::currentDateTime())
    {
        return sale({{kRice, "2", "25.90"}, {kBeans, "1", "8.49"}}, {{kCash, Cents(6029)}}, {}, QString(), at);
    }

    // An empty mode leaves the choice to the terminal's row, while "S" asks for the retransmission
    // of a note already stored. The sale must exist, and ecf must reflect the current rows.
    OutcomeWith<NfceEmission> send(int posId, const QString& mode = QString(), bool anonymous = false)
    {
        return EmitConsumerNfe(*ecf, posId, kTerminal, mode, anonymous);
    }

    // A column name cannot be a bound parameter, so it is put into the statement as text. The
    // sale's id is bound.
    QVariant column(int posId, const char* name)
    {
        return db.queryValue(QStringLiteral("SELECT %1 FROM POINTSALE WHERE POS_ID = :P").arg(QLatin1String(name)),
                             {{QStringLiteral("P"), posId}});
    }
    // NULL and an empty value both come back as an empty string, and blanks that pad a fixed-width
    // column cannot upset a comparison.
    QString text(int posId, const char* name) { return column(posId, name).toString().trimmed(); }

    // One letter per stored XML, in the order they were stored: O for a note signed off-line, R
    // for an authorised one and C for a cancellation event. Comparing the whole list also catches
    // a row too many.
    QStringList xmlTypes(int posId)
    {
        const DbResult r = db.query(QStringLiteral("SELECT PSL_TYPE FROM POINTSALEXML WHERE POS_ID = :P ORDER BY PSL_ID"),
                                    {{QStringLiteral("P"), posId}});
        QStringList t;
        for (int i = 0; i < r.rowCount(); ++i)
            t << r.value(i, 0).toString();
        return t;
    }

    // The highest PSL_ID is the newest document. A sale without XML gives an empty array.
    QByteArray lastXml(int posId)
    {
        return db
            .queryValue(QStringLiteral("SELECT FIRST 1 PSL_XML FROM POINTSALEXML WHERE POS_ID = :P ORDER BY PSL_ID DESC"),
                        {{QStringLiteral("P"), posId}})
            .toByteArray();
    }

    // The last element of that name (the totals' come after the items').
    static QString tag(const QByteArray& xml, const char* name)
    {
        // Matches elements without attributes whose content is plain text, so it cannot return a
        // group such as the totals. An element that is absent gives an empty string, the same as
        // one that is empty, and XML entities are left as they stand.
        const QRegularExpression re(QStringLiteral("<%1>([^<]*)</%1>").arg(QLatin1String(name)));
        QString last;
        for (auto it = re.globalMatch(QString::fromUtf8(xml)); it.hasNext();)
            last = it.next().captured(1);
        return last;
    }

    // Our validator, xmllint on the compiled schemas, our verifier and xmlsec1.
    void expectSoundNote(const QByteArray& xml)
    {
        // Each schema failure is added without stopping, so one run shows them all, and the checks
        // by the other tools still follow.
        for (const SchemaFailure& f : SchemaValidator::validate(xml))
            ADD_FAILURE() << f.message.toStdString() << " | " << f.detail.toStdString();
        // The counter rises once per note and is used in both file names below, so a test that
        // checks several notes keeps the files of each apart.
        const QString file = WriteTemp(dir, QStringLiteral("nfce-%1.xml").arg(++files), xml);
        // The schema is chosen from the document itself, because this function receives both bare
        // signed notes and authorised ones wrapped together with their protocol.
        const ToolResult lint = RunTool(QStringLiteral("xmllint"),
                                        {QStringLiteral("--noout"), QStringLiteral("--schema"),
                                         schemaDir + QLatin1Char('/') + SchemaValidator::schemaFor(xml), file});
        EXPECT_TRUE(lint.ok()) << lint.err.toStdString();
        const XmlSignatureVerifier verifier({bed->pki().caCertPem()});
        EXPECT_NO_THROW(verifier.verify(xml, QStringLiteral("infNFe")));
        // xmlsec1 checks the note's own signature (the protocol's is the authority's).
        QByteArray nfe = xml;
        // A document that begins with the note gives 0 and is passed on whole. Otherwise the note
        // is cut out, with 6 added for the length of the closing tag. The search is
        // case-sensitive, so the wrapper's <nfeProc does not match.
        if (const qsizetype start = xml.indexOf("<NFe"); start > 0) {
            const qsizetype end = xml.indexOf("</NFe>") + 6;
            nfe = xml.mid(start, end - start);
            if (!nfe.contains("xmlns="))
                nfe.replace("<NFe", "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"");
        }
        const ToolResult sig = XmlsecVerify(WriteTemp(dir, QStringLiteral("nfe-%1.xml").arg(files), nfe),
                                            bed->pki().caCertPath(), QStringLiteral("infNFe"));
        EXPECT_TRUE(sig.ok()) << sig.err.toStdString();
    }

    // Counts what the authority holds, not what the shop's database says. Restricting it to model
    // 65 leaves out documents of other models that have the same number.
    int documentsNumbered(int number)
    {
        int n = 0;
        for (const SimDocument& d : bed->authority().state().documents)
            n += d.number == number && d.model == 65 ? 1 : 0;
        return n;
    }

    QString dir;
    QString schemaDir;
    // Declared before ecf and therefore destroyed after it, since members go in reverse order. The
    // module keeps a live connection even if TearDown did not reset it.
    DbConnection db;
    std::unique_ptr<SimTestBed> bed;
    std::unique_ptr<TDmBasicEcf> ecf;
    int lastSale = 500;
    int files = 0;
};

// Matching ignores case and accents and is not a plain search for a word: "CHEQUE PRE" is still a
// cheque, while "DINHEIRO EXTRA" falls to 19 like any unknown description. A brand may be followed
// by more words, as "ELO DEBITO PRE" is 06, and an unknown or empty brand gives 99.
TEST(NfcePaymentTables, DescriptionsAndBrandsMapToTheLayoutCodes)
{
    const struct {
        const char* description;
        const char* tPag;
    } payments[] = {{"DINHEIRO", "01"},        {"dinheiro", "01"},         {"CHEQUE PRE", "02"},
                    {"CARTÃO DÉBITO", "04"},   {"CARTAO DE DEBITO", "04"}, {"DEBITO", "04"},
                    {"PIX", "17"},             {"Cartão de Crédito", "03"}, {"CREDITO PARCELADO", "03"},
                    {"CARTAO CREDITO PARCELADO", "03"}, {"VALE TROCA", "19"}, {"DINHEIRO EXTRA", "19"}};
    for (const auto& p : payments)
        EXPECT_EQ(PaymentTypeOfDescription(QString::fromUtf8(p.description)), QLatin1String(p.tPag)) << p.description;
    const struct {
        const char* brand;
        const char* tBand;
    } brands[] = {{"VISA ELECTRON", "01"}, {"MASTERCARD", "02"}, {"AMERICAN EXPRESS", "03"},  {"SOROCRED", "04"},
                  {"DINERS", "05"},        {"ELO DEBITO PRE", "06"}, {"HIPERCARD", "07"}, {"hiper", "07"},
                  {"CABAL", "99"},         {"", "99"}};
    for (const auto& b : brands)
        EXPECT_EQ(CardBrandCode(QString::fromUtf8(b.brand)), QLatin1String(b.tBand)) << b.brand;
}

TEST(NfceDates, TheSaleTimeIsReadInBothFormsAndTheStateOffsetKept)
{
    EXPECT_EQ(ParseSaleDateHour(QStringLiteral("31/12/2026 23:59:58")), QDateTime(QDate(2026, 12, 31), QTime(23, 59, 58)));
    // A two-digit year belongs to this century: 27 is 2027. Qt's own "yy" would give 1927 by
    // default, so the parser has to correct it.
    EXPECT_EQ(ParseSaleDateHour(QStringLiteral("05/01/27 08:00:01")), QDateTime(QDate(2027, 1, 5), QTime(8, 0, 1)));
    // Text that is not a date gives an invalid QDateTime, which callers have to check before using
    // it.
    EXPECT_FALSE(ParseSaleDateHour(QStringLiteral("ontem")).isValid());
    // The offset depends on the issuer's state, not on the computer's time zone: -3 * 3600 =
    // -10800 seconds for SP, one hour less for AM and two for AC.
    EXPECT_EQ(StateUtcOffsetSeconds(QStringLiteral("SP")), -3 * 3600);
    EXPECT_EQ(StateUtcOffsetSeconds(QStringLiteral("AM")), -4 * 3600);
    EXPECT_EQ(StateUtcOffsetSeconds(QStringLiteral("AC")), -5 * 3600);
}

TEST_F(NfceEmissionTest, TheTerminalRowConfiguresTheClientAndItsChoices)
{
    // With the three arguments empty, the values come from the terminal and its company: SP, the
    // row's 1500 ms and normal emission. Nothing is sent in this test; it examines the settings
    // alone.
    OutcomeWith<ConsumerNfeSetup> s = ConfigureConsumerNfe(*ecf, QString(), QString(), QString());
    ASSERT_TRUE(s.ok()) << s.text().toStdString();
    EXPECT_EQ(s.value.service.model, 65);
    EXPECT_EQ(s.value.service.uf, QLatin1String("SP"));
    EXPECT_EQ(s.value.service.environment, TaxEnvironment::Homologation);
    EXPECT_EQ(s.value.service.timeoutMs, 1500);
    EXPECT_TRUE(s.value.service.transport.proxyHost.isEmpty());
    EXPECT_EQ(s.value.service.transport.proxyPort, 0);
    EXPECT_EQ(s.value.csc, kCsc);
    EXPECT_EQ(s.value.cscId, QLatin1String("000001"));
    EXPECT_EQ(s.value.tpEmis, QLatin1String("1"));
    EXPECT_EQ(s.value.tpImp, QLatin1String("4"));
    EXPECT_EQ(s.value.danfe, ConsumerNfeSetup::Danfe::ReceiptPrinter);

    // The call's off-line mode wins over the row's; a time-out of 0 is 10 seconds;
    // another state's services when asked.
    terminal(QStringLiteral("PST_TIMEOUTNFCE = '0', PST_SATMODELPRINT = 0, PST_NFCLOCATION = 0"));
    // The third argument replaces the company's state for the services and the last one forces
    // off-line emission although the row still says NORMAL. Production follows from
    // PST_NFCLOCATION = 0 and has nothing to do with the state.
    s = ConfigureConsumerNfe(*ecf, QString(), QStringLiteral("PR"), kOffLineMode);
    ASSERT_TRUE(s.ok()) << s.text().toStdString();
    EXPECT_TRUE(s.value.offLine());
    EXPECT_EQ(s.value.service.timeoutMs, 10000);
    EXPECT_EQ(s.value.service.uf, QLatin1String("PR"));
    EXPECT_EQ(s.value.service.environment, TaxEnvironment::Production);
    EXPECT_EQ(s.value.danfe, ConsumerNfeSetup::Danfe::ReportForm);
}

TEST_F(NfceEmissionTest, ATerminalThatCannotSignIsRefusedWithItsReasonAndTheSaleStaysCompleted)
{
    TestCertificateOptions expired;
    // The validity ended three days ago, far enough back that a time zone cannot make the
    // certificate valid again. It has to start before it ends, hence the 400 days.
    expired.validFrom = QDateTime::currentDateTimeUtc().addDays(-400);
    expired.validUntil = QDateTime::currentDateTimeUtc().addDays(-3);
    TestCertificateOptions other;
    other.cnpj = QStringLiteral("99888777000166");
    const QString expiredFile =
        bed->pki().writePkcs12(bed->pki().issue(QStringLiteral("expired"), expired), QStringLiteral("x1"),
                               QStringLiteral("expired.p12"));
    const QString otherFile = bed->pki().writePkcs12(bed->pki().issue(QStringLiteral("other"), other),
                                                     QStringLiteral("x2"), QStringLiteral("other.p12"));
    // The refusal shows the last valid day in local time, so the UTC value is converted before its
    // date is taken. Near midnight the two dates can differ.
    const QString expiredDate = expired.validUntil.toLocalTime().date().toString(QStringLiteral("dd/MM/yyyy"));
    const struct {
        const char* name;
        std::function<void()> arrange;
        QString message;
    } cases[] = {
        {"expired", [&] { certificate(expiredFile, QStringLiteral("x1")); },
         QStringLiteral("Certificado com Validade Expirada [ ") + expiredDate + QStringLiteral(" ]")},
        {"another company", [&] { certificate(otherFile, QStringLiteral("x2")); }, QStringLiteral("outro CNPJ")},
        {"no CSC", [&] { db.execute(QStringLiteral("UPDATE POSXSETTIGNS SET PST_KEYCERTIFY = NULL WHERE PST_ID = 1")); },
         QStringLiteral("CSC")},
    };
    // Every round first puts back the good certificate and CSC, so the refusal can come from
    // nothing but the one thing arrange() spoils.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        certificate(bed->companyPkcs12(), bed->companyPassword());
        terminal(QStringLiteral("PST_KEYCERTIFY = '") + ProtectSecret(kCsc) + QStringLiteral("'"));
        c.arrange();
        // The arrangements write rows without reloading, so the module has to be built again here
        // or it would still use the good values.
        load();
        const int posId = cashSale();
        const OutcomeWith<NfceEmission> r = send(posId);
        EXPECT_EQ(r.value.end, NfceEmission::End::NotConfigured);
        EXPECT_TRUE(r.refused()) << r.text().toStdString();
        EXPECT_TRUE(r.message.contains(c.message)) << r.message.toStdString();
        // The reason may name the CSC, and in one case must, but its secret value may not appear
        // in a text shown to the operator.
        EXPECT_FALSE(r.message.contains(kCsc));
        // A terminal that is not configured is no reason to lose the sale. It stays "C" with no
        // key and no XML, so it can be emitted once the terminal is put right; compare
        // End::Refused, which sets "I".
        EXPECT_EQ(text(posId, "POS_STATUS"), QLatin1String("C"));
        EXPECT_TRUE(text(posId, "POS_KEYACCESS").isEmpty());
        EXPECT_TRUE(xmlTypes(posId).isEmpty());
    }
    // Checked after all rounds: the refusal comes before anything reaches the authority.
    EXPECT_TRUE(bed->authority().state().documents.isEmpty());
}

TEST_F(NfceEmissionTest, AnAuthorisedNoteIsStoredWithItsProtocolAndDeclaresPaymentsAndChange)
{
    // Cash 50.00 and a debit card by TEF for the rest: only the card row is a card.
    const int posId = sale({{kRice, "2", "25.90", "1.80"}, {kBeans, "3", "8.49"}},
                           {{kCash, Cents(5000)}, {9, Cents(2547)}, {kCash, Cents(1000)}}, {{9, 'D', "ELO DEBITO"}},
                           QStringLiteral("52998224725"));
    const OutcomeWith<NfceEmission> r = send(posId);
    ASSERT_TRUE(r.ok()) << r.text().toStdString();
    EXPECT_EQ(r.value.end, NfceEmission::End::Emitted);
    EXPECT_TRUE(r.value.print);
    // A note authorised at once leaves a single row, with no off-line copy beside it.
    EXPECT_EQ(xmlTypes(posId), QStringList{QStringLiteral("R")});
    const QByteArray xml = lastXml(posId);
    EXPECT_TRUE(xml.startsWith("<?xml") || xml.startsWith("<nfeProc"));
    EXPECT_TRUE(xml.contains("<protNFe"));
    expectSoundNote(xml);

    EXPECT_EQ(text(posId, "POS_KEYACCESS"), r.value.key);
    // The sequence stood at 0, so this is note 1, and the terminal's row has moved on by exactly
    // one, as checked below.
    EXPECT_EQ(text(posId, "POS_NUMBER"), QLatin1String("1"));
    // The protocol is kept in POS_NUMBERSERECF. The later cancellation works from this column, so
    // it must match what the emission returned.
    EXPECT_EQ(text(posId, "POS_NUMBERSERECF"), r.value.protocol);
    EXPECT_FALSE(r.value.protocol.isEmpty());
    EXPECT_EQ(text(posId, "POS_MFEMODEEMISSION"), QLatin1String("NORMAL"));
    EXPECT_EQ(text(posId, "POS_TYPEEQPT"), QLatin1String("N"));
    // POS_SEQUENCE holds the numeric code inside the access key, not the note's number. Comparing
    // as integers lets leading zeros in the key go unnoticed.
    EXPECT_EQ(column(posId, "POS_SEQUENCE").toLongLong(), AccessKey::parse(r.value.key).code().toLongLong());
    EXPECT_EQ(db.queryValue(QStringLiteral("SELECT PST_SEQUENCE FROM POSXSETTIGNS WHERE PST_ID = 1")).toInt(), 1);

    // Gross value before discount: 2 x 25.90 + 3 x 8.49 = 51.80 + 25.47 = 77.27. Less the discount
    // of 1.80 the note is worth 75.47.
    EXPECT_EQ(tag(xml, "vProd"), QLatin1String("77.27"));
    EXPECT_EQ(tag(xml, "vDesc"), QLatin1String("1.80"));
    EXPECT_EQ(tag(xml, "vNF"), QLatin1String("75.47"));
    // The payments add up to 50.00 + 25.47 + 10.00 = 85.47 against a note of 75.47. The difference
    // is declared as change; the cash payments keep their full amounts.
    EXPECT_EQ(tag(xml, "vTroco"), QLatin1String("10.00"));
    // The two cash payments stay two entries and are not merged into one of 60.00. The card group
    // appears once, for the payment that has a card row.
    EXPECT_EQ(xml.count("<tPag>01</tPag>"), 2);
    EXPECT_EQ(xml.count("<card>"), 1);
    // The type 04 follows from the card row's 'D', and 25.47 is the payment's amount, not the 1
    // stored in the card row.
    EXPECT_TRUE(xml.contains("<tPag>04</tPag><vPag>25.47</vPag><card>"));
    EXPECT_EQ(tag(xml, "tBand"), QLatin1String("06"));
    EXPECT_EQ(tag(xml, "CPF"), QLatin1String("52998224725"));
    EXPECT_FALSE(xml.contains("<enderDest>"));
    EXPECT_FALSE(xml.contains("<CEST>"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("<dhEmi>[0-9T:-]+-03:00</dhEmi>")).match(QString::fromUtf8(xml)).hasMatch());
    EXPECT_TRUE(xml.contains("<qrCode>"));
    // The QR code proves knowledge of the CSC through a hash computed with it. The value itself
    // must not be in a document that is handed to the buyer.
    EXPECT_FALSE(xml.contains(kCsc.toUtf8()));
    EXPECT_EQ(tag(xml, "infCpl"), QLatin1String("OBRIGADO PELA PREFERENCIA"));
}

TEST_F(NfceEmissionTest, AnOffLineTerminalSignsWithoutSendingAndTheRetransmissionSendsTheSameNote)
{
    terminal(QStringLiteral("PST_MFEMODEEMISSION = 'OFF LINE'"));
    const int posId = cashSale();
    const OutcomeWith<NfceEmission> r = send(posId);
    ASSERT_TRUE(r.ok()) << r.text().toStdString();
    EXPECT_EQ(r.value.end, NfceEmission::End::EmittedOffLine);
    // Nothing has been sent although the authority is up and would answer: the terminal's mode
    // decides, not the state of the network.
    EXPECT_TRUE(bed->authority().state().documents.isEmpty());
    EXPECT_EQ(xmlTypes(posId), QStringList{QStringLiteral("O")});
    EXPECT_EQ(text(posId, "POS_MFEMODEEMISSION"), kOffLineMode);
    const QByteArray offLine = lastXml(posId);
    expectSoundNote(offLine);
    // Emission type 9 has to be in the XML and in the access key alike, since the key is built
    // from the note's own fields. Off-line emission also requires its time and its justification.
    EXPECT_EQ(tag(offLine, "tpEmis"), QLatin1String("9"));
    EXPECT_EQ(tag(offLine, "xJust"), QLatin1String("SEM REDE ETHERNET"));
    EXPECT_FALSE(tag(offLine, "dhCont").isEmpty());
    EXPECT_EQ(AccessKey::parse(r.value.key).emissionType(), 9);

    // Back on line: the exit flow's retransmission sends those bytes, prints nothing.
    terminal(QStringLiteral("PST_MFEMODEEMISSION = 'NORMAL'"));
    // The mode "S" works from the stored off-line XML. A note built afresh would get another time
    // or number, and the buyer's paper would no longer match it.
    const OutcomeWith<NfceEmission> sent = send(posId, QStringLiteral("S"));
    ASSERT_TRUE(sent.ok()) << sent.text().toStdString();
    EXPECT_EQ(sent.value.end, NfceEmission::End::Emitted);
    EXPECT_FALSE(sent.value.print);
    EXPECT_EQ(sent.value.key, r.value.key);
    // The off-line document stays as the first row and the authorised one is added after it,
    // whereas the sale's mode column changes to NORMAL.
    EXPECT_EQ(xmlTypes(posId), (QStringList{QStringLiteral("O"), QStringLiteral("R")}));
    EXPECT_EQ(text(posId, "POS_MFEMODEEMISSION"), QLatin1String("NORMAL"));
    // One document at the authority: the retransmission did not use up a second number or send the
    // note twice.
    EXPECT_EQ(documentsNumbered(1), 1);
    expectSoundNote(lastXml(posId));
}

TEST_F(NfceEmissionTest, AnAuthorityOutOfReachOnSendAndQueryLeavesTheNoteOffLine)
{
    // The fault is still in force for the second send further down, so -1 does not wear off after
    // the first refused connection.
    bed->authority().addFault({SimFault::Kind::Refuse, QString(), -1});
    const int posId = cashSale();
    const OutcomeWith<NfceEmission> r = send(posId);
    ASSERT_TRUE(r.ok()) << r.text().toStdString();
    EXPECT_EQ(r.value.end, NfceEmission::End::EmittedOffLine);
    // The outcome is ok and carries a warning: the sale is complete and has a valid note, but the
    // operator must learn that it is still to be sent.
    EXPECT_TRUE(r.warns);
    EXPECT_EQ(xmlTypes(posId), QStringList{QStringLiteral("O")});
    EXPECT_EQ(text(posId, "POS_MFEMODEEMISSION"), kOffLineMode);
    EXPECT_EQ(text(posId, "POS_STATUS"), QLatin1String("C"));
    EXPECT_FALSE(text(posId, "POS_MESSAGE").isEmpty());
    expectSoundNote(lastXml(posId));

    // Still out of reach: the retransmission keeps the note as it was.
    const OutcomeWith<NfceEmission> again = send(posId, QStringLiteral("S"));
    EXPECT_EQ(again.value.end, NfceEmission::End::EmittedOffLine);
    // The same key and still one row: an attempt that fails again neither makes a new note nor
    // stores a second copy.
    EXPECT_EQ(again.value.key, r.value.key);
    EXPECT_EQ(xmlTypes(posId).size(), 1);
}

TEST_F(NfceEmissionTest, ALateNoteIsVoidedAndEmittedAgainUnderTheNextNumberWhateverTheVoidingAnswer)
{
    // The sale is keyed twenty minutes in the past, which is what makes its first number late. The
    // other tests key their sales at the present time.
    const QDateTime late = QDateTime::currentDateTime().addSecs(-20 * 60);
    const struct {
        const char* name;
        std::function<void(int number)> arrange;
        bool voided;
        const char* shown;
    } cases[] = {
        {"voided", [](int) {}, true, "NFC-e Inutilizada com sucesso!"},
        {"already voided",
         [this](int number) {
             // Voids the number through a client of its own before the sale is emitted, so the
             // emission's own voiding meets a number already voided. The ASSERT makes sure this
             // preparation really took effect with answer 102.
             NfeWebServices ws(bed->clientConfig(65));
             NfeVoiding v;
             v.cUF = 35;
             v.ano = QDate::currentDate().year() % 100;
             v.CNPJ = bed->companyCnpj();
             v.mod = 65;
             v.serie = 1;
             v.nNFIni = v.nNFFin = number;
             v.xJust = QStringLiteral("NUMERO PULADO NO CAIXA");
             ASSERT_EQ(ws.voidNumbers(v).status.cStat, 102);
         },
         true, "NFC-e já Inutilizada ou cancelada!"},
        {"number used",
         [this](int number) {
             // Another note with the same model and number is authorised first. The number is then
             // in use at the authority and cannot be voided, which gives answer 241.
             SampleNfe other;
             other.model = 65;
             other.number = number;
             other.recipientDoc.clear();
             NfeWebServices ws(bed->clientConfig(65));
             const NfeDelivery d = ws.deliver(XmlSigner(*bed->companyCertificate()).sign(other.xml()), 1, true);
             ASSERT_EQ(d.outcome, NfeDelivery::Outcome::Authorised) << d.status.text().toStdString();
         },
         false, "NFC-e não inutilizada: 241"},
    };
    // The last number used so far. Each case takes two, the one given up and the one emitted: 1
    // and 2, then 3 and 4, then 5 and 6.
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Receives the number the coming sale will try first, so it has to run before send().
        c.arrange(number + 1);
        const int posId = cashSale(late);
        const OutcomeWith<NfceEmission> r = send(posId);
        ASSERT_TRUE(r.ok()) << r.text().toStdString();
        EXPECT_EQ(r.value.end, NfceEmission::End::Emitted);
        // Accepts the expected text as a complete progress line or as part of exactly one line,
        // since the authority's answer may follow it.
        EXPECT_TRUE(r.value.progress.contains(QString::fromUtf8(c.shown)) ||
                    r.value.progress.filter(QString::fromUtf8(c.shown)).size() == 1)
            << r.value.progress.join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(r.value.voided, c.voided);
        // The note skips the given-up number even when voiding was refused. In the third case 5
        // belongs to another note, so the sale gets 6.
        EXPECT_EQ(r.value.number, number + 2);
        EXPECT_TRUE(r.value.print);
        // The replacement keeps emission type 9 although it was delivered and authorised, because
        // the sale was made earlier than it was sent.
        EXPECT_EQ(AccessKey::parse(r.value.key).emissionType(), 9);
        EXPECT_EQ(text(posId, "POS_NUMBER").toInt(), number + 2);
        // The given-up number is recorded whatever the answer was, and POS_INUTILIZED tells
        // whether the voiding succeeded. POINTSALEINUTILI gets one row for it in either case.
        EXPECT_EQ(text(posId, "POS_NUMBERINUTIL").toInt(), number + 1);
        EXPECT_EQ(text(posId, "POS_INUTILIZED"), c.voided ? QLatin1String("S") : QLatin1String("N"));
        EXPECT_EQ(db.queryValue(QStringLiteral("SELECT COUNT(*) FROM POINTSALEINUTILI WHERE POS_ID = :P AND "
                                               "POS_NUMBER = :N"),
                                {{QStringLiteral("P"), posId}, {QStringLiteral("N"), number + 1}})
                      .toInt(),
                  1);
        // Just the authorised note is stored. No document remains for the number given up.
        EXPECT_EQ(xmlTypes(posId), QStringList{QStringLiteral("R")});
        expectSoundNote(lastXml(posId));
        number += 2;
    }
}

TEST_F(NfceEmissionTest, ANoteThatCannotBeMadeCancelsTheSaleAndHandsTheImportedOrderBack)
{
    // Without an NCM the item cannot be described in the note, so making it fails inside the shop,
    // before any sending.
    db.execute(QStringLiteral("UPDATE PRODUCT SET PRD_NCM = NULL WHERE PRD_ID = :P"), {{QStringLiteral("P"), kBeans}});
    // The order starts as exported ("S"), as it is once a sale has imported it. That makes the "N"
    // expected below a real change.
    db.execute(QStringLiteral("INSERT INTO ORDERSALE (ODS_ID, COP_ID, PEO_ID, USU_ID, TPT_ID, ODS_DATE, ODS_DATEDELIVERY, "
                              "ODS_STATUS, ODS_EXPORTED) VALUES (77, 1, 888888, 5, 50, CURRENT_DATE, CURRENT_DATE, 'A', 'S')"));
    const int posId = cashSale();
    db.execute(QStringLiteral("UPDATE POINTSALE SET ODS_ID = 77 WHERE POS_ID = :P"), {{QStringLiteral("P"), posId}});
    const OutcomeWith<NfceEmission> r = send(posId);
    EXPECT_EQ(r.value.end, NfceEmission::End::Refused);
    EXPECT_TRUE(r.failed());
    EXPECT_TRUE(r.reason.contains(QStringLiteral("NCM"))) << r.text().toStdString();
    // Unlike a terminal that is not configured, a note that cannot be made ends the sale with "I".
    // The order's flag returns to "N", so another sale can import it.
    EXPECT_EQ(text(posId, "POS_STATUS"), QLatin1String("I"));
    EXPECT_EQ(text(posId, "POS_EXPORTED"), QLatin1String("N"));
    EXPECT_EQ(db.queryValue(QStringLiteral("SELECT ODS_EXPORTED FROM ORDERSALE WHERE ODS_ID = 77")).toString(),
              QLatin1String("N"));
    EXPECT_TRUE(xmlTypes(posId).isEmpty());
    EXPECT_TRUE(bed->authority().state().documents.isEmpty());
}

TEST_F(NfceEmissionTest, TheDanfeShowsTheNoteOnTheReceiptPrinterAndAsAReportForm)
{
    // The last payment is a linked one not paid by TEF: a second copy goes first.
    db.execute(QStringLiteral("UPDATE PAYMENT SET PAY_VINCULADO = 'S', PAY_DESCRIPTION = 'CARTAO CREDITO' WHERE PAY_ID = :P"),
               {{QStringLiteral("P"), kCard}});
    // 10.00 in cash and 15.90 on the card make 25.90. The card has to come last, as the second
    // copy depends on the last payment.
    const int posId = sale({{kRice, "1", "25.90"}}, {{kCash, Cents(1000)}, {kCard, Cents(1590)}});
    const OutcomeWith<NfceEmission> r = send(posId);
    ASSERT_TRUE(r.ok()) << r.text().toStdString();
    const OutcomeWith<NfceSale> read = ReadNfceSale(*ecf, posId, kTerminal);
    ASSERT_TRUE(read.ok());
    EXPECT_TRUE(NfceDanfeNeedsSecondCopy(read.value.payments));
    const NfeDocument note = NfeXmlReader::read(lastXml(posId));

    // The capture is shared by the process, so what earlier tests printed has to go before this
    // print is decoded.
    PrinterCapture::clear();
    PosPrinter printer;
    ASSERT_TRUE(ActivatePosPrinter(printer, 1, 0, QStringLiteral("capture:danfe")).ok());
    ASSERT_TRUE(PrintNfceDanfe(printer, lastXml(posId), true).ok());
    printer.deactivate();
    const DecodedPrint printed = DecodePrinterOutput(PrinterCapture::take(QStringLiteral("danfe")), 1);
    // Two copies, each with the same QR code taken from the stored note, and each cut from the
    // roll.
    EXPECT_EQ(printed.commandsNamed(QStringLiteral("qrcode")),
              QStringList(2, QStringLiteral("qrcode(%1)").arg(note.infNFeSupl.qrCode)));
    EXPECT_EQ(printed.commandsNamed(QStringLiteral("cut")).size(), 2);
    const QString all = printed.lines.join(QLatin1Char('\n'));
    for (const QString& expected :
         {QStringLiteral("DANFE NFC-e - Documento Auxiliar"), QStringLiteral("ARROZ TIPO 1 5KG"),
          QStringLiteral("Valor a Pagar R$"), QStringLiteral("25,90"), QStringLiteral("Cartão de Crédito"),
          QStringLiteral("CONSUMIDOR NÃO IDENTIFICADO"), QStringLiteral("Protocolo de autorização: ") + r.value.protocol,
          QStringLiteral("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO"), QStringLiteral("NFC-e nº 000000001 Série 001")})
        EXPECT_TRUE(all.contains(expected)) << expected.toStdString() << "\n" << all.toStdString();
    // The notice of contingency belongs to notes emitted off-line and must not appear on one
    // authorised normally.
    EXPECT_FALSE(all.contains(QStringLiteral("CONTINGÊNCIA")));

    // An off-line note on the report form: its notice and the QR code drawn.
    terminal(QStringLiteral("PST_MFEMODEEMISSION = 'OFF LINE', PST_SATMODELPRINT = 0"));
    const int offLine = cashSale();
    ASSERT_TRUE(send(offLine).ok());
    // The form is drawn from the stored XML alone, so what it shows is what was signed and not
    // what the sale's rows hold.
    const NfeDocument offLineNote = NfeXmlReader::read(lastXml(offLine));
    NfceDanfeForm form = MakeNfceDanfeForm(offLineNote);
    ReportPrintSettings pdf;
    pdf.device = ReportDevice::Pdf;
    pdf.fileName = dir + QStringLiteral("/danfe.pdf");
    PrintReport(*form.report, pdf);
    const PdfText text = ReadPdfText(pdf.fileName);
    ASSERT_TRUE(text.error.isEmpty()) << text.error.toStdString();
    // The order is checked as well as the text: the company comes first, and the pending notice
    // takes the place where an authorised note shows its protocol.
    EXPECT_TRUE(text.inOrder({QStringLiteral("LOJA MODELO LTDA"), QStringLiteral("DANFE NFC-e"),
                              QStringLiteral("FEIJAO CARIOCA 1KG"), QStringLiteral("Valor a Pagar R$ 60,29"),
                              QStringLiteral("EMITIDA EM CONTINGÊNCIA"), QStringLiteral("Pendente de autorização")}))
        << text.allLines().join(QLatin1Char('\n')).toStdString();
    QString error;
    // Reads the drawn symbol back from the page, which shows that it can be scanned and holds the
    // note's exact address. Comparing text alone would miss a badly drawn code.
    EXPECT_EQ(DecodePdfBarcodes(pdf.fileName, 1, &error), QStringList{QStringLiteral("QR-Code:") + offLineNote.infNFeSupl.qrCode}) << error.toStdString();
}

TEST_F(NfceEmissionTest, TheSaleEmissionPrintsTheAuthorisedNoteAndCancelsOneThatCannotBeMade)
{
    // Just paid on a terminal with a receipt printer and a drawer.
    PrinterCapture::clear();
    const int posId = cashSale();
    // Built on the current *ecf, which load() would replace. That is why this test changes
    // products and orders by direct SQL and does not call terminal().
    SaleEmission emission(*ecf);
    const SaleEmissionReport r = emission.TransmitSale({.kind = u'N', .posId = posId});
    EXPECT_EQ(r.end, EmissionEnd::Emitted);
    EXPECT_TRUE(r.boxes.isEmpty()) << r.boxes.value(0).text().toStdString();
    EXPECT_EQ(r.key, text(posId, "POS_KEYACCESS"));
    // Status and exported flag in one comparison: "C" for completed and "N" for not yet exported.
    EXPECT_EQ(text(posId, "POS_STATUS") + text(posId, "POS_EXPORTED"), QLatin1String("CN"));
    // Taking the output also empties the capture, so the later checks for an empty "gaveta" see
    // what was printed since.
    const DecodedPrint printed = DecodePrinterOutput(PrinterCapture::take(QStringLiteral("gaveta")), 1);
    EXPECT_TRUE(printed.lines.join(QLatin1Char('\n')).contains(QStringLiteral("DANFE NFC-e")));
    EXPECT_EQ(printed.commandsNamed(QStringLiteral("qrcode")).size(), 1);
    // One pulse for the drawer per sale paid at the counter, and one QR code because a cash sale
    // needs no second copy.
    EXPECT_EQ(printed.commandsNamed(QStringLiteral("drawer")).size(), 1) << printed.commandTexts().join(QLatin1Char(' ')).toStdString();

    // A retransmission prints nothing.
    const SaleEmissionReport again = emission.TransmitSale({.kind = u'N', .posId = cashSale(), .mode = QStringLiteral("S")});
    EXPECT_EQ(again.end, EmissionEnd::Emitted);
    EXPECT_TRUE(PrinterCapture::take(QStringLiteral("gaveta")).isEmpty());

    // A product without NCM: the note cannot be made, the sale is cancelled by the
    // frame's own state change and its imported order handed back.
    db.execute(QStringLiteral("UPDATE PRODUCT SET PRD_NCM = NULL WHERE PRD_ID = :P"), {{QStringLiteral("P"), kBeans}});
    db.execute(QStringLiteral("INSERT INTO ORDERSALE (ODS_ID, COP_ID, PEO_ID, USU_ID, TPT_ID, ODS_DATE, ODS_DATEDELIVERY, "
                              "ODS_STATUS, ODS_EXPORTED) VALUES (78, 1, 888888, 5, 50, CURRENT_DATE, CURRENT_DATE, 'A', 'S')"));
    const int refused = cashSale();
    db.execute(QStringLiteral("UPDATE POINTSALE SET ODS_ID = 78 WHERE POS_ID = :P"), {{QStringLiteral("P"), refused}});
    // The same failure as in the test above, now through the whole sale flow: the operator gets
    // one box with the reason, no finance is posted, and neither paper nor drawer is used.
    const SaleEmissionReport c = emission.TransmitSale({.kind = u'N', .posId = refused});
    EXPECT_EQ(c.end, EmissionEnd::RefusedCancelled);
    EXPECT_FALSE(EmissionPostsFinance(c.end));
    ASSERT_EQ(c.boxes.size(), 1);
    EXPECT_TRUE(c.boxes[0].text().contains(QStringLiteral("NCM"))) << c.boxes[0].text().toStdString();
    EXPECT_EQ(text(refused, "POS_STATUS") + text(refused, "POS_EXPORTED"), QLatin1String("IN"));
    EXPECT_EQ(db.queryValue(QStringLiteral("SELECT ODS_EXPORTED FROM ORDERSALE WHERE ODS_ID = 78")).toString(),
              QLatin1String("N"));
    EXPECT_TRUE(PrinterCapture::take(QStringLiteral("gaveta")).isEmpty());
}

} // namespace

TEST_F(NfceEmissionTest, TheLastNoteIsCancelledByItsEventOnlyWhenTheAuthorityRegistersIt)
{
    // Each note in turn: the stored protocol, a wrong stored protocol (the authority's
    // rejection 222 leaves the sale as it was) and the protocol asked of the authority.
    const struct {
        // A null pointer leaves the column alone, while an empty string is a real value that is
        // written. The distinction selects between using the stored protocol and asking for it.
        const char* storedProtocol; // null: as the emission stored it
        bool cancelled;
        const char* reason;
    } cases[] = {
        {nullptr, true, ""},
        {"135999999999999", false, "222"},
        {"", true, ""},
    };
    for (const auto& c : cases) {
        const int posId = cashSale();
        const OutcomeWith<NfceEmission> emitted = send(posId);
        ASSERT_TRUE(emitted.ok()) << emitted.text().toStdString();
        if (c.storedProtocol)
            db.execute(QStringLiteral("UPDATE POINTSALE SET POS_NUMBERSERECF = :P WHERE POS_ID = :S"),
                       {{QStringLiteral("P"), QString::fromLatin1(c.storedProtocol)}, {QStringLiteral("S"), posId}});
        const OutcomeWith<LastSale> last = FindLastSale(db, kTerminal, QDate::currentDate());
        ASSERT_TRUE(last.ok());
        // Makes sure the sale found is the one just emitted, since the next call cancels whatever
        // it is given.
        ASSERT_EQ(last.value.posId, posId);
        const Outcome r = CancelLastSale(*ecf, last.value);
        EXPECT_EQ(r.ok(), c.cancelled) << r.text().toStdString();
        EXPECT_EQ(text(posId, "POS_STATUS"), QLatin1String(c.cancelled ? "I" : "C"));
        // After cancellation the event is the single row: "C" has taken the place of "R". A
        // refused cancellation leaves the authorised note where it was.
        EXPECT_EQ(xmlTypes(posId), QStringList{QLatin1String(c.cancelled ? "C" : "R")});
        if (c.cancelled) {
            const QByteArray event = lastXml(posId);
            EXPECT_TRUE(event.contains("<procEventoNFe")) << event.left(200).toStdString();
            EXPECT_TRUE(event.contains("<tpEvento>110111</tpEvento>"));
            EXPECT_TRUE(event.contains(emitted.value.key.toLatin1()));
        } else {
            EXPECT_EQ(r.message, QStringLiteral("Venda não cancelada! "));
            EXPECT_TRUE(r.reason.contains(QLatin1String(c.reason))) << r.reason.toStdString();
            // The sale stands: it is cancelled once its stored protocol is put right.
            db.execute(QStringLiteral("UPDATE POINTSALE SET POS_NUMBERSERECF = NULL WHERE POS_ID = :S"),
                       {{QStringLiteral("S"), posId}});
            // The same last.value as in the refused attempt, with nothing but the column changed
            // in between. The protocol is therefore read from the row at the time of cancelling.
            EXPECT_TRUE(CancelLastSale(*ecf, last.value).ok());
        }
    }
    int cancelled = 0;
    for (const SimDocument& d : bed->authority().state().documents)
        cancelled += d.cancelled ? 1 : 0;
    // Three notes, three cancelled: two at the first attempt and the one with the wrong protocol
    // at its second.
    EXPECT_EQ(cancelled, 3);
}

// The DANFE of an authorised note again: on the receipt printer, previewed, as the
// mail's PDF beside its XML; a terminal whose client cannot be configured prints
// and mails no DANFE.
TEST_F(NfceEmissionTest, AnAuthorisedNoteIsReprintedPreviewedAndMailedOnlyWhileTheClientIsConfigured)
{
    const int posId = cashSale();
    const OutcomeWith<NfceEmission> emitted = send(posId);
    ASSERT_TRUE(emitted.ok()) << emitted.text().toStdString();
    const NfeDocument note = NfeXmlReader::read(lastXml(posId));
    const ReprintTarget target{.posId = posId, .terminalId = kTerminal};
    PrinterCapture::clear();
    EXPECT_EQ(ReprintReceipt(*ecf, target, ReprintMode::Reprint).kind, Outcome::Done);
    const DecodedPrint printed = DecodePrinterOutput(PrinterCapture::take(QStringLiteral("gaveta")), 1);
    EXPECT_TRUE(printed.lines.join(QLatin1Char('\n')).contains(QStringLiteral("Protocolo de autorização: ") + emitted.value.protocol));
    EXPECT_EQ(printed.commandsNamed(QStringLiteral("qrcode")), QStringList{QStringLiteral("qrcode(%1)").arg(note.infNFeSupl.qrCode)});
    EXPECT_EQ(printed.commandsNamed(QStringLiteral("cut")).size(), 1);

    ReceiptReprintHooks hooks;
    QByteArray previewed;
    // The preview is handed over as XML, so the hook stands in for the window and the test can
    // compare what would be shown with the stored bytes.
    hooks.previewNfce = [&previewed](const QByteArray& xml) {
        previewed = xml;
        return Outcome::Success();
    };
    EXPECT_EQ(ReprintReceipt(*ecf, target, ReprintMode::Preview, hooks).kind, Outcome::Done);
    EXPECT_EQ(previewed, lastXml(posId));
    // A preview sends nothing to the printer, and the output of the reprint above was already
    // taken.
    EXPECT_TRUE(PrinterCapture::take(QStringLiteral("gaveta")).isEmpty());

    const QString folder = dir + QStringLiteral("/email");
    // The caller supplies the PDF rendering as a function. The XML does not depend on it, which is
    // what allows a mail with XML and no PDF further down.
    const OutcomeWith<ReceiptMailFiles> files =
        WriteReceiptMailFiles(*ecf, {target}, folder, [](const Report& r, const QString& name) { RenderReportPdf(r, name); });
    ASSERT_TRUE(files.ok()) << files.text().toStdString();
    EXPECT_EQ(files.value.keys, QStringList{emitted.value.key});
    // Sorted by name, "-" comes before ".", so the XML precedes the PDF for the same key.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
              (QStringList{emitted.value.key + QStringLiteral("-Processado.xml"), emitted.value.key + QStringLiteral(".pdf")}));
    const PdfText text = ReadPdfText(folder + QLatin1Char('/') + emitted.value.key + QStringLiteral(".pdf"));
    EXPECT_TRUE(text.inOrder({QStringLiteral("DANFE NFC-e"), QStringLiteral("Valor a Pagar R$ 60,29")}))
        << text.allLines().join(QLatin1Char('\n')).toStdString();

    // Without a CSC the client is not configured: nothing printed, no PDF.
    terminal(QStringLiteral("PST_KEYCERTIFY = NULL"));
    const Outcome refused = ReprintReceipt(*ecf, target, ReprintMode::Reprint);
    EXPECT_FALSE(refused.ok());
    EXPECT_FALSE(refused.text().isEmpty());
    EXPECT_TRUE(PrinterCapture::take(QStringLiteral("gaveta")).isEmpty());
    // The PDF of the first run would otherwise still be in the folder and hide whether the second
    // run wrote one.
    QDir(folder).removeRecursively();
    const OutcomeWith<ReceiptMailFiles> withoutPdf =
        WriteReceiptMailFiles(*ecf, {target}, folder, [](const Report& r, const QString& name) { RenderReportPdf(r, name); });
    ASSERT_TRUE(withoutPdf.ok());
    // The XML is stored and needs no client, so it is still mailed. The missing PDF counts as one
    // skipped receipt, while the whole result remains ok.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{emitted.value.key + QStringLiteral("-Processado.xml")});
    EXPECT_EQ(withoutPdf.value.skipped.size(), 1);
}
