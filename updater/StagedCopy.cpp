#include "updater/StagedCopy.h"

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

// rename(2) itself: QFile::rename falls back to copying, and refuses to replace.
bool renameOver(const QString& from, const QString& to, QString* error)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

// The file's bytes and permission bits into a new file, inside the kernel where it
// can (copy_file_range), as cp does; QFile::copy goes through small blocks and a
// temporary file of its own.
bool copyFile(const QString& from, const QString& to, QString* error)
{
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
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 0777);
    if (out < 0)
        return failWith(in, -1);
    off_t left = st.st_size;
    bool kernel = true;
    std::vector<char> buffer;
    while (left > 0) {
        ssize_t n = -1;
        if (kernel) {
            n = ::copy_file_range(in, nullptr, out, nullptr, size_t(left), 0);
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                kernel = false;
                continue;
            }
        } else {
            if (buffer.empty())
                buffer.resize(1 << 20);
            n = ::read(in, buffer.data(), buffer.size());
            if (n > 0) {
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
    m_createdFolders.clear();
    m_staged.clear();
    m_swapped.clear();
    const auto stop = [&](const Entry& e, const QString& why) {
        if (failed)
            *failed = e;
        if (error)
            *error = why;
        rollBack(hooks);
        return false;
    };

    for (int i = 0; i < m_entries.size(); ++i) {
        const Entry& e = m_entries[i];
        if (e.folder) {
            if (!QFileInfo(e.target).isDir()) {
                if (hooks.entryStarted)
                    hooks.entryStarted(e, i);
                if (!QDir().mkdir(e.target))
                    return stop(e, QStringLiteral("não foi possível criar a pasta"));
                m_createdFolders.append(e.target);
            }
        } else {
            if (hooks.entryStarted)
                hooks.entryStarted(e, i);
            if (hooks.beforeFile)
                hooks.beforeFile(e);
            const QString staged = e.target + QLatin1String(kNewSuffix);
            QFile::remove(staged);
            QString why;
            const bool moved = m_moveSources
                && std::rename(QFile::encodeName(e.source).constData(), QFile::encodeName(staged).constData()) == 0;
            if (!moved && !copyFile(e.source, staged, &why)) {
                QFile::remove(staged);
                return stop(e, why);
            }
            m_staged.append(staged);
        }
        if (hooks.entryDone)
            hooks.entryDone(i);
    }

    for (const Entry& e : std::as_const(m_entries)) {
        if (e.folder)
            continue;
        const QString staged = e.target + QLatin1String(kNewSuffix);
        const QString old = e.target + QLatin1String(kOldSuffix);
        QString why;
        const QFileInfo current(e.target);
        const bool hadOld = current.exists() && !current.isDir();
        if (hadOld) {
            QFile::remove(old);
            if (!renameOver(e.target, old, &why))
                return stop(e, why);
        }
        if (!renameOver(staged, e.target, &why)) {
            if (hadOld)
                renameOver(old, e.target, &why);
            return stop(e, current.isDir() ? QStringLiteral("uma pasta ocupa o lugar do arquivo") : why);
        }
        m_staged.removeOne(staged);
        m_swapped.append({e.target, hadOld});
    }

    for (const Swapped& s : std::as_const(m_swapped))
        if (s.hadOld && !QFile::remove(s.target + QLatin1String(kOldSuffix)) && hooks.note)
            hooks.note(QStringLiteral("Arquivo anterior não removido: ") + s.target + QLatin1String(kOldSuffix));
    m_swapped.clear();
    m_staged.clear();
    m_createdFolders.clear();
    return true;
}

void StagedCopy::rollBack(const Hooks& hooks)
{
    QString why;
    for (auto it = m_swapped.crbegin(); it != m_swapped.crend(); ++it) {
        const QString old = it->target + QLatin1String(kOldSuffix);
        const bool back = it->hadOld ? renameOver(old, it->target, &why) : QFile::remove(it->target);
        if (!back && hooks.note)
            hooks.note(QStringLiteral("Erro restaurando ") + it->target + QStringLiteral(": ") + why);
    }
    for (const QString& staged : std::as_const(m_staged))
        QFile::remove(staged);
    for (auto it = m_createdFolders.crbegin(); it != m_createdFolders.crend(); ++it)
        QDir().rmdir(*it);
    if (hooks.note && (!m_swapped.isEmpty() || !m_staged.isEmpty()))
        hooks.note(QStringLiteral("Arquivos anteriores restaurados"));
    m_swapped.clear();
    m_staged.clear();
    m_createdFolders.clear();
}
