/*
 * Sends sales invoices as NF-e and records what the tax authority decides. A send reopens the
 * invoice, makes sure it has a number, reads the open datasets into plain input, checks, builds
 * and signs it, then delivers it with a callback that stores each decision. An invoice still
 * waiting for an answer skips all that and is settled from its stored XML. The invoice and company
 * ids, the note text and the approximate tax are kept in members shared by these steps, so the ids
 * must be set before reopening or saving, and the texts before delivery. Protocol recovery, the
 * service test and the XML replacement work on the invoice already loaded.
 */
#include "invoicing/DriveSaleNfeService.h"
#include "invoicing/DocumentRecovery.h"

#include "core/base/DayLog.h"
#include "core/conexao/NfeServiceSettings.h"
#include "core/conexao/TDmConexao.h"
#include "core/helpers/DocumentChecks.h"
#include "core/system/SystemInfo.h"
#include "core/nfe/FiscalCalls.h"
#include "core/nfe/NfeFields.h"
#include "core/nfe/NfeIssueRules.h"
#include "invoicing/DriveSaleStates.h"
#include "invoicing/TDmDriveSale.h"
#include "platform/fiscal/AccessKey.h"
#include "platform/fiscal/FiscalError.h"
#include "platform/fiscal/NfeXmlWriter.h"
#include "platform/fiscal/XmlSigner.h"
#include "platform/fiscal/ws/FiscalServiceError.h"
#include "platform/fiscal/ws/NfeWebServices.h"


#include <QDateTime>

namespace {

constexpr int kNoteLimit = 500; // DVS_OBS

using nfefields::date;
using nfefields::integer;
using nfefields::intOf;
using nfefields::money;
using nfefields::moneyOf;
using nfefields::str;
using nfefields::textOf;

// The CNPJ/CPF of the company's active accountant: the connection module's row when it
// holds that company, else read here (the module loads it only with the company's
// mail settings, which the first send of a session may precede).
QString accountantDoc(const TDmDriveSale& dm, const TDmConexao& conexao, int companyId)
{
    // The loaded row is used only if it belongs to the invoice's company; otherwise another
    // company's accountant could be let in to download the XML.
    const ClientDataSet* loaded = conexao.cdsContador;
    if (loaded && loaded->Active() && !loaded->IsEmpty() && integer(*loaded, "COP_ID") == companyId)
        return str(*loaded, "COU_DOC");
    // Picks the active accountant with the lowest id, so repeated sends choose the same one. An
    // empty answer simply leaves the download permission out of the document.
    return dm.Connection()
        .queryValue(QStringLiteral("SELECT FIRST 1 COU_DOC FROM COUNTER WHERE COU_STATUS = 'A' AND COP_ID = :COP "
                                   "ORDER BY COU_ID"),
                    {{QStringLiteral("COP"), companyId}})
        .toString()
        .trimmed();
}

} // namespace

