// Times one update of a 50 MB, 2,000-file package from the loopback update service
// over HTTPS (query, download, signature check, unpack, staged copy over an
// installed program of the same files) beside curl + unzip + cp -r of the same
// package into the same folder. Prints the median of each and their ratio (aim: at
// most 1.3); asserts nothing.
//     build/bench/bench_updater [runs]
#include "platform/base/FirebirdEnv.h"
#include "updater/UpdateRun.h"
#include "updater/UpdaterLog.h"
#include "updater/tests/UpdaterFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kFiles = 2000;
constexpr qint64 kTotalBytes = 50LL * 1024 * 1024;

// Half of every file is noise (as compiled code is to deflate), half repeats.
QList<PackageFile> packageFiles()
{
    QList<PackageFile> files;
    QRandomGenerator gen(7);
    const qint64 each = kTotalBytes / kFiles;
    for (int i = 0; i < kFiles; ++i) {
        QByteArray data(each / 2, Qt::Uninitialized);
        for (char& c : data)
            c = char(gen.generate());
        data += QByteArray("registro ").append(QByteArray::number(i)).append('\n').repeated(int(each / 2 / 14) + 1);
        data.truncate(each);
        const QByteArray name = QStringLiteral("modulo%1/arquivo%2.bin").arg(i % 40).arg(i, 4, 10, QLatin1Char('0')).toUtf8();
        files.append({name, data, 0644});
    }
    return files;
}

bool run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
        return false;
    }
    return true;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    QTemporaryDir dir;
    // The program folder, and with it the embedded engine's root, is the scratch folder.
    qputenv("TIVRA_HOME", QFile::encodeName(dir.path()));
    if (QString error; !EnsureEmbeddedFirebird(&error)) {
        std::fprintf(stderr, "Firebird root: %s\n", qPrintable(error));
        return 1;
    }

    UpdaterTestbed bed(dir.filePath(QStringLiteral("bed")));
    const QString name = UpdateRun::PackageName(QStringLiteral("2.0.0.0"));
    QElapsedTimer clock;
    clock.start();
    const QString package = bed.addPackage(name, packageFiles());
    const QString url = bed.service().packageUrl(name);
    bed.requireVersion(QStringLiteral("11222333000181"), 2, 0, 0, 0, url);
    std::printf("package: %d files, %.1f MiB zipped, made and signed in %.1f s\n", kFiles,
                QFileInfo(package).size() / 1048576.0, clock.elapsed() / 1000.0);

    const QString work = dir.filePath(QStringLiteral("base"));
    // Both sides start alike: the installed copy of the same files, no work files,
    // and the same deletions just made (a file system pays for creating files after
    // deleting many).
    const auto prepare = [&] {
        QDir(bed.programFolder()).removeRecursively();
        QDir(bed.tempFolder()).removeRecursively();
        QDir(work).removeRecursively();
        QDir().mkpath(bed.tempFolder());
        QDir().mkpath(work);
        return run(QStringLiteral("unzip"), {QStringLiteral("-q"), QStringLiteral("-o"), package, QStringLiteral("-d"),
                                             bed.programFolder()});
    };
    struct Steps {
        double check = 0, download = 0, unpack = 0, copy = 0;
    };
    const auto updater = [&](Steps* steps) -> double {
        UpdaterSwitches switches = bed.switches();
        switches.runExe = false;
        UpdaterLog log;
        log.setFile(bed.tempFolder() + QStringLiteral("/TivraUpdater.log"));
        RecordingView view;
        UpdateRun update(switches, bed.config(), bed.tempFolder(), log, view);
        update.setProgramWaitMs(0);
        QElapsedTimer t;
        t.start();
        if (!steps) {
            update.DoUpdate();
        } else {
            // The same steps one by one, to show where the time goes.
            QElapsedTimer s;
            s.start();
            update.CheckUpdate();
            steps->check = s.nsecsElapsed() / 1e9;
            s.restart();
            update.DownloadUpdate(url, bed.tempFolder() + QLatin1Char('/') + name);
            steps->download = s.nsecsElapsed() / 1e9;
            s.restart();
            update.UnpackUpdate(bed.tempFolder(), name);
            steps->unpack = s.nsecsElapsed() / 1e9;
            s.restart();
            update.ExeUpdate(bed.tempFolder(), bed.programFolder());
            steps->copy = s.nsecsElapsed() / 1e9;
        }
        const double seconds = t.nsecsElapsed() / 1e9;
        if (update.errorUpdate() || update.step() < 3) {
            std::fprintf(stderr, "update failed: %s\n", qPrintable(update.failure()));
            std::exit(1);
        }
        return seconds;
    };
    const auto tools = [&]() -> double {
        const QString zip = work + QStringLiteral("/pacote.zip");
        QElapsedTimer t;
        t.start();
        const bool ok = run(QStringLiteral("curl"), {QStringLiteral("-sS"), QStringLiteral("--cacert"), bed.caFile(),
                                                     QStringLiteral("-o"), zip, url})
            && run(QStringLiteral("unzip"), {QStringLiteral("-q"), QStringLiteral("-o"), zip, QStringLiteral("-d"),
                                             work + QStringLiteral("/novo")})
            && run(QStringLiteral("cp"), {QStringLiteral("-r"), work + QStringLiteral("/novo/."), bed.programFolder()});
        if (!ok)
            std::exit(1);
        return t.nsecsElapsed() / 1e9;
    };

    std::vector<double> ours, baseline;
    for (int i = 0; i < runs; ++i) {
        // Turns alternate, so neither side always follows the other.
        for (int side = 0; side < 2; ++side) {
            if (!prepare())
                return 1;
            if ((side == 0) == (i % 2 == 0))
                ours.push_back(updater(nullptr));
            else
                baseline.push_back(tools());
        }
        std::printf("run %d: updater %.3f s, curl + unzip + cp -r %.3f s\n", i + 1, ours.back(), baseline.back());
    }
    Steps steps;
    if (!prepare())
        return 1;
    updater(&steps);
    std::printf("steps: check %.3f s, download and signature %.3f s, unpack %.3f s, copy %.3f s\n", steps.check,
                steps.download, steps.unpack, steps.copy);
    const double a = median(ours);
    const double b = median(baseline);
    std::printf("updater (query, download, signature, unpack, staged copy): %.3f s\n", a);
    std::printf("curl + unzip + cp -r:                                      %.3f s\n", b);
    std::printf("ratio: %.2f (aim: at most 1.30)\n", a / b);
    return 0;
}
