// Sending a keyed and saved invoice to a simulated authority that each test starts:
// the number drawn once (a clash draws again), the outcome as the document's own
// protocol gives it (authorised, denied, rejected) and what a fault leaves behind,
// settled by a later send without a second number.

#include "core/base/Config.h"
#include "core/conexao/TDmConexao.h"
#include "core/sql/SqlConnections.h"
#include "invoicing/DriveSaleNfeService.h"
#include "invoicing/tests/InvoiceAuthority.h"
#include "invoicing/tests/InvoiceFixture.h"
#include "platform/fiscal/sim/testsupport/SampleNfe.h"
#include "platform/fiscal/sim/testsupport/SimTestBed.h"
#include "platform/fiscal/XmlSigner.h"
#include "platform/fiscal/ws/NfeWebServices.h"
#include "platform/testsupport/TestEnv.h"

namespace invoicetest {
namespace {

// Takes invoices saved through the base fixture, sends them with DriveSaleNfeService and checks
// the result from two sides: the DRIVESALE and DRIVEXML rows, and the documents the simulated
// authority holds. The status letter tells how a send ended: O is still open, W was sent without a
// known answer, P is authorised and N is denied. Expected numbers are written as plain 1 or 2, so
// they rely on a database and a number counter that start anew. The fault and bad-input tests
// therefore run TearDown and SetUp again for each case of their tables.
class NfeSendTest : public InvoiceFixture
{
protected:
    // The order matters: the configuration is reset before the database is opened with it, the bed
    // runs before the authority and the sends that use it, and the service comes last because it
    // is built on both dm and conexao.
    void SetUp() override
    {
        InvoiceFixture::SetUp();
        // Config() is shared by the whole process, so it is reset here and again in TearDown;
        // otherwise settings from one test would reach the next.
        Config() = TConfig();
        Config().User_Name = QStringLiteral("SYSDBA");
        ASSERT_TRUE(ConnectDataBase(path));
        bed = std::make_unique<SimTestBed>(TestEnv::newDir(QStringLiteral("nfe-send")));
        bed->start();
        authority = std::make_unique<InvoiceAuthority>(db, *bed);
        dm->Lookups().end();
        conexao = std::make_unique<TDmConexao>();
        service = std::make_unique<DriveSaleNfeService>(*dm, *conexao);
        // A short limit of 1.5 seconds keeps the Delay cases quick, since each of them has to run
        // into a real time-out.
        service->SetConfigAdjust([](NfeServiceConfig& c) { c.timeoutMs = 1500; });
        service->SetBusy([this](bool on) { busy += on ? 1 : 0; });
    }

    // Undoes SetUp in reverse, so that no object outlives what it was built on: the service goes
    // before conexao, the authority before the bed. GoogleTest also calls this after a SetUp that
    // stopped at a failed ASSERT, which is harmless for these pointers because resetting an empty
    // unique_ptr does nothing.
    void TearDown() override
    {
        service.reset();
        conexao.reset();
        authority.reset();
        bed.reset();
        SqlConection().close();
        Config() = TConfig();
        InvoiceFixture::TearDown();
    }

    // Ana's invoice of two rice bags and three of beans, paid by billet, saved.
    int savedInvoice(int payment = kBillet3)
    {
        // The amounts come to 51.80 of rice plus 25.50 of beans, 2.40 of IPI on the beans and 1.50
        // off, so 78.20 in total.
        newInvoice(kSale, kAna, payment);
        // EXPECT rather than ASSERT, because a fatal GoogleTest assertion needs a function that
        // returns void and this one returns the id.
        EXPECT_TRUE(done(addItem(kRice, "2")));
        EXPECT_TRUE(done(addItem(kBeans, "3", "", "1.50")));
        const OutcomeWith<int> saved = post();
        EXPECT_TRUE(done(saved));
        return saved.value;
    }

    // With the default mode the service asks for the authority's status before it sends; tests
    // pass "S" when a fault has to strike the document itself and not that query.
    Outcome send(int id, const QString& mode = QString()) { return service->SendDriveSaleNfe(id, kCompany, {}, mode); }

