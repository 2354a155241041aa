/*
 * Runs a TefClient against a scripted FakeTefGateway and checks the outcome from three sides: the
 * callbacks the client made, the requests the gateway recorded, and the files left in the pending
 * folder. Each script entry serves one transaction, so the order of the calls in a test must
 * follow the order of its script. A crash or restart is played by destroying one client and making
 * another on the same folders.
 */
#include "platform/devices/tef/TefClient.h"
#include "platform/devices/tef/TefError.h"
#include "platform/devices/tef/testsupport/FakeTefGateway.h"

#include "platform/testsupport/QtTestPrinters.h"
#include "platform/testsupport/TestEnv.h"

#include <QDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Records what the client asked of the program; the printer state is a letter the
// test sets.
class RecordingEvents final : public TefEvents
{
public:
    // Calls are kept as text in the order they came, enumerations as their numbers, so that a test
    // can compare a whole sequence at once.
    QStringList calls;
    QList<QStringList> printed;
    // With "L" the vouchers go to a linked coupon; the test that sets "V" expects a management
    // report.
    QString state = QStringLiteral("L");
    // 1 means the copy was printed; 0 plays a printer that fails.
    int printResult = 1;
    // The reply to yes/no questions. No makes the client give up a voucher that failed instead of
    // trying it again.
    int answer = TefResultNo;
    // Starts at -1 so that "not called" differs from a call with an empty list.
    int confirmedCount = -1;

    int ExibeMsg(TefMessageOp op, const QString& text) override
    {
        calls << QStringLiteral("ExibeMsg(%1,%2)").arg(int(op)).arg(text);
        return op == TefMessageOp::opmYesNo ? answer : TefResultOk;
    }
    int ComandaECF(TefEcfOp op) override
    {
        calls << QStringLiteral("ComandaECF(%1)").arg(int(op));
        return 1;
    }
    int ComandaECFAbreVinculado(const QString& coo, const QString& index, Money value) override
    {
        calls << QStringLiteral("AbreVinculado(%1,%2,%3)").arg(coo, index, value.toPlain(2));
        return 1;
    }
    int ComandaECFPagamento(const QString&, Money) override { return 1; }
    int ComandaECFSubtotaliza(Money) override { return 1; }
    int ComandaECFImprimeVia(TefReportKind kind, int copy, const QStringList& lines) override
    {
        calls << QStringLiteral("ImprimeVia(%1,%2)").arg(int(kind)).arg(copy);
        printed << lines;
        return printResult;
    }
    QString InfoECF(TefEcfQuestion) override { return state; }
    // Leaves the interrupt flag as it is, so these tests do not cut a wait short.
    void AguardaResp(const QString&, int, bool&) override {}
    void AntesCancelarTransacao(const TefAnswer& a) override { calls << QStringLiteral("AntesCancelar(%1)").arg(a.nsu()); }
    void DepoisConfirmarTransacoes(const QList<TefAnswer>& list) override { confirmedCount = int(list.size()); }
    void BloqueiaMouseTeclado(bool block, bool&) override { calls << QStringLiteral("Bloqueia(%1)").arg(block); }
    void RestauraFocoAplicacao(bool&) override {}
    void MudaEstadoReq(const QString&) override {}
};

// Gives each test its own folder and gateway. The tests start the gateway themselves, since each
// needs its own script.
class TefClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = TestEnv::newDir(QStringLiteral("tef"));
        gateway = std::make_unique<FakeTefGateway>(folder);
    }
    // Makes an initialized client, which also reads the answers still on disk; a second call
    // therefore acts as the program's next start. The client keeps a reference to `events`, so it
    // must not outlive the fixture.
    std::unique_ptr<TefClient> client()
    {
        auto c = std::make_unique<TefClient>(gateway->settings(), events);
        c->initialize();
        return c;
    }
    // Takes the third field of the last record with this header: "CRT 1 1001 10000" gives "1001".
    // Empty when there is no such record, so compare it with a known NSU.
    QString nsuOfLast(const QString& header) const
    {
        const QStringList r = gateway->recordsOf(header);
        return r.isEmpty() ? QString() : r.last().section(QLatin1Char(' '), 2, 2);
    }
    QStringList pendingFiles() const
    {
        return QDir(gateway->settings().pendingFolder).entryList(QDir::Files);
    }

    QString folder;
    std::unique_ptr<FakeTefGateway> gateway;
    RecordingEvents events;
};

} // namespace

