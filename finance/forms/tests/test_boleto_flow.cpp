// The boleto run of the receivables window for each bank, as the clerk works it:
// marked titles shown on screen or mailed to the customers, the bars of the printed
// boleto read back and checked by the FEBRABAN rules, the digitable line written to
// every title of the group, the printed flag and the remittance file read by the
// bank's layout; refusals that leave the titles and the folder untouched.
#include "finance/TDmAccReceivable.h"
#include "finance/forms/FinanceForms.h"
#include "finance/forms/TFrmAccountReceivable.h"
#include "finance/forms/TFrmRemessa.h"
#include "finance/forms/TFrmDriveTitles.h"
#include "finance/tests/FinanceShop.h"

#include "core/bank/Remittance.h"
#include "core/bank/tests/BoletoSamples.h"
#include "core/bank/tests/CnabReader.h"
#include "core/bank/tests/FebrabanCheck.h"
#include "core/base/Config.h"
#include "core/base/testsupport/TrustedMailServer.h"
#include "core/conexao/TDmConexao.h"
#include "core/forms/testsupport/FormDriver.h"
#include "core/maintenanceforms/TFrmSendEmail.h"
#include "core/conexao/SecretProtection.h"
#include "core/sql/SqlConnections.h"
#include "platform/base/ProgramDir.h"
#include "platform/net/tests/LocalServer.h"
#include "platform/report/testsupport/PdfText.h"
#include "platform/report/widgets/ReportPreview.h"
#include "platform/testsupport/TestEnv.h"
#include "platform/textprint/TextPrintPreview.h"

#include <QAction>
#include <QDir>
#include <QSpinBox>
#include "platform/ui/DBCurrencyEdit.h"
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QTextEdit>

using namespace financetest;

namespace {

// Fixture that gives each test its own shop, a live connection and empty output folders. A test
// picks a bank, adds titles, queues answers for the dialogs to come and then presses the button;
// the press returns once the dialogs have closed, and the rows and files are checked after it.
// Steps must be queued before the press that opens their dialog.
class BoletoFlow : public FinanceShop
{
protected:
    // GoogleTest calls this once per suite, and the fixtures derived from this class inherit it,
    // so a full run registers the forms once for each of those suites.
    static void SetUpTestSuite() { RegisterFinanceForms(); }

    // The base comes first because the parameter, the updates and the database path need its shop.
    // Both customers get a complete address and a mail address, since a boleto is refused without
    // a CEP and the mail test expects these recipients.
    void SetUp() override
    {
        FinanceShop::SetUp();
        parameter("COMPANY", QStringLiteral("1"));
        exec(QStringLiteral("UPDATE COMPANY SET COP_ADDRESS = 'RUA DAS FLORES', COP_NUMBER = '100', "
                            "COP_NEIGHBOR = 'CENTRO', COP_CEP = '80010000' WHERE COP_ID = 1"));
        exec(QStringLiteral("UPDATE PEOPLE SET PEO_ADDRESS = 'AV BRASIL', PEO_NUMBER = '20', PEO_NEIGHBOR = 'JARDIM', "
                            "PEO_CEP = '80020000', PEO_EMAIL = 'ana@example.com' WHERE PEO_ID = 1"));
        exec(QStringLiteral("UPDATE PEOPLE SET PEO_ADDRESS = 'RUA XV', PEO_NUMBER = '5', PEO_NEIGHBOR = 'CENTRO', "
                            "PEO_CEP = '80030000', PEO_EMAIL = 'bruno@example.com' WHERE PEO_ID = 2"));
        // The configuration is shared by the whole process, so it starts from default values and a
        // previous test's settings cannot leak in.
        Config() = TConfig();
        Config().User_Name = QStringLiteral("SYSDBA");
        // A failed ASSERT in SetUp skips the test body but still runs TearDown, which therefore
        // has to cope with a null conexao; resetting an empty unique_ptr does nothing.
        ASSERT_TRUE(ConnectDataBase(path));
        conexao = std::make_unique<TDmConexao>();
        clearFolders();
    }

    void TearDown() override
    {
        clearFolders();
        // The receivables module goes first, while the connection module and the SQL connection
        // still exist; reversing the order would destroy it after the connection it works on.
        delete &DmAccReceivable();
        conexao.reset();
        SqlConection().close();
        Config() = TConfig();
        FinanceShop::TearDown();
    }

    // The tests count the files in these folders, so one left by an earlier test would break the
    // counts. Removing a folder that does not exist does no harm. Two runs sharing one program
    // folder would delete each other's files.
    static void clearFolders()
    {
        for (const char* name : {"Boleto", "Remessa"})
            QDir(ProgramFile(QString::fromLatin1(name))).removeRecursively();
    }

    // The shop's boleto account set up for `bank` as the bank's sample account.
    void useBank(int bank)
    {
        // One sample supplies agency, account, agreement, wallet and modality together, so the
        // digits stay consistent with each other. Calling this again also undoes what a test
        // changed in these columns.
        const BankAccountRow a = SampleAccount(bank);
        // The bank table holds the number as text padded to three digits, so bank 1 becomes "001"
        // while 104 stays as it is. The account row below gets the plain integer.
        exec(QStringLiteral("UPDATE AGENCYABANK SET AGB_NUMBER = :N, AGB_DESCRIPTION = :D WHERE AGB_ID = 1"),
             {{QStringLiteral("N"), QStringLiteral("%1").arg(bank, 3, 10, QLatin1Char('0'))},
              {QStringLiteral("D"), a.bankName.isEmpty() ? QStringLiteral("BANCO %1").arg(bank) : a.bankName}});
        // The note is more than filler: the viewing test looks for this sentence on the printed
        // boleto.
        exec(QStringLiteral("UPDATE BANK SET BAN_NUMBERBANK = :B, BAN_AGEN = :AG, BAN_AGENDIGIT = :AGD, BAN_ACCOUNT = :AC, "
                            "BAN_DIGIT = :ACD, BAN_CONV = :CONV, BAN_CART = :CART, BAN_MOD = :MOD, "
                            "BAN_NOTE = 'APOS O VENCIMENTO COBRAR JUROS' WHERE BAN_ID = 1"),
             {{QStringLiteral("B"), bank}, {QStringLiteral("AG"), a.agency}, {QStringLiteral("AGD"), a.agencyDigit},
              {QStringLiteral("AC"), a.account}, {QStringLiteral("ACD"), a.accountDigit},
              {QStringLiteral("CONV"), a.agreement}, {QStringLiteral("CART"), a.wallet},
              {QStringLiteral("MOD"), a.modality}});
    }

    // Titles 1 and 2 (ANA, one group: 100,00 + 50,00, the first one's invoice 345)
    // and 3 (BRUNO, 30,00), all due in ten days on the boleto form.
    void boletoTitles()
    {
        invoice(20, 345, kCompany, kBillet);
        // Fields not named here take the defaults of the struct, which is how the title comes to
        // be ANA's without saying so.
        title({.id = 1, .value = "100.00", .dueInDays = 10, .invoice = 20, .payment = kBillet, .instalment = "1"});
        // The group is the id of its first title, so 1 ties this title to the one above and the
        // two make a single boleto of 150,00.
        title({.id = 2, .value = "50.00", .dueInDays = 10, .payment = kBillet, .instalment = "2", .grouped = 1});
        title({.id = 3, .value = "30.00", .dueInDays = 10, .payment = kBillet, .customer = kBruno});
    }

    // The count proves that the filter found the three titles before they are marked. A failed
    // ASSERT leaves only this helper, not the test that called it, so the caller's own checks
    // still run.
    void searchBoletos(FormDriver& f)
    {
        f.choose("rgType", "Boleto");
        f.press("btnSeach");
        ASSERT_EQ(DmAccReceivable().cdsSearchAccReceivable->RecordCount(), 3);
        f.tick("cbMarca", true);
    }

