#pragma once
// Runs a command-line tool of the machine (xmlsec1, xmllint, openssl) the way a
// person would check our files with it.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

struct ToolResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    bool ok() const { return exitCode == 0; }
};

inline ToolResult RunTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    ToolResult r;
    if (!p.waitForStarted(30000) || !p.waitForFinished(120000))
        return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

inline QString WriteTemp(const QString& dir, const QString& name, const QByteArray& data)
{
    const QString path = dir + QLatin1Char('/') + name;
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(data);
    return path;
}

// xmlsec1's verdict on a signed fiscal document, with the signer's chain checked
// against the authority.
inline ToolResult XmlsecVerify(const QString& file, const QString& caPem, const QString& idElement)
{
    return RunTool(QStringLiteral("xmlsec1"),
                   {QStringLiteral("--verify"), QStringLiteral("--trusted-pem"), caPem,
                    QStringLiteral("--id-attr:Id"), QStringLiteral("http://www.portalfiscal.inf.br/nfe:") + idElement,
                    file});
}

// xmllint's verdict on a document against one of the layout's schema files: empty
// when it is valid, else what xmllint said. The document is written to `dir` as
// `name` and removed after.
inline QString XmllintVerdict(const QByteArray& xml, const QString& schema, const QString& dir,
                              const QString& name = QStringLiteral("lint.xml"))
{
    const QString file = dir + QLatin1Char('/') + name;
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QStringLiteral("cannot write");
    f.write(xml);
    f.close();
    QProcess lint;
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--schema"), schema, file});
    if (!lint.waitForFinished(60000))
        return QStringLiteral("xmllint did not finish");
    QFile::remove(file);
    return lint.exitCode() == 0 ? QString() : QString::fromUtf8(lint.readAllStandardError());
}
