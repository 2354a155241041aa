/*
 * Takes the purchase invoice loaded in the invoice module through its NF-e: numbering, sending,
 * cancelling, correcting and replacing the stored XML. ReadEntryNfeInput copies the datasets into
 * a plain input, which IssueEntryNfe checks, numbers, builds and signs before delivery; the
 * outcome comes back through the callback made by storeFor and is written by StoreEntryNfeResult.
 * The operations that write first test the invoice's state, then set m_invoice and m_company,
 * which the private helpers bind in their SQL, so no helper may run before those two are set.
 * Values are read from the datasets but written straight to the tables, so the invoice is opened
 * again afterwards to show what is stored.
 */
#include "purchasing/EntryNfeService.h"

#include "core/base/DayLog.h"
#include "core/conexao/NfeServiceSettings.h"
#include "core/conexao/TDmConexao.h"
#include "core/helpers/Numbers.h"
#include "core/nfe/FiscalCalls.h"
#include "core/nfe/NfeFields.h"
#include "core/nfe/NfeIssueRules.h"
#include "core/system/SystemInfo.h"
#include "platform/fiscal/AccessKey.h"
#include "platform/fiscal/NfeXmlWriter.h"
#include "platform/fiscal/XmlSigner.h"
#include "platform/fiscal/ws/FiscalServiceError.h"
#include "platform/fiscal/ws/NfeWebServices.h"
#include "purchasing/TDmDriveBuy.h"

#include <QDir>
#include <QFile>

namespace {

// Counted in characters. StoreEntryNfeResult cuts from the end, so an appended note is shortened
// before the text that was already there.
constexpr int kNoteLimit = 500; // DVB_OBS

using nfefields::date;
using nfefields::integer;
using nfefields::money;
using nfefields::str;

// Gives a bare date a time of day. With now at 14:30 on the 10th, a day of the 10th gives 14:30,
// the 8th gives the 8th at 00:00, and an invalid date gives now itself.
QDateTime moment(const QDate& day, const QDateTime& now)
{
    if (!day.isValid())
        return now;
    return day == now.date() ? now : QDateTime(day, QTime(0, 0));
}

// Only an exact "P" counts. Issuing, cancelling, correcting and replacing the XML all depend on
// this test.
bool Own(const ClientDataSet& h)
{
    return str(h, "DVB_THIRD") == QLatin1String("P");
}

// This text is both the question returned to the caller and the key its answer is looked up by in
// CancelEntryInvoice, so both uses must share this one constant.
const QString kCancelQuestion = QStringLiteral("Nota fiscal já processada, Deseja Cancelar ? ");
const QString kNotProcessed =
    QStringLiteral("Só é possível fazer uma Carta de Correção após a NF-e já ter sido processada!");

} // namespace

