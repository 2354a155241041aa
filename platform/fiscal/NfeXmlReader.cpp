/*
 * Reads NF-e XML into values along two paths. read() fills the full NfeDocument; readSupplier()
 * fills the smaller SupplierNfe and is stricter about size, namespace, model, number format and
 * agreement with the access key. Both accept a bare NFe or an nfeProc around it, and both take the
 * invoice's data from the infNFe that SignedInfNfe returns, so that check has to come first. The
 * helpers map one element each and keep no state; the parsed tree stays owned by the public method
 * until the values are built.
 */
#include "platform/fiscal/NfeXmlReader.h"

#include "platform/fiscal/AccessKey.h"
#include "platform/fiscal/FiscalError.h"
#include "platform/fiscal/LibXmlSupport.h"
#include "platform/fiscal/NfeTaxLayout.h"
#include "platform/fiscal/XmlIn.h"

using fiscal_detail::XmlIn;

namespace {

// InNfeNamespace compares this with the namespace an element resolves to, so the prefix used in
// the document makes no difference.
const char* const kNfeNamespace = "http://www.portalfiscal.inf.br/nfe";

} // namespace

namespace {

// Serves enderEmit and enderDest alike, since the two differ only in the name of the element
// around the fields.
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

// The numeric fields use Qt's plain conversions, which give 0 for text that is not a number; a bad
// serie is therefore not refused here, whereas readSupplier refuses it through LayoutInteger.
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
    // The test is on validity, so a dhEmi that is missing and one that cannot be read both fall
    // back to dEmi, taken as midnight local time. If dEmi is no date either, the result stays
    // invalid and nothing is thrown.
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
    for (const XmlIn& r : x.children("NFref")) {
        // Each NFref adds one entry, whichever kind of reference it holds. The coupon part stays
        // nullopt unless refECF is there, which tells a coupon reference from the others.
        NfeDocument::Reference ref{r.text("refNFe"), r.text("refCTe"), std::nullopt};
        if (const XmlIn e = r.child("refECF"); !e.isNull())
            ref.refECF = NfeDocument::CouponReference{e.text("mod"), e.text("nECF"), e.text("nCOO")};
        ide.NFref << ref;
    }
    return ide;
}

// Walks the layout's field list rather than the XML's children: elements the layout does not know
// are ignored, absent ones are left unset, and fields are set in the layout's order. A group name
// the layout does not have gives an empty group, not an error. The optional head supplies fields
// that stand outside the group element but belong with it, as the IPI's do.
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
            // Text fields keep their characters; the other formats go through money(). pICMSInter
            // also goes through money() even if the layout lists it as text, so code that reads it
            // back from the group must expect an amount.
            if (f.format == NfeFieldFormat::Text && qstrcmp(f.name, "pICMSInter") != 0)
                g.set(QString::fromLatin1(f.name), c.text());
            else
                g.set(QString::fromLatin1(f.name), from.money(f.name));
        }
    };
    // Read before the group itself so that the head's fields are set first, the order they have in
    // the document.
    if (!head.isNull())
        readFields(head, NfeTaxLayout::ipiHead());
    readFields(group, *layout);
    return g;
}

