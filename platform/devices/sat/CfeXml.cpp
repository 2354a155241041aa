/*
 * Turns sale and cancellation data into the XML for a SAT unit, and reads the document that comes
 * back. Both writers stream elements in a fixed order through the same small helpers, and they
 * copy values without validating them; IsCfeLayoutVersion is a separate test for the version text.
 * The reader keeps a stack of open element names and files each value by its tag and its parent's
 * tag, throwing SatError when the input is not a readable CF-e. The structure it fills is what
 * CfeQrCodeText needs for the QR code.
 */
#include "platform/devices/sat/CfeXml.h"

#include "platform/devices/sat/SatError.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

QString amount(Money m, int decimals = 2)
{
    return m.toPlain(decimals);
}

// Unit prices take two decimals unless the third is used.
QString unitPrice(Money m)
{
    // 1.2504 rounds to 1.25 either way and goes out with two decimals; 1.999 differs (2.00 against
    // 1.999) and keeps three.
    return m.rounded(2) == m.rounded(3) ? m.toPlain(2) : m.toPlain(3);
}

void text(QXmlStreamWriter& w, const char* name, const QString& value)
{
    w.writeTextElement(QLatin1String(name), value);
}

// Leaves the tag out when there is no value, where text() would write an empty element.
void optional(QXmlStreamWriter& w, const char* name, const QString& value)
{
    if (!value.isEmpty())
        text(w, name, value);
}

// Compares the whole text, so "1" does not match "01" and an empty code matches nothing.
bool in(const QString& code, std::initializer_list<const char*> list)
{
    for (const char* c : list)
        if (code == QLatin1String(c))
            return true;
    return false;
}

// A filled CSOSN decides the group even when a CST is present too. Of the CSOSN codes, 900 alone
// carries a rate. A CST outside the list below, such as 20 or 90, falls to ICMS00 with its rate,
// and when both codes are empty the item goes out as CST 00.
void writeIcms(QXmlStreamWriter& w, const CfeIcms& icms)
{
    w.writeStartElement(QStringLiteral("ICMS"));
    const QString orig = QString::number(icms.origin);
    if (!icms.csosn.isEmpty()) {
        const bool withRate = icms.csosn == QLatin1String("900");
        w.writeStartElement(withRate ? QStringLiteral("ICMSSN900") : QStringLiteral("ICMSSN102"));
        text(w, "Orig", orig);
        text(w, "CSOSN", icms.csosn);
        if (withRate)
            text(w, "pICMS", amount(icms.rate));
        w.writeEndElement();
    } else if (in(icms.cst, {"40", "41", "50", "60"})) {
        w.writeStartElement(QStringLiteral("ICMS40"));
        text(w, "Orig", orig);
        text(w, "CST", icms.cst);
        w.writeEndElement();
    } else {
        w.writeStartElement(QStringLiteral("ICMS00"));
        text(w, "Orig", orig);
        text(w, "CST", icms.cst.isEmpty() ? QStringLiteral("00") : icms.cst);
        text(w, "pICMS", amount(icms.rate));
        w.writeEndElement();
    }
    w.writeEndElement();
}

// The tax name builds the tags: "PIS" gives PISAliq, PISOutr, PISSN or PISNT and the rate tag
// pPIS, "COFINS" the same with its own name. Codes not tested here end in the NT group, and an
// empty one is written there as 07.
void writePisCofins(QXmlStreamWriter& w, const QString& tax, const CfePisCofins& t)
{
    w.writeStartElement(tax);
    const QString rateTag = QLatin1Char('p') + tax;
    if (in(t.cst, {"01", "02", "05"}) || t.cst == QLatin1String("99")) {
        w.writeStartElement(tax + (t.cst == QLatin1String("99") ? QStringLiteral("Outr") : QStringLiteral("Aliq")));
        text(w, "CST", t.cst);
        text(w, "vBC", amount(t.base));
        // The rate is a fraction, so it needs four decimals: 1.65 % is 0.0165, which two decimals
        // would lose.
        w.writeTextElement(rateTag, t.rate.toPlain(4));
        w.writeEndElement();
    } else if (t.cst == QLatin1String("49")) {
        w.writeStartElement(tax + QStringLiteral("SN"));
        text(w, "CST", t.cst);
        w.writeEndElement();
    } else {
        w.writeStartElement(tax + QStringLiteral("NT"));
        text(w, "CST", t.cst.isEmpty() ? QStringLiteral("07") : t.cst);
        w.writeEndElement();
    }
    w.writeEndElement();
}

