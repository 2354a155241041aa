#pragma once
// Which services manager serves a database text of the ini list, and the database's
// path as that manager knows it. Pure functions; never throw.

#include <QString>

struct FbServiceAddress {
    QString manager; // "service_mgr" (embedded engine) or "host[/port]:service_mgr"
    QString path;    // the database file on the manager's machine
    bool embedded = true;
};

// "host:path" and "host/port:path" go to the server's manager; a plain path, a
// Windows drive path ("C:\\dados\\loja.fdb") and a one-letter prefix stay embedded.
FbServiceAddress ServiceAddressFor(const QString& database);
