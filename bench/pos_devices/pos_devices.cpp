// Two figures of the counter's devices, each pair measured in alternating rounds so
// that other work on the machine weighs on both sides alike:
//  - a 30-item sale sent through SatClient (worker thread, the library loaded by
//    path, the answer parsed) beside the same sale data passed straight to the
//    emulated unit's EnviarDadosVenda (aim: at most 1.1 times);
//  - a card transaction through TefClient (request, status, answer, the answer kept
//    and confirmed) to the fake gateway answering at once, beside a bare loop that
//    writes and reads the same files (aim: at most 1.3 times).
// Prints the figures and the ratios; asserts nothing.

#include "platform/devices/sat/CfeXml.h"
#include "platform/devices/sat/SatClient.h"
#include "platform/devices/sat/SatFunctions.h"
#include "platform/devices/sat/testsupport/SatEmulatorControl.h"
#include "platform/devices/tef/FileWait.h"
#include "platform/devices/tef/TefClient.h"
#include "platform/devices/tef/TefFields.h"
#include "platform/devices/tef/testsupport/FakeTefGateway.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <dlfcn.h>

#include <cstdio>

namespace {

// Measures what the SAT and TEF clients add to the exchanges they wrap. main runs the SAT pair
// first: one sale, built by thirtyItems and turned into XML once, goes unchanged through SatClient
// and to the library function itself. For the TEF pair, TefClient with NoEvents as its callbacks
// and bareExchange take turns with the same fake gateway and its folders. Time is summed per side
// over all rounds and divided by the number of operations, so the results are means. A refusal
// found by the checks in the loops is thrown, and main prints it and returns 1.
constexpr int kRounds = 10;
constexpr int kSalesPerRound = 20;
constexpr int kCardsPerRound = 20;

// Built once and outside the clocks, so neither side is charged for filling the sale or writing
// its XML.
CfeSale thirtyItems()
{
    CfeSale s;
    s.ide = {QLatin1String(SatEmulatorControl::kSoftwareHouseCnpj), QLatin1String(SatEmulatorControl::kSignature), 1};
    s.emitente.cnpj = QLatin1String(SatEmulatorControl::kEmitterCnpj);
    s.emitente.stateRegistration = QStringLiteral("111111111111");
    for (int i = 1; i <= 30; ++i) {
        CfeItem item;
        item.code = QString::number(i);
        item.description = QStringLiteral("PRODUTO DE TESTE %1").arg(i);
        item.ncm = QStringLiteral("19052090");
        item.cfop = QStringLiteral("5102");
        item.unit = QStringLiteral("UN");
        item.quantity = Money::fromInt(1);
        item.unitPrice = Money::fromUnits(25000);
        item.icms.csosn = QStringLiteral("102");
        item.pis.cst = QStringLiteral("49");
        item.cofins.cst = QStringLiteral("49");
        s.items << item;
    }
    s.payments << CfePayment{QStringLiteral("01"), Money::fromInt(80), QString()};
    return s;
}

// Nanoseconds to milliseconds: 2,500,000 gives 2.5.
double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

// Takes the place of the program around the client. Each callback returns at once with a fixed
// answer, so no time for a screen, a printer or an operator enters the client's figure.
class NoEvents final : public TefEvents
{
public:
    int ExibeMsg(TefMessageOp, const QString&) override { return TefResultOk; }
    int ComandaECF(TefEcfOp) override { return 1; }
    int ComandaECFAbreVinculado(const QString&, const QString&, Money) override { return 1; }
    int ComandaECFPagamento(const QString&, Money) override { return 1; }
    int ComandaECFSubtotaliza(Money) override { return 1; }
    int ComandaECFImprimeVia(TefReportKind, int, const QStringList&) override { return 1; }
    QString InfoECF(TefEcfQuestion) override { return QStringLiteral("L"); }
    // The empty bodies leave the bool references as the client set them, so its own defaults
    // apply.
    void AguardaResp(const QString&, int, bool&) override {}
    void AntesCancelarTransacao(const TefAnswer&) override {}
    void DepoisConfirmarTransacoes(const QList<TefAnswer>&) override {}
    void BloqueiaMouseTeclado(bool, bool&) override {}
    void RestauraFocoAplicacao(bool&) override {}
    void MudaEstadoReq(const QString&) override {}
};

// The same exchange by hand: temporary file, rename, status, answer.
void bareExchange(const TefSettings& s, const QString& header, int id, bool withAnswer)
{
    // Payment and confirmation carry the same three fields here; only the header and the number
    // differ.
    TefFields f;
    f.set(QStringLiteral("000-000"), header);
    f.set(QStringLiteral("001-000"), QString::number(id));
    f.set(QStringLiteral("003-000"), QStringLiteral("1000"));
    const QString temp = s.requestFolder + QLatin1Char('/') + s.tempFile;
    const QString req = s.requestFolder + QLatin1Char('/') + s.requestFile;
    const QString sts = s.responseFolder + QLatin1Char('/') + s.statusFile;
    const QString resp = s.responseFolder + QLatin1Char('/') + s.responseFile;
    QFile t(temp);
    t.open(QIODevice::WriteOnly | QIODevice::Truncate);
    t.write(f.toText());
    // Closing flushes the buffer, so the request is complete before it gets the name the gateway
    // looks for. Renaming within one folder keeps a half-written request from being seen.
    t.close();
    // QFile::rename does not replace an existing file, so this works only when the previous
    // request is gone from the folder.
    QFile::rename(temp, req);
    WaitForFile(sts, 5000);
    QFile st(sts);
    st.open(QIODevice::ReadOnly);
    TefFields::parse(QString::fromLatin1(st.readAll()));
    st.close();
    // Removed once read; otherwise the wait of the next exchange would find this old status and
    // return at once. The answer file is removed below for the same reason.
    QFile::remove(sts);
    // A confirmation gets a status but no answer, so waiting for one would only run into the time
    // limit.
    if (!withAnswer)
        return;
    WaitForFile(resp, 5000);
    QFile r(resp);
    r.open(QIODevice::ReadOnly);
    TefFields::parse(QString::fromLatin1(r.readAll()));
    r.close();
    QFile::remove(resp);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    try {
        SatEmulatorControl control(dir.filePath(QStringLiteral("sat")));
        control.reset(true);
        const QByteArray sale = WriteCfeSaleXml(thirtyItems());
        SatClient client;
        client.settings().libraryPath = SatEmulatorControl::libraryPath();
        client.settings().activationCode = QLatin1String(SatEmulatorControl::kActivationCode);
        client.settings().signature = QLatin1String(SatEmulatorControl::kSignature);
        client.initialize();
        // Opening a library that is already loaded gives the same object again, so the direct
        // calls reach the same emulator code as the client.
        void* handle = dlopen(SatEmulatorControl::libraryPath().toLocal8Bit().constData(), RTLD_NOW);
        auto direct = reinterpret_cast<SatEnviarDadosVendaFn>(dlsym(handle, "EnviarDadosVenda"));
        const QByteArray code = QByteArray(SatEmulatorControl::kActivationCode);
        qint64 layer = 0, bare = 0;
        // Raised before each direct call, so the 200 calls use 2 to 201. sendSale is given no
        // session number.
        int session = 1;
        QElapsedTimer clock;
        for (int round = 0; round < kRounds; ++round) {
            clock.start();
            for (int i = 0; i < kSalesPerRound; ++i)
                if (!client.sendSale(sale).is("06000"))
                    throw std::runtime_error("venda recusada pelo SAT");
            layer += clock.nsecsElapsed();
            clock.start();
            // The answer is copied into a QByteArray and only searched. The bars around the code
            // keep it from matching digits inside another field.
            for (int i = 0; i < kSalesPerRound; ++i)
                if (!QByteArray(direct(++session, code.constData(), sale.constData())).contains("|06000|"))
                    throw std::runtime_error("venda recusada na chamada direta");
            bare += clock.nsecsElapsed();
        }
        const int sales = kRounds * kSalesPerRound;
        std::printf("30-item sale to the emulated SAT, %d sales per side in %d alternating rounds\n", sales, kRounds);
        std::printf("  SAT layer (thread, dlopen, answer read) : %8.2f ms per sale\n", ms(layer) / sales);
        std::printf("  direct call of EnviarDadosVenda         : %8.2f ms per sale\n", ms(bare) / sales);
        // The lower bound of 1 ns keeps the division from being by zero.
        std::printf("  layer / direct                          : %8.2f x  (aim <= 1.1)\n", double(layer) / double(std::max<qint64>(bare, 1)));
        // direct points into this library, so the handle is released only after the last direct
        // call.
        dlclose(handle);

        FakeTefGateway gateway(dir.filePath(QStringLiteral("tef")));
        gateway.start({QStringLiteral("approved")});
        const TefSettings settings = gateway.settings();
        // Declared before the client, so it outlives it.
        NoEvents events;
        TefClient tef(settings, events);
        tef.initialize();
        tef.isActive(); // the gateway is up before the clock starts
        qint64 tefLayer = 0, tefBare = 0;
        // Two numbers go to each transaction, one for the CRT and one for the CNF, so the bare
        // side uses 500001 to 500400.
        int id = 500000;
        for (int round = 0; round < kRounds; ++round) {
            clock.start();
            for (int i = 0; i < kCardsPerRound; ++i) {
                if (!tef.CRT(Money::fromInt(10), QStringLiteral("03"), QStringLiteral("1")))
                    throw std::runtime_error("transação negada");
                // Confirmed inside the loop, so each transaction carries the cost of its own
                // confirmation, as the CNF does on the bare side. The callback answers true for
                // each one.
                tef.ConfirmarTransacoesPendentes([](const TefAnswer&) { return true; });
            }
            tefLayer += clock.nsecsElapsed();
            clock.start();
            for (int i = 0; i < kCardsPerRound; ++i) {
                bareExchange(settings, QStringLiteral("CRT"), ++id, true);
                bareExchange(settings, QStringLiteral("CNF"), ++id, false);
            }
            tefBare += clock.nsecsElapsed();
        }
        // A payment and its confirmation count as one transaction, so both sums are divided by
        // 200, although the bare side makes 400 exchanges.
        const int cards = kRounds * kCardsPerRound;
        std::printf("card transaction with its confirmation, fake gateway answering at once, %d per side\n", cards);
        std::printf("  TEF client                              : %8.2f ms per transaction\n", ms(tefLayer) / cards);
        std::printf("  bare loop over the same files           : %8.2f ms per transaction\n", ms(tefBare) / cards);
        std::printf("  client / bare                           : %8.2f x  (aim <= 1.3)\n",
                    double(tefLayer) / double(std::max<qint64>(tefBare, 1)));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
