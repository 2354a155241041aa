/*
 * Prepares and sends the program's e-mails. The kind number selects the attachment patterns, the
 * body lines and whether the accountant is included, while the links in body and footer come from
 * ReadEmailAddresses. For sending, SmtpSettingsFrom turns the company's mail settings into client
 * settings, with the certificate file found by ReadMailAuthorities, and SendEmails then works
 * through the recipient list. Nothing is cached: both ini readers open the file on each call.
 */
#include "core/maintenance/EmailComposer.h"

#include "core/base/Config.h"
#include "platform/base/IniFile.h"
#include "platform/net/NetError.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString kSeparator = QString(63, QLatin1Char('='));

} // namespace

EmailAddresses ReadEmailAddresses()
{
    EmailAddresses a;
    // The defaults are set before the ini is opened, so a missing or unreadable file still leaves
    // working query links. Only the site then stays empty. The same values serve as fallbacks for
    // the single keys below.
    a.nfeQuery = QStringLiteral("https://www.nfe.fazenda.gov.br/portal/consultaRecaptcha.aspx?tipoConsulta=resumo");
    a.satQuery = QStringLiteral("https://satsp.fazenda.sp.gov.br/COMSAT/Public/ConsultaPublica/ConsultaPublicaCfe.aspx");
    IniFile ini(IniConfigPath());
    if (!ini.exists() || !ini.load())
        return a;
    const QString section = QStringLiteral("EMAIL");
    a.site = ini.readString(section, QStringLiteral("SITE"), a.site).trimmed();
    a.nfeQuery = ini.readString(section, QStringLiteral("NFEQUERY"), a.nfeQuery).trimmed();
    a.satQuery = ini.readString(section, QStringLiteral("SATQUERY"), a.satQuery).trimmed();
    return a;
}

QStringList AttachmentPatterns(int kind)
{
    // A new kind needs a case here as well as in EmailBodyLines and KindGoesToAccountant. Without
    // one it offers no files, gets the issued-notes body and does not go to the accountant.
    switch (kind) {
    case ekNfeIssuedList:
    case ekNfe:
        return {QStringLiteral("*.xml"), QStringLiteral("*.pdf")};
    case ekQuotation:
        return {QStringLiteral("*.pdf")};
    case ekNfeReceivedList:
    case ekSatList:
        return {QStringLiteral("*.xml")};
    case ekNfeReceivedZip:
    case ekNfeIssuedZip:
        return {QStringLiteral("*.zip")};
    case ekSintegra:
    case ekSaleFile:
        return {QStringLiteral("*.txt")};
    default:
        return {};
    }
}

QStringList OfferedAttachments(int kind, const QString& folder)
{
    return OfferedAttachments(AttachmentPatterns(kind), folder);
}

QStringList OfferedAttachments(const QStringList& patterns, const QString& folder)
{
    QStringList names;
    const QDir dir(folder);
    // One listing per pattern keeps the groups apart: for an issued NF-e all the xml names come
    // before the pdf names. A file matching two patterns would appear twice, so the patterns of a
    // kind should not overlap.
    for (const QString& pattern : patterns)
        names << dir.entryList({pattern}, QDir::Files, QDir::Unsorted);
    return names;
}

bool KindGoesToAccountant(int kind)
{
    return kind == ekNfeReceivedList || kind == ekNfeReceivedZip || kind == ekSintegra || kind == ekSatList;
}

