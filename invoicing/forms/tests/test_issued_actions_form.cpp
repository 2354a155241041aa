// The issued-document browser's commands on the seeded shop against a simulated
// authority: the numbering gaps recorded and voided (accepted, already voided, a
// number the authority saw used, a waiting invoice asked for first), the period's
// export to the accountant (the archives' entries, each file's root and key, the PDFs,
// the mail on a loopback SMTP server, the notice and the clean-up), the invoices'
// printed forms saved as PDF, and the filters' searches.

#include "core/base/Config.h"
#include "core/base/testsupport/TrustedMailServer.h"
#include "core/conexao/TDmConexao.h"
#include "core/forms/testsupport/FormDriver.h"
#include "core/maintenanceforms/TFrmSendEmail.h"
#include "core/session/Session.h"
#include "core/sql/SqlConnections.h"
#include "invoicing/DriveSaleEvents.h"
#include "invoicing/DriveSaleNfeService.h"
#include "invoicing/PeriodExport.h"
#include "invoicing/PrintSaleDocument.h"
#include "invoicing/forms/InvoicingForms.h"
#include "invoicing/forms/IssuedDocumentPrints.h"
#include "invoicing/forms/TFrmNfeEmitidaSaida.h"
#include "invoicing/tests/InvoiceAuthority.h"
#include "invoicing/tests/InvoiceFixture.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataField.h"
#include "platform/fiscal/sim/testsupport/SampleNfe.h"
#include "platform/fiscal/sim/testsupport/SimTestBed.h"
#include "platform/net/ZipArchive.h"
#include "platform/net/tests/LocalServer.h"
#include "platform/report/testsupport/PdfText.h"
#include "platform/testsupport/TestEnv.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/ModalDriver.h"

#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace invoicetest {
namespace {

// Exercises the issued-document window from end to end: rows are put in the database, FormDriver
// searches, marks and presses, and the outcome is read from message boxes, datasets, tables, saved
// files and the simulated authority. Each test gets its own simulator, session and window, with
// the numbering set so that the first invoice sent takes number 10. invoiceRow writes a row
// straight into the table to shape the numbering, while sentInvoice saves and sends, so its
// invoices have a stored authorised XML and are known to the authority. Tests search before they
// mark rows and press a command. IssuedExportTest adds a loopback mail server, an accountant's
// address and a notice to this set-up.
class IssuedActionsTest : public InvoiceFixture
{
protected:
    // SetUp opens the window by its class name, so the forms must be registered before the first
    // test runs.
    static void SetUpTestSuite() { RegisterInvoicingForms(); }

    void SetUp() override
    {
        InvoiceFixture::SetUp();
        // The configuration is global; starting from defaults keeps one test's settings out of the
        // next.
        Config() = TConfig();
        Config().User_Name = QStringLiteral("SYSDBA");
        ASSERT_TRUE(ConnectDataBase(path));
        work = TestEnv::newDir(QStringLiteral("work"));
        data = TestEnv::newDir(QStringLiteral("data"));
        // These variables point the program at the test's own directories. The PDF test relies on
        // the second one: it expects the saved forms under data.
        qputenv("TIVRA_WORKDIR", QFile::encodeName(work));
        qputenv("XDG_DATA_HOME", QFile::encodeName(data));
        // The simulator has to be running before the authority is built on it, and both before an
        // invoice is sent.
        bed = std::make_unique<SimTestBed>(TestEnv::newDir(QStringLiteral("issued")));
        bed->start();
        authority = std::make_unique<InvoiceAuthority>(db, *bed);
        dm->Lookups().end();
        conexao = std::make_unique<TDmConexao>();
        CurrentSession().logOn(path, {kUser, QStringLiteral("MARIA"), QStringLiteral("MARIA"), 1},
                               {kCompany, QStringLiteral("11222333000181")});
        // Numbers from 10 on, so that the tests' own rows lie around the sent ones.
        exec(QStringLiteral("UPDATE TEMPLATENF SET TNF_SEQNFE = 9 WHERE TNF_ID = 1"));
        // The window comes last, so that it opens with the connection, the session and the
        // numbering already in place.
        f = std::make_unique<FormDriver>(QStringLiteral("TFrmNfeEmitidaSaida"));
    }

    void TearDown() override
    {
        // Taken down from the user to the used: the window before the connection module, and the
        // authority before the simulator it was built on. The global session, connection,
        // configuration and environment are then put back for the next test.
        f.reset();
        conexao.reset();
        authority.reset();
        bed.reset();
        CurrentSession().clear();
        SqlConection().close();
        Config() = TConfig();
        qunsetenv("TIVRA_WORKDIR");
        qunsetenv("XDG_DATA_HOME");
        InvoiceFixture::TearDown();
    }

    TFrmNfeEmitidaSaida* window() const { return f->as<TFrmNfeEmitidaSaida>(); }

    // Ana's invoice of two rice bags, saved and authorised; its key.
    int sentInvoice(int payment = kCash)
    {
        // Non-fatal checks are used in this helper because it returns a value, and the ASSERT_
        // macros work only in functions returning void.
        newInvoice(kSale, kAna, payment);
        EXPECT_TRUE(done(addItem(kRice, "2")));
        const OutcomeWith<int> saved = post();
        EXPECT_TRUE(done(saved));
        DriveSaleNfeService nfe(*dm, *conexao);
        EXPECT_TRUE(done(nfe.SendDriveSaleNfe(saved.value, kCompany)));
        // What comes back is the DVS_ID used in the tests' queries. The access key is read
        // separately, with column(id, "DVS_KEYACCESS").
        return saved.value;
    }

