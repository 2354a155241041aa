/*
 * Replaces a set of files in a folder by renames alone, recording the plan on disk first so that a
 * later run can pick it up. swap() writes the journal, rolls forward, and on a failure rolls back;
 * finish() then clears the swap folder. FinishInterrupted() reads the same journal back and drives
 * the same two rolls, so both must accept a plan that is already partly done. What is left on disk
 * steers it: no journal means leftovers to discard, a journal alone means go forward, and a
 * journal with the undo marker means go back.
 */
#include "platform/base/FolderSwap.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>
#include <QUrl>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// First line of the journal, compared whole when it is read back. Changing it makes a journal left
// by an earlier build unreadable, and its swap is then reported as Failed.
const QByteArray kJournalHeader = "TIVRA-SWAP 1";

// Present in any form, a dangling link included: what rename(2) would meet.
bool present(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Uses lstat, so a link to a folder is not a real folder here: a target that is such a link is
// moved aside like a file.
bool isRealFolder(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// rename(2) itself: QFile::rename falls back to copying, and refuses to replace.
bool moveTo(const QString& from, const QString& to, QString* error)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

bool makeParent(const QString& path)
{
    return QDir().mkpath(QFileInfo(path).path());
}

} // namespace

// The path is made absolute once, so a later change of the current directory does not move the
// swap elsewhere.
FolderSwap::FolderSwap(const QString& folder)
    : m_folder(QDir::cleanPath(QDir(folder).absolutePath()))
{
}

FolderSwap::~FolderSwap()
{
    if (m_lockFd >= 0)
        ::close(m_lockFd); // releases the lock
}

// Locks the folder's own descriptor, so no lock file appears in it. Calling it again while the
// lock is held returns true at once.
bool FolderSwap::lock(int waitMs)
{
    if (m_lockFd >= 0)
        return true;
    // O_CLOEXEC keeps the descriptor out of programs started from here; an inherited copy would
    // hold the lock after this object is gone.
    const int fd = ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const QDeadlineTimer deadline(waitMs);
    // Tries first and looks at the clock after, so a wait of 0 still makes one attempt. With 120
    // ms the tries fall at about 0, 50, 100 and 150 ms, the last one slightly past the deadline.
    // Errors other than a held lock or an interrupted call end the wait at once.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired()) {
            ::close(fd);
            return false;
        }
        QThread::msleep(50);
    }
    m_lockFd = fd;
    return true;
}

QString FolderSwap::swapPath(const char* name) const
{
    return m_folder + QLatin1Char('/') + QLatin1String(kSwapFolder) + QLatin1Char('/') + QLatin1String(name);
}

QString FolderSwap::stagedPath(const QString& relative) const
{
    return swapPath("new") + QLatin1Char('/') + relative;
}

// A relative path is resolved against the current directory, not against the folder being swapped.
bool FolderSwap::isReserved(const QString& path) const
{
    const QString swapFolder = m_folder + QLatin1Char('/') + QLatin1String(kSwapFolder);
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    // The slash in the prefix matters: without it a sibling whose name merely begins like the swap
    // folder's would count as reserved.
    return clean == swapFolder || clean.startsWith(swapFolder + QLatin1Char('/'));
}

bool FolderSwap::discardStaging(QString* error)
{
    if (present(swapPath("journal"))) {
        if (error)
            *error = QStringLiteral("uma troca de versão interrompida aguarda conclusão");
        return false;
    }
    const QString swapFolder = m_folder + QLatin1Char('/') + QLatin1String(kSwapFolder);
    if (present(swapFolder) && !QDir(swapFolder).removeRecursively()) {
        if (error)
            *error = QStringLiteral("não foi possível remover ") + swapFolder;
        return false;
    }
    return true;
}

