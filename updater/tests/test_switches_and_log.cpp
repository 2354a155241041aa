// The updater's command line, its byte texts, its log file, its settings and the
// package signature check.
#include "core/conexao/SecretProtection.h"
#include "platform/base/IniFile.h"
#include "updater/ByteText.h"
#include "updater/PackageSignature.h"
#include "updater/UpdaterConfig.h"
#include "updater/UpdaterLog.h"
#include "updater/UpdaterSwitches.h"
#include "updater/tests/UpdaterFixture.h"

#include "platform/testsupport/TestEnv.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Keeps the order in which the messages were reported, so a test can compare the whole list and
// notice an extra, missing or moved one.
QStringList errorsOf(const UpdaterSwitches& s)
{
    QStringList out;
    for (const auto& m : s.messages)
        if (m.error)
            out << m.text;
    return out;
}

// Notes do not make the switches invalid: in PortAndRunExeValues the case without -runexe still
// expects ok() to be true.
QStringList notesOf(const UpdaterSwitches& s)
{
    QStringList out;
    for (const auto& m : s.messages)
        if (!m.error)
            out << m.text;
    return out;
}

TEST(UpdaterSwitches, TheLogOnsCommandLineIsReadWhole)
{
    // The switches mix "-" with "/" and upper with lower case, and all must be recognised. The
    // space in the path needs no quoting, since each list element is one argument.
    const UpdaterSwitches s = ReadUpdaterSwitches({"-updserver", "atualiza.example", "/UPDPORT", "8211", "-curver",
                                                   "1.4.5.00", "-SoftCode", "TIVRA", "-path", "/opt/minha loja/",
                                                   "-sdoc", "11222333000181", "-exename", "Tivra", "-runexe", "1"});
    EXPECT_TRUE(s.ok()) << errorsOf(s).join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(s.messages.isEmpty());
    EXPECT_EQ(s.updateServer, QStringLiteral("atualiza.example"));
    EXPECT_EQ(s.port, 8211);
    EXPECT_EQ(s.exeSoftCode, QStringLiteral("TIVRA"));
    EXPECT_EQ(s.exeCurrentVersion, QStringLiteral("1.4.5.00"));
    // The slash at the end of "/opt/minha loja/" is dropped, so code that appends "/" and a name
    // gets a single slash.
    EXPECT_EQ(s.exePath, QStringLiteral("/opt/minha loja"));
    EXPECT_EQ(s.doc, QStringLiteral("11222333000181"));
    EXPECT_EQ(s.exeName, QStringLiteral("Tivra"));
    EXPECT_TRUE(s.runExe);
}

TEST(UpdaterSwitches, EveryMissingSwitchIsReportedThenThePort)
{
    // A lone word that is no switch must give the same messages as no arguments at all.
    for (const QStringList& args : {QStringList{}, QStringList{QStringLiteral("Tivra")}}) {
        const UpdaterSwitches s = ReadUpdaterSwitches(args);
        EXPECT_FALSE(s.ok());
        // The order is part of the check. The port appears twice: first as not given, then as not
        // valid, with nothing between the quotes because the text tested was empty.
        EXPECT_EQ(errorsOf(s), (QStringList{QStringLiteral("Servidor de atualização não informado"),
                                            QStringLiteral("Porta do servidor de atualização não informada"),
                                            QStringLiteral("Código do software não informado"),
                                            QStringLiteral("CNPj / Documento não informado "),
                                            QStringLiteral("Versão atual do executável não informada"),
                                            QStringLiteral("Caminho do executável não informado"),
                                            QStringLiteral("Erro definindo servidor de atualização:\r'' não é uma porta válida")}));
        EXPECT_EQ(notesOf(s), (QStringList{QStringLiteral("Nome do executável não informado"),
                                           QStringLiteral("Parametro de execução de software não informado")}));
        // With no -runexe the program is started; the switch is only needed to turn that off.
        EXPECT_TRUE(s.runExe);
    }
}

TEST(UpdaterSwitches, PortAndRunExeValues)
{
    // Holds each required switch except the port, so a case can fail through its port alone.
    const QStringList base{"-updserver", "h", "-softcode", "TIVRA", "-sdoc", "1", "-curver", "1.0.0.0", "-path", "/p"};
    // In these cases only "0" and "FALSE" turn the start off; an unknown word such as "talvez" or
    // a missing switch leaves it on. A port must be a number from 1 to 65535, so "abc", "0" and
    // "70000" are refused.
    const struct {
        const char* port;
        const char* runexe; // null: switch left out
        bool ok;
        bool runExe;
    } cases[] = {
        {"8211", "0", true, false},     {"8211", "FALSE", true, false}, {"8211", "true", true, true},
        {"8211", "talvez", true, true}, {"8211", nullptr, true, true},  {"abc", "1", false, true},
        {"0", "1", false, true},        {"70000", "1", false, true},
    };
    for (const auto& c : cases) {
        QStringList args = base;
        args << QStringLiteral("-updport") << QString::fromLatin1(c.port);
        if (c.runexe)
            args << QStringLiteral("-RUNEXE") << QString::fromLatin1(c.runexe);
        const UpdaterSwitches s = ReadUpdaterSwitches(args);
        EXPECT_EQ(s.ok(), c.ok) << c.port << " " << (c.runexe ? c.runexe : "-");
        EXPECT_EQ(s.runExe, c.runExe) << c.port << " " << (c.runexe ? c.runexe : "-");
        // The full list is compared: a port that was given but is wrong yields one error that
        // quotes it, and not the "não informada" one as well.
        if (!c.ok) {
            EXPECT_EQ(errorsOf(s), QStringList{QStringLiteral("Erro definindo servidor de atualização:\r'%1' não é uma "
                                                              "porta válida").arg(QLatin1String(c.port))});
        }
    }
}

