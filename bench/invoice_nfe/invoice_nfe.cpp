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

void writeInvoice(DbConnection& db, int id, int items)
{
    DbTransaction tx = db.begin();
    tx.execute(QStringLiteral("INSERT INTO DRIVESALE (DVS_ID, PEO_ID, USU_ID, DVS_DATE, DVS_DATEDELIVERY, COP_ID, TPT_ID, "
                              "PAY_ID, DVS_STATUS, DVS_VALUETOTGERAL) VALUES (:ID, 1, 1, CURRENT_DATE, CURRENT_DATE, 1, "
                              "1, 1, 'O', :TOTAL)"),
               {{QStringLiteral("ID"), id}, {QStringLiteral("TOTAL"), items * 10}});
    for (int i = 1; i <= items; ++i)
        tx.execute(QStringLiteral("INSERT INTO ITEMDRIVESALE (DVS_ID, IDS_ID, PRD_ID, CFO_ID, IDS_QUANTIDY, "
                                  "IDS_VALUEUNIT, IDS_VALUETOT, IDS_CST, IDS_NCM, IDS_EMBSALE, IDS_BCICMS, IDS_ALIQICMS, "
                                  "IDS_VALUEICMS, IDS_CSTPISSAIDA, IDS_CSTCOFINSSAIDA, IDS_SERVICE) VALUES (:ID, :ITEM, "
                                  ":PRD, 1, 2, 5, 10, '000', '10063021', 'UND', 10, 18, 1.8, 1, 1, 'N')"),
                   {{QStringLiteral("ID"), id}, {QStringLiteral("ITEM"), id * 1000 + i},
                    {QStringLiteral("PRD"), 1 + i % 2}});
    tx.commit();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/shop.fdb");
    if (!QFile::copy(invoicetest::InvoiceTemplate(), path)) {
        std::fprintf(stderr, "no shop template\n");
        return 1;
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    DbConnection db(ScratchDbParams(path));
    Config().User_Name = QStringLiteral("SYSDBA");
    if (!ConnectDataBase(path))
        return 1;
    SimTestBed bed(dir.path() + QStringLiteral("/pki"));
    bed.start();
    const invoicetest::InvoiceAuthority authority(db, bed);

    // Invoices kFirst.. go through the routine; the bare side's documents are built
    // from kModel beforehand with numbers of their own.
    for (int i = 1; i <= rounds + 1; ++i)
        writeInvoice(db, kFirst + i, 50);
    writeInvoice(db, kModel, 50);
    writeInvoice(db, kLargest, 990);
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
    SqlConection().close();
    return 0;
}
