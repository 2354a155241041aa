#pragma once
// The update service: a small HTTP(S) JSON service over a Firebird database of its
// own (tables CUSTOMER, CUSTOMERXSOFTWARE, SOFTWAREVERSION, SOFTWARE) that answers
// the updater's one question (see updater/UpdateServiceClient.h) for a Basic-
// authentication account, and hands out the package files of one folder under
// /pacotes/<file>. It listens on the loopback address; the tests and the benchmark
// start it. Fault routes (a redirect, a status, a body cut short) let them play a
// misbehaving server. Runs on a thread of its own; the calls below are made from
// the owner's thread. start() reports failures; nothing else throws.

#include <QByteArray>
#include <QMap>
#include <QString>

#include <memory>

class DbConnection;

struct UpdateServiceSettings {
    QString databasePath;
    QString databaseUser = QStringLiteral("SYSDBA");
    QString databasePassword;
    // The one account the service accepts.
    QString user;
    QString password;
    QString packageFolder;
    // TLS when both are set (PEM files).
    QString certificateFile;
    QString privateKeyFile;
    quint16 port = 0; // 0: a free port
};

class UpdateService final
{
public:
    explicit UpdateService(UpdateServiceSettings settings);
    ~UpdateService();
    UpdateService(const UpdateService&) = delete;
    UpdateService& operator=(const UpdateService&) = delete;

    bool start(QString* error = nullptr);
    void stop();
    quint16 port() const;
    // "https://127.0.0.1:port" (or http).
    QString baseUrl() const;
    // The address of a package file of the folder.
    QString packageUrl(const QString& fileName) const;

    // Fault routes, by path: answered before anything else.
    void addRedirect(const QString& path, const QString& location, int status = 302);
    void addStatus(const QString& path, int status);
    // Announces the whole file of the folder but sends only `bytes` of it.
    void addTruncated(const QString& path, const QString& fileName, qint64 bytes);

    // Requests answered, by path.
    int requests(const QString& path) const;

    // Creates the four tables in an empty database.
    static void CreateTables(DbConnection& db);

    class Server;

private:
    std::unique_ptr<Server> m_server;
};