    // Only queues the answer to the choice dialog; nothing happens until a later press opens it.
    // Call it before savePreview, because queued steps are used up in the order in which the
    // dialogs appear. With ok false the dialog is left by its exit button.
    void choose(FormDriver& f, const char* how, bool ok = true)
    {
        f.modals().then([&f, how, ok](QWidget* d) {
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Boleto "));
            f.within(d, [&] {
                f.choose("rgType", QString::fromUtf8(how));
                f.press(ok ? "btnPrint" : "btnSair");
            });
        });
    }

    // The preview saved as PDF: its path.
    void savePreview(FormDriver& f, const QString& pdf)
    {
        // The path is copied into the step because the step runs later, when the preview opens.
        // The preview has to be dismissed here, or the press that opened it would not return.
        f.modals().then([pdf](QWidget* modal) {
            auto* preview = qobject_cast<ReportPreview*>(modal);
            ASSERT_TRUE(preview) << modal->windowTitle().toStdString();
            EXPECT_TRUE(preview->savePdfTo(pdf));
            ModalDriver::dismiss(modal);
        });
    }

    // A column name cannot be a bound parameter, so it is put into the text of the statement and
    // must come from the test itself; the id is bound. NULL reads as an empty string, and trimming
    // removes the padding of fixed-width columns.
    QString column(const char* name, int id)
    {
        return value(QStringLiteral("SELECT %1 FROM ACCOUNTRECEIVABLE WHERE ACR_ID = :ID").arg(QString::fromLatin1(name)),
                     {{QStringLiteral("ID"), id}})
            .toString()
            .trimmed();
    }

    // Sorted by name; a folder that does not exist gives an empty list, so "nothing written" holds
    // whether or not the folder was created.
    static QStringList remittances()
    {
        return QDir(ProgramFile(QStringLiteral("Remessa"))).entryList(QDir::Files, QDir::Name);
    }

    // A file that cannot be opened reads as no bytes, so the failure shows in the caller's checks
    // on the records and not here.
    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The staged boletos: bar code and digitable line of each.
    static QList<QPair<QString, QString>> staged()
    {
        // Walks the shared dataset and leaves its cursor at the end. The list keeps the dataset's
        // order, on which the tests rely: the group of titles 1 and 2 first, BRUNO's second.
        QList<QPair<QString, QString>> list;
        ClientDataSet& b = *DmAccReceivable().cdsBillet;
        for (b.First(); !b.Eof(); b.Next())
            list.append({b.FieldByName(QStringLiteral("Barras"))->asString(), b.FieldByName(QStringLiteral("Digitavel"))->asString()});
        return list;
    }

    std::unique_ptr<TDmConexao> conexao;
};

// Follows one run through each of its results in turn: the staged rows, the PDF, the columns of
// the titles and the remittance file. The same bar code and amounts must turn up in each place,
// for each of the three banks.
TEST_F(BoletoFlow, ViewingPrintsOneBoletoPerGroupForEachBankAndRegistersThem)
{
    for (int bank : {1, 104, 756}) {
        SCOPED_TRACE(bank);
        // boletoTitles uses the same ids again for each bank, so the previous round's titles and
        // invoice have to go first. The titles are deleted before the invoice because title 1
        // refers to it.
        exec(QStringLiteral("DELETE FROM ACCOUNTRECEIVABLE"));
        exec(QStringLiteral("DELETE FROM DRIVESALE"));
        clearFolders();
        useBank(bank);
        boletoTitles();
        // A new window for each bank, so no search, mark or staged boleto is carried over from the
        // round before.
        FormDriver f("TFrmAccountReceivable");
        searchBoletos(f);
        const QString pdf = TestEnv::newDir(QStringLiteral("boleto-preview")) + QStringLiteral("/preview.pdf");
        choose(f, "Visualizar");
        savePreview(f, pdf);
        f.press("BtnCobranca");
        // Zero pending steps proves that both the choice and the preview really appeared; without
        // this, a run that opened no dialog could go on unnoticed.
        EXPECT_EQ(f.modals().pendingSteps(), 0);
        EXPECT_TRUE(f.boxes().isEmpty()) << f.boxes().texts().join(" | ").toStdString();

        // Two boletos: the group of 150,00 and BRUNO's 30,00.
        const auto boletos = staged();
        // An ASSERT, because the loop below indexes both entries.
        ASSERT_EQ(boletos.size(), 2);
        const PdfText text = ReadPdfText(pdf);
        ASSERT_EQ(text.pageCount(), 2) << text.error.toStdString();
        // In cents and in staged order: 100,00 + 50,00 gives 15000, and BRUNO's 30,00 gives 3000.
        const long long cents[] = {15000, 3000};
        for (int i = 0; i < 2; ++i) {
            // Reads bar code and digitable line together, so a disagreement between the two is
            // listed among the problems.
            const FebrabanReading read = ReadBoleto(boletos[i].first, boletos[i].second);
            EXPECT_TRUE(read.problems.isEmpty()) << read.problems.join(" | ").toStdString();
            EXPECT_EQ(read.bank, bank);
            EXPECT_EQ(read.cents, cents[i]);
            // The factor is the due date as the bar code carries it; the titles fall due in ten
            // days.
            EXPECT_EQ(read.factor, FebrabanFactor(today().addDays(10)));
            QString error;
            // Pages count from 1 here, while the list counts from 0. Comparing with a list of one
            // entry also demands that the page carry exactly one bar code, an interleaved 2 of 5
            // with the staged digits.
            EXPECT_EQ(DecodePdfBarcodes(pdf, i + 1, &error), QStringList{QStringLiteral("I2/5:") + boletos[i].first})
                << error.toStdString();
        }
        // The account's note comes before the invoice number, and both belong to the group, whose
        // first title has invoice 345.
        EXPECT_TRUE(text.inOrder({QStringLiteral("APOS O VENCIMENTO COBRAR JUROS"), QStringLiteral("NOTAS FISCAIS: 345")}));
        EXPECT_FALSE(text.pages[1].contains(QStringLiteral("NOTAS FISCAIS"))) << "BRUNO's title has no invoice";

        // Every title of the group carries its boleto's line, dots as blanks.
        const QString line = QString(boletos[0].second).replace(QLatin1Char('.'), QLatin1Char(' '));
        // Title 2 has no boleto of its own, so it must carry the same line as title 1; otherwise
        // it would look unissued.
        EXPECT_EQ(column("ACR_LINDIGIT", 1), line);
        EXPECT_EQ(column("ACR_LINDIGIT", 2), line);
        for (int id : {1, 2, 3})
            EXPECT_EQ(column("ACR_PRINTBILLET", id), "S") << id;
        // The search ran again and the grid is as the clerk left it.
        EXPECT_EQ(DmAccReceivable().cdsSearchAccReceivable->RecordCount(), 3);
        // Viewing leaves no PDF behind in the boleto folder.
        EXPECT_TRUE(QDir(ProgramFile(QStringLiteral("Boleto"))).entryList({QStringLiteral("*.pdf")}).isEmpty());

        // The remittance registers both boletos at their values.
        const QStringList files = remittances();
        ASSERT_EQ(files.size(), 1);
        // The account's counter after the run is the number the file was given, so the expected
        // name is built from it and not from a fixed 1.
        const int number = value(QStringLiteral("SELECT BAN_REMITTANCE FROM BANK WHERE BAN_ID = 1")).toInt();
        EXPECT_EQ(files[0].toStdString(), RemittanceFileName(QDate::currentDate(), bank, number).toStdString());
        const QByteArray bytes = readFile(ProgramFile(QStringLiteral("Remessa/")) + files[0]);
        // The layout follows the bank: bank 1 is read as CNAB400, where a title is a "detail"
        // record, the other two as CNAB240, where it is a segment P.
        const CnabFile cnab = bank == 1 ? ReadBbCnab400(bytes) : ReadCnab240(bytes, bank);
        EXPECT_TRUE(cnab.problems.isEmpty()) << cnab.problems.join(" | ").toStdString();
        const auto details = cnab.ofKind(bank == 1 ? QStringLiteral("detail") : QStringLiteral("P"));
        // ASSERT again, since the next lines dereference both records. Two records for three
        // titles shows that the group is registered once.
        ASSERT_EQ(details.size(), 2u);
        EXPECT_EQ((*details[0])["valor_titulo"].toLongLong(), 15000);
        EXPECT_EQ((*details[1])["valor_titulo"].toLongLong(), 3000);
        QFile::remove(pdf);
    }
}

// The rate is per month and spread over 30 days: 150,00 x 3 % / 30 = 0,15 a day, written as 15
// cents, and 30,00 gives 3. At 2,5 % the results are 0,125 and 0,025, which land exactly between
// two cents and so show the rounding.
TEST_F(BoletoFlow, TheDailyInterestFollowsTheCompanysRate)
{
    const struct {
        const char* rate;
        long long group; // cents a day on 150,00
        long long single; // on 30,00
    } cases[] = {{"0", 0, 0}, {"3", 15, 3}, {"2,5", 12, 2}}; // 0,125 and 0,025 go to the even cent
    useBank(1);
    boletoTitles();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        // Each round expects exactly one file, so the previous round's has to go.
        clearFolders();
        // A title that has its digitable line counts as already issued; clearing it makes each
        // round a first issue.
        exec(QStringLiteral("UPDATE ACCOUNTRECEIVABLE SET ACR_LINDIGIT = NULL"));
        // Written with a decimal comma, as in "2,5", and set before the window is opened and the
        // run made.
        parameter("RISEDAY", QString::fromLatin1(c.rate));
        FormDriver f("TFrmAccountReceivable");
        searchBoletos(f);
        choose(f, "Visualizar");
        // The preview itself is of no interest here, but it is modal and must be closed for the
        // run to finish.
        f.modals().then([](QWidget* m) { ModalDriver::dismiss(m); });
        f.press("BtnCobranca");
        const QStringList files = remittances();
        ASSERT_EQ(files.size(), 1);
        const CnabFile cnab = ReadBbCnab400(readFile(ProgramFile(QStringLiteral("Remessa/")) + files[0]));
        const auto details = cnab.ofKind(QStringLiteral("detail"));
        ASSERT_EQ(details.size(), 2u);
        // The first record is the group and the second is BRUNO's title, in the order the boletos
        // were staged.
        EXPECT_EQ((*details[0])["juros_um_dia"].toLongLong(), c.group);
        EXPECT_EQ((*details[1])["juros_um_dia"].toLongLong(), c.single);
    }
}

