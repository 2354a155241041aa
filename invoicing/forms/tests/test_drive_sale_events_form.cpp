// "&Excluir", "Canc. NF-&E" and "CC-E" of the invoice window, and the manifestation
// window, against a simulated authority each test starts: what the clerk sees, what
// is stored and what the authority holds. Every stored event is checked against its
// schema and with the xmlsec1 tool.

#include "core/conexao/TDmConexao.h"
#include "invoicing/forms/TFrmDriveSale.h"
#include "invoicing/forms/TFrmManifest.h"
#include "invoicing/forms/tests/DriveSaleFormFixture.h"
#include "invoicing/tests/InvoiceAuthority.h"
#include "platform/fiscal/SchemaValidator.h"
#include "platform/fiscal/XmlSigner.h"
#include "platform/fiscal/sim/testsupport/SampleNfe.h"
#include "platform/fiscal/sim/testsupport/SimTestBed.h"
#include "platform/fiscal/tests/ToolRun.h"
#include "platform/fiscal/ws/NfeWebServices.h"
#include "platform/testsupport/TestEnv.h"

#include <QComboBox>
#include <QDir>
#include <QPlainTextEdit>

#include <atomic>

namespace invoicetest {
namespace {

// Drives the invoice window's delete, cancel and correction letter buttons, and the manifestation
// window, against a simulated authority, and compares three sides after each step: the message
// boxes, the shop's tables and the events the authority registered. A test usually gets an
// authorised invoice from authorised(), queues what the next dialog will be answered with, presses
// the button and reads the boxes with shown(), which also empties them. Lost answers and pauses
// are set as faults before the press. This shift is added to the authority's clock alone, so an
// invoice can grow old there while the shop's date stays; it is atomic because the simulator may
// read it while a test changes it.
std::atomic<qint64> g_clockShift{0}; // seconds the authority's clock runs ahead

// Base of both groups of tests below. It adds to the invoice window's fixture an authority of its
// own for each test, the shop's cancellation limit, and helpers that answer the dialogs.
class DriveSaleEventsFormTest : public DriveSaleFormFixture
{
protected:
    void SetUp() override
    {
        DriveSaleFormFixture::SetUp();
        // The shift is global and outlives a test. One that stopped halfway through its shifted
        // cases would otherwise leave the next test with a clock running ahead.
        g_clockShift = 0;
        dir = TestEnv::newDir(QStringLiteral("nfe-events"));
        bed = std::make_unique<SimTestBed>(dir);
        // Set before the start, and read anew at each call, so a test can move the clock of a
        // running authority just by changing the shift.
        bed->config().now = [] { return QDateTime::currentDateTime().addSecs(g_clockShift); };
        bed->start();
        authority = std::make_unique<InvoiceAuthority>(db, *bed);
        cancelLimit(QString());
    }
    // The authority was built on the bed and the shop's database, so it goes first, then the bed,
    // and the base fixture last.
    void TearDown() override
    {
        authority.reset();
        bed.reset();
        DriveSaleFormFixture::TearDown();
    }

    // The shop's CANCELDATESALE; empty: none.
    void cancelLimit(const QString& days)
    {
        exec(QStringLiteral("DELETE FROM SYSTEMPARAMETERSXCOMP WHERE SP_CODE = 'CANCELDATESALE'"));
        if (!days.isEmpty())
            exec(QStringLiteral("INSERT INTO SYSTEMPARAMETERSXCOMP (SP_TYPE, SP_CODE, SP_VALUE, SP_STATUS, SP_REGDATE, "
                                "SP_REGUSER, COP_ID) VALUES ('BACKOFFICE', 'CANCELDATESALE', :V, 'A', CURRENT_DATE, "
                                "'ADM', 1)"),
                 {{QStringLiteral("V"), days}});
    }

    QString column(int id, const char* name)
    {
        return value(QStringLiteral("SELECT %1 FROM DRIVESALE WHERE DVS_ID = :ID").arg(QLatin1String(name)),
                     {{QStringLiteral("ID"), id}})
            .toString()
            .trimmed();
    }
    // The stored XML of one status: 'P' the authorised invoice, 'C' its cancellation, 'L' its
    // correction letter. No order is given, so with several rows of a status it may be any of
    // them; with none the result is empty.
    QByteArray xmlRow(int id, const char* status)
    {
        return value(QStringLiteral("SELECT FIRST 1 DVL_XML FROM DRIVEXML WHERE DVS_ID = :ID AND DVL_STATUS = :ST"),
                     {{QStringLiteral("ID"), id}, {QStringLiteral("ST"), QString::fromLatin1(status)}})
            .toByteArray();
    }
    // Reading empties the list. The bare calls in the tests throw away the boxes of the steps
    // before, so that the next check sees only its own.
    QStringList shown()
    {
        const QStringList t = f->boxes().texts();
        f->boxes().clear();
        return t;
    }
    // The events of a type the authority registered, by sequence.
    QList<int> sequences(int type)
    {
        QList<int> s;
        for (const SimEvent& e : bed->authority().state().events)
            if (e.type == type)
                s << e.sequence;
        return s;
    }