// The header is read from its current row, while the reference and item datasets are walked from
// first to last, so their cursors end past the last row. Nothing is validated here; IssueEntryNfe
// passes the result to CheckEntryNfeInput.
EntryNfeInput ReadEntryNfeInput(TDmDriveBuy& dm, const QDateTime& now)
{
    const ClientDataSet& h = *dm.cdsDriveBuy;
    EntryNfeInput in;
    in.number = str(h, "DVB_NUMBER").toLongLong();
    in.code = str(h, "DVB_NUMBERDFE");
    // The invoice's own series wins, and the one of its note type serves while that is empty:
    // DVB_SERIE "" with TNF_SERIE "1" gives 1. Text that is not a number becomes 0.
    in.series = str(h, "DVB_SERIE").isEmpty() ? str(h, "TNF_SERIE").toInt() : str(h, "DVB_SERIE").toInt();
    in.model = str(h, "TNF_TEMPLATE").isEmpty() ? 55 : str(h, "TNF_TEMPLATE").toInt();
    in.operation = str(h, "TPT_DESCNF");
    in.finality = integer(h, "TPT_FINALITY");
    in.issued = moment(date(h, "DVB_DATE"), now);
    in.entered = moment(date(h, "DVB_DATEDELIVERY"), now);
    // Keeps the entry from preceding the issue. Issued today at 14:30 with a delivery date of
    // yesterday, the entry would be yesterday at 00:00, so it is raised to today at 14:30.
    if (in.entered < in.issued)
        in.entered = in.issued;
    in.programVersion = GetExeVersion();
    in.freight = money(h, "DVB_VALUEFRETE");
    in.insurance = money(h, "DVB_VALUESEG");
    in.otherExpenses = money(h, "DVB_VALUEDESP");
    in.firstDue = date(h, "DVB_ONEVENCTO");
    in.paymentDescription = str(h, "PAY_DESCRIPTION");
    in.notes = str(h, "DVB_OBS");
    // Without a delivery record the text stays empty, rather than holding labels with no values
    // after them.
    if (integer(h, "PPD_ID") != 0)
        in.deliveryText = QStringLiteral("Dados de Entrega: ") + str(h, "PPD_ADDRESS") + QStringLiteral(" N.") +
                          str(h, "PPD_NUMBER") + QStringLiteral(" Cep: ") + str(h, "PPD_CEP") +
                          QStringLiteral(" Bairro: ") + str(h, "PPD_NEIGHBOR") + QStringLiteral(" Cidade: ") +
                          str(h, "CITDELIVERY") + QStringLiteral(" UF: ") + str(h, "CITUFDELIVERY");
    const int companyId = integer(h, "COP_ID");
    // Any value other than "1", an empty one included, leaves the barcode check off.
    in.validateBarcodes = dm.Parameter(QStringLiteral("VALIDATEDBARCODE"), companyId) == QLatin1String("1");

    in.import.number = str(h, "DVB_PROTDI");
    in.import.place = str(h, "DVB_DIDESEMB");
    in.import.placeUf = str(h, "DVB_DIDESEMBUF");
    in.import.intermediation = integer(h, "DVB_DITPTRANSP");
    in.import.transportWay = integer(h, "DVB_DIVIATRANSP");

    EntryNfeCompany& c = in.company;
    c.doc = str(h, "COP_DOC");
    c.ie = str(h, "COP_INSESTADUAL");
    c.name = str(h, "COP_NAME");
    c.fantasy = str(h, "COP_FANTASY");
    c.im = str(h, "COP_INSMUNICIPAL");
    c.cnae = str(h, "COP_CNAEFISCAL");
    c.phone = str(h, "COP_TELEPHONE1");
    c.cep = str(h, "COP_CEP");
    c.address = str(h, "COP_ADDRESS");
    c.number = str(h, "COP_NUMBER");
    c.completion = str(h, "COP_COMPLETION");
    c.neighbor = str(h, "COP_NEIGHBOR");
    c.cityName = str(h, "CITCOMPANY");
    c.uf = str(h, "CITUF");
    c.environment = str(h, "COP_WEBENVIRON");
    c.emissionMode = str(h, "COP_MODEEMISSION");
    // Derived from the state, so it has to follow the assignment of c.uf.
    c.utcOffsetSeconds = StateUtcOffsetSeconds(c.uf);
    // The header's CIT_IBGE is read into the supplier below, so the company's own city code needs
    // this query, which brings the tax regime as well. When no row is found both fields keep their
    // defaults.
    const DbResult company =
        dm.Lookup(QStringLiteral("SELECT COP.COP_REGEST, CIT.CIT_IBGE FROM COMPANY COP INNER JOIN CITY CIT "
                                 "ON CIT.CIT_ID = COP.CIT_ID WHERE COP.COP_ID = :COP"),
                  {{QStringLiteral("COP"), companyId}});
    if (company.rowCount() > 0) {
        c.regime = company.value(0, 0).toString().trimmed();
        c.cityIbge = company.value(0, 1).toString().trimmed();
    }

    EntryNfeSupplier& s = in.supplier;
    s.id = integer(h, "SUP_ID");
    s.doc = str(h, "SUP_DOC");
    s.name = str(h, "SUP_NAME");
    s.type = integer(h, "SUP_TYPE");
    s.ie = str(h, "SUP_INSESTADUAL");
    s.ruralIe = str(h, "SUP_INSPRODRURAL");
    s.cep = str(h, "SUP_CEP");
    s.address = str(h, "SUP_ADDRESS");
    s.number = str(h, "SUP_NUMBER");
    s.neighbor = str(h, "SUP_NEIGHBOR");
    s.cityIbge = str(h, "CIT_IBGE");
    s.cityName = str(h, "CIT_NAME");
    s.uf = str(h, "CIT_UF");
    s.countryCode = str(h, "CIT_CODPAIS");
    s.countryName = str(h, "CIT_NAMEPAIS");
    s.phone = str(h, "SUP_TELEPHONE1");

    ClientDataSet& refs = *dm.cdsInvoiceReturn;
    // References marked 'I' are left out. The model is reduced to two cases: 0 stays 0 and every
    // other value becomes 55.
    for (refs.First(); !refs.Eof(); refs.Next())
        if (str(refs, "IVR_STATUS") != QLatin1String("I"))
            in.references.append({integer(refs, "IVR_MODEL") == 0 ? 0 : 55, str(refs, "IVR_ECF"), str(refs, "IVR_KEY")});

    ClientDataSet& items = *dm.cdsItemDriveBuy;
    in.items.reserve(items.RecordCount());
    // Every row is taken, in dataset order. CST and CSOSN are both copied as they stand; no choice
    // between them is made here.
    for (items.First(); !items.Eof(); items.Next()) {
        EntryNfeItem it;
        it.cfop = str(items, "CFO_CODE");
        it.code = str(items, "PRD_CODFISCAL");
        it.description = str(items, "PRD_DESCRIPTION");
        it.ncm = str(items, "IDB_NCM");
        it.cest = str(items, "PRD_CEST");
        it.barcode = str(items, "PRD_BARCODE");
        it.unit = str(items, "IDB_EMBSALE");
        it.quantity = money(items, "IDB_QUANTIDY");
        it.unitValue = money(items, "IDB_VALUEUNIT");
        it.discount = money(items, "IDB_VALUEDISCOUNT");
        it.cst = str(items, "IDB_CST");
        it.csosn = integer(items, "IDB_CSOSN");
        it.icmsBase = money(items, "IDB_BCICMS");
        it.icmsRate = money(items, "IDB_ALIQICMS");
        it.icms = money(items, "IDB_VALUEICMS");
        it.mva = money(items, "IDB_MVAIVA");
        it.stRate = money(items, "IDB_ICMSSTDEBIT");
        it.stBase = money(items, "IDB_BCST");
        it.st = money(items, "IDB_ICMSST");
        it.ipiRate = money(items, "IDB_IPI");
        it.ipi = money(items, "IDB_VALUEIPI");
        it.pisRate = money(items, "IDB_PIS");
        it.pis = money(items, "IDB_VALUEPIS");
        it.cofinsRate = money(items, "IDB_COFINS");
        it.cofins = money(items, "IDB_VALUECOFINS");
        it.incidence = str(items, "PRP_INCIDE");
        it.ufDestBase = money(items, "IDB_BCUFDEST");
        it.fcp = money(items, "IDB_FCPUFDEST");
        it.icmsUfDest = money(items, "IDB_ICMSUFDEST");
        it.icmsUfRemet = money(items, "IDB_ICMSUFREMET");
        it.fcpRate = money(items, "IDB_DIFICMSFCPUFDST");
        it.ufDestRate = money(items, "IDB_DIFICMSUFDEST");
        it.interRate = money(items, "IDB_ICMSINTEREST");
        it.approxTax = money(items, "IDB_VALTRI");
        in.items << it;
    }
    return in;
}