    // A row of today's invoices with its number; `protocol` empty leaves none.
    void invoiceRow(int id, int number, const char* status, const char* protocol = "141200000000001")
    {
        // CURRENT_DATE puts the row inside the period that search() types. An empty protocol
        // string is bound as NULL, which is how a number taken but never authorised looks in the
        // table.
        exec(QStringLiteral("INSERT INTO DRIVESALE (DVS_ID, PEO_ID, DVS_NUMBER, DVS_DATE, DVS_STATUS, TPT_ID, "
                            "DVS_VALUETOTGERAL, DVS_VALUETOTUNIT, DVS_VALUEICMS, DVS_VALUEICMSST, DVS_VALUEIPI, "
                            "DVS_NUMBERPROT, USU_ID, PAY_ID, COP_ID) VALUES (:ID, 1, :N, CURRENT_DATE, :S, 1, 10, 10, "
                            "0, 0, 0, :P, 1, 1, 1)"),
             {{QStringLiteral("ID"), id},
              {QStringLiteral("N"), number},
              {QStringLiteral("S"), QString::fromLatin1(status)},
              {QStringLiteral("P"), *protocol ? QVariant(QString::fromLatin1(protocol)) : QVariant()}});
    }

    QString column(int id, const char* name)
    {
        // A column name cannot be a bound parameter, so it is put into the SQL text; callers pass
        // literals. Trimming keeps a column's padding out of the comparisons.
        return value(QStringLiteral("SELECT %1 FROM DRIVESALE WHERE DVS_ID = :ID").arg(QLatin1String(name)),
                     {{QStringLiteral("ID"), id}})
            .toString()
            .trimmed();
    }

    void search(const char* status = "Processado")
    {
        // The date is typed as bare digits, so 5 March 2024 becomes 05032024. Both ends of the
        // period are today, matching the date of the rows the tests create.
        const QString today = QDate::currentDate().toString(QStringLiteral("ddMMyyyy"));
        f->type(QStringLiteral("dtBuyIni"), today);
        f->type(QStringLiteral("dtBuyFin"), today);
        f->choose(QStringLiteral("cbStatusNfe"), QString::fromUtf8(status));
        // A failed ASSERT_ here leaves this helper but not the test that called it.
        ASSERT_TRUE(f->press(QStringLiteral("btnSeach")));
    }

    // The voided list's numbers with their status text, as the page shows them.
    QStringList voidedList()
    {
        // Selecting a tab that is already current raises no change signal. Going to the other page
        // first makes the switch to the voided page a real one each time, so the list is read as a
        // user would find it on entering the page.
        window()->pgcNfe->setCurrentWidget(window()->tsDados);
        window()->pgcNfe->setCurrentWidget(window()->tsInutilizada);
        QStringList out;
        ClientDataSet& rows = *window()->module().cdsNfInutilized;
        // A dataset that is not open gives an empty list, not an error.
        if (!rows.Active())
            return out;
        // The walk ends with the cursor past the last row, so a test that wants to act on one row
        // has to position the dataset itself afterwards. A line reads like "11 A INUTILIZAR".
        for (rows.First(); !rows.Eof(); rows.Next())
            out << rows.FieldByName(QStringLiteral("DVS_NUMBER"))->asString() + QLatin1Char(' ') +
                       rows.FieldByName(QStringLiteral("STATUS"))->asString().trimmed();
        return out;
    }

    void markAllVoided()
    {
        // Moving through the dataset also moves the grid's current row, which is the one the Space
        // key acts on. Rows whose X is already filled are passed over, so calling this twice does
        // not disturb existing marks.
        ClientDataSet& rows = *window()->module().cdsNfInutilized;
        for (rows.First(); !rows.Eof(); rows.Next())
            if (rows.FieldByName(QStringLiteral("X"))->asString().trimmed().isEmpty())
                QTest::keyClick(window()->dbgInutilizada, Qt::Key_Space);
    }

    static QString ElementOf(const QByteArray& xml, const char* tag)
    {
        // Finds the first opening tag written without attributes and takes the text up to its
        // closing tag. For <digVal>abc</digVal> at position 0 the opening tag is 8 long and the
        // closing one starts at 11, so 11 - 0 - 8 = 3 characters are taken. The element must be
        // present.
        const QByteArray open = QByteArray("<") + tag + '>';
        const qsizetype at = xml.indexOf(open);
        return QString::fromUtf8(xml.mid(at + open.size(), xml.indexOf(QByteArray("</") + tag + '>', at) - at - open.size()));
    }

