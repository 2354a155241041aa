// The document list's accountant export of a period of 500 authorised NFC-e sales,
// the sending left out:
// - the routine: the list's window searched, every row ticked ("Marcar Todos") and
//   ExportAccountantFiles run (the mail folder prepared, the analytic and synthetic
//   period reports as PDF, for each ticked sale its terminal's module, its
//   authorised XML and its DANFE as PDF, the zip "NFCE_ddmmyyyy.zip" of the folder);
// - beside it the bare work: the same XML read in one statement and written to the
//   same files, the same PDFs rendered through platform/report (the period reports
//   loaded as the routine loads them, each DANFE form made from its note) and the
//   files zipped with libzip directly.
// The sales are emitted against the simulated authority before the clocks start;
// each side writes into an empty folder of its own. The pair runs in alternating
// rounds so that other work on the machine weighs on both alike. Prints the figures
// and the ratio (aim: at most 1.3); asserts nothing.
//     build/bench/bench_pos_accountant [rounds]

#include "bench/support/NfceShopBench.h"
#include "bench/support/ShopBench.h"
#include "core/system/SystemInfo.h"
#include "platform/fiscal/NfeXmlReader.h"
#include "platform/fiscal/sim/testsupport/SimTestBed.h"
#include "platform/report/Report.h"
#include "platform/report/widgets/ReportOutput.h"
#include "platform/testsupport/ScratchDbParams.h"
#include "platform/ui/DBDateEdit.h"
#include "pos/NfceDanfe.h"
#include "pos/NfceEmission.h"
#include "pos/SaleDocuments.h"
#include "pos/TDmBasicEcf.h"
#include "pos/forms/TFrmSaleEcf.h"
#include "pos/testsupport/PosFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kSales = 500;
constexpr int kItems = 10;

void fail(const QString& why)
{
    std::fprintf(stderr, "%s\n", qPrintable(why));
    std::exit(1);
}

void emptyFolder(const QString& folder)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
}

double exported(TFrmSaleEcf& list)
{
    emptyFolder(TFrmSaleEcf::MailFolder());
    QElapsedTimer clock;
    clock.start();
    list.btnSeachClick();
    list.cbMarca->setChecked(true);
    list.cbMarcaClick();
    const int ticked = list.ExportAccountantFiles();
    const double elapsed = double(clock.nsecsElapsed()) / 1e6;
    if (ticked != kSales)
        fail(QStringLiteral("the export took %1 sales of %2 listed").arg(ticked).arg(list.cdsSaleEcf->RecordCount()));
    return elapsed;
}

bool zipFolder(const QString& folder, const QString& zipName)
{
    const QDir dir(folder);
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(dir.filePath(zipName)).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za)
        return false;
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        if (name == zipName)
            continue;
        zip_source_t* src = zip_source_file(za, QFile::encodeName(dir.filePath(name)).constData(), 0, -1);
        if (!src || zip_file_add(za, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            if (src)
                zip_source_free(src);
            zip_discard(za);
            return false;
        }
    }
    return zip_close(za) == 0;
}

