#pragma once
// The updater's log: entries of time, severity, title and text; its file holds the
// whole list after every entry ("[time]severity>title>text", the title's ">"
// doubled, CR LF), so that it is complete whenever the run stops.
// Texts registered as secrets are masked in every entry. Thread-safe: the worker
// and the window both write; never throws (a file that cannot be written loses
// nothing in memory).

#include <QDateTime>
#include <QFile>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

enum class LogSeverity { Error, Warning, Information };

struct UpdaterLogEntry {
    QDateTime time;
    LogSeverity severity = LogSeverity::Information;
    QString title;
    QString text;
};

class UpdaterLog final
{
public:
    UpdaterLog() = default;
    ~UpdaterLog();
    UpdaterLog(const UpdaterLog&) = delete;
    UpdaterLog& operator=(const UpdaterLog&) = delete;

    static constexpr const char* kFileName = "TivraUpdater.log";

    // Starts saving to `path` (the entries so far included).
    void setFile(const QString& path);
    void stopSaving();
    QString file() const;

    void add(LogSeverity severity, const QString& title, const QString& text);
    // An information entry titled "TivraUpdater".
    void log(const QString& text);
    // A text that must never appear in the log (a password).
    void addSecret(const QString& secret);

    QList<UpdaterLogEntry> entries() const;
    // Writes the given entries in the log's format; false when the file cannot be written.
    static bool writeEntries(const QString& path, const QList<UpdaterLogEntry>& entries);
    static QString formatLine(const UpdaterLogEntry& entry);
    static QString severityText(LogSeverity severity);

    // Called after every entry, on the thread that added it.
    void setListener(std::function<void(const UpdaterLogEntry&)> listener);

private:
    mutable QMutex m_mutex;
    QList<UpdaterLogEntry> m_entries;
    QStringList m_secrets;
    QString m_file;
    bool m_saving = false;
    std::unique_ptr<QFile> m_out; // open while saving; every line goes out at once
    std::function<void(const UpdaterLogEntry&)> m_listener;
};