    // The work and data directories handed to the program through the environment; the saved PDFs
    // are expected under data.
    QString work, data;
    // Declared in the order they are created, so that members are also destroyed users first if
    // TearDown has not reset them.
    std::unique_ptr<SimTestBed> bed;
    std::unique_ptr<InvoiceAuthority> authority;
    std::unique_ptr<TDmConexao> conexao;
    std::unique_ptr<FormDriver> f;
};

TEST_F(IssuedActionsTest, GapsRecordTheNumbersTakenWithoutAProtocolAndAreVoidedOnce)
{
    // 10 and 14 authorised; 11 and 13 taken and never authorised; 12 never given.
    invoiceRow(80, 10, "P");
    // The empty protocol makes 11 a number to void. 12 has no row at all and must not be listed,
    // although it lies between the authorised 10 and 14.
    invoiceRow(81, 11, "O", "");
    invoiceRow(83, 13, "O", "");
    invoiceRow(84, 14, "P");
    search();
    EXPECT_EQ(voidedList(), (QStringList{QStringLiteral("11 A INUTILIZAR"), QStringLiteral("13 A INUTILIZAR")}));
    // A second search updates the rows rather than adding them again.
    search();
    // Two rows after two searches: one each for 11 and 13.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM NFINUTILIZED")), 2);
    // Model and series are stored with the number, here model 55 and series 1.
    EXPECT_EQ(value(QStringLiteral("SELECT NFI_MODEL || '/' || NFI_SERIE FROM NFINUTILIZED WHERE DVS_NUMBER = 11")),
              QStringLiteral("55/1"));

    f->boxes().clear();
    // Called for its effect and not its result: it brings the voided page up again before the rows
    // are marked.
    voidedList();
    markAllVoided();
    ASSERT_TRUE(f->press(QStringLiteral("btnInutil")));
    // Both numbers succeed, and the user still gets a single notice.
    EXPECT_EQ(f->boxes().texts(), QStringList{QStringLiteral("NF-e Inutilizada com sucesso!")});
    EXPECT_EQ(voidedList(), (QStringList{QStringLiteral("11 INUTILIZADA"), QStringLiteral("13 INUTILIZADA")}));
    // 11 and 13 are not neighbours, so the authority holds two separate entries.
    ASSERT_EQ(bed->authority().state().voided.size(), 2);

    // A voided row is never sent again, even marked.
    f->boxes().clear();
    markAllVoided();
    ASSERT_TRUE(f->press(QStringLiteral("btnInutil")));
    EXPECT_TRUE(f->boxes().texts().isEmpty());
    EXPECT_EQ(bed->authority().state().voided.size(), 2);

    // A row that lost its mark of done: the authority answers that the number is voided
    // already, which records it.
    exec(QStringLiteral("UPDATE NFINUTILIZED SET NFI_STATUS = 'A' WHERE DVS_NUMBER = 13"));
    voidedList();
    // Puts the cursor on 13, the last row of the list, so that the Space below marks that row
    // alone.
    window()->module().cdsNfInutilized->Last();
    QTest::keyClick(window()->dbgInutilizada, Qt::Key_Space);
    f->boxes().clear();
    ASSERT_TRUE(f->press(QStringLiteral("btnInutil")));
    EXPECT_EQ(f->boxes().texts(), QStringList{QStringLiteral("NF-e Inutilizada com sucesso!")});
    EXPECT_EQ(voidedList(), (QStringList{QStringLiteral("11 INUTILIZADA"), QStringLiteral("13 INUTILIZADA")}));
    // Still two entries: the local row was set to done from the authority's answer, without a
    // second voiding of 13.
    EXPECT_EQ(bed->authority().state().voided.size(), 2);
}

TEST_F(IssuedActionsTest, AUsedNumberStaysToVoidAndAWaitingInvoiceIsAskedForNotVoided)
{
    const int lost = sentInvoice();    // number 10: the shop lost its protocol
    const int waiting = sentInvoice(); // number 11: its answer never came back
    // The protocols of 9 and 13 enclose the stretch under test. Inside it 10 and 11 will lose
    // theirs, and 12 has no row, so the search is to list 10 and 11.
    invoiceRow(89, 9, "P");
    invoiceRow(93, 13, "P");
    // Changed in the shop's table alone. The authority still knows number 10 as authorised and
    // will refuse to void it.
    exec(QStringLiteral("UPDATE DRIVESALE SET DVS_STATUS = 'O', DVS_NUMBERPROT = NULL WHERE DVS_ID = :ID"),
         {{QStringLiteral("ID"), lost}});
    // Status W marks the invoice as waiting for its answer, which the voiding command has to treat
    // differently from the O of the lost one.
    exec(QStringLiteral("UPDATE DRIVESALE SET DVS_STATUS = 'W', DVS_NUMBERPROT = NULL WHERE DVS_ID = :ID"),
         {{QStringLiteral("ID"), waiting}});
    // What a waiting invoice keeps: the signed document, not yet its nfeProc.
    const QByteArray proc = value(QStringLiteral("SELECT DVL_XML FROM DRIVEXML WHERE DVS_ID = :ID AND DVL_STATUS = 'P'"),
                                  {{QStringLiteral("ID"), waiting}})
                                .toByteArray();
    // The search is case-sensitive, so "<NFe" passes over the "<nfeProc" root and finds the signed
    // document inside it. The 6 is the length of "</NFe>", which keeps the closing tag in the cut.
    // A position of 0 or -1 would mean the stored XML was not wrapped as expected, and the test
    // stops there.
    const qsizetype from = proc.indexOf("<NFe");
    const qsizetype to = proc.indexOf("</NFe>") + 6;
    ASSERT_GT(from, 0);
    exec(QStringLiteral("UPDATE DRIVEXML SET DVL_STATUS = 'W', DVL_XML = :XML WHERE DVS_ID = :ID AND DVL_STATUS = 'P'"),
         {{QStringLiteral("ID"), waiting}, {QStringLiteral("XML"), proc.mid(from, to - from)}});
    search();
    EXPECT_EQ(voidedList(), (QStringList{QStringLiteral("10 A INUTILIZAR"), QStringLiteral("11 A INUTILIZAR")}));

    // Number 12 added by hand; without a company the command refuses.
    const QString company = f->text(QStringLiteral("edtEmpId"));
    // The company is emptied for the refusal and typed back before the command is tried again.
    f->type(QStringLiteral("edtEmpId"), QString());
    f->boxes().clear();
    window()->AdicionarNFe1Click();
    EXPECT_EQ(f->boxes().texts(), QStringList{QStringLiteral("Informe a Empresa !")});
    f->type(QStringLiteral("edtEmpId"), company);
    // The answer is queued before the click because the input dialog is modal: the click does not
    // return until the dialog has been closed.
    f->modals().then([](QWidget* m) {
        auto* input = qobject_cast<QInputDialog*>(m);
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(input->labelText(), QStringLiteral("Informe o Nuúmero da NF-e"));
        input->setTextValue(QStringLiteral("12"));
        input->accept();
    });
    window()->AdicionarNFe1Click();
    EXPECT_EQ(voidedList().size(), 3);

    f->boxes().clear();
    // All three rows are marked for one press: 10 used, 11 waiting and 12 free, so that one
    // refusal does not hide how the others are handled.
    markAllVoided();
    ASSERT_TRUE(f->press(QStringLiteral("btnInutil")));
    ASSERT_EQ(f->boxes().texts().size(), 1);
    // The results share one message box, parted by carriage returns: the success line first, then
    // a line for each number that was not voided, starting with the number in brackets.
    const QStringList lines = f->boxes().texts().first().split(QLatin1Char('\r'));
    ASSERT_EQ(lines.size(), 3) << f->boxes().texts().first().toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("NF-e Inutilizada com sucesso!"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral(" [10] "))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral(" [11] NF-e autorizada na SEFAZ (protocolo ")))
        << lines[2].toStdString();
    // 11 keeps its place in the list even though its invoice has just been found authorised; the
    // command changes the row of the voided number alone.
    EXPECT_EQ(voidedList(), (QStringList{QStringLiteral("10 A INUTILIZAR"), QStringLiteral("11 A INUTILIZAR"),
                                         QStringLiteral("12 INUTILIZADA")}));
    // Only 12 reached the authority's voided ranges; the waiting invoice is authorised again.
    ASSERT_EQ(bed->authority().state().voided.size(), 1);
    // The range starts at 12, the number added by hand.
    EXPECT_EQ(bed->authority().state().voided[0].first, 12);
    // Asking the authority brought back the lost answer, so the invoice has its P status and a
    // protocol again.
    EXPECT_EQ(column(waiting, "DVS_STATUS"), QStringLiteral("P"));
    EXPECT_FALSE(column(waiting, "DVS_NUMBERPROT").isEmpty());
}

