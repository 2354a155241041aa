#pragma once
// One attachment to a Firebird services manager and the action running on it. Owns
// the vendor's service handle: non-copyable, movable; the destructor detaches and
// never throws. Every other call throws FbServiceError. One thread at a time.
//
//     FbService svc;
//     svc.attach(ServiceAddressFor(db).manager, user, password);
//     svc.startBackup(ServiceAddressFor(db).path, "/dados/loja.fbk");
//     QString line;
//     while (svc.nextLine(&line) != FbService::Read::End) ...;   // throws when the backup failed

#include <QString>

#include <functional>
#include <memory>

namespace Firebird {
class IXpbBuilder;
class ThrowStatusWrapper;
} // namespace Firebird

class FbService final
{
public:
    enum class Read { Line, Waiting, End };

    FbService();
    ~FbService();
    FbService(FbService&&) noexcept;
    FbService& operator=(FbService&&) noexcept;
    FbService(const FbService&) = delete;
    FbService& operator=(const FbService&) = delete;

    // "service_mgr" for the embedded engine, "host[/port]:service_mgr" for a server.
    // An empty user or password is left out (the embedded engine trusts the process).
    void attach(const QString& manager, const QString& user, const QString& password, int connectTimeoutSeconds = 10);
    bool isAttached() const;
    void detach() noexcept;

    // Paths are those of the manager's machine. The verbose output is what nextLine()
    // reads.
    void startBackup(const QString& databasePath, const QString& backupFile, bool verbose = true);
    // Creates the database from the backup; with `replace` an existing file is
    // overwritten, otherwise an existing file makes the restore fail.
    void startRestore(const QString& backupFile, const QString& databasePath, bool replace, bool verbose = true);
    // A full shut-down: new attachments are refused at once, those there get
    // `graceSeconds` to end before the server ends them. No output; nextLine() says
    // when it is done.
    void startShutdown(const QString& databasePath, int graceSeconds);
    // Back to normal work after a shut-down.
    void startOnline(const QString& databasePath);

    // The next output line of the running action: Line with the text, Waiting when
    // nothing came within `timeoutSeconds`, End when the action finished. An action
    // the server ended with an error throws here, with the server's message.
    Read nextLine(QString* line, int timeoutSeconds = 1);

private:
    // Starts the action an SPB describes; `fill` writes its items.
    void start(const std::function<void(Firebird::ThrowStatusWrapper*, Firebird::IXpbBuilder*)>& fill);

    struct Impl;
    std::unique_ptr<Impl> d;
};