// Reads from the datasets already open for the invoice and moves the cursors of the payment, key,
// link and item sets to their end. The caller passes the moment in, so the issue and exit times of
// one send rest on the same clock reading.
DriveSaleNfeInput ReadDriveSaleNfeInput(TDmDriveSale& dm, TDmConexao& conexao, const QDateTime& now)
{
    const ClientDataSet& h = *dm.cdsDriveSale;
    DriveSaleNfeInput in;
    // May be out of date for an invoice numbered a moment ago, because the number is written to
    // the table and not to this dataset. The send replaces number and code with the drawn ones.
    in.number = str(h, "DVS_NUMBER").toLongLong();
    in.code = str(h, "DVS_NUMBERDFE");
    in.series = str(h, "TNF_SERIE").toInt();
    // A document type without a template counts as model 55, the NF-e.
    in.model = str(h, "TNF_TEMPLATE").isEmpty() ? 55 : str(h, "TNF_TEMPLATE").toInt();
    in.operation = str(h, "TPT_DESCNF");
    in.finality = integer(h, "TPT_FINALITY");
    const QDate issued = date(h, "DVS_DATE");
    // An invoice dated today is issued at the current time; another date has no time of day to go
    // with it and gets midnight.
    in.issued = issued == now.date() ? now : QDateTime(issued, QTime(0, 0));
    const QDate exit = date(h, "DVS_DATEDELIVERY");
    const QString hours = str(h, "DVS_HOURS");
    // Without a delivery date the exit time stays invalid.
    if (exit.isValid()) {
        if (exit == now.date() && hours.isEmpty())
            in.exit = now;
        else {
            // Takes hours and minutes only: "14:30:00" is read as 14:30. Text that does not parse
            // gives midnight.
            const QTime t = QTime::fromString(hours.left(5), QStringLiteral("HH:mm"));
            in.exit = QDateTime(exit, t.isValid() ? t : QTime(0, 0));
        }
        // The exit may not precede the issue. Issued today at 15:00 with a stored exit hour of
        // 14:00, the exit is moved to 15:00.
        if (in.exit < in.issued)
            in.exit = in.issued;
    }
    in.programVersion = GetExeVersion();
    in.prepaid = str(h, "DVS_PREPAID") == QLatin1String("S");
    in.freight = money(h, "DVS_VALUEFRETE");
    in.insurance = money(h, "DVS_VALUESEG");
    in.otherExpenses = money(h, "DVS_VALUEDESP");
    in.discount = money(h, "DVS_VALUEDISCOUNT");
    in.stBase = money(h, "DVS_VALUEBCICMSST");
    in.st = money(h, "DVS_VALUEICMSST");
    in.issBase = money(h, "DVS_TOTALBCISS");
    in.iss = money(h, "DVS_TOTALISS");
    in.notes = str(h, "DVS_OBS");
    // A delivery address is chosen through its id; with 0 the text stays empty and the additional
    // information starts with the notes.
    if (integer(h, "PPD_ID") != 0)
        in.deliveryText = QStringLiteral("Dados de Entrega: ") + str(h, "PPD_ADDRESS") + QStringLiteral(" N.") +
                          str(h, "PPD_NUMBER") + QStringLiteral(" Cep: ") + str(h, "PPD_CEP") +
                          QStringLiteral(" Bairro: ") + str(h, "PPD_NEIGHBOR") + QStringLiteral(" Cidade: ") +
                          str(h, "CITDELIVERY") + QStringLiteral(" UF: ") + str(h, "CITUFDELIVERY");
    in.paymentDescription = str(h, "PAY_DESCRIPTION");
    // Turned into a whole number here, because the builder parses the text as an integer and would
    // read a decimal as 0.
    in.volumes = QString::number(money(h, "DVS_QUANTIDY").toScaled(0));
    in.species = str(h, "DVS_ESPEC");
    in.mark = str(h, "DVS_MARK");
    in.netWeight = money(h, "DVS_PESOKLG");
    in.grossWeight = money(h, "DVS_PESOMCB");
    // The setting is looked up per company. It controls both the barcode check before the send and
    // whether barcodes are written at all.
    in.validateBarcodes = dm.Parameter(QStringLiteral("VALIDATEDBARCODE"), integer(h, "COP_ID")) == QLatin1String("1");

    DriveSaleNfeCompany& c = in.company;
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
    c.cityIbge = str(h, "CITIBGECOMPANY");
    c.cityName = str(h, "CITCOMPANY");
    c.uf = str(h, "CITUF");
    c.regime = str(h, "COP_REGEST");
    // Brazil has several time zones, so the offset follows the company's state; the builder
    // applies it to the issue, exit and contingency times.
    c.utcOffsetSeconds = StateUtcOffsetSeconds(c.uf);
    c.environment = str(h, "COP_WEBENVIRON");
    c.emissionMode = str(h, "COP_MODEEMISSION");
    const ClientDataSet& company = *conexao.cdsCompany;
    // Credit rate and country come from the company dataset. When it is closed or empty, the rate
    // stays zero, so no credit is granted, and the country stays Brazil.
    if (company.Active() && !company.IsEmpty()) {
        c.creditRate = money(company, "COP_PERCICMSCRED");
        if (!str(company, "CIT_CODPAIS").isEmpty())
            c.countryCode = str(company, "CIT_CODPAIS");
        if (!str(company, "CIT_NAMEPAIS").isEmpty())
            c.countryName = str(company, "CIT_NAMEPAIS");
    }
    c.accountantDoc = accountantDoc(dm, conexao, integer(h, "COP_ID"));

    DriveSaleNfeCustomer& p = in.customer;
    p.doc = str(h, "PEO_DOC");
    p.name = str(h, "PEO_NAME");
    p.type = integer(h, "PEO_TYPE");
    p.ie = str(h, "PEO_INSESTADUAL");
    p.ruralIe = str(h, "PEO_INSPRODRURAL");
    p.consCont = str(h, "PEO_CONSCONT");
    p.cep = str(h, "PEO_CEP");
    p.address = str(h, "PEO_ADDRESS");
    p.number = str(h, "PEO_NUMBER");
    p.completion = str(h, "PEO_COMPLETION");
    p.neighbor = str(h, "PEO_NEIGHBOR");
    p.cityIbge = str(h, "CIT_IBGE");
    p.cityName = str(h, "CITPEOPLE");
    p.uf = str(h, "UFPEOPLE");
    // These are the customer's country columns of the invoice dataset; the company's country was
    // read above from columns with the same names in its own dataset.
    p.countryCode = str(h, "CIT_CODPAIS");
    p.countryName = str(h, "CIT_NAMEPAIS");
    p.phone = str(h, "PEO_TELEPHONE1");
    p.mobile = str(h, "PEO_MOBILE");

    // The values are matched to the struct by position: name, document, registration, address,
    // city, state, plate, plate state. A field added to the struct in between would shift them
    // without an error, since they are all strings.
    if (!str(h, "TPR_NAME").isEmpty())
        in.carrier = DriveSaleNfeCarrier{str(h, "TPR_NAME"),      str(h, "TPR_DOC"),        str(h, "TPR_INSC"),
                                         str(h, "TPR_ADDRESS"),   str(h, "CITTRANSPORT"),   str(h, "CITUFTRANSPORT"),
                                         str(h, "VHC_PLAQUE"),    str(h, "CITUFVEHICLE")};

    ClientDataSet& pay = *dm.cdsDriveSalexPayment;
    // The order of the records counts: the builder lets the last instalment take the rounding
    // difference.
    for (pay.First(); !pay.Eof(); pay.Next())
        in.instalments.append({integer(pay, "DSP_PARCEL"), date(pay, "DSP_DATEVENCTO"), money(pay, "DSP_VALUEBUY")});
    ClientDataSet& keys = *dm.cdsInvoiceReturn;
    // Collected for every invoice; the builder decides by the finality whether they are used.
    for (keys.First(); !keys.Eof(); keys.Next())
        in.returnKeys << str(keys, "IVR_KEY");
    ClientDataSet& links = *dm.cdsDrivexOrderxPoint;
    for (links.First(); !links.Eof(); links.Next()) {
        // Skips rows without a counter sale and links set inactive. SaveNfeResult sets links to
        // 'I' when a result 'N' releases the counter sales.
        if (integer(links, "POS_ID") == 0 || str(links, "DOP_STATUS") == QLatin1String("I"))
            continue;
        // A counter sale is identified by its id together with PST_ID, so both are needed to find
        // the key. This runs one query for each remaining link.
        const QVariant key = dm.Connection().queryValue(
            QStringLiteral("SELECT FIRST 1 POS_KEYACCESS FROM POINTSALE WHERE POS_ID = :POS AND PST_ID = :PST"),
            {{QStringLiteral("POS"), integer(links, "POS_ID")}, {QStringLiteral("PST"), integer(links, "PST_ID")}});
        // A counter sale without an access key has nothing to refer to and is passed over.
        if (!key.toString().trimmed().isEmpty())
            in.counterKeys << key.toString().trimmed();
    }

    ClientDataSet& items = *dm.cdsItemDriveSale;
    in.items.reserve(items.RecordCount());
    // The columns are looked up once; each record reads through them.
    const DataField* const colCfoCode = items.FieldByName(QStringLiteral("CFO_CODE"));
    // A new item value needs three changes: a field in DriveSaleNfeItem, a column here and an
    // assignment in the loop below.
    const DataField* const colPrdCodfiscal = items.FieldByName(QStringLiteral("PRD_CODFISCAL"));
    const DataField* const colPrdDescription = items.FieldByName(QStringLiteral("PRD_DESCRIPTION"));
    const DataField* const colIdsNcm = items.FieldByName(QStringLiteral("IDS_NCM"));
    const DataField* const colPrdCest = items.FieldByName(QStringLiteral("PRD_CEST"));
    const DataField* const colPrdBarcode = items.FieldByName(QStringLiteral("PRD_BARCODE"));
    const DataField* const colIdsEmbsale = items.FieldByName(QStringLiteral("IDS_EMBSALE"));
    const DataField* const colIdsQuantidy = items.FieldByName(QStringLiteral("IDS_QUANTIDY"));
    const DataField* const colIdsValueunit = items.FieldByName(QStringLiteral("IDS_VALUEUNIT"));
    const DataField* const colIdsValuediscount = items.FieldByName(QStringLiteral("IDS_VALUEDISCOUNT"));
    const DataField* const colValuetotitem = items.FieldByName(QStringLiteral("VALUETOTITEM"));
    const DataField* const colPrdTypediscount = items.FieldByName(QStringLiteral("PRD_TYPEDISCOUNT"));
    const DataField* const colIdsService = items.FieldByName(QStringLiteral("IDS_SERVICE"));
    const DataField* const colIdsCst = items.FieldByName(QStringLiteral("IDS_CST"));
    const DataField* const colIdsCsosn = items.FieldByName(QStringLiteral("IDS_CSOSN"));
    const DataField* const colIdsBcicms = items.FieldByName(QStringLiteral("IDS_BCICMS"));
    const DataField* const colIdsAliqicms = items.FieldByName(QStringLiteral("IDS_ALIQICMS"));
    const DataField* const colIdsValueicms = items.FieldByName(QStringLiteral("IDS_VALUEICMS"));
    const DataField* const colIdsBcst = items.FieldByName(QStringLiteral("IDS_BCST"));
    // Easily confused with IDS_ICMSDEBITST two lines down: this one is read as the substitution
    // rate, the other as the debit amount.
    const DataField* const colIdsIcmsstdebit = items.FieldByName(QStringLiteral("IDS_ICMSSTDEBIT"));
    const DataField* const colIdsIcmsst = items.FieldByName(QStringLiteral("IDS_ICMSST"));
    const DataField* const colIdsIcmsdebitst = items.FieldByName(QStringLiteral("IDS_ICMSDEBITST"));
    const DataField* const colIdsMvaiva = items.FieldByName(QStringLiteral("IDS_MVAIVA"));
    const DataField* const colIdsIpi = items.FieldByName(QStringLiteral("IDS_IPI"));
    const DataField* const colIdsValueipi = items.FieldByName(QStringLiteral("IDS_VALUEIPI"));
    const DataField* const colIdsValuetot = items.FieldByName(QStringLiteral("IDS_VALUETOT"));
    const DataField* const colIdsPis = items.FieldByName(QStringLiteral("IDS_PIS"));
    const DataField* const colIdsValuepis = items.FieldByName(QStringLiteral("IDS_VALUEPIS"));
    const DataField* const colIdsCofins = items.FieldByName(QStringLiteral("IDS_COFINS"));
    const DataField* const colIdsValuecofins = items.FieldByName(QStringLiteral("IDS_VALUECOFINS"));
    const DataField* const colIdsCstpissaida = items.FieldByName(QStringLiteral("IDS_CSTPISSAIDA"));
    const DataField* const colIdsCstcofinssaida = items.FieldByName(QStringLiteral("IDS_CSTCOFINSSAIDA"));
    const DataField* const colPrpIncide = items.FieldByName(QStringLiteral("PRP_INCIDE"));
    const DataField* const colIdsBciss = items.FieldByName(QStringLiteral("IDS_BCISS"));
    const DataField* const colIdsAliqiss = items.FieldByName(QStringLiteral("IDS_ALIQISS"));
    const DataField* const colIdsValueiss = items.FieldByName(QStringLiteral("IDS_VALUEISS"));
    const DataField* const colIdsValtri = items.FieldByName(QStringLiteral("IDS_VALTRI"));
    const DataField* const colPrdIpireturn = items.FieldByName(QStringLiteral("PRD_IPIRETURN"));
    const DataField* const colIdsIpireturn = items.FieldByName(QStringLiteral("IDS_IPIRETURN"));
    const DataField* const colPrdCodanp = items.FieldByName(QStringLiteral("PRD_CODANP"));
    const DataField* const colPrdDesanp = items.FieldByName(QStringLiteral("PRD_DESANP"));
    const DataField* const colPrdUfanp = items.FieldByName(QStringLiteral("PRD_UFANP"));
    const DataField* const colIdsBcufdest = items.FieldByName(QStringLiteral("IDS_BCUFDEST"));
    // Read as the FCP rate; the FCP amount is in IDS_FCPUFDEST.
    const DataField* const colIdsDificmsfcpufdst = items.FieldByName(QStringLiteral("IDS_DIFICMSFCPUFDST"));
    const DataField* const colIdsDificmsufdest = items.FieldByName(QStringLiteral("IDS_DIFICMSUFDEST"));
    const DataField* const colIdsIcmsinterest = items.FieldByName(QStringLiteral("IDS_ICMSINTEREST"));
    const DataField* const colIdsIcmspartilha = items.FieldByName(QStringLiteral("IDS_ICMSPARTILHA"));
    const DataField* const colIdsFcpufdest = items.FieldByName(QStringLiteral("IDS_FCPUFDEST"));
    const DataField* const colIdsIcmsufdest = items.FieldByName(QStringLiteral("IDS_ICMSUFDEST"));
    const DataField* const colIdsIcmsufremet = items.FieldByName(QStringLiteral("IDS_ICMSUFREMET"));
    for (items.First(); !items.Eof(); items.Next()) {
        DriveSaleNfeItem it;
        it.cfop = textOf(colCfoCode);
        it.code = textOf(colPrdCodfiscal);
        it.description = textOf(colPrdDescription);
        it.ncm = textOf(colIdsNcm);
        it.cest = textOf(colPrdCest);
        it.barcode = textOf(colPrdBarcode);
        it.unit = textOf(colIdsEmbsale);
        it.quantity = moneyOf(colIdsQuantidy);
        it.unitValue = moneyOf(colIdsValueunit);
        it.discount = moneyOf(colIdsValuediscount);
        // Not the same as valueTot below: this total serves to work out a percentage discount,
        // while valueTot is the IPI base.
        it.itemTotal = moneyOf(colValuetotitem);
        it.discountType = textOf(colPrdTypediscount);
        // Decides the whole tax treatment of the item: ISSQN for a service, ICMS and IPI for
        // goods.
        it.service = textOf(colIdsService) == QLatin1String("S");
        it.cst = textOf(colIdsCst);
        it.csosn = intOf(colIdsCsosn);
        it.icmsBase = moneyOf(colIdsBcicms);
        it.icmsRate = moneyOf(colIdsAliqicms);
        it.icms = moneyOf(colIdsValueicms);
        it.stBase = moneyOf(colIdsBcst);
        // Rate, amount and debit of the substitution come from three columns with similar names;
        // swapping them would still compile, as all are Money.
        it.stRate = moneyOf(colIdsIcmsstdebit);
        it.st = moneyOf(colIdsIcmsst);
        it.stDebit = moneyOf(colIdsIcmsdebitst);
        it.mva = moneyOf(colIdsMvaiva);
        it.ipiRate = moneyOf(colIdsIpi);
        it.ipi = moneyOf(colIdsValueipi);
        it.valueTot = moneyOf(colIdsValuetot);
        it.pisRate = moneyOf(colIdsPis);
        it.pis = moneyOf(colIdsValuepis);
        it.cofinsRate = moneyOf(colIdsCofins);
        it.cofins = moneyOf(colIdsValuecofins);
        it.cstPis = intOf(colIdsCstpissaida);
        it.cstCofins = intOf(colIdsCstcofinssaida);
        it.pisIncidence = textOf(colPrpIncide);
        it.issBase = moneyOf(colIdsBciss);
        it.issRate = moneyOf(colIdsAliqiss);
        it.iss = moneyOf(colIdsValueiss);
        it.approxTax = moneyOf(colIdsValtri);
        // The rate belongs to the product record, the amount to the invoice item.
        it.ipiReturnRate = moneyOf(colPrdIpireturn);
        it.ipiReturn = moneyOf(colIdsIpireturn);
        it.anpCode = textOf(colPrdCodanp);
        it.anpDescription = textOf(colPrdDesanp);
        it.anpUf = textOf(colPrdUfanp);
        it.ufDestBase = moneyOf(colIdsBcufdest);
        // From here on come the values of the interstate share, which the builder uses only for a
        // non-contributor in another state.
        it.fcpRate = moneyOf(colIdsDificmsfcpufdst);
        it.ufDestRate = moneyOf(colIdsDificmsufdest);
        it.interRate = moneyOf(colIdsIcmsinterest);
        it.shareRate = moneyOf(colIdsIcmspartilha);
        it.fcp = moneyOf(colIdsFcpufdest);
        it.icmsUfDest = moneyOf(colIdsIcmsufdest);
        it.icmsUfRemet = moneyOf(colIdsIcmsufremet);
        in.items << it;
    }
    return in;
}