TEST_F(IssuedActionsTest, APausedServiceKeepsTheNumberToVoidWithItsReason)
{
    invoiceRow(80, 10, "P");
    invoiceRow(81, 11, "O", "");
    invoiceRow(82, 12, "P");
    search();
    // Set after the search and limited to the voiding service. Nothing removes the fault later,
    // yet the second press succeeds, so it is used up by the first request.
    bed->authority().addFault({SimFault::Kind::Pause108, QStringLiteral("number-voiding"), 1});
    voidedList();
    markAllVoided();
    f->boxes().clear();
    ASSERT_TRUE(f->press(QStringLiteral("btnInutil")));
    ASSERT_EQ(f->boxes().texts().size(), 1);
    // The number in brackets opens the message and there is no success line before it, since
    // nothing was voided.
    EXPECT_TRUE(f->boxes().texts().first().startsWith(QStringLiteral(" [11] "))) << f->boxes().texts().first().toStdString();
    EXPECT_EQ(voidedList(), QStringList{QStringLiteral("11 A INUTILIZAR")});
    // Tried again once the service is back.
    markAllVoided();
    f->boxes().clear();
    ASSERT_TRUE(f->press(QStringLiteral("btnInutil")));
    EXPECT_EQ(f->boxes().texts(), QStringList{QStringLiteral("NF-e Inutilizada com sucesso!")});
    EXPECT_EQ(voidedList(), QStringList{QStringLiteral("11 INUTILIZADA")});
}

TEST_F(IssuedActionsTest, AJumpInTheNumberingIsNamedAndNothingIsRecorded)
{
    invoiceRow(80, 10, "P");
    invoiceRow(81, 11, "O", "");
    // The jump is measured between numbers that have a protocol: from 10 to 100011 there are
    // 100011 - 10 - 1 = 100000 numbers. 11 lies in between but has no protocol, so it does not
    // shorten the jump.
    invoiceRow(82, 100011, "P");
    search();
    ASSERT_EQ(f->boxes().texts().size(), 1);
    EXPECT_TRUE(f->boxes().texts().first().startsWith(
        QStringLiteral("A numeração das NF-e salta de 10 para 100011 (100000 números)")))
        << f->boxes().texts().first().toStdString();
    // Not even 11 is recorded, although alone it would be a number to void: the jump stops the
    // recording as a whole.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM NFINUTILIZED")), 0);
}