// A boleto the bank already has keeps its number though its counter was raised; a
// second run gets a remittance file of its own.
TEST_F(BoletoFlow, ARunAgainKeepsTheNumbersAndWritesANewRemittance)
{
    // Three runs on the same titles. The second follows a raised counter but finds the digitable
    // line still there, the third finds it cleared; only the third may change the number.
    useBank(756);
    boletoTitles();
    FormDriver f("TFrmAccountReceivable");
    searchBoletos(f);
    choose(f, "Visualizar");
    f.modals().then([](QWidget* m) { ModalDriver::dismiss(m); });
    f.press("BtnCobranca");
    const QString first = column("ACR_LINDIGIT", 1);
    // Without this check, two empty lines would compare equal further down and the test would pass
    // on a run that issued nothing.
    ASSERT_FALSE(first.isEmpty());
    exec(QStringLiteral("UPDATE ACCOUNTRECEIVABLE SET ACR_REENVIO = 3 WHERE ACR_ID = 1"));

    // The run before ended by searching again, so the titles are marked once more before the next
    // press.
    f.tick("cbMarca", true);
    choose(f, "Visualizar");
    f.modals().then([](QWidget* m) { ModalDriver::dismiss(m); });
    f.press("BtnCobranca");
    EXPECT_EQ(column("ACR_LINDIGIT", 1), first);
    // Both files are kept although they are for the same bank and the same titles: the number in
    // the name tells them apart.
    EXPECT_EQ(remittances().size(), 2);

    // Once the line is cleared the raised counter gives a new number.
    exec(QStringLiteral("UPDATE ACCOUNTRECEIVABLE SET ACR_LINDIGIT = NULL"));
    f.tick("cbMarca", true);
    choose(f, "Visualizar");
    f.modals().then([](QWidget* m) { ModalDriver::dismiss(m); });
    f.press("BtnCobranca");
    EXPECT_NE(column("ACR_LINDIGIT", 1), first);
    // An empty line would also differ from the first one, so the inequality above needs this check
    // beside it.
    EXPECT_FALSE(column("ACR_LINDIGIT", 1).isEmpty());
}