// Follows a sale's card from approval to confirmation: the answer is held in memory and on disk,
// its two vouchers are printed, and only the confirmation removes it from both places.
TEST_F(TefClientTest, ApprovedCardIsKeptPrintedAndConfirmed)
{
    gateway->start({QStringLiteral("approved+vouchers2")});
    auto tef = client();
    ASSERT_TRUE(tef->CRT(Money::fromInt(100), QStringLiteral("03"), QStringLiteral("555")));
    ASSERT_EQ(tef->pending().size(), 1);
    EXPECT_EQ(pendingFiles().size(), 1);
    EXPECT_TRUE(events.calls.contains(QStringLiteral("Bloqueia(1)")));
    EXPECT_TRUE(events.calls.contains(QStringLiteral("Bloqueia(0)")));
    const TefAnswer a = tef->pending().first();
    EXPECT_EQ(a.saleDocument, QStringLiteral("555"));
    EXPECT_EQ(a.total(), Money::fromInt(100));
    EXPECT_EQ(a.administrator(), QStringLiteral("VISA"));
    EXPECT_FALSE(a.debit());

    events.calls.clear();
    tef->ImprimirTransacoesPendentes();
    // Kind 1 is the linked coupon, opened with the sale's document, payment index and value.
    // Between the copies come the line feed (6) and the tear-off message (6); after the last copy
    // only the coupon is closed (4).
    EXPECT_EQ(events.calls,
              QStringList({QStringLiteral("AbreVinculado(555,03,100.00)"), QStringLiteral("ImprimeVia(1,1)"),
                           QStringLiteral("ComandaECF(6)"), QStringLiteral("ExibeMsg(6,Destaque a 1ª Via)"),
                           QStringLiteral("ImprimeVia(1,2)"), QStringLiteral("ComandaECF(4)")}));
    // The client's copy, group 713, is printed before the establishment's, group 715.
    ASSERT_EQ(events.printed.size(), 2);
    EXPECT_EQ(events.printed[0].first(), QStringLiteral("VIA CLIENTE"));
    EXPECT_EQ(events.printed[1].first(), QStringLiteral("VIA ESTABELECIMENTO"));

    const QList<TefAnswer> confirmed = tef->ConfirmarTransacoesPendentes([](const TefAnswer&) { return true; });
    EXPECT_EQ(confirmed.size(), 1);
    EXPECT_EQ(events.confirmedCount, 1);
    EXPECT_EQ(nsuOfLast(QStringLiteral("CNF")), a.nsu());
    EXPECT_TRUE(gateway->recordsOf(QStringLiteral("NCN")).isEmpty());
    EXPECT_TRUE(tef->pending().isEmpty());
    EXPECT_TRUE(pendingFiles().isEmpty());
}

// Nobody pays for a sale that does not exist.
TEST_F(TefClientTest, TransactionOfASaleNotRecordedIsNotConfirmed)
{
    gateway->start({QStringLiteral("approved")});
    auto tef = client();
    ASSERT_TRUE(tef->CRT(Money::fromInt(50), QStringLiteral("03"), QStringLiteral("556")));
    const QString nsu = tef->pending().first().nsu();
    // The predicate says the sale was not recorded, so the client must send an NCN with the
    // transaction's own NSU, announce it through AntesCancelarTransacao and remove the stored
    // answer.
    EXPECT_TRUE(tef->ConfirmarTransacoesPendentes([](const TefAnswer&) { return false; }).isEmpty());
    EXPECT_TRUE(gateway->recordsOf(QStringLiteral("CNF")).isEmpty());
    EXPECT_EQ(nsuOfLast(QStringLiteral("NCN")), nsu);
    EXPECT_TRUE(events.calls.contains(QStringLiteral("AntesCancelar(%1)").arg(nsu)));
    EXPECT_TRUE(pendingFiles().isEmpty());
}