QStringList EmailBodyLines(int kind, const QString& fantasy, const QString& keyAccess, const EmailAddresses& a)
{
    switch (kind) {
    case ekQuotation:
        // These lines are HTML fragments, and the company name is inserted as it is, without
        // escaping.
        return {QStringLiteral("<font size=5> *** Em Anexo Orçamento de Produto(s) / Serviço(s) da Empresa:") + fantasy +
                    QStringLiteral(" *** </font><p></p>"),
                QStringLiteral("*** Agradecemos à preferência ***")};
    case ekBoleto:
        return {QStringLiteral("<font size=5> *** Em Anexo Boleto de Cobrança da Empresa: ") + fantasy +
                QStringLiteral(" *** </font> <p></p>")};
    case ekNfe:
        return {QStringLiteral("<font size=5> *** Nota Fiscal Eletrônica *** </font> <p></p>"),
                QStringLiteral("<b><p> Para consultar a nfe acesse o link abaixo digitando a chave de acesso: ") + keyAccess +
                    QStringLiteral(" </b></p> "),
                a.nfeQuery};
    case ekNfeReceivedList:
        return {QStringLiteral("<font size=5> *** Relação de Nota(s) de Entrada de Própria / Terceiro *** </font> <p></p> "),
                QStringLiteral("<b><p> Para consultar a nfe acesse o link abaixo digitando a chave de acesso </b></p> "),
                a.nfeQuery};
    case ekNfeReceivedZip:
        return {QStringLiteral("<font size=5> *** Relação de Nota(s) de Entrada Própria / Terceiro *** </font> <p> </p>"),
                QStringLiteral("<b><p> Para consultar a nfe acesse o link abaixo digitando a chave de acesso </b> </p>"),
                a.nfeQuery};
    case ekSintegra:
        return {QStringLiteral("*** Em Anexo Arquivo Sintegra da Empresa: ") + fantasy + QStringLiteral(" ***")};
    case ekSatList:
        return {QStringLiteral("<font size=5> *** Relação de Vendas(s) SAT CF-e *** </font> <p></p>"),
                QStringLiteral("<b><p> Para consultar a nfe acesse o link abaixo digitando a chave de acesso </b></p>"),
                a.satQuery};
    case ekSaleFile:
        return {QStringLiteral("*** Em Anexo Arquivo de Venda: ") + fantasy + QStringLiteral(" ***")};
    default: // the issued lists, 0 and 9
        return {QStringLiteral("<font size=5> *** Relação de Nota(s) de Saída *** </font> <p> </p>"),
                QStringLiteral("<b><p> Para consultar a nfe acesse o link abaixo digitando a chave de acesso </b></p>"),
                a.nfeQuery};
    }
}

QStringList EmailFooterLines(const EmailAddresses& a)
{
    // The two empty entries put blank lines between the body and the separator.
    return {QString(), QString(), QStringLiteral("<p> ") + kSeparator + QStringLiteral("</p>"),
            QStringLiteral("Powered by Velthora Sistema de Gestão ") + a.site + QStringLiteral(" <p>"),
            kSeparator + QStringLiteral(" </p> ")};
}

QStringList SplitRecipients(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[;\\r\\n]"));
    QStringList out;
    // SkipEmptyParts removes what lies between adjacent separators, such as CR and LF; the check
    // below removes parts holding only blanks. "a; b\r\n ;c" gives a, b and c.
    for (const QString& part : text.trimmed().split(separators, Qt::SkipEmptyParts)) {
        const QString address = part.trimmed();
        if (!address.isEmpty())
            out << address;
    }
    return out;
}

QString ReadMailAuthorities()
{
    const QString path = IniConfigPath();
    IniFile ini(path);
    if (!ini.exists() || !ini.load())
        return {};
    const QString file = ini.readString(QStringLiteral("EMAIL"), QStringLiteral("CERTIFICADOSCA")).trimmed();
    if (file.isEmpty() || QDir::isAbsolutePath(file))
        return file;
    // A relative name is resolved against the ini's folder, not the process's working directory,
    // so it does not matter where the program was started from.
    return QFileInfo(path).absolutePath() + QLatin1Char('/') + file;
}

SmtpSettings SmtpSettingsFrom(const MailSettings& mail, const QString& caFile)
{
    SmtpSettings s;
    s.caFile = caFile;
    s.host = mail.host.trimmed();
    // toInt gives 0 for a blank or non-numeric port.
    s.port = mail.port.trimmed().toInt();
    s.user = mail.user.trimmed();
    // The password is passed on untrimmed, unlike host and user, because blanks at its ends may
    // belong to it.
    s.password = mail.password;
    s.ssl = mail.ssl;
    s.startTls = mail.tls;
    // Zero or a negative count means the setting was not filled in, and three attempts are made.
    s.attempts = mail.attempts > 0 ? mail.attempts : 3;
    return s;
}

QString SendEmails(const SmtpSettings& settings, const MailSettings& sender, const QStringList& recipients,
                   const QStringList& copies, const QString& subject, const QString& html, const QStringList& attachments,
                   const std::function<void(const QString& address)>& sent)
{
    // One client serves the whole list. With no recipients the loop does not run and the empty
    // string, meaning success, comes back.
    SmtpClient client(settings);
    for (const QString& address : recipients) {
        MailMessage m;
        m.fromAddress = sender.from.trimmed();
        m.fromName = sender.fromName;
        m.to = address;
        // This compares the position in the list, not the text: the loop variable refers to the
        // list's own element. An address entered twice therefore still carries the copies only
        // once. Making the loop variable a copy would break the test, and no message would carry
        // them.
        if (&address == &recipients.first())
            m.cc = copies;
        m.subject = subject;
        m.html = html;
        m.attachments = attachments;
        try {
            client.send(m);
        } catch (const NetError& e) {
            return e.message();
        }
        // Reached only when send did not throw, so the callback can mark an address as done. After
        // a failure the caller knows from these calls which addresses were already served.
        if (sent)
            sent(address);
    }
    return QString();
}