// QSaveFile writes to a temporary file and renames it on commit, so the journal is either absent
// or complete. A failed write also surfaces at commit().
bool FolderSwap::writeJournal(const Plan& plan, QString* error) const
{
    QSaveFile f(swapPath("journal"));
    if (!makeParent(f.fileName()) || !f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    // One entry per line, the kind, a space and the encoded name: the file "a b/c.txt" becomes "F
    // a%20b/c.txt". Encoding also hides line breaks inside names, which would otherwise split an
    // entry in two.
    QByteArray text = kJournalHeader + '\n';
    for (const QString& d : plan.folders)
        text += "D " + QUrl::toPercentEncoding(d, "/") + '\n';
    for (const QString& file : plan.files)
        text += "F " + QUrl::toPercentEncoding(file, "/") + '\n';
    f.write(text);
    if (!f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

// Appends to the plan without clearing it, so pass an empty one, and drop it on false since it may
// be half filled. Here `error` must not be null.
bool FolderSwap::readJournal(Plan* plan, QString* error) const
{
    QFile f(swapPath("journal"));
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.errorString();
        return false;
    }
    const QList<QByteArray> lines = f.readAll().split('\n');
    if (lines.isEmpty() || lines.first() != kJournalHeader) {
        *error = QStringLiteral("diário da troca ilegível: ") + f.fileName();
        return false;
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        // The text ends with a line break, so the split leaves an empty last piece.
        if (line.isEmpty())
            continue;
        const QString relative = QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(2)));
        // Only names inside the folder: a damaged journal must not move anything else.
        if (line.size() < 3 || line[1] != ' ' || relative.isEmpty() || QDir::isAbsolutePath(relative)
            || QDir::cleanPath(relative).startsWith(QLatin1String(".."))) {
            *error = QStringLiteral("diário da troca ilegível: ") + f.fileName();
            return false;
        }
        if (line[0] == 'D')
            plan->folders << relative;
        else if (line[0] == 'F')
            plan->files << relative;
        else {
            *error = QStringLiteral("diário da troca ilegível: ") + f.fileName();
            return false;
        }
    }
    return true;
}

// Each file goes through the same three states, told apart by what stands where, so
// that a run cut anywhere is taken up by the next: staged (new file in the swap
// folder), target aside (old one in the swap folder), in place.
bool FolderSwap::rollForward(const Plan& plan, QString* failedFile, QString* error,
                             const std::function<void(int)>& progress) const
{
    const auto fail = [&](const QString& relative, const QString& why) {
        if (failedFile)
            *failedFile = relative;
        if (error)
            *error = why;
        return false;
    };
    // mkdir makes one level only, which is why the plan lists parents before their children.
    // Folders already there are passed over, as they are when a cut run is resumed.
    for (const QString& d : plan.folders) {
        const QString target = m_folder + QLatin1Char('/') + d;
        if (isRealFolder(target))
            continue;
        if (present(target))
            return fail(d, QStringLiteral("um arquivo ocupa o lugar da pasta"));
        if (!QDir().mkdir(target))
            return fail(d, QStringLiteral("não foi possível criar a pasta"));
    }
    const QString oldRoot = swapPath("old");
    for (qsizetype i = 0; i < plan.files.size(); ++i) {
        const QString& relative = plan.files[i];
        const QString staged = stagedPath(relative);
        const QString target = m_folder + QLatin1Char('/') + relative;
        const QString old = oldRoot + QLatin1Char('/') + relative;
        // A missing staged file is taken as already swapped, which lets a resumed run skip what is
        // done. If the cut came between the two renames, the staged file is there and the target
        // is not, so only the second rename is left to do.
        if (present(staged)) {
            if (isRealFolder(target))
                return fail(relative, QStringLiteral("uma pasta ocupa o lugar do arquivo"));
            QString why;
            if (present(target)) {
                // rename would silently replace the saved copy, and that copy is what an undo
                // restores. This arises when something new has taken the target's name after the
                // old file was moved aside.
                if (present(old))
                    return fail(relative, QStringLiteral("o arquivo anterior já foi guardado: ") + old);
                if (!makeParent(old) || !moveTo(target, old, &why))
                    return fail(relative, why);
            }
            if (!moveTo(staged, target, &why))
                return fail(relative, why);
        }
        // Files found already in place are counted too, so the number reaches the plan's size on
        // success.
        if (progress)
            progress(int(i + 1));
    }
    return true;
}

