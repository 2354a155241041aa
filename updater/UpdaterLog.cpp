/*
 * Keeps the log entries in memory and mirrors them to a file. add() masks secrets, stores the
 * entry, appends its line when saving is on and then tells the listener; one mutex guards the
 * list, the secrets, the file and the listener. setFile first writes what has been collected and
 * then leaves the file open for appending.
 */
#include "updater/UpdaterLog.h"

#include <QFile>
#include <QLocale>
#include <QMutexLocker>
#include <QSaveFile>

UpdaterLog::~UpdaterLog() = default;

void UpdaterLog::setFile(const QString& path)
{
    QMutexLocker lock(&m_mutex);
    m_file = path;
    m_saving = true;
    // Must come before the append handle is opened: QSaveFile puts a new file in place of the old
    // one on commit.
    writeEntries(path, m_entries);
    m_out = std::make_unique<QFile>(path);
    if (!m_out->open(QIODevice::WriteOnly | QIODevice::Append))
        m_out.reset();
}

void UpdaterLog::stopSaving()
{
    QMutexLocker lock(&m_mutex);
    m_saving = false;
    m_out.reset();
}

QString UpdaterLog::file() const
{
    QMutexLocker lock(&m_mutex);
    return m_file;
}

void UpdaterLog::add(LogSeverity severity, const QString& title, const QString& text)
{
    UpdaterLogEntry entry{QDateTime::currentDateTime(), severity, title, text};
    std::function<void(const UpdaterLogEntry&)> listener;
    {
        QMutexLocker lock(&m_mutex);
        // Entries already stored are not masked again, so a secret has to be registered before a
        // text containing it is logged.
        for (const QString& secret : std::as_const(m_secrets))
            entry.text.replace(secret, QStringLiteral("***"));
        m_entries.append(entry);
        // The file always holds the whole list; appending the new line keeps it so
        // without writing the list again for every entry. Under the lock, so that two
        // writers never interleave.
        if (m_saving && m_out) {
            m_out->write(formatLine(entry).toUtf8());
            m_out->flush();
        }
        // Copied under the lock and called after it is released, because a listener that calls
        // entries() or log() would otherwise deadlock on the non-recursive mutex.
        listener = m_listener;
    }
    if (listener)
        listener(entry);
}

void UpdaterLog::log(const QString& text)
{
    add(LogSeverity::Information, QStringLiteral("TivraUpdater"), text);
}

void UpdaterLog::addSecret(const QString& secret)
{
    // Replacing an empty text would put "***" between all the characters of an entry.
    if (secret.isEmpty())
        return;
    QMutexLocker lock(&m_mutex);
    m_secrets.append(secret);
}

QList<UpdaterLogEntry> UpdaterLog::entries() const
{
    QMutexLocker lock(&m_mutex);
    return m_entries;
}

void UpdaterLog::setListener(std::function<void(const UpdaterLogEntry&)> listener)
{
    QMutexLocker lock(&m_mutex);
    m_listener = std::move(listener);
}

QString UpdaterLog::severityText(LogSeverity severity)
{
    switch (severity) {
    case LogSeverity::Error:
        return QStringLiteral("Error");
    case LogSeverity::Warning:
        return QStringLiteral("Warning");
    case LogSeverity::Information:
        break;
    }
    return QStringLiteral("Information");
}

QString UpdaterLog::formatLine(const UpdaterLogEntry& entry)
{
    QString title = entry.title;
    title.replace(QLatin1Char('>'), QStringLiteral(">>"));
    return QLatin1Char('[') + QLocale::system().toString(entry.time, QLocale::ShortFormat) + QLatin1Char(']')
        + severityText(entry.severity) + QLatin1Char('>') + title + QLatin1Char('>') + entry.text
        + QStringLiteral("\r\n");
}

bool UpdaterLog::writeEntries(const QString& path, const QList<UpdaterLogEntry>& entries)
{
    if (path.isEmpty())
        return false;
    QString text;
    for (const UpdaterLogEntry& e : entries)
        text += formatLine(e);
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(text.toUtf8());
    // An earlier failed write makes commit fail too, and the old file then stays untouched.
    return f.commit();
}
