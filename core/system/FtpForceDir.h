#pragma once
// Making sure a folder exists on an FTP server before a backup is uploaded there.
// Header-only so that any connected FTP client can be used; the client's own errors
// (a folder that cannot be created) reach the caller.

#include <QString>
#include <QStringList>

#include <concepts>

// A connected FTP client: nameList fills the names of a folder and answers false
// when the listing failed; makeDir creates a folder and throws when it cannot.
template <typename Client>
concept FtpFolderClient = requires(Client& c, const QString& folder, QStringList& names) {
    { c.nameList(folder, names) } -> std::convertible_to<bool>;
    c.makeDir(folder);
};

// True when the folder listed at least one name; false when it exists but is empty;
// when it cannot be listed it is created and the result is true.
template <FtpFolderClient Client>
bool FtpForceDir(const QString& folder, Client& ftp)
{
    QStringList names;
    if (ftp.nameList(folder, names))
        return !names.isEmpty();
    ftp.makeDir(folder);
    return true;
}