void writeIde(QXmlStreamWriter& w, const CfeIde& ide)
{
    w.writeStartElement(QStringLiteral("ide"));
    text(w, "CNPJ", ide.softwareHouseCnpj);
    text(w, "signAC", ide.signature);
    // Three digits at least: 7 becomes 007, while 1000 keeps its four.
    text(w, "numeroCaixa", QStringLiteral("%1").arg(ide.cashNumber, 3, 10, QLatin1Char('0')));
    w.writeEndElement();
}

void writeDest(QXmlStreamWriter& w, const QString& document, const QString& name)
{
    w.writeStartElement(QStringLiteral("dest"));
    // Length alone picks the tag: 14 characters are a CNPJ, any other non-empty text a CPF. With
    // no buyer the dest element is still written, but empty.
    if (document.size() == 14)
        text(w, "CNPJ", document);
    else if (!document.isEmpty())
        text(w, "CPF", document);
    optional(w, "xNome", name);
    w.writeEndElement();
}

} // namespace

bool IsCfeLayoutVersion(const QString& version)
{
    return version == QLatin1String("0.07") || version == QLatin1String("0.08");
}

QByteArray WriteCfeSaleXml(const CfeSale& sale)
{
    // The writer appends to this array through its pointer. The calls below set the order of the
    // elements in the document, so moving one moves its tag, and each start needs its own end.
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("CFe"));
    w.writeStartElement(QStringLiteral("infCFe"));
    // Attributes have to follow their start element directly, before a child or text is written.
    w.writeAttribute(QStringLiteral("versaoDadosEnt"), sale.layoutVersion);
    writeIde(w, sale.ide);

    w.writeStartElement(QStringLiteral("emit"));
    text(w, "CNPJ", sale.emitente.cnpj);
    text(w, "IE", sale.emitente.stateRegistration);
    optional(w, "IM", sale.emitente.municipalRegistration);
    optional(w, "cRegTribISSQN", sale.emitente.issqnRegime);
    text(w, "indRatISSQN", sale.emitente.issqnApportionment);
    w.writeEndElement();

    writeDest(w, sale.dest.document, sale.dest.name);

    // Judged by street and city alone: an address with neither is left out whole. Once one of them
    // is there, the other tags are written even if empty, except the complement.
    if (!sale.entrega.isEmpty()) {
        w.writeStartElement(QStringLiteral("entrega"));
        text(w, "xLgr", sale.entrega.street);
        text(w, "nro", sale.entrega.number);
        optional(w, "xCpl", sale.entrega.complement);
        text(w, "xBairro", sale.entrega.district);
        text(w, "xMun", sale.entrega.city);
        text(w, "UF", sale.entrega.state);
        w.writeEndElement();
    }

    int n = 0;
    for (const CfeItem& item : sale.items) {
        w.writeStartElement(QStringLiteral("det"));
        // Counted up before use, so the first item is number 1.
        w.writeAttribute(QStringLiteral("nItem"), QString::number(++n));
        w.writeStartElement(QStringLiteral("prod"));
        text(w, "cProd", item.code);
        optional(w, "cEAN", item.ean);
        text(w, "xProd", item.description);
        optional(w, "NCM", item.ncm);
        text(w, "CFOP", item.cfop);
        text(w, "uCom", item.unit);
        text(w, "qCom", item.quantity.toPlain(4));
        text(w, "vUnCom", unitPrice(item.unitPrice));
        text(w, "indRegra", item.rounding);
        if (!item.discount.isZero())
            text(w, "vDesc", amount(item.discount));
        if (!item.other.isZero())
            text(w, "vOutro", amount(item.other));
        w.writeEndElement();
        w.writeStartElement(QStringLiteral("imposto"));
        // A flag and not a zero test, unlike the discount above: a tax of 0.00 can be a real value
        // that has to be sent.
        if (item.hasApproximateTax)
            text(w, "vItem12741", amount(item.approximateTax));
        writeIcms(w, item.icms);
        writePisCofins(w, QStringLiteral("PIS"), item.pis);
        writePisCofins(w, QStringLiteral("COFINS"), item.cofins);
        w.writeEndElement();
        w.writeEndElement();
    }

    w.writeStartElement(QStringLiteral("total"));
    // The group is opened just when it will have content, and holds one of the two values: with
    // both set, the discount is the one written.
    if (!sale.subtotalDiscount.isZero() || !sale.subtotalSurcharge.isZero()) {
        w.writeStartElement(QStringLiteral("DescAcrEntr"));
        if (!sale.subtotalDiscount.isZero())
            text(w, "vDescSubtot", amount(sale.subtotalDiscount));
        else
            text(w, "vAcresSubtot", amount(sale.subtotalSurcharge));
        w.writeEndElement();
    }
    if (sale.hasApproximateTaxTotal)
        text(w, "vCFeLei12741", amount(sale.approximateTaxTotal));
    w.writeEndElement();

    w.writeStartElement(QStringLiteral("pgto"));
    for (const CfePayment& p : sale.payments) {
        w.writeStartElement(QStringLiteral("MP"));
        text(w, "cMP", p.means);
        text(w, "vMP", amount(p.value));
        // The tag belongs to layout 0.08, so under 0.07 a filled administrator is left out.
        if (sale.layoutVersion == QLatin1String("0.08"))
            optional(w, "cAdmC", p.cardAdministrator);
        w.writeEndElement();
    }
    w.writeEndElement();

    if (!sale.additionalInfo.isEmpty()) {
        w.writeStartElement(QStringLiteral("infAdic"));
        text(w, "infCpl", sale.additionalInfo);
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// Shares the ide and dest helpers with the sale. The emit, total and infAdic elements carry no
// data here but are still present. The cancelled key is copied as given, so the caller supplies it
// with its "CFe" prefix.
QByteArray WriteCfeCancellationXml(const CfeCancellation& c)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("CFeCanc"));
    w.writeStartElement(QStringLiteral("infCFe"));
    w.writeAttribute(QStringLiteral("chCanc"), c.cancelledKey);
    writeIde(w, c.ide);
    w.writeEmptyElement(QStringLiteral("emit"));
    writeDest(w, c.buyerDocument, QString());
    w.writeEmptyElement(QStringLiteral("total"));
    w.writeStartElement(QStringLiteral("infAdic"));
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