// The single group inside a wrapper such as ICMS or PIS.
NfeTaxGroup ReadWrapped(const XmlIn& wrapper, bool ipi = false)
{
    // An absent wrapper, such as an item with no IPI, ends as an empty group, the same result as a
    // wrapper with no known group in it.
    if (wrapper.isNull())
        return {};
    // Looks the children up by name instead of taking the first, because IPI has fields of its own
    // before IPITrib or IPINT. The first child the layout knows wins and later ones are not read.
    // For IPI the wrapper is passed on as head, so that those fields are collected too.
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
    // Unit prices, here and in vUnTrib, use exact() where quantities and totals use money(): the
    // layout gives a price up to ten decimals, more than the four places of Money.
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
    // Import declarations repeat, and each has its own additions; the inner loop must finish
    // before di is appended, as later changes to di would not reach the stored copy.
    for (const XmlIn& d : p.children("DI")) {
        NfeDocument::ImportDeclaration di;
        di.nDI = d.text("nDI");
        di.dDI = d.date("dDI");
        di.xLocDesemb = d.text("xLocDesemb");
        di.UFDesemb = d.text("UFDesemb");
        di.dDesemb = d.date("dDesemb");
        di.tpViaTransp = d.text("tpViaTransp");
        di.vAFRMM = d.optMoney("vAFRMM");
        di.tpIntermedio = d.text("tpIntermedio");
        di.CNPJ = d.text("CNPJ");
        di.UFTerceiro = d.text("UFTerceiro");
        di.cExportador = d.text("cExportador");
        for (const XmlIn& a : d.children("adi"))
            di.adi << NfeDocument::ImportAddition{a.text("nAdicao"), a.text("nSeqAdic"), a.text("cFabricante"),
                                                  a.optMoney("vDescDI"), a.text("nDraw")};
        prod.DI << di;
    }
    prod.xPed = p.text("xPed");
    prod.nItemPed = p.text("nItemPed");
    // The fuel group is assigned only when comb exists, so an item that is not fuel keeps comb
    // unset rather than holding a group of blanks.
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
    // These groups sit directly under imposto with no wrapper, so the element's own name is the
    // key into the layout. The list and the chain below must change together: the last else takes
    // whatever is left, and a name added here without a branch of its own would overwrite
    // ICMSUFDest.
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
    // impostoDevol is a sibling of imposto, which is why it is looked up on det and not on t.
    if (const XmlIn dev = det.child("impostoDevol"); !dev.isNull()) {
        item.pDevol = dev.optMoney("pDevol");
        item.vIPIDevol = dev.child("IPI").optMoney("vIPIDevol");
    }
    item.infAdProd = det.text("infAdProd");
    return item;
}

// Amounts read with optMoney() are those the layout lets a document leave out of the group; the
// rest use money().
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
    // Services have their own totals group, and out.ISSQNtot is assigned only if the document has
    // one. Its vBC, vPIS, vCOFINS and vOutro share names with ICMSTot fields but are separate
    // amounts, so they must be read from s and not from i.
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

// The braced lists below fill members by position, and nearly all of them are strings: a change in
// the order of Carrier, Vehicle or Volume would still compile and put values in the wrong fields.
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

// Counts matches among the given node, its following siblings and all their descendants, going one
// call deeper for each level of nesting. Only the local name is compared, so an element counts
// whatever its prefix or namespace. For an nfeProc holding one NFe and a protNFe, a count of "NFe"
// gives 1: the names must match whole.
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
    // Counting starts at the document's root and not at nfe, so a second NFe or infNFe is found
    // wherever it stands, even inside the protocol or deep in an item. Without this, the element
    // read would depend on which one a lookup happened to return.
    if (CountElements(root, "NFe") > 1)
        Refuse(QStringLiteral("O XML contém mais de uma NF-e"));
    if (CountElements(root, "infNFe") > 1)
        Refuse(QStringLiteral("O XML contém mais de um infNFe"));
    // The count above also passes when the one infNFe is nested somewhere else in the document;
    // requiring it as a child of nfe settles its place.
    const XmlIn inf = nfe.child("infNFe");
    if (inf.isNull())
        Refuse(QStringLiteral("O XML não contém uma NF-e (infNFe)"));
    // An NFe with no Signature passes. With one, there must be exactly one Reference, and its URI
    // must be "#" followed by the Id, compared character by character. This step matches the
    // reference only; it computes no digest.
    if (const XmlIn signature = nfe.child("Signature"); !signature.isNull()) {
        const std::vector<XmlIn> references = signature.child("SignedInfo").children("Reference");
        const QString expected = QLatin1Char('#') + inf.attribute("Id");
        if (references.size() != 1 || references.front().attribute("URI") != expected)
            Refuse(QStringLiteral("A assinatura da NF-e não cobre o infNFe %1").arg(inf.attribute("Id")));
    }
    return inf;
}

