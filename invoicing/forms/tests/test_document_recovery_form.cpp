// The issued-document browser's re-send of marked invoices and its download of an
// invoice from the national distribution, against a simulated authority: what is
// sent for each status, what the log page says, and when a downloaded document is
// stored.

#include "invoicing/DriveSaleNfeService.h"
#include "invoicing/forms/TFrmNfeEmitidaSaida.h"
#include "invoicing/tests/InvoiceAuthority.h"
#include "invoicing/forms/tests/BrowserFixture.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataField.h"
#include "platform/fiscal/sim/testsupport/SimTestBed.h"
#include "platform/testsupport/TestEnv.h"
#include "platform/ui/DBDateEdit.h"

#include <QAction>
#include <QComboBox>
#include <QTabWidget>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace invoicetest {
namespace {

// Drives the browser of issued invoices against a simulated authority that can lose, pause or
// spoil its answers. Invoices are first saved and, where a test needs it, sent through the service
// without any window; open() then shows the browser for today, search() lists one status, and
// mark() or a located row picks what the command works on. The results are read from three places:
// the window's log text, the DRIVESALE and DRIVEXML rows, and the documents the authority holds.
// Faults stay with the authority until they are used up or cleared, so their order against the
// sends matters.
class IssuedRecoveryTest : public BrowserFixture
{
protected:
    void SetUp() override
    {
        BrowserFixture::SetUp();
        bed = std::make_unique<SimTestBed>(TestEnv::newDir(QStringLiteral("recovery")));
        bed->start();
        authority = std::make_unique<InvoiceAuthority>(db, *bed);
        // The shop's own CNPJ as a reader of its documents, so that the national
        // distribution holds them for it.
        exec(QStringLiteral("INSERT INTO COUNTER (COU_ID, CIT_ID, COP_ID, COU_NAME, COU_DOC, COU_STATUS) "
                            "VALUES (1, 1, 1, 'ESCRITORIO', '11222333000181', 'A')"));
        dm->Lookups().end();
        // The service in send() is given this connection, so the company's data is loaded before
        // any test sends an invoice.
        ASSERT_TRUE(conexao->LoadCompanyMail(kCompany));
    }

    // Undone in reverse: the window goes first, then the authority, which was built on the bed,
    // then the bed, and the base fixture's shop last.
    void TearDown() override
    {
        f.reset();
        authority.reset();
        bed.reset();
        BrowserFixture::TearDown();
    }

    // The helpers that return a value use EXPECT, because ASSERT can only leave a function that
    // returns nothing. After a failure here the test goes on with whatever key post() gave.
    int savedInvoice()
    {
        newInvoice(kSale, kAna, kCash);
        EXPECT_TRUE(done(addItem(kRice, "1")));
        const OutcomeWith<int> saved = post();
        EXPECT_TRUE(done(saved));
        return saved.value;
    }
    // A new service for each send. The timeout of 1500 ms keeps a dropped answer from holding the
    // test up for long.
    Outcome send(int id)
    {
        DriveSaleNfeService service(*dm, *conexao);
        service.SetConfigAdjust([](NfeServiceConfig& c) { c.timeoutMs = 1500; });
        return service.SendDriveSaleNfe(id, kCompany);
    }
    // Sent, with the answer and every query lost: the invoice waits ('W').
    int waitingInvoice()
    {
        const int id = savedInvoice();
        // The authority still takes the document in; only its answer is lost. The count 1 spends
        // this fault on the one send, while -1 keeps the queries failing until clearFaults().
        // Without the clearing the tests could not settle the invoice later.
        bed->authority().addFault({SimFault::Kind::Drop, QStringLiteral("authorisation"), 1});
        bed->authority().addFault({SimFault::Kind::Drop, QStringLiteral("protocol-query"), -1});
        send(id);
        bed->authority().clearFaults();
        EXPECT_EQ(column(id, "DVS_STATUS"), QStringLiteral("W"));
        return id;
    }
    // A column name cannot be a bound parameter, so it is put into the SQL text; pass literals
    // only. Blanks at the ends are cut and a NULL reads as an empty text, which the isEmpty()
    // checks count on.
    QString column(int id, const char* name)
    {
        return value(QStringLiteral("SELECT %1 FROM DRIVESALE WHERE DVS_ID = :ID").arg(QLatin1String(name)),
                     {{QStringLiteral("ID"), id}})
            .toString()
            .trimmed();
    }