    // An invoice of rice and beans, paid by billet, authorised through "&Processar NF-E".
    int authorised()
    {
        const int id = enterInvoice(kSale, {{kRice, "2"}, {kBeans, "3"}}, kAna, kBillet3);
        EXPECT_GT(id, 0);
        shown();
        EXPECT_TRUE(f->press(QStringLiteral("btnNfe")));
        // The text after << is evaluated only when the check fails, so this shown() does not empty
        // the boxes on the normal path; the call below it does.
        EXPECT_EQ(column(id, "DVS_STATUS"), QStringLiteral("P")) << shown().join(QLatin1Char('|')).toStdString();
        shown();
        return id;
    }

    // "Canc. NF-&E": Yes to the question and the reason typed into its dialog.
    void cancelOnForm(const QString& reason)
    {
        EXPECT_EQ(window()->btnDelete->text(), QStringLiteral("Canc. NF-&E"));
        // Queued before the press, because the press does not return until the dialog is closed.
        // The reason is captured by value since the handler runs after this statement has ended.
        f->modals().then([this, reason](QWidget* dialog) {
            f->within(dialog, [&] {
                f->type(QStringLiteral("edtMotiveCancel"), reason);
                f->key(QStringLiteral("edtMotiveCancel"), Qt::Key_Return);
            });
        });
        EXPECT_TRUE(f->press(QStringLiteral("btnDelete")));
    }

    // "CC-E" with the two texts, and No to viewing an accepted letter.
    void letterOnForm(const QString& fields, const QString& corrections, bool accepted = true)
    {
        f->modals().then([this, fields, corrections](QWidget* dialog) {
            f->within(dialog, [&] {
                f->type(QStringLiteral("mField"), fields);
                f->type(QStringLiteral("mCorrection"), corrections);
                f->press(QStringLiteral("btnPrint"));
            });
        });
        // The question about viewing comes only after an accepted letter. An answer queued for a
        // question that never comes could be taken by a later one, such as the one before a
        // cancellation.
        if (accepted)
            f->boxes().answer(mrNo); // "Deseja Visualizar a CC-e ? "
        EXPECT_TRUE(f->press(QStringLiteral("btnCCe")));
    }

    // A stored event: a procEventoNFe that passes its schema and whose signature
    // xmlsec1 verifies against the shop's certificate authority.
    void expectSoundEvent(const QByteArray& xml, const char* what)
    {
        ASSERT_TRUE(xml.contains("<procEventoNFe")) << what << ": " << xml.left(120).toStdString();
        const auto failures = SchemaValidator::validate(xml);
        // first() is reached only when the list is not empty, because the message is built only on
        // failure.
        EXPECT_TRUE(failures.isEmpty()) << what << ": " << failures.first().message.toStdString();
        const QString file = WriteTemp(dir, QStringLiteral("event.xml"), xml);
        // The tool reads a file and has to be told which element carries the signed Id, here
        // infEvento.
        const ToolResult verified = XmlsecVerify(file, bed->pki().caCertPath(), QStringLiteral("infEvento"));
        EXPECT_TRUE(verified.ok()) << what << ": " << verified.err.toStdString();
        QFile::remove(file);
    }