// Stops at the first broken rule and names the column to correct, in the order recipient, item
// count, items. It reads the input only and writes nothing. In a send it runs after the numbering,
// so a refused invoice keeps its number and uses it again at the next try.
Outcome CheckDriveSaleNfeInput(const DriveSaleNfeInput& in)
{
    const DriveSaleNfeCustomer& p = in.customer;
    const bool abroad = p.uf == QLatin1String("EX");
    QString doc;
    // Punctuation is dropped for the check, while the message shows the document as it was
    // entered.
    for (QChar ch : p.doc)
        if (ch.isDigit())
            doc += ch;
    // A foreign customer has neither a CPF or CNPJ nor an IBGE city, so both checks are skipped.
    if (!abroad) {
        // The length chooses the check: 11 digits for a CPF, 14 for a CNPJ. Any other length, an
        // empty document included, is invalid.
        const bool valid = doc.size() == 11 ? ValidateCPF(doc) : doc.size() == 14 && ValidateCNPJ(doc);
        if (!valid)
            return Outcome::Refusal(QStringLiteral("PEO_DOC"),
                                    QStringLiteral("CNPJ/CPF do destinatário inválido: [%1]").arg(p.doc));
        bool numeric = false;
        // The conversion sets the flag before it is tested, and a failed conversion also yields 0.
        // The size test then refuses shorter or longer numbers, such as a six-digit code.
        if (p.cityIbge.toLongLong(&numeric) <= 0 || !numeric || p.cityIbge.size() != 7)
            return Outcome::Refusal(QStringLiteral("CIT_IBGE"),
                                    QStringLiteral("Código IBGE da cidade do destinatário inválido: [%1]")
                                        .arg(p.cityName));
    }
    // The minimum is counted without outer blanks, so blanks alone do not pass; the maximum counts
    // the text as stored.
    if (p.name.trimmed().size() < 2 || p.name.size() > 60)
        return Outcome::Refusal(QStringLiteral("PEO_NAME"),
                                QStringLiteral("Nome do destinatário deve ter de 2 a 60 caracteres: [%1]").arg(p.name));
    if (in.items.isEmpty())
        return Outcome::Refusal(QStringLiteral("PRD_ID"), QStringLiteral("A nota não tem itens."));
    // The layout's limit for one NF-e; a larger sale has to be split over several invoices.
    if (in.items.size() > 990)
        return Outcome::Refusal(QStringLiteral("PRD_ID"), QStringLiteral("A NF-e aceita no máximo 990 itens."));
    // Under CRT 1 the goods are written with CSOSN groups, so the code is checked just in that
    // case.
    const bool csosn = CrtOfRegime(in.company.regime) == QLatin1String("1");
    for (int i = 0; i < in.items.size(); ++i) {
        const DriveSaleNfeItem& it = in.items[i];
        // The message shows the first 40 characters, enough to recognise the product. The item
        // position counts from 1, like the item numbers in the document.
        if (it.description.trimmed().isEmpty() || it.description.size() > 120)
            return Outcome::Refusal(QStringLiteral("PRD_DESCRIPTION"),
                                    QStringLiteral("Descrição do produto do item %1 deve ter de 1 a 120 caracteres: [%2]")
                                        .arg(i + 1)
                                        .arg(it.description.left(40)));
        if (csosn && !it.service) {
            // Services are exempt because they carry no ICMS group. A code of 0, as from an
            // unfilled column, is refused here.
            static const int valid[] = {101, 102, 103, 201, 202, 203, 300, 400, 500, 900};
            if (std::find(std::begin(valid), std::end(valid), it.csosn) == std::end(valid))
                return Outcome::Refusal(QStringLiteral("IDS_CSOSN"),
                                        QStringLiteral("CSOSN [%1] do item %2 [%3] inválido para o Simples Nacional")
                                            .arg(it.csosn)
                                            .arg(i + 1)
                                            .arg(it.description));
        }
    }
    return Outcome::Success();
}

