#pragma once
// An FTP session through libcurl: logs in once and keeps the control connection for
// the calls that follow, with a current folder of its own (relative names resolve
// against it; "/x" is absolute from the server's root). Passive or active data
// connections. Blocks the calling thread, bounded by the time-outs; throws NetError
// (never holding the password) except where a call says otherwise. Fits the
// FtpFolderClient concept (nameList, makeDir). One thread at a time.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

struct FtpSettings {
    QString host;
    int port = 21;
    QString user;
    QString password;
    bool passive = true;
    int connectTimeoutSeconds = 30;
    // A reply or a transfer that stays silent this long is given up.
    int stallTimeoutSeconds = 50;
};

class CurlHandle;

class FtpClient final
{
public:
    // Bytes sent so far and the whole size, during put().
    using Progress = std::function<void(qint64 done, qint64 total)>;

    explicit FtpClient(FtpSettings settings);
    ~FtpClient();
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    // Logs in; the current folder becomes the log-in folder.
    void connect();
    void disconnect() noexcept;
    bool isConnected() const { return m_connected; }

    // The names in a folder ("" the current one). False when the folder cannot be
    // listed (it does not exist); never throws.
    bool nameList(const QString& folder, QStringList& names);
    void makeDir(const QString& folder);
    // Enters the folder; throws when it does not exist.
    void changeDir(const QString& folder);
    // The current folder, an absolute path (the log-in folder after connect()).
    const QString& currentDir() const { return m_dir; }

    // Uploads the file under `remoteName` in the current folder, replacing a file of
    // that name. Throws unless the server took every byte.
    void put(const QString& localFile, const QString& remoteName);
    void setProgress(Progress progress) { m_progress = std::move(progress); }

private:
    QString resolve(const QString& name) const;
    QByteArray urlFor(const QString& path, bool folder) const;
    void prepare(const QByteArray& url);
    void run(const QString& what);

    FtpSettings m_settings;
    std::unique_ptr<CurlHandle> m_curl;
    QString m_dir;
    bool m_connected = false;
    Progress m_progress;
};