    QString dir;
    std::unique_ptr<SimTestBed> bed;
    std::unique_ptr<InvoiceAuthority> authority;
};

// The counter holds the last number given out. With invoices 11 and 12 and the counter at 12,
// retiring 11 leaves it at 12 because 12 is still in use, and retiring 12 takes it back to 11.
TEST_F(DriveSaleEventsFormTest, RetiringAnOpenInvoiceStepsTheCounterBackOnlyForTheLastNumber)
{
    const int older = enterInvoice(kSale, {{kRice, "1"}}, kAna, kBillet3);
    const int last = enterInvoice(kSale, {{kBeans, "2"}}, kAna, kBillet3);
    ASSERT_GT(older, 0);
    ASSERT_GT(last, 0);
    const QVariant model = value(QStringLiteral("SELECT TNF_ID FROM COMPANY WHERE COP_ID = 1"));
    // The numbers and the counter are set by hand, so that the two invoices are certain to be the
    // last two of the company's own template.
    exec(QStringLiteral("UPDATE DRIVESALE SET DVS_NUMBER = 11 WHERE DVS_ID = :ID"), {{QStringLiteral("ID"), older}});
    exec(QStringLiteral("UPDATE DRIVESALE SET DVS_NUMBER = 12 WHERE DVS_ID = :ID"), {{QStringLiteral("ID"), last}});
    exec(QStringLiteral("UPDATE TEMPLATENF SET TNF_SEQNFE = 12 WHERE TNF_ID = :M"), {{QStringLiteral("M"), model}});
    const auto counter = [&] {
        return count(QStringLiteral("SELECT TNF_SEQNFE FROM TEMPLATENF WHERE TNF_ID = :M"), {{QStringLiteral("M"), model}});
    };
    // There must be live rows to begin with, or the zero counts after the retirement would prove
    // nothing.
    ASSERT_GT(rows("ACCOUNTRECEIVABLE", older, "ACR_STATUS <> 'I'"), 0);
    ASSERT_GT(rows("PRODUCTXSTOCK", older, "PRS_STATUS <> 'I'"), 0);

    // No keeps it.
    load(older);
    shown();
    EXPECT_EQ(window()->btnDelete->text(), QStringLiteral("&Excluir"));
    // The question is answered Yes unless a test queues something else, so only the refusal has to
    // be set; the loop below queues nothing.
    f->boxes().answer(mrNo);
    ASSERT_TRUE(f->press(QStringLiteral("btnDelete")));
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Deseja Excluir a NF-E não Processada ?")});
    EXPECT_EQ(column(older, "DVS_STATUS"), QStringLiteral("O"));

    const struct {
        int invoice;
        int counterAfter;
    } steps[] = {{older, 12}, {last, 11}};
    // The older one goes first, while the last number is still taken; that is the case where the
    // counter must not move.
    for (const auto& s : steps) {
        load(s.invoice);
        shown();
        ASSERT_TRUE(f->press(QStringLiteral("btnDelete")));
        EXPECT_EQ(shown(), QStringList{QStringLiteral("Deseja Excluir a NF-E não Processada ?")});
        EXPECT_EQ(column(s.invoice, "DVS_STATUS"), QStringLiteral("I"));
        EXPECT_EQ(rows("ACCOUNTRECEIVABLE", s.invoice, "ACR_STATUS <> 'I'"), 0);
        EXPECT_EQ(rows("PRODUCTXSTOCK", s.invoice, "PRS_STATUS <> 'I'"), 0);
        EXPECT_EQ(counter(), s.counterAfter) << s.invoice;
        // The window lets go of the retired invoice, so the next round has to load its own.
        EXPECT_FALSE(module().HasInvoice());
    }
    // An invoice that was never sent is retired in the shop alone; the authority hears nothing of
    // it.
    EXPECT_TRUE(bed->authority().state().documents.isEmpty());
}

// The shop cannot know whether a waiting invoice was authorised, so "&Excluir" asks the authority
// first. An unsettled query changes nothing, and an invoice found authorised becomes processed
// instead of being retired.
TEST_F(DriveSaleEventsFormTest, AWaitingInvoiceIsAskedForBeforeItIsRetired)
{
    const int id = enterInvoice(kSale, {{kRice, "1"}}, kAna, kBillet3);
    ASSERT_GT(id, 0);
    shown();
    // The answer and every later query are lost: the invoice waits.
    bed->authority().addFault({SimFault::Kind::Drop, QStringLiteral("authorisation"), 1});
    bed->authority().addFault({SimFault::Kind::Drop, QStringLiteral("protocol-query"), -1});
    ASSERT_TRUE(f->press(QStringLiteral("btnNfe")));
    shown();
    ASSERT_EQ(column(id, "DVS_STATUS"), QStringLiteral("W"));
    // The document did arrive; only the answer was lost. Retiring it now would drop an invoice the
    // authority holds as valid.
    ASSERT_EQ(bed->authority().state().documents.size(), 1);

    // A query that settles nothing refuses (the load asks first, then "&Excluir").
    bed->authority().clearFaults();
    // Two pauses for two queries: load() uses the first and the next press the second. The press
    // after that gets a real answer.
    bed->authority().addFault({SimFault::Kind::Pause109, QStringLiteral("protocol-query"), 2});
    load(id);
    shown();
    EXPECT_EQ(window()->btnDelete->text(), QStringLiteral("&Excluir"));
    ASSERT_TRUE(f->press(QStringLiteral("btnDelete")));
    QStringList boxes = shown();
    // A single box: the refusal comes without the question whether to delete.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().contains(QStringLiteral("109"))) << boxes.first().toStdString();
    EXPECT_EQ(column(id, "DVS_STATUS"), QStringLiteral("W"));

    // The authority holds it authorised: the protocol is stored and it stays.
    ASSERT_TRUE(f->press(QStringLiteral("btnDelete")));
    boxes = shown();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().contains(QStringLiteral("autorizada"))) << boxes.first().toStdString();
    EXPECT_EQ(column(id, "DVS_STATUS"), QStringLiteral("P"));
    // The protocol stored is the authority's own, obtained by the query because the answer to the
    // send never came.
    EXPECT_EQ(column(id, "DVS_NUMBERPROT"), bed->authority().state().documents.first().nProt);
    EXPECT_TRUE(xmlRow(id, "P").contains("<nfeProc"));
    // Now that it is processed, the same button offers the cancellation.
    EXPECT_EQ(window()->btnDelete->text(), QStringLiteral("Canc. NF-&E"));
}

// Two limits apply one after the other: the shop's own, counted in days from the invoice's date,
// and the authority's, counted on its clock from the authorisation.
TEST_F(DriveSaleEventsFormTest, CancellingRecordsTheEventWithinTheLimitsAndRefusesBeyondThem)
{
    // The shop's day limit: six days old may go, seven may not.
    cancelLimit(QStringLiteral("7"));
    const int tooOld = authorised();
    // Written straight to the table, so the invoice has to be loaded again for the window to see
    // the older date. With a limit of 7, an age of 7 days is already too old and 6 still passes.
    exec(QStringLiteral("UPDATE DRIVESALE SET DVS_DATE = CURRENT_DATE - 7 WHERE DVS_ID = :ID"), {{QStringLiteral("ID"), tooOld}});
    load(tooOld);
    shown();
    ASSERT_TRUE(f->press(QStringLiteral("btnDelete")));
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Data da NF-E já ultrapassada para cancelamento! ")});
    // The shop's limit stops it before anything is sent, and before the clerk is asked.
    EXPECT_TRUE(sequences(110111).isEmpty());

    const int id = authorised();
    const QString authorisation = column(id, "DVS_NUMBERPROT");
    exec(QStringLiteral("UPDATE DRIVESALE SET DVS_DATE = CURRENT_DATE - 6 WHERE DVS_ID = :ID"), {{QStringLiteral("ID"), id}});
    load(id);
    shown();
    cancelOnForm(QStringLiteral("ERRO NA EMISSAO DA NOTA"));
    const QStringList boxes = shown();
    EXPECT_EQ(boxes, (QStringList{QStringLiteral("Nota fiscal já processada, Deseja Cancelar ? "),
                                  QStringLiteral("NF-E Cancelada com sucesso!!")}));
    EXPECT_EQ(column(id, "DVS_STATUS"), QStringLiteral("C"));
    EXPECT_EQ(column(id, "DVS_MESSAGECANCEL"), QStringLiteral("ERRO NA EMISSAO DA NOTA"));
    // The cancellation's protocol has a column of its own; the authorisation's must survive it.
    EXPECT_EQ(column(id, "DVS_NUMBERPROT"), authorisation);
    const QString cancelProtocol = column(id, "DVS_NUMBERPROTCAN");
    EXPECT_FALSE(cancelProtocol.isEmpty());
    EXPECT_NE(cancelProtocol, authorisation);
    EXPECT_EQ(rows("ACCOUNTRECEIVABLE", id, "ACR_STATUS <> 'I'"), 0);
    EXPECT_EQ(rows("PRODUCTXSTOCK", id, "PRS_STATUS <> 'I'"), 0);
    expectSoundEvent(xmlRow(id, "C"), "cancellation");
    EXPECT_EQ(sequences(110111), QList<int>{1});
    EXPECT_EQ(window()->StatusBar1->panelText(1), QStringLiteral("Situação: Cancelado"));

    // Past the authority's deadline of a day it still registers (155); past its limit
    // of seven days it refuses (501) and the reason alone is kept.
    const struct {
        qint64 shift;
        const char* outcome;
        const char* status;
    } cases[] = {{30 * 3600, "NF-E Cancelada com sucesso!!", "C"}, {8 * 24 * 3600, "501", "P"}};
    for (const auto& c : cases) {
        // Back to the true time before the invoice is authorised; the shift comes after it. Were
        // both done under the same shift, no time would have passed for the authority. The shop's
        // limit of 7 stays out of the way, as its own date does not move.
        g_clockShift = 0;
        const int other = authorised();
        const QString prot = column(other, "DVS_NUMBERPROT");
        g_clockShift = c.shift;
        cancelOnForm(QStringLiteral("CLIENTE DESISTIU DA COMPRA"));
        const QStringList seen = shown();
        ASSERT_EQ(seen.size(), 2) << seen.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(seen.last().contains(QString::fromLatin1(c.outcome))) << seen.last().toStdString();
        EXPECT_EQ(column(other, "DVS_STATUS"), QString::fromLatin1(c.status));
        // The reason is kept in both cases, also where the authority refused and the invoice stays
        // processed.
        EXPECT_EQ(column(other, "DVS_MESSAGECANCEL"), QStringLiteral("CLIENTE DESISTIU DA COMPRA"));
        EXPECT_EQ(column(other, "DVS_NUMBERPROT"), prot);
    }
    g_clockShift = 0;

    // A cancelled invoice stays so.
    load(id);
    shown();
    ASSERT_TRUE(f->press(QStringLiteral("btnDelete")));
    EXPECT_EQ(shown(), QStringList{QStringLiteral("NF-E Cancelada! ")});
}

// Once the authority has accepted, the cancellation stands whatever happens to the shop's own
// rows. A failure in the receivables must not undo the status, the event or the stock, and loading
// the invoice later completes what is left.
TEST_F(DriveSaleEventsFormTest, AnAcceptedCancellationIsRecordedWhenTheReceivablesCannotBeInactivated)
{
    exec(QStringLiteral("CREATE EXCEPTION E_RECEIVABLE_LOCKED 'receivable locked'"));
    // Refuses just the change to 'I', so the receivables can still be created and authorised()
    // works as usual. The exception has to exist before the trigger that names it.
    exec(QStringLiteral("CREATE TRIGGER T_RECEIVABLE_LOCKED FOR ACCOUNTRECEIVABLE BEFORE UPDATE AS BEGIN "
                        "IF (NEW.ACR_STATUS = 'I') THEN EXCEPTION E_RECEIVABLE_LOCKED; END"));
    const int id = authorised();
    cancelOnForm(QStringLiteral("ERRO NA EMISSAO DA NOTA"));
    const QStringList boxes = shown();
    ASSERT_EQ(boxes.size(), 2);
    // The second box, after the question, tells the clerk that the receivables were left behind.
    EXPECT_TRUE(boxes.last().contains(QStringLiteral("financeiro"))) << boxes.last().toStdString();
    EXPECT_EQ(column(id, "DVS_STATUS"), QStringLiteral("C"));
    EXPECT_FALSE(column(id, "DVS_NUMBERPROTCAN").isEmpty());
    expectSoundEvent(xmlRow(id, "C"), "cancellation");
    EXPECT_EQ(rows("PRODUCTXSTOCK", id, "PRS_STATUS <> 'I'"), 0);
    EXPECT_GT(rows("ACCOUNTRECEIVABLE", id, "ACR_STATUS <> 'I'"), 0);

    // Loading it once the receivables can move finishes the job.
    exec(QStringLiteral("DROP TRIGGER T_RECEIVABLE_LOCKED"));
    load(id);
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_EQ(rows("ACCOUNTRECEIVABLE", id, "ACR_STATUS <> 'I'"), 0);
    // Still one event: finishing the job in the shop does not send the cancellation again.
    EXPECT_EQ(sequences(110111), QList<int>{1});
}

// The two failures differ in what the authority knows. When paused it registers nothing and the
// invoice stays processed; when only the answer is lost the event exists there, and the query
// brings it back to be stored.
TEST_F(DriveSaleEventsFormTest, APausedServiceSendsNothingAndALostCancellationAnswerIsSettledByTheQuery)
{
    const int id = authorised();
    bed->authority().addFault({SimFault::Kind::Pause109, QString(), -1});
    cancelOnForm(QStringLiteral("ERRO NA EMISSAO DA NOTA"));
    QStringList seen = shown();
    ASSERT_EQ(seen.size(), 2);
    EXPECT_TRUE(seen.last().contains(QStringLiteral("109"))) << seen.last().toStdString();
    EXPECT_EQ(column(id, "DVS_STATUS"), QStringLiteral("P"));
    // The reason typed is kept although nothing was sent.
    EXPECT_EQ(column(id, "DVS_MESSAGECANCEL"), QStringLiteral("ERRO NA EMISSAO DA NOTA"));
    // Not accepted, so no answer is queued for the question about viewing, and the refusal is the
    // only box.
    letterOnForm(QStringLiteral("Peso bruto"), QStringLiteral("Peso bruto de 12,5 kg"), false);
    seen = shown();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen.first().contains(QStringLiteral("109"))) << seen.first().toStdString();
    EXPECT_TRUE(bed->authority().state().events.isEmpty());
    EXPECT_EQ(rows("DRIVEXML", id, "DVL_STATUS IN ('C', 'L')"), 0);