DriveSaleNfeService::DriveSaleNfeService(TDmDriveSale& dm, TDmConexao& conexao) : m_dm(dm), m_conexao(conexao) {}

NfeServiceConfig DriveSaleNfeConfig(TDmConexao& conexao, int companyId, const QString& uf,
                                    const std::function<void(NfeServiceConfig&)>& adjust)
{
    return CompanyNfeConfig(conexao, companyId, uf, adjust);
}

// Called again for each connection, so the hook in m_adjust applies to sending, recovering and
// testing alike.
NfeServiceConfig DriveSaleNfeService::config(int companyId)
{
    return DriveSaleNfeConfig(m_conexao, companyId, QString(), m_adjust);
}

// Depends on m_invoice and m_company; every method that comes here sets them first.
void DriveSaleNfeService::reopen()
{
    m_dm.OpenInvoice(m_invoice, m_company);
}

// Makes sure the invoice has a number and an eight-character code, and returns them in `drawn`. An
// existing number is kept, so sending again after a failure does not use up another one. The
// results go to the table only; the open dataset still shows the old values.
Outcome DriveSaleNfeService::number(int invoiceId, int companyId, DrawnNumber& drawn)
{
    DbConnection& db = m_dm.Connection();
    const ClientDataSet& h = *m_dm.cdsDriveSale;
    const int modelId = integer(h, "TNF_ID");
    QString code = str(h, "DVS_NUMBERDFE");
    if (!str(h, "DVS_NUMBER").isEmpty()) {
        drawn.number = str(h, "DVS_NUMBER").toLongLong();
        drawn.series = str(h, "DVS_SERIE");
        drawn.code = code;
        // Number and code are both complete, so nothing is written.
        if (code.size() == 8)
            return Outcome::Success();
        // The number exists but its code does not have the required length: only the code is made
        // anew, and the number and series stay.
        code = AccessKey::randomCode(str(h, "DVS_NUMBER").toLongLong());
        // Exactly one row must change. Any other count means the code was not stored for this
        // invoice, and the send must not go on with it.
        if (db.execute(QStringLiteral("UPDATE DRIVESALE SET DVS_NUMBERDFE = :C WHERE DVS_ID = :ID AND COP_ID = :COP"),
                       {{QStringLiteral("C"), code}, {QStringLiteral("ID"), invoiceId}, {QStringLiteral("COP"), companyId}}) != 1)
            return Outcome::Failure(QStringLiteral("Erro ao atualizar NroDFe da Nota "));
        drawn.code = code;
        return Outcome::Success();
    }
    // Stored only when no other active document the shop issued for the company and
    // series (a sales invoice here, an entry NF-e of the same counter) holds the
    // number: checked and written by one statement.
    const auto store = [&db, invoiceId, companyId](const DrawnNfeNumber& n) {
        // If another document holds the number, no row changes, and that count goes back to
        // DrawNfeNumber. The invoice itself is excluded by its id, and documents with status 'C'
        // or 'I' do not block a number. The series is bound twice, as text for sales and as an
        // integer for DRIVEBUY, where "001" has to match 1.
        return db.prepareOnce(QStringLiteral("UPDATE DRIVESALE SET DVS_NUMBER = :N, DVS_SERIE = :S, DVS_NUMBERDFE = :C "
                                             "WHERE DVS_ID = :ID AND COP_ID = :COP AND NOT EXISTS (SELECT 1 FROM DRIVESALE O "
                                             "WHERE O.COP_ID = :COP AND O.DVS_NUMBER = :N AND O.DVS_SERIE = :S "
                                             "AND O.DVS_STATUS NOT IN ('C', 'I') AND O.DVS_ID <> :ID) "
                                             "AND NOT EXISTS (SELECT 1 FROM DRIVEBUY B WHERE B.COP_ID = :COP "
                                             "AND B.DVB_NUMBER = :N AND B.DVB_SERIE = :SB AND B.DVB_THIRD = 'P' "
                                             "AND B.DVB_STATUS NOT IN ('C', 'I'))"))
            .execute(QVariantMap{{QStringLiteral("N"), n.number},
                                 {QStringLiteral("S"), n.series},
                                 {QStringLiteral("SB"), n.series.toInt()},
                                 {QStringLiteral("C"), n.code},
                                 {QStringLiteral("ID"), invoiceId},
                                 {QStringLiteral("COP"), companyId}});
    };
    DrawnNfeNumber n;
    const Outcome r = DrawNfeNumber(db, companyId, modelId, str(h, "TNF_SERIE"), store, n);
    // `drawn` is filled on success alone; after a failure the caller returns the outcome without
    // reading it.
    if (r.ok())
        drawn = {n.number, n.series, n.code};
    return r;
}