EntryNfeService::EntryNfeService(TDmDriveBuy& dm, TDmConexao& conexao) : m_dm(dm), m_conexao(conexao) {}

// Nothing is kept between calls: each operation asks for the company's settings again and hands
// over the hook given to SetConfigAdjust.
NfeServiceConfig EntryNfeService::config(int companyId) const
{
    return CompanyNfeConfig(m_conexao, companyId, QString(), m_adjust);
}

// Needs m_invoice and m_company. A local reference to cdsDriveBuy sees the reloaded row
// afterwards, so a value needed from before must be copied first, as the callers do with the key.
void EntryNfeService::reopen()
{
    m_dm.OpenInvoice(m_invoice, m_company);
}

// Leaves m_number, m_code and m_series ready for the document, and modelId with the id of the note
// type. An invoice that already has a number keeps it, which is how a rejected document is sent
// again under the same number; otherwise one is drawn from the counter.
Outcome EntryNfeService::number(int& modelId)
{
    DbConnection& db = m_dm.Connection();
    const ClientDataSet& h = *m_dm.cdsDriveBuy;
    modelId = integer(h, "TNF_ID");
    m_number = str(h, "DVB_NUMBER").toLongLong();
    m_code = str(h, "DVB_NUMBERDFE");
    m_series = str(h, "DVB_SERIE");
    const QVariantMap id{{QStringLiteral("ID"), m_invoice}, {QStringLiteral("COP"), m_company}};
    if (m_number > 0) {
        // A complete code has 8 digits and is kept together with the number. An empty or shorter
        // one is replaced below.
        if (m_code.size() == 8)
            return Outcome::Success();
        // The code is part of the access key, so it is stored before the document is built; a
        // later attempt then reads the same code back instead of making another key.
        m_code = AccessKey::randomCode(m_number);
        QVariantMap p = id;
        p.insert(QStringLiteral("C"), m_code);
        // Exactly one row must change. Any other count means the invoice was not found under this
        // id and company, and issuing stops before anything is sent.
        if (db.execute(QStringLiteral("UPDATE DRIVEBUY SET DVB_NUMBERDFE = :C WHERE DVB_ID = :ID AND COP_ID = :COP"), p) != 1)
            return Outcome::Failure(QStringLiteral("Erro ao atualizar NroDFe da Nota "));
        return Outcome::Success();
    }
    // Stored only when no other active document the shop issued for the company and
    // series (an entry here, a sales invoice of the same counter) holds the number.
    const auto store = [&](const DrawnNfeNumber& n) {
        // The test and the write are one statement: when the number is taken the condition fails
        // and no row is updated. The series is bound twice because the two tables are compared
        // with different types: series "1" goes as the integer 1 to DRIVEBUY and as the text "1"
        // to DRIVESALE.
        return db.prepareOnce(QStringLiteral(
                                  "UPDATE DRIVEBUY SET DVB_NUMBER = :N, DVB_SERIE = :S, DVB_NUMBERDFE = :C "
                                  "WHERE DVB_ID = :ID AND COP_ID = :COP "
                                  "AND NOT EXISTS (SELECT 1 FROM DRIVEBUY O WHERE O.COP_ID = :COP AND O.DVB_NUMBER = :N "
                                  "AND O.DVB_SERIE = :S AND O.DVB_THIRD = 'P' AND O.DVB_STATUS NOT IN ('C', 'I') "
                                  "AND O.DVB_ID <> :ID) "
                                  "AND NOT EXISTS (SELECT 1 FROM DRIVESALE V WHERE V.COP_ID = :COP AND V.DVS_NUMBER = :N "
                                  "AND V.DVS_SERIE = :SV AND V.DVS_STATUS NOT IN ('C', 'I'))"))
            .execute(QVariantMap{{QStringLiteral("N"), n.number},
                                 {QStringLiteral("S"), n.series.toInt()},
                                 {QStringLiteral("SV"), n.series},
                                 {QStringLiteral("C"), n.code},
                                 {QStringLiteral("ID"), m_invoice},
                                 {QStringLiteral("COP"), m_company}});
    };
    DrawnNfeNumber drawn;
    const Outcome r = DrawNfeNumber(db, m_company, modelId, str(h, "TNF_SERIE"), store, drawn);
    if (!r.ok())
        return r;
    // Taken over only after a successful draw, so a failed one leaves the members as they were
    // read from the invoice.
    m_number = drawn.number;
    m_code = drawn.code;
    m_series = drawn.series;
    return Outcome::Success();
}