    // The authority registers the cancellation and its answer is lost.
    bed->authority().clearFaults();
    bed->authority().addFault({SimFault::Kind::Drop, QStringLiteral("event"), 1});
    cancelOnForm(QStringLiteral("ERRO NA EMISSAO DA NOTA"));
    EXPECT_EQ(shown().last(), QStringLiteral("NF-E Cancelada com sucesso!!"));
    EXPECT_EQ(column(id, "DVS_STATUS"), QStringLiteral("C"));
    EXPECT_FALSE(column(id, "DVS_NUMBERPROTCAN").isEmpty());
    expectSoundEvent(xmlRow(id, "C"), "cancellation settled by the query");
    // The lost answer led to a query and not to a second event.
    EXPECT_EQ(sequences(110111), QList<int>{1});
}

// Letters are numbered 1, 2 and on for each invoice, and the shop keeps the last accepted number
// in DVS_SEQLETCOR. Only the newest letter stays stored.
TEST_F(DriveSaleEventsFormTest, LettersFollowTheLastAcceptedSequenceAndTheCancellationStillCarriesOne)
{
    const int id = authorised();
    letterOnForm(QStringLiteral("Peso bruto"), QStringLiteral("Peso bruto de 12,5 kg"));
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Deseja Visualizar a CC-e ? ")});
    letterOnForm(QStringLiteral("Volumes"), QStringLiteral("Quantidade de volumes: 3"));
    shown();
    EXPECT_EQ(sequences(110110), (QList<int>{1, 2}));
    EXPECT_EQ(column(id, "DVS_SEQLETCOR"), QStringLiteral("2"));
    // Two letters accepted but one row: the second took the place of the first, and its text is
    // the one found below.
    EXPECT_EQ(rows("DRIVEXML", id, "DVL_STATUS = 'L'"), 1);
    const QByteArray letter = xmlRow(id, "L");
    EXPECT_TRUE(letter.contains("Quantidade de volumes: 3")) << letter.left(200).toStdString();
    expectSoundEvent(letter, "letter");
    EXPECT_EQ(module().cdsLetterCorretion->RecordCount(), 1);

    // Empty texts and a text past the layout's 1,000 characters send nothing.
    const struct {
        QString fields, corrections;
        const char* says;
    } refused[] = {{QString(), QStringLiteral("Volumes"), "Correções não adicionado a NF-e !"},
                   {QStringLiteral("Obs"), QString(1000, QLatin1Char('x')), "no máximo 1000"}};
    for (const auto& r : refused) {
        letterOnForm(r.fields, r.corrections, false);
        const QStringList seen = shown();
        ASSERT_EQ(seen.size(), 1);
        EXPECT_TRUE(seen.first().contains(QString::fromUtf8(r.says))) << seen.first().toStdString();
    }
    // Neither refusal used up a sequence number or reached the authority.
    EXPECT_EQ(sequences(110110).size(), 2);

    cancelOnForm(QStringLiteral("ERRO NA EMISSAO DA NOTA"));
    EXPECT_EQ(shown().last(), QStringLiteral("NF-E Cancelada com sucesso!!"));
    // Sequences count for each type of event, so the cancellation is number 1 even after two
    // letters, and the letters' counter stays at 2.
    EXPECT_EQ(sequences(110111), QList<int>{1});
    EXPECT_EQ(column(id, "DVS_STATUS"), QStringLiteral("C"));
    EXPECT_EQ(column(id, "DVS_SEQLETCOR"), QStringLiteral("2"));
}