EmittedCfe ReadEmittedCfe(const QByteArray& xml)
{
    EmittedCfe cfe;
    QXmlStreamReader r(xml);
    // The names of the open elements, root first. At a product code it holds CFe, infCFe, det,
    // prod, cProd, so the last entry is the tag and the one before it the parent. Each start adds
    // a name and each end removes one; the parent tests below rely on that balance.
    QStringList path;
    EmittedCfeItem item;
    CfePayment payment;
    bool root = false;
    QString dEmi, hEmi;
    while (!r.atEnd()) {
        switch (r.readNext()) {
        case QXmlStreamReader::StartElement: {
            const QString name = r.name().toString();
            if (path.isEmpty()) {
                // The path is empty only at the root, so this decides on the first element whether
                // the document is a sale or a cancellation.
                if (name != QLatin1String("CFe") && name != QLatin1String("CFeCanc"))
                    throw SatError(QStringLiteral("O documento não é um CF-e: %1").arg(name));
                cfe.cancellation = name == QLatin1String("CFeCanc");
                root = true;
            }
            path << name;
            // The name has just been added, so size 2 means a direct child of the root. Attributes
            // that are absent give empty texts; chCanc, for one, is expected on cancellations.
            if (name == QLatin1String("infCFe") && path.size() == 2) {
                cfe.key = r.attributes().value(QLatin1String("Id")).toString();
                cfe.version = r.attributes().value(QLatin1String("versao")).toString();
                cfe.layoutVersion = r.attributes().value(QLatin1String("versaoDadosEnt")).toString();
                cfe.cancelledKey = r.attributes().value(QLatin1String("chCanc")).toString();
            } else if (name == QLatin1String("det")) {
                // Started afresh, so a field missing from this item does not keep the value of the
                // one before.
                item = EmittedCfeItem();
                item.number = r.attributes().value(QLatin1String("nItem")).toInt();
            } else if (name == QLatin1String("MP")) {
                payment = CfePayment();
            } else if (name == QLatin1String("Signature")) {
                cfe.signedDocument = true;
                // Skipping also consumes the closing tag, so the EndElement case does not see it
                // and the name has to be removed here. Otherwise all later values would be matched
                // against the wrong parent.
                r.skipCurrentElement();
                path.removeLast();
            }
            break;
        }
        case QXmlStreamReader::EndElement: {
            const QString name = r.name().toString();
            // Items and payments are stored on their closing tag, when their fields have been
            // read.
            if (name == QLatin1String("det"))
                cfe.items << item;
            else if (name == QLatin1String("MP"))
                cfe.payments << payment;
            if (!path.isEmpty())
                path.removeLast();
            break;
        }
        case QXmlStreamReader::Characters: {
            // Drops the line breaks and indentation between tags. An empty element brings no
            // characters at all, so its field keeps the default.
            if (r.isWhitespace() || path.size() < 2)
                break;
            const QString name = path.last();
            const QString parent = path.at(path.size() - 2);
            const QString value = r.text().toString();
            // An amount that does not parse becomes a default Money instead of an error, much as
            // toInt() gives 0 for a bad number.
            const auto money = [&] { return Money::parse(value).value_or(Money()); };
            // The parent is needed because tags repeat: CNPJ is the software house under ide, the
            // emitter under emit and the buyer under dest.
            if (parent == QLatin1String("ide")) {
                if (name == QLatin1String("cUF")) cfe.stateCode = value.toInt();
                else if (name == QLatin1String("cNF")) cfe.randomCode = value;
                else if (name == QLatin1String("nserieSAT")) cfe.serial = value;
                else if (name == QLatin1String("nCFe")) cfe.number = value.toInt();
                else if (name == QLatin1String("dEmi")) dEmi = value;
                else if (name == QLatin1String("hEmi")) hEmi = value;
                else if (name == QLatin1String("cDV")) cfe.checkDigit = value.toInt();
                else if (name == QLatin1String("tpAmb")) cfe.environment = value.toInt();
                else if (name == QLatin1String("CNPJ")) cfe.softwareHouseCnpj = value;
                else if (name == QLatin1String("numeroCaixa")) cfe.cashNumber = value.toInt();
                else if (name == QLatin1String("assinaturaQRCODE")) cfe.qrSignature = value;
            } else if (parent == QLatin1String("emit")) {
                if (name == QLatin1String("CNPJ")) cfe.emitterCnpj = value;
                else if (name == QLatin1String("xNome")) cfe.emitterName = value;
            } else if (parent == QLatin1String("dest")) {
                if (name == QLatin1String("CNPJ") || name == QLatin1String("CPF")) cfe.buyerDocument = value;
                else if (name == QLatin1String("xNome")) cfe.buyerName = value;
            } else if (parent == QLatin1String("prod")) {
                if (name == QLatin1String("cProd")) item.code = value;
                else if (name == QLatin1String("xProd")) item.description = value;
                else if (name == QLatin1String("qCom")) item.quantity = money();
                else if (name == QLatin1String("vUnCom")) item.unitPrice = money();
                else if (name == QLatin1String("vProd")) item.productValue = money();
                else if (name == QLatin1String("vItem")) item.itemValue = money();
            } else if (parent == QLatin1String("total") && name == QLatin1String("vCFe")) {
                cfe.total = money();
            } else if (parent == QLatin1String("pgto") && name == QLatin1String("vTroco")) {
                cfe.change = money();
            } else if (parent == QLatin1String("MP")) {
                if (name == QLatin1String("cMP")) payment.means = value;
                else if (name == QLatin1String("vMP")) payment.value = money();
                else if (name == QLatin1String("cAdmC")) payment.cardAdministrator = value;
            }
            break;
        }
        default:
            break;
        }
    }
    // A parse error also makes atEnd() true, so broken XML leaves the loop quietly and has to be
    // caught here, before a half-filled result is returned.
    if (r.hasError() || !root)
        throw SatError(QStringLiteral("CF-e ilegível: %1").arg(r.hasError() ? r.errorString() : QStringLiteral("vazio")));
    // Date and time arrive in separate tags and can be joined only after the loop: 20240131 and
    // 143005 make 14:30:05 on 31 January 2024. Without a readable date the result is an invalid
    // QDateTime.
    cfe.emitted = QDateTime(QDate::fromString(dEmi, QStringLiteral("yyyyMMdd")), QTime::fromString(hEmi, QStringLiteral("HHmmss")));
    return cfe;
}

// Joins five fields with bars: key digits without the prefix, emission time, total, buyer and
// signature. With no buyer two bars stand side by side, so the signature stays in fifth place.
QString CfeQrCodeText(const EmittedCfe& cfe)
{
    const QString digits = cfe.key.startsWith(QLatin1String("CFe")) ? cfe.key.mid(3) : cfe.key;
    return QStringList{digits, cfe.emitted.toString(QStringLiteral("yyyyMMddHHmmss")), cfe.total.toPlain(2),
                       cfe.buyerDocument, cfe.qrSignature}
        .join(QLatin1Char('|'));
}