// The header update and the exchange of the XML row share one transaction, so the status cannot
// change without its document. The row is found by m_invoice and m_company, and the approximate
// tax comes from m_approxTax, not from the result. An exception ends in a log line and false, with
// nothing committed.
bool EntryNfeService::StoreEntryNfeResult(const EntryNfeResult& result)
{
    DbConnection& db = m_dm.Connection();
    const QVariantMap id{{QStringLiteral("ID"), m_invoice}, {QStringLiteral("COP"), m_company}};
    try {
        DbTransaction tx = db.begin();
        // The notes are read from the table within the transaction, not from the dataset, so the
        // text is appended to what is stored now.
        QString notes = db.prepareOnce(QStringLiteral("SELECT DVB_OBS FROM DRIVEBUY WHERE DVB_ID = :ID AND COP_ID = :COP"))
                            .query(tx, id)
                            .value(0, 0)
                            .toString();
        // Storing the same result twice does not double the note. If 480 characters plus a note of
        // 50 were cut to 500, the note is no longer found whole, but appending it again and
        // cutting at 500 gives the same 500 characters.
        if (!result.noteText.trimmed().isEmpty() && !notes.contains(result.noteText))
            notes = (notes + result.noteText).left(kNoteLimit);
        QVariantMap p = id;
        p.insert(QStringLiteral("ST"), QString(QLatin1Char(result.status)));
        p.insert(QStringLiteral("K"), result.key);
        // An empty protocol is written as null, which clears one left by an earlier attempt.
        p.insert(QStringLiteral("P"), result.protocol.isEmpty() ? QVariant() : QVariant(result.protocol));
        p.insert(QStringLiteral("OBS"), notes.isEmpty() ? QVariant() : QVariant(notes));
        // Only an authorisation brings a new total. For other statuses the null makes COALESCE
        // keep the value already in DVB_TOTVALTRI.
        p.insert(QStringLiteral("TRI"), result.status == 'P' ? QVariant::fromValue(m_approxTax) : QVariant());
        // The correction letter count goes back to 0 with each stored outcome; storeLetter raises
        // it later.
        db.prepareOnce(QStringLiteral("UPDATE DRIVEBUY SET DVB_STATUS = :ST, DVB_KEYACCESS = :K, DVB_KEYACCESSOLD = :K, "
                                      "DVB_NUMBERPROT = :P, DVB_OBS = :OBS, DVB_SEQLETCOR = 0, "
                                      "DVB_TOTVALTRI = COALESCE(:TRI, DVB_TOTVALTRI) WHERE DVB_ID = :ID AND COP_ID = :COP"))
            .execute(tx, p);
        // The waiting row becomes what was decided.
        db.prepareOnce(QStringLiteral("DELETE FROM DRIVEBUYXML WHERE DVB_ID = :ID AND DVB_STATUS IN ('W', 'P')"))
            .execute(tx, QVariantMap{{QStringLiteral("ID"), m_invoice}});
        if (!result.xml.isEmpty()) {
            // Picks the status of the XML row: 'W' stays 'W', 'O' gives 0 and so no row, and any
            // other status, a denial's 'N' included, is filed as 'P'. The delete above has removed
            // both 'W' and 'P' rows, so one row of these kinds remains at most.
            const char row = result.status == 'W' ? 'W' : result.status == 'O' ? 0 : 'P';
            if (row != 0)
                db.prepareOnce(QStringLiteral("INSERT INTO DRIVEBUYXML (DVB_ID, DVB_XML, DVB_DATE, DVB_STATUS) "
                                              "VALUES (:ID, :X, CURRENT_DATE, :ST)"))
                    .execute(tx, QVariantMap{{QStringLiteral("ID"), m_invoice},
                                             {QStringLiteral("X"), result.xml},
                                             {QStringLiteral("ST"), QString(QLatin1Char(row))}});
        }
        tx.commit();
        return true;
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao gravar o resultado da NF-e de entrada[%1] %2").arg(result.key, FiscalErrorText(e)));
        return false;
    }
}

// The key is copied into the callback, but the service is captured by pointer and must outlive it.
// m_noteText is read when the callback runs, not when it is made, and joins the invoice's notes
// only on authorisation.
StoreNfeOutcome EntryNfeService::storeFor(const QString& key)
{
    return [this, key](char status, const QString& protocol, const QByteArray& xml) {
        return StoreEntryNfeResult({key, protocol, status, xml, status == 'P' ? m_noteText : QString()});
    };
}