    // Call it once the invoices are saved. The period is the current day alone, typed as digits: 1
    // March 2020 would be 01032020.
    void open()
    {
        f = std::make_unique<FormDriver>(QStringLiteral("TFrmNfeEmitidaSaida"));
        const QString today = QDate::currentDate().toString(QStringLiteral("ddMMyyyy"));
        f->type(QStringLiteral("dtBuyIni"), today);
        f->type(QStringLiteral("dtBuyFin"), today);
    }
    // A failed ASSERT here leaves this helper only, not the test that called it.
    void search(const char* status)
    {
        f->choose(QStringLiteral("cbStatusNfe"), QString::fromUtf8(status));
        ASSERT_TRUE(f->press(QStringLiteral("btnSeach")));
    }
    // Marks the rows of those invoices by Space on the grid.
    void mark(std::initializer_list<int> ids)
    {
        // Space works on the row the cursor is on, so each invoice is located first. A second call
        // for the same invoice would take its mark off again.
        ClientDataSet& list = *window()->module().cdsConsultSale;
        for (const int id : ids) {
            ASSERT_TRUE(list.Locate(QStringLiteral("Codigo"), id)) << id;
            f->key(QStringLiteral("dbgConsultSale"), Qt::Key_Space);
        }
    }
    // An empty log gives one empty line, not an empty list.
    QStringList logLines() const { return window()->rcXml->toPlainText().split(QLatin1Char('\n')); }
    TFrmNfeEmitidaSaida* window() const { return f->as<TFrmNfeEmitidaSaida>(); }
    std::unique_ptr<SimTestBed> bed;
    std::unique_ptr<InvoiceAuthority> authority;
};

TEST_F(IssuedRecoveryTest, resendSendsOpenAndWaitingRowsAndSaysWhyOthersAreBlocked)
{
    const int open1 = savedInvoice();
    const int waiting = waitingInvoice();
    const int authorised = savedInvoice();
    ASSERT_TRUE(send(authorised).ok());
    // Read before the re-send, so that finding it in the log afterwards shows the waiting invoice
    // kept the number it first went out with.
    const QString waitingNumber = column(waiting, "DVS_NUMBER");
    open();

    // Nothing marked: nothing is sent.
    search("A Processar");
    ASSERT_TRUE(f->press(QStringLiteral("BitBtn1")));
    EXPECT_EQ(logLines(), QStringList{QStringLiteral("XML`s Recuperado com Sucesso!")});
    EXPECT_EQ(window()->pgcConsult->currentWidget(), window()->tsLogXml);

    mark({open1, waiting});
    ASSERT_TRUE(f->press(QStringLiteral("BitBtn1")));
    EXPECT_EQ(shown(), QStringList());
    EXPECT_EQ(column(open1, "DVS_STATUS"), QStringLiteral("P"));
    EXPECT_EQ(column(waiting, "DVS_STATUS"), QStringLiteral("P"));
    const QStringList sent = logLines();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_TRUE(sent.contains(QStringLiteral("NF-e[") + column(open1, "DVS_NUMBER") + QStringLiteral("] => NF-e autorizada.")))
        << sent.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(sent.contains(QStringLiteral("NF-e[") + waitingNumber + QStringLiteral("] => NF-e autorizada.")))
        << sent.join(QLatin1Char('|')).toStdString();
    // One document for each invoice: the authorised and the waiting one were already there, and
    // the open one came with this press.
    EXPECT_EQ(bed->authority().state().documents.size(), 3) << "the waiting invoice was settled, not sent twice";

    // A processed row is not sent again: its line says why.
    search("Processado");
    mark({authorised});
    ASSERT_TRUE(f->press(QStringLiteral("BitBtn1")));
    // The whole log is compared, so this also shows that the two lines of the press before were
    // replaced and not added to.
    EXPECT_EQ(logLines(), QStringList{QStringLiteral("NF-e[") + column(authorised, "DVS_NUMBER") +
                                      QStringLiteral("] => Só uma nota aberta ou aguardando retorno pode ser enviada.")});
    EXPECT_EQ(bed->authority().state().documents.size(), 3);
}

// A downloaded document is stored only when its digest is the one in the document the shop kept
// when it sent the invoice. The invoice with the altered copy goes first and stays waiting with
// nothing stored; the matching one becomes processed, with its protocol number.
TEST_F(IssuedRecoveryTest, downloadShowsTheAnswerAndStoresOnlyTheDocumentTheShopSigned)
{
    const int matching = waitingInvoice();
    const int otherBytes = waitingInvoice();
    // The stored document of the second is not the one the authority holds.
    exec(QStringLiteral("UPDATE DRIVEXML SET DVL_XML = REPLACE(DVL_XML, '<DigestValue>', '<DigestValue>AAAA') "
                        "WHERE DVS_ID = :ID AND DVL_STATUS = 'W'"),
         {{QStringLiteral("ID"), otherBytes}});
    // Both are authorised at the authority by now (a query answers them).
    open();
    search("A Processar");
    // The menu action works on the current row of the list, hence the Locate before it.
    const auto download = [&](int id) {
        ClientDataSet& list = *window()->module().cdsConsultSale;
        EXPECT_TRUE(list.Locate(QStringLiteral("Codigo"), id));
        window()->BaixarXML1->trigger();
        return shown();
    };
    const auto stored = [&](int id) { return rows("DRIVEXML", id, "DVL_STATUS = 'P'"); };

    EXPECT_EQ(download(otherBytes), QStringList{QStringLiteral("XML baixado não guardado: o documento autorizado não é o que "
                                                               "foi assinado para esta nota (digest diferente).")});
    EXPECT_EQ(stored(otherBytes), 0);
    EXPECT_EQ(column(otherBytes, "DVS_STATUS"), QStringLiteral("W"));
    EXPECT_TRUE(window()->rcXml->toPlainText().startsWith(QStringLiteral("138 - "))) << "the answer is shown";

    EXPECT_EQ(download(matching), QStringList{QStringLiteral("XML da NF-e baixado e guardado com sucesso!")});
    EXPECT_EQ(stored(matching), 1);
    EXPECT_EQ(column(matching, "DVS_STATUS"), QStringLiteral("P"));
    EXPECT_FALSE(column(matching, "DVS_NUMBERPROT").isEmpty());
    EXPECT_TRUE(window()->rcXml->toPlainText().contains(column(matching, "DVS_KEYACCESS")));

    // A second download changes nothing.
    EXPECT_EQ(download(matching), QStringList{QStringLiteral("A NF-e já tem o XML autorizado guardado: nada foi alterado.")});
    EXPECT_EQ(stored(matching), 1);

    // A corrupt docZip is an error, dated, and nothing is stored.
    bed->authority().addFault({SimFault::Kind::CorruptDocZip, QStringLiteral("distribution"), 1});
    // Tried on the invoice that still has no stored document, so that the count of 0 below can
    // show that nothing came in. The size is asserted before first(), which must not be called on
    // an empty list.
    const QStringList corrupt = download(otherBytes);
    ASSERT_EQ(corrupt.size(), 1);
    EXPECT_TRUE(corrupt.first().contains(QStringLiteral(" - Erro: Erro ao consultar a distribuição da NF-e")))
        << corrupt.first().toStdString();
    EXPECT_TRUE(corrupt.first().contains(QStringLiteral("docZip"))) << corrupt.first().toStdString();
    EXPECT_EQ(stored(otherBytes), 0);

    // A paused service: nothing asked.
    bed->authority().addFault({SimFault::Kind::Pause109, QString(), -1});
    const QStringList paused = download(otherBytes);
    ASSERT_EQ(paused.size(), 1);
    EXPECT_TRUE(paused.first().contains(QStringLiteral("Serviço da SEFAZ indisponível"))) << paused.first().toStdString();
}

} // namespace
} // namespace invoicetest