// Covers the same loss at two moments: the answer is missing but the query settles it at once, and
// the letter is registered at the authority while the shop has no trace of it.
TEST_F(DriveSaleEventsFormTest, ALetterWhoseAnswerWasLostIsStoredOnceFromTheAuthority)
{
    const int id = authorised();
    bed->authority().addFault({SimFault::Kind::Drop, QStringLiteral("event"), 1});
    letterOnForm(QStringLiteral("Peso bruto"), QStringLiteral("Peso bruto de 12,5 kg"));
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Deseja Visualizar a CC-e ? ")});
    EXPECT_EQ(sequences(110110), QList<int>{1});
    EXPECT_EQ(column(id, "DVS_SEQLETCOR"), QStringLiteral("1"));
    expectSoundEvent(xmlRow(id, "L"), "letter settled by the query");

    // A letter the authority accepted but the shop did not record is stored by the
    // next try instead of being sent again.
    exec(QStringLiteral("DELETE FROM DRIVEXML WHERE DVS_ID = :ID AND DVL_STATUS = 'L'"), {{QStringLiteral("ID"), id}});
    // With the row gone and the counter at 0 the shop would number its next letter 1, which the
    // authority already has. The load that follows makes the window take up the reset counter.
    exec(QStringLiteral("UPDATE DRIVESALE SET DVS_SEQLETCOR = 0 WHERE DVS_ID = :ID"), {{QStringLiteral("ID"), id}});
    load(id);
    shown();
    letterOnForm(QStringLiteral("Peso bruto"), QStringLiteral("Peso bruto de 12,5 kg"));
    const QStringList seen = shown();
    // More than one box may come here, so only the first is looked at.
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_TRUE(seen.first().contains(QStringLiteral("já estava registrada"))) << seen.first().toStdString();
    EXPECT_EQ(sequences(110110), QList<int>{1});
    EXPECT_EQ(column(id, "DVS_SEQLETCOR"), QStringLiteral("1"));
    EXPECT_EQ(rows("DRIVEXML", id, "DVL_STATUS = 'L'"), 1);
}

