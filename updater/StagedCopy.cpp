#include "updater/StagedCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// rename(2) itself: QFile::rename falls back to copying, and refuses to replace.
bool renameOver(const QString& from, const QString& to, QString* error)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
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
            QFile source(e.source);
            if (!source.copy(staged)) {
                QFile::remove(staged);
                return stop(e, source.errorString());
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
