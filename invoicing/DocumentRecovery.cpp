/*
 * Re-sends stored sales invoices to the tax authority and fetches authorised XML by access key for
 * sales and purchase invoices. The two fetches take the same path: local preconditions, service
 * status, distribution query, choice of the whole document, NfeProcProblem, then a transaction
 * that stores it. Nothing is written to the database by them before the checks pass. Errors thrown
 * by the service calls are turned into Outcomes, and the settings come from config(), with the
 * caller's adjustment applied. Re-sending leaves the work to DriveSaleNfeService and gathers one
 * log line per marked row.
 */
#include "invoicing/DocumentRecovery.h"

#include "core/base/Config.h"
#include "core/base/DayLog.h"
#include "invoicing/DriveSaleNfeService.h"
#include "invoicing/FiscalCalls.h"
#include "invoicing/IssuedDocuments.h"
#include "invoicing/NfeManifestation.h"
#include "invoicing/TDmDriveSale.h"
#include "platform/base/IniFile.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataField.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbTransaction.h"
#include "platform/fiscal/FiscalError.h"
#include "platform/fiscal/NfeDocument.h"
#include "platform/fiscal/XmlSignatureVerifier.h"
#include "platform/fiscal/print/DanfeReport.h"
#include "platform/fiscal/ws/AuthorityTable.h"
#include "platform/fiscal/ws/FiscalServiceError.h"
#include "platform/fiscal/ws/NfeWebServices.h"
#include "platform/fiscal/ws/ProcAssembly.h"
#include "purchasing/TDmDriveBuy.h"

#include <QFile>

#include <exception>

namespace {

// Cuts the configured PEM bundle into single certificates. With no path set or a file that cannot
// be opened, the list is empty and no error is raised here.
QList<QByteArray> TrustedAuthorities()
{
    QList<QByteArray> trusted;
    const QString caFile = IniFile(IniConfigPath()).readString(QStringLiteral("SETTING"), QStringLiteral("NFECAFILE"));
    if (QFile f(caFile); !caFile.isEmpty() && f.open(QIODevice::ReadOnly)) {
        const QByteArray end("-----END CERTIFICATE-----");
        const QByteArray pem = f.readAll();
        // Each piece runs from the end of the previous one through the next END line, and text
        // after the last END line is dropped. The marker has 25 characters, so with markers at
        // 1000 and 2500 the pieces are bytes 0 to 1024 and 1025 to 2524.
        for (qsizetype from = 0, at; (at = pem.indexOf(end, from)) >= 0; from = at + end.size())
            trusted << pem.mid(from, at + end.size() - from).trimmed();
    }
    return trusted;
}

// The signed NFe as it stands inside an nfeProc; empty when there is none.
QByteArray SignedNfeOf(const QByteArray& xml)
{
    // The search is case sensitive, so the enclosing "<nfeProc" does not match. The bytes are cut
    // out unchanged because the signature and digest are checked on them. The 6 is the length of
    // the closing tag: a start at 100 and a closing tag at 500 give 406 bytes. A missing closing
    // tag yields -1, which the comparison with the start catches.
    const qsizetype from = xml.indexOf("<NFe");
    const qsizetype to = xml.indexOf("</NFe>");
    return from < 0 || to < from ? QByteArray() : xml.mid(from, to + 6 - from);
}

// Strips the punctuation of a formatted document number: "12.345-6" gives "123456".
QString DigitsOf(const QString& text)
{
    QString out;
    for (const QChar c : text)
        if (c.isDigit())
            out += c;
    return out;
}

// Only the beginning is compared, so whatever follows procNFe in the schema name does not matter.
// Summaries have a schema beginning with resNFe and fail this test.
bool IsWholeDocument(const QString& schema)
{
    return schema.startsWith(QLatin1String("procNFe"));
}

} // namespace

// The first failed check gives the reason. The key is compared exactly, so callers pass it
// trimmed. `read` is written only after every check has passed and is left alone otherwise.
QString NfeProcProblem(const QByteArray& xml, const QString& key, bool verifySignature, NfeDocument* read)
{
    if (!xml.contains("<nfeProc"))
        return QStringLiteral("o texto não é um nfeProc (NF-e com protocolo).");
    NfeDocument doc;
    try {
        doc = ReadAuthorisedNfe(xml);
    } catch (const FiscalError& e) {
        return e.message();
    }
    if (doc.accessKey().digits() != key)
        return QStringLiteral("a chave do XML não é a desta nota (%1).").arg(key);
    const QByteArray nfe = SignedNfeOf(xml);
    if (nfe.isEmpty())
        return QStringLiteral("o XML não traz a NF-e assinada.");
    try {
        if (verifySignature)
            XmlSignatureVerifier(TrustedAuthorities()).verify(nfe, QStringLiteral("infNFe"));
        // Runs whether or not the signature is verified. A matching key alone would not show that
        // the protocol was issued for this content; the digest ties the two together.
        if (ProcAssembly::SignatureDigest(nfe) != doc.protocol.digVal)
            return QStringLiteral("o protocolo não é o deste documento (digest diferente).");
    } catch (const FiscalError& e) {
        return e.message();
    } catch (const FiscalServiceError& e) {
        return e.message();
    }
    if (read)
        *read = std::move(doc);
    return {};
}

