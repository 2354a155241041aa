/*
 * Turns the command line into UpdaterSwitches and words the refusal when something needed is
 * absent. ReadUpdaterSwitches looks each switch up on its own, collects complaints in messages
 * instead of stopping at the first, and checks the port number last. ok() and StartRefusalText
 * then go by the messages marked as errors; notes affect neither.
 */
#include "updater/UpdaterSwitches.h"

namespace {

// The value after the switch; a null text when the switch or its value is missing.
QString switchValue(const QStringList& args, const QString& word)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a.size() < 2 || (a[0] != QLatin1Char('-') && a[0] != QLatin1Char('/')))
            continue;
        // The first match wins, and the next argument is taken as the value even when it begins
        // with "-": in "-exename -path" the name becomes "-path".
        if (a.mid(1).compare(word, Qt::CaseInsensitive) == 0)
            return i + 1 < args.size() ? args[i + 1] : QString();
    }
    return QString();
}

} // namespace

bool UpdaterSwitches::ok() const
{
    for (const Message& m : messages)
        if (m.error)
            return false;
    return true;
}

bool ReadSwitchBool(const QString& text, bool fallback)
{
    const QString t = text.trimmed();
    bool isNumber = false;
    const qlonglong n = t.toLongLong(&isNumber);
    // Any whole number counts, so "2" and "-1" are true and "00" is false. A number too large for
    // 64 bits is not converted and ends at the fallback.
    if (isNumber)
        return n != 0;
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    return fallback;
}

UpdaterSwitches ReadUpdaterSwitches(const QStringList& arguments)
{
    UpdaterSwitches s;
    const auto required = [&](const char* word, QString* field, const QString& missing) {
        *field = switchValue(arguments, QLatin1String(word)).trimmed();
        if (field->isEmpty())
            s.messages.append({true, missing, QLatin1String(word)});
    };
    required("updserver", &s.updateServer, QStringLiteral("Servidor de atualização não informado"));
    required("updport", &s.updateServerPort, QStringLiteral("Porta do servidor de atualização não informada"));
    required("softcode", &s.exeSoftCode, QStringLiteral("Código do software não informado"));
    required("sdoc", &s.doc, QStringLiteral("CNPj / Documento não informado "));
    required("curver", &s.exeCurrentVersion, QStringLiteral("Versão atual do executável não informada"));
    required("path", &s.exePath, QStringLiteral("Caminho do executável não informado"));
    // Strips repeated separators, "/opt/app//" to "/opt/app", but leaves a lone "/" so that the
    // root stays a path.
    while (s.exePath.size() > 1 && (s.exePath.endsWith(QLatin1Char('/')) || s.exePath.endsWith(QLatin1Char('\\'))))
        s.exePath.chop(1);

    s.exeName = switchValue(arguments, QStringLiteral("exename")).trimmed();
    if (s.exeName.isEmpty())
        s.messages.append({false, QStringLiteral("Nome do executável não informado"), QStringLiteral("exename")});
    const QString run = switchValue(arguments, QStringLiteral("runexe"));
    // A missing or blank value leaves runExe at its default, true; unknown text does the same
    // through the fallback.
    if (run.trimmed().isEmpty())
        s.messages.append({false, QStringLiteral("Parametro de execução de software não informado"), QStringLiteral("runexe")});
    else
        s.runExe = ReadSwitchBool(run, true);

    // The port is handed to the service connection after the switches, and fails the
    // start on its own when it is not a port number.
    bool isNumber = false;
    const int port = s.updateServerPort.toInt(&isNumber);
    // A missing port fails here a second time, since an empty text is no number. s.port stays 0
    // after a failure.
    if (!isNumber || port < 1 || port > 65535)
        s.messages.append({true,
                           QStringLiteral("Erro definindo servidor de atualização:\r'%1' não é uma porta válida")
                               .arg(s.updateServerPort),
                           QStringLiteral("updport")});
    else
        s.port = port;
    return s;
}

QString UpdaterUsage()
{
    return QStringLiteral("Uso: TivraUpdate -updserver <servidor> -updport <porta> -softcode <código do software> "
                          "-sdoc <CNPJ ou documento> -curver <versão atual> -path <pasta do programa> "
                          "[-exename <programa>] [-runexe 0|1]");
}

QString StartRefusalText(const UpdaterSwitches& switches)
{
    QStringList lines;
    QStringList named;
    for (const UpdaterSwitches::Message& m : switches.messages) {
        // Keeps the first error of a switch. Without -updport there are two, and the one about the
        // missing value was added first, so the conversion error is dropped.
        if (!m.error || named.contains(m.word))
            continue;
        named << m.word;
        lines << QStringLiteral("- ") + QString(m.text).replace(QLatin1Char('\r'), QLatin1Char(' ')).trimmed()
                + QStringLiteral(" (-") + m.word + QLatin1Char(')');
    }
    if (lines.isEmpty())
        return QString();
    return QStringLiteral("Não foi possível iniciar o atualizador:\r") + lines.join(QLatin1Char('\r'))
        + QStringLiteral("\r\r") + UpdaterUsage();
}
