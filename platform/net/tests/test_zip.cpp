// Zipping the backup: entries under their own names with the bytes unchanged, and
// every failure a false with a message and no archive left behind.
#include "platform/net/ZipArchive.h"

#include "platform/testsupport/TestEnv.h"

#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

QString writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(data);
    return path;
}

QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(Zip, EntriesKeepTheirNamesAndBytes)
{
    const QString dir = TestEnv::newDir(QStringLiteral("zip"));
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
    EXPECT_LT(QFile(zip).size(), noise.size() + repetitive.size()) << "deflated";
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
        if (!c.leftOver.isEmpty()) {
            EXPECT_FALSE(QFile::exists(c.leftOver)) << c.name;
        }
    }
    EXPECT_TRUE(ZipEntryNames(notZip).isEmpty());
}

} // namespace