QString ResendNothingMarkedLine()
{
    return QStringLiteral("XML`s Recuperado com Sucesso!");
}

DocumentRecovery::DocumentRecovery(TDmConexao& conexao)
    : m_conexao(conexao)
{
}

// Built anew on each call, so changed settings or a changed adjustment take effect with the next
// request.
NfeServiceConfig DocumentRecovery::config(int companyId)
{
    return DriveSaleNfeConfig(m_conexao, companyId, QString(), m_adjust);
}

OutcomeWith<QStringList> DocumentRecovery::ResendMarked(TDmDriveSale& dm)
{
    ClientDataSet& list = *dm.cdsConsultSale;
    if (!list.Active() || list.IsEmpty())
        return {Outcome::NothingToDo()};
    // The result is dropped on purpose: the call only finds out whether the settings can be built,
    // before any invoice is sent. It tests the company of the current row, not that of each marked
    // one.
    try {
        config(list.FieldByName(QStringLiteral("Empresa"))->asInteger());
    } catch (const FiscalServiceError& e) {
        return {Outcome::Failure(QStringLiteral("NF-e não reenviada"), e.message())};
    }
    struct Row {
        int id, company;
        QString number;
    };
    // The marked rows are copied first, so the sending loop does not depend on the list while the
    // service works on the same module. Anything but blanks in X counts as a mark.
    QList<Row> marked;
    ForEachListRow(list, [&] {
        if (!list.FieldByName(QStringLiteral("X"))->asString().trimmed().isEmpty())
            marked << Row{list.FieldByName(QStringLiteral("Codigo"))->asInteger(),
                          list.FieldByName(QStringLiteral("Empresa"))->asInteger(),
                          list.FieldByName(QStringLiteral("NF-E"))->asString().trimmed()};
    });
    QStringList lines;
    DriveSaleNfeService service(dm, m_conexao);
    // Gives the service the same adjustment that config() applies here.
    service.SetConfigAdjust(m_adjust);
    for (const Row& row : marked) {
        Outcome sent;
        // An exception is turned into this row's outcome, so one failing invoice does not keep the
        // following ones from being sent.
        try {
            sent = service.SendDriveSaleNfe(row.id, row.company, QString(), QStringLiteral("S"));
        } catch (const std::exception& e) {
            sent = Outcome::Failure(QStringLiteral("NF-e não reenviada"), FiscalErrorText(e));
        }
        // An invoice never sent gets its number on the way.
        QString number = row.number;
        // The module may hold another invoice, or none, after a failed send. The id comparison
        // keeps a foreign number out of the line, which then reads "NF-e[] => " and the reason.
        if (number.isEmpty() && dm.HasInvoice() && dm.cdsDriveSale->FieldByName(QStringLiteral("DVS_ID"))->asInteger() == row.id)
            number = dm.cdsDriveSale->FieldByName(QStringLiteral("DVS_NUMBER"))->asString().trimmed();
        // Keeps each invoice on a single log line: a text of two lines is joined with " - ". The
        // default wording is used only for a success that brought no text.
        QString what = sent.text().replace(QLatin1Char('\n'), QStringLiteral(" - "));
        if (sent.ok() && what.isEmpty())
            what = QStringLiteral("NF-e autorizada.");
        lines << QStringLiteral("NF-e[") + number + QStringLiteral("] => ") + what;
    }
    // Each marked row has added a line, failed or not, so an empty list means that nothing was
    // marked.
    if (lines.isEmpty())
        lines << ResendNothingMarkedLine();
    return {Outcome::Success(), lines};
}