// Each case spoils one thing in an otherwise good set of titles and expects a single message and
// no trace of a run. Since titles 1 and 3 are separate boletos, it also shows that one bad boleto
// holds back the good one.
TEST_F(BoletoFlow, RefusalsLeaveTheTitlesAndTheFoldersUntouched)
{
    // `what` names the case, `sql` does the damage and `message` is how the box must begin. The
    // last case works by amounts: a discount of 150 on title 1 takes the group's 100,00 + 50,00
    // down to zero.
    const struct {
        const char* what;
        const char* sql;
        const char* message;
    } cases[] = {
        {"a second bank in the grid",
         "INSERT INTO AGENCYABANK (AGB_ID, AGB_NUMBER, AGB_DESCRIPTION) VALUES (2, '104', 'CAIXA'); "
         "INSERT INTO BANK (BAN_ID, AGB_ID, BAN_NUMBERBANK, BAN_AGEN, BAN_ACCOUNT, BAN_STATUS) "
         "VALUES (2, 2, 104, '1234', '654321', 'A'); "
         "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_STATUS, PAY_QTDEPARCEL, PAY_INTBILLET, PAY_FINANCIAL, "
         "PAY_GERBILLET, PAY_CREDITDEBIT, BAN_ID) VALUES (6, 'BOLETO CAIXA', 'A', 1, 30, 'S', 'S', 'N', 2); "
         "UPDATE ACCOUNTRECEIVABLE SET PAY_ID = 6 WHERE ACR_ID = 3",
         "A emissão de boleto só pode ser gerado para um unico banco por vez, filtrar pela Conta!"},
        {"a customer without CEP", "UPDATE PEOPLE SET PEO_CEP = NULL WHERE PEO_ID = 2", "Título 3:"},
        {"a document with wrong check digits", "UPDATE PEOPLE SET PEO_DOC = '12345678900' WHERE PEO_ID = 1", "Título 1:"},
        {"a bank the system cannot issue with", "UPDATE AGENCYABANK SET AGB_NUMBER = '237' WHERE AGB_ID = 1", "Título 1:"},
        {"an agreement with letters", "UPDATE BANK SET BAN_CONV = '12A4567' WHERE BAN_ID = 1", "Título 1:"},
        {"a group of nothing to pay", "UPDATE ACCOUNTRECEIVABLE SET ACR_VALUEDISCOUNT = 150 WHERE ACR_ID = 1", "Título 1:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes the previous case. The order follows the references: title 3 may point to payment
        // form 6, which points to account 2, which points to bank 2, so the rows are deleted from
        // the titles down.
        exec(QStringLiteral("DELETE FROM ACCOUNTRECEIVABLE"));
        exec(QStringLiteral("DELETE FROM DRIVESALE"));
        exec(QStringLiteral("DELETE FROM PAYMENT WHERE PAY_ID = 6"));
        exec(QStringLiteral("DELETE FROM BANK WHERE BAN_ID = 2"));
        exec(QStringLiteral("DELETE FROM AGENCYABANK WHERE AGB_ID = 2"));
        // Puts back the CEP and the valid documents. The spoiled document ends in 00 where the
        // valid one ends in 09, so only the check digits differ.
        exec(QStringLiteral("UPDATE PEOPLE SET PEO_CEP = '80030000', PEO_DOC = '11144477735' WHERE PEO_ID = 2"));
        exec(QStringLiteral("UPDATE PEOPLE SET PEO_DOC = '12345678909' WHERE PEO_ID = 1"));
        // Restores the bank number and the agreement that two of the cases overwrite.
        useBank(1);
        boletoTitles();
        // The statements of a case run one at a time. The cut is made at each "; ", so that pair
        // of characters must not occur inside a quoted value in the table.
        for (const QString& sql : QString::fromUtf8(c.sql).split(QStringLiteral("; ")))
            exec(sql);
        FormDriver f("TFrmAccountReceivable");
        searchBoletos(f);
        // The mix of banks is refused before the choice dialog opens. A step queued for that case
        // would stay pending and fail the check below.
        const bool grid = QByteArray(c.what).startsWith("a second bank");
        if (!grid)
            choose(f, "Visualizar");
        f.press("BtnCobranca");
        EXPECT_EQ(f.modals().pendingSteps(), 0);
        ASSERT_EQ(f.boxes().texts().size(), 1) << f.boxes().texts().join(" | ").toStdString();
        // Only the start is compared: the whole sentence for the mix of banks, and for the others
        // the title that is blamed, which for a group is its first title.
        EXPECT_TRUE(f.boxes().texts()[0].startsWith(QString::fromUtf8(c.message))) << f.boxes().texts()[0].toStdString();
        // One count covers both marks of an issued title, the digitable line and the printed flag,
        // over all three titles.
        EXPECT_EQ(count(QStringLiteral("ACCOUNTRECEIVABLE"), QStringLiteral("ACR_LINDIGIT IS NOT NULL OR ACR_PRINTBILLET = 'S'")),
                  0);
        EXPECT_TRUE(remittances().isEmpty());
    }
}

// Sends real messages to a mail server on this machine and compares three views of each one: the
// dialog as filled in, the file on disk while it is open, and the message the server received.
TEST_F(BoletoFlow, MailingSendsEachCustomerTheirOwnBoleto)
{
    const QString out = TestEnv::newDir(QStringLiteral("smtp-out"));
    // Started before the company's settings are written, because its port is known only once it
    // runs. It lives until the end of the test and leaves its messages in `out` as JSON files.
    const std::unique_ptr<LocalServer> server = StartTrustedMailServer(out);
    ASSERT_TRUE(server) << "no certificate for the mail server";
    ASSERT_TRUE(server->started()) << server->errors().toStdString();
    // The password column goes through ProtectSecret, so the stored form is the protected one and
    // not the plain text.
    exec(QStringLiteral("UPDATE COMPANY SET COP_EMAIL = 'loja@exemplo.com.br', COP_USEREMAIL = 'loja@exemplo.com.br', "
                        "COP_PASSWORDEMAIL = :PASSWORD, COP_HOSTEMAIL = '127.0.0.1', COP_PORTEMAIL = :PORT, "
                        "COP_AUTHSECURITY = 'N', COP_AUTHTSL = 'N'"),
         {{QStringLiteral("PASSWORD"), ProtectSecret(QStringLiteral("Mail-S3nha"))},
          {QStringLiteral("PORT"), QString::number(server->port())}});
    useBank(104);
    boletoTitles();
    // A customer's name cannot take the file outside the folder.
    exec(QStringLiteral("UPDATE PEOPLE SET PEO_NAME = '../../BRUNO/COSTA' WHERE PEO_ID = 2"));
    FormDriver f("TFrmAccountReceivable");
    searchBoletos(f);
    choose(f, "Enviar por e-mail");
    QStringList attachments;
    const QString due = today().addDays(10).toString(QStringLiteral("dd/MM/yyyy"));
    for (const char* to : {"ana@example.com", "bruno@example.com"}) {
        // One step per customer, queued in the order of the dialogs. `to` is copied because the
        // loop has moved on by the time a step runs; the other captures may be references, since
        // the press below returns before the test ends.
        f.modals().then([&, to](QWidget* modal) {
            auto* mail = qobject_cast<TFrmSendEmail*>(modal);
            ASSERT_TRUE(mail) << modal->windowTitle().toStdString();
            EXPECT_EQ(mail->reSendTo->toPlainText(), QString::fromLatin1(to));
            EXPECT_EQ(mail->edtSubject->text(), QStringLiteral("Cobrança [ LOJA MODELO ] Vencimento: ") + due);
            ASSERT_EQ(mail->cbAnexo->count(), 1);
            attachments << mail->cbAnexo->item(0)->text();
            // The attachment is on disk while the dialog is open; the check near the end shows
            // that it is gone once the run is over.
            EXPECT_TRUE(QFile::exists(mail->PathAttach + QLatin1Char('/') + mail->cbAnexo->item(0)->text()));
            f.within(mail, [&] {
                // Sends first and then leaves, because the run goes on to the next customer only
                // when this dialog closes.
                f.press("btnSendEmail");
                f.press("btnSair");
            });
        });
    }
    f.press("BtnCobranca");
    EXPECT_EQ(f.modals().pendingSteps(), 0);
    EXPECT_EQ(f.boxes().texts(), (QStringList{QStringLiteral("e-mail enviado com sucesso!"),
                                              QStringLiteral("e-mail enviado com sucesso!")}));
    ASSERT_EQ(attachments.size(), 2);
    // The file name ends in the customer's name, with a blank before it.
    EXPECT_TRUE(attachments[0].endsWith(QStringLiteral(" ANA PEREIRA.pdf"))) << attachments[0].toStdString();
    // The slashes and dots given to BRUNO's name must not survive in the file name, or the path
    // would lead out of the boleto folder.
    EXPECT_FALSE(attachments[1].contains(QLatin1Char('/')) || attachments[1].contains(QStringLiteral("..")))
        << attachments[1].toStdString();

    QList<QJsonObject> mails;
    // The server's own record, read to be sure that the messages left the program and that the
    // success boxes were not the only sign.
    for (const QString& name : QDir(out).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        QFile file(out + QLatin1Char('/') + name);
        file.open(QIODevice::ReadOnly);
        mails << QJsonDocument::fromJson(file.readAll()).object();
    }
    ASSERT_EQ(mails.size(), 2);
    QStringList to;
    for (const QJsonObject& m : mails) {
        to << m[QStringLiteral("rcpt_tos")].toArray()[0].toString();
        EXPECT_EQ(m[QStringLiteral("attachments")].toArray().size(), 1);
    }
    // The order of the files need not be the order of sending, so the recipients are sorted before
    // they are compared.
    to.sort();
    EXPECT_EQ(to, (QStringList{QStringLiteral("ana@example.com"), QStringLiteral("bruno@example.com")}));
    // Two messages but three flagged titles: title 2 went out in the boleto of title 1.
    for (int id : {1, 2, 3})
        EXPECT_EQ(column("ACR_PRINTBILLET", id), "S") << id;
    EXPECT_TRUE(QDir(ProgramFile(QStringLiteral("Boleto"))).entryList(QDir::Files).isEmpty());
    // Mailing registers the boletos with the bank as viewing does, in one file for the whole run
    // and not one for each customer.
    EXPECT_EQ(remittances().size(), 1);
    QDir(out).removeRecursively();
}

// Incomplete mail settings used to pass the titles over in silence.
TEST_F(BoletoFlow, MailingWithIncompleteSettingsNamesWhatWasNotSent)
{
    // Only the server name is missing; the sender is set, so the reason given in the box has to be
    // the server.
    exec(QStringLiteral("UPDATE COMPANY SET COP_EMAIL = 'loja@exemplo.com.br', COP_HOSTEMAIL = NULL"));
    useBank(1);
    boletoTitles();
    FormDriver f("TFrmAccountReceivable");
    searchBoletos(f);
    choose(f, "Enviar por e-mail");
    // No step is queued for a mail dialog, since none is expected when the settings are
    // incomplete.
    f.press("BtnCobranca");
    EXPECT_EQ(f.modals().pendingSteps(), 0);
    // One box names both boletos, each by its first title, the customer and the reason.
    ASSERT_EQ(f.boxes().texts().size(), 1);
    const QString box = f.boxes().texts()[0];
    EXPECT_TRUE(box.contains(QStringLiteral("1 (ANA PEREIRA): sem servidor de e-mail"))) << box.toStdString();
    EXPECT_TRUE(box.contains(QStringLiteral("3 (BRUNO COSTA): sem servidor de e-mail"))) << box.toStdString();
    // The printed flag stands for a boleto that reached the customer, so a title that was not sent
    // must not carry it.
    EXPECT_EQ(count(QStringLiteral("ACCOUNTRECEIVABLE"), QStringLiteral("ACR_PRINTBILLET = 'S'")), 0);
}

// The titles are ready to be issued, so anything found afterwards would come from the run having
// started in spite of the exit button.
TEST_F(BoletoFlow, LeavingTheChoiceRunsNothing)
{
    useBank(1);
    boletoTitles();
    FormDriver f("TFrmAccountReceivable");
    searchBoletos(f);
    choose(f, "Visualizar", false);
    f.press("BtnCobranca");
    EXPECT_EQ(f.modals().pendingSteps(), 0);
    // The dataset was not even opened, so the run stopped before staging and did not merely stage
    // nothing.
    EXPECT_FALSE(DmAccReceivable().cdsBillet->Active());
    EXPECT_EQ(count(QStringLiteral("ACCOUNTRECEIVABLE"), QStringLiteral("ACR_LINDIGIT IS NOT NULL")), 0);
    EXPECT_TRUE(remittances().isEmpty());
}

} // namespace

