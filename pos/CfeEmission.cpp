/*
 * Sends the current sale to the SAT unit as a CF-e, stores what came back and prints the extract.
 * EmitCfeSale drives it: FillCfeSale builds the document from the open data sets, sendToUnit gets
 * an answer and judge reduces it to accepted, refused or unknown. The sale and its XML are stored
 * before the verdict is acted on, so cancelling, warning and printing start from a saved sale.
 * Extracts are built as plain lines first and become printer markup only in CfeExtractMarkup, so a
 * report form can take the same lines.
 */
#include "pos/CfeEmission.h"

#include "pos/CounterSaleSupport.h"
#include "pos/SaleEmission.h"
#include "pos/SaleReceipt.h"
#include "pos/SaleStates.h"
#include "pos/TDmBasicEcf.h"

#include "core/base/DayLog.h"
#include "core/helpers/DocumentChecks.h"
#include "core/helpers/Numbers.h"
#include "core/helpers/TextLayout.h"
#include "core/params/SystemParameters.h"
#include "core/sql/Sequences.h"
#include "core/system/FileHelpers.h"
#include "core/system/PosPrinterSetup.h"
#include "platform/base/ProgramDir.h"
#include "platform/base/TivraError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DisplayFormat.h"
#include "platform/devices/PaperCutTable.h"
#include "platform/devices/PosPrinter.h"
#include "platform/devices/sat/SatClient.h"
#include "platform/devices/sat/SatError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

namespace {

constexpr int kWidth = 48;

// The buyer's number that stands for an unidentified consumer; FillCfeSale leaves the document
// field empty for it.
const QString kFinalConsumerDigits = QStringLiteral("11111111111");

QString text(const ClientDataSet* set, const char* column)
{
    const DataField* f = set->FieldByName(QString::fromLatin1(column));
    return f->isNull() ? QString() : f->asString().trimmed();
}

Money money(const ClientDataSet* set, const char* column)
{
    return countersale::MoneyOf(set->FieldByName(QString::fromLatin1(column)));
}

QString amount(Money value)
{
    return DisplayFormat::FormatMoney(QStringLiteral(",0.00"), value);
}

bool simplesNacional(const QString& regime)
{
    return regime == QLatin1String("SI") || regime == QLatin1String("LR");
}

// A percentage as stored (1.65) as the fraction the layout takes (0.0165).
Money fraction(Money percent)
{
    return percent.div(100);
}

QString rule()
{
    return QString(kWidth, QLatin1Char('-'));
}

// Label on the left, value on the right, in one line.
QString spread(const QString& label, const QString& value)
{
    // One column is kept free between label and value. For "5,00" room is 44: the label is cut at
    // 43 and padded to 44, which makes 48 in all. A value of 48 or more characters drops the
    // label; the test also keeps left() from getting a negative length, which would return the
    // whole label.
    const int room = kWidth - int(value.size());
    return (room > 0 ? label.left(room - 1).leftJustified(room, QLatin1Char(' ')) : QString()) + value;
}

// A receipt's text never carries a markup tag of its own.
QString plain(const QString& s)
{
    // CfeExtractMarkup puts tags around this text, so an angle bracket in a product name could
    // otherwise be read as the start of one. Running the replacement twice changes nothing more.
    QString out = s;
    out.replace(QLatin1Char('<'), QLatin1Char('('));
    out.replace(QLatin1Char('>'), QLatin1Char(')'));
    return out;
}

} // namespace

QString CfePaymentMeans(const QString& description)
{
    // Accents, outer blanks and case are removed first, so "Cartão de Débito" is compared as
    // "CARTAO DE DEBITO" and gives 04.
    const QString d = RemoveAccents(description).trimmed().toUpper();
    if (d == QLatin1String("DINHEIRO"))
        return QStringLiteral("01");
    // Cheques match by prefix, so "Cheque pré" is 02 as well. The cards below need the whole name:
    // "Cartão crédito loja" falls through to 99.
    if (d.startsWith(QLatin1String("CHEQUE")))
        return QStringLiteral("02");
    static const QStringList debit{QStringLiteral("CARTAO DEBITO"), QStringLiteral("CARTAO DE DEBITO"), QStringLiteral("DEBITO")};
    static const QStringList credit{QStringLiteral("CARTAO CREDITO"), QStringLiteral("CARTAO DE CREDITO"),
                                    QStringLiteral("CREDITO"), QStringLiteral("CARTAO CREDITO PARCELADO"),
                                    QStringLiteral("CREDITO PARCELADO")};
    if (debit.contains(d))
        return QStringLiteral("04");
    if (credit.contains(d))
        return QStringLiteral("03");
    return QStringLiteral("99");
}