// The approval must outlast both programs: the gateway ends right after answering, and the client
// is destroyed at the end of the inner block without settling anything.
TEST_F(TefClientTest, TransactionLeftByACrashIsCancelledAtTheNextStart)
{
    gateway->start({QStringLiteral("approved+stop")});
    QString nsu;
    {
        auto tef = client();
        ASSERT_TRUE(tef->CRT(Money::fromInt(30), QStringLiteral("03"), QStringLiteral("557")));
        nsu = tef->pending().first().nsu();
        // The program ends here without confirming anything.
    }
    gateway->stop();
    // A gateway has to be running again before the cancellation, because the NCN waits for a
    // status.
    gateway->start();
    auto next = client();
    // The new client made no transaction of its own, so this one can only come from the pending
    // folder.
    ASSERT_EQ(next->pending().size(), 1);
    next->CancelarTransacoesPendentes();
    EXPECT_EQ(nsuOfLast(QStringLiteral("NCN")), nsu);
    EXPECT_TRUE(gateway->recordsOf(QStringLiteral("CNF")).isEmpty());
    EXPECT_TRUE(pendingFiles().isEmpty());
    EXPECT_TRUE(next->pending().isEmpty());
}

// A confirmation that got no status is sent again at the next start, never turned
// into a non-confirmation: its sale was recorded.
TEST_F(TefClientTest, ConfirmationCutShortIsCompletedAtTheNextStart)
{
    gateway->start({QStringLiteral("approved")});
    {
        auto tef = client();
        ASSERT_TRUE(tef->CRT(Money::fromInt(25), QStringLiteral("03"), QStringLiteral("558")));
        // Stopped after the approval and before the confirmation, so the CNF gets no status and
        // the call throws with the answer still stored.
        gateway->stop();
        EXPECT_THROW(tef->ConfirmarTransacoesPendentes([](const TefAnswer&) { return true; }), TefError);
    }
    const QString nsu = nsuOfLast(QStringLiteral("CRT"));
    gateway->start();
    auto next = client();
    ASSERT_EQ(next->pending().size(), 1);
    // Although a cancellation is asked for, the answer already marked as being confirmed must go
    // out as a CNF with the same NSU, and no NCN may be recorded.
    next->CancelarTransacoesPendentes();
    EXPECT_EQ(nsuOfLast(QStringLiteral("CNF")), nsu);
    EXPECT_TRUE(gateway->recordsOf(QStringLiteral("NCN")).isEmpty());
    EXPECT_TRUE(pendingFiles().isEmpty());
}

// A denial is a normal result: CRT returns false and shows the gateway's text. A missing status or
// answer is an error and throws. In none of the three cases may an answer stay pending.
TEST_F(TefClientTest, DeniedAndUnansweredTransactions)
{
    gateway->start({QStringLiteral("denied"), QStringLiteral("nostatus"), QStringLiteral("statusonly")});
    auto tef = client();
    EXPECT_FALSE(tef->CRT(Money::fromInt(10), QStringLiteral("03"), QStringLiteral("1")));
    EXPECT_TRUE(events.calls.contains(QStringLiteral("ExibeMsg(0,TRANSACAO NEGADA)")));
    EXPECT_TRUE(tef->pending().isEmpty());
    // The cases stand in the order of the second and third script entries. The 3 seconds come from
    // the gateway's settings; the default wait for an answer is 180.
    const struct {
        const char* name;
        const char* message;
    } cases[] = {{"no_status", "Gerenciador Padrão não está ativo!"}, {"status_only", "não respondeu em 3 segundos"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            tef->CRT(Money::fromInt(10), QStringLiteral("03"), QStringLiteral("1"));
            ADD_FAILURE() << "answered";
        } catch (const TefError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << e.message();
        }
        // The keyboard is never left blocked.
        EXPECT_EQ(events.calls.filter(QStringLiteral("Bloqueia(1)")).size(),
                  events.calls.filter(QStringLiteral("Bloqueia(0)")).size());
    }
    EXPECT_TRUE(tef->pending().isEmpty());
}