// The order limits what a failure can leave behind: state checks first, then a waiting document is
// settled, then the input is checked, and only after that is a number drawn. From the service
// status request on, each return opens the invoice again first.
Outcome EntryNfeService::IssueEntryNfe(int companyId, const QString& justification)
{
    const ClientDataSet& h = *m_dm.cdsDriveBuy;
    // The company passed in must be that of the loaded invoice, since the settings are fetched by
    // the former and the document is filled from the latter.
    if (!m_dm.HasInvoice() || integer(h, "COP_ID") != companyId)
        return Outcome::Missing(QStringLiteral("Nota não encontrada."));
    // The document is read from the datasets while the number and the result go straight to the
    // tables, and the invoice is reopened at the end. Pending edits would be sent without having
    // been stored.
    if (m_dm.Editing() || m_dm.cdsDriveBuy->ChangeCount() > 0)
        return Outcome::Refusal(QStringLiteral("DVB_ID"), QStringLiteral("Grave a nota antes de processar a NF-e."));
    if (!Own(h))
        return Outcome::Refusal(QStringLiteral("DVB_THIRD"), QStringLiteral("Só a nota de emissão própria gera NF-e."));
    m_invoice = integer(h, "DVB_ID");
    m_company = companyId;
    // The service may have handled another invoice before. Without this reset, storeFor and
    // StoreEntryNfeResult could write that one's note and tax total here.
    m_noteText.clear();
    m_approxTax = Money();
    const QString status = str(h, "DVB_STATUS");
    if (status != QLatin1String("O") && status != QLatin1String("W"))
        return Outcome::Refusal(QStringLiteral("DVB_STATUS"),
                                QStringLiteral("Só uma nota aberta ou aguardando retorno pode ser enviada."));

    // A waiting invoice: its stored bytes are asked for, never rebuilt.
    if (status == QLatin1String("W")) {
        // When there is no 'W' row the array is empty, and it is passed on as such.
        const QByteArray stored =
            m_dm.Connection()
                .queryValue(QStringLiteral("SELECT DVB_XML FROM DRIVEBUYXML WHERE DVB_ID = :ID AND DVB_STATUS = 'W'"),
                            {{QStringLiteral("ID"), m_invoice}})
                .toByteArray();
        // The settings and the store callback are handed over as functions, so neither is made
        // unless the settling asks for it.
        const Outcome settled = SettleWaitingDocument(
            stored, str(h, "DVB_KEYACCESS"), [this, companyId] { return config(companyId); },
            [this](const QString& key) { return storeFor(key); }, m_busy);
        reopen();
        return settled;
    }

    // The clock is read once, so the issue and entry times of a note dated today come from the
    // same instant.
    EntryNfeInput input = ReadEntryNfeInput(m_dm, QDateTime::currentDateTime());
    input.contingencyReason = justification;
    // What the number cannot mend is refused before one is drawn.
    if (Outcome c = CheckEntryNfeInput(input); !c.ok())
        return c;
    int modelId = 0;
    if (Outcome n = number(modelId); !n.ok())
        return n;
    // The input was read before numbering and still holds the old number and code, so both are
    // replaced before the document is built.
    input.number = m_number;
    input.code = m_code;
    // An invoice that was numbered without a series keeps the one ReadEntryNfeInput took from the
    // note type.
    if (!m_series.isEmpty())
        input.series = m_series.toInt();

    // These three are declared outside the try block because delivery needs them after it. The
    // preparation step fills the first two.
    QByteArray signedNfe;
    QString key;
    std::unique_ptr<NfeWebServices> ws;
    try {
        ws = std::make_unique<NfeWebServices>(config(companyId));
        // The document is built and signed while the service's status is asked.
        const ServiceStatusResult s = StatusWhilePreparing(*ws, m_busy, [&] {
            // The note text and tax total go to members because the store callback needs them
            // later, when an outcome is recorded. The key is taken from the built document, so the
            // row is stored under the key that was signed.
            const EntryNfeBuild built = BuildEntryNfe(input);
            m_noteText = built.noteText;
            m_approxTax = built.approxTax;
            key = built.document.accessKey().digits();
            // The layer validates the request against the schemas before it leaves
            // (a failure there is a Schema error: nothing was sent).
            signedNfe = XmlSigner(*ws->config().certificate).sign(NfeXmlWriter::write(built.document));
        });
        // Nothing has been delivered yet, so the invoice stays 'O'. Its number is already stored,
        // and the next attempt takes it up again in number().
        if (!s.inOperation()) {
            reopen();
            return Outcome::Failure(QStringLiteral("Serviço da SEFAZ indisponível"), s.status.text());
        }
    } catch (const FiscalError& e) {
        // Reached before delivery, so there is no outcome to store; only the number drawn above
        // remains on the invoice.
        reopen();
        return Outcome::Failure(e.message());
    } catch (const FiscalServiceError& e) {
        reopen();
        return Outcome::Failure(QStringLiteral("NF-e não enviada"), e.message());
    }

    // From here the invoice's status changes only through the callback, which writes under the key
    // it was given.
    const Outcome sent = DeliverSignedNfe(*ws, signedNfe, storeFor(key), m_busy);
    reopen();
    return sent;
}

// Only sends the event: it writes nothing to the database and does not test the invoice's status,
// both of which CancelEntryInvoice does. The issuer's document, the number and the id come from
// the loaded header, so the key must belong to that invoice. Exceptions are logged and returned as
// a Failure.
OutcomeWith<NfeCancellation> EntryNfeService::CancelEntryNfe(const QString& key, const QString& protocol, int companyId,
                                                             const QString& motive)
{
    using Result = OutcomeWith<NfeCancellation>;
    const ClientDataSet& h = *m_dm.cdsDriveBuy;
    try {
        NfeServiceConfig c = config(companyId);
        // The exchanged messages go to the company's XML folder, or under the data
        // folder; never to a drive's root.
        if (c.exchangeFolder.isEmpty() && !m_dataFolder.isEmpty()) {
            // The company's own folder has precedence. The fallback is created first because it
            // may not exist yet; with no data folder either, the setting stays empty.
            c.exchangeFolder = QDir(m_dataFolder).filePath(QStringLiteral("CANCEL"));
            QDir().mkpath(c.exchangeFolder);
        }
        NfeWebServices ws(c);
        // Tied to this scope, so the busy state ends after the send has returned or thrown.
        const FiscalBusy busy(m_busy);
        return SendNfeCancellation(ws, {key, str(h, "COP_DOC"), protocol, motive, str(h, "DVB_NUMBER"),
                                        integer(h, "DVB_ID")});
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro CancelNfe: ") + FiscalErrorText(e));
        return Result(Outcome::Failure(QStringLiteral("NF-e não cancelada"), FiscalErrorText(e)));
    }
}