// Needs the document's root besides nfe because the uniqueness counts must cover an enclosing
// nfeProc. Absent optional groups are left as constructed, while an infNFe that fails SignedInfNfe
// stops the read before any field is filled.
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
    // The recipient is optional, and so is its address: dest and enderDest are each assigned only
    // if their element exists, which keeps "not given" apart from "given but blank".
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
    // One string per entry, the CNPJ if it has text and otherwise the CPF. The kind is not stored;
    // only the length, 14 or 11, still tells it.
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
    // vTroco belongs to pag as a whole and not to one payment, so it is read from pag after the
    // loop over detPag.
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
    // infNFeSupl is a child of NFe beside infNFe, so it is looked up on nfe; a lookup on inf would
    // find nothing. It also lies outside the element the signature's reference names.
    const XmlIn supl = nfe.child("infNFeSupl");
    d.infNFeSupl = {supl.text("qrCode"), supl.text("urlChave")};
    return d;
}

} // namespace

// A bare NFe returns with protocol as constructed, since only nfeProc carries protNFe. The
// protocol's fields, chNFe and cStat included, are copied as they stand, so a caller that needs an
// authorised invoice has to look at cStat itself.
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

namespace {

// The path goes into the message and also travels as the error's own argument, for instance
// "det[2]/prod/qCom". Both texts enter through a single arg call, so a percent sign followed by a
// digit in quoted document text is not taken for a placeholder.
[[noreturn]] void RefuseField(const QString& path, const QString& why)
{
    throw FiscalError(FiscalErrorKind::DocumentInvalid, QStringLiteral("Campo %1: %2").arg(path, why), path);
}

// A null element or one in no namespace gives false, so callers can pass the result of a lookup
// straight in.
bool InNfeNamespace(const XmlIn& e)
{
    const xmlNode* n = e.node();
    return n && n->ns && xmlStrEqual(n->ns->href, reinterpret_cast<const xmlChar*>(kNfeNamespace));
}

// An unsigned amount of the layout (at most 13 digits before the point and ten after
// it), rounded half to even to Money's four places; nullopt when the element is
// absent or empty.
std::optional<Money> LayoutAmount(const XmlIn& parent, const char* name, const QString& path)
{
    const XmlIn c = parent.child(name);
    if (c.isNull())
        return std::nullopt;
    const QString text = c.text();
    if (text.isEmpty())
        return std::nullopt;
    const QString where = path + QLatin1Char('/') + QString::fromLatin1(name);
    // The digit loop would refuse a minus sign as well; testing it first gives a negative amount
    // its own message.
    if (text.startsWith(QLatin1Char('-')))
        RefuseField(where, QStringLiteral("valor negativo '%1'").arg(text));
    // Digits are gathered as integers so that no binary fraction can distort an amount. Thirteen
    // whole digits times 10000 stay below 10^17, well inside 64 bits, which is why the limit is
    // enforced while reading and not afterwards.
    std::int64_t whole = 0;
    std::int64_t fraction = 0; // the first four places
    int wholeDigits = 0;
    int places = 0;
    int roundDigit = 0;
    bool beyond = false;       // a digit other than zero after the fifth place
    bool point = false;
    for (const QChar ch : text) {
        if (ch == QLatin1Char('.') && !point) {
            point = true;
            continue;
        }
        // Comparing with '0' and '9' before digitValue() keeps out digits of other scripts.
        // Commas, blanks, exponents and a second point end here too.
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            RefuseField(where, QStringLiteral("'%1' não é um número").arg(text));
        const int d = ch.digitValue();
        if (!point) {
            if (++wholeDigits > 13)
                RefuseField(where, QStringLiteral("'%1' passa do tamanho do leiaute").arg(text));
            whole = whole * 10 + d;
        } else if (++places <= 4) {
            fraction = fraction * 10 + d;
        } else if (places == 5) {
            roundDigit = d;
        } else {
            beyond = beyond || d != 0;
        }
    }
    // Refuses ".5", "5." and a lone point, as well as more than ten decimals; "0.5" and "5" pass.
    if (wholeDigits == 0 || (point && places == 0) || places > 10)
        RefuseField(where, QStringLiteral("'%1' não é um número do leiaute").arg(text));
    // Brings short fractions to four places: "1.5" has fraction 5 and one place, is multiplied
    // three times and becomes 5000.
    for (int p = places; p < 4; ++p)
        fraction *= 10;
    std::int64_t units = whole * 10000 + fraction;
    // A tie goes to the even neighbour: 0.00005 stays 0 units, 0.00015 goes from 1 to 2. Any later
    // digit other than zero breaks the tie upwards, so 0.000051 becomes 1. Adding to the combined
    // units lets the carry reach the whole part: 1.99996 turns 19999 into 20000, that is 2.0000.
    if (roundDigit > 5 || (roundDigit == 5 && (beyond || units % 2 != 0)))
        ++units;
    return Money::fromUnits(units);
}

// Makes an absent or empty amount zero while malformed text still throws. Where absence has to
// stay visible, as for weights and the net billed value, callers use LayoutAmount directly.
Money Amount(const XmlIn& parent, const char* name, const QString& path)
{
    return LayoutAmount(parent, name, path).value_or(Money());
}

// A whole number of the layout's identification (state, series, number).
qint64 LayoutInteger(const XmlIn& parent, const char* name, const QString& path)
{
    const QString text = parent.text(name);
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    // Empty text fails the conversion and is refused. The limit of nine characters keeps the value
    // below the range of a 32-bit int, which the callers' casts for state and series rely on. A
    // plus sign is excluded by hand because toLongLong accepts it.
    if (!ok || v < 0 || text.size() > 9 || text.contains(QLatin1Char('+')))
        RefuseField(path + QLatin1Char('/') + QString::fromLatin1(name), QStringLiteral("'%1' não é um número").arg(text));
    return v;
}

QDate LayoutDate(const XmlIn& parent, const char* name, const QString& path)
{
    const QString text = parent.text(name);
    // Serves both a plain date and a date with time: the first ten characters are the date, and if
    // more follow, the next must be 'T'. The rest is not examined and no time zone is applied, so
    // a note issued late in the evening at -03:00 keeps the day written in it.
    const QDate d = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid() || (text.size() > 10 && text.at(10) != QLatin1Char('T')))
        RefuseField(path + QLatin1Char('/') + QString::fromLatin1(name), QStringLiteral("'%1' não é uma data").arg(text));
    return d;
}

