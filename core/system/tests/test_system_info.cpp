/*
 * Tests the program's version text and the volume serial, a 32-bit number printed in decimal.
 * Version formatting is checked against a table and against the numbers the build defines. For the
 * serial, the fixture builds a small directory tree with a mount table, UUID links and machine id
 * files, and VolumeSerialFrom is pointed at it through VolumeSerialSources. The tests fix the
 * order of the sources: the root file system's UUID, then the machine id files in turn, then an
 * empty result.
 */
#include "core/system/SystemInfo.h"

#include "platform/testsupport/TestEnv.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

TEST(ExeVersion, FourPartsWithTheBuildInTwoDigits)
{
    // The parts are not simple remainders: a build of 125 gives "25", but 1000 gives "10" and not
    // "00". A minor number of 10 or 12 keeps one digit, "0" or "2", so different versions can
    // share a text.
    const struct {
        const char* name;
        int major, minor, release, build;
        const char* text;
    } cases[] = {
        {"plain", 1, 4, 5, 0, "1.4.5.00"},
        {"two_digit_parts_keep_their_last_digit", 2, 10, 3, 125, "2.0.3.25"},
        {"one_digit_build_gets_a_zero", 0, 0, 0, 7, "0.0.0.07"},
        {"two_digit_build", 1, 12, 0, 12, "1.2.0.12"},
        {"hundreds", 9, 99, 100, 99, "9.9.0.99"},
        {"four_digit_numbers_keep_two_characters", 1000, 0, 0, 1000, "00.0.0.10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatExeVersion(c.major, c.minor, c.release, c.build), QString::fromLatin1(c.text));
    }
}

TEST(ExeVersion, IsTheVersionTheProgramsAreBuiltWith)
{
    EXPECT_EQ(GetExeVersion(),
              FormatExeVersion(TIVRA_VERSION_MAJOR, TIVRA_VERSION_MINOR, TIVRA_VERSION_RELEASE, TIVRA_VERSION_BUILD));
}

// A small copy of the system's view: a mount table, the UUID links and machine ids.
class VolumeSerialTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = TestEnv::newDir(QStringLiteral("volume"));
        QDir(m_dir).mkpath(QStringLiteral("by-uuid"));
        // Plain empty files serve as the devices; the UUID links need something to point at.
        touch(QStringLiteral("vda"));
        touch(QStringLiteral("vdb"));
        // SetUp names the mount table and id files without creating them, so a test that does not
        // write one also covers its absence.
        m_sources.mountInfo = file(QStringLiteral("mountinfo"));
        m_sources.byUuidDir = file(QStringLiteral("by-uuid"));
        m_sources.machineIdFiles = {file(QStringLiteral("machine-id")), file(QStringLiteral("dbus-machine-id"))};
    }

    QString file(const QString& name) const { return m_dir + QLatin1Char('/') + name; }
    void touch(const QString& name, const QByteArray& content = QByteArray()) const
    {
        QFile f(file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
    void mountRootOn(const QString& device) const
    {
        // Root is listed twice, as when one file system is mounted over another, and the later
        // line must win. That line also has the optional field "shared:1", which shifts the
        // columns before the " - " separator, and a /boot line follows so that taking the last
        // line would fail.
        touch(QStringLiteral("mountinfo"),
              ("26 32 0:24 / /proc rw,relatime - proc proc rw\n"
               "21 1 254:1 / / rw,relatime - ext4 /dev/old rw\n"
               "32 2 254:0 / / rw,relatime shared:1 - ext4 " + QFile::encodeName(device) + " rw,discard\n"
               "33 32 0:29 / /boot rw - vfat /dev/vdb rw\n"));
    }
    void link(const QString& uuid, const QString& device) const
    {
        ASSERT_TRUE(QFile::link(file(device), file(QStringLiteral("by-uuid/") + uuid)));
    }

    QString m_dir;
    VolumeSerialSources m_sources;
};

TEST_F(VolumeSerialTest, RootFileSystemUuidComesFirst)
{
    mountRootOn(file(QStringLiteral("vda")));
    // A link to another device, made first, shows that the serial is found through the root's
    // device and not through whichever link comes up.
    link(QStringLiteral("ABCD-1234"), QStringLiteral("vdb"));
    // The first eight hexadecimal digits make the serial; the rest of the UUID is dropped.
    link(QStringLiteral("1a2b3c4d-5e6f-4711-8899-aabbccddeeff"), QStringLiteral("vda"));
    touch(QStringLiteral("machine-id"), "3d1219c7c4c5404aaa1f6d2a48adfda4\n");
    EXPECT_EQ(VolumeSerialFrom(m_sources), QStringLiteral("439041101")); // 0x1a2b3c4d
}

TEST_F(VolumeSerialTest, ShortUuidOfAFatVolumeIsItsSerial)
{
    mountRootOn(file(QStringLiteral("vdb")));
    link(QStringLiteral("ABCD-1234"), QStringLiteral("vdb"));
    EXPECT_EQ(VolumeSerialFrom(m_sources), QStringLiteral("2882343476")); // 0xABCD1234
}

TEST_F(VolumeSerialTest, MachineIdWhenTheRootHasNoUuid)
{
    // "overlay" is a file system name with no device path, as in a container, so no link can match
    // it and the vdb link must not be used instead.
    mountRootOn(QStringLiteral("overlay"));
    link(QStringLiteral("ABCD-1234"), QStringLiteral("vdb"));
    // An id file that exists but holds no valid id must be passed over, not end the search.
    touch(QStringLiteral("machine-id"), "not an id\n");
    touch(QStringLiteral("dbus-machine-id"), "3d1219c7c4c5404aaa1f6d2a48adfda4\n");
    EXPECT_EQ(VolumeSerialFrom(m_sources), QStringLiteral("1024596423")); // 0x3d1219c7
}

TEST_F(VolumeSerialTest, EmptyWhenNothingCanBeRead)
{
    EXPECT_EQ(VolumeSerialFrom(m_sources), QString());
}

TEST(VolumeSerial, SameDecimalNumberOnEveryCall)
{
    const QString first = GetVolumeSerial();
    EXPECT_EQ(GetVolumeSerial(), first);
    if (first.isEmpty())
        GTEST_SKIP() << "this machine has neither a root UUID nor a machine id";
    bool ok = false;
    const qulonglong value = first.toULongLong(&ok);
    EXPECT_TRUE(ok);
    // The largest unsigned 32-bit value, matching a serial made from eight hexadecimal digits.
    EXPECT_LE(value, 4294967295ULL);
    EXPECT_EQ(QString::number(value), first); // no sign, no leading zeros
}

} // namespace