// Records one decision in a single transaction: the invoice's status, key, protocol and notes, the
// XML row and, for status 'N', the release of everything the sale had created. Works on m_invoice
// and m_company. Exceptions are logged and reported as false, so a caller sees no throw.
bool DriveSaleNfeService::SaveNfeResult(const QString& key, const QString& protocol, char status,
                                        const QByteArray& xml, const QString& noteText, bool reload)
{
    DbConnection& db = m_dm.Connection();
    const QVariantMap id{{QStringLiteral("ID"), m_invoice}, {QStringLiteral("COP"), m_company}};
    try {
        DbTransaction tx = db.begin();
        // Adds the invoice and company ids to the values of a statement, so that the key columns
        // are bound the same way as in the query for the notes.
        auto with = [&id](QVariantMap more) {
            for (auto it = id.begin(); it != id.end(); ++it)
                more.insert(it.key(), it.value());
            return more;
        };
        // The note goes into DVS_OBS once, never past the column.
        QString notes = db.prepareOnce(QStringLiteral("SELECT DVS_OBS FROM DRIVESALE WHERE DVS_ID = :ID AND COP_ID = :COP"))
                            .query(tx, id)
                            .value(0, 0)
                            .toString();
        // The test for text already present keeps a repeated save from adding the note twice. The
        // cut drops the end: 480 characters of notes plus a note of 40 leave the first 20 of the
        // new ones.
        if (!noteText.trimmed().isEmpty() && !notes.contains(noteText))
            notes = (notes + noteText).left(kNoteLimit);
        const QString st = QString(QLatin1Char(status));
        // The approximate tax is bound for status 'P' alone; otherwise NULL is passed and COALESCE
        // keeps the stored value. An empty protocol or note is stored as NULL, so a result without
        // a protocol clears an earlier one.
        db.prepareOnce(QStringLiteral("UPDATE DRIVESALE SET DVS_STATUS = :ST, DVS_KEYACCESS = :K, DVS_KEYACCESSOLD = :K, "
                                      "DVS_NUMBERPROT = :P, DVS_OBS = :OBS, DVS_TOTVALTRI = COALESCE(:TRI, DVS_TOTVALTRI) "
                                      "WHERE DVS_ID = :ID AND COP_ID = :COP"))
            .execute(tx, with({{QStringLiteral("ST"), st},
                               {QStringLiteral("K"), key},
                               {QStringLiteral("P"), protocol.isEmpty() ? QVariant() : QVariant(protocol)},
                               {QStringLiteral("OBS"), notes.isEmpty() ? QVariant() : QVariant(notes)},
                               {QStringLiteral("TRI"), status == 'P' ? QVariant::fromValue(m_approxTax) : QVariant()}}));
        // The waiting row becomes what was decided; a later one replaces nothing else.
        db.prepareOnce(QStringLiteral("DELETE FROM DRIVEXML WHERE DVS_ID = :ID AND DVL_STATUS = 'W'"))
            .execute(tx, QVariantMap{{QStringLiteral("ID"), m_invoice}});
        // Comes after the delete, so a new waiting row is not removed by its own save. A decision
        // without XML just leaves no waiting row behind.
        if (!xml.isEmpty())
            db.prepareOnce(QStringLiteral("INSERT INTO DRIVEXML (DVS_ID, DVL_XML, DVL_DATE, DVL_STATUS, SYS_DATE) "
                                          "VALUES (:ID, :X, CURRENT_DATE, :ST, CURRENT_TIMESTAMP)"))
                .execute(tx, QVariantMap{{QStringLiteral("ID"), m_invoice}, {QStringLiteral("X"), xml}, {QStringLiteral("ST"), st}});
        // With this status the sale does not take place, so its effects are set inactive in the
        // same transaction as the status. Rows are marked 'I' rather than deleted.
        if (status == 'N') {
            // The operation type says whether the sale moved stock and created receivables; only
            // the effects it has switched on are undone.
            const DbResult kind = tx.query(QStringLiteral("SELECT T.TPT_GERESTOCK, T.TPT_GERFINAN FROM DRIVESALE D "
                                                          "INNER JOIN TYPEOPERATION T ON T.TPT_ID = D.TPT_ID "
                                                          "WHERE D.DVS_ID = :ID AND D.COP_ID = :COP"),
                                           id);
            const QVariant stock = kind.value(0, 0);
            const QVariant finance = kind.value(0, 1);
            if (stock.toString() == QLatin1String("S"))
                tx.execute(QStringLiteral("UPDATE PRODUCTXSTOCK SET PRS_STATUS = 'I' WHERE DVS_ID = :ID"),
                           {{QStringLiteral("ID"), m_invoice}});
            // Done whatever the type says. The input reader skips links with 'I', so these counter
            // sales are no longer referenced through this invoice.
            tx.execute(QStringLiteral("UPDATE DRIVESALEXORDERXPOINT SET DOP_STATUS = 'I' WHERE DVS_ID = :ID"),
                       {{QStringLiteral("ID"), m_invoice}});
            if (finance.toString() == QLatin1String("S"))
                tx.execute(QStringLiteral("UPDATE ACCOUNTRECEIVABLE SET ACR_STATUS = 'I' WHERE DVS_ID = :ID"),
                           {{QStringLiteral("ID"), m_invoice}});
        }
        tx.commit();
        // Follows the commit, so the dataset is loaded with the stored result.
        if (reload)
            reopen();
        return true;
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao gravar o resultado da NF-e[%1] %2").arg(key, QString::fromUtf8(e.what())));
        return false;
    }
}

