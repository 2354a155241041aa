#include "platform/fiscal/NfeXmlReader.h"

#include "platform/fiscal/AccessKey.h"
#include "platform/fiscal/FiscalError.h"
#include "platform/fiscal/LibXmlSupport.h"
#include "platform/fiscal/NfeTaxLayout.h"
#include "platform/fiscal/XmlIn.h"

using fiscal_detail::XmlIn;

namespace {

NfeDocument::Address ReadAddress(const XmlIn& a)
{
    NfeDocument::Address out;
    out.xLgr = a.text("xLgr");
    out.nro = a.text("nro");
    out.xCpl = a.text("xCpl");
    out.xBairro = a.text("xBairro");
    out.cMun = a.text("cMun");
    out.xMun = a.text("xMun");
    out.UF = a.text("UF");
    out.CEP = a.text("CEP");
    out.cPais = a.text("cPais");
    out.xPais = a.text("xPais");
    out.fone = a.text("fone");
    return out;
}

NfeDocument::Ide ReadIde(const XmlIn& x)
{
    NfeDocument::Ide ide;
    ide.cUF = x.text("cUF").toInt();
    ide.cNF = x.text("cNF");
    ide.natOp = x.text("natOp");
    ide.mod = x.text("mod").toInt();
    ide.serie = x.text("serie").toInt();
    ide.nNF = x.text("nNF").toLongLong();
    ide.dhEmi = x.dateTime("dhEmi");
    if (!ide.dhEmi.isValid())
        ide.dhEmi = QDateTime(x.date("dEmi"), QTime(0, 0));   // layouts before 3.10
    ide.dhSaiEnt = x.dateTime("dhSaiEnt");
    ide.tpNF = x.text("tpNF");
    ide.idDest = x.text("idDest");
    ide.cMunFG = x.text("cMunFG");
    ide.tpImp = x.text("tpImp");
    ide.tpEmis = x.text("tpEmis");
    ide.cDV = x.text("cDV").toInt();
    ide.tpAmb = x.text("tpAmb");
    ide.finNFe = x.text("finNFe");
    ide.indFinal = x.text("indFinal");
    ide.indPres = x.text("indPres");
    ide.indIntermed = x.text("indIntermed");
    ide.procEmi = x.text("procEmi");
    ide.verProc = x.text("verProc");
    ide.dhCont = x.dateTime("dhCont");
    ide.xJust = x.text("xJust");
    for (const XmlIn& r : x.children("NFref"))
        ide.NFref << NfeDocument::Reference{r.text("refNFe"), r.text("refCTe")};
    return ide;
}

NfeTaxGroup ReadTaxGroup(const XmlIn& group, const XmlIn& head = {})
{
    const NfeTaxGroupLayout* layout = NfeTaxLayout::find(group.name());
    if (!layout)
        return {};
    NfeTaxGroup g(group.name());
    auto readFields = [&](const XmlIn& from, const NfeTaxGroupLayout& l) {
        for (const NfeTaxField& f : l.fields) {
            const XmlIn c = from.child(f.name);
            if (c.isNull())
                continue;
            if (f.format == NfeFieldFormat::Text && qstrcmp(f.name, "pICMSInter") != 0)
                g.set(QString::fromLatin1(f.name), c.text());
            else
                g.set(QString::fromLatin1(f.name), from.money(f.name));
        }
    };
    if (!head.isNull())
        readFields(head, NfeTaxLayout::ipiHead());
    readFields(group, *layout);
    return g;
}

// The single group inside a wrapper such as ICMS or PIS.
NfeTaxGroup ReadWrapped(const XmlIn& wrapper, bool ipi = false)
{
    if (wrapper.isNull())
        return {};
    for (const XmlIn& c : wrapper.children())
        if (NfeTaxLayout::find(c.name()))
            return ReadTaxGroup(c, ipi ? wrapper : XmlIn());
    return {};
}

NfeDocument::Item ReadItem(const XmlIn& det)
{
    NfeDocument::Item item;
    item.nItem = det.attribute("nItem").toInt();
    const XmlIn p = det.child("prod");
    NfeDocument::Product& prod = item.prod;
    prod.cProd = p.text("cProd");
    prod.cEAN = p.text("cEAN");
    prod.xProd = p.text("xProd");
    prod.NCM = p.text("NCM");
    prod.CEST = p.text("CEST");
    prod.indEscala = p.text("indEscala");
    prod.CNPJFab = p.text("CNPJFab");
    prod.cBenef = p.text("cBenef");
    prod.EXTIPI = p.text("EXTIPI");
    prod.CFOP = p.text("CFOP");
    prod.uCom = p.text("uCom");
    prod.qCom = p.money("qCom");
    prod.vUnCom = p.exact("vUnCom");
    prod.vProd = p.money("vProd");
    prod.cEANTrib = p.text("cEANTrib");
    prod.uTrib = p.text("uTrib");
    prod.qTrib = p.money("qTrib");
    prod.vUnTrib = p.exact("vUnTrib");
    prod.vFrete = p.optMoney("vFrete");
    prod.vSeg = p.optMoney("vSeg");
    prod.vDesc = p.optMoney("vDesc");
    prod.vOutro = p.optMoney("vOutro");
    prod.indTot = p.text("indTot");
    prod.xPed = p.text("xPed");
    prod.nItemPed = p.text("nItemPed");
    if (const XmlIn c = p.child("comb"); !c.isNull()) {
        NfeDocument::Fuel f;
        f.cProdANP = c.text("cProdANP");
        f.descANP = c.text("descANP");
        f.pGLP = c.optMoney("pGLP");
        f.pGNn = c.optMoney("pGNn");
        f.pGNi = c.optMoney("pGNi");
        f.vPart = c.optMoney("vPart");
        f.CODIF = c.text("CODIF");
        f.qTemp = c.optMoney("qTemp");
        f.UFCons = c.text("UFCons");
        prod.comb = f;
    }
    const XmlIn t = det.child("imposto");
    item.imposto.vTotTrib = t.optMoney("vTotTrib");
    item.imposto.ICMS = ReadWrapped(t.child("ICMS"));
    item.imposto.IPI = ReadWrapped(t.child("IPI"), true);
    item.imposto.PIS = ReadWrapped(t.child("PIS"));
    item.imposto.COFINS = ReadWrapped(t.child("COFINS"));
    for (const char* direct : {"II", "ISSQN", "PISST", "COFINSST", "ICMSUFDest"}) {
        const XmlIn g = t.child(direct);
        if (g.isNull())
            continue;
        NfeTaxGroup read = ReadTaxGroup(g);
        if (qstrcmp(direct, "II") == 0) item.imposto.II = read;
        else if (qstrcmp(direct, "ISSQN") == 0) item.imposto.ISSQN = read;
        else if (qstrcmp(direct, "PISST") == 0) item.imposto.PISST = read;
        else if (qstrcmp(direct, "COFINSST") == 0) item.imposto.COFINSST = read;
        else item.imposto.ICMSUFDest = read;
    }
    if (const XmlIn dev = det.child("impostoDevol"); !dev.isNull()) {
        item.pDevol = dev.optMoney("pDevol");
        item.vIPIDevol = dev.child("IPI").optMoney("vIPIDevol");
    }
    item.infAdProd = det.text("infAdProd");
    return item;
}

NfeDocument::Totals ReadTotals(const XmlIn& total)
{
    NfeDocument::Totals out;
    const XmlIn i = total.child("ICMSTot");
    auto& t = out.ICMSTot;
    t.vBC = i.money("vBC");
    t.vICMS = i.money("vICMS");
    t.vICMSDeson = i.money("vICMSDeson");
    t.vFCPUFDest = i.optMoney("vFCPUFDest");
    t.vICMSUFDest = i.optMoney("vICMSUFDest");
    t.vICMSUFRemet = i.optMoney("vICMSUFRemet");
    t.vFCP = i.money("vFCP");
    t.vBCST = i.money("vBCST");
    t.vST = i.money("vST");
    t.vFCPST = i.money("vFCPST");
    t.vFCPSTRet = i.money("vFCPSTRet");
    t.vProd = i.money("vProd");
    t.vFrete = i.money("vFrete");
    t.vSeg = i.money("vSeg");
    t.vDesc = i.money("vDesc");
    t.vII = i.money("vII");
    t.vIPI = i.money("vIPI");
    t.vIPIDevol = i.money("vIPIDevol");
    t.vPIS = i.money("vPIS");
    t.vCOFINS = i.money("vCOFINS");
    t.vOutro = i.money("vOutro");
    t.vNF = i.money("vNF");
    t.vTotTrib = i.optMoney("vTotTrib");
    if (const XmlIn s = total.child("ISSQNtot"); !s.isNull()) {
        NfeDocument::IssqnTotals is;
        is.vServ = s.optMoney("vServ");
        is.vBC = s.optMoney("vBC");
        is.vISS = s.optMoney("vISS");
        is.vPIS = s.optMoney("vPIS");
        is.vCOFINS = s.optMoney("vCOFINS");
        is.dCompet = s.date("dCompet");
        is.vDeducao = s.optMoney("vDeducao");
        is.vOutro = s.optMoney("vOutro");
        is.vDescIncond = s.optMoney("vDescIncond");
        is.vDescCond = s.optMoney("vDescCond");
        is.vISSRet = s.optMoney("vISSRet");
        is.cRegTrib = s.text("cRegTrib");
        out.ISSQNtot = is;
    }
    return out;
}

NfeDocument::Transport ReadTransport(const XmlIn& t)
{
    NfeDocument::Transport out;
    out.modFrete = t.text("modFrete");
    if (const XmlIn c = t.child("transporta"); !c.isNull())
        out.transporta = NfeDocument::Carrier{c.text("CNPJ"), c.text("CPF"), c.text("xNome"), c.text("IE"),
                                              c.text("xEnder"), c.text("xMun"), c.text("UF")};
    if (const XmlIn v = t.child("veicTransp"); !v.isNull())
        out.veicTransp = NfeDocument::Vehicle{v.text("placa"), v.text("UF"), v.text("RNTC")};
    for (const XmlIn& v : t.children("vol"))
        out.vol << NfeDocument::Volume{v.text("qVol"), v.text("esp"), v.text("marca"), v.text("nVol"),
                                       v.optMoney("pesoL"), v.optMoney("pesoB")};
    return out;
}

int CountElements(xmlNode* from, const char* localName)
{
    int n = 0;
    for (xmlNode* e = from; e; e = e->next) {
        if (e->type != XML_ELEMENT_NODE)
            continue;
        if (xmlStrEqual(e->name, reinterpret_cast<const xmlChar*>(localName)))
            ++n;
        n += CountElements(e->children, localName);
    }
    return n;
}

[[noreturn]] void Refuse(const QString& why)
{
    throw FiscalError(FiscalErrorKind::DocumentInvalid, why);
}

// The infNFe the signature covers: the document's only one, the NFe's own child,
// and, when the NFe is signed, the element its one reference names. Anything else
// would let the values read be other than those the signature vouches for.
XmlIn SignedInfNfe(const XmlIn& nfe, xmlNode* root)
{
    if (CountElements(root, "NFe") > 1)
        Refuse(QStringLiteral("O XML contém mais de uma NF-e"));
    if (CountElements(root, "infNFe") > 1)
        Refuse(QStringLiteral("O XML contém mais de um infNFe"));
    const XmlIn inf = nfe.child("infNFe");
    if (inf.isNull())
        Refuse(QStringLiteral("O XML não contém uma NF-e (infNFe)"));
    if (const XmlIn signature = nfe.child("Signature"); !signature.isNull()) {
        const std::vector<XmlIn> references = signature.child("SignedInfo").children("Reference");
        const QString expected = QLatin1Char('#') + inf.attribute("Id");
        if (references.size() != 1 || references.front().attribute("URI") != expected)
            Refuse(QStringLiteral("A assinatura da NF-e não cobre o infNFe %1").arg(inf.attribute("Id")));
    }
    return inf;
}

NfeDocument ReadNfe(const XmlIn& nfe, xmlNode* root)
{
    const XmlIn inf = SignedInfNfe(nfe, root);
    NfeDocument d;
    d.id = inf.attribute("Id");
    // A key whose check digit does not add up is no document's key.
    AccessKey::parse(d.id);
    d.ide = ReadIde(inf.child("ide"));
    const XmlIn e = inf.child("emit");
    d.emitente.CNPJ = e.text("CNPJ");
    d.emitente.CPF = e.text("CPF");
    d.emitente.xNome = e.text("xNome");
    d.emitente.xFant = e.text("xFant");
    d.emitente.enderEmit = ReadAddress(e.child("enderEmit"));
    d.emitente.IE = e.text("IE");
    d.emitente.IEST = e.text("IEST");
    d.emitente.IM = e.text("IM");
    d.emitente.CNAE = e.text("CNAE");
    d.emitente.CRT = e.text("CRT");
    if (const XmlIn x = inf.child("dest"); !x.isNull()) {
        NfeDocument::Dest dest;
        dest.CNPJ = x.text("CNPJ");
        dest.CPF = x.text("CPF");
        dest.idEstrangeiro = x.text("idEstrangeiro");
        dest.xNome = x.text("xNome");
        if (const XmlIn a = x.child("enderDest"); !a.isNull())
            dest.enderDest = ReadAddress(a);
        dest.indIEDest = x.text("indIEDest");
        dest.IE = x.text("IE");
        dest.ISUF = x.text("ISUF");
        dest.IM = x.text("IM");
        dest.email = x.text("email");
        d.dest = dest;
    }
    for (const XmlIn& a : inf.children("autXML"))
        d.autXML << (a.text("CNPJ").isEmpty() ? a.text("CPF") : a.text("CNPJ"));
    for (const XmlIn& det : inf.children("det"))
        d.det << ReadItem(det);
    d.total = ReadTotals(inf.child("total"));
    d.transp = ReadTransport(inf.child("transp"));
    if (const XmlIn c = inf.child("cobr"); !c.isNull()) {
        if (const XmlIn f = c.child("fat"); !f.isNull())
            d.cobr.fat = NfeDocument::Invoice{f.text("nFat"), f.optMoney("vOrig"), f.optMoney("vDesc"), f.optMoney("vLiq")};
        for (const XmlIn& dup : c.children("dup"))
            d.cobr.dup << NfeDocument::Instalment{dup.text("nDup"), dup.date("dVenc"), dup.money("vDup")};
    }
    const XmlIn pag = inf.child("pag");
    for (const XmlIn& p : pag.children("detPag")) {
        NfeDocument::PaymentDetail pd;
        pd.indPag = p.text("indPag");
        pd.tPag = p.text("tPag");
        pd.xPag = p.text("xPag");
        pd.vPag = p.money("vPag");
        if (const XmlIn c = p.child("card"); !c.isNull())
            pd.card = NfeDocument::Card{c.text("tpIntegra"), c.text("CNPJ"), c.text("tBand"), c.text("cAut")};
        d.pag.detPag << pd;
    }
    d.pag.vTroco = pag.optMoney("vTroco");
    d.infAdic.infAdFisco = inf.child("infAdic").text("infAdFisco");
    d.infAdic.infCpl = inf.child("infAdic").text("infCpl");
    if (const XmlIn x = inf.child("exporta"); !x.isNull())
        d.exporta = NfeDocument::Export{x.text("UFSaidaPais"), x.text("xLocExporta"), x.text("xLocDespacho")};
    if (const XmlIn r = inf.child("infRespTec"); !r.isNull())
        d.infRespTec = NfeDocument::TechResponsible{r.text("CNPJ"), r.text("xContato"), r.text("email"), r.text("fone")};
    const XmlIn supl = nfe.child("infNFeSupl");
    d.infNFeSupl = {supl.text("qrCode"), supl.text("urlChave")};
    return d;
}

} // namespace

NfeDocument NfeXmlReader::read(const QByteArray& xml)
{
    fiscal_detail::XmlDocPtr doc = fiscal_detail::ParseXml(xml);
    const XmlIn root(xmlDocGetRootElement(doc.get()));
    if (root.name() == QLatin1String("NFe"))
        return ReadNfe(root, root.node());
    if (root.name() != QLatin1String("nfeProc"))
        throw FiscalError(FiscalErrorKind::DocumentInvalid,
                          QStringLiteral("O XML não é uma NF-e (elemento %1)").arg(root.name()));
    NfeDocument d = ReadNfe(root.child("NFe"), root.node());
    const XmlIn p = root.child("protNFe").child("infProt");
    d.protocol.tpAmb = p.text("tpAmb");
    d.protocol.verAplic = p.text("verAplic");
    d.protocol.chNFe = p.text("chNFe");
    d.protocol.dhRecbto = p.dateTime("dhRecbto");
    d.protocol.nProt = p.text("nProt");
    d.protocol.digVal = p.text("digVal");
    d.protocol.cStat = p.text("cStat");
    d.protocol.xMotivo = p.text("xMotivo");
    return d;
}