// Removes blanks inside the text as well as at its ends: "AB 12" becomes "AB12". Two codes that
// differ only in spacing therefore end up equal.
QString WithoutBlanks(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (!c.isSpace())
            out += c;
    return out;
}

// The address comes as a separate argument because its element is enderEmit for the issuer and
// enderDest for the recipient. A party with neither CNPJ nor CPF is not refused here; readSupplier
// does that for the issuer alone.
SupplierNfe::Party ReadParty(const XmlIn& party, const XmlIn& address)
{
    SupplierNfe::Party p;
    p.document = party.text("CNPJ");
    if (p.document.isEmpty())
        p.document = party.text("CPF");
    p.name = party.text("xNome");
    p.fantasy = party.text("xFant");
    p.stateRegistration = party.text("IE");
    p.municipalRegistration = party.text("IM");
    p.cnae = party.text("CNAE");
    p.street = address.text("xLgr");
    p.number = address.text("nro");
    p.district = address.text("xBairro");
    p.cityCode = address.text("cMun");
    p.city = address.text("xMun");
    p.state = address.text("UF");
    p.postalCode = address.text("CEP");
    p.telephone = address.text("fone");
    return p;
}

// Needs an exact match on both characters, so "0" or an empty CST is not listed, and the item's
// cst then stays as constructed.
bool IsListedCst(const QString& cst)
{
    static const char* const listed[] = {"00", "10", "20", "30", "40", "41", "45", "50", "51", "60", "70", "80", "81", "90"};
    for (const char* c : listed)
        if (cst == QLatin1String(c))
            return true;
    return false;
}