// Early refusals and failures carry no text. Once the distribution has answered, each outcome also
// brings the whole answer, so the user can read it even when nothing was stored.
OutcomeWith<QString> DocumentRecovery::DownloadNfe(DbConnection& db, int invoiceId, int companyId, const QString& key,
                                                   const QString& interestedDoc)
{
    if (key.trimmed().isEmpty())
        return {Outcome::Refusal(QStringLiteral("DVS_KEYACCESS"), QStringLiteral("NF-e sem chave de acesso."))};
    DistributionResult answer;
    try {
        const NfeServiceConfig c = config(companyId);
        NfeWebServices ws(c);
        // The service status is asked first, and the distribution is queried only when the service
        // is in operation.
        const ServiceStatusResult s = ws.status();
        if (!s.inOperation())
            return {Outcome::Failure(QStringLiteral("Serviço da SEFAZ indisponível"), s.status.text())};
        DistributionRequest request;
        request.mode = DistributionRequest::Mode::ByKey;
        request.authorUf = AuthorityTable::builtIn().cUF(c.uf);
        request.interestedDoc = DigitsOf(interestedDoc);
        request.value = key.trimmed();
        answer = ws.distribution(request);
    } catch (const std::exception& e) {
        return {Outcome::Failure(QStringLiteral("Erro ao consultar a distribuição da NF-e"), FiscalErrorText(e))};
    }
    QString text = answer.status.text();
    QByteArray proc;
    // Every returned document goes into the text, but only the first whole one is a candidate for
    // storing.
    for (const DistributedDocument& d : answer.documents) {
        text += QStringLiteral("\n\nNSU ") + d.nsu + QStringLiteral(" - ") + d.schema + QLatin1Char('\n') + PrettyXml(d.xml);
        if (IsWholeDocument(d.schema) && proc.isEmpty())
            proc = d.xml;
    }
    // Any other status ends here, even if the answer carried documents.
    if (answer.status.cStat != 138)
        return {Outcome::Notice(QStringLiteral("Nenhum XML baixado: ") + answer.status.text()), text};
    if (proc.isEmpty())
        return {Outcome::Notice(QStringLiteral("A SEFAZ devolveu só o resumo da NF-e: o XML não foi guardado.")), text};

    const QVariantMap id{{QStringLiteral("ID"), invoiceId}, {QStringLiteral("COP"), companyId}};
    const QString status =
        db.queryValue(QStringLiteral("SELECT DVS_STATUS FROM DRIVESALE WHERE DVS_ID = :ID AND COP_ID = :COP"), id)
            .toString()
            .trimmed();
    // An authorised row already stored wins: no second one is added, and the invoice's status and
    // protocol stay as they are.
    const bool authorised = db.queryValue(QStringLiteral("SELECT COUNT(*) FROM DRIVEXML WHERE DVS_ID = :ID AND "
                                                         "DVL_STATUS = 'P'"),
                                          {{QStringLiteral("ID"), invoiceId}})
                                .toInt() > 0;
    if (authorised)
        return {Outcome::Notice(QStringLiteral("A NF-e já tem o XML autorizado guardado: nada foi alterado.")), text};
    // 'P' and 'C' are accepted beside 'W', so an invoice that has moved past waiting but lacks its
    // XML can still get it.
    if (status != QLatin1String("W") && status != QLatin1String("P") && status != QLatin1String("C"))
        return {Outcome::Notice(QStringLiteral("A NF-e não está enviada: o XML baixado não foi guardado.")), text};
    NfeDocument doc;
    // The issued invoice is checked with its signature verified, unlike the purchase one.
    if (const QString why = NfeProcProblem(proc, key.trimmed(), true, &doc); !why.isEmpty())
        return {Outcome::Notice(QStringLiteral("XML baixado não guardado: ") + why), text};
    // Takes the newest 'W' row, as an invoice may have several. Its digest must equal the one in
    // the protocol, since the same key could stand over different content. Without a 'W' row there
    // is nothing to compare and this step is passed over.
    const QByteArray signedNfe =
        db.queryValue(QStringLiteral("SELECT FIRST 1 DVL_XML FROM DRIVEXML WHERE DVS_ID = :ID AND DVL_STATUS = 'W' "
                                     "ORDER BY SYS_DATE DESC"),
                      {{QStringLiteral("ID"), invoiceId}})
            .toByteArray();
    if (!signedNfe.isEmpty() && ProcAssembly::SignatureDigest(signedNfe) != doc.protocol.digVal)
        return {Outcome::Notice(QStringLiteral("XML baixado não guardado: o documento autorizado não é o que foi "
                                               "assinado para esta nota (digest diferente).")),
                text};
    // The XML row and the invoice's status change are committed together, so an invoice does not
    // become authorised without its document.
    DbTransaction tx = db.begin();
    tx.execute(QStringLiteral("INSERT INTO DRIVEXML (DVS_ID, DVL_XML, DVL_DATE, DVL_STATUS, SYS_DATE) "
                              "VALUES (:ID, :X, CURRENT_DATE, 'P', CURRENT_TIMESTAMP)"),
               {{QStringLiteral("ID"), invoiceId}, {QStringLiteral("X"), proc}});
    // Only 'W' turns into 'P'; a 'C' stays 'C', so storing the XML does not revive that invoice.
    // The protocol number is filled in only where it is null or blank, and an existing one is
    // kept.
    tx.execute(QStringLiteral("UPDATE DRIVESALE SET DVS_STATUS = CASE WHEN DVS_STATUS = 'W' THEN 'P' ELSE DVS_STATUS END, "
                              "DVS_NUMBERPROT = CASE WHEN COALESCE(TRIM(DVS_NUMBERPROT), '') = '' THEN :PROT "
                              "ELSE DVS_NUMBERPROT END WHERE DVS_ID = :ID AND COP_ID = :COP"),
               {{QStringLiteral("PROT"), doc.protocol.nProt}, {QStringLiteral("ID"), invoiceId},
                {QStringLiteral("COP"), companyId}});
    tx.commit();
    // Logged after the commit, so the log names only documents that were stored.
    WriteLog(QStringLiteral("XML autorizado da NF-e baixado e guardado: ") + key.trimmed());
    return {Outcome::Notice(QStringLiteral("XML da NF-e baixado e guardado com sucesso!")), text};
}

