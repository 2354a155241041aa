/*
 * Installs a tree of files in two phases: everything is staged first, and the program folder is
 * changed only once all of it is ready. The constructor lists the source into m_entries, and run()
 * walks that list, moving or copying files to their staged paths and collecting a plan of relative
 * names. FolderSwap then carries out the plan. The hooks report progress and let the caller hold
 * up a file before it is staged. Failures leave through one of two lambdas, depending on whether
 * there may be staged files to throw away.
 */
#include "updater/StagedCopy.h"

#include "platform/base/FolderSwap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The file's bytes and permission bits into a new file, inside the kernel where it
// can (copy_file_range), as cp does; QFile::copy goes through small blocks and a
// temporary file of its own.
bool copyFile(const QString& from, const QString& to, QString* error)
{
    // The errno text is taken before the closes, which could overwrite it. A descriptor of -1
    // means it is not open.
    const auto failWith = [&](int source, int target) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        if (source >= 0)
            ::close(source);
        if (target >= 0)
            ::close(target);
        return false;
    };
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return failWith(-1, -1);
    struct stat st {};
    if (::fstat(in, &st) != 0)
        return failWith(in, -1);
    // The process's umask can strip bits from the mode given here, which is why fchmod sets them
    // again after the data is written.
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 0777);
    if (out < 0)
        return failWith(in, -1);
    off_t left = st.st_size;
    bool kernel = true;
    std::vector<char> buffer;
    while (left > 0) {
        ssize_t n = -1;
        if (kernel) {
            // Null offsets make the kernel advance both file positions, so if a later call falls
            // back to read and write, that loop carries on where this one stopped.
            n = ::copy_file_range(in, nullptr, out, nullptr, size_t(left), 0);
            // These errors mean that this pair of files cannot be copied in the kernel, not that
            // the data is bad. Nothing was copied by the failed call, so left stays as it is and
            // the loop goes round again with the buffer.
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                kernel = false;
                continue;
            }
        } else {
            if (buffer.empty())
                buffer.resize(1 << 20);
            n = ::read(in, buffer.data(), buffer.size());
            if (n > 0) {
                // write may accept fewer bytes than offered, so the rest of the block is offered
                // again.
                for (ssize_t done = 0; done < n;) {
                    const ssize_t w = ::write(out, buffer.data() + done, size_t(n - done));
                    if (w < 0)
                        return failWith(in, out);
                    done += w;
                }
            }
        }
        if (n < 0)
            return failWith(in, out);
        if (n == 0)
            break; // the file shrank while it was copied
        left -= n;
    }
    ::fchmod(out, st.st_mode & 0777);
    ::close(in);
    // Some file systems report a failed write only at close, so this result decides success too.
    // The descriptor is not closed a second time.
    if (::close(out) != 0)
        return failWith(-1, -1);
    return true;
}

} // namespace

StagedCopy::StagedCopy(const QString& sourceRoot, const QString& targetRoot)
    : m_sourceRoot(QDir::cleanPath(QDir(sourceRoot).absolutePath()))
    , m_targetRoot(QDir::cleanPath(QDir(targetRoot).absolutePath()))
{
    list(m_sourceRoot);
}

// Cutting the root's length off the absolute path gives the part to append to the target: with
// root /tmp/new, /tmp/new/bin/a leaves /bin/a. A link to a folder is listed but not entered, so a
// loop of links cannot recurse forever.
void StagedCopy::list(const QString& folder)
{
    const QFileInfoList items = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden
                                                               | QDir::System,
                                                           QDir::Name);
    for (const QFileInfo& item : items) {
        const QString relative = item.absoluteFilePath().mid(m_sourceRoot.size());
        Entry e{item.absoluteFilePath(), m_targetRoot + relative, item.isDir() && !item.isSymLink()};
        m_entries.append(e);
        if (e.folder)
            list(item.absoluteFilePath());
    }
}

bool StagedCopy::run(const Hooks& hooks, Entry* failed, QString* error)
{
    const auto stop = [&](const Entry& e, const QString& why) {
        if (failed)
            *failed = e;
        if (error)
            *error = why;
        return false;
    };
    // What an earlier run cut short left is finished or undone first; a swap of its
    // that can be neither stays, and this one does not start over it.
    const FolderSwap::RecoveryReport earlier = FolderSwap::FinishInterrupted(m_targetRoot);
    if (earlier.what == FolderSwap::Recovery::Failed)
        return stop({}, QStringLiteral("troca de versão anterior pendente: ") + earlier.error);
    // The lock must be held before the staging area is emptied, or the files of another update in
    // progress could be deleted.
    FolderSwap swap(m_targetRoot);
    if (earlier.what == FolderSwap::Recovery::Busy || !swap.lock(0))
        return stop({}, QStringLiteral("outra atualização está em andamento nesta pasta"));
    QString why;
    if (!swap.discardStaging(&why))
        return stop({}, why);

    // The extra 1 drops the slash, as the plan holds names without a leading one: /opt/app/bin/a
    // under /opt/app becomes bin/a.
    const auto relative = [&](const Entry& e) { return e.target.mid(m_targetRoot.size() + 1); };
    const auto abandon = [&](const Entry& e, const QString& reason) {
        swap.discardStaging();
        return stop(e, reason);
    };
    FolderSwap::Plan plan;
    for (int i = 0; i < m_entries.size(); ++i) {
        const Entry& e = m_entries[i];
        if (swap.isReserved(e.target))
            return abandon(e, QStringLiteral("o pacote traz a pasta reservada à troca de versão"));
        if (e.folder) {
            // A folder that already exists stays out of the plan, but entryDone still counts it so
            // that progress reaches the last index.
            if (!QFileInfo(e.target).isDir()) {
                if (hooks.entryStarted)
                    hooks.entryStarted(e, i);
                plan.folders << relative(e);
            }
        } else {
            if (hooks.entryStarted)
                hooks.entryStarted(e, i);
            if (hooks.beforeFile)
                hooks.beforeFile(e);
            const QString staged = swap.stagedPath(relative(e));
            if (!QDir().mkpath(QFileInfo(staged).path()))
                return abandon(e, QStringLiteral("não foi possível criar a pasta de preparação"));
            // A failed rename, for instance across file systems, is not an error: the file is
            // copied instead, and only a failed copy abandons the run.
            const bool moved = m_moveSources
                && std::rename(QFile::encodeName(e.source).constData(), QFile::encodeName(staged).constData()) == 0;
            if (!moved && !copyFile(e.source, staged, &why))
                return abandon(e, why);
            plan.files << relative(e);
        }
        if (hooks.entryDone)
            hooks.entryDone(i);
    }

    QString failedFile;
    if (!swap.swap(plan, &failedFile, &why, hooks.swapped)) {
        swap.discardStaging();
        if (hooks.note && !failedFile.isEmpty())
            hooks.note(QStringLiteral("Arquivos anteriores restaurados"));
        // The swap reports a relative name, which is matched back to its entry for the caller.
        // Without a match the entry stays empty and the reason alone explains the failure.
        Entry e;
        for (const Entry& candidate : std::as_const(m_entries))
            if (relative(candidate) == failedFile)
                e = candidate;
        return stop(e, why);
    }
    return true;
}
