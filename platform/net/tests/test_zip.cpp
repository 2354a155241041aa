// Zipping the backup: entries under their own names with the bytes unchanged, and
// every failure a false with a message and no archive left behind.
#include "platform/net/ZipArchive.h"

#include "platform/testsupport/TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

namespace {

QString writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(data);
    return path;
}

// A file that cannot be opened reads as empty, so compare the result with data that is not empty.
QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(Zip, EntriesKeepTheirNamesAndBytes)
{
    const QString dir = TestEnv::newDir(QStringLiteral("zip"));
    // Random bytes hardly compress, and the fixed seed makes them the same on every run. The
    // repeated text after them is what deflate can shrink.
    QByteArray noise(2 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator gen(42);
    for (char& c : noise)
        c = char(gen.generate());
    const QByteArray repetitive = QByteArray("PRODUCT|Café|12,50\n").repeated(50000);
    const QString a = writeFile(dir + QStringLiteral("/LOJA26122024103000.fbk"), noise + repetitive);
    const QString b = writeFile(dir + QStringLiteral("/relação.txt"), repetitive);
    const QString zip = dir + QStringLiteral("/LOJA.zip");
    QString error;
    ASSERT_TRUE(ZipFiles(zip, {a, b}, &error)) << error.toStdString();
    // The right side is 2,097,152 + 1,000,000 bytes, the size of the first file alone. The archive
    // also holds the second file of 1,000,000 bytes and must still come out smaller, which it
    // could not if entries were merely stored.
    EXPECT_LT(QFile(zip).size(), noise.size() + repetitive.size()) << "deflated";
    // Entries carry the bare file name, without the folder they came from, in the order given.
    EXPECT_EQ(ZipEntryNames(zip), (QStringList{QStringLiteral("LOJA26122024103000.fbk"), QStringLiteral("relação.txt")}));
    ASSERT_TRUE(UnzipEntry(zip, QStringLiteral("LOJA26122024103000.fbk"), dir + QStringLiteral("/out.fbk"), &error));
    EXPECT_EQ(read(dir + QStringLiteral("/out.fbk")), noise + repetitive);
    ASSERT_TRUE(UnzipEntry(zip, QStringLiteral("relação.txt"), dir + QStringLiteral("/out.txt"), &error));
    EXPECT_EQ(read(dir + QStringLiteral("/out.txt")), repetitive);

    // Zipping anew replaces the archive rather than adding to it.
    ASSERT_TRUE(ZipFiles(zip, {b}, &error));
    EXPECT_EQ(ZipEntryNames(zip), QStringList{QStringLiteral("relação.txt")});
}

TEST(Zip, FailuresAreFalseWithAMessage)
{
    const QString dir = TestEnv::newDir(QStringLiteral("zip-fail"));
    const QString good = writeFile(dir + QStringLiteral("/a.fbk"), "dados");
    const QString notZip = writeFile(dir + QStringLiteral("/falso.zip"), "isto não é zip");
    const QString zip = dir + QStringLiteral("/ok.zip");
    // A sound archive, so that "entry_missing" fails because of the entry and not because of the
    // file.
    ASSERT_TRUE(ZipFiles(zip, {good}));
    const struct {
        const char* name;
        std::function<bool(QString*)> run;
        QString leftOver; // a file that must not exist afterwards
    } cases[] = {
        {"source_missing", [&](QString* e) { return ZipFiles(dir + QStringLiteral("/x.zip"), {dir + QStringLiteral("/sumiu.fbk")}, e); },
         dir + QStringLiteral("/x.zip")},
        {"target_folder_missing", [&](QString* e) { return ZipFiles(dir + QStringLiteral("/no/dir/y.zip"), {good}, e); }, QString()},
        {"entry_missing", [&](QString* e) { return UnzipEntry(zip, QStringLiteral("b.fbk"), dir + QStringLiteral("/b.fbk"), e); },
         dir + QStringLiteral("/b.fbk")},
        {"not_a_zip", [&](QString* e) { return UnzipEntry(notZip, QStringLiteral("a.fbk"), dir + QStringLiteral("/c.fbk"), e); },
         dir + QStringLiteral("/c.fbk")},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(c.run(&error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
        // Empty for the missing target folder, where there is no path worth looking at.
        if (!c.leftOver.isEmpty()) {
            EXPECT_FALSE(QFile::exists(c.leftOver)) << c.name;
        }
    }
    // ZipEntryNames is given no place for a message here: a file that is no archive simply has no
    // names.
    EXPECT_TRUE(ZipEntryNames(notZip).isEmpty());
}

// An archive written entry by entry, names and attributes as given, so that the
// tests can make the archives a hostile server would send.
struct RawEntry {
    // Bytes rather than QString, so that a name can be stored in an encoding other than UTF-8.
    QByteArray name;
    QByteArray data;
    mode_t mode = 0; // Unix mode in the external attributes, 0 for none
};

QString writeRawZip(const QString& path, const std::vector<RawEntry>& entries)
{
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
    for (const RawEntry& e : entries) {
        zip_int64_t i = -1;
        // A trailing slash marks a folder in a zip; such an entry is added without its `data`.
        if (e.name.endsWith('/')) {
            i = zip_dir_add(za, e.name.constData(), ZIP_FL_ENC_RAW);
        } else {
            // The last argument 0 leaves the buffer with the caller, and libzip reads it only in
            // zip_close(). The entries must therefore stay alive and unchanged until then.
            zip_source_t* src = zip_source_buffer(za, e.data.constData(), zip_uint64_t(e.data.size()), 0);
            i = zip_file_add(za, e.name.constData(), src, ZIP_FL_ENC_RAW);
        }
        // The Unix mode sits in the upper 16 bits of the attributes: S_IFLNK | 0777 is 0xA1FF and
        // is stored as 0xA1FF0000. With mode 0 the entry keeps libzip's defaults.
        if (i >= 0 && e.mode)
            zip_file_set_external_attributes(za, zip_uint64_t(i), 0, ZIP_OPSYS_UNIX, zip_uint32_t(e.mode) << 16);
    }
    zip_close(za);
    return path;
}

// Lists folders and hidden files too, so anything unexpected in the tree shows up. Sorting makes
// the result independent of the order in which the file system returns names.
QStringList filesBelow(const QString& dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    out.sort();
    return out;
}

TEST(UnzipArchive, WritesTheTreeWithItsFoldersModesAndProgress)
{
    const QString dir = TestEnv::newDir(QStringLiteral("unzip"));
    const QByteArray big = QByteArray("0123456789").repeated(100000);
    // "docs" has no entry of its own and must be created from the path of its file, while "lib/"
    // comes as an entry.
    const QString zip = writeRawZip(dir + QStringLiteral("/pkg.zip"), {
        {"Tivra", "#!/bin/sh\n", S_IFREG | 0755},
        {"lib/", {}, S_IFDIR | 0755},
        {"lib/libZafirantaDll.so", big, S_IFREG | 0644},
        {"./docs/leia-me.txt", "olá"},
        {"rela\xe7\xe3o.txt", "ansi"}, // a Windows name in the ANSI code page
    });
    QStringList progressNames;
    qint64 lastWritten = 0;
    QString error;
    ASSERT_TRUE(UnzipArchive(zip, dir + QStringLiteral("/out"), [&](const QString& name, qint64 written, qint64 size) {
        // A large entry may report more than once, so repeated names in a row count as one.
        if (progressNames.isEmpty() || progressNames.last() != name)
            progressNames << name;
        EXPECT_LE(written, size);
        lastWritten = written;
        return true;
    }, &error)) << error.toStdString();
    // The "./" is gone from the path on disk, and the code page name has become proper Unicode.
    EXPECT_EQ(filesBelow(dir + QStringLiteral("/out")),
              (QStringList{QStringLiteral("Tivra"), QStringLiteral("docs"), QStringLiteral("docs/leia-me.txt"),
                           QStringLiteral("lib"), QStringLiteral("lib/libZafirantaDll.so"), QStringLiteral("relação.txt")}));
    EXPECT_EQ(read(dir + QStringLiteral("/out/lib/libZafirantaDll.so")), big);
    EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/out/Tivra")).isExecutable());
    // Progress gives the name as stored, with its "./", and the folder entry "lib/" is not
    // reported.
    EXPECT_EQ(progressNames, (QStringList{QStringLiteral("Tivra"), QStringLiteral("lib/libZafirantaDll.so"),
                                          QStringLiteral("./docs/leia-me.txt"), QStringLiteral("relação.txt")}));
    // Bytes are counted per entry, not over the archive: the last one holds "ansi", 4 bytes.
    EXPECT_EQ(lastWritten, 4);
}

TEST(UnzipArchive, EntriesThatWouldLeaveTheFolderRefuseTheWholeArchive)
{
    const QString dir = TestEnv::newDir(QStringLiteral("unzip-evil"));
    // All cases but the last begin with a harmless ok.txt. Unpacking entry by entry until the bad
    // one would leave it on disk, so the names have to be checked before the first write.
    const struct {
        const char* name;
        std::vector<RawEntry> entries;
    } cases[] = {
        {"dot_dot", {{"ok.txt", "a"}, {"../fora.txt", "x"}}},
        {"dot_dot_inside", {{"ok.txt", "a"}, {"lib/../../fora.txt", "x"}}},
        {"backslash_dot_dot", {{"ok.txt", "a"}, {"..\\fora.txt", "x"}}},
        {"absolute", {{"ok.txt", "a"}, {"/tmp/fora.txt", "x"}}},
        {"drive_letter", {{"ok.txt", "a"}, {"C:\\Windows\\fora.txt", "x"}}},
        {"symlink", {{"ok.txt", "a"}, {"link", "/etc", S_IFLNK | 0777}}},
        {"file_and_folder", {{"lib", "a"}, {"lib/x.so", "x"}}},
    };
    for (const auto& c : cases) {
        const QString base = dir + QLatin1Char('/') + QLatin1String(c.name);
        QDir().mkpath(base);
        const QString zip = writeRawZip(base + QStringLiteral("/pkg.zip"), c.entries);
        QString error;
        // The target lies two levels below `base`, so "../fora.txt" would land in "out". The check
        // that "out" does not exist catches that as well as a partly written tree.
        EXPECT_FALSE(UnzipArchive(zip, base + QStringLiteral("/out/newVer"), {}, &error)) << c.name;
        // The fixed opening of the text tells a refused entry from a damaged archive or a failed
        // write.
        EXPECT_TRUE(error.startsWith(QStringLiteral("Entrada recusada no pacote"))) << c.name << ": " << error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral("/out"))) << c.name << ": nothing is written";
        EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral("/fora.txt"))) << c.name;
    }
}