Outcome DocumentRecovery::RecoverPurchaseXml(TDmDriveBuy& dm, int invoiceId, int companyId, int configCompany)
{
    // The header and the XML rows tested below are read from the module, so the invoice has to be
    // opened in it first.
    dm.OpenInvoice(invoiceId, companyId);
    if (!dm.HasInvoice())
        return Outcome::NothingToDo();
    const ClientDataSet& h = *dm.cdsDriveBuy;
    const QString key = h.FieldByName(QStringLiteral("DVB_KEYACCESS"))->asString().trimmed();
    if (key.isEmpty() || h.FieldByName(QStringLiteral("DVB_STATUS"))->asString().trimmed() == QLatin1String("C"))
        return Outcome::NothingToDo();
    // Any stored XML row stops the recovery, whatever its status.
    if (!dm.cdsXmlBuy->IsEmpty())
        return Outcome::NothingToDo();
    DistributionResult answer;
    try {
        // A `configCompany` of 0 or less falls back to the invoice's own company. It decides only
        // whose settings are used; the interested document still comes from the invoice's COP_DOC.
        const NfeServiceConfig c = config(configCompany > 0 ? configCompany : companyId);
        NfeWebServices ws(c);
        const ServiceStatusResult s = ws.status();
        if (!s.inOperation())
            return Outcome::Failure(QStringLiteral("Serviço da SEFAZ indisponível"), s.status.text());
        DistributionRequest request;
        request.mode = DistributionRequest::Mode::ByKey;
        request.authorUf = AuthorityTable::builtIn().cUF(c.uf);
        request.interestedDoc = DigitsOf(h.FieldByName(QStringLiteral("COP_DOC"))->asString());
        request.value = key;
        answer = ws.distribution(request);
    } catch (const std::exception& e) {
        return Outcome::Failure(QStringLiteral("Erro ao recuperar o XML da NF-e"), FiscalErrorText(e));
    }
    if (answer.status.cStat != 138)
        return Outcome::Failure(QStringLiteral("XML não recuperado"), answer.status.text());
    // The answer may hold a whole document, a summary or both. The first whole one is kept, and a
    // summary matters only when there is none.
    QByteArray proc;
    bool summary = false;
    for (const DistributedDocument& d : answer.documents) {
        if (IsWholeDocument(d.schema) && proc.isEmpty())
            proc = d.xml;
        summary = summary || d.schema.startsWith(QLatin1String("resNFe"));
    }
    // A lone summary is a Notice, not a Failure, because the user can act on it: register the
    // manifestation and try again later.
    if (proc.isEmpty() && summary)
        return Outcome::Notice(QStringLiteral("A SEFAZ devolveu só o resumo da NF-e: registre a manifestação "
                                              "\"Ciência da Operação\" desta nota e recupere o XML depois."));
    if (proc.isEmpty())
        return Outcome::Failure(QStringLiteral("XML não recuperado"), QStringLiteral("A SEFAZ não devolveu a NF-e."));
    // The supplier's signature chain is not on the shop's machine: the protocol's
    // key and digest tie the document to the authorisation.
    if (const QString why = NfeProcProblem(proc, key, false); !why.isEmpty())
        return Outcome::Failure(QStringLiteral("XML não recuperado"), why);
    DbConnection& db = dm.Connection();
    DbTransaction tx = db.begin();
    tx.execute(QStringLiteral("INSERT INTO DRIVEBUYXML (DVB_ID, DVB_XML, DVB_STATUS, DVB_DATE) "
                              "VALUES (:ID, :X, 'P', CURRENT_DATE)"),
               {{QStringLiteral("ID"), invoiceId}, {QStringLiteral("X"), proc}});
    tx.commit();
    // Opened again so that the module shows the new XML row; another call for this invoice then
    // stops at the check for stored XML.
    dm.OpenInvoice(invoiceId, companyId);
    return Outcome::Notice(QStringLiteral("XML recuperado com sucesso!"));
}