namespace {

// The remittance window used to say "Arquivo processado com Sucesso!" having
// written nothing.
TEST_F(BoletoFlow, TheRemittanceWindowWritesTheMarkedTitlesUnderTheChosenName)
{
    useBank(104);
    boletoTitles();
    FormDriver f("TFrmAccountReceivable");
    searchBoletos(f);
    const QString folder = TestEnv::newDir(QStringLiteral("remessa-as"));
    const QString chosen = folder + QStringLiteral("/banco.rem");
    // Opens the remittance window, runs `steps` inside it and closes it. `steps` is copied into
    // the queued lambda, and the click handler is called directly; it returns when the window is
    // dismissed.
    const auto window = [&](const std::function<void(TFrmRemessa*)>& steps) {
        f.modals().then([&f, steps](QWidget* modal) {
            auto* d = qobject_cast<TFrmRemessa*>(modal);
            ASSERT_TRUE(d) << modal->windowTitle().toStdString();
            f.within(d, [&] { steps(d); });
            ModalDriver::dismiss(modal);
        });
        f.as<TFrmAccountReceivable>()->BitBtn1Click();
        EXPECT_EQ(f.modals().pendingSteps(), 0);
    };

    // No name and the save dialog cancelled; "Retorno" refused: nothing written.
    window([&](TFrmRemessa*) {
        // A step queued from within a running one: it answers the save dialog that the next press
        // opens on top of this window, because the name field is still empty.
        f.modals().then([](QWidget* modal) { ModalDriver::dismiss(modal); });
        f.press("Button1");
        f.choose("rgTypeFile", "Retorno");
        // The name is filled in so that the refusal can only come from "Retorno" and not from a
        // missing path.
        f.type("edtArqRemessa", chosen);
        f.press("Button1");
    });
    // One box for each press, in order; an ASSERT because both are indexed.
    ASSERT_EQ(f.boxes().texts().size(), 2);
    EXPECT_EQ(f.boxes().texts()[0], "O caminho da geração do arquivo deve ser informado!");
    EXPECT_TRUE(f.boxes().texts()[1].startsWith("A leitura de arquivos de retorno")) << f.boxes().texts()[1].toStdString();
    EXPECT_FALSE(QFile::exists(chosen));
    // The boxes pile up over the test, so they are cleared to let the next part count from zero.
    f.boxes().clear();

    // The name asked for by the save dialog.
    window([&](TFrmRemessa* d) {
        f.modals().then([chosen](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_TRUE(dialog);
            dialog->selectFile(chosen);
            // QFileDialog narrows accept() to protected, while QDialog declares it public. The
            // call through the base class is allowed and, being virtual, still runs the file
            // dialog's own version.
            static_cast<QDialog*>(dialog)->accept();
        });
        f.press("Button1");
        EXPECT_EQ(d->edtArqRemessa->text(), chosen);
        // Three titles are marked but two share a boleto, so the text area reports 2.
        EXPECT_TRUE(d->Memo1->toPlainText().contains(QStringLiteral("2 boleto(s)")));
        // Never over the file just written.
        f.press("Button1");
    });
    ASSERT_EQ(f.boxes().texts().size(), 2) << f.boxes().texts().join(" | ").toStdString();
    EXPECT_EQ(f.boxes().texts()[0], "Arquivo processado com Sucesso!");
    EXPECT_TRUE(f.boxes().texts()[1].contains(QStringLiteral("já existe"))) << f.boxes().texts()[1].toStdString();
    // Read after the refused second press, so it also shows that the first file is still whole.
    const CnabFile cnab = ReadCnab240(readFile(chosen), 104);
    EXPECT_TRUE(cnab.problems.isEmpty()) << cnab.problems.join(" | ").toStdString();
    EXPECT_EQ(cnab.ofKind(QStringLiteral("P")).size(), 2u);
    // Two presses but one number used: the refused save must not advance the account's counter.
    EXPECT_EQ(value(QStringLiteral("SELECT BAN_REMITTANCE FROM BANK WHERE BAN_ID = 1")).toInt(), 1);
    f.boxes().clear();

    // Nothing marked: nothing written.
    f.tick("cbMarca", false);
    const QString other = folder + QStringLiteral("/outro.rem");
    window([&](TFrmRemessa*) {
        f.type("edtArqRemessa", other);
        f.press("Button1");
    });
    EXPECT_EQ(f.boxes().texts(), QStringList{"Nenhum título marcado; nenhum arquivo foi gravado."});
    EXPECT_FALSE(QFile::exists(other));
    QDir(folder).removeRecursively();
}

} // namespace

namespace {

// One boleto title of ANA (100,00, discount 1,00, due in ten days) in the grid.
class TitleMaintenance : public BoletoFlow
{
protected:
    // The base has to run first, as it opens the shop. The update has no condition because the
    // title is the only one at this point; titles a test adds later get neither the discount of
    // 1,00 nor the note. The counter starts at 0 so that the tests can compare exact values.
    void SetUp() override
    {
        BoletoFlow::SetUp();
        useBank(756);
        title({.id = 1, .value = "100.00", .dueInDays = 10, .payment = kBillet});
        exec(QStringLiteral("UPDATE ACCOUNTRECEIVABLE SET ACR_VALUEDISCOUNT = 1, ACR_REENVIO = 0, ACR_NOTE = 'ORIGINAL'"));
    }

    // Opens the maintenance of the first row, runs `steps` in it and answers how it closed.
    int maintain(FormDriver& f, const std::function<void(FormDriver&, TFrmDriveTitles*)>& steps)
    {
        // Stays -1 if the dialog never opened, which is neither Accepted (1) nor Rejected (0). The
        // captures by reference are sound because the press below returns only after the step has
        // run.
        int result = -1;
        f.modals().then([&](QWidget* modal) {
            auto* d = qobject_cast<TFrmDriveTitles*>(modal);
            ASSERT_TRUE(d) << modal->windowTitle().toStdString();
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Manutenção de Titulos"));
            f.within(d, [&] { steps(f, d); });
            // A successful save has already closed the dialog. One that was refused, or not tried,
            // leaves it open, and it must be closed here for the press to return.
            if (d->isVisible())
                ModalDriver::dismiss(modal);
            // Read inside the step, while the dialog object is sure to exist.
            result = d->result();
        });
        f.press("btnAdjust");
        EXPECT_EQ(f.modals().pendingSteps(), 0);
        return result;
    }

    // The status filter has to match the title, or the grid is empty and there is no first row to
    // open; "À Vencer" suits the title due in ten days.
    void open(FormDriver& f, const char* status = "À Vencer")
    {
        f.choose("rgType", "Boleto");
        f.choose("rgStatus", QString::fromUtf8(status));
        f.press("btnSeach");
        ASSERT_GE(DmAccReceivable().cdsSearchAccReceivable->RecordCount(), 1);
    }