TEST(UnzipArchive, DamagedArchivesAndAStopFail)
{
    const QString dir = TestEnv::newDir(QStringLiteral("unzip-bad"));
    const QByteArray data = QByteArray("conteúdo do pacote ").repeated(5000);
    const QString good = writeRawZip(dir + QStringLiteral("/good.zip"), {{"a.txt", data}, {"b.txt", data}});
    QByteArray bytes = read(good);
    // A zip keeps its directory at the end, so half the file has lost it.
    const QString truncated = writeFile(dir + QStringLiteral("/truncated.zip"), bytes.left(bytes.size() / 2));
    // Bytes flipped inside the first entry's compressed data: the checksum no longer holds.
    QByteArray flipped = bytes;
    // The first local header takes 30 bytes plus 5 for the name "a.txt", so offsets 60 to 89 lie
    // beyond it. The directory at the end stays whole, and the damage shows only when the data is
    // read.
    for (int i = 60; i < 90; ++i)
        flipped[i] = char(flipped[i] ^ 0x5A);
    const QString corrupt = writeFile(dir + QStringLiteral("/corrupt.zip"), flipped);
    const QString notZip = writeFile(dir + QStringLiteral("/falso.zip"), "isto não é zip");

    for (const QString& zip : {truncated, corrupt, notZip, dir + QStringLiteral("/sumiu.zip")}) {
        QString error;
        EXPECT_FALSE(UnzipArchive(zip, dir + QStringLiteral("/out"), {}, &error)) << zip.toStdString();
        EXPECT_FALSE(error.isEmpty()) << zip.toStdString();
    }
    QString error;
    int calls = 0;
    // The first call returns true (1 < 2) and the second false (2 < 2), so the stop comes after
    // unpacking has begun.
    EXPECT_FALSE(UnzipArchive(good, dir + QStringLiteral("/stopped"), [&](const QString&, qint64, qint64) { return ++calls < 2; },
                              &error));
    // A stop asked for by the caller has its own text, so it is not mistaken for a damaged
    // archive.
    EXPECT_EQ(error, QStringLiteral("Descompactação interrompida"));
}

} // namespace