// Reads the data sets as they stand in ecf and leaves the item and payment cursors at the end.
// Beside the document it returns the totals of products, discount and payments.
FilledCfe FillCfeSale(const SaleEmission& emission)
{
    TDmBasicEcf& ecf = emission.Ecf();
    const ClientDataSet* settings = ecf.cdsSettings;
    const SatSettings& sat = ecf.Devices.AcbrSat.settings();
    FilledCfe filled;
    CfeSale& s = filled.sale;
    s.layoutVersion = sat.layoutVersion;
    s.ide.softwareHouseCnpj = sat.softwareHouseCnpj;
    s.ide.signature = sat.signature;
    s.ide.cashNumber = text(settings, "PST_TERMINAL").toInt();
    s.emitente.cnpj = OnlyDigits(text(settings, "COP_DOC"));
    s.emitente.stateRegistration = OnlyDigits(text(settings, "COP_INSESTADUAL"));
    s.emitente.municipalRegistration = OnlyDigits(text(settings, "COP_INSMUNICIPAL"));
    const QString regime = text(settings, "COP_REGEST");
    const bool simples = simplesNacional(regime);

    ClientDataSet* doc = ecf.cdsPointSaleDoc;
    // The buyer's row is optional; without it document and name stay empty. The name is copied
    // even when the document is the consumer placeholder.
    if (doc->Active() && !doc->IsEmpty()) {
        doc->First();
        const QString buyer = OnlyDigits(text(doc, "DPS_DOC"));
        if (buyer != kFinalConsumerDigits)
            s.dest.document = buyer;
        s.dest.name = text(doc, "DPS_NAME");
    }
    const ClientDataSet* sale = ecf.cdsPointSale;
    s.entrega.street = text(sale, "PEO_ADDRESS");
    s.entrega.number = text(sale, "PEO_NUMBER");
    s.entrega.complement = text(sale, "PEO_COMPLETION");
    s.entrega.district = text(sale, "PEO_NEIGHBOR");
    s.entrega.city = text(sale, "CIT_NAME");
    s.entrega.state = text(sale, "CIT_UF");

    // Only the value "0" selects the PRD_DESCRIPRED text; another value uses PRD_DESCRIPTION.
    const bool shortNames =
        GetSystemParameter(ecf.Connection(), QStringLiteral("PRODUTOECF"), QString::number(emission.CompanyId())) ==
        QLatin1String("0");
    QStringList log; // the totals as they run, written at the end in one go
    Money itemDiscounts, taxes;
    ClientDataSet* items = ecf.cdsItemPosSale;
    for (items->First(); !items->Eof(); items->Next()) {
        const Money unitPrice = money(items, "IPS_VALUEUNIT");
        if (!emission.ItemIncluded(text(items, "IPS_ID").toInt(), unitPrice))
            continue;
        CfeItem item;
        item.code = text(items, "PRD_ID");
        const QString ean = text(items, "PRD_BARCODE");
        // A barcode that fails the EAN check, such as a shop's own code, is left out; the item
        // still carries its PRD_ID.
        if (!ean.isEmpty() && ValidateEan(ean))
            item.ean = ean;
        item.description = shortNames ? text(items, "PRD_DESCRIPRED") : text(items, "PRD_DESCRIPTION");
        item.ncm = text(items, "PRD_NCM");
        item.cfop = text(items, "CFO_CODE");
        item.unit = text(items, "IPS_EMBSALE").left(2);
        item.quantity = money(items, "IPS_QUANTIDY");
        item.unitPrice = unitPrice;
        item.discount = money(items, "IPS_VALUEDISCOUNT");
        // A negative discount counts as none, otherwise it would lower itemDiscounts and raise the
        // subtotal discount below.
        if (item.discount < Money())
            item.discount = Money();
        // Null leaves the flag off, while a stored zero still sets it for the item. The sale's
        // total flag further down needs a sum above zero.
        if (!items->FieldByName(QStringLiteral("IPS_VALTRI"))->isNull()) {
            item.approximateTax = money(items, "IPS_VALTRI");
            item.hasApproximateTax = true;
            taxes += item.approximateTax;
        }
        const QString csosn = text(items, "IFG_CSOSN");
        static const QStringList csosnCodes{QStringLiteral("101"), QStringLiteral("102"), QStringLiteral("103"),
                                            QStringLiteral("201"), QStringLiteral("202"), QStringLiteral("203"),
                                            QStringLiteral("300"), QStringLiteral("400"), QStringLiteral("500"),
                                            QStringLiteral("900")};
        if (simples && csosnCodes.contains(csosn)) {
            item.icms.csosn = csosn;
        } else {
            const QString stText = text(items, "IPS_ST").toUpper();
            const QChar st = stText.isEmpty() ? QChar() : stText.front();
            if (st == QLatin1Char('F'))
                item.icms.cst = QStringLiteral("60");
            else if (st == QLatin1Char('I') && !simples)
                item.icms.cst = QStringLiteral("40");
            else {
                item.icms.cst = QStringLiteral("00");
                item.icms.rate = fraction(money(items, "IPS_ALIQICMS"));
            }
        }
        // Under these regimes PIS and COFINS go out as code 49 with zero base and rate, whatever
        // the product's own columns say.
        if (simples) {
            item.pis = {QStringLiteral("49"), Money(), Money()};
            item.cofins = {QStringLiteral("49"), Money(), Money()};
        } else {
            item.pis = {text(items, "PRD_CSTPISSAIDA"), money(items, "IPS_VALUETOT"), fraction(money(items, "PRD_PISSAIDA"))};
            item.cofins = {text(items, "PRD_CSTCOFINSSAIDA"), TruncDecimals(money(items, "VALUETOTITEM"), 2),
                           fraction(money(items, "PRD_COFINSSAIDA"))};
        }
        // Rounded per item before it is added: three items of 0,333 x 9,99 give 3,33 each and 9,99
        // together, where rounding the sum would give 9,98.
        const Money gross = item.quantity.mul(item.unitPrice).rounded(2);
        filled.productsTotal += gross;
        itemDiscounts += item.discount;
        log << QStringLiteral("TotalItem =>") + amount(gross) << QStringLiteral("TotaProdutos =>") + amount(filled.productsTotal);
        s.items << item;
    }
    // The sale's discount is declared: what the items do not carry goes to the subtotal.
    const Money saleDiscount = money(sale, "POS_VALUEDISCOUNT");
    // A sale discount of 10 with 4 on the items leaves 6 for the subtotal, and filled.discount is
    // 10. When the items already carry as much as the sale or more, no subtotal discount is set
    // and the items' sum counts.
    if (saleDiscount > itemDiscounts)
        s.subtotalDiscount = (saleDiscount - itemDiscounts).rounded(2);
    filled.discount = itemDiscounts + s.subtotalDiscount;
    if (taxes > Money()) {
        s.approximateTaxTotal = taxes;
        s.hasApproximateTaxTotal = true;
    }

    ClientDataSet* payments = ecf.cdsPaymentxPointSale;
    for (payments->First(); !payments->Eof(); payments->Next()) {
        CfePayment p;
        p.means = CfePaymentMeans(text(payments, "PAY_DESCRIPTION"));
        p.value = money(payments, "PSP_VALUEBUY");
        filled.paymentsTotal += p.value;
        log << QStringLiteral("Total Pgto =>") + amount(filled.paymentsTotal);
        s.payments << p;
    }
    // Change is payments less net products: 50 paid for 48 of products with 3 discount logs 5.
    // This figure is only logged; the extract prints the change of the emitted document.
    log << QStringLiteral("Total Troco =>") + amount((filled.paymentsTotal - (filled.productsTotal - filled.discount)).rounded(2));
    WriteLogLines(log);
    s.additionalInfo = text(settings, "PST_MESSAGEFOOTER");
    return filled;
}