// Adds a supplier to the simulated authority. The manifestation window gets a driver of its own in
// the test, beside the invoice window that the base fixture opens.
class ManifestFormTest : public DriveSaleEventsFormTest
{
protected:
    // A supplier's NF-e to the shop, authorised at the authority.
    QString supplierNfe()
    {
        TestCertificateOptions o;
        o.companyName = QStringLiteral("FORNECEDOR TESTE LTDA");
        o.cnpj = QStringLiteral("33000167000101");
        NfeServiceConfig c = bed->clientConfig(55, QStringLiteral("SP"));
        // The certificate carries the same CNPJ as the invoice's issuer below, and the bed's own
        // authority issues it.
        c.certificate = bed->issue(QStringLiteral("supplier"), o);
        SampleNfe nfe;
        nfe.cnpj = o.cnpj;
        // The shop's CNPJ: it must be the recipient to be the one that manifests.
        nfe.recipientDoc = QStringLiteral("11222333000181");
        nfe.number = 77;
        NfeWebServices ws(c);
        const AuthorisationResult r = ws.authorise({XmlSigner(*c.certificate).sign(nfe.xml())}, 1, true);
        EXPECT_TRUE(!r.protocols.isEmpty() && r.protocols.first().authorised()) << r.batch.text().toStdString();
        return nfe.key();
    }
};