    // The column name is spliced into the SQL because a parameter can only stand for a value; the
    // id is bound. Trimming drops the padding of fixed-width columns, and a NULL reads as empty
    // text, which is how the tests recognise a missing protocol.
    QString column(int id, const char* name)
    {
        return value(QStringLiteral("SELECT %1 FROM DRIVESALE WHERE DVS_ID = :ID").arg(QLatin1String(name)),
                     {{QStringLiteral("ID"), id}})
            .toString()
            .trimmed();
    }

    // Counts by number and not by key, so a resend that built a new key for the same number would
    // show up as 2.
    int documentsOfNumber(int number)
    {
        int n = 0;
        for (const SimDocument& d : bed->authority().state().documents)
            n += d.number == number ? 1 : 0;
        return n;
    }

    // Declared in the order of construction, so that implicit destruction also runs from the
    // service back to the bed.
    std::unique_ptr<SimTestBed> bed;
    std::unique_ptr<InvoiceAuthority> authority;
    std::unique_ptr<TDmConexao> conexao;
    std::unique_ptr<DriveSaleNfeService> service;
    // Counts how often the service switched busy on; switching off does not lower it, so a test
    // can still see after the send that the signal was given.
    int busy = 0;
};

// The first draw of a new counter gives number 1. After the authorisation the test tries to send
// again and checks that neither the row nor the authority has changed.
TEST_F(NfeSendTest, AnAuthorisedInvoiceKeepsItsProtocolAndNfeProcAndIsNeverSentAgain)
{
    const int id = savedInvoice();
    const Outcome sent = send(id);
    ASSERT_TRUE(sent.ok()) << sent.text().toStdString();
    EXPECT_EQ(column(id, "DVS_STATUS"), QStringLiteral("P"));
    EXPECT_EQ(column(id, "DVS_NUMBER"), QStringLiteral("1"));
    EXPECT_EQ(column(id, "DVS_SERIE"), QStringLiteral("1"));
    EXPECT_EQ(column(id, "DVS_NUMBERDFE").size(), 8);
    // An NF-e access key has 44 digits, so the length shows that a complete key was stored.
    EXPECT_EQ(column(id, "DVS_KEYACCESS").size(), 44);
    EXPECT_FALSE(column(id, "DVS_NUMBERPROT").isEmpty());
    EXPECT_EQ(rows("DRIVEXML", id, "DVL_STATUS = 'P'"), 1);
    // Together with the line before, this shows that the authorised row is the invoice's single
    // XML row. The query below can therefore select by invoice alone.
    EXPECT_EQ(rows("DRIVEXML", id), 1);
    const QByteArray xml = value(QStringLiteral("SELECT DVL_XML FROM DRIVEXML WHERE DVS_ID = :ID"),
                                 {{QStringLiteral("ID"), id}})
                               .toByteArray();
    // The stored XML has to be the distribution form, nfeProc, which wraps the signed document
    // together with its protocol, and not just the NFe that was sent.
    EXPECT_TRUE(xml.contains("<nfeProc") && xml.contains("<protNFe")) << xml.left(80).toStdString();
    EXPECT_GT(busy, 0);

    // Both modes have to refuse, with the status query and without it, so skipping the query is no
    // way around the check for an authorised invoice.
    for (const char* mode : {"", "S"}) {
        const Outcome again = send(id, QString::fromLatin1(mode));
        EXPECT_TRUE(again.refused()) << mode;
    }
    EXPECT_EQ(column(id, "DVS_STATUS"), QStringLiteral("P"));
    EXPECT_EQ(bed->authority().state().documents.size(), 1);
    // Mode "X" ends as Nothing, an outcome of its own that differs from the refusals above.
    EXPECT_TRUE(send(id, QStringLiteral("X")).kind == Outcome::Nothing);
}

TEST_F(NfeSendTest, ADeniedInvoiceVoidsItsStockAndReceivables)
{
    // The bed is restarted so that the authority runs with the customer listed as irregular, and
    // it is then installed as the default again before anything is sent.
    bed->stop();
    bed->config().irregularRecipients << QStringLiteral("12345678909");
    bed->start();
    bed->authority().installAsDefault();
    const int id = savedInvoice();
    // Makes sure there are receivables in force before the send; without this the zero expected
    // afterwards would prove nothing.
    ASSERT_GT(rows("ACCOUNTRECEIVABLE", id, "ACR_STATUS <> 'I'"), 0);
    const Outcome sent = send(id);
    // A denial counts as ok() because the authority gave a final answer; the caller has to read
    // the message or the status to tell it from an authorisation.
    EXPECT_TRUE(sent.ok());
    EXPECT_EQ(sent.message, QStringLiteral("Rejeição: Irregularidade fiscal do destinatário!"));
    EXPECT_EQ(column(id, "DVS_STATUS"), QStringLiteral("N"));
    // The queries count rows whose status is not 'I', so receivables and stock movements may stay
    // in their tables as long as they are inactive.
    EXPECT_EQ(rows("ACCOUNTRECEIVABLE", id, "ACR_STATUS <> 'I'"), 0);
    EXPECT_EQ(rows("PRODUCTXSTOCK", id, "PRS_STATUS <> 'I'"), 0);
    EXPECT_EQ(rows("DRIVEXML", id, "DVL_STATUS = 'N'"), 1);
}

TEST_F(NfeSendTest, ANumberHeldByAnotherActiveInvoiceIsDrawnAgain)
{
    const int first = savedInvoice();
    // Gives the first invoice number 1 by hand, without a send, so the counter does not move. The
    // second invoice then draws 1, finds it taken and draws 2.
    exec(QStringLiteral("UPDATE DRIVESALE SET DVS_NUMBER = 1, DVS_SERIE = '1' WHERE DVS_ID = :ID"),
         {{QStringLiteral("ID"), first}});
    const int second = savedInvoice();
    ASSERT_TRUE(send(second).ok());
    EXPECT_EQ(column(second, "DVS_NUMBER"), QStringLiteral("2"));
    EXPECT_EQ(column(first, "DVS_NUMBER"), QStringLiteral("1"));
}

// The shop's own entry NF-e draws from the same counter: a number one of them holds is
// passed over too.
TEST_F(NfeSendTest, ANumberHeldByTheShopsOwnEntryDocumentIsDrawnAgain)
{
    // Turns the seeded purchase into an active document issued by the shop itself under series 1,
    // number 1. The sale draws 1, meets this row and goes on to 2.
    exec(QStringLiteral("UPDATE DRIVEBUY SET DVB_NUMBER = 1, DVB_SERIE = 1, DVB_THIRD = 'P', DVB_STATUS = 'P' "
                        "WHERE DVB_ID = 1"));
    const int id = savedInvoice();
    ASSERT_TRUE(send(id).ok());
    EXPECT_EQ(column(id, "DVS_NUMBER"), QStringLiteral("2"));
}

TEST_F(NfeSendTest, ARejectionLeavesTheInvoiceOpenWithItsNumberAndNothingAuthorised)
{
    // Number 1 of the company is already at the authority under another key (539).
    SampleNfe other;
    // State code 41 is Paraná and matches the "PR" of the client configuration below.
    other.cUF = 41;
    other.number = 1;
    // The code is part of the access key, so fixing it gives this document a key of its own,
    // although company, series and number are those the invoice will use.
    other.code = 11111111;
    NfeWebServices ws(bed->clientConfig(55, QStringLiteral("PR")));
    const QByteArray signedOther = XmlSigner(*bed->companyCertificate()).sign(other.xml());
    // ASSERT because the rest depends on it: if number 1 were not taken at the authority, the send
    // below would simply be authorised.
    ASSERT_EQ(ws.deliver(signedOther, 1, true).outcome, NfeDelivery::Outcome::Authorised);

    const int id = savedInvoice();
    const Outcome sent = send(id);
    // A rejection is failed() and not refused(): the document reached the authority and was turned
    // down there, whereas refused() is what the bad-input test sees when nothing was sent.
    EXPECT_TRUE(sent.failed());
    EXPECT_TRUE(sent.message.contains(QStringLiteral("539"))) << sent.text().toStdString();
    EXPECT_EQ(column(id, "DVS_STATUS"), QStringLiteral("O"));
    // The number and the key stay on the open invoice while the protocol and the XML row are
    // absent, so a later attempt can go on with number 1 and nothing looks authorised.
    EXPECT_EQ(column(id, "DVS_NUMBER"), QStringLiteral("1"));
    EXPECT_EQ(column(id, "DVS_KEYACCESS").size(), 44);
    EXPECT_TRUE(column(id, "DVS_NUMBERPROT").isEmpty());
    EXPECT_EQ(rows("DRIVEXML", id), 0);
}

// What each fault leaves, and the later send that settles it with the same number.
TEST_F(NfeSendTest, FaultsEndInAStateALaterSendSettlesWithoutASecondNumber)
{
    // A fault with count 1 is used up by one request, while -1 lasts until clearFaults. This is
    // why the cases that settle in the same call use 1.
    struct Case {
        const char* name;
        SimFault fault;
        const char* statusAfter; // right after the failed send
        bool settlesAtOnce;      // deliver resolves it in the same call
        const char* mode = "";   // "S": no status query first
    };
    // The same Delay fault appears twice with different results. With "S" it strikes after the
    // document has gone out, so its fate is unknown and the invoice waits as W; with the status
    // query first, the send stops there and the invoice stays O.
    const Case cases[] = {
        {"lost answer after processing", {SimFault::Kind::Drop, QStringLiteral("authorisation"), 1}, "P", true},
        {"refused before processing", {SimFault::Kind::Refuse, QStringLiteral("authorisation"), 1}, "P", true},
        {"time-out", {SimFault::Kind::Delay, QString(), -1}, "W", false, "S"},
        {"malformed answer", {SimFault::Kind::Malformed, QString(), -1}, "W", false, "S"},
        {"time-out of the status query", {SimFault::Kind::Delay, QString(), -1}, "O", false},
        {"paused service", {SimFault::Kind::Pause108, QStringLiteral("status"), 1}, "O", false},
        {"paused without forecast", {SimFault::Kind::Pause109, QString(), -1}, "O", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new database and authority, or the number would no longer be 1. The
        // first pass discards the SetUp that GoogleTest ran, and GoogleTest tears down the last
        // one.
        TearDown();
        SetUp();
        const int id = savedInvoice();
        bed->authority().addFault(c.fault);
        const Outcome first = send(id, QString::fromLatin1(c.mode));
        EXPECT_EQ(first.ok(), c.settlesAtOnce) << first.text().toStdString();
        EXPECT_EQ(column(id, "DVS_STATUS"), QString::fromLatin1(c.statusAfter));
        if (!c.settlesAtOnce) {
            EXPECT_FALSE(first.message.isEmpty());
            bed->authority().clearFaults();
            // Uses the default mode for every case, so a plain send has to settle a waiting
            // invoice as well as an open one.
            const Outcome later = send(id);
            ASSERT_TRUE(later.ok()) << later.text().toStdString();
            EXPECT_EQ(column(id, "DVS_STATUS"), QStringLiteral("P"));
        }
        // Checked for both kinds of case: whether settled at once or by the second send, there is
        // one number, one document at the authority and one XML row.
        EXPECT_EQ(column(id, "DVS_NUMBER"), QStringLiteral("1"));
        EXPECT_EQ(documentsOfNumber(1), 1);
        EXPECT_EQ(rows("DRIVEXML", id), 1);
    }
}

TEST_F(NfeSendTest, BadInputIsRefusedNamingTheFieldBeforeAnythingIsSent)
{
    struct Case {
        const char* name;
        const char* sql;
        const char* field;
    };
    // The check digits make two of these values invalid. The CPF should end in 09, not 00; for the
    // EAN the weighted sum of the first twelve digits is 135, which calls for a final 5 and not 0.
    const Case cases[] = {
        {"invalid CPF", "UPDATE PEOPLE SET PEO_DOC = '12345678900' WHERE PEO_ID = 1", "PEO_DOC"},
        {"no IBGE code", "UPDATE CITY SET CIT_IBGE = NULL WHERE CIT_ID = 1", "CIT_IBGE"},
        {"invalid EAN", "UPDATE PRODUCT SET PRD_BARCODE = '7891234567890' WHERE PRD_ID = 1", "PRD_BARCODE"},
        {"a name shorter than the layout takes", "UPDATE PEOPLE SET PEO_NAME = 'A' WHERE PEO_ID = 1", "PEO_NAME"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // Switches on the company's barcode validation, which the invalid EAN case depends on.
        exec(QStringLiteral("INSERT INTO SYSTEMPARAMETERSXCOMP (SP_TYPE, SP_CODE, SP_VALUE, SP_STATUS, SP_REGDATE, "
                            "SP_REGUSER, COP_ID) VALUES ('BACKOFFICE', 'VALIDATEDBARCODE', '1', 'A', CURRENT_DATE, "
                            "'ADM', 1)"));
        // Gives the whole catalogue an EAN with a correct check digit, so that the barcode check
        // passes in the other cases and fails only for the product that its own case spoils.
        exec(QStringLiteral("UPDATE PRODUCT SET PRD_BARCODE = '7891000100103'"));
        const int id = savedInvoice();
        // The data is spoiled after the invoice has been saved, so it is the send that has to find
        // it and not the checks made when saving.
        exec(QString::fromLatin1(c.sql));
        const Outcome sent = send(id);
        EXPECT_TRUE(sent.refused()) << sent.text().toStdString();
        EXPECT_EQ(sent.field, QString::fromLatin1(c.field));
        EXPECT_EQ(column(id, "DVS_STATUS"), QStringLiteral("O"));
        // Zero requests means that not even the status query went out; the count is exact because
        // the bed is new for each case.
        EXPECT_EQ(bed->authority().requestCount(), 0);
    }
}

// A waiting invoice's protocol is asked for with the bytes it keeps; nothing is
// recorded while the authority cannot be reached.
TEST_F(NfeSendTest, AWaitingInvoiceIsRecoveredFromTheBytesItKeeps)
{
    const int id = savedInvoice();
    bed->authority().addFault({SimFault::Kind::Delay, QString(), -1});
    // Skips the status query so that the delay strikes the document itself; otherwise the invoice
    // would stay O and there would be nothing to recover.
    EXPECT_FALSE(send(id, QStringLiteral("S")).ok());
    ASSERT_EQ(column(id, "DVS_STATUS"), QStringLiteral("W"));
    const QString key = column(id, "DVS_KEYACCESS");
    // The send changed the stored row, so the invoice is loaded again for the data module to show
    // its W status and key.
    reload(id);
    // The delay is still in force here, so the recovery returns an empty protocol and the invoice
    // goes on waiting.
    EXPECT_TRUE(service->RecoverNfeProtocol(key).isEmpty());
    EXPECT_EQ(column(id, "DVS_STATUS"), QStringLiteral("W"));

    bed->authority().clearFaults();
    reload(id);
    const QString protocol = service->RecoverNfeProtocol(key);
    EXPECT_FALSE(protocol.isEmpty());
    EXPECT_EQ(column(id, "DVS_STATUS"), QStringLiteral("P"));
    EXPECT_EQ(column(id, "DVS_NUMBERPROT"), protocol);
    EXPECT_EQ(rows("DRIVEXML", id), 1);
    // The recovery obtained the protocol of the document already sent; the authority still holds a
    // single one under number 1.
    EXPECT_EQ(documentsOfNumber(1), 1);
}

// Tab "XML": only a verified nfeProc of the invoice's own document replaces the
// authorised XML; the other rows and the status stay, a cancelled invoice refuses.
TEST_F(NfeSendTest, TheAuthorisedXmlIsReplacedOnlyByTheInvoicesOwnVerifiedDocument)
{
    const int id = savedInvoice();
    ASSERT_TRUE(send(id).ok());
    const QByteArray stored = value(QStringLiteral("SELECT DVL_XML FROM DRIVEXML WHERE DVS_ID = :ID"),
                                    {{QStringLiteral("ID"), id}})
                                  .toByteArray();
    // Adds a second XML row with another status, which shows below that a replacement touches the
    // authorised row alone.
    exec(QStringLiteral("INSERT INTO DRIVEXML (DVS_ID, DVL_XML, DVL_STATUS, SYS_DATE) "
                        "VALUES (:ID, 'carta', 'L', CURRENT_TIMESTAMP)"),
         {{QStringLiteral("ID"), id}});
    // ReplaceNfeXml takes no id, so the invoice concerned has to be the one open in the data
    // module.
    reload(id);

    SampleNfe other;
    other.cUF = 41;
    other.number = 7;
    NfeWebServices ws(bed->clientConfig(55, QStringLiteral("PR")));
    // Number 7 is really signed and authorised, so this XML is valid in itself and can be refused
    // only for belonging to another invoice.
    const NfeDelivery foreign = ws.deliver(XmlSigner(*bed->companyCertificate()).sign(other.xml()), 2, true);
    ASSERT_TRUE(foreign.protocol.has_value());
    QByteArray tampered = stored;
    // Changes a product name inside the signed part: the XML stays well formed, but the
    // signature's digest no longer matches the content.
    tampered.replace("ARROZ", "FEIJAO");
    QByteArray otherDigest = stored;
    // "<digVal>" is eight characters long, so this is the position of the digest's first
    // character. Overwriting four characters keeps its length and leaves the signed document
    // intact; just the protocol now speaks of other bytes.
    const int at = int(otherDigest.indexOf("<digVal>")) + 8;
    otherDigest.replace(at, 4, "AAAA");

    const struct {
        const char* name;
        QByteArray xml;
    } refused[] = {
        {"not an nfeProc", QByteArray("<NFe/>")},
        {"not XML", QByteArray("<nfeProc><NFe>")},
        {"another invoice's document", foreign.protocol->nfeProc},
        {"a changed document", tampered},
        {"a protocol of other bytes", otherDigest},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        const Outcome o = service->ReplaceNfeXml(r.xml);
        EXPECT_TRUE(o.refused()) << o.text().toStdString();
        EXPECT_EQ(o.field, QStringLiteral("DVL_XML"));
    }
    QByteArray same = stored;
    // Without the XML declaration the file differs from the stored bytes but is the same document,
    // so it has to be accepted.
    same.replace("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "");
    const Outcome replaced = service->ReplaceNfeXml(same);
    EXPECT_TRUE(replaced.ok()) << replaced.text().toStdString();
    EXPECT_EQ(rows("DRIVEXML", id, "DVL_STATUS = 'L'"), 1);
    EXPECT_EQ(rows("DRIVEXML", id, "DVL_STATUS = 'P'"), 1);
    EXPECT_EQ(column(id, "DVS_STATUS"), QStringLiteral("P"));

    exec(QStringLiteral("UPDATE DRIVESALE SET DVS_STATUS = 'C' WHERE DVS_ID = :ID"), {{QStringLiteral("ID"), id}});
    reload(id);
    // Even the invoice's own genuine XML is refused once the invoice is cancelled, and both rows
    // stay.
    EXPECT_TRUE(service->ReplaceNfeXml(stored).refused());
    EXPECT_EQ(column(id, "DVS_STATUS"), QStringLiteral("C"));
    EXPECT_EQ(rows("DRIVEXML", id), 2);
}

TEST_F(NfeSendTest, TheCompanysAccountantReadsEachInvoiceWhetherOrNotTheCompanyWasLoaded)
{
    exec(QStringLiteral("INSERT INTO COUNTER (COU_ID, CIT_ID, COP_ID, COU_NAME, COU_DOC, COU_STATUS) "
                        "VALUES (1, 1, 1, 'ESCRITORIO', '99888777000166', 'A')"));
    // Finds the document at the authority by the invoice's key and returns a copy of its readers.
    // A missing document is reported as a failure because the empty list alone would look like the
    // valid result for an inactive accountant.
    const auto readers = [&](int id) {
        const QString key = column(id, "DVS_KEYACCESS");
        for (const SimDocument& d : bed->authority().state().documents)
            if (d.key == key)
                return d.authorisedReaders;
        ADD_FAILURE() << "not sent: " << id;
        return QStringList();
    };
    const QStringList accountant{QStringLiteral("99888777000166")};

    // The session's first invoice: nothing has loaded the company's data yet.
    const int first = savedInvoice();
    ASSERT_TRUE(send(first).ok());
    EXPECT_EQ(readers(first), accountant);

    // Repeats the check with the company data loaded, on a new invoice because an authorised one
    // cannot be sent again.
    ASSERT_TRUE(conexao->LoadCompanyMail(kCompany));
    const int loaded = savedInvoice();
    ASSERT_TRUE(send(loaded).ok());
    EXPECT_EQ(readers(loaded), accountant);

    // An inactive accountant reads nothing, loaded or not.
    exec(QStringLiteral("UPDATE COUNTER SET COU_STATUS = 'I'"));
    // Loads the company again after the change, so that the send does not work from data read
    // while the accountant was active.
    ASSERT_TRUE(conexao->LoadCompanyMail(kCompany));
    const int inactive = savedInvoice();
    ASSERT_TRUE(send(inactive).ok());
    EXPECT_TRUE(readers(inactive).isEmpty());
}

} // namespace
} // namespace invoicetest