// Builds the callback through which a delivery reports its decisions. The key is copied into it,
// but the note text is read from the member when the callback runs, and it holds `this`, so the
// service must outlive it. The note is handed on for an authorised invoice only.
StoreNfeOutcome DriveSaleNfeService::storeFor(const QString& key)
{
    // The waiting row is written without reopening the invoice; every decision reopens it.
    return [this, key](char status, const QString& protocol, const QByteArray& xml) {
        return SaveNfeResult(key, protocol, status, xml, status == 'P' ? m_noteText : QString(), status != 'W');
    };
}

// An empty mode asks the authority's status service first, "S" sends without asking, and any other
// value does nothing. Numbering, reading, checking and signing come before the delivery, so a
// fault in any of them returns without the invoice having been sent.
Outcome DriveSaleNfeService::SendDriveSaleNfe(int invoiceId, int companyId, const QString& justification,
                                              const QString& mode)
{
    if (!mode.isEmpty() && mode != QLatin1String("S"))
        return Outcome::NothingToDo();
    ClientDataSet& h = *m_dm.cdsDriveSale;
    const bool loaded = m_dm.HasInvoice() && integer(h, "DVS_ID") == invoiceId && integer(h, "COP_ID") == companyId;
    // The reopening below would discard edits not yet saved, so they must be stored first.
    if (loaded && h.ChangeCount() > 0)
        return Outcome::Refusal(QStringLiteral("DVS_ID"), QStringLiteral("Grave a nota antes de processar a NF-e."));
    m_invoice = invoiceId;
    m_company = companyId;
    // Cleared before anything else, so that an earlier send's note and tax cannot be stored with
    // this invoice.
    m_noteText.clear();
    m_approxTax = Money();
    reopen();
    if (!m_dm.HasInvoice())
        return Outcome::Missing(QStringLiteral("Nota não encontrada."));
    // Read after the reopening, so the decision rests on the stored status and not on what the
    // screen still showed.
    const QString status = str(h, "DVS_STATUS");
    if (status != QLatin1String("O") && status != QLatin1String("W"))
        return Outcome::Refusal(QStringLiteral("DVS_STATUS"),
                                QStringLiteral("Só uma nota aberta ou aguardando retorno pode ser enviada."));

    // A waiting invoice: its stored bytes are asked for, never rebuilt.
    if (status == QLatin1String("W")) {
        // Takes the newest waiting row. Building the invoice again would give a new issue time and
        // so different bytes from those the authority may already have received.
        const QByteArray stored = m_dm.Connection()
                                      .queryValue(QStringLiteral("SELECT FIRST 1 DVL_XML FROM DRIVEXML WHERE DVS_ID = "
                                                                 ":ID AND DVL_STATUS = 'W' ORDER BY SYS_DATE DESC"),
                                                  {{QStringLiteral("ID"), invoiceId}})
                                      .toByteArray();
        // The configuration and the store are passed as functions, so they are made when the
        // settling needs them. The key from the header goes along with the stored bytes.
        return SettleWaitingDocument(
            stored, str(h, "DVS_KEYACCESS"), [this, companyId] { return config(companyId); },
            [this](const QString& key) { return storeFor(key); }, m_busy);
    }

    DrawnNumber drawn;
    // The number is fixed in the table before anything is built, since the access key is formed
    // from it.
    if (Outcome n = number(invoiceId, companyId, drawn); !n.ok())
        return n;

    DriveSaleNfeInput input = ReadDriveSaleNfeInput(m_dm, m_conexao, QDateTime::currentDateTime());
    // Replaces what the reader found, because the dataset was opened before the number was
    // written.
    input.number = drawn.number;
    input.code = drawn.code;
    // With the parameter on, the barcodes are written into the document, so one bad code stops the
    // send and the message names the product.
    if (input.validateBarcodes)
        for (const DriveSaleNfeItem& it : input.items)
            if (!ValidateEan(it.barcode))
                return Outcome::Refusal(QStringLiteral("PRD_BARCODE"),
                                        QStringLiteral("Codigo EAN do produto [") + it.description +
                                            QStringLiteral("] inválido! "));
    if (Outcome c = CheckDriveSaleNfeInput(input); !c.ok())
        return c;
    // Passed in every mode; the builder uses it only when the company is set to contingency.
    input.contingencyReason = justification;

    QByteArray signedNfe;
    QString key;
    // Created inside the try block so that configuration errors become outcomes, and kept outside
    // it because the delivery needs the same connection.
    std::unique_ptr<NfeWebServices> ws;
    try {
        ws = std::make_unique<NfeWebServices>(config(companyId));
        if (mode.isEmpty()) {
            // Lives to the end of this block, so the busy state covers the status request and not
            // the building and signing.
            const FiscalBusy busy(m_busy);
            const ServiceStatusResult s = ws->status();
            // Stops before the document is built. The invoice stays open with its number, ready
            // for another try.
            if (!s.inOperation())
                return Outcome::Failure(QStringLiteral("Serviço da SEFAZ indisponível"), s.status.text());
        }
        const DriveSaleNfeBuild built = BuildDriveSaleNfe(input);
        // Set before the delivery, because the store callback reads both members when the
        // authorisation arrives.
        m_noteText = built.noteText;
        m_approxTax = built.approxTax;
        // Taken from the built document, so the key that is stored is the one that is signed.
        key = built.document.accessKey().digits();
        // The layer validates the request against the schemas before it leaves (a
        // failure there is a Schema error: nothing was sent).
        signedNfe = XmlSigner(*ws->config().certificate).sign(NfeXmlWriter::write(built.document));
    } catch (const FiscalError& e) {
        // Errors from building, writing or signing the document.
        return Outcome::Failure(e.message());
    } catch (const FiscalServiceError& e) {
        // Errors from the service layer, such as the status request; the title makes clear that
        // nothing was sent.
        return Outcome::Failure(QStringLiteral("NF-e não enviada"), e.message());
    }

    // From here on, results reach the database through the callback, which stores them under this
    // key.
    return DeliverSignedNfe(*ws, signedNfe, storeFor(key), m_busy);
}