// Works from what stands on disk, so it can be repeated after a cut. It goes on past a file that
// fails, to restore as many as it can, and returns false if there was a problem with any of them.
bool FolderSwap::rollBack(const Plan& plan, QString* error) const
{
    // From here on an interrupted run is undone, not finished.
    QFile undo(swapPath("undo"));
    undo.open(QIODevice::WriteOnly);
    undo.close();
    QStringList problems;
    const QString oldRoot = swapPath("old");
    for (auto it = plan.files.crbegin(); it != plan.files.crend(); ++it) {
        const QString staged = stagedPath(*it);
        const QString target = m_folder + QLatin1Char('/') + *it;
        const QString old = oldRoot + QLatin1Char('/') + *it;
        QString why;
        // Staged gone and target present means the new file is in place; it goes back to staging
        // first, which frees the name for the old one. A file with no old copy simply leaves the
        // folder.
        if (!present(staged) && present(target) && !isRealFolder(target)
            && (!makeParent(staged) || !moveTo(target, staged, &why)))
            problems << target + QStringLiteral(": ") + why;
        if (present(old) && !moveTo(old, target, &why))
            problems << target + QStringLiteral(": ") + why;
    }
    // Reverse order empties children before their parents, since rmdir refuses a folder that still
    // holds something.
    for (auto it = plan.folders.crbegin(); it != plan.folders.crend(); ++it)
        QDir().rmdir(m_folder + QLatin1Char('/') + *it); // only when empty: what the swap made
    if (!problems.isEmpty() && error)
        *error = QStringLiteral("Erro restaurando ") + problems.join(QStringLiteral("; "));
    return problems.isEmpty();
}

bool FolderSwap::finish(QString* error) const
{
    // The journal goes first: the rest of the swap folder is then only leftovers.
    if (present(swapPath("journal")) && !QFile::remove(swapPath("journal"))) {
        if (error)
            *error = QStringLiteral("não foi possível remover ") + swapPath("journal");
        return false;
    }
    // The result is not needed for success: with the journal gone, the next start discards
    // whatever remains as staging.
    QDir(m_folder + QLatin1Char('/') + QLatin1String(kSwapFolder)).removeRecursively();
    return true;
}

bool FolderSwap::swap(const Plan& plan, QString* failedFile, QString* error,
                      const std::function<void(int)>& progress)
{
    if (m_lockFd < 0) {
        if (error)
            *error = QStringLiteral("a pasta não está reservada para a troca");
        return false;
    }
    // Nothing has moved yet, so there is nothing to undo, and the staged files stay where they
    // are.
    if (!writeJournal(plan, error))
        return false;
    if (rollForward(plan, failedFile, error, progress)) {
        // The files are in place whatever this returns. If the journal could not be removed, the
        // next start rolls forward again, finds nothing staged and finishes.
        finish(nullptr);
        return true;
    }
    QString undoError;
    if (!rollBack(plan, &undoError)) {
        // Left for the next start to finish the undo.
        if (error)
            *error += QStringLiteral("; ") + undoError;
        // Returns without finish(), so the journal, the undo marker and the saved files remain for
        // FinishInterrupted().
        return false;
    }
    finish(nullptr);
    return false;
}

FolderSwap::RecoveryReport FolderSwap::FinishInterrupted(const QString& folder)
{
    FolderSwap s(folder);
    RecoveryReport report;
    // Checked before locking, so an ordinary start costs a single lstat.
    if (!present(s.m_folder + QLatin1Char('/') + QLatin1String(kSwapFolder)))
        return report;
    if (!s.lock(0)) {
        report.what = Recovery::Busy;
        return report;
    }
    // Either the swap had not begun or it had ended and only the clean-up was cut; both leave
    // nothing worth keeping.
    if (!present(s.swapPath("journal"))) {
        report.what = s.discardStaging(&report.error) ? Recovery::StagingDiscarded : Recovery::Failed;
        return report;
    }
    Plan plan;
    if (!s.readJournal(&plan, &report.error)) {
        report.what = Recovery::Failed;
        return report;
    }
    report.files = int(plan.files.size());
    // Once an undo has begun, going forward would work against files already put back, so the
    // marker skips straight to the rollback.
    if (!present(s.swapPath("undo"))) {
        QString failedFile, why;
        if (s.rollForward(plan, &failedFile, &why, {})) {
            report.what = s.finish(&report.error) ? Recovery::Finished : Recovery::Failed;
            return report;
        }
        // Kept even when the undo succeeds, so an Undone report tells why the swap could not be
        // finished. It stays empty when the undo had begun in an earlier run.
        report.error = s.m_folder + QLatin1Char('/') + failedFile + QStringLiteral(": ") + why;
    }
    QString undoError;
    if (!s.rollBack(plan, &undoError)) {
        report.what = Recovery::Failed;
        report.error = report.error.isEmpty() ? undoError : report.error + QStringLiteral("; ") + undoError;
        return report;
    }
    report.what = s.finish(&undoError) ? Recovery::Undone : Recovery::Failed;
    if (report.what == Recovery::Failed)
        report.error = undoError;
    return report;
}