// position counts from 1 and serves only to name the item in error paths; it is not the document's
// nItem attribute.
SupplierNfe::Item ReadSupplierItem(const XmlIn& det, int position)
{
    const QString path = QStringLiteral("det[%1]").arg(position);
    const QString prodPath = path + QStringLiteral("/prod");
    const XmlIn p = det.child("prod");
    if (p.isNull())
        RefuseField(prodPath, QStringLiteral("o item não tem o grupo prod"));
    SupplierNfe::Item item;
    // The supplier's code loses its blanks and the description below is put in upper case, so
    // neither can be compared directly with the raw text that read() returns.
    item.reference = WithoutBlanks(p.text("cProd"));
    item.ean = p.text("cEAN");
    item.cfop = p.text("CFOP");
    item.ncm = p.text("NCM");
    item.description = p.text("xProd").toUpper();
    item.quantity = Amount(p, "qCom", prodPath);
    item.unitValue = Amount(p, "vUnCom", prodPath);
    item.discount = Amount(p, "vDesc", prodPath);
    item.total = Amount(p, "vProd", prodPath);
    // Amount gives zero for an absent vProd, so a missing total and a written 0.00 both lead to
    // the computed one.
    if (item.total.isZero())
        item.total = item.quantity.mul(item.unitValue - item.discount, Rounding::HalfEven);
    item.otherExpenses = Amount(p, "vOutro", prodPath);
    item.taxUnit = p.text("uTrib");
    item.taxQuantity = Amount(p, "qTrib", prodPath);

    const XmlIn taxes = det.child("imposto");
    const std::vector<XmlIn> icms = taxes.child("ICMS").children();
    if (!icms.empty()) {
        // The element's name varies with the tax situation, so the first child is taken whatever
        // it is called, and its name goes into the error path.
        const XmlIn& g = icms.front();
        const QString groupPath = path + QStringLiteral("/imposto/ICMS/") + g.name();
        // The presence of CSOSN marks an issuer under the Simples Nacional regime, whose groups
        // have no CST; all its codes map to "090". Otherwise a listed two-digit CST gets a leading
        // zero, "60" giving "060".
        if (!g.child("CSOSN").isNull()) {
            item.cst = QStringLiteral("090");
        } else {
            const QString cst = g.text("CST");
            if (IsListedCst(cst))
                item.cst = QLatin1Char('0') + cst;
        }
        item.icmsBase = Amount(g, "vBC", groupPath);
        item.stBase = Amount(g, "vBCST", groupPath);
        item.st = Amount(g, "vICMSST", groupPath);
    }
    // IPINT carries no amount: an item outside the IPI adds none.
    const XmlIn ipi = taxes.child("IPI").child("IPITrib");
    if (!ipi.isNull())
        item.ipi = Amount(ipi, "vIPI", path + QStringLiteral("/imposto/IPI/IPITrib"));
    return item;
}

// Chooses only the wording; each branch throws. It is also reached by a root named NFe or nfeProc
// in a different namespace, which gets the last message.
[[noreturn]] void NotAnNfe(const XmlIn& root)
{
    const QString name = root.name();
    if (name.contains(QLatin1String("Evento"), Qt::CaseInsensitive) || name == QLatin1String("evento"))
        throw FiscalError(FiscalErrorKind::DocumentInvalid,
                          QStringLiteral("O arquivo é um evento de NF-e (%1), não uma NF-e").arg(name));
    if (name.startsWith(QLatin1String("cte"), Qt::CaseInsensitive))
        throw FiscalError(FiscalErrorKind::DocumentInvalid, QStringLiteral("O arquivo é um CT-e (%1), não uma NF-e").arg(name));
    throw FiscalError(FiscalErrorKind::DocumentInvalid, QStringLiteral("O arquivo não é uma NF-e (elemento %1)").arg(name));
}

} // namespace