    int resend() { return value(QStringLiteral("SELECT ACR_REENVIO FROM ACCOUNTRECEIVABLE WHERE ACR_ID = 1")).toInt(); }
    // Digits without separators, as they are typed into the date field: 5 March 2031 is
    // "05032031".
    QString dateText(int days) const { return today().addDays(days).toString(QStringLiteral("ddMMyyyy")); }
};

// The counter goes into the boleto's number, so it may rise only when the boleto itself changes. A
// date and a discount changed together raise it once, to 1 and not 2; a value typed by hand stands
// as typed, so 7 does not become 8.
TEST_F(TitleMaintenance, TheResendCounterRisesOnlyWhenTheBoletoChanges)
{
    const struct {
        const char* what;
        int dueInDays;     // the new due date
        const char* discount; // nullptr: unchanged
        int typed;         // -1: the counter left alone
        int expected;
    } cases[] = {
        {"only the note", 10, nullptr, -1, 0},
        {"the due date", 11, nullptr, -1, 1},
        {"the counter typed by hand", 10, nullptr, 5, 5},
        {"a later due date and a smaller discount", 11, "0,00", -1, 1},
        {"a charge changed and the counter typed", 10, "2,00", 7, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes the previous case: due in ten days, discount 1,00, counter 0. The cases start
        // alike and the expected value needs no carrying over.
        exec(QStringLiteral("UPDATE ACCOUNTRECEIVABLE SET ACR_REENVIO = 0, ACR_VALUEDISCOUNT = 1, ACR_DATEVENCTO = :D"),
             {{QStringLiteral("D"), today().addDays(10)}});
        FormDriver f("TFrmAccountReceivable");
        open(f);
        const int closed = maintain(f, [&](FormDriver& d, TFrmDriveTitles* w) {
            EXPECT_TRUE(w->SeReenvio->isVisible());
            // The note is changed in all the cases, so each one has something to save, and a note
            // alone is shown not to count.
            d.type("DBRichEdit1", "NOVA OBS");
            // Only a date that differs is typed; 10 is the date the title already has.
            if (c.dueInDays != 10)
                d.type("dtVencimento", dateText(c.dueInDays));
            if (c.discount)
                d.type("rxdValueDiscount", QString::fromLatin1(c.discount));
            // Set last, after the other edits, and on the control itself; -1 marks the cases that
            // leave it alone.
            if (c.typed >= 0)
                w->SeReenvio->setValue(c.typed);
            d.press("btnPost");
        });
        EXPECT_EQ(closed, QDialog::Accepted) << f.boxes().texts().join(" | ").toStdString();
        EXPECT_EQ(resend(), c.expected);
        EXPECT_EQ(value(QStringLiteral("SELECT ACR_NOTE FROM ACCOUNTRECEIVABLE WHERE ACR_ID = 1")).toString(), "NOVA OBS");
    }
}

// The interest refreshed on opening used to count as a change: an overdue title
// saved untouched got a new boleto number.
TEST_F(TitleMaintenance, AnOverdueTitleSavedUntouchedKeepsItsNumber)
{
    parameter("RISEDAY", QStringLiteral("3"));
    // Fifteen days late with no interest stored, so opening the title must work it out.
    exec(QStringLiteral("UPDATE ACCOUNTRECEIVABLE SET ACR_DATEVENCTO = :D, ACR_VALUEJURO = 0"),
         {{QStringLiteral("D"), today().addDays(-15)}});
    FormDriver f("TFrmAccountReceivable");
    open(f, "Vencido(s)");
    EXPECT_EQ(maintain(f, [](FormDriver& d, TFrmDriveTitles* w) {
                  EXPECT_EQ(w->rxdValueJuro->text(), "1,50"); // 100,00 x 3 % / 30 x 15 days
                  d.press("btnPost");
              }),
              QDialog::Accepted);
    // The stored interest went from 0 to 1,50 and still the counter stays at 0: interest that
    // merely follows the calendar is not a change to the boleto.
    EXPECT_EQ(resend(), 0);
    EXPECT_EQ(money(QStringLiteral("SELECT ACR_VALUEJURO FROM ACCOUNTRECEIVABLE WHERE ACR_ID = 1")), Money::fromScaled(150, 2));
}

// Two saves in one opening of the dialog. The first may store only the early payment mode, because
// the digitable line is present; the second, after the line is cleared, stores the date as well.
TEST_F(TitleMaintenance, ATitleAtTheBankTakesOnlyItsModeUntilTheLineIsCleared)
{
    exec(QStringLiteral("UPDATE ACCOUNTRECEIVABLE SET ACR_LINDIGIT = '75691 30690 01012 345678 90000 1 10000000009900'"));
    FormDriver f("TFrmAccountReceivable");
    open(f);
    maintain(f, [&](FormDriver& d, TFrmDriveTitles*) {
        d.type("dtVencimento", dateText(20));
        d.choose("rgDuplicateAntecipada", "Sim");
        d.press("btnPost");
        // The boxes are read here, before the second save, so the one message belongs to the
        // first.
        EXPECT_EQ(f.boxes().texts(),
                  QStringList{"Boleto já transmitido para o banco, para reimprimir com uma nova data de vencimento faça pelo o site do banco!"});
        // The mode is already in the database while the dialog is still open, and the next check
        // finds the old due date beside it.
        EXPECT_EQ(value(QStringLiteral("SELECT ACR_REMDESCTO FROM ACCOUNTRECEIVABLE WHERE ACR_ID = 1")).toString(), "S");
        EXPECT_EQ(value(QStringLiteral("SELECT ACR_DATEVENCTO FROM ACCOUNTRECEIVABLE WHERE ACR_ID = 1")).toDate(),
                  today().addDays(10));
        // Clears the digitable line through its own field. The date typed before is still in the
        // editor, so the second save needs no retyping.
        d.key("DBEdit3", Qt::Key_Delete);
        d.press("btnPost");
    });
    EXPECT_EQ(value(QStringLiteral("SELECT ACR_DATEVENCTO FROM ACCOUNTRECEIVABLE WHERE ACR_ID = 1")).toDate(), today().addDays(20));
    // The column must be NULL, not merely empty: an invalid value is how NULL is read back here.
    EXPECT_FALSE(value(QStringLiteral("SELECT ACR_LINDIGIT FROM ACCOUNTRECEIVABLE WHERE ACR_ID = 1")).isValid());
    // The refused date change did not count; only the one that was stored raised the counter.
    EXPECT_EQ(resend(), 1);
}

// Both guards are checked, the disabled save button and the disabled data panel, so nothing can be
// edited or stored.
TEST_F(TitleMaintenance, APaidTitleOpensReadOnly)
{
    exec(QStringLiteral("UPDATE ACCOUNTRECEIVABLE SET ACR_DATEPAYMENT = CURRENT_DATE, ACR_VALUEDOWNLOADED = 99, ACR_STATUS = 'P'"));
    FormDriver f("TFrmAccountReceivable");
    open(f, "Pagos");
    maintain(f, [](FormDriver& d, TFrmDriveTitles* w) {
        EXPECT_FALSE(d.isEnabled("btnPost"));
        EXPECT_FALSE(w->pnDados->isEnabled());
    });
}

TEST_F(TitleMaintenance, GroupingGivesTheMarkedTitlesTheFirstOnesNumberDueDateAndNote)
{
    // Added after SetUp, so these two have other due dates and lack the note "ORIGINAL"; both have
    // to come from title 1 through the grouping.
    title({.id = 2, .value = "20.00", .dueInDays = 15, .payment = kBillet, .instalment = "2"});
    title({.id = 3, .value = "30.00", .dueInDays = 20, .payment = kBillet, .instalment = "3"});
    FormDriver f("TFrmAccountReceivable");
    open(f);
    f.tick("cbMarca", true);
    // The answer is queued before the action is triggered, because the question opens and waits
    // inside trigger().
    f.boxes().answer(mrYes);
    f.form()->findChild<QAction*>("AgruparBoletas1")->trigger();
    EXPECT_EQ(f.boxes().texts(), QStringList{"Confirma o Agrupamento das Boletas ?"});
    // The group number is the id of the first title. A single condition on all three columns makes
    // sure that no title got only part of the change.
    EXPECT_EQ(count(QStringLiteral("ACCOUNTRECEIVABLE"),
                    QStringLiteral("ACR_GROUPED = 1 AND ACR_NOTE = 'ORIGINAL' AND ACR_DATEVENCTO = CURRENT_DATE + 10")),
              3);
    // One boleto of the three totals follows.
    f.tick("cbMarca", true);
    // The grouping refreshed nothing the test may rely on, so the marks are set again above and
    // the run then treats the three titles as one.
    choose(f, "Visualizar");
    f.modals().then([](QWidget* m) { ModalDriver::dismiss(m); });
    f.press("BtnCobranca");
    ASSERT_EQ(DmAccReceivable().cdsBillet->RecordCount(), 1);
    // The first title counts after its discount: 100,00 - 1,00 + 20,00 + 30,00 = 149,00.
    EXPECT_EQ(DmAccReceivable().cdsBillet->FieldByName(QStringLiteral("Valor"))->asString(), "149,00");
}

} // namespace

namespace {

// The duplicates of the marked titles and the listing of the search, read back.
class ReceivablePrints : public BoletoFlow
{
protected:
    // The goods need their section, group, class and tax rows, so those are inserted before the
    // products that refer to them. Product 2 is given no fiscal code on purpose: the duplicate
    // then has to fall back on its id.
    void SetUp() override
    {
        BoletoFlow::SetUp();
        for (const char* sql : {
                 "INSERT INTO SESSIONPRODUCT (SSP_ID, SSP_DESCRIPTION) VALUES (1, 'MERCEARIA')",
                 "INSERT INTO GROUPPRODUCT (GRP_ID, GRP_DESCRIPTION, SSP_ID) VALUES (1, 'GRAOS', 1)",
                 "INSERT INTO PRODUCTGENERO (PRG_ID, PRG_CLASS, PRG_DESCRIPTION) VALUES (1, 10, 'ALIMENTOS')",
                 "INSERT INTO FIGUREAUDITING (FGA_ID, FGA_DESCRIPTION, FGA_STATUS) VALUES (1, 'TRIBUTADO 18', 'A')",
                 "INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRG_ID, FGA_ID, PRD_DESCRIPTION, PRD_CODFISCAL, PRD_PRICESALE, "
                 "PRD_STATUS, PRD_SERVICE) VALUES (1, 1, 1, 1, 'ARROZ TIPO 1 5KG', 'A1', 25.90, 'A', 'N')",
                 "INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRG_ID, FGA_ID, PRD_DESCRIPTION, PRD_CODFISCAL, PRD_PRICESALE, "
                 "PRD_STATUS, PRD_SERVICE) VALUES (2, 1, 1, 1, 'FEIJAO CARIOCA 1KG', NULL, 8.50, 'A', 'N')",
                 "INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRG_ID, FGA_ID, PRD_DESCRIPTION, PRD_CODFISCAL, PRD_PRICESALE, "
                 "PRD_STATUS, PRD_SERVICE) VALUES (3, 1, 1, 1, 'OLEO DE SOJA 900ML', 'C3', 7.00, 'A', 'N')",
             })
            exec(QString::fromLatin1(sql));
        exec(QStringLiteral("UPDATE COMPANY SET COP_TELEPHONE1 = '4133334444', COP_INSESTADUAL = '1234567890' WHERE COP_ID = 1"));
    }