// Each update runs and fails on its own, so trouble with the stock rows does not keep the payables
// from being set inactive. Rows already 'I' are skipped, which makes a second run harmless. The
// names returned are the words shown to the user.
QStringList EntryNfeService::inactivateRows()
{
    DbConnection& db = m_dm.Connection();
    const QVariantMap p{{QStringLiteral("ID"), m_invoice}};
    QStringList failed;
    const auto step = [&](const QString& name, const QString& sql) {
        try {
            db.execute(sql, p);
        } catch (const std::exception& e) {
            WriteLog(QStringLiteral("Erro ao inativar %1 da NF-e cancelada [%2]: %3").arg(name).arg(m_invoice).arg(FiscalErrorText(e)));
            failed << name;
        }
    };
    step(QStringLiteral("estoque"),
         QStringLiteral("UPDATE PRODUCTXSTOCK SET PRS_STATUS = 'I' WHERE DVB_ID = :ID AND PRS_STATUS <> 'I'"));
    // Payables are touched only when the invoice's operation type has a TPT_GERFINAN other than
    // 'N'.
    step(QStringLiteral("financeiro"),
         QStringLiteral("UPDATE ACCOUNTPAYABLE A SET A.ACP_STATUS = 'I' WHERE A.DVB_ID = :ID AND A.ACP_STATUS <> 'I' "
                        "AND EXISTS (SELECT 1 FROM DRIVEBUY D INNER JOIN TYPEOPERATION T ON T.TPT_ID = D.TPT_ID "
                        "WHERE D.DVB_ID = A.DVB_ID AND T.TPT_GERFINAN <> 'N')"));
    return failed;
}

// Works over two calls: the first ends at the question, the second brings the answer and the
// motive. All checks run again on the second call, because payments or the limit may have changed
// in between. Nothing is sent until the last check has passed.
Outcome EntryNfeService::CancelEntryInvoice(const QString& motive, const Confirmations& answers)
{
    if (!m_dm.HasInvoice() || m_dm.Editing())
        return Outcome::NothingToDo();
    const ClientDataSet& h = *m_dm.cdsDriveBuy;
    const QString status = str(h, "DVB_STATUS");
    const QString key = str(h, "DVB_KEYACCESS");
    // A third party's invoice or one without a key has no NF-e of the shop's to cancel, so it ends
    // quietly instead of with a refusal.
    if (!Own(h) || key.isEmpty())
        return Outcome::NothingToDo();
    if (status == QLatin1String("C"))
        return Outcome::Refusal(QStringLiteral("DVB_STATUS"), QStringLiteral("NF-E Cancelada! "));
    if (status != QLatin1String("P") && status != QLatin1String("D"))
        return Outcome::Refusal(QStringLiteral("DVB_STATUS"), QStringLiteral("Só uma NF-e autorizada pode ser cancelada."));
    m_invoice = integer(h, "DVB_ID");
    m_company = integer(h, "COP_ID");
    DbConnection& db = m_dm.Connection();
    // Counts payables that are still active and have a payment date. A single one is enough to
    // block the cancellation.
    const int paid = db.queryValue(QStringLiteral("SELECT COUNT(*) FROM ACCOUNTPAYABLE WHERE DVB_ID = :ID "
                                                  "AND ACP_STATUS <> 'I' AND ACP_DATEPAYMENT IS NOT NULL"),
                                   {{QStringLiteral("ID"), m_invoice}})
                         .toInt();
    if (paid > 0)
        return Outcome::Refusal(QStringLiteral("DVB_STATUS"), QStringLiteral("Registro já baixado no Financeiro!"));
    // The limit as the shop has it now, not as it was when the window opened.
    m_dm.ClearParameterCache();
    const QString limit = m_dm.Parameter(QStringLiteral("CANCELDATESALE"), m_company).trimmed();
    const QDate issued = date(h, "DVB_DATE");
    // An empty, zero or non-numeric parameter means no limit, and neither does an invalid issue
    // date give one. Both ends are taken at midnight, so whole days are compared: with a limit of
    // 30, a note issued 29 days ago passes and one issued 30 days ago is refused.
    if (!limit.isEmpty() && limit.toInt() > 0 && issued.isValid() &&
        DateDiffDays(QDateTime(issued, QTime(0, 0)), QDateTime(m_dm.ServerDate(), QTime(0, 0))) >=
            Money::fromInt(limit.toInt()))
        return Outcome::Refusal(QStringLiteral("DVB_DATE"), QStringLiteral("Data da NF-E já ultrapassada para cancelamento! "));
    // Comes before the motive is checked, so a first call with an empty motive gets the question
    // and not a refusal.
    if (!answers.yes(kCancelQuestion))
        return Outcome::Question(kCancelQuestion);
    const QString text = motive.trimmed();
    if (text.isEmpty())
        return Outcome::Refusal(QStringLiteral("motive"),
                                QStringLiteral("NF-E não Cancelada, informe o motivo do Cancelamento !"));
    // The length is that of the trimmed text, so padding with spaces does not reach 15. The same
    // trimmed text is what gets sent.
    if (text.size() < 15 || text.size() > 255)
        return Outcome::Refusal(QStringLiteral("motive"), QStringLiteral("A Justificativa deve ter no minimo 15 caracteres!"));

    const OutcomeWith<NfeCancellation> sent = CancelEntryNfe(key, str(h, "DVB_NUMBERPROT"), m_company, text);
    // Removes this key's request and answer files from the fallback folder only; a folder set for
    // the company is left alone. The early return matters because an empty path would make QDir
    // mean the working directory.
    const auto clearExchange = [&] {
        if (m_dataFolder.isEmpty())
            return;
        const QDir folder(QDir(m_dataFolder).filePath(QStringLiteral("CANCEL")));
        for (const QString& suffix : {QStringLiteral("-ped-can.xml"), QStringLiteral("-can.xml")})
            QFile::remove(folder.filePath(key + suffix));
    };
    // Runs before the result is looked at, so the files go after a failed attempt too.
    clearExchange();
    if (!sent.ok()) {
        reopen();
        return sent;
    }

    // Accepted: the cancellation is recorded whatever else fails, with its
    // follow-ups in one transaction as a rule, else on its own first.
    const auto record = [&](DbTransaction& tx) {
        // Works in the caller's transaction, so the status, the protocol and the event's XML are
        // stored together. Deleting an earlier 'C' row first keeps one per invoice when the
        // recording is repeated.
        db.prepareOnce(QStringLiteral("UPDATE DRIVEBUY SET DVB_STATUS = 'C', DVB_NUMBERPROTCAN = :P WHERE DVB_ID = :ID "
                                      "AND COP_ID = :COP"))
            .execute(tx, QVariantMap{{QStringLiteral("P"), sent.value.protocol},
                                     {QStringLiteral("ID"), m_invoice},
                                     {QStringLiteral("COP"), m_company}});
        db.prepareOnce(QStringLiteral("DELETE FROM DRIVEBUYXML WHERE DVB_ID = :ID AND DVB_STATUS = 'C'"))
            .execute(tx, QVariantMap{{QStringLiteral("ID"), m_invoice}});
        db.prepareOnce(QStringLiteral("INSERT INTO DRIVEBUYXML (DVB_ID, DVB_XML, DVB_DATE, DVB_STATUS) "
                                      "VALUES (:ID, :X, CURRENT_DATE, 'C')"))
            .execute(tx, QVariantMap{{QStringLiteral("ID"), m_invoice}, {QStringLiteral("X"), sent.value.procEvento}});
    };
    QStringList failed;
    try {
        // Only the record itself is inside. The stock rows and payables follow after the commit,
        // so a failure there cannot undo it.
        DbTransaction tx = db.begin();
        record(tx);
        tx.commit();
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao gravar o cancelamento da NF-e [%1] protocolo %2: %3")
                     .arg(key, sent.value.protocol, FiscalErrorText(e)));
        // The authority has accepted but the table still holds the former status, so the invoice
        // passes the status check when the user cancels again as the message asks. The protocol is
        // put in both the log and the message.
        reopen();
        return Outcome::Failure(QStringLiteral("NF-e cancelada na SEFAZ (protocolo %1), mas o cancelamento não foi "
                                               "gravado: cancele novamente para gravá-lo.")
                                    .arg(sent.value.protocol),
                                FiscalErrorText(e));
    }
    failed = inactivateRows();
    ArchiveNfeEvent(db, m_company, key, 110111, 1, sent.value.procEvento);
    reopen();
    // The NF-e is cancelled either way, so rows that could not be set inactive change the notice
    // and do not turn it into a failure.
    if (!failed.isEmpty())
        return Outcome::Notice(QStringLiteral("NF-E Cancelada com sucesso!!\nNão foi possível inativar: ") +
                               failed.join(QStringLiteral(", ")) + QStringLiteral(" (veja o log do dia)."));
    return Outcome::Notice(QStringLiteral("NF-E Cancelada com sucesso!!"));
}

