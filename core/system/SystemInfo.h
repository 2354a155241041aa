#pragma once
// What identifies this program and this machine: the version text the updater
// compares and the terminal key a point of sale finds its settings row by. Pure
// reads of the build and of the system; never throw.

#include <QString>
#include <QStringList>

// The program's version, major.minor.release.build, from the version the programs
// are built with: "1.4.5.00" for 1.4.5.0.
QString GetExeVersion();

// The version text of four numbers: major, minor and release each as the last digit
// of the number (the number + 100 in decimal from its third character, at most two
// characters), the build as its last two digits ((build + 100) from its second
// character, two characters). 2.10.3.125 reads 2.0.3.25.
QString FormatExeVersion(int major, int minor, int release, int build);

// The terminal key: an unsigned decimal number (at most 4294967295) that stays the
// same for the machine and in every program: the first eight hexadecimal digits of
// the root file system's UUID, or of the machine id when no UUID can be found;
// empty when neither can be read.
QString GetVolumeSerial();

// Where GetVolumeSerial looks; tests point it at a fixture.
struct VolumeSerialSources {
    QString mountInfo = QStringLiteral("/proc/self/mountinfo");
    QString byUuidDir = QStringLiteral("/dev/disk/by-uuid");
    QStringList machineIdFiles = {QStringLiteral("/etc/machine-id"), QStringLiteral("/var/lib/dbus/machine-id")};
};
QString VolumeSerialFrom(const VolumeSerialSources& sources);
