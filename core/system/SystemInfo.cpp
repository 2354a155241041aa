/*
 * Derives two identity texts: the version text from four build numbers, and the terminal key from
 * the system's files. For the key, the mount table gives the device of "/", the links of the UUID
 * folder are compared with that device, and the name of the matching link is the UUID. The start
 * of that UUID, or failing it of a machine id, becomes a decimal number. Every step that finds
 * nothing hands on an empty value, which sends the search to the next source.
 */
#include "core/system/SystemInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

struct RootMount {
    unsigned major = 0;
    unsigned minor = 0;
    QString source;
    bool found = false;
};

// The mount of "/" as the process sees it; the last one wins, as a later mount
// covers an earlier one.
RootMount rootMount(const QString& mountInfo)
{
    RootMount root;
    QFile f(mountInfo);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return root;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray& line : lines) {
        // id parent major:minor root mount-point options [optional...] - type source super-options
        const QList<QByteArray> fields = line.split(' ');
        // Ten is the smallest complete line: six fixed fields, the dash and three after it. Field
        // 4 is the mount point; field 3, the root inside the file system, may be "/" for other
        // mounts too.
        if (fields.size() < 10 || fields.at(4) != "/")
            continue;
        // The number of optional fields varies, so the dash is searched from index 6. In "36 35
        // 8:1 / / rw shared:1 - ext4 /dev/sda1 rw" it is at 7 and the source at 9.
        const qsizetype dash = fields.indexOf("-", 6);
        if (dash < 0 || dash + 2 >= fields.size())
            continue;
        const QList<QByteArray> dev = fields.at(2).split(':');
        if (dev.size() != 2)
            continue;
        root.major = dev.at(0).toUInt();
        root.minor = dev.at(1).toUInt();
        root.source = QString::fromLocal8Bit(fields.at(dash + 2));
        root.found = true;
    }
    return root;
}

QString rootUuid(const VolumeSerialSources& s)
{
    const RootMount root = rootMount(s.mountInfo);
    if (!root.found)
        return QString();
    const dev_t wanted = makedev(root.major, root.minor);
    // Empty when the source is no existing path, as for a virtual file system; the path comparison
    // below is then skipped.
    const QString sourcePath = QFileInfo(root.source).canonicalFilePath();
    // QDir::System keeps links to device files in the listing.
    const QFileInfoList links = QDir(s.byUuidDir).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& link : links) {
        const QString target = link.canonicalFilePath();
        // A dangling link has no canonical path.
        if (target.isEmpty())
            continue;
        struct stat st {};
        if (::stat(QFile::encodeName(target).constData(), &st) == 0 && S_ISBLK(st.st_mode) && st.st_rdev == wanted)
            return link.fileName();
        // The device number alone does not settle it: btrfs, for one, mounts under an anonymous
        // number that no block device carries, so the source path is compared as well.
        if (!sourcePath.isEmpty() && target == sourcePath)
            return link.fileName();
    }
    return QString();
}

// The first eight hexadecimal digits of an identity, dashes left out, as an
// unsigned decimal number; empty when it starts with anything else.
QString serialOf(const QString& identity)
{
    QString digits;
    for (const QChar ch : identity.trimmed()) {
        if (ch == QLatin1Char('-'))
            continue;
        if (!ch.isDigit() && !(ch.toLower() >= QLatin1Char('a') && ch.toLower() <= QLatin1Char('f')))
            break;
        digits.append(ch);
        if (digits.size() == 8)
            break;
    }
    if (digits.isEmpty())
        return QString();
    bool ok = false;
    // At most eight digits reach this point, so the value fits 32 bits. Fewer are accepted:
    // "00c0-ffee" gives 12648430, "1f" followed by a blank gives 31.
    const quint32 value = digits.toUInt(&ok, 16);
    return ok ? QString::number(value) : QString();
}

} // namespace

QString FormatExeVersion(int major, int minor, int release, int build)
{
    const auto part = [](int n) { return QString::number(n + 100).mid(2, 2); };
    return part(major) + QLatin1Char('.') + part(minor) + QLatin1Char('.') + part(release) + QLatin1Char('.')
        + QString::number(build + 100).mid(1, 2);
}

QString GetExeVersion()
{
    return FormatExeVersion(TIVRA_VERSION_MAJOR, TIVRA_VERSION_MINOR, TIVRA_VERSION_RELEASE, TIVRA_VERSION_BUILD);
}

QString VolumeSerialFrom(const VolumeSerialSources& sources)
{
    const QString fromUuid = serialOf(rootUuid(sources));
    if (!fromUuid.isEmpty())
        return fromUuid;
    // The files are tried in order; one that opens but does not start with a hexadecimal digit is
    // passed over like a missing one.
    for (const QString& file : sources.machineIdFiles) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString serial = serialOf(QString::fromLatin1(f.readLine()));
        if (!serial.isEmpty())
            return serial;
    }
    return QString();
}

QString GetVolumeSerial()
{
    return VolumeSerialFrom(VolumeSerialSources{});
}
