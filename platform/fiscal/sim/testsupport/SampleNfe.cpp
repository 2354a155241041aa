/*
 * Turns a handful of fields into an access key and into the NF-e that carries it. xml() takes both
 * the Id and cDV from key() and writes the other parts from the same fields, so document and key
 * agree whatever a test sets. Elements are written in the order the schema demands, which makes
 * the sequence of calls part of the result. Neither method checks the fields or changes the
 * object.
 */
#include "platform/fiscal/sim/testsupport/SampleNfe.h"

#include "platform/fiscal/AccessKey.h"
#include "platform/fiscal/ws/XmlBuilder.h"

QString SampleNfe::key() const
{
    // The widths add up to 2 + 4 + 14 + 2 + 3 + 9 + 1 + 8 = 43. With the defaults and an issue
    // date in March 2025 the parts are 35, 2503, 11222333000181, 55, 001, 000000001, 1 and
    // 12345678. Padding only fills up: a longer value is not cut and would make the key too long.
    const QString first43 = QStringLiteral("%1%2%3%4%5%6%7%8")
                                .arg(cUF, 2, 10, QLatin1Char('0'))
                                .arg(issued.toString(QStringLiteral("yyMM")))
                                .arg(cnpj)
                                .arg(model, 2, 10, QLatin1Char('0'))
                                .arg(series, 3, 10, QLatin1Char('0'))
                                .arg(number, 9, 10, QLatin1Char('0'))
                                .arg(tpEmis)
                                .arg(code, 8, 10, QLatin1Char('0'));
    return first43 + QString::number(AccessKey::checkDigit(first43));
}