TEST(FormatBytes, UnitsAndDecimals)
{
    // A fixed locale makes the decimal comma independent of the machine that runs the test.
    const QLocale ptBR(QLocale::Portuguese, QLocale::Brazil);
    // A unit is left only when its 1024 is exceeded: 1024 is still "1024 Byte(s)" and 1025 is "1
    // KB", and 1048576, which is 1024 times 1024, is still "1024 KB". Bytes and KB show no
    // decimals, MB and GB show two: 3670016 / 1048576 = 3.5 gives "3,50 MB". The flag only decides
    // on the space before the unit.
    const struct {
        qint64 bytes;
        bool spaced;
        const char* text;
    } cases[] = {
        {0, true, "0 Byte(s)"},         {512, true, "512 Byte(s)"},      {1024, true, "1024 Byte(s)"},
        {1025, true, "1 KB"},           {2048, true, "2 KB"},            {3670016, true, "3,50 MB"},
        {3670016, false, "3,50MB"},     {1048576, true, "1024 KB"},      {5368709120, true, "5,00 GB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatBytes(c.bytes, c.spaced, ptBR), QString::fromUtf8(c.text)) << c.bytes;
    // The same number with the C locale has a point, so the separator comes from the locale passed
    // in.
    EXPECT_EQ(FormatBytes(3670016, true, QLocale::c()), QStringLiteral("3.50 MB"));
}

TEST(UpdaterLog, EveryEntryIsInTheFileInItsFormatAndSecretsAreMasked)
{
    const QString dir = TestEnv::newDir(QStringLiteral("log"));
    UpdaterLog log;
    // Logged before there is a file. It must still become the first line, so the log has to keep
    // early entries and write them once setFile names the file.
    log.log(QStringLiteral("Criando pasta temporária: /tmp/x"));
    log.setFile(dir + QStringLiteral("/TivraUpdater.log"));
    // The secret is registered before the entry that contains it, and the file must then show ***
    // in its place.
    log.addSecret(QStringLiteral("segredo"));
    log.add(LogSeverity::Error, QStringLiteral("Check>Update"), QStringLiteral("senha segredo recusada"));
    log.add(LogSeverity::Warning, QStringLiteral("ExeUpdate"), QStringLiteral("aviso"));
    // From here on entries go to the list only; the next one must not reach the file.
    log.stopSaving();
    log.log(QStringLiteral("depois de parar"));

    QFile f(log.file());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
    // Splitting at CR LF leaves an empty fourth part after the last line end. A fourth line, or a
    // last line without its end, would change the count or the parts.
    ASSERT_EQ(lines.size(), 4) << "three lines, each ended by CR LF";
    const QRegularExpression time(QStringLiteral("^\\[[^\\]]+\\]"));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(time.match(lines[i]).hasMatch()) << lines[i].toStdString();
    // log() takes just a text; the severity Information and the title TivraUpdater are filled in
    // for it.
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("]Information>TivraUpdater>Criando pasta temporária: /tmp/x")));
    // ">" separates the fields, so one inside a title is doubled: "Check>Update" is written as
    // "Check>>Update" and can still be told from two fields.
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("]Error>Check>>Update>senha *** recusada")));
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("]Warning>ExeUpdate>aviso")));
    EXPECT_EQ(log.entries().size(), 4) << "the list keeps what the file no longer gets";
}

