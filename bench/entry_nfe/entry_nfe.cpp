// The entry NF-e of the shop's own purchase invoices against the simulated authority
// on loopback: IssueEntryNfe of a 50-item invoice (numbering, the company's settings
// and certificate, reading the invoice, building, signing, validating, the waiting
// row, the authorisation, the nfeProc and its row) beside the layer's bare `deliver`
// of the same kind of document built and signed beforehand, with the company's
// certificate already open; both sides open a new connection per document (aim: at
// most 1.3 times). The seeded shop of the invoice tests with a supplier, an entry
// operation and the invoices written by SQL first. The pair runs in alternating
// rounds. Prints the figures and the ratio; asserts nothing.
//     build/bench/bench_entry_nfe [rounds]

#include "bench/support/InvoiceBenchShop.h"
#include "core/conexao/TDmConexao.h"
#include "platform/fiscal/NfeXmlWriter.h"
#include "platform/fiscal/XmlSigner.h"
#include "platform/fiscal/ws/NfeWebServices.h"
#include "purchasing/EntryNfe.h"
#include "purchasing/EntryNfeService.h"
#include "purchasing/TDmDriveBuy.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kFirst = 7000;
constexpr int kModel = 8000;
constexpr int kSupplier = 900;
constexpr int kEntry = 900;

void Seed(DbConnection& db)
{
    const int city = db.queryValue(QStringLiteral("SELECT FIRST 1 CIT_ID FROM CITY WHERE CIT_UF = 'PR' AND CIT_IBGE IS NOT NULL"))
                         .toInt();
    db.execute(QStringLiteral("INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, SUP_DOC, CIT_ID, SUP_STATUS, SUP_OPTSIMPLES, SUP_TYPE, "
                              "SUP_INSESTADUAL, SUP_ADDRESS, SUP_NUMBER, SUP_NEIGHBOR, SUP_CEP) VALUES (:S, "
                              "'DISTRIBUIDORA DO BANCO', '04252011000110', :C, 'A', 'N', 1, '1234567890', 'RUA DAS COMPRAS', "
                              "'10', 'CENTRO', '80010000')"),
               {{QStringLiteral("S"), kSupplier}, {QStringLiteral("C"), city}});
    db.execute(QStringLiteral("INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERFINAN, TPT_GERESTOCK, "
                              "TPT_TYPEOPERATION, TPT_FINALITY, COP_ID) VALUES (:T, 'COMPRA PARA REVENDA', 'A', 'N', 'N', 1, "
                              "'1', 1)"),
               {{QStringLiteral("T"), kEntry}});
}

void WriteEntryInvoice(DbConnection& db, int id, int items)
{
    DbTransaction tx = db.begin();
    tx.execute(QStringLiteral("INSERT INTO DRIVEBUY (DVB_ID, PAY_ID, USU_ID, DVB_DATE, DVB_DATEDELIVERY, COP_ID, TPT_ID, SUP_ID, "
                              "DVB_STATUS, DVB_THIRD, DVB_VALUETOTGERAL, DVB_VALUETOTUNIT) VALUES (:ID, 1, 1, CURRENT_DATE, "
                              "CURRENT_DATE, 1, :T, :S, 'O', 'P', :TOTAL, :TOTAL)"),
               {{QStringLiteral("ID"), id}, {QStringLiteral("T"), kEntry}, {QStringLiteral("S"), kSupplier},
                {QStringLiteral("TOTAL"), items * 10}});
    for (int i = 1; i <= items; ++i)
        tx.execute(QStringLiteral("INSERT INTO ITEMDRIVEBUY (DVB_ID, IDB_ID, PRD_ID, CFO_ID, IDB_QUANTIDY, IDB_VALUEUNIT, "
                                  "IDB_VALUETOT, IDB_CST, IDB_NCM, IDB_EMBSALE, IDB_BCICMS, IDB_ALIQICMS, IDB_VALUEICMS) "
                                  "VALUES (:ID, :ITEM, :PRD, 1, 2, 5, 10, '000', '10063021', 'UND', 10, 18, 1.8)"),
                   {{QStringLiteral("ID"), id}, {QStringLiteral("ITEM"), id * 1000 + i}, {QStringLiteral("PRD"), 1 + i % 2}});
    tx.commit();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    QTemporaryDir dir;
    InvoiceBenchShop shop(dir.path());
    DbConnection& db = shop.db;
    SimTestBed& bed = shop.bed;
    Seed(db);
    for (int i = 1; i <= rounds + 1; ++i)
        WriteEntryInvoice(db, kFirst + i, 50);
    WriteEntryInvoice(db, kModel, 50);

    TDmConexao conexao;
    TDmDriveBuy dm(db);
    EntryNfeService service(dm, conexao);

    // The bare side's documents, built from the model invoice with numbers of their own.
    dm.OpenInvoice(kModel, invoicetest::kCompany);
    const EntryNfeInput model = ReadEntryNfeInput(dm, QDateTime::currentDateTime());
    QList<QByteArray> prebuilt;
    for (int i = 0; i <= rounds; ++i) {
        EntryNfeInput in = model;
        in.number = 5000 + i;
        in.code = QStringLiteral("%1").arg(20000000 + i);
        prebuilt << XmlSigner(*bed.companyCertificate()).sign(NfeXmlWriter::write(BuildEntryNfe(in).document));
    }

    const auto issue = [&](int id) {
        dm.OpenInvoice(id, invoicetest::kCompany);
        return service.IssueEntryNfe(invoicetest::kCompany);
    };
    // Warm-up of both sides: schemas compiled, tables and statements read.
    if (const Outcome o = issue(kFirst + rounds + 1); !o.ok()) {
        std::fprintf(stderr, "issue refused: %s\n", qPrintable(o.text()));
        return 1;
    }
    {
        NfeWebServices ws(bed.clientConfig(55, QStringLiteral("PR")));
        ws.deliver(prebuilt.takeLast(), 0, true);
    }

    qint64 routine = 0;
    qint64 bare = 0;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        const Outcome o = issue(kFirst + i + 1);
        routine += t.nsecsElapsed();
        if (!o.ok()) {
            std::fprintf(stderr, "issue %d: %s\n", i + 1, qPrintable(o.text()));
            return 1;
        }
        t.restart();
        // A client of its own, as the routine makes one per send: a new connection.
        NfeWebServices client(bed.clientConfig(55, QStringLiteral("PR")));
        const NfeDelivery d = client.deliver(prebuilt.at(i), 0, true);
        bare += t.nsecsElapsed();
        if (d.outcome != NfeDelivery::Outcome::Authorised) {
            std::fprintf(stderr, "bare %d not authorised: %s\n", i, qPrintable(d.status.text()));
            return 1;
        }
    }
    std::printf("authorising a 50-item entry NF-e: IssueEntryNfe %.1f ms, bare deliver %.1f ms, ratio %.2f (aim <= 1.3)\n",
                routine / 1e6 / rounds, bare / 1e6 / rounds, double(routine) / double(bare));
    return 0;
}