// The refusals come first and must leave the authority without events; then each of the four kinds
// is sent for the same invoice.
TEST_F(ManifestFormTest, EachKindIsAnExplicitChoiceSentToTheNationalEnvironment)
{
    const QString xmlFolder = dir + QStringLiteral("/xml");
    // The folder where the answers are kept is set before the window is opened and the company
    // keyed.
    exec(QStringLiteral("UPDATE COMPANY SET COP_PATHXML = :P WHERE COP_ID = 1"), {{QStringLiteral("P"), xmlFolder}});
    const QString key = supplierNfe();
    FormDriver m(QStringLiteral("TFrmManifest"));
    auto* form = m.as<TFrmManifest>();
    ASSERT_TRUE(form);
    m.type(QStringLiteral("edtEmpId"), QStringLiteral("1"));
    m.key(QStringLiteral("edtEmpId"), Qt::Key_Return);
    EXPECT_FALSE(m.text(QStringLiteral("edtDescEmp")).isEmpty());
    EXPECT_EQ(m.focused(), QStringLiteral("edtKeyAccess"));

    // Bad keys and no choice send nothing.
    QString wrongDigit = key;
    // The key has 44 digits and the last one, at index 43, is the check digit. Adding 1 modulo 10
    // always gives another digit (4 becomes 5, 9 becomes 0), so the length and the characters stay
    // right and only the check fails.
    wrongDigit[43] = QChar(u'0' + (key[43].digitValue() + 1) % 10);
    const struct {
        QString key;
        const char* says;
        const char* focus;
    } refused[] = {{key.left(43), "Chave de acesso inválida", "edtKeyAccess"},
                   {key + QLatin1Char('1'), "Chave de acesso inválida", "edtKeyAccess"},
                   {wrongDigit, "Chave de acesso inválida", "edtKeyAccess"},
                   {key, "Escolha a Manifestação!", "cbManifest"}};
    for (const auto& r : refused) {
        m.type(QStringLiteral("edtKeyAccess"), r.key);
        ASSERT_TRUE(m.press(QStringLiteral("btnNfe")));
        ASSERT_EQ(m.boxes().count(), 1);
        EXPECT_TRUE(m.boxes().last().text.contains(QString::fromUtf8(r.says))) << m.boxes().last().text.toStdString();
        EXPECT_EQ(m.focused(), QString::fromLatin1(r.focus));
        m.boxes().clear();
    }
    // Not performed wants its justification.
    m.type(QStringLiteral("edtKeyAccess"), QStringLiteral("  ") + key + QStringLiteral(" "));
    m.choose(QStringLiteral("cbManifest"), QStringLiteral("OPERAÇÃO NÃO REALIZADA"));
    m.type(QStringLiteral("mJustificate"), QStringLiteral("curta"));
    ASSERT_TRUE(m.press(QStringLiteral("btnNfe")));
    EXPECT_TRUE(m.boxes().last().text.contains(QStringLiteral("15 a 255"))) << m.boxes().last().text.toStdString();
    m.boxes().clear();
    EXPECT_TRUE(bed->authority().state().events.isEmpty());

    const struct {
        const char* choice;
        int type;
    } kinds[] = {{"CIÊNCIA DA OPERAÇÃO", 210210},
                 {"CONFIRMAÇÃO DA OPERAÇÃO", 210200},
                 {"DESCONHECIMENTO DA OPERAÇÃO", 210220},
                 {"OPERAÇÃO NÃO REALIZADA", 210240}};
    for (const auto& k : kinds) {
        // The send before left the window on the answer's page, so the data page is brought back
        // before the fields are keyed.
        form->pgcManifest->setCurrentWidget(form->tsDados);
        m.choose(QStringLiteral("cbManifest"), QString::fromUtf8(k.choice));
        // Typed for all four kinds; the check on xJust below shows that only 210240 puts it into
        // the event.
        m.type(QStringLiteral("mJustificate"), QStringLiteral("Mercadoria devolvida na portaria"));
        ASSERT_TRUE(m.press(QStringLiteral("btnNfe")));
        EXPECT_EQ(m.boxes().texts(), QStringList{QStringLiteral("NF-e manifestada com sucesso!")}) << k.choice;
        m.boxes().clear();
        // A reference into the authority's list, to be used before the next event is sent.
        const SimEvent& sent = bed->authority().state().events.last();
        EXPECT_EQ(sent.type, k.type);
        // Each kind is an event type of its own, so its sequence starts at 1 though the invoice is
        // the same.
        EXPECT_EQ(sent.sequence, 1);
        EXPECT_EQ(sent.key, key);
        EXPECT_TRUE(sent.evento.contains("<cOrgao>91</cOrgao>"));
        EXPECT_EQ(sent.evento.contains("<xJust>"), k.type == 210240) << k.choice;
        // The answer: shown as text on "Retorno" and kept in the company's folder.
        EXPECT_EQ(form->pgcManifest->currentWidget(), form->tsRetorno);
        // A line break followed by two blanks and a tag shows that the answer was laid out with
        // indents and not shown as one long line.
        EXPECT_TRUE(form->mResposta->toPlainText().contains(QStringLiteral("\n  <"))) << k.choice;
        // The type is part of the file name, so the four answers for one key do not overwrite one
        // another.
        QFile file(QDir(xmlFolder).filePath(key + QStringLiteral("-%1-procEventoNFe.xml").arg(k.type)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        expectSoundEvent(file.readAll(), k.choice);
    }
    // One event for each kind, so nothing was sent twice.
    EXPECT_EQ(bed->authority().state().events.size(), 4);
    // Showing the answer must not leave a work file in the program's current folder.
    EXPECT_FALSE(QFile::exists(QDir::current().filePath(QStringLiteral("temp.xml"))));
}

} // namespace
} // namespace invoicetest