// Asks the authority again about the stored XML of the loaded invoice and returns the protocol, or
// an empty string when none is found or an error occurs. Failures are written to the log and not
// thrown.
QString DriveSaleNfeService::RecoverNfeProtocol(const QString& key)
{
    try {
        WriteLog(QStringLiteral("Recupera Protocolo Pela Chave -> ") + key);
        // The saving and the configuration below work on these members, so they are taken from the
        // loaded invoice first.
        m_invoice = integer(*m_dm.cdsDriveSale, "DVS_ID");
        m_company = integer(*m_dm.cdsDriveSale, "COP_ID");
        // Newest first, so the latest matching document is asked about before older ones.
        const DbResult rows = m_dm.Connection().query(
            QStringLiteral("SELECT DVL_XML FROM DRIVEXML WHERE DVS_ID = :ID AND DVL_STATUS IN ('W', 'P') "
                           "ORDER BY SYS_DATE DESC"),
            {{QStringLiteral("ID"), m_invoice}});
        NfeWebServices ws(config(m_company));
        for (int r = 0; r < rows.rowCount(); ++r) {
            const QByteArray xml = rows.value(r, 0).toByteArray();
            // A row with "<nfeProc" already contains its protocol and needs no recovery. The key
            // comparison skips XML from an earlier attempt under another key.
            if (xml.contains("<nfeProc") || ProcAssembly::NfeKey(xml) != key)
                continue;
            const NfeDelivery d = ws.recover(xml);
            if (VerdictOf(d) == NfeVerdict::Authorised) {
                // The complete XML with its protocol replaces the waiting row. The empty note
                // leaves the stored notes as they are.
                SaveNfeResult(key, d.protocol->nProt, 'P', d.protocol->nfeProc, QString());
                return d.protocol->nProt;
            }
            // Any other verdict is logged, and the loop goes on with the next older row.
            WriteLog(QStringLiteral("Erro ao recuperar protoco[") + key + QStringLiteral("]") +
                     (d.message.isEmpty() ? d.status.text() : d.message));
        }
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao recuperar protoco[") + key + QStringLiteral("]") + QString::fromUtf8(e.what()));
    }
    return QString();
}