// Checks run from cheap to costly: size, blank content, parsing, root, signature reference, key,
// model, and then the fields. Each failure throws, so a SupplierNfe that is returned has passed
// them all and no partly filled one gets out.
SupplierNfe NfeXmlReader::readSupplier(const QByteArray& xml)
{
    if (xml.size() > SupplierNfe::MaxBytes)
        throw FiscalError(FiscalErrorKind::DocumentInvalid,
                          QStringLiteral("O arquivo tem %1 bytes; uma NF-e de fornecedor tem no máximo %2")
                              .arg(xml.size())
                              .arg(SupplierNfe::MaxBytes));
    if (xml.trimmed().isEmpty())
        throw FiscalError(FiscalErrorKind::XmlMalformed, QStringLiteral("O arquivo está vazio"));
    // The limits are handed to ParseXml along with the bytes, ahead of the recursive count in
    // SignedInfNfe, whose call depth follows the nesting of the document.
    fiscal_detail::XmlLimits limits;
    limits.maxDepth = SupplierNfe::MaxDepth;
    limits.countedElement = "det";
    limits.maxCount = SupplierNfe::MaxItems;
    limits.countRefusal = QStringLiteral("A NF-e tem mais de %1 itens, o máximo do leiaute").arg(SupplierNfe::MaxItems);
    fiscal_detail::XmlDocPtr doc = fiscal_detail::ParseXml(xml, limits);
    const XmlIn root(xmlDocGetRootElement(doc.get()));
    const bool proc = root.name() == QLatin1String("nfeProc");
    if ((!proc && root.name() != QLatin1String("NFe")) || !InNfeNamespace(root))
        NotAnNfe(root);
    // From here nfe is the invoice in both forms, while root stays the outer element, needed for
    // the counts and later for the protocol.
    const XmlIn nfe = proc ? root.child("NFe") : root;
    if (nfe.isNull() || !InNfeNamespace(nfe))
        throw FiscalError(FiscalErrorKind::DocumentInvalid, QStringLiteral("O XML não contém uma NF-e (NFe)"));
    const XmlIn inf = SignedInfNfe(nfe, root.node());

    SupplierNfe d;
    d.xml = xml;
    const QString id = inf.attribute("Id");
    // 47 is the three letters "NFe" plus the key's 44 digits. Testing this before parse lets the
    // message state the expected length.
    if (!id.startsWith(QLatin1String("NFe")) || id.size() != 47)
        throw FiscalError(FiscalErrorKind::AccessKeyInvalid,
                          QStringLiteral("A chave de acesso da NF-e (%1) deve ter 44 dígitos").arg(id));
    const AccessKey key = AccessKey::parse(id);
    d.accessKey = key.digits();

    const XmlIn ide = inf.child("ide");
    const QString model = ide.text("mod");
    // An NFC-e has the same root element and namespace, so it gets this far, and only mod tells it
    // apart.
    if (model == QLatin1String("65"))
        throw FiscalError(FiscalErrorKind::DocumentInvalid,
                          QStringLiteral("O arquivo é uma NFC-e (modelo 65), que não entra como nota de compra"));
    if (model != QLatin1String("55"))
        throw FiscalError(FiscalErrorKind::DocumentInvalid, QStringLiteral("O documento de modelo '%1' não é uma NF-e").arg(model));
    d.model = 55;
    const int state = int(LayoutInteger(ide, "cUF", QStringLiteral("ide")));
    d.series = int(LayoutInteger(ide, "serie", QStringLiteral("ide")));
    d.number = LayoutInteger(ide, "nNF", QStringLiteral("ide"));
    // The choice depends on whether dhEmi exists, not on its validity: a malformed dhEmi is
    // refused and does not fall back to dEmi, unlike in ReadIde.
    d.issued = ide.child("dhEmi").isNull() ? LayoutDate(ide, "dEmi", QStringLiteral("ide"))
                                           : LayoutDate(ide, "dhEmi", QStringLiteral("ide"));

    const XmlIn issuer = inf.child("emit");
    d.issuer = ReadParty(issuer, issuer.child("enderEmit"));
    if (d.issuer.document.isEmpty())
        throw FiscalError(FiscalErrorKind::DocumentInvalid, QStringLiteral("A NF-e não identifica o emitente (CNPJ ou CPF)"));
    const XmlIn dest = inf.child("dest");
    d.recipient = ReadParty(dest, dest.child("enderDest"));

    // The key is the document's: what it says of the document must be what the
    // document says of itself.
    const QString keyIssuer = issuer.child("CNPJ").isNull() ? QStringLiteral("000") + d.issuer.document : d.issuer.document;
    // Compares text, with numbers first passed through QString::number, so padding does not count:
    // series 001 in the key and serie 1 in the document are both "1".
    const auto disagree = [&key](const char* what, const QString& inKey, const QString& inDocument) {
        if (inKey != inDocument)
            throw FiscalError(FiscalErrorKind::AccessKeyInvalid,
                              QStringLiteral("A chave de acesso %1 não confere com a NF-e: %2 %3 na chave, %4 no documento")
                                  .arg(key.digits(), QString::fromUtf8(what), inKey, inDocument));
    };
    disagree("o estado", QString::number(key.cUF()), QString::number(state));
    // The key gives the issuer fourteen places, so keyIssuer is an eleven-digit CPF with "000" in
    // front when the document has no CNPJ element.
    disagree("o emitente", key.issuerDocument(), keyIssuer);
    disagree("o modelo", QString::number(key.model()), model);
    disagree("a série", QString::number(key.series()), QString::number(d.series));
    disagree("o número", QString::number(key.number()), QString::number(d.number));

    if (proc) {
        const XmlIn p = root.child("protNFe").child("infProt");
        d.protocol = p.text("nProt");
        d.protocolReason = p.text("xMotivo");
        // A protocol without chNFe is accepted; one that names a different key is refused, because
        // its number and reason would belong to another invoice.
        const QString protocolKey = p.text("chNFe");
        if (!protocolKey.isEmpty() && protocolKey != d.accessKey)
            throw FiscalError(FiscalErrorKind::AccessKeyInvalid,
                              QStringLiteral("O protocolo do XML é de outra NF-e (chave %1)").arg(protocolKey));
    }

    int position = 0;
    for (const XmlIn& det : inf.children("det"))
        d.items << ReadSupplierItem(det, ++position);

    // Totals are taken as the document states them and are not compared with the sum of the items.
    // One that is absent becomes zero through Amount.
    const XmlIn t = inf.child("total").child("ICMSTot");
    const QString totals = QStringLiteral("total/ICMSTot");
    SupplierNfe::Totals& s = d.totals;
    s.vBC = Amount(t, "vBC", totals);
    s.vICMS = Amount(t, "vICMS", totals);
    s.vBCST = Amount(t, "vBCST", totals);
    s.vST = Amount(t, "vST", totals);
    s.vFCPST = Amount(t, "vFCPST", totals);
    s.vProd = Amount(t, "vProd", totals);
    s.vFrete = Amount(t, "vFrete", totals);
    s.vSeg = Amount(t, "vSeg", totals);
    s.vOutro = Amount(t, "vOutro", totals);
    s.vIPI = Amount(t, "vIPI", totals);
    s.vII = Amount(t, "vII", totals);
    s.vPIS = Amount(t, "vPIS", totals);
    s.vCOFINS = Amount(t, "vCOFINS", totals);
    s.vDesc = Amount(t, "vDesc", totals);
    s.vNF = Amount(t, "vNF", totals);

    const XmlIn transport = inf.child("transp");
    d.freightMode = transport.text("modFrete");
    // Keeps a single vol, where ReadTransport collects them all. The weights stay nullopt when
    // absent, so an unknown weight is not mistaken for zero.
    if (const XmlIn v = transport.child("vol"); !v.isNull())
        d.volume = SupplierNfe::Volume{v.text("esp"), LayoutAmount(v, "pesoL", QStringLiteral("transp/vol")),
                                       LayoutAmount(v, "pesoB", QStringLiteral("transp/vol"))};
    const XmlIn billing = inf.child("cobr");
    // netBilled stays without a value both when fat is missing and when its vLiq is absent or
    // empty.
    if (const XmlIn f = billing.child("fat"); !f.isNull())
        d.netBilled = LayoutAmount(f, "vLiq", QStringLiteral("cobr/fat"));
    // Only one instalment is kept. A missing dVenc becomes a null date, since LayoutDate would
    // refuse empty text; one that is present must be a valid date.
    if (const XmlIn dup = billing.child("dup"); !dup.isNull())
        d.duplicate = SupplierNfe::Duplicate{dup.text("nDup"),
                                             dup.child("dVenc").isNull() ? QDate()
                                                                         : LayoutDate(dup, "dVenc", QStringLiteral("cobr/dup")),
                                             Amount(dup, "vDup", QStringLiteral("cobr/dup"))};
    d.additionalInfo = inf.child("infAdic").text("infCpl");
    return d;
}