CfeExtractShop CfeExtractShopOf(const TDmBasicEcf& ecf)
{
    const auto s = [&ecf](const char* c) { return ecf.Setting(c).trimmed(); };
    CfeExtractShop shop;
    shop.fantasy = s("COP_FANTASY");
    shop.name = s("COP_NAME");
    QStringList address;
    // Empty parts are skipped so that no stray comma appears: a shop without a number gives "Rua
    // A, Centro - City/UF".
    for (const QString& part : {s("COP_ADDRESS"), s("COP_NUMBER"), s("COP_NEIGHBOR")})
        if (!part.isEmpty())
            address << part;
    shop.address = address.join(QStringLiteral(", ")) + QStringLiteral(" - ") + s("CIT_NAME") + QLatin1Char('/') + s("CIT_UF");
    shop.document = OnlyDigits(s("COP_DOC"));
    shop.stateRegistration = s("COP_INSESTADUAL");
    shop.municipalRegistration = s("COP_INSMUNICIPAL");
    shop.footer = s("PST_MESSAGEFOOTER");
    return shop;
}

// Prints what the unit returned: numbers, values, payments and change come from cfe. sent only
// adds the unit of measure, the item discounts and the approximate tax, with items matched by
// position.
CfeExtract CfeExtractOf(const EmittedCfe& cfe, const CfeSale& sent, const CfeExtractShop& shop)
{
    CfeExtract extract;
    struct Lines {
        QList<CfeExtractLine>& out;
        Lines& operator<<(const QString& s)
        {
            out << CfeExtractLine{plain(s), false, false};
            return *this;
        }
    } l{extract.lines};
    const auto centred = [&extract](const QString& s, bool bold = false) {
        extract.lines << CfeExtractLine{plain(s), true, bold};
    };
    const auto boldLine = [&extract](const QString& s) { extract.lines << CfeExtractLine{plain(s), false, true}; };
    // With a fantasy name, that is the title and shop.name follows; without one shop.name is the
    // title and is not repeated.
    centred(shop.fantasy.isEmpty() ? shop.name : shop.fantasy, true);
    if (!shop.fantasy.isEmpty())
        centred(shop.name);
    centred(shop.address);
    centred(QStringLiteral("CNPJ: ") + MaskedDocument(shop.document) + QStringLiteral(" IE: ") + shop.stateRegistration);
    if (!shop.municipalRegistration.isEmpty())
        centred(QStringLiteral("IM: ") + shop.municipalRegistration);
    l << rule();
    centred(QStringLiteral("Extrato No. %1").arg(cfe.number, 6, 10, QLatin1Char('0')), true);
    centred(QStringLiteral("CUPOM FISCAL ELETRÔNICO - SAT"), true);
    l << rule();
    l << QStringLiteral("CPF/CNPJ do Consumidor: ") +
             (cfe.buyerDocument.isEmpty() ? QStringLiteral("não informado") : MaskedDocument(cfe.buyerDocument));
    if (!cfe.buyerName.isEmpty())
        l << QStringLiteral("Razão Social/Nome: ") + plain(cfe.buyerName);
    l << rule();
    l << QStringLiteral("# | COD | DESC | QTD | UN | VL UN R$ | VL ITEM R$");
    l << rule();
    for (int i = 0; i < cfe.items.size(); ++i) {
        const EmittedCfeItem& item = cfe.items[i];
        // The bounds test covers a returned document with more items than were sent; those print
        // without a unit.
        const QString unit = i < sent.items.size() ? sent.items[i].unit : QString();
        // Code and description go into one arg call, so a "%3" inside a product code is not taken
        // for a placeholder.
        l << plain(QStringLiteral("%1 %2 %3").arg(item.number, 3, 10, QLatin1Char('0')).arg(item.code, item.description))
                 .left(kWidth);
        // Two at 3,50 prints "2 UN X 3,50" indented on the left and "7,00" on the right; the
        // format drops trailing zeros of the quantity.
        l << spread(QStringLiteral("    ") + DisplayFormat::FormatMoney(QStringLiteral("0.###"), item.quantity) +
                        QLatin1Char(' ') + unit + QStringLiteral(" X ") + amount(item.unitPrice),
                    amount(item.productValue));
        if (i < sent.items.size() && sent.items[i].discount > Money())
            l << spread(QStringLiteral("    desconto sobre item"), QStringLiteral("-") + amount(sent.items[i].discount));
    }
    l << rule();
    Money gross;
    for (const EmittedCfeItem& item : cfe.items)
        gross += item.productValue;
    // Derived from the returned values: items of 50 and a total of 45 give a discount of 5. With
    // no difference both lines are left out.
    const Money discount = gross - cfe.total;
    if (discount > Money()) {
        l << spread(QStringLiteral("Total bruto de itens"), amount(gross));
        l << spread(QStringLiteral("Descontos"), QStringLiteral("-") + amount(discount));
    }
    boldLine(spread(QStringLiteral("TOTAL R$"), amount(cfe.total)));
    // Reverses the codes of CfePaymentMeans; 99 and any unlisted code print as Outros.
    for (const CfePayment& p : cfe.payments)
        l << spread(p.means == QLatin1String("01")   ? QStringLiteral("Dinheiro")
                    : p.means == QLatin1String("02") ? QStringLiteral("Cheque")
                    : p.means == QLatin1String("03") ? QStringLiteral("Cartão de Crédito")
                    : p.means == QLatin1String("04") ? QStringLiteral("Cartão de Débito")
                                                     : QStringLiteral("Outros"),
                    amount(p.value));
    l << spread(QStringLiteral("Troco R$"), amount(cfe.change));
    l << rule();
    if (sent.hasApproximateTaxTotal)
        l << spread(QStringLiteral("Valor aproximado dos tributos R$"), amount(sent.approximateTaxTotal));
    if (!shop.footer.isEmpty())
        l << plain(shop.footer);
    l << rule();
    centred(QStringLiteral("SAT No. ") + cfe.serial, true);
    centred(cfe.emitted.toString(QStringLiteral("dd/MM/yyyy - hh:mm:ss")));
    // The key may start with "CFe"; the barcode and the grouped line take only what follows it. A
    // key without the prefix is used whole.
    extract.keyDigits = cfe.key.mid(cfe.key.startsWith(QLatin1String("CFe")) ? 3 : 0);
    QStringList groups;
    // Blocks of four for reading: a 44-digit key gives 11. mid() returns a shorter last block when
    // the length is not a multiple of four.
    for (int i = 0; i < extract.keyDigits.size(); i += 4)
        groups << extract.keyDigits.mid(i, 4);
    centred(groups.join(QLatin1Char(' ')));
    extract.qrCode = CfeQrCodeText(cfe);
    extract.closing = QStringLiteral("Consulte o QR Code pelo aplicativo \"De olho na nota\"");
    return extract;
}