// Asks for the service status with the company's own configuration, without sending a document or
// changing the database.
Outcome DriveSaleNfeService::TestNfeService(int companyId)
{
    // The certificate number is read from the loaded invoice's dataset; without one there is no
    // point in trying to connect.
    if (str(*m_dm.cdsDriveSale, "CET_NUMBER").isEmpty())
        return Outcome::Failure(QStringLiteral("Certificado não relacionado a Empresa!"));
    try {
        NfeWebServices ws(config(companyId));
        const FiscalBusy busy(m_busy);
        const ServiceStatusResult s = ws.status();
        // Both answers are notices, because the service did respond; a failure is kept for no
        // response at all.
        if (s.inOperation())
            return Outcome::Notice(QStringLiteral("WebServer Ativo"));
        return Outcome::Notice(s.status.text());
    } catch (const FiscalServiceError& e) {
        return Outcome::Failure(QStringLiteral("Serviço da SEFAZ não respondeu"), e.message());
    }
}

// Exchanges the stored XML of an authorised invoice for one supplied by the user, after checking
// it against the invoice's access key. XML and protocol change in one transaction. Database errors
// are not caught here and reach the caller.
Outcome DriveSaleNfeService::ReplaceNfeXml(const QByteArray& xml)
{
    const ClientDataSet& h = *m_dm.cdsDriveSale;
    if (!m_dm.HasInvoice())
        return Outcome::NothingToDo();
    const QString status = str(h, "DVS_STATUS");
    // Tested before the general rule so that a cancelled invoice gets its own explanation.
    if (status == QLatin1String("C"))
        return Outcome::Refusal(QStringLiteral("DVL_XML"), QStringLiteral("NF-E Cancelada! O XML não pode ser alterado."));
    // Both conditions are required: the authorised status and a stored protocol number.
    if (status != QLatin1String("P") || str(h, "DVS_NUMBERPROT").isEmpty())
        return Outcome::Refusal(QStringLiteral("DVL_XML"),
                                QStringLiteral("Só o XML de uma NF-e autorizada pode ser substituído."));
    const QString key = str(h, "DVS_KEYACCESS");
    const Outcome checked = CheckReplacementNfeProc(xml, key, QStringLiteral("DVL_XML"));
    if (!checked.ok())
        return checked;
    // On success the check hands back the protocol number in the message field, so it is data here
    // and not text for the user.
    const QString protocol = checked.message;
    // Needed for the statements below and for the reopening at the end.
    m_invoice = integer(h, "DVS_ID");
    m_company = integer(h, "COP_ID");
    DbConnection& db = m_dm.Connection();
    DbTransaction tx = db.begin();
    const qint64 replaced = tx.execute(
        QStringLiteral("UPDATE DRIVEXML SET DVL_XML = :X WHERE DVS_ID = :ID AND DVL_STATUS = 'P'"),
        {{QStringLiteral("X"), xml}, {QStringLiteral("ID"), m_invoice}});
    // An authorised invoice may have no 'P' row to update; then the XML is added as a new one, so
    // the user's document is stored either way.
    if (replaced == 0)
        tx.execute(QStringLiteral("INSERT INTO DRIVEXML (DVS_ID, DVL_XML, DVL_DATE, DVL_STATUS, SYS_DATE) "
                                  "VALUES (:ID, :X, CURRENT_DATE, 'P', CURRENT_TIMESTAMP)"),
                   {{QStringLiteral("X"), xml}, {QStringLiteral("ID"), m_invoice}});
    // Keeps the header in step with the new XML, whose protocol may differ from the one stored
    // before.
    tx.execute(QStringLiteral("UPDATE DRIVESALE SET DVS_NUMBERPROT = :P WHERE DVS_ID = :ID AND COP_ID = :COP"),
               {{QStringLiteral("P"), protocol}, {QStringLiteral("ID"), m_invoice},
                {QStringLiteral("COP"), m_company}});
    tx.commit();
    // After the commit, so that the open dataset shows the new protocol.
    reopen();
    return Outcome::Success(QStringLiteral("XML salvo com sucesso!"));
}