double bare(DbConnection& db, const SaleDocumentFilter& filter, const QString& folder)
{
    emptyFolder(folder);
    QElapsedTimer clock;
    clock.start();
    for (const PeriodReportKind kind : {PeriodReportKind::Analytic, PeriodReportKind::Synthetic}) {
        PeriodReport report(kind, QLatin1Char('N'), filter);
        if (!report.Load(db).ok())
            fail(QStringLiteral("the period report has no rows"));
        RenderReportPdf(report.report(), folder + QLatin1Char('/') + PeriodReportFileName(kind));
    }
    const DbResult rows = db.query(
        QStringLiteral("SELECT POS.POS_KEYACCESS, PSL.PSL_XML FROM POINTSALE POS INNER JOIN POINTSALEXML PSL ON "
                       "PSL.POS_ID = POS.POS_ID AND PSL.PST_ID = POS.PST_ID AND PSL.PSL_TYPE = 'R' "
                       "WHERE POS.SYS_DATE BETWEEN :A AND :B ORDER BY POS.POS_ID"),
        {{QStringLiteral("A"), filter.start}, {QStringLiteral("B"), filter.end}});
    for (int r = 0; r < rows.rowCount(); ++r) {
        const QString key = rows.value(r, 0).toString().trimmed();
        const QByteArray xml = rows.value(r, 1).toByteArray();
        QFile file(folder + QLatin1Char('/') + key + QStringLiteral("-Processado.xml"));
        if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size())
            fail(QStringLiteral("cannot write ") + file.fileName());
        file.close();
        const NfceDanfeForm form = MakeNfceDanfeForm(NfeXmlReader::read(xml));
        RenderReportPdf(*form.report, folder + QLatin1Char('/') + key + QStringLiteral(".pdf"));
    }
    if (!zipFolder(folder, AccountantZipName(QLatin1Char('N'), QDate::currentDate())))
        fail(QStringLiteral("cannot zip ") + folder);
    const double elapsed = double(clock.nsecsElapsed()) / 1e6;
    if (rows.rowCount() != kSales)
        fail(QStringLiteral("the bare side read %1 notes").arg(rows.rowCount()));
    return elapsed;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("TIVRA_HOME", QFile::encodeName(home.path()));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    const QString path = home.path() + QStringLiteral("/shop.fdb");
    if (!QFile::copy(postest::PosTemplate(), path))
        fail(QStringLiteral("no shop template"));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    DbConnection db(ScratchDbParams(path));
    SimTestBed bed(home.path() + QStringLiteral("/pki"));
    bed.start();
    bed.authority().installAsDefault();
    NfceShopBench::SetUpTerminal(db, bed);
    NfceShopBench::SetTerminalMode(db, "NORMAL");
    TDmBasicEcf ecf(db);
    if (!ecf.LoadTerminal(GetVolumeSerial()).ok())
        fail(QStringLiteral("no terminal"));
    for (int i = 1; i <= kSales; ++i) {
        NfceShopBench::WriteSale(db, 1000 + i, kItems);
        const OutcomeWith<NfceEmission> sent = EmitConsumerNfe(ecf, 1000 + i, 1, QString(), false);
        if (sent.value.end != NfceEmission::End::Emitted)
            fail(QStringLiteral("sale %1 not authorised: %2").arg(i).arg(sent.text()));
    }

    TFrmSaleEcf list(ecf);
    list.dtStartEcf->setDate(QDate::currentDate());
    list.dtEndEcf->setDate(QDate::currentDate());
    list.cbXmlZip->setChecked(true);
    SaleDocumentFilter filter;
    filter.start = QDate::currentDate();
    filter.end = QDate::currentDate();
    const QString bareFolder = home.path() + QStringLiteral("/bare");

    // Warm-up: statements prepared, fonts and schemas loaded; both sides made the
    // same files.
    exported(list);
    bare(db, filter, bareFolder);
    if (QDir(TFrmSaleEcf::MailFolder()).entryList(QDir::Files, QDir::Name) !=
        QDir(bareFolder).entryList(QDir::Files, QDir::Name))
        fail(QStringLiteral("the two sides wrote different files"));
    std::vector<double> routine, plain;
    for (int r = 0; r < rounds; ++r) {
        routine.push_back(exported(list));
        plain.push_back(bare(db, filter, bareFolder));
    }
    const double a = ShopBench::Median(routine), b = ShopBench::Median(plain);
    std::printf("accountant export of %d NFC-e sales by the document list (reports, XML and PDF per sale, zip): "
                "%.0f ms\n",
                kSales, a);
    std::printf("the same XML written, PDFs rendered through platform/report and zipped with libzip: %.0f ms\n", b);
    std::printf("ratio %.2f (aim <= 1.3)\n", a / b);
    return 0;
}
