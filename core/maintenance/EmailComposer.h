#pragma once
// The e-mail dialog's rules without its window: which files of the documents folder
// a kind of mail offers, whether it goes to the accountant too, its HTML body and
// footer, the recipient list, and the sending of one message per address through
// the company's mail settings. QtCore only.

#include "core/conexao/MailSettings.h"
#include "platform/net/SmtpClient.h"

#include <QString>
#include <QStringList>

#include <functional>

// TypeEmail.
enum TEmailKind : int {
    ekNfeIssuedList = 0,
    ekQuotation = 1,
    ekBoleto = 2,
    ekNfe = 3,
    ekNfeReceivedList = 4,
    ekNfeReceivedZip = 5,
    ekSintegra = 6,
    ekSatList = 7,
    ekSaleFile = 8,
    ekNfeIssuedZip = 9,
};

// The public pages a body links to and the maker's address in the footer:
// Zafiranta.ini [EMAIL] SITE, NFEQUERY and SATQUERY, with the public query pages as
// defaults.
struct EmailAddresses {
    QString site;
    QString nfeQuery;
    QString satQuery;
};
EmailAddresses ReadEmailAddresses();

// The file patterns a kind offers, in order (none for the boleto: its caller adds the files).
QStringList AttachmentPatterns(int kind);
// Names (without folder) of the files of `folder` that match, pattern after
// pattern, each pattern's files in the order the file system lists them.
QStringList OfferedAttachments(int kind, const QString& folder);
QStringList OfferedAttachments(const QStringList& patterns, const QString& folder);
// The received-NF-e lists, the Sintegra file and the SAT list also go to the accountant.
bool KindGoesToAccountant(int kind);

// The body's lines of the kind, then the fixed footer.
QStringList EmailBodyLines(int kind, const QString& fantasy, const QString& keyAccess, const EmailAddresses& addresses);
QStringList EmailFooterLines(const EmailAddresses& addresses);

// The addresses of the "Para" text: split at ";" and at line breaks (the accountant's
// address goes on a line of its own), blanks trimmed, empty entries dropped.
QStringList SplitRecipients(const QString& text);

// The authorities a mail server's certificate may chain to besides the system's
// (a shop's own server with a certificate of its own making): Zafiranta.ini
// [EMAIL] CERTIFICADOSCA, a PEM file, absolute or relative to the ini's folder.
// Empty when not set. Mail logs in over TLS only, so such a server needs it.
QString ReadMailAuthorities();

// The mail component's settings as the SMTP client takes them, trusting `caFile`
// besides the system's authorities.
SmtpSettings SmtpSettingsFrom(const MailSettings& mail, const QString& caFile = {});

// One message per address, in order, each with every attachment once; the `copies`
// (the "C/Cópia" addresses) ride on the first message as its copy recipients, so each
// of them gets one copy. Stops at the first failure: earlier messages stay sent, later
// ones are not tried. Empty on success, else the error text (never holding the
// password). `sent` runs after each message that went.
QString SendEmails(const SmtpSettings& settings, const MailSettings& sender, const QStringList& recipients,
                   const QStringList& copies, const QString& subject, const QString& html, const QStringList& attachments,
                   const std::function<void(const QString& address)>& sent = {});