// An answer the client cannot read, or one that carries another request's id, must raise an error
// and not count as an approval.
TEST_F(TefClientTest, UnreadableAnswersAreRefused)
{
    gateway->start({QStringLiteral("badline"), QStringLiteral("no999"), QStringLiteral("otherid")});
    auto tef = client();
    // Each message belongs to the script entry at the same place, so the two lists must be changed
    // together.
    for (const char* message : {"inválida na resposta TEF", "falta o campo 999-999", "de outra requisição"}) {
        SCOPED_TRACE(message);
        try {
            tef->CRT(Money::fromInt(10), QStringLiteral("03"), QStringLiteral("1"));
            ADD_FAILURE() << "read";
        } catch (const TefError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(message))) << e.message();
        }
    }
    EXPECT_TRUE(tef->pending().isEmpty());
}

TEST_F(TefClientTest, AnswerValuesAndKinds)
{
    // None of these entries says "approved"; the gateway denies only when told "denied".
    gateway->start({QStringLiteral("withdrawal"), QStringLiteral("discount+debit+noadmin"), QStringLiteral("vouchers1")});
    auto tef = client();
    ASSERT_TRUE(tef->CRT(Money::fromInt(100), QStringLiteral("03"), QStringLiteral("1")));
    ASSERT_TRUE(tef->CRT(Money::fromInt(100), QStringLiteral("04"), QStringLiteral("1")));
    ASSERT_TRUE(tef->CRT(Money::fromInt(100), QStringLiteral("03"), QStringLiteral("1")));
    const QList<TefAnswer>& p = tef->pending();
    EXPECT_EQ(p[0].withdrawal(), Money::fromInt(20));
    EXPECT_EQ(p[0].discount(), Money());
    // The total is what the card is charged: 100 plus the withdrawal of 20. For the second answer
    // the gateway takes off 5, and the value before the discount gives back the 100.
    EXPECT_EQ(p[0].total(), Money::fromInt(120));
    EXPECT_EQ(p[1].discount(), Money::fromInt(5));
    EXPECT_EQ(p[1].valueBeforeDiscount(), Money::fromInt(100));
    EXPECT_TRUE(p[1].debit());
    EXPECT_TRUE(p[1].administrator().isEmpty());
    EXPECT_EQ(p[2].voucherCopies().size(), 1);
    EXPECT_EQ(p[0].voucherCopies().size(), 2); // one voucher, printed twice
    // Not in a closed coupon: the vouchers go to a management report.
    events.state = QStringLiteral("V");
    events.calls.clear();
    tef->ImprimirTransacoesPendentes();
    // Two copies each for the first two answers, whose single voucher is printed twice, and one
    // for the third make 5. Each answer opens its own report, so opeAbreGerencial (0) is seen 3
    // times.
    EXPECT_EQ(events.calls.filter(QStringLiteral("ImprimeVia(0,")).size(), 5);
    EXPECT_EQ(events.calls.filter(QStringLiteral("ComandaECF(0)")).size(), 3);
}

TEST_F(TefClientTest, VoucherThatCannotBePrintedCancelsItsTransaction)
{
    gateway->start({QStringLiteral("approved")});
    auto tef = client();
    ASSERT_TRUE(tef->CRT(Money::fromInt(10), QStringLiteral("03"), QStringLiteral("9")));
    const QString nsu = tef->pending().first().nsu();
    // Set after the approval, so that only the printing fails and there is a pending transaction
    // to cancel.
    events.printResult = 0;
    events.answer = TefResultNo;
    tef->ImprimirTransacoesPendentes();
    EXPECT_TRUE(events.calls.contains(QStringLiteral("ExibeMsg(1,Impressora não responde.\nTentar imprimir novamente?)")));
    // Printing alone settles the matter here: refusing another try sends the NCN and empties the
    // pending list without a call to CancelarTransacoesPendentes.
    EXPECT_EQ(nsuOfLast(QStringLiteral("NCN")), nsu);
    EXPECT_TRUE(tef->pending().isEmpty());
}

