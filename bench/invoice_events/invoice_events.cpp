// Cancelling authorised sales invoices one by one against the simulated authority on
// loopback: the invoice routine on the loaded invoice (checks, the reason stored, the status query, the
// cancellation event, its procEventoNFe recorded, stock, links and receivables set
// inactive, the invoice opened again) beside the layer's bare sendEvents of the
// same kind of event for a document authorised beforehand, each side with a client
// of its own per invoice (aim: at most 1.3 times). The seeded shop of the invoice
// tests; the invoices are written by SQL and authorised through SendDriveSaleNfe
// first. The two sides run in alternating rounds. Prints the figures and the ratio;
// asserts nothing.
//     build/bench/bench_invoice_events [invoices]

#include "bench/support/InvoiceBenchShop.h"
#include "core/base/Config.h"
#include "core/conexao/TDmConexao.h"
#include "core/sql/SqlConnections.h"
#include "invoicing/DriveSaleEvents.h"
#include "invoicing/DriveSaleNfeService.h"
#include "invoicing/TDmDriveSale.h"
#include "invoicing/tests/InvoiceAuthority.h"
#include "invoicing/tests/InvoiceFixture.h"
#include "platform/fiscal/XmlSigner.h"
#include "platform/fiscal/sim/testsupport/SampleNfe.h"
#include "platform/fiscal/sim/testsupport/SimTestBed.h"
#include "platform/fiscal/ws/NfeWebServices.h"
#include "platform/testsupport/ScratchDbParams.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kFirst = 7000;
const QString kReason = QStringLiteral("ERRO NA EMISSAO DA NOTA FISCAL");


} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    QTemporaryDir dir;
    InvoiceBenchShop shop(dir.path());
    DbConnection& db = shop.db;
    SimTestBed& bed = shop.bed;

    TDmConexao conexao;
    TDmDriveSale dm(db);
    DriveSaleNfeService sender(dm, conexao);
    DriveSaleEventService events(dm, conexao);

    // The routine's invoices, authorised; the bare side's documents, authorised too.
    const NfeServiceConfig client = bed.clientConfig(55, QStringLiteral("SP"));
    NfeWebServices issuer(client);
    struct Bare {
        QString key;
        QString protocol;
    };
    QList<Bare> bare;
    for (int i = 0; i <= count; ++i) {
        WriteBenchInvoice(db, kFirst + i, 1);
        if (const Outcome o = sender.SendDriveSaleNfe(kFirst + i, invoicetest::kCompany, {}, QStringLiteral("S")); !o.ok()) {
            std::fprintf(stderr, "send %d refused: %s\n", i, qPrintable(o.text()));
            return 1;
        }
        SampleNfe nfe;
        nfe.number = 5000 + i;
        nfe.code = 20000000 + i;
        const AuthorisationResult r =
            issuer.authorise({XmlSigner(*bed.companyCertificate()).sign(nfe.xml())}, 100 + i, true);
        if (r.protocols.isEmpty() || !r.protocols.first().authorised()) {
            std::fprintf(stderr, "bare document %d not authorised\n", i);
            return 1;
        }
        bare.append({nfe.key(), r.protocols.first().nProt});
    }

    // The window has the invoice loaded when "Canc. NF-&E" is clicked.
    const auto load = [&](int i) { dm.OpenInvoice(kFirst + i, invoicetest::kCompany); };
    const auto cancelRoutine = [&]() {
        Confirmations yes;
        yes.add(QStringLiteral("Nota fiscal já processada, Deseja Cancelar ? "));
        return events.CancelDriveSale(kReason, yes);
    };
    const auto cancelBare = [&](int i) {
        NfeEvent ev;
        ev.chNFe = bare.at(i).key;
        ev.CNPJ = bed.companyCnpj();
        ev.dhEvento = QDateTime::currentDateTime();
        ev.tpEvento = QString::fromLatin1(NfeEvent::Cancellation);
        ev.nSeqEvento = 1;
        ev.xJust = kReason;
        ev.nProt = bare.at(i).protocol;
        NfeWebServices ws(client);
        const EventBatchResult r = ws.sendEvents(200 + i, {ev});
        return !r.events.isEmpty() && r.events.first().registered();
    };

    // Warm-up of both sides: schemas compiled, tables and statements read.
    load(count);
    if (const Outcome o = cancelRoutine(); !o.ok()) {
        std::fprintf(stderr, "cancel refused: %s\n", qPrintable(o.text()));
        return 1;
    }
    cancelBare(count);

    qint64 routine = 0;
    qint64 layer = 0;
    for (int i = 0; i < count; ++i) {
        load(i);
        QElapsedTimer t;
        t.start();
        const Outcome o = cancelRoutine();
        routine += t.nsecsElapsed();
        if (!o.ok()) {
            std::fprintf(stderr, "cancel %d: %s\n", i, qPrintable(o.text()));
            return 1;
        }
        t.restart();
        const bool registered = cancelBare(i);
        layer += t.nsecsElapsed();
        if (!registered) {
            std::fprintf(stderr, "bare cancel %d not registered\n", i);
            return 1;
        }
    }
    std::printf("cancelling %d invoices: CancelDriveSale %.1f ms, bare sendEvents %.1f ms per invoice, ratio %.2f "
                "(aim <= 1.3)\n",
                count, routine / 1e6 / count, layer / 1e6 / count, double(routine) / double(layer));
    return 0;
}