// Called back while the letter is being sent. It depends on m_invoice and m_company from
// SendCorrectionLetter and reports a failure through both the return value and the error text.
bool EntryNfeService::storeLetter(int sequence, const QByteArray& procEvento, QString& error)
{
    try {
        DbTransaction tx = m_dm.Connection().begin();
        const QVariantMap p{{QStringLiteral("ID"), m_invoice}, {QStringLiteral("X"), procEvento}};
        // SendCorrectionLetter reads this number back as the starting point for the next letter.
        tx.execute(QStringLiteral("UPDATE DRIVEBUY SET DVB_SEQLETCOR = :S WHERE DVB_ID = :ID"),
                   {{QStringLiteral("S"), sequence}, {QStringLiteral("ID"), m_invoice}});
        // Update first, insert only when nothing was updated: letter 1 creates the 'L' row and
        // letter 2 overwrites it, so the latest letter is the one kept.
        const qint64 replaced = tx.execute(QStringLiteral("UPDATE DRIVEBUYXML SET DVB_XML = :X, DVB_DATE = CURRENT_DATE "
                                                          "WHERE DVB_ID = :ID AND DVB_STATUS = 'L'"),
                                           p);
        if (replaced == 0)
            tx.execute(QStringLiteral("INSERT INTO DRIVEBUYXML (DVB_ID, DVB_XML, DVB_DATE, DVB_STATUS) "
                                      "VALUES (:ID, :X, CURRENT_DATE, 'L')"),
                       p);
        tx.commit();
        ArchiveNfeEvent(m_dm.Connection(), m_company, str(*m_dm.cdsDriveBuy, "DVB_KEYACCESS"), 110110, sequence, procEvento);
        return true;
    } catch (const std::exception& e) {
        error = FiscalErrorText(e);
        WriteLog(QStringLiteral("Erro ao gravar a CC-e da NF-e de entrada [%1] sequência %2: %3")
                     .arg(m_invoice)
                     .arg(sequence)
                     .arg(error));
        return false;
    }
}