QByteArray SampleNfe::xml() const
{
    const QString k = key();
    // A municipality code starts with its state's code, so cUF 35 gives 3500108.
    const QString city = QStringLiteral("%1%2").arg(cUF, 2, 10, QLatin1Char('0')).arg(QStringLiteral("00108"));
    const QString zero = QStringLiteral("0.00");
    XmlBuilder x;
    x.open("NFe", {{"xmlns", QStringLiteral("http://www.portalfiscal.inf.br/nfe")}});
    // The Id is "NFe" plus the 44 digits; the signature's reference points to it.
    x.open("infNFe", {{"versao", QStringLiteral("4.00")}, {"Id", QStringLiteral("NFe") + k}});
    x.open("ide");
    x.element("cUF", QString::number(cUF));
    // Padded to eight digits as in the key, so 42 becomes 00000042. Series and number are padded
    // only in the key: number 7 is 7 here and 000000007 there.
    x.element("cNF", QStringLiteral("%1").arg(code, 8, 10, QLatin1Char('0')));
    x.element("natOp", QStringLiteral("VENDA"));
    x.element("mod", QString::number(model));
    x.element("serie", QString::number(series));
    x.element("nNF", QString::number(number));
    x.element("dhEmi", FormatFiscalDateTime(issued));
    x.element("tpNF", QStringLiteral("1"));
    x.element("idDest", QStringLiteral("1"));
    x.element("cMunFG", city);
    x.element("tpImp", model == 65 ? QStringLiteral("4") : QStringLiteral("1"));
    x.element("tpEmis", QString::number(tpEmis));
    x.element("cDV", k.right(1));
    x.element("tpAmb", QString::number(tpAmb));
    x.element("finNFe", QStringLiteral("1"));
    x.element("indFinal", QStringLiteral("1"));
    x.element("indPres", QStringLiteral("1"));
    x.element("procEmi", QStringLiteral("0"));
    x.element("verProc", QStringLiteral("Tivra 1.0"));
    // tpEmis 9 is offline contingency, which must state when and why it began. The schema wants at
    // least 15 characters in xJust; this text has 17.
    if (tpEmis == 9) {
        x.element("dhCont", FormatFiscalDateTime(issued));
        x.element("xJust", QStringLiteral("SEM REDE ETHERNET"));
    }
    x.close("ide");
    x.open("emit");
    x.element("CNPJ", cnpj);
    x.element("xNome", QStringLiteral("EMPRESA TESTE LTDA"));
    x.open("enderEmit");
    x.element("xLgr", QStringLiteral("RUA A")).element("nro", QStringLiteral("1"));
    x.element("xBairro", QStringLiteral("CENTRO")).element("cMun", city);
    x.element("xMun", QStringLiteral("CIDADE")).element("UF", QStringLiteral("SP"));
    x.element("CEP", QStringLiteral("01001000")).element("cPais", QStringLiteral("1058"));
    x.element("xPais", QStringLiteral("BRASIL"));
    x.close("enderEmit");
    x.element("IE", QStringLiteral("111111111111"));
    // Goes with the CSOSN in the item below. Under CRT 3 the authority refuses a CSOSN with 591,
    // so the two change together.
    x.element("CRT", QStringLiteral("1"));
    x.close("emit");
    if (!recipientDoc.isEmpty()) {
        x.open("dest");
        // Eleven digits make a CPF, and any other length is written as a CNPJ without a check.
        x.element(recipientDoc.size() == 11 ? "CPF" : "CNPJ", recipientDoc);
        // The fixed name that the homologation environment requires for a recipient.
        x.element("xNome", QStringLiteral("NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL"));
        x.open("enderDest");
        x.element("xLgr", QStringLiteral("RUA B")).element("nro", QStringLiteral("2"));
        x.element("xBairro", QStringLiteral("CENTRO")).element("cMun", city);
        x.element("xMun", QStringLiteral("CIDADE")).element("UF", QStringLiteral("SP"));
        x.close("enderDest");
        x.element("indIEDest", QStringLiteral("9"));
        x.close("dest");
    }
    if (!authorisedReaderDoc.isEmpty())
        x.open("autXML").element(authorisedReaderDoc.size() == 11 ? "CPF" : "CNPJ", authorisedReaderDoc).close("autXML");
    x.open("det", {{"nItem", QStringLiteral("1")}});
    x.open("prod");
    x.element("cProd", QStringLiteral("1")).element("cEAN", QStringLiteral("SEM GTIN"));
    x.element("xProd", product).element("NCM", QStringLiteral("19059090"));
    // A test replaces this exact CFOP text to make a document that fails its schema; with another
    // value here its replacement would find nothing.
    x.element("CFOP", QStringLiteral("5102")).element("uCom", QStringLiteral("UN"));
    // 1.0000 x 10.0000000000 gives the 10.00 repeated in the item's vProd, in both totals and in
    // vPag. Changing one means changing all.
    x.element("qCom", QStringLiteral("1.0000")).element("vUnCom", QStringLiteral("10.0000000000"));
    x.element("vProd", QStringLiteral("10.00")).element("cEANTrib", QStringLiteral("SEM GTIN"));
    x.element("uTrib", QStringLiteral("UN")).element("qTrib", QStringLiteral("1.0000"));
    x.element("vUnTrib", QStringLiteral("10.0000000000")).element("indTot", QStringLiteral("1"));
    x.close("prod");
    x.open("imposto");
    x.open("ICMS").open("ICMSSN102").element("orig", QStringLiteral("0")).element("CSOSN", QStringLiteral("102"));
    x.close("ICMSSN102").close("ICMS");
    // CST 07 carries no base or amount, which is why vPIS and vCOFINS can stay at zero in the
    // totals.
    x.open("PIS").open("PISNT").element("CST", QStringLiteral("07")).close("PISNT").close("PIS");
    x.open("COFINS").open("COFINSNT").element("CST", QStringLiteral("07")).close("COFINSNT").close("COFINS");
    x.close("imposto");
    x.close("det");
    x.open("total").open("ICMSTot");
    // The zero fields come in two runs because the schema places vProd between vFCPSTRet and
    // vFrete.
    for (const char* field : {"vBC", "vICMS", "vICMSDeson", "vFCP", "vBCST", "vST", "vFCPST", "vFCPSTRet"})
        x.element(field, zero);
    x.element("vProd", QStringLiteral("10.00"));
    for (const char* field : {"vFrete", "vSeg", "vDesc", "vII", "vIPI", "vIPIDevol", "vPIS", "vCOFINS", "vOutro"})
        x.element(field, zero);
    // Equals vProd, since every other amount that could add to it or reduce it is zero.
    x.element("vNF", QStringLiteral("10.00"));
    x.close("ICMSTot").close("total");
    x.open("transp").element("modFrete", QStringLiteral("9")).close("transp");
    x.open("pag").open("detPag").element("tPag", QStringLiteral("01")).element("vPag", QStringLiteral("10.00"));
    x.close("detPag").close("pag");
    x.close("infNFe");
    x.close("NFe");
    return x.bytes();
}