// Holds two documents: first the cancelled sale with its total, serial, time and key, then the
// cancellation with its own serial, time and key. The barcode and the QR code belong to the
// cancellation; the extract number in the heading is that of the cancelled sale.
CfeExtract CfeCancellationExtractOf(const EmittedCfe& cancellation, const EmittedCfe& cancelled, const CfeExtractShop& shop)
{
    CfeExtract extract;
    const auto line = [&extract](const QString& s, bool centred = false, bool bold = false) {
        extract.lines << CfeExtractLine{plain(s), centred, bold};
    };
    const auto keyGroups = [](const QString& key) {
        const QString digits = key.mid(key.startsWith(QLatin1String("CFe")) ? 3 : 0);
        QStringList groups;
        for (int i = 0; i < digits.size(); i += 4)
            groups << digits.mid(i, 4);
        return groups.join(QLatin1Char(' '));
    };
    line(shop.fantasy.isEmpty() ? shop.name : shop.fantasy, true, true);
    if (!shop.fantasy.isEmpty())
        line(shop.name, true);
    line(shop.address, true);
    line(QStringLiteral("CNPJ: ") + MaskedDocument(shop.document) + QStringLiteral(" IE: ") + shop.stateRegistration, true);
    line(rule());
    line(QStringLiteral("Extrato No. %1").arg(cancelled.number, 6, 10, QLatin1Char('0')), true, true);
    line(QStringLiteral("CUPOM FISCAL ELETRÔNICO - SAT"), true, true);
    line(QStringLiteral("CANCELAMENTO"), true, true);
    line(rule());
    line(QStringLiteral("DADOS DO CUPOM FISCAL ELETRÔNICO CANCELADO"), false, true);
    line(QStringLiteral("CPF/CNPJ do Consumidor: ") +
         (cancelled.buyerDocument.isEmpty() ? QStringLiteral("não informado") : MaskedDocument(cancelled.buyerDocument)));
    line(spread(QStringLiteral("TOTAL R$"), amount(cancelled.total)), false, true);
    line(QStringLiteral("SAT No. ") + cancelled.serial, true, true);
    line(cancelled.emitted.toString(QStringLiteral("dd/MM/yyyy - hh:mm:ss")), true);
    line(keyGroups(cancelled.key), true);
    line(rule());
    line(QStringLiteral("DADOS DO CUPOM FISCAL ELETRÔNICO DE CANCELAMENTO"), false, true);
    line(QStringLiteral("SAT No. ") + cancellation.serial, true, true);
    line(cancellation.emitted.toString(QStringLiteral("dd/MM/yyyy - hh:mm:ss")), true);
    line(keyGroups(cancellation.key), true);
    extract.keyDigits = cancellation.key.mid(cancellation.key.startsWith(QLatin1String("CFe")) ? 3 : 0);
    extract.qrCode = CfeQrCodeText(cancellation);
    extract.closing = QStringLiteral("Consulte o QR Code pelo aplicativo \"De olho na nota\"");
    return extract;
}