TEST_F(IssuedActionsTest, ThePrintedFormsOfTheMarkedInvoicesAreSavedAsPdf)
{
    sentInvoice();
    sentInvoice();
    f->boxes().clear();
    // Lists the invoices under a status other than processed, for which the command must refuse to
    // print.
    search("A Processar");
    window()->cbPrint->setChecked(false);
    f->tick(QStringLiteral("cbMarca"), true);
    f->boxes().clear();
    ASSERT_TRUE(f->press(QStringLiteral("btnNfe")));
    EXPECT_EQ(f->boxes().texts(), QStringList{QStringLiteral("Reimpressão de NF-E somente Processado!")});

    search();
    // The box may still be ticked from the first search, and setting a check box to the state it
    // already has signals no change. Off and then on makes the tick reach the rows of the new
    // list.
    f->tick(QStringLiteral("cbMarca"), false);
    f->tick(QStringLiteral("cbMarca"), true);
    f->boxes().clear();
    ASSERT_TRUE(f->press(QStringLiteral("btnNfe")));
    // Worked out by the same function the program offers for the day's folder, then checked to lie
    // under the test's data directory.
    const QString folder = IssuedDanfeFolder(QDate::currentDate());
    EXPECT_TRUE(folder.startsWith(data)) << folder.toStdString();
    EXPECT_EQ(f->boxes().texts(), QStringList{QStringLiteral("NF-E Salva no Diretório: ") + folder});
    // Files are named after the invoice number, and the two invoices sent took 10 and 11.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), (QStringList{QStringLiteral("10.PDF"), QStringLiteral("11.PDF")}));
    const PdfText pdf = ReadPdfText(folder + QStringLiteral("/10.PDF"));
    EXPECT_TRUE(pdf.inOrder({QStringLiteral("DANFE"), QStringLiteral("ANA PEREIRA"), QStringLiteral("ARROZ TIPO 1 5KG")}))
        << pdf.allLines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(IssuedActionsTest, TheExportsReadingOfTheAuthorisedXmlAgreesWithThePrintsReading)
{
    // Starts from a real authorised document and damages one thing at a time, so each refusal has
    // one cause. The two readers must agree, or an invoice could be printed and yet left out of
    // the export, or the reverse.
    const int id = sentInvoice();
    const QString key = column(id, "DVS_KEYACCESS");
    const QByteArray proc =
        value(QStringLiteral("SELECT DVL_XML FROM DRIVEXML WHERE DVS_ID = :ID AND DVL_STATUS = 'P'"), {{QStringLiteral("ID"), id}})
            .toByteArray();
    const QString digest = ElementOf(proc, "digVal");
    QByteArray otherDigest = proc;
    // digVal is the protocol's copy of the signed document's digest. Changing it leaves document
    // and protocol well formed but no longer belonging together.
    otherDigest.replace(("<digVal>" + digest + "</digVal>").toUtf8(), "<digVal>AAAAAAAAAAAAAAAAAAAAAAAAAAA=</digVal>");
    QByteArray denied = proc;
    denied.replace("<cStat>100</cStat>", "<cStat>110</cStat>");
    // Cut just before the protocol and closed again, so that the XML stays well formed and the
    // refusal is about the protocol.
    QByteArray noProtocol = proc.left(proc.indexOf("<protNFe")) + "</nfeProc>";
    const struct {
        const char* what;
        QByteArray xml;
        QString key;
        bool accepted;
    } cases[] = {
        {"the authorised nfeProc", proc, key, true},
        {"another invoice's", proc, OtherKey(), false},
        {"a protocol of another signature", otherDigest, key, false},
        {"a denial", denied, key, false},
        {"no protocol", noProtocol, key, false},
        {"not an nfeProc", QByteArray("<NFe/>"), key, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PrintSaleDocument doc;
        doc.kind = QStringLiteral("S");
        doc.key = c.key;
        // Each case is stored with status P, so a refusal comes from the content of the XML or its
        // key and not from the row's status.
        doc.xmlRows << PrintSaleDocument::XmlRow{c.xml, QStringLiteral("P")};
        const OutcomeWith<QByteArray> printed = AuthorisedXmlOf(doc);
        const OutcomeWith<QByteArray> exported = AuthorisedNfeProcOf(doc);
        EXPECT_EQ(printed.ok(), c.accepted) << printed.text().toStdString();
        EXPECT_EQ(exported.ok(), c.accepted) << exported.text().toStdString();
        // The wording is compared for documents that are at least an nfeProc. For the bare NFe it
        // is enough that both readers refuse.
        if (!c.accepted && !printed.ok() && c.xml.contains("nfeProc")) {
            EXPECT_EQ(exported.message, printed.message);
        }
    }
}

TEST_F(IssuedActionsTest, TheFiltersSearchesFillTheirCodes)
{
    // The answer is prepared first, because the search opens and has to be answered while the key
    // press is still running.
    f->answerSearch(2);
    f->key(QStringLiteral("edtCodigo"), Qt::Key_F9);
    EXPECT_EQ(f->text(QStringLiteral("edtCodigo")), QStringLiteral("2"));
    EXPECT_FALSE(f->text(QStringLiteral("edtPessoaDesc")).isEmpty());
    f->answerSearch(kCompany);
    ASSERT_TRUE(f->press(QStringLiteral("btnIdCompany")));
    EXPECT_EQ(f->text(QStringLiteral("edtDescEmp")),
              value(QStringLiteral("SELECT COP_NAME FROM COMPANY WHERE COP_ID = 1")).toString().trimmed());
}

// The export and its mail to a loopback SMTP server.
class IssuedExportTest : public IssuedActionsTest
{
protected:
    void SetUp() override
    {
        // A failed ASSERT_ in the base set-up returns from that function alone. Without the check
        // below, this one would go on with a connection or window that was never made.
        IssuedActionsTest::SetUp();
        if (HasFatalFailure())
            return;
        out = TestEnv::newDir(QStringLiteral("smtp-out"));
        server = StartTrustedMailServer(out);
        // The server pointer can be null, so the message reads its errors only when there is one.
        ASSERT_TRUE(server && server->started()) << (server ? server->errors().toStdString() : std::string());
        pointMailAt(server->port());
        // This address is the one the mail dialog is expected to propose as the recipient.
        exec(QStringLiteral("INSERT INTO COUNTER (COU_ID, CIT_ID, COP_ID, COU_NAME, COU_EMAIL, COU_STATUS) "
                            "VALUES (1, 1, 1, 'CONTABIL', 'contador@exemplo.com.br', 'A')"));
        // The notice starts as A. The tests follow it to see whether an export counted as done,
        // which turns it to I.
        exec(QStringLiteral("INSERT INTO ALERTMESSAGE (ALM_ID, ALM_NAME, ALM_STATUS) VALUES (1, 'DRIVESALE', 'A')"));
        // Both depend on today's date. In March 2024 month is 032024, which gives archive names
        // such as NFESAIDA_032024.zip.
        folder = ExportMailFolder(QDate::currentDate());
        month = QDate::currentDate().toString(QStringLiteral("MMyyyy"));
    }

    QList<QJsonObject> mails() const { return ReceivedMails(out); }

    // A cancelled invoice: sent, then cancelled at the authority.
    int cancelledInvoice()
    {
        const int id = sentInvoice(kBillet3);
        // CancelDriveSale takes no invoice number, so the invoice must be opened in dm first.
        dm->OpenInvoice(id, kCompany);
        DriveSaleEventService events(*dm, *conexao);
        Confirmations answers;
        Outcome r = events.CancelDriveSale(QStringLiteral("CLIENTE DESISTIU DA COMPRA"), answers);
        // Each question is answered by recording its message and calling again with the answers
        // collected so far. The limit of three rounds keeps a question that is asked over and over
        // from hanging the test; the check after the loop then fails.
        for (int i = 0; i < 3 && r.asks(); ++i) {
            answers.add(r.message);
            r = events.CancelDriveSale(QStringLiteral("CLIENTE DESISTIU DA COMPRA"), answers);
        }
        EXPECT_TRUE(done(r));
        EXPECT_EQ(column(id, "DVS_STATUS"), QStringLiteral("C"));
        return id;
    }

    // A counter-sale document of today with its stored XML.
    void counterSale(int id, int number, const char* equipment, const QString& key, const QByteArray& xml)
    {
        // The sale is dated today, at ten o'clock, so it falls inside the exported period.
        exec(QStringLiteral("INSERT INTO POINTSALE (POS_ID, POS_NUMBER, POS_SERIE, POS_TYPEEQPT, SYS_DATE, POS_CANCEL, "
                            "POS_MFEMODEEMISSION, POS_VALUETOTGERAL, POS_DATEHOUR, PST_ID, PEO_ID, UPS_ID, POS_STATUS, "
                            "POS_CCF, COP_ID, POS_KEYACCESS) VALUES (:ID, :N, 1, :EQ, CURRENT_DATE, 'N', 'NORMAL', 5, "
                            ":AT, 1, 1, 1, 'A', 90, 1, :KEY)"),
             {{QStringLiteral("ID"), id},
              {QStringLiteral("N"), number},
              {QStringLiteral("EQ"), QString::fromLatin1(equipment)},
              {QStringLiteral("KEY"), key},
              {QStringLiteral("AT"), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd 10:00"))}});
        // The same id serves for the sale and its XML row, which is enough because each sale here
        // has one stored document.
        exec(QStringLiteral("INSERT INTO POINTSALEXML (PSL_ID, POS_ID, PST_ID, PSL_XML, PSL_STATUS, PSL_TYPE) "
                            "VALUES (:ID, :ID, 1, :XML, 'A', 'R')"),
             {{QStringLiteral("ID"), id}, {QStringLiteral("XML"), xml}});
    }

    // The root element's name and the access key it carries (the chNFe or the Id's digits).
    static QPair<QString, QString> rootAndKey(const QByteArray& xml)
    {
        // Takes the first key met. In an nfeProc that is the Id of infNFe, whose leading "NFe" is
        // dropped by mid(3) to leave the digits; an event has no infNFe, so its chNFe is used.
        QXmlStreamReader r(xml);
        QString root, key;
        while (!r.atEnd()) {
            if (r.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (root.isEmpty())
                root = r.name().toString();
            if (key.isEmpty() && r.name() == QLatin1String("infNFe"))
                key = r.attributes().value(QStringLiteral("Id")).toString().mid(3);
            if (key.isEmpty() && r.name() == QLatin1String("chNFe"))
                key = r.readElementText();
        }
        // XML that cannot be read to its end gives an empty pair, so a comparison with the
        // expected root and key fails.
        if (r.hasError())
            return {};
        return {root, key};
    }

    QPair<QString, QString> entry(const QString& zip, const QString& name)
    {
        const QString target = TestEnv::newDir(QStringLiteral("unzipped")) + QLatin1Char('/') + name;
        // An entry that cannot be taken out of the archive also gives the empty pair, and the
        // caller's comparison reports it.
        if (!UnzipEntry(zip, name, target))
            return {};
        QFile file(target);
        file.open(QIODevice::ReadOnly);
        return rootAndKey(file.readAll());
    }

    // "Enviar E-mail" answered: the pending-cancellation question (when asked), then
    // the mail dialog checked by `inside` and sent.
    void exportAndMail(const std::function<void(TFrmSendEmail*)>& inside, bool send = true)
    {
        // Queued before the press below, which does not return until the mail dialog is closed.
        // The captured references stay valid because the step runs inside this call.
        f->modals().then([&, send](QWidget* m) {
            auto* mail = qobject_cast<TFrmSendEmail*>(m);
            ASSERT_TRUE(mail) << m->windowTitle().toStdString();
            inside(mail);
            // The window and the mail dialog both have a btnSendEmail, so the presses must be
            // aimed at the dialog.
            f->within(mail, [&] {
                if (send)
                    f->press(QStringLiteral("btnSendEmail"));
                // Pressed whether or not the mail was sent, so the dialog does not keep the export
                // waiting.
                f->press(QStringLiteral("btnSair"));
            });
        });
        ASSERT_TRUE(f->press(QStringLiteral("btnSendEmail")));
        // A step still pending means that the mail dialog never opened and the checks in `inside`
        // did not run.
        EXPECT_EQ(f->modals().pendingSteps(), 0);
    }

    // out receives what the mail server accepts, folder is where the export builds its files, and
    // month is the ending of the archive names.
    QString out, folder, month;
    std::unique_ptr<LocalServer> server;
};

TEST_F(IssuedExportTest, TheMarkedInvoicesGoZippedAsTheirAuthorisedXmlWithTheirPdfs)
{
    const int first = sentInvoice();
    const int second = sentInvoice();
    sentInvoice(); // not marked
    search();
    ClientDataSet& list = *window()->module().cdsConsultSale;
    // Locate moves the list to the invoice and Space marks that row. The third invoice is found by
    // the same search but stays unmarked, so it must not appear in the archive.
    for (const int id : {first, second}) {
        ASSERT_TRUE(list.Locate(QStringLiteral("Codigo"), id));
        QTest::keyClick(window()->dbgConsultSale, Qt::Key_Space);
    }
    f->tick(QStringLiteral("cbPdf"), true);
    const QString firstKey = column(first, "DVS_KEYACCESS");
    const QString secondKey = column(second, "DVS_KEYACCESS");
    // Filled while the mail dialog is open and checked after it has closed, because the export
    // deletes its files once the dialog is done.
    QStringList entries;
    PdfText pdf;
    f->boxes().clear();
    exportAndMail([&](TFrmSendEmail* mail) {
        EXPECT_EQ(mail->TypeEmail, 9);
        EXPECT_EQ(mail->reSendTo->toPlainText(), QStringLiteral("contador@exemplo.com.br"));
        EXPECT_TRUE(mail->edtSubject->text().contains(QStringLiteral("- Relação de Nf-e de Saída do Período ")));
        ASSERT_EQ(mail->cbAnexo->count(), 1);
        EXPECT_EQ(mail->cbAnexo->item(0)->text(), QStringLiteral("NFESAIDA_") + month + QStringLiteral(".zip"));
        const QString zip = folder + QStringLiteral("/NFESAIDA_") + month + QStringLiteral(".zip");
        entries = ZipEntryNames(zip);
        entries.sort();
        EXPECT_EQ(entry(zip, firstKey + QStringLiteral("_Processado.XML")), qMakePair(QStringLiteral("nfeProc"), firstKey));
        EXPECT_EQ(entry(zip, secondKey + QStringLiteral("_Processado.XML")),
                  qMakePair(QStringLiteral("nfeProc"), secondKey));
        pdf = ReadPdfText(folder + QStringLiteral("/NFE/") + firstKey + QStringLiteral("_Processado.PDF"));
    });
    // One XML and one PDF for each of the two marked invoices. Both lists are sorted, since the
    // order of entries in the archive is not part of the rule.
    QStringList expected{firstKey + QStringLiteral("_Processado.PDF"), firstKey + QStringLiteral("_Processado.XML"),
                         secondKey + QStringLiteral("_Processado.PDF"), secondKey + QStringLiteral("_Processado.XML")};
    expected.sort();
    EXPECT_EQ(entries, expected);
    EXPECT_TRUE(pdf.inOrder({QStringLiteral("DANFE"), QStringLiteral("ANA PEREIRA")}))
        << pdf.allLines().join(QLatin1Char('\n')).toStdString();
    // The count is of invoices, 2, and not of the 4 files written for them.
    EXPECT_EQ(window()->StatusBar1->panelText(0), QStringLiteral("NF-e Exportada com sucesso [ 2 ]"));

    const QList<QJsonObject> sent = mails();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0][QStringLiteral("rcpt_tos")].toArray(), QJsonArray{QStringLiteral("contador@exemplo.com.br")});
    ASSERT_EQ(sent[0][QStringLiteral("attachments")].toArray().size(), 1);
    // The export finished, so the notice has gone from A to I.
    EXPECT_EQ(value(QStringLiteral("SELECT ALM_STATUS FROM ALERTMESSAGE WHERE ALM_ID = 1")).toString(), QStringLiteral("I"));
    // Nothing is left behind.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList());
    EXPECT_EQ(QDir(folder + QStringLiteral("/NFE")).entryList(QDir::Files), QStringList());
}

TEST_F(IssuedExportTest, ACancelledInvoiceGoesWithItsCancellationAndCounterSalesWithTheirForms)
{
    const int cancelled = cancelledInvoice();
    const QString key = column(cancelled, "DVS_KEYACCESS");
    // Two counter-sale notes: one whose stored document reads as a note, one that does
    // not (its PDF fails, the other goes on).
    SampleNfe note;
    note.model = 65;
    note.cUF = 41;
    note.number = 5;
    counterSale(700, 5, "N", note.key(), note.xml());
    // A copy with another number, which gives it its own key. The XML stored for it is well formed
    // but has nothing of a note inside.
    SampleNfe broken = note;
    broken.number = 6;
    counterSale(701, 6, "N", broken.key(), QByteArray("<NFe><infNFe>quebrado</infNFe></NFe>"));
    search("Cancelada \\ Denagada");
    // The tick below is meant for the invoices, so their page is made the current one first.
    window()->pgcConsult->setCurrentWidget(window()->tsNfe);
    f->tick(QStringLiteral("cbMarca"), true);
    f->tick(QStringLiteral("cbPdf"), true);
    f->boxes().clear();
    QStringList nfe, nfce;
    PdfText notePdf;
    exportAndMail(
        [&](TFrmSendEmail*) {
            nfe = ZipEntryNames(folder + QStringLiteral("/NFESAIDA_") + month + QStringLiteral(".zip"));
            nfce = ZipEntryNames(folder + QStringLiteral("/NFCESAIDA_") + month + QStringLiteral(".zip"));
            const QString zip = folder + QStringLiteral("/NFESAIDA_") + month + QStringLiteral(".zip");
            EXPECT_EQ(entry(zip, key + QStringLiteral("_Processado.XML")), qMakePair(QStringLiteral("nfeProc"), key));
            EXPECT_EQ(entry(zip, key + QStringLiteral("_Cancelado.XML")),
                      qMakePair(QStringLiteral("procEventoNFe"), key));
            // Read here because the PDF is deleted after the dialog closes. The `false` that
            // follows closes the dialog without sending.
            notePdf = ReadPdfText(folder + QStringLiteral("/NFCE/") + note.key() + QStringLiteral(".pdf"));
        },
        false);
    nfe.sort();
    nfce.sort();
    // The cancelled invoice takes both of its XMLs, the authorisation and the cancellation event,
    // but one PDF, that of the cancellation.
    EXPECT_EQ(nfe, (QStringList{key + QStringLiteral("_Cancelado.PDF"), key + QStringLiteral("_Cancelado.XML"),
                                key + QStringLiteral("_Processado.XML")}));
    // Three entries for two notes: the broken one still goes with its stored XML and lacks just
    // the PDF.
    QStringList expectedNfce{note.key() + QStringLiteral("-Processado.xml"), note.key() + QStringLiteral(".pdf"),
                             broken.key() + QStringLiteral("-Processado.xml")};
    expectedNfce.sort();
    EXPECT_EQ(nfce, expectedNfce);
    EXPECT_TRUE(notePdf.allLines().join(QLatin1Char(' ')).contains(QStringLiteral("PRODUTO TESTE")))
        << notePdf.allLines().join(QLatin1Char('\n')).toStdString();
    // One box names note 6, whose form could not be made; note 5 raises no message.
    ASSERT_EQ(f->boxes().texts().size(), 1);
    EXPECT_TRUE(f->boxes().texts().first().contains(QStringLiteral("Erro ao carregar XML NFC-E 6")))
        << f->boxes().texts().first().toStdString();
    // The mail was not sent: the notice is still set done and the files are gone.
    EXPECT_TRUE(mails().isEmpty());
    EXPECT_EQ(value(QStringLiteral("SELECT ALM_STATUS FROM ALERTMESSAGE WHERE ALM_ID = 1")).toString(), QStringLiteral("I"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList());
    EXPECT_EQ(QDir(folder + QStringLiteral("/NFCE")).entryList(QDir::Files), QStringList());
}

TEST_F(IssuedExportTest, AnArchiveThatCannotBeWrittenStopsBeforeTheMail)
{
    sentInvoice();
    search();
    f->tick(QStringLiteral("cbMarca"), true);
    // A folder where the archive should go: the archive cannot be written.
    const QString blocked = folder + QStringLiteral("/NFESAIDA_") + month + QStringLiteral(".zip");
    // A directory cannot be opened for writing as a file, so taking the archive's exact name makes
    // the export fail at that step and no earlier.
    ASSERT_TRUE(QDir().mkpath(blocked));
    f->boxes().clear();
    ASSERT_TRUE(f->press(QStringLiteral("btnSendEmail")));
    ASSERT_EQ(f->boxes().texts().size(), 1);
    EXPECT_TRUE(f->boxes().texts().first().startsWith(QStringLiteral("Não foi possível gravar o arquivo NFESAIDA_")))
        << f->boxes().texts().first().toStdString();
    EXPECT_TRUE(f->dialogs().isEmpty());
    // The notice stays open because the export did not finish.
    EXPECT_EQ(value(QStringLiteral("SELECT ALM_STATUS FROM ALERTMESSAGE WHERE ALM_ID = 1")).toString(), QStringLiteral("A"));
    // The invoice files already prepared for the archive are removed on this way out too.
    EXPECT_EQ(QDir(folder + QStringLiteral("/NFE")).entryList(QDir::Files), QStringList());
    QDir(blocked).removeRecursively();
}

TEST_F(IssuedExportTest, AStartedCancellationAsksFirstAndNothingMarkedOpensNoMail)
{
    const int id = sentInvoice();
    // A cancellation reason on an invoice that is still processed is what a cancellation begun but
    // not finished looks like.
    exec(QStringLiteral("UPDATE DRIVESALE SET DVS_MESSAGECANCEL = 'CLIENTE DESISTIU DA COMPRA' WHERE DVS_ID = :ID"),
         {{QStringLiteral("ID"), id}});
    search();
    f->tick(QStringLiteral("cbMarca"), true);
    // The answer must be waiting before the press, as the question comes up while the button's
    // handler runs.
    f->boxes().answer(mrNo);
    ASSERT_TRUE(f->press(QStringLiteral("btnSendEmail")));
    ASSERT_EQ(f->boxes().texts().size(), 1);
    // The question names the invoice by its number, 10, the first one sent. Answering no ends the
    // export with no mail dialog.
    EXPECT_EQ(f->boxes().texts().first(), PeriodExport::PendingCancelQuestion(QStringLiteral("10")));
    EXPECT_TRUE(f->dialogs().isEmpty());

    // Nothing marked: no mail dialog, the notice unchanged.
    f->tick(QStringLiteral("cbMarca"), false);
    f->boxes().clear();
    // Yes would let the export pass the question if it came up, so the absence of a mail dialog
    // below is due to nothing being marked.
    f->boxes().answer(mrYes);
    ASSERT_TRUE(f->press(QStringLiteral("btnSendEmail")));
    EXPECT_TRUE(f->dialogs().isEmpty());
    EXPECT_EQ(value(QStringLiteral("SELECT ALM_STATUS FROM ALERTMESSAGE WHERE ALM_ID = 1")).toString(), QStringLiteral("A"));
}

} // namespace
} // namespace invoicetest
