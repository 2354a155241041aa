// The issued-document browser on the seeded shop of the invoice tests, two figures:
//  1. the NF-e search of a month of 100,000 processed invoices with its walk (totals,
//     numbering gaps, started cancellations) and the gaps' check for numbers to void
//     (SearchIssuedNfe, NumberVoiding::CheckNumberGaps) beside the bare fetch of the
//     same statement through platform/db (aim: at most 1.3 times);
//  2. the accountant export of 1,000 marked invoices as XML with its zip archive
//     (PeriodExport::ExportNfe, no PDFs) beside writing the same files and zipping
//     them with the zip command-line tool (aim: at most 1.3 times).
// The invoices are written by SQL first (signed sample documents with a protocol of
// their own for the export). Each pair runs in alternating rounds. Prints the
// figures and the ratios; asserts nothing.
//     build/bench/bench_issued_browser [invoices] [exported] [rounds]

#include "bench/support/InvoiceBenchShop.h"
#include "core/conexao/TDmConexao.h"
#include "invoicing/IssuedDocuments.h"
#include "invoicing/NumberVoiding.h"
#include "invoicing/PeriodExport.h"
#include "invoicing/TDmDriveSale.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataField.h"
#include "platform/fiscal/XmlSigner.h"
#include "platform/fiscal/sim/testsupport/SampleNfe.h"
#include "platform/fiscal/ws/ProcAssembly.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QDate kSearchDay(2024, 3, 10);
const QDate kExportDay(2024, 4, 10);
// Above the seeded shop's own invoices.
constexpr int kFirstId = 100000;

void writeSearchInvoices(DbConnection& db, int invoices)
{
    DbTransaction tx = db.begin();
    DbStatement ins = db.prepare(QStringLiteral(
        "INSERT INTO DRIVESALE (DVS_ID, PEO_ID, DVS_NUMBER, DVS_DATE, DVS_STATUS, TPT_ID, DVS_VALUETOTGERAL, "
        "DVS_VALUETOTUNIT, DVS_VALUEICMS, DVS_VALUEICMSST, DVS_VALUEIPI, DVS_NUMBERPROT, DVS_MESSAGECANCEL, USU_ID, "
        "PAY_ID, COP_ID) VALUES (?, 1, ?, ?, 'P', 1, 110.50, 100, 18, 1.25, 0.50, '141240000000001', ?, 1, 1, 1)"));
    int number = 1000;
    for (int i = 1; i <= invoices; ++i) {
        // Every 10,000th invoice a number is skipped, as a lost one would be.
        number += i % 10000 == 0 ? 2 : 1;
        ins.execute(tx, QVariantList{kFirstId + i, number, kSearchDay,
                                     i % 5000 == 0 ? QVariant(QStringLiteral("CLIENTE DESISTIU DA COMPRA")) : QVariant()});
    }
    tx.commit();
}

// Signed sample documents with an authorising protocol, stored as the invoices' rows.
void writeExportInvoices(DbConnection& db, const SigningCertificate& certificate, int count, int firstId)
{
    const XmlSigner signer(certificate);
    DbTransaction tx = db.begin();
    DbStatement sale = db.prepare(QStringLiteral(
        "INSERT INTO DRIVESALE (DVS_ID, PEO_ID, DVS_NUMBER, DVS_DATE, DVS_STATUS, TPT_ID, DVS_VALUETOTGERAL, "
        "DVS_VALUETOTUNIT, DVS_VALUEICMS, DVS_VALUEICMSST, DVS_VALUEIPI, DVS_NUMBERPROT, DVS_KEYACCESS, USU_ID, "
        "PAY_ID, COP_ID) VALUES (?, 1, ?, ?, 'P', 1, 10, 10, 0, 0, 0, ?, ?, 1, 1, 1)"));
    DbStatement xml = db.prepare(
        QStringLiteral("INSERT INTO DRIVEXML (DVS_ID, DVL_XML, DVL_STATUS, SYS_DATE) VALUES (?, ?, 'P', ?)"));
    for (int i = 0; i < count; ++i) {
        SampleNfe sample;
        sample.cUF = 41;
        sample.number = 500000 + i;
        sample.issued = kExportDay.startOfDay();
        const QByteArray signedNfe = signer.sign(sample.xml());
        const QString key = sample.key();
        const QString nProt = QStringLiteral("1412400%1").arg(i, 8, 10, QLatin1Char('0'));
        NfeProtocol protocol;
        protocol.chNFe = key;
        protocol.nProt = nProt;
        protocol.digVal = ProcAssembly::SignatureDigest(signedNfe);
        protocol.xml = QStringLiteral("<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>SIM_4.00</verAplic>"
                                      "<chNFe>%1</chNFe><dhRecbto>2024-04-10T10:00:00-03:00</dhRecbto><nProt>%2</nProt>"
                                      "<digVal>%3</digVal><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo>"
                                      "</infProt></protNFe>")
                           .arg(key, nProt, protocol.digVal)
                           .toUtf8();
        const int id = firstId + i;
        sale.execute(tx, QVariantList{id, sample.number, kExportDay, nProt, key});
        xml.execute(tx, QVariantList{id, ProcAssembly::nfeProc(signedNfe, protocol), kExportDay});
    }
    tx.commit();
}