// The cancelled state is tested before the general one so that the user gets the more exact
// message. The ids are set only after both texts have passed, and the invoice is reopened whether
// or not the letter went out.
Outcome EntryNfeService::SendCorrectionLetter(const QString& fields, const QString& corrections)
{
    if (!m_dm.HasInvoice() || m_dm.Editing())
        return Outcome::NothingToDo();
    const ClientDataSet& h = *m_dm.cdsDriveBuy;
    const QString status = str(h, "DVB_STATUS");
    const QString key = str(h, "DVB_KEYACCESS");
    if (status == QLatin1String("C"))
        return Outcome::Refusal(QStringLiteral("DVB_STATUS"), QStringLiteral("NF-E Cancelada! "));
    // A status alone is not enough: the key and the authorisation protocol must be present too.
    if (!Own(h) || key.isEmpty() || str(h, "DVB_NUMBERPROT").isEmpty() ||
        (status != QLatin1String("P") && status != QLatin1String("D")))
        return Outcome::Refusal(QStringLiteral("DVB_STATUS"), kNotProcessed);
    // Applies only when the first text is filled in; 14 characters after trimming are refused and
    // 15 pass. Other combinations are left to CheckCorrectionLetter, whose value is the text that
    // is sent.
    if (!fields.trimmed().isEmpty() && corrections.trimmed().size() < kMinimumCorrectionLength)
        return Outcome::Refusal(QStringLiteral("corrections"),
                                QStringLiteral("A correção deve ter no mínimo %1 caracteres!").arg(kMinimumCorrectionLength));
    const OutcomeWith<QString> text = CheckCorrectionLetter(fields, corrections);
    if (!text.ok())
        return text;
    m_invoice = integer(h, "DVB_ID");
    m_company = integer(h, "COP_ID");
    const auto store = [this](int sequence, const QByteArray& proc, QString& error) {
        return storeLetter(sequence, proc, error);
    };
    Outcome sent;
    try {
        NfeWebServices ws(config(m_company));
        const FiscalBusy busy(m_busy);
        // DVB_SEQLETCOR holds the last stored sequence, 0 when no letter has been recorded since
        // the NF-e was issued.
        sent = SendNfeCorrectionLetter(ws, {key, str(h, "COP_DOC"), text.value, integer(h, "DVB_SEQLETCOR"), m_invoice},
                                       store);
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao enviar CC-e [") + key + QStringLiteral("] ") + FiscalErrorText(e));
        sent = Outcome::Failure(QStringLiteral("CC-e não enviada"), FiscalErrorText(e));
    }
    reopen();
    return sent;
}

// The certificate is looked for on the loaded invoice's header, before any connection is set up.
Outcome EntryNfeService::TestNfeService(int companyId)
{
    if (str(*m_dm.cdsDriveBuy, "CET_NUMBER").isEmpty())
        return Outcome::Failure(QStringLiteral("Certificado não relacionado a Empresa!"));
    try {
        NfeWebServices ws(config(companyId));
        const FiscalBusy busy(m_busy);
        const ServiceStatusResult s = ws.status();
        // A service that answers but is not operating still gives a Notice, carrying its own text;
        // Failure is for no answer.
        return Outcome::Notice(s.inOperation() ? QStringLiteral("WebServer Ativo") : s.status.text());
    } catch (const FiscalServiceError& e) {
        return Outcome::Failure(QStringLiteral("Serviço da SEFAZ não respondeu"), e.message());
    }
}

// Stricter than cancelling: only 'P' is accepted, not 'D'. The file is checked against the
// invoice's key before a transaction is opened, so a refused XML changes nothing.
Outcome EntryNfeService::ReplaceEntryNfeXml(const QByteArray& xml)
{
    const ClientDataSet& h = *m_dm.cdsDriveBuy;
    if (!m_dm.HasInvoice())
        return Outcome::NothingToDo();
    const QString status = str(h, "DVB_STATUS");
    if (status == QLatin1String("C"))
        return Outcome::Refusal(QStringLiteral("DVB_XML"), QStringLiteral("NF-E Cancelada! O XML não pode ser alterado."));
    if (!Own(h) || status != QLatin1String("P") || str(h, "DVB_NUMBERPROT").isEmpty())
        return Outcome::Refusal(QStringLiteral("DVB_XML"),
                                QStringLiteral("Só o XML de uma NF-e autorizada pode ser substituído."));
    const Outcome checked = CheckReplacementNfeProc(xml, str(h, "DVB_KEYACCESS"), QStringLiteral("DVB_XML"));
    if (!checked.ok())
        return checked;
    m_invoice = integer(h, "DVB_ID");
    m_company = integer(h, "COP_ID");
    DbConnection& db = m_dm.Connection();
    DbTransaction tx = db.begin();
    const QVariantMap p{{QStringLiteral("X"), xml}, {QStringLiteral("ID"), m_invoice}};
    // An existing row keeps its DVB_DATE; the current date is written only when the 'P' row has to
    // be created.
    if (tx.execute(QStringLiteral("UPDATE DRIVEBUYXML SET DVB_XML = :X WHERE DVB_ID = :ID AND DVB_STATUS = 'P'"), p) == 0)
        tx.execute(QStringLiteral("INSERT INTO DRIVEBUYXML (DVB_ID, DVB_XML, DVB_DATE, DVB_STATUS) "
                                  "VALUES (:ID, :X, CURRENT_DATE, 'P')"),
                   p);
    // On success the check's message carries the protocol, which is copied to the header in the
    // same transaction so that it agrees with the new XML.
    tx.execute(QStringLiteral("UPDATE DRIVEBUY SET DVB_NUMBERPROT = :P WHERE DVB_ID = :ID AND COP_ID = :COP"),
               {{QStringLiteral("P"), checked.message}, {QStringLiteral("ID"), m_invoice}, {QStringLiteral("COP"), m_company}});
    tx.commit();
    reopen();
    return Outcome::Success(QStringLiteral("XML salvo com sucesso!"));
}
