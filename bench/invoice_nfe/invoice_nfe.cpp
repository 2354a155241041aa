// The NF-e of sales invoices against the simulated authority on loopback, two figures:
//  1. SendDriveSaleNfe of a 50-item invoice (numbering, the company's settings and
//     certificate, reading the invoice, building, signing, validating, the waiting
//     row, the authorisation, the nfeProc and its row) beside the layer's bare
//     authorisation of the same kind of document built and signed beforehand, with
//     the company's certificate already open; both sides open a new connection per
//     document (aim: at most 1.3 times);
//  2. building the model of a 990-item invoice (the layout's maximum) from its loaded
//     datasets beside the layer's serialisation of the same model (aim: at most 2
//     times).
// The seeded shop of the invoice tests; the invoices are written by SQL first. Each
// pair runs in alternating rounds. Prints the figures and the ratios; asserts nothing.
//     build/bench/bench_invoice_nfe [rounds]

#include "bench/support/InvoiceBenchShop.h"
#include "core/base/Config.h"
#include "core/conexao/TDmConexao.h"
#include "core/sql/SqlConnections.h"
#include "invoicing/DriveSaleNfeService.h"
#include "invoicing/TDmDriveSale.h"
#include "invoicing/tests/InvoiceAuthority.h"
#include "invoicing/tests/InvoiceFixture.h"
#include "platform/fiscal/NfeXmlWriter.h"
#include "platform/fiscal/XmlSigner.h"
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
constexpr int kModel = 8000;
constexpr int kLargest = 8001;


} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    QTemporaryDir dir;
    InvoiceBenchShop shop(dir.path());
    DbConnection& db = shop.db;
    SimTestBed& bed = shop.bed;

    // Invoices kFirst.. go through the routine; the bare side's documents are built
    // from kModel beforehand with numbers of their own.
    for (int i = 1; i <= rounds + 1; ++i)
        WriteBenchInvoice(db, kFirst + i, 50);
    WriteBenchInvoice(db, kModel, 50);
    WriteBenchInvoice(db, kLargest, 990);
    db.execute(QStringLiteral("UPDATE DRIVESALE SET DVS_NUMBER = 9990, DVS_NUMBERDFE = '12345678', DVS_SERIE = '1' "
                              "WHERE DVS_ID IN (:A, :B)"),
               {{QStringLiteral("A"), kModel}, {QStringLiteral("B"), kLargest}});

    TDmConexao conexao;
    TDmDriveSale dm(db);
    DriveSaleNfeService service(dm, conexao);
    NfeWebServices ws(bed.clientConfig(55, QStringLiteral("PR")));

    dm.OpenInvoice(kModel, invoicetest::kCompany);
    conexao.LoadCompanyMail(invoicetest::kCompany);
    const DriveSaleNfeInput model = ReadDriveSaleNfeInput(dm, conexao, QDateTime::currentDateTime());
    QList<QByteArray> prebuilt;
    for (int i = 0; i <= rounds; ++i) {
        DriveSaleNfeInput in = model;
        in.number = 5000 + i;
        in.code = QStringLiteral("%1").arg(20000000 + i);
        prebuilt << XmlSigner(*bed.companyCertificate()).sign(NfeXmlWriter::write(BuildDriveSaleNfe(in).document));
    }

    // Warm-up of both sides: schemas compiled, tables and statements read.
    if (const Outcome o = service.SendDriveSaleNfe(kFirst + rounds + 1, invoicetest::kCompany, {}, QStringLiteral("S")); !o.ok()) {
        std::fprintf(stderr, "send refused: %s\n", qPrintable(o.text()));
        return 1;
    }
    ws.authorise({prebuilt.takeLast()}, 1, true);

    qint64 routine = 0;
    qint64 bare = 0;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        const Outcome o = service.SendDriveSaleNfe(kFirst + i + 1, invoicetest::kCompany, {}, QStringLiteral("S"));
        routine += t.nsecsElapsed();
        if (!o.ok()) {
            std::fprintf(stderr, "send %d: %s\n", i + 1, qPrintable(o.text()));
            return 1;
        }
        t.restart();
        // A client of its own, as the routine makes one per send: a new connection.
        NfeWebServices client(bed.clientConfig(55, QStringLiteral("PR")));
        const AuthorisationResult r = client.authorise({prebuilt.at(i)}, 10 + i, true);
        bare += t.nsecsElapsed();
        if (r.protocols.isEmpty() || !r.protocols.first().authorised()) {
            std::fprintf(stderr, "bare %d not authorised\n", i);
            return 1;
        }
    }
    std::printf("authorising a 50-item invoice: SendDriveSaleNfe %.1f ms, bare authorise %.1f ms, ratio %.2f (aim <= 1.3)\n",
                routine / 1e6 / rounds, bare / 1e6 / rounds, double(routine) / double(bare));

    dm.OpenInvoice(kLargest, invoicetest::kCompany);
    NfeDocument big = BuildDriveSaleNfe(ReadDriveSaleNfeInput(dm, conexao, QDateTime::currentDateTime())).document;
    qint64 building = 0;
    qint64 writing = 0;
    qint64 bytes = 0;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        big = BuildDriveSaleNfe(ReadDriveSaleNfeInput(dm, conexao, QDateTime::currentDateTime())).document;
        building += t.nsecsElapsed();
        t.restart();
        bytes += NfeXmlWriter::write(big).size();
        writing += t.nsecsElapsed();
    }
    std::printf("a 990-item invoice: model from its datasets %.1f ms, serialisation %.1f ms (%lld bytes), ratio %.2f "
                "(aim <= 2)\n",
                building / 1e6 / rounds, writing / 1e6 / rounds, bytes / rounds, double(building) / double(writing));
    return 0;
}