IssuedFilter monthOf(const QDate& day)
{
    IssuedFilter f;
    f.company = QStringLiteral("1");
    f.issueFrom = QDate(day.year(), day.month(), 1);
    f.issueTo = f.issueFrom.addMonths(1).addDays(-1);
    return f;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void clearFolder(const QString& folder)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int invoices = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int exported = argc > 2 ? std::atoi(argv[2]) : 1000;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    QTemporaryDir home;
    qputenv("TIVRA_WORKDIR", QFile::encodeName(home.path() + QStringLiteral("/work")));
    InvoiceBenchShop shop(home.path());
    DbConnection& db = shop.db;
    writeSearchInvoices(db, invoices);
    writeExportInvoices(db, *shop.bed.companyCertificate(), exported, kFirstId + invoices + 1);
    TDmConexao conexao;
    TDmDriveSale dm(db);
    NumberVoiding voiding(dm, conexao);

    // 1. The search and its walk beside the bare fetch.
    const IssuedFilter search = monthOf(kSearchDay);
    QVariantMap params;
    const QString sql = TDmDriveSale::ConsultSaleSql() + QStringLiteral(" AND (") + IssuedNfeCondition(search, params) +
                        QStringLiteral(") ORDER BY DVS.DVS_NUMBER, DVS.DVS_ID");
    std::vector<double> routine, bare;
    int rows = 0;
    size_t gaps = 0;
    for (int round = 0; round < rounds + 1; ++round) {
        QElapsedTimer t;
        t.start();
        const OutcomeWith<IssuedNfeSummary> found = SearchIssuedNfe(dm, search);
        voiding.CheckNumberGaps(found.value.gaps, search.company, {QStringLiteral("55"), QStringLiteral("1")});
        const double r = double(t.nsecsElapsed()) / 1e6;
        rows = found.value.rows;
        gaps = found.value.gaps.size();
        dm.cdsConsultSale->Close();
        t.start();
        const DbResult fetched = db.query(sql, params);
        const double b = double(t.nsecsElapsed()) / 1e6;
        if (fetched.rowCount() != rows)
            std::fprintf(stderr, "row counts differ: %d and %d\n", rows, fetched.rowCount());
        if (round > 0) { // the first round warms the pages
            routine.push_back(r);
            bare.push_back(b);
        }
    }
    std::printf("search of %d invoices (%zu gaps), median of %d rounds:\n", rows, gaps, rounds);
    std::printf("  bare fetch through platform/db:      %8.1f ms\n", median(bare));
    std::printf("  SearchIssuedNfe with its walk, gaps: %8.1f ms, ratio %.2f (aim <= 1.3)\n", median(routine),
                median(routine) / median(bare));

    // 2. The export of the marked invoices beside the files written and zipped by the tool.
    const IssuedFilter month = monthOf(kExportDay);
    SearchIssuedNfe(dm, month);
    ClientDataSet& list = *dm.cdsConsultSale;
    for (list.First(); !list.Eof(); list.Next()) {
        list.Edit();
        list.FieldByName(QStringLiteral("X"))->setAsString(QStringLiteral("X"));
        list.Post();
    }
    const QString mail = home.path() + QStringLiteral("/mail");
    const QString plain = home.path() + QStringLiteral("/plain");
    PeriodExportOptions options;
    options.issueFrom = month.issueFrom;
    std::vector<double> exporting, writing;
    int files = 0;
    for (int round = 0; round < rounds + 1; ++round) {
        PeriodExport run(db, mail);
        run.Prepare();
        QElapsedTimer t;
        t.start();
        const OutcomeWith<int> done = run.ExportNfe(list, options);
        const double e = double(t.nsecsElapsed()) / 1e6;
        files = done.value;
        if (!done.ok() || !run.problems().isEmpty())
            std::fprintf(stderr, "export: %s %s\n", qPrintable(done.text()), qPrintable(run.problems().join(QLatin1Char(' '))));
        run.CleanUp();

        clearFolder(plain);
        t.start();
        const DbResult xml = db.query(QStringLiteral("SELECT DVS.DVS_KEYACCESS, DVL.DVL_XML FROM DRIVEXML DVL INNER JOIN "
                                                     "DRIVESALE DVS ON DVS.DVS_ID = DVL.DVS_ID WHERE DVS.DVS_DATE = :DAY "
                                                     "AND DVL.DVL_STATUS = 'P'"),
                                      {{QStringLiteral("DAY"), kExportDay}});
        QStringList names;
        for (int r = 0; r < xml.rowCount(); ++r) {
            const QString name = plain + QLatin1Char('/') + xml.value(r, 0).toString() + QStringLiteral("_Processado.XML");
            QFile file(name);
            file.open(QIODevice::WriteOnly);
            file.write(xml.value(r, 1).toByteArray());
            names << name;
        }
        QProcess zip;
        zip.start(QStringLiteral("zip"), QStringList{QStringLiteral("-q"), QStringLiteral("-j"),
                                                     plain + QStringLiteral("/NFESAIDA.zip")} + names);
        zip.waitForFinished(-1);
        const double w = double(t.nsecsElapsed()) / 1e6;
        if (round > 0) {
            exporting.push_back(e);
            writing.push_back(w);
        }
    }
    std::printf("export of %d marked invoices (%d XML files) with the zip, median of %d rounds:\n", exported, files,
                rounds);
    std::printf("  files written, zip tool:             %8.1f ms\n", median(writing));
    std::printf("  PeriodExport::ExportNfe:             %8.1f ms, ratio %.2f (aim <= 1.3)\n", median(exporting),
                median(exporting) / median(writing));
    return 0;
}