TEST(UpdaterConfig, AClearPasswordIsStoredProtectedOnFirstRead)
{
    const QString dir = TestEnv::newDir(QStringLiteral("config"));
    const QString path = dir + QStringLiteral("/TivraUpdater.ini");
    {
        // The block ends the life of this IniFile before ReadUpdaterConfig opens the same path and
        // rewrites the password in it.
        IniFile ini(path);
        ini.writeString(QStringLiteral("SERVIDOR"), QStringLiteral("Host"), QStringLiteral("atualiza.example"));
        ini.writeString(QStringLiteral("ATUALIZADOR"), QStringLiteral("Usuario"), QStringLiteral("loja"));
        ini.writeString(QStringLiteral("ATUALIZADOR"), QStringLiteral("Senha"), QStringLiteral("segredo"));
        ini.writeString(QStringLiteral("ATUALIZADOR"), QStringLiteral("ChavePublica"), QStringLiteral("fabricante.pem"));
    }
    // The caller gets the clear password from this very read, although the same call replaces it
    // in the file.
    const UpdaterConfig first = ReadUpdaterConfig(path);
    EXPECT_EQ(first.user, QStringLiteral("loja"));
    EXPECT_EQ(first.password, QStringLiteral("segredo"));
    // None of the keys written above names a scheme, so this is the default.
    EXPECT_EQ(first.scheme, QStringLiteral("https"));
    // A bare file name for the key is taken from the folder of the ini file, not from the working
    // directory.
    EXPECT_EQ(first.publicKeyFile, dir + QStringLiteral("/fabricante.pem"));
    EXPECT_TRUE(first.problem.isEmpty());

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The raw bytes are read, not the parsed settings, so the clear password would be found
    // wherever in the file it stood.
    const QByteArray text = f.readAll();
    EXPECT_FALSE(text.contains("segredo"));
    EXPECT_TRUE(text.contains("Senha={tvs1}"));
    EXPECT_TRUE(text.contains("Host=atualiza.example")) << "the log-on's keys stay";
    // The second read has to turn the protected value back into the same password.
    EXPECT_EQ(ReadUpdaterConfig(path).password, QStringLiteral("segredo"));

    // The value carries the mark of a protected password but the rest cannot be undone. The reader
    // must then give an empty password and a problem text, not pass the damaged text on as if it
    // were a password.
    IniFile(path).writeString(QStringLiteral("ATUALIZADOR"), QStringLiteral("Senha"), QStringLiteral("{tvs1}estragado"));
    const UpdaterConfig damaged = ReadUpdaterConfig(path);
    EXPECT_TRUE(damaged.password.isEmpty());
    EXPECT_FALSE(damaged.problem.isEmpty());
}

TEST(PackageSignature, SignedByTheToolWithEitherKeyKindAndRefusedOtherwise)
{
    const QString dir = TestEnv::newDir(QStringLiteral("sig"));
    const QString package = dir + QStringLiteral("/version_1_4_6_0.zip");
    WritePackage(package, {{"Tivra", "programa", 0755}});
    // True only when the command ended within 60 seconds with exit code 0, so a missing openssl
    // fails the test at the ASSERT instead of in a puzzling later check.
    const auto openssl = [](const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral("openssl"), args);
        return p.waitForFinished(60000) && p.exitCode() == 0;
    };
    // The tool gets the key and the package and must leave the signature beside the package as its
    // name plus ".sig", where the checks below read it.
    const auto sign = [&](const QString& key) {
        QProcess p;
        p.start(QStringLiteral("bash"), {QStringLiteral(TIVRA_SIGN_TOOL), key, package});
        return p.waitForFinished(60000) && p.exitCode() == 0;
    };
    // Each pass overwrites the key files and the signature. After the loop they are those of the
    // RSA pass, and the checks further down work on them.
    for (const QStringList& gen : {QStringList{"-algorithm", "ed25519"},
                                   QStringList{"-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048"}}) {
        const QString priv = dir + QStringLiteral("/privada.pem");
        const QString pub = dir + QStringLiteral("/publica.pem");
        ASSERT_TRUE(openssl(QStringList{"genpkey"} + gen + QStringList{"-out", priv}));
        ASSERT_TRUE(openssl({"pkey", "-in", priv, "-pubout", "-out", pub}));
        ASSERT_TRUE(sign(priv)) << gen[1].toStdString();
        QString error;
        EXPECT_TRUE(VerifyPackageSignature(package, package + QStringLiteral(".sig"), pub, &error))
            << gen[1].toStdString() << ": " << error.toStdString();
        // The private key file is not a public key.
        EXPECT_FALSE(VerifyPackageSignature(package, package + QStringLiteral(".sig"), priv, &error));
        EXPECT_TRUE(error.startsWith(QStringLiteral("Chave pública do fabricante inválida"))) << error.toStdString();
    }
    QFile sig(package + QStringLiteral(".sig"));
    ASSERT_TRUE(sig.open(QIODevice::ReadWrite));
    QByteArray bytes = sig.readAll();
    // Flipping one bit changes the content of the signature and keeps its length, so a check of
    // the size alone would not notice.
    bytes[10] = char(bytes[10] ^ 1);
    // readAll left the position at the end; without going back, the changed bytes would be
    // appended after the good ones.
    sig.seek(0);
    sig.write(bytes);
    // Closing flushes the bytes, so that the check below, which opens the file by its name, sees
    // them.
    sig.close();
    QString error;
    EXPECT_FALSE(VerifyPackageSignature(package, package + QStringLiteral(".sig"), dir + QStringLiteral("/publica.pem"), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Assinatura do pacote inválida"))) << error.toStdString();
    // A signature file that does not exist has its own message, different from the one for a
    // signature that does not match.
    EXPECT_FALSE(VerifyPackageSignature(package, dir + QStringLiteral("/nada.sig"), dir + QStringLiteral("/publica.pem"), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Pacote sem assinatura"))) << error.toStdString();
}

} // namespace
