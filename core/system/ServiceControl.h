#pragma once
// "Stopping and starting the database service" around a schema upgrade or a backup,
// so that no other program stays attached to the database meanwhile. There is no
// service to stop on Linux: a database on a Firebird server is shut down through
// the server's services manager (every attachment is ended after a short grace
// time) and brought back on line (platform/fbservice); an embedded database has
// nothing to stop. Which texts name a server is ServiceAddressFor's rule.
// UI thread; block for a bounded time; never throw (failures are false and a line
// in the day log).

#include <QString>

// The machine is the host of the services manager; "LocalHost" (what the callers
// pass) stands for the host the database names, so that the calls reach its server
// from any machine. The database is the text of the ini list. True when the
// database ends shut down (or is embedded); false when an argument is empty or the
// server refused or did not answer.
bool ServiceStop(const QString& machine, const QString& serviceName, const QString& database);

// Brings the database back on line; true when it ends on line (or is embedded).
bool ServiceStart(const QString& machine, const QString& serviceName, const QString& database);

// Seconds the attachments get to end before the server ends them.
inline constexpr int kServiceShutdownGraceSeconds = 5;

// The services-manager calls behind them, for a manager address ("host:service_mgr",
// or "service_mgr" for the embedded engine) and the database path it knows: a full
// shut-down that ends every attachment after the grace time, and the return to
// normal work. The user and password are those of the configuration record. False
// with the server's message when the call failed or did not end in time; the
// password is never part of it.
bool ShutdownDatabase(const QString& manager, const QString& path, QString* error = nullptr);
bool BringDatabaseOnline(const QString& manager, const QString& path, QString* error = nullptr);
