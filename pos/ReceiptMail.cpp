/*
 * Composes the parts of a receipt mail: attachment patterns, HTML body, folder and subject.
 * CounterMailBody asks ConsultationAddress where the customer can look the document up, and leaves
 * that line out when the answer is empty. The terminal kind decides both the address and the
 * wording, with 'S' meaning SAT and anything else treated as NFC-e.
 */
#include "pos/ReceiptMail.h"

#include "core/base/Config.h"
#include "core/maintenance/EmailComposer.h"
#include "platform/base/IniFile.h"
#include "platform/base/ProgramDir.h"
#include "platform/dataset/EditMask.h"
#include "platform/fiscal/FiscalError.h"
#include "platform/fiscal/NfceQrCode.h"

QStringList CounterMailPatterns(int kind)
{
    switch (kind) {
    case cmFiscalMemory:
        return {QStringLiteral("*.txt")};
    case cmReceipts:
        return {QStringLiteral("*.pdf"), QStringLiteral("*.xml")};
    case cmZippedReceipts:
        return {QStringLiteral("*.zip")};
    default:
        return {};
    }
}

QString ConsultationAddress(const CounterMailShop& shop)
{
    // The state becomes part of the setting's name, so " sp" has to end up as CONSULTASP.
    const QString uf = shop.uf.trimmed().toUpper();
    // A SAT terminal has one address whatever its state, so the state table and the CONSULTA
    // settings are not consulted.
    if (shop.terminalKind == QLatin1Char('S'))
        return ReadEmailAddresses().satQuery;
    QString fallback;
    try {
        if (!uf.isEmpty())
            fallback = NfceQrCode::addresses(uf, 1).urlChave;
    } catch (const FiscalError&) {
        // A state the table does not list: no default.
    }
    IniFile ini(IniConfigPath());
    // Without a readable settings file the table's address still serves.
    if (!ini.exists() || !ini.load())
        return fallback;
    return ini.readString(QStringLiteral("EMAIL"), QStringLiteral("CONSULTA") + uf, fallback).trimmed();
}

QStringList CounterMailBody(int kind, const CounterMailShop& shop, const QString& keyAccess)
{
    // The fiscal memory mail has no key or shop to quote, so its body ends with this one line.
    if (kind == cmFiscalMemory)
        return {QStringLiteral("<font size=5> *** Arquivo MFD *** </font> <p> </p>")};
    QStringList lines{QStringLiteral("<font size=5>*** Cupom Fiscal Eletrônica *** </font> <p> </p>")};
    const QString document = shop.terminalKind == QLatin1Char('S') ? QStringLiteral("a CFe SAT") : QStringLiteral("a NFC-e");
    // Key, address and shop name are escaped because the lines are HTML; a shop named "A & B"
    // would otherwise put a bare ampersand in the markup.
    lines << QStringLiteral("<b><p> Para consultar ") + document +
                 QStringLiteral(" acesse o link abaixo digitando a chave de acesso: ") + keyAccess.toHtmlEscaped() +
                 QStringLiteral("</b> </p>");
    const QString address = ConsultationAddress(shop);
    if (!address.isEmpty())
        lines << QStringLiteral("<p>  ") + address.toHtmlEscaped() + QStringLiteral("</p>");
    lines << QStringLiteral("Razão Social: ") + shop.fantasy.toHtmlEscaped() + QStringLiteral("     CNPJ: ") +
                 FormatMaskText(QLatin1String(MaskCnpj), shop.document.trimmed());
    lines << QStringLiteral("<p> Obs.: Este e-mail foi enviado automaticamente pelo sistema de Cupom Fiscal Eletrônico ") +
                 (shop.terminalKind == QLatin1Char('S') ? QStringLiteral("SAT (CFe)") : QStringLiteral("(NFC-e)")) +
                 QStringLiteral(" da Velthora Automação Comercial. </p>");
    return lines;
}

QString ReceiptMailFolder(const QDate& day)
{
    // 5 March 2024 gives "email/05032024".
    return ProgramFile(QStringLiteral("email/") + day.toString(QStringLiteral("ddMMyyyy")));
}

QString ReceiptMailSubject(const QString& day, const QString& fantasy)
{
    return QStringLiteral("COMPRA MERCADORIA ") + day + QStringLiteral(" - ") + fantasy;
}