// Bold tags sit inside the centring tags. The builders have replaced the angle brackets in the
// lines, so the tags found there are the ones added here; the key and the QR text are inserted as
// they are.
QString CfeExtractMarkup(const CfeExtract& extract)
{
    QStringList l;
    for (const CfeExtractLine& line : extract.lines) {
        const QString text = line.bold ? QStringLiteral("<n>") + line.text + QStringLiteral("</n>") : line.text;
        l << (line.centred ? QStringLiteral("<ce>") + text + QStringLiteral("</ce>") : text);
    }
    l << QStringLiteral("<ce><code128>") + extract.keyDigits + QStringLiteral("</code128></ce>");
    l << QStringLiteral("<ce><qrcode>") + extract.qrCode + QStringLiteral("</qrcode></ce>");
    l << QStringLiteral("<ce>") + extract.closing + QStringLiteral("</ce>");
    return l.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

namespace {

const QString kSefazWarning = QStringLiteral("Erro ao receber retorno do SEFAZ!");
const QString kNotStored = QStringLiteral("Erro ao gravar XML de Venda!");

// The unit's answer to the sale; a lost or unreadable one is asked again by its session.
SatAnswer sendToUnit(SatClient& sat, const QByteArray& xml, SaleEmissionReport& report)
{
    // The sale is sent once. A second send could issue a second CF-e for it, so a lost answer is
    // asked for by its session number instead.
    SatAnswer answer;
    try {
        answer = sat.sendSale(xml);
    } catch (const SatError& e) {
        report.boxes << Outcome::Notice(kSefazWarning);
        WriteLog(sat.masked(e.message()));
        // A communication error becomes a notice for the operator and an unknown answer, so it
        // takes the same path as an unreadable one.
        answer = SatAnswer::unknown(e.message());
    }
    if (answer.known() || sat.lastSession() <= 0)
        return answer;
    WriteLog(QStringLiteral("Resposta do SAT não lida (") + sat.masked(answer.reason) +
             QStringLiteral("): consultando a sessão %1").arg(sat.lastSession()));
    try {
        const SatAnswer found = sat.consultSession(sat.lastSession());
        // Only a readable reply replaces the first answer; otherwise that one is returned with its
        // original reason.
        if (found.known())
            return found;
        WriteLog(QStringLiteral("Consulta da sessão sem resposta: ") + sat.masked(found.reason));
    } catch (const SatError& e) {
        WriteLog(QStringLiteral("Consulta da sessão falhou: ") + sat.masked(e.message()));
    }
    return answer;
}

// Unknown is kept apart from Refused because EmitCfeSale cancels a refused sale but lets an
// unconfirmed one stand: the unit may have issued its document.
enum class Verdict { Accepted, Refused, Unknown };

Verdict judge(const SatAnswer& answer)
{
    if (!answer.known())
        return Verdict::Unknown;
    // Tested before the prefix below, which 06000 also matches. Other 06 codes, for example 06010,
    // are refusals, and a known answer outside both groups, such as 08000, stays Unknown.
    if (answer.code == QLatin1String("06000"))
        return Verdict::Accepted;
    // A sale answer that refuses, or the session the unit never received.
    if (answer.code.startsWith(QLatin1String("06")) || answer.code == QLatin1String("11003"))
        return Verdict::Refused;
    return Verdict::Unknown;
}


// Prints in one of two ways. A PST_SATMODELPRINT below 1, or one that is not a number, goes
// through a file and the report hook; from 1 up it goes to the receipt printer. The document is
// already emitted and stored by now, so a print failure only adds a box to the report.
void printExtract(SaleEmission& emission, const SatAnswer& answer, const EmittedCfe& emitted, const CfeSale& sent,
                  SaleEmissionReport& report)
{
    TDmBasicEcf& ecf = emission.Ecf();
    const int model = ecf.Setting("PST_SATMODELPRINT").toInt();
    if (model < 1) {
        const QByteArray xml = answer.cfeXml();
        // The report form prints the CF-e as it was saved in the program's "ECF" folder.
        const QString folder = ProgramFile(QStringLiteral("ECF"));
        QDir().mkpath(folder);
        ClearFolderFiles(folder);
        QFile file(folder + QLatin1Char('/') + answer.key + QStringLiteral(".xml"));
        try {
            if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size())
                throw TivraError(QStringLiteral("Erro ao gravar o arquivo do CF-e: ") + file.errorString());
            file.close();
            // Closed and opened again so that the extract is built from what was really saved.
            if (!file.open(QIODevice::ReadOnly))
                throw TivraError(QStringLiteral("Erro ao ler o arquivo do CF-e: ") + file.errorString());
            const CfeExtract extract = CfeExtractOf(ReadEmittedCfe(file.readAll()), sent, CfeExtractShopOf(ecf));
            file.close();
            // The hook may be unset, in which case nothing prints. A Nothing outcome is not an
            // error and shows no box.
            if (emission.Hooks().printCfeReport) {
                const Outcome printed = emission.Hooks().printCfeReport(extract);
                if (!printed.ok() && printed.kind != Outcome::Nothing)
                    report.boxes << printed;
            }
        } catch (const std::exception& e) {
            report.boxes << Outcome::Failure(ErrorMessage(e));
        }
        // An exception above can leave the file open, and Windows normally does not delete an open
        // file.
        file.close();
        // The XML is kept in PSL_XML, so the file is needed only while printing.
        for (const QString& name : QDir(folder).entryList({QStringLiteral("*.xml")}, QDir::Files))
            QFile::remove(folder + QLatin1Char('/') + name);
        return;
    }
    emission.ShowProcessMessage(QStringLiteral("Imprimindo SAT NFC-e"), true);
    PosPrinter& printer = ecf.Devices.ACBrPosPrinter1;
    const Outcome active = ActivatePosPrinter(printer, CounterPrinterModel(model), ecf.Setting("PST_LINEBUFFER").toInt(),
                                              ecf.Setting("PST_PORT").trimmed());
    if (!active.ok()) {
        report.boxes << active;
        return;
    }
    try {
        printer.print(CfeExtractMarkup(CfeExtractOf(emitted, sent, CfeExtractShopOf(ecf))));
        // Cut before the card vouchers, so they come out on their own piece of paper.
        SaleEmission::CutReceiptPaper(printer);
        emission.PrintTefVouchers(report);
    } catch (const std::exception& e) {
        report.boxes << Outcome::Failure(ErrorMessage(e));
    }
    // Reached after a failed print too, so the printer is not left active.
    printer.deactivate();
}

} // namespace