    // Quantity and price become numbers in the SQL text, so they must be written with a point, and
    // the database works out the line total: 2 x 25.90 = 51.80. The ids are bound as usual.
    void orderItem(int id, int order, int product, const char* quantity, const char* unit)
    {
        exec(QStringLiteral("INSERT INTO ITEMORDERSALE (IOS_ID, ODS_ID, PRD_ID, IOS_QUANTIDY, IOS_VALUEUNIT, IOS_VALUETOT) "
                            "VALUES (:ID, :ODS, :PRD, %1, %2, %1 * %2)")
                 .arg(QString::fromLatin1(quantity), QString::fromLatin1(unit)),
             {{QStringLiteral("ID"), id}, {QStringLiteral("ODS"), order}, {QStringLiteral("PRD"), product}});
    }

    // Runs `press` and reads the report preview it opens back from its PDF.
    PdfText previewOf(FormDriver& f, const char* button)
    {
        // The preview step is queued before the press, and the PDF is read into memory before the
        // file is removed.
        const QString pdf = TestEnv::newDir(QStringLiteral("receivable-print")) + QStringLiteral("/print.pdf");
        savePreview(f, pdf);
        f.press(QString::fromLatin1(button));
        EXPECT_EQ(f.modals().pendingSteps(), 0);
        PdfText text = ReadPdfText(pdf);
        QFile::remove(pdf);
        return text;
    }

    // Runs "&Imprimir" and keeps the listing's document; `inPreview` acts in it.
    TextDocument listing(FormDriver& f, const std::function<void(TextPrintPreview*)>& inPreview = {})
    {
        // The document is copied out while the preview is open, so the checks can run after it is
        // gone. An empty `inPreview` is skipped.
        TextDocument doc;
        f.modals().then([&](QWidget* modal) {
            auto* preview = qobject_cast<TextPrintPreview*>(modal);
            ASSERT_TRUE(preview) << modal->windowTitle().toStdString();
            doc = preview->document();
            if (inPreview)
                inPreview(preview);
            ModalDriver::dismiss(modal);
        });
        f.press("btnImprimir");
        EXPECT_EQ(f.modals().pendingSteps(), 0);
        return doc;
    }