TEST_F(TefClientTest, AdministrativeTransactionIsPrintedAndConfirmedAtOnce)
{
    gateway->start({QStringLiteral("approved")});
    auto tef = client();
    EXPECT_TRUE(tef->isActive());
    ASSERT_TRUE(tef->ADM());
    // Kind 0 is the management report, used here although the state is "L"; an ADM has no sale
    // coupon to link to. The single voucher is printed twice, hence 2.
    EXPECT_EQ(events.calls.filter(QStringLiteral("ImprimeVia(0,")).size(), 2);
    EXPECT_EQ(gateway->recordsOf(QStringLiteral("CNF")).size(), 1);
    EXPECT_TRUE(tef->pending().isEmpty());
    gateway->stop();
    // A gateway that is not running gives false here, not an exception as a transaction does.
    EXPECT_FALSE(tef->isActive());
}

TEST_F(TefClientTest, ChequeIsKeptAndACancellationIsSettledAtOnce)
{
    gateway->start({QStringLiteral("approved"), QStringLiteral("approved")});
    auto tef = client();
    ASSERT_TRUE(tef->CHQ(Money::fromInt(70), QStringLiteral("02"), QStringLiteral("600")));
    ASSERT_EQ(tef->pending().size(), 1);
    EXPECT_EQ(tef->pending().first().header(), QStringLiteral("CHQ"));
    // Copied because the confirmation below empties the pending list, while the cancellation still
    // needs the network and the NSU.
    const TefAnswer cheque = tef->pending().first();
    tef->ConfirmarTransacoesPendentes([](const TefAnswer&) { return true; });
    EXPECT_TRUE(tef->CNC(cheque.network(), cheque.nsu(), QStringLiteral("05012024"), Money::fromInt(70)));
    const QStringList cancellations = gateway->recordsOf(QStringLiteral("CNC"));
    ASSERT_EQ(cancellations.size(), 1);
    // The value is the record's last field, in centavos: 70.00 is written as 7000.
    EXPECT_TRUE(cancellations.first().endsWith(QStringLiteral(" 7000")));
    // One CNF for the cheque and one for the CNC, which the client settles itself without a call
    // to confirm.
    EXPECT_EQ(gateway->recordsOf(QStringLiteral("CNF")).size(), 2);
    EXPECT_TRUE(pendingFiles().isEmpty());
}

// Needs no gateway: Linux lets no program create folders under /proc, so initialize() fails there,
// and a transaction tried afterwards must throw as well.
TEST(TefClient, FoldersThatCannotBeWrittenAreRefused)
{
    RecordingEvents events;
    TefSettings s = TefSettings::defaults(TefGateway::gpTefDial, QStringLiteral("/proc/tivra-sem-pasta"));
    TefClient tef(s, events);
    EXPECT_THROW(tef.initialize(), TefError);
    EXPECT_THROW(tef.CRT(Money::fromInt(1), QStringLiteral("01"), QStringLiteral("1")), TefError);

    // defaults() only puts strings together, so /opt/loja need not exist for these checks.
    const TefSettings d = TefSettings::defaults(TefGateway::gpTefDisc, QStringLiteral("/opt/loja"));
    EXPECT_EQ(d.requestFolder, QStringLiteral("/opt/loja/TEF_Disc/req"));
    EXPECT_EQ(d.responseFolder, QStringLiteral("/opt/loja/TEF_Disc/resp"));
    EXPECT_EQ(d.statusWaitSeconds, 7);
    EXPECT_EQ(d.identification.applicationName, QStringLiteral("Pelvan - Sistema Ponto de Venda"));
}