// The order matters: send, store, then act on the verdict. The sale is read from the data sets, so
// the SaleToEmit argument goes unread. Each return leaves report.end set for the caller.
void EmitCfeSale(SaleEmission& emission, const SaleToEmit&, SaleEmissionReport& report)
{
    TDmBasicEcf& ecf = emission.Ecf();
    DbConnection& db = ecf.Connection();
    int sequence = 0, series = 0;
    try {
        if (!NextPosSequence(db, ecf.Setting("PST_KEYHARDDISK"), sequence, series))
            WriteLog(QStringLiteral("Erro ao Gerar Sequence e-SAT"));
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Erro ao Gerar Sequence e-SAT ") + ErrorMessage(e));
    }

    const FilledCfe filled = FillCfeSale(emission);
    const QByteArray sentXml = WriteCfeSaleXml(filled.sale);
    SatClient& sat = ecf.Devices.AcbrSat;
    const SatAnswer answer = sendToUnit(sat, sentXml, report);
    const Verdict verdict = judge(answer);
    EmittedCfe emitted;
    bool readable = false;
    QByteArray storedXml = sentXml;
    if (verdict == Verdict::Accepted) {
        try {
            // Assigned before parsing, so a document that decodes but cannot be parsed is still
            // the one stored; readable then stays false and no extract is printed. If decoding
            // itself fails, the XML that was sent is stored.
            storedXml = answer.cfeXml();
            emitted = ReadEmittedCfe(storedXml);
            readable = true;
        } catch (const SatError& e) {
            WriteLog(QStringLiteral("CF-e aceito e não lido: ") + e.message());
        }
    }

    // The sale and its XML row: the document's data only from an accepted answer.
    try {
        ClientDataSet* sale = ecf.cdsPointSale;
        sale->Edit();
        const auto f = [sale](const char* c) { return sale->FieldByName(QString::fromLatin1(c)); };
        // Set whatever the verdict, so a refused or unconfirmed sale is also marked as one that
        // went to the SAT.
        f("POS_TYPEEQPT")->setAsString(QString(QChar(SaleFlags::EquipmentSat)));
        f("POS_MFEMODEEMISSION")->setAsString(SaleFlags::ModeNormal);
        f("POS_EXPORTED")->setAsString(QString(QChar(SaleFlags::No)));
        if (verdict == Verdict::Accepted) {
            f("POS_SESSION")->setAsInteger(answer.session);
            f("POS_KEYACCESS")->setAsString(answer.key);
            f("POS_NUMBER")->setAsInteger(emitted.number);
            f("POS_COO")->setAsInteger(emitted.number);
            f("POS_CCF")->setAsInteger(emitted.number);
            f("POS_SERIE")->setAsString(ecf.Setting("PST_SERIE"));
            f("POS_NUMBERSERECF")->setAsString(emitted.serial);
            f("POS_BOX")->setAsInteger(emitted.cashNumber);
        }
        sale->Post();
        bool ok = false;
        const int key = NextSequence(db, QStringLiteral("PSL_ID"), &ok);
        // The throw goes to the catch below, which drops the sale's posted changes; neither row
        // has been applied yet.
        if (!ok || key <= 0)
            throw TivraError(QStringLiteral("Erro ao gerar a chave PSL_ID"));
        ClientDataSet* xml = ecf.cdsPointSaleXml;
        xml->Append();
        const auto x = [xml](const char* c) { return xml->FieldByName(QString::fromLatin1(c)); };
        x("PST_ID")->setAsInteger(emission.TerminalId());
        x("PSL_ID")->setAsInteger(key);
        x("POS_ID")->setAsInteger(sale->FieldByName(QStringLiteral("POS_ID"))->asInteger());
        x("PSL_XML")->setAsString(QString::fromUtf8(storedXml));
        x("SYS_DATE")->setAsDateTime(QDateTime::currentDateTime());
        x("PSL_STATUS")->setAsString(QStringLiteral("A"));
        x("PSL_TYPE")->setAsString(QString(QChar(SaleFlags::XmlAuthorised)));
        x("PSL_EXPORTED")->setAsString(QStringLiteral("N"));
        xml->Post();
        // Until here both rows are only posted locally. When they cannot be stored the method
        // ends, so nothing is printed or cancelled for a state the database does not hold.
        const Outcome applied = ecf.ApplySale();
        if (!applied.ok()) {
            report.boxes << Outcome::Failure(kNotStored, applied.reason);
            report.end = EmissionEnd::NotStored;
            return;
        }
        emission.ExportFlagWritten();
    } catch (const std::exception& e) {
        WriteLog(kNotStored + QLatin1Char(' ') + ErrorMessage(e));
        ecf.cdsPointSale->CancelUpdates();
        report.boxes << Outcome::Failure(kNotStored, ErrorMessage(e));
        report.end = EmissionEnd::NotStored;
        return;
    }

    if (verdict == Verdict::Refused) {
        WriteLog(QStringLiteral("CF-e recusado: ") + sat.masked(answer.raw));
        const QString box = QStringLiteral("Verifique o arquivo de Log, XML não transmitido. ") + QLatin1Char('\r') +
                            QString(21, QLatin1Char(' ')) + QStringLiteral("Venda cancelada!");
        // The sale was stored above, so a refusal has to cancel it again; when that fails the
        // report ends as NotStored.
        report.end = emission.CancelRefusedSale(report, box) ? EmissionEnd::RefusedCancelled : EmissionEnd::NotStored;
        return;
    }
    if (verdict == Verdict::Unknown) {
        WriteLog(QStringLiteral("CF-e sem resposta do SAT na sessão %1: ").arg(sat.lastSession()) + sat.masked(answer.reason));
        report.boxes << Outcome::Failure(
            QStringLiteral("O SAT não confirmou a emissão do CF-e (sessão %1). A venda ficou concluída sem o CF-e: "
                           "consulte o SAT antes de entregar o cupom.")
                .arg(sat.lastSession()));
        report.session = sat.lastSession();
        report.end = EmissionEnd::Unconfirmed;
        // The sale stands: its card payment is confirmed with its vouchers.
        emission.PrintTefVouchers(report);
        return;
    }
    // Set before printing, so a printer error adds a box but the sale still counts as emitted.
    report.end = EmissionEnd::Emitted;
    report.key = answer.key;
    report.number = emitted.number;
    report.session = answer.session;
    if (readable)
        printExtract(emission, answer, emitted, filled.sale, report);
    else
        report.boxes << Outcome::Failure(QStringLiteral("CF-e emitido, mas o SAT devolveu um documento ilegível: "
                                                        "o extrato não foi impresso."));
    // Runs with or without a printed extract, but only for an accepted CF-e.
    emission.OpenSatDrawer(report);
}