    // Compares without the leading blanks but returns the line as printed. Pages count from 0.
    // "Total: " does not match "Total Geral: ", so a page total is not confused with the grand
    // total.
    static QStringList linesStarting(const TextDocument& doc, int page, const QString& start)
    {
        QStringList found;
        for (const QString& line : doc.pageText(page))
            if (line.trimmed().startsWith(start))
                found << line;
        return found;
    }
};

TEST_F(ReceivablePrints, EachMarkedTitleGetsADuplicateWithItsGoodsAndOneBelowACentIsNamed)
{
    // The goods add up to title 1: 51,80 + 25,50 + 7,00 = 84,30. Title 2 is worth nothing and
    // cannot be put into words, and title 3 has no order and so no goods.
    order(10, kCompany, "100.00");
    orderItem(1, 10, 1, "2", "25.90");
    orderItem(2, 10, 2, "3", "8.50");
    orderItem(3, 10, 3, "1", "7.00");
    title({.id = 1, .value = "84.30", .dueInDays = 3, .order = 10});
    title({.id = 2, .value = "0.00", .dueInDays = 4});
    title({.id = 3, .value = "150.00", .dueInDays = 5});
    FormDriver f("TFrmAccountReceivable");
    // The type is left as the window opens it, not set to "Boleto", and the same button then
    // prints duplicates.
    f.press("btnSeach");
    ASSERT_EQ(DmAccReceivable().cdsSearchAccReceivable->RecordCount(), 3);
    f.tick("cbMarca", true);
    const PdfText pdf = previewOf(f, "BtnCobranca");
    EXPECT_EQ(f.boxes().texts(), QStringList{"Duplicata(s) não impressa(s):\nTítulo 2: valor abaixo de R$ 0,01, não pode ser "
                                             "escrito por extenso."});
    // Three titles are marked but there are two pages, since title 2 is named in the box instead
    // of being printed.
    ASSERT_EQ(pdf.pageCount(), 2) << pdf.error.toStdString();
    EXPECT_TRUE(pdf.inOrder({"LOJA MODELO LTDA", "Fatura / Duplicata", "11.222.333/0001-81", "(41)3333-4444", "84,30", "1/1",
                             "ANA PEREIRA", "123.456.789-09", "ISENTO", "oitenta e quatro reais e trinta centavos",
                             "ARROZ TIPO 1 5KG", "51,80", "FEIJAO CARIOCA 1KG", "25,50", "OLEO DE SOJA 900ML",
                             "Reconheço(emos) a exatidão desta DUPLICATA DE VENDA MERCANTIL"}))
        << pdf.allLines().join('\n').toStdString();
    // Title 3 is on the second page because title 2 has none. The stars fill the space around the
    // amount in words.
    EXPECT_TRUE(pdf.pages[1].contains(QStringLiteral("***** cento e cinqüenta reais *****"))) << pdf.pages[1].toStdString();
    // Three goods and eleven blank lines; a product without fiscal code shows its id.
    ClientDataSet& lines = *DmAccReceivable().cdsItemDuplicate;
    int blank = 0, ofFirst = 0;
    for (lines.First(); !lines.Eof(); lines.Next()) {
        // The dataset holds the lines of all the duplicates together, so only those of title 1 are
        // counted.
        if (lines.FieldByName(QStringLiteral("FATNBR"))->asInteger() != 1)
            continue;
        ++ofFirst;
        blank += lines.FieldByName(QStringLiteral("PRODUTO"))->asString().isEmpty() ? 1 : 0;
        if (lines.FieldByName(QStringLiteral("PRODUTO"))->asString() == QLatin1String("FEIJAO CARIOCA 1KG")) {
            EXPECT_EQ(lines.FieldByName(QStringLiteral("PRD_CODFISCAL"))->asString(), "2");
        }
    }
    // The goods are filled up with blank lines to a fixed block: 3 + 11 = 14.
    EXPECT_EQ(ofFirst, 14);
    EXPECT_EQ(blank, 11);
}

TEST_F(ReceivablePrints, APaidTitlesDuplicateIsForTheAmountReceived)
{
    // Title value and amount received differ, so the figure on the paper shows which of them was
    // used. A negative dueInDays puts the due date in the past.
    title({.id = 1, .value = "200.00", .dueInDays = -5, .received = "150.00", .paidDaysAgo = 1, .status = "P"});
    FormDriver f("TFrmAccountReceivable");
    f.choose("rgStatus", "Pagos");
    f.press("btnSeach");
    f.tick("cbMarca", true);
    const PdfText pdf = previewOf(f, "BtnCobranca");
    EXPECT_TRUE(f.boxes().isEmpty()) << f.boxes().texts().join(" | ").toStdString();
    EXPECT_TRUE(pdf.inOrder({"150,00", "***** cento e cinqüenta reais *****"})) << pdf.allLines().join('\n').toStdString();
}

// With 46 rows to a page, 100 titles fill two pages and leave 8 for the third. At 10,00 each the
// page totals are 460,00, 460,00 and 80,00, together 1.000,00.
TEST_F(ReceivablePrints, AListingOf100TitlesPrints46And46And8WithTheirTotals)
{
    // The due dates run from 1 to 7 days ahead: title 7 gives 1, title 1 gives 2. None is overdue,
    // so they all belong to "A Vencer".
    for (int id = 1; id <= 100; ++id)
        title({.id = id, .value = "10.00", .dueInDays = 1 + id % 7});
    FormDriver f("TFrmAccountReceivable");
    f.press("btnSeach");
    const QString pdf = TestEnv::newDir(QStringLiteral("listing")) + QStringLiteral("/listing.pdf");
    // The PDF is saved inside the preview, so the document and the paper compared below come from
    // the same listing.
    const TextDocument doc = listing(f, [&](TextPrintPreview* p) { EXPECT_TRUE(p->savePdfTo(pdf)); });
    ASSERT_EQ(doc.pages().size(), 3);
    EXPECT_EQ(doc.orientation(), TextDocument::Orientation::Landscape);
    EXPECT_EQ(doc.pageText(0).first(), QStringLiteral("Ctas à receber [ A Vencer ]"));
    const QString header = QStringLiteral("Lancamento Pedido NF-E ECF Razão Social Vencimento Forma de Pagto Dt. Pgto Titulo "
                                          "Parcela Baixa Vlr Titulo Juro(s) Desconto Total Imp");
    const int rows[] = {46, 46, 8};
    const char* pageTotals[] = {"460,00", "460,00", "80,00"};
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page);
        const QStringList text = doc.pageText(page);
        // Each row carries the customer's name, so counting the name counts the rows.
        EXPECT_EQ(QStringList(text).filter(QStringLiteral("ANA PEREIRA")).size(), rows[page]);
        // The headings are repeated once on each page; simplified() folds the column padding into
        // single blanks before the comparison.
        EXPECT_EQ(QStringList(text).filter(QStringLiteral("Lancamento")).size(), 1);
        EXPECT_EQ(QStringList(text).filter(QStringLiteral("Lancamento"))[0].simplified().toStdString(), header.toStdString());
        const QStringList totals = linesStarting(doc, page, QStringLiteral("Total: "));
        ASSERT_EQ(totals.size(), 1);
        // Interest and discount are nil, so the title sum and the final sum are equal and one
        // placeholder fills both.
        EXPECT_EQ(totals[0].simplified(), QStringLiteral("Total: %1 0,00 0,00 %1").arg(QString::fromLatin1(pageTotals[page])));
    }
    // value(0) gives an empty string if the line is missing, so the check fails instead of
    // indexing an empty list.
    EXPECT_EQ(linesStarting(doc, 2, QStringLiteral("Total Geral: ")).value(0).simplified(), "Total Geral: 1.000,00 0,00 0,00 1.000,00");
    EXPECT_EQ(doc.pageText(2).last(), QStringLiteral("Pagina(003)"));
    // A row as it prints: entry date, customer in 15, due date, form, title, instalment.
    const QString first = QStringList(doc.pageText(0)).filter(QStringLiteral("ANA PEREIRA"))[0];
    // The entry date is 60 days back, the default of these titles. The row is due tomorrow
    // although title 1 is due in two days, so the listing does not simply follow the ids.
    EXPECT_TRUE(first.startsWith(today().addDays(-60).toString(QStringLiteral("dd/MM/yyyy")))) << first.toStdString();
    EXPECT_TRUE(first.simplified().contains(QStringLiteral("ANA PEREIRA ") + today().addDays(1).toString(QStringLiteral("dd/MM/yyyy"))
                                            + QStringLiteral(" DINHEIRO")))
        << first.toStdString();
    // The paper says the same.
    const PdfText read = ReadPdfText(pdf);
    // Reads the saved PDF to check that the printed pages carry the same totals in the same order
    // as the document.
    EXPECT_EQ(read.pageCount(), 3) << read.error.toStdString();
    EXPECT_TRUE(read.inOrder({"Ctas à receber [ A Vencer ]", "Total: 460,00", "Total: 460,00", "Total: 80,00",
                              "Total Geral: 1.000,00", "Pagina(003)"}))
        << read.allLines().join('\n').toStdString();
    QFile::remove(pdf);
}

// The two sums differ on purpose: 50,00 + 40,00 gives 90,00 for the titles and 20,00 + 10,00 gives
// 30,00 received.
TEST_F(ReceivablePrints, APaidListingSumsTheAmountsReceivedAndAFailedSaveIsReported)
{
    title({.id = 1, .value = "50.00", .dueInDays = -3, .received = "20.00", .paidDaysAgo = 1, .status = "P"});
    title({.id = 2, .value = "40.00", .dueInDays = -2, .received = "10.00", .paidDaysAgo = 1, .status = "P"});
    FormDriver f("TFrmAccountReceivable");
    f.choose("rgStatus", "Pagos");
    f.press("btnSeach");
    // The save goes to a folder that does not exist, so it must answer false; the listing itself
    // is still returned and checked.
    const TextDocument doc =
        listing(f, [](TextPrintPreview* p) { EXPECT_FALSE(p->savePdfTo(QStringLiteral("/nonexistent-folder/listing.pdf"))); });
    EXPECT_EQ(doc.pageText(0).first(), QStringLiteral("Ctas à receber [ Pago(s) ]"));
    // The heading "Valor Baixado" appears in the listing of paid titles, whose last column holds
    // the amounts received.
    EXPECT_EQ(QStringList(doc.pageText(0)).filter(QStringLiteral("Valor Baixado")).size(), 1);
    // The last figure is the sum received and not titles plus interest less discount, which would
    // give 90,00.
    EXPECT_EQ(linesStarting(doc, 0, QStringLiteral("Total Geral: ")).value(0).simplified(), "Total Geral: 90,00 0,00 0,00 30,00");
    // The failed save is told to the user with the full path, and it is the only box of the test.
    EXPECT_EQ(f.boxes().texts(), QStringList{"Não foi possível gravar o arquivo /nonexistent-folder/listing.pdf."});
}

} // namespace
