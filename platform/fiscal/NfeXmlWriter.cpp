/*
 * Serializes a filled NfeDocument in one forward pass: write opens the outer elements and calls
 * one helper per group, and each helper appends to the same XmlOut. The layout fixes the sequence
 * of elements, and the output follows the order of the calls, so moving a line here moves an
 * element in the XML. Most groups are spelled out field by field; item taxes are driven by the
 * tables of NfeTaxLayout instead. A true passed as the last argument of a text or date call marks
 * the field as required. Refusals leave as exceptions, so no partial document reaches the caller.
 */
#include "platform/fiscal/NfeXmlWriter.h"

#include "platform/fiscal/FiscalError.h"
#include "platform/fiscal/NfeTaxLayout.h"
#include "platform/fiscal/XmlOut.h"

using fiscal_detail::XmlOut;
using F = NfeFieldFormat;

namespace {

// Shared by issuer and recipient; the caller supplies the element name. Only the CEP rule differs:
// WriteEmit demands it, WriteDest does not.
void WriteAddress(XmlOut& o, const char* name, const NfeDocument::Address& a, bool cepRequired)
{
    o.open(name);
    o.text("xLgr", a.xLgr, true);
    o.text("nro", a.nro, true);
    o.text("xCpl", a.xCpl);
    o.text("xBairro", a.xBairro, true);
    o.text("cMun", a.cMun, true);
    o.text("xMun", a.xMun, true);
    o.text("UF", a.UF, true);
    o.text("CEP", a.CEP, cepRequired);
    o.text("cPais", a.cPais);
    o.text("xPais", a.xPais);
    o.text("fone", a.fone);
    o.close(name);
}

// Writes exactly one of the two elements. CPF is chosen only when CNPJ is empty, so CNPJ wins if
// both are filled. With both empty the CNPJ branch runs on an empty required value, so a missing
// document is treated as a missing CNPJ.
void WriteDocument(XmlOut& o, const QString& cnpj, const QString& cpf)
{
    if (!cpf.isEmpty() && cnpj.isEmpty())
        o.text("CPF", cpf, true);
    else
        o.text("CNPJ", cnpj, true);
}

// cdv is passed in from the access key rather than taken from the ide group, so cDV and the Id
// attribute of infNFe come from one source and cannot disagree.
void WriteIde(XmlOut& o, const NfeDocument::Ide& ide, int cdv)
{
    o.open("ide");
    o.text("cUF", QString::number(ide.cUF), true);
    o.text("cNF", ide.cNF, true);
    o.text("natOp", ide.natOp, true);
    o.text("mod", QString::number(ide.mod), true);
    o.text("serie", QString::number(ide.serie), true);
    o.text("nNF", QString::number(ide.nNF), true);
    o.dateTime("dhEmi", ide.dhEmi, true);
    o.dateTime("dhSaiEnt", ide.dhSaiEnt);
    o.text("tpNF", ide.tpNF, true);
    o.text("idDest", ide.idDest, true);
    o.text("cMunFG", ide.cMunFG, true);
    o.text("tpImp", ide.tpImp, true);
    o.text("tpEmis", ide.tpEmis, true);
    o.text("cDV", QString::number(cdv), true);
    o.text("tpAmb", ide.tpAmb, true);
    o.text("finNFe", ide.finNFe, true);
    o.text("indFinal", ide.indFinal, true);
    o.text("indPres", ide.indPres, true);
    o.text("indIntermed", ide.indIntermed);
    o.text("procEmi", ide.procEmi, true);
    o.text("verProc", ide.verProc, true);
    // The contingency time and its justification travel together: either one being present makes
    // both required, so a reason without a time does not pass as a normal document. A
    // justification of blanks alone counts as absent.
    if (ide.dhCont.isValid() || !ide.xJust.trimmed().isEmpty()) {
        o.dateTime("dhCont", ide.dhCont, true);
        o.text("xJust", ide.xJust, true);
    }
    for (const auto& ref : ide.NFref) {
        o.open("NFref");
        // An NFref carries a single reference, chosen in the order refECF, refCTe, refNFe. An
        // entry with none of them filled ends in the last branch, where the required refNFe is
        // empty.
        if (ref.refECF) {
            o.open("refECF");
            o.text("mod", ref.refECF->mod, true);
            o.text("nECF", ref.refECF->nECF, true);
            o.text("nCOO", ref.refECF->nCOO, true);
            o.close("refECF");
        } else if (!ref.refCTe.isEmpty())
            o.text("refCTe", ref.refCTe, true);
        else
            o.text("refNFe", ref.refNFe, true);
        o.close("NFref");
    }
    o.close("ide");
}

void WriteEmit(XmlOut& o, const NfeDocument::Emit& e)
{
    o.open("emit");
    WriteDocument(o, e.CNPJ, e.CPF);
    o.text("xNome", e.xNome, true);
    o.text("xFant", e.xFant);
    WriteAddress(o, "enderEmit", e.enderEmit, true);
    o.text("IE", e.IE, true);
    o.text("IEST", e.IEST);
    // CNAE is only written next to an IM; without one it is left out even if the document has it.
    // The test uses the cleaned text, so an IM that cleans to nothing skips the block instead of
    // arriving empty at a required field.
    if (!XmlOut::clean(e.IM).isEmpty()) {
        o.text("IM", e.IM, true);
        o.text("CNAE", e.CNAE);
    }
    o.text("CRT", e.CRT, true);
    o.close("emit");
}

void WriteDest(XmlOut& o, const NfeDocument::Dest& d)
{
    o.open("dest");
    // A recipient with neither CNPJ nor CPF is taken as foreign, and idEstrangeiro becomes the
    // required identification. This has to be decided before WriteDocument, which would insist on
    // a CNPJ.
    if (d.CNPJ.isEmpty() && d.CPF.isEmpty())
        o.text("idEstrangeiro", d.idEstrangeiro, true);
    else
        WriteDocument(o, d.CNPJ, d.CPF);
    o.text("xNome", d.xNome);
    if (d.enderDest)
        WriteAddress(o, "enderDest", *d.enderDest, false);
    o.text("indIEDest", d.indIEDest, true);
    o.text("IE", d.IE);
    o.text("ISUF", d.ISUF);
    o.text("IM", d.IM);
    o.text("email", d.email);
    o.close("dest");
}

// Called before the group's own elements are opened, so o.path() still ends at the parent and the
// group and field names are appended by hand. The same path goes into the message and into the
// exception.
[[noreturn]] void UnknownField(const XmlOut& o, const NfeTaxGroup& g, const QString& field)
{
    const QString path = o.path() + QLatin1Char('/') + g.name() + QLatin1Char('/') + field;
    throw FiscalError(FiscalErrorKind::DocumentInvalid,
                      QStringLiteral("Campo %1: o grupo %2 não tem este campo").arg(path, g.name()), path);
}

// Walks the layout and not the group, so the order of the XML comes from the table however the
// values were stored. An absent optional field is skipped. An absent required one depends on its
// format: a text field is passed on empty as required, while a numeric field is written with a
// default Money().
void WriteFields(XmlOut& o, const NfeTaxGroup& g, const NfeTaxGroupLayout& layout)
{
    for (const NfeTaxField& f : layout.fields) {
        const QString name = QString::fromLatin1(f.name);
        if (g.texts().contains(name))
            o.text(f.name, g.texts().value(name), f.required);
        else if (auto v = g.value(name))
            o.money(f.name, *v, f.format == F::Text ? F::Dec2 : f.format);
        else if (f.required)
            f.format == F::Text ? o.text(f.name, QString(), true) : o.money(f.name, Money(), f.format);
    }
}

// WriteFields asks only for names in the layout, so a value stored under any other name would
// vanish from the XML without notice. This check turns such a value into an error. It covers both
// the texts and the numeric values of the group.
void CheckFields(const XmlOut& o, const NfeTaxGroup& g, const NfeTaxGroupLayout& layout, const NfeTaxGroupLayout* head)
{
    auto known = [&](const QString& field) {
        // head is null except for IPI, whose group also holds the fields that precede the inner
        // element.
        for (const auto* l : {&layout, head})
            if (l)
                for (const NfeTaxField& f : l->fields)
                    if (field == QLatin1String(f.name))
                        return true;
        return false;
    };
    for (auto it = g.texts().cbegin(); it != g.texts().cend(); ++it)
        if (!known(it.key()))
            UnknownField(o, g, it.key());
    for (auto it = g.values().cbegin(); it != g.values().cend(); ++it)
        if (!known(it.key()))
            UnknownField(o, g, it.key());
}

// expectedWrapper names the element the group must sit in, and an empty string means directly
// under imposto. An empty group writes nothing. All checks run before the first open, so the error
// paths are built from the parent element.
void WriteTaxGroup(XmlOut& o, const NfeTaxGroup& g, const char* expectedWrapper)
{
    if (g.isEmpty())
        return;
    const NfeTaxGroupLayout* layout = NfeTaxLayout::find(g.name());
    // Refuses unknown names and also known groups in the wrong slot: a group whose layout has the
    // wrapper PIS, stored in the ICMS member, fails here instead of producing misplaced XML.
    if (!layout || qstrcmp(layout->wrapper, expectedWrapper) != 0) {
        const QString path = o.path() + QLatin1Char('/') + g.name();
        throw FiscalError(FiscalErrorKind::DocumentInvalid,
                          QStringLiteral("Campo %1: grupo de imposto %2 inexistente neste lugar").arg(path, g.name()), path);
    }
    // IPI has fields of its own between the wrapper and the inner element. They are stored in the
    // same NfeTaxGroup, so the check must accept both layouts at once, and the head is written
    // before the inner element opens.
    const bool ipi = qstrcmp(expectedWrapper, "IPI") == 0;
    CheckFields(o, g, *layout, ipi ? &NfeTaxLayout::ipiHead() : nullptr);
    // Kept in a local because both open and close borrow its character pointer.
    const QByteArray element = g.name().toLatin1();
    if (*layout->wrapper) {
        o.open(layout->wrapper);
        if (ipi)
            WriteFields(o, g, NfeTaxLayout::ipiHead());
    }
    o.open(element.constData());
    WriteFields(o, g, *layout);
    o.close(element.constData());
    if (*layout->wrapper)
        o.close(layout->wrapper);
}

void WriteFuel(XmlOut& o, const NfeDocument::Fuel& c)
{
    o.open("comb");
    o.text("cProdANP", c.cProdANP, true);
    o.text("descANP", c.descANP, true);
    o.money("pGLP", c.pGLP, F::Dec2to4);
    o.money("pGNn", c.pGNn, F::Dec2to4);
    o.money("pGNi", c.pGNi, F::Dec2to4);
    o.money("vPart", c.vPart);
    o.text("CODIF", c.CODIF);
    o.money("qTemp", c.qTemp, F::Dec4);
    o.text("UFCons", c.UFCons, true);
    o.close("comb");
}

void WriteImport(XmlOut& o, const NfeDocument::ImportDeclaration& di)
{
    o.open("DI");
    o.text("nDI", di.nDI, true);
    o.date("dDI", di.dDI, true);
    o.text("xLocDesemb", di.xLocDesemb, true);
    o.text("UFDesemb", di.UFDesemb, true);
    o.date("dDesemb", di.dDesemb, true);
    o.text("tpViaTransp", di.tpViaTransp, true);
    o.money("vAFRMM", di.vAFRMM);
    o.text("tpIntermedio", di.tpIntermedio, true);
    o.text("CNPJ", di.CNPJ);
    o.text("UFTerceiro", di.UFTerceiro);
    o.text("cExportador", di.cExportador, true);
    // Additions are nested inside their declaration. nAdicao may be absent, but nSeqAdic and
    // cFabricante are required in each one.
    for (const NfeDocument::ImportAddition& a : di.adi) {
        o.open("adi");
        o.text("nAdicao", a.nAdicao);
        o.text("nSeqAdic", a.nSeqAdic, true);
        o.text("cFabricante", a.cFabricante, true);
        o.money("vDescDI", a.vDescDI);
        o.text("nDraw", a.nDraw);
        o.close("adi");
    }
    o.close("DI");
}

void WriteProduct(XmlOut& o, const NfeDocument::Product& p)
{
    o.open("prod");
    o.text("cProd", p.cProd, true);
    o.text("cEAN", p.cEAN, true);
    o.text("xProd", p.xProd, true);
    o.text("NCM", p.NCM, true);
    // indEscala and CNPJFab only accompany a CEST: without one they are dropped even when filled.
    if (!XmlOut::clean(p.CEST).isEmpty()) {
        o.text("CEST", p.CEST, true);
        o.text("indEscala", p.indEscala);
        o.text("CNPJFab", p.CNPJFab);
    }
    o.text("cBenef", p.cBenef);
    o.text("EXTIPI", p.EXTIPI);
    o.text("CFOP", p.CFOP, true);
    o.text("uCom", p.uCom, true);
    o.money("qCom", p.qCom, F::Dec0to4);
    // Unit prices go through unitValue and not money, apart from the quantities in Dec0to4 and the
    // totals in the default money format. The commercial and the taxable set are written as
    // stored; nothing here compares quantity times price with vProd.
    o.unitValue("vUnCom", p.vUnCom);
    o.money("vProd", p.vProd);
    o.text("cEANTrib", p.cEANTrib, true);
    o.text("uTrib", p.uTrib, true);
    o.money("qTrib", p.qTrib, F::Dec0to4);
    o.unitValue("vUnTrib", p.vUnTrib);
    o.money("vFrete", p.vFrete);
    o.money("vSeg", p.vSeg);
    o.money("vDesc", p.vDesc);
    o.money("vOutro", p.vOutro);
    o.text("indTot", p.indTot, true);
    for (const NfeDocument::ImportDeclaration& di : p.DI)
        WriteImport(o, di);
    o.text("xPed", p.xPed);
    o.text("nItemPed", p.nItemPed);
    if (p.comb)
        WriteFuel(o, *p.comb);
    o.close("prod");
}

void WriteItem(XmlOut& o, const NfeDocument::Item& item, int position)
{
    // A positive nItem is kept; otherwise the 1-based position is used, so the third item with
    // nItem 0 becomes nItem="3". The number is also given to the writer for the length of the item
    // and reset to 0 at the end, so the groups after the items do not carry it.
    const int n = item.nItem > 0 ? item.nItem : position;
    o.setItem(n);
    o.open("det", "nItem=\"" + QByteArray::number(n) + '"');
    WriteProduct(o, item.prod);
    const NfeDocument::Taxes& t = item.imposto;
    o.open("imposto");
    o.money("vTotTrib", t.vTotTrib);
    // An item is taxed either as a service or as goods. A filled ISSQN takes precedence, and ICMS
    // and II are then not written even if they hold values. IPI is possible in both cases but
    // comes before ISSQN and after ICMS, hence the two calls.
    if (!t.ISSQN.isEmpty()) {
        WriteTaxGroup(o, t.IPI, "IPI");
        WriteTaxGroup(o, t.ISSQN, "");
    } else {
        WriteTaxGroup(o, t.ICMS, "ICMS");
        WriteTaxGroup(o, t.IPI, "IPI");
        WriteTaxGroup(o, t.II, "");
    }
    WriteTaxGroup(o, t.PIS, "PIS");
    WriteTaxGroup(o, t.PISST, "");
    WriteTaxGroup(o, t.COFINS, "COFINS");
    WriteTaxGroup(o, t.COFINSST, "");
    WriteTaxGroup(o, t.ICMSUFDest, "");
    o.close("imposto");
    // Either value alone opens the block, and the other is then written as a default Money(), so
    // percentage and amount appear together.
    if (item.pDevol || item.vIPIDevol) {
        o.open("impostoDevol");
        o.money("pDevol", item.pDevol.value_or(Money()));
        o.open("IPI");
        o.money("vIPIDevol", item.vIPIDevol.value_or(Money()));
        o.close("IPI");
        o.close("impostoDevol");
    }
    o.text("infAdProd", item.infAdProd);
    o.close("det");
    o.setItem(0);
}

// Writes the totals as the document holds them: nothing is summed from the items or checked
// against them, so they must be computed beforehand. ISSQNtot appears only when set, and then
// needs dCompet.
void WriteTotals(XmlOut& o, const NfeDocument::Totals& total)
{
    const auto& t = total.ICMSTot;
    o.open("total");
    o.open("ICMSTot");
    o.money("vBC", t.vBC);
    o.money("vICMS", t.vICMS);
    o.money("vICMSDeson", t.vICMSDeson);
    o.money("vFCPUFDest", t.vFCPUFDest);
    o.money("vICMSUFDest", t.vICMSUFDest);
    o.money("vICMSUFRemet", t.vICMSUFRemet);
    o.money("vFCP", t.vFCP);
    o.money("vBCST", t.vBCST);
    o.money("vST", t.vST);
    o.money("vFCPST", t.vFCPST);
    o.money("vFCPSTRet", t.vFCPSTRet);
    o.money("vProd", t.vProd);
    o.money("vFrete", t.vFrete);
    o.money("vSeg", t.vSeg);
    o.money("vDesc", t.vDesc);
    o.money("vII", t.vII);
    o.money("vIPI", t.vIPI);
    o.money("vIPIDevol", t.vIPIDevol);
    o.money("vPIS", t.vPIS);
    o.money("vCOFINS", t.vCOFINS);
    o.money("vOutro", t.vOutro);
    o.money("vNF", t.vNF);
    o.money("vTotTrib", t.vTotTrib);
    o.close("ICMSTot");
    if (const auto& s = total.ISSQNtot) {
        o.open("ISSQNtot");
        o.money("vServ", s->vServ);
        o.money("vBC", s->vBC);
        o.money("vISS", s->vISS);
        o.money("vPIS", s->vPIS);
        o.money("vCOFINS", s->vCOFINS);
        o.date("dCompet", s->dCompet, true);
        o.money("vDeducao", s->vDeducao);
        o.money("vOutro", s->vOutro);
        o.money("vDescIncond", s->vDescIncond);
        o.money("vDescCond", s->vDescCond);
        o.money("vISSRet", s->vISSRet);
        o.text("cRegTrib", s->cRegTrib);
        o.close("ISSQNtot");
    }
    o.close("total");
}

void WriteTransport(XmlOut& o, const NfeDocument::Transport& t)
{
    o.open("transp");
    o.text("modFrete", t.modFrete, true);
    if (const auto& c = t.transporta) {
        o.open("transporta");
        // Same precedence as WriteDocument, but neither field is required here, because a carrier
        // may be given without a document. Calling WriteDocument would force a CNPJ.
        if (!c->CPF.isEmpty() && c->CNPJ.isEmpty())
            o.text("CPF", c->CPF);
        else
            o.text("CNPJ", c->CNPJ);
        o.text("xNome", c->xNome);
        o.text("IE", c->IE);
        o.text("xEnder", c->xEnder);
        o.text("xMun", c->xMun);
        o.text("UF", c->UF);
        o.close("transporta");
    }
    if (const auto& v = t.veicTransp) {
        o.open("veicTransp");
        o.text("placa", v->placa, true);
        o.text("UF", v->UF);
        o.text("RNTC", v->RNTC);
        o.close("veicTransp");
    }
    for (const auto& v : t.vol) {
        o.open("vol");
        o.text("qVol", v.qVol);
        o.text("esp", v.esp);
        o.text("marca", v.marca);
        o.text("nVol", v.nVol);
        // Weights take three decimal places, unlike the money fields, and an unset weight is
        // omitted rather than written as zero.
        if (v.pesoL)
            o.places("pesoL", *v.pesoL, 3);
        if (v.pesoB)
            o.places("pesoB", *v.pesoB, 3);
        o.close("vol");
    }
    o.close("transp");
}

// With neither invoice nor instalments the whole cobr element is left out, so no empty element is
// produced. Either part is enough to open it.
void WriteBilling(XmlOut& o, const NfeDocument::Billing& b)
{
    if (!b.fat && b.dup.isEmpty())
        return;
    o.open("cobr");
    if (const auto& f = b.fat) {
        o.open("fat");
        o.text("nFat", f->nFat);
        o.money("vOrig", f->vOrig);
        o.money("vDesc", f->vDesc);
        o.money("vLiq", f->vLiq);
        o.close("fat");
    }
    for (const auto& d : b.dup) {
        o.open("dup");
        o.text("nDup", d.nDup);
        o.date("dVenc", d.dVenc);
        o.money("vDup", d.vDup);
        o.close("dup");
    }
    o.close("cobr");
}

// Unlike billing, pag is written unconditionally, even when the list of payments is empty. The
// change, vTroco, belongs to the whole payment and follows the last detPag.
void WritePayment(XmlOut& o, const NfeDocument::Payment& p)
{
    o.open("pag");
    for (const auto& d : p.detPag) {
        o.open("detPag");
        o.text("indPag", d.indPag);
        o.text("tPag", d.tPag, true);
        o.text("xPag", d.xPag);
        o.money("vPag", d.vPag);
        if (const auto& c = d.card) {
            o.open("card");
            o.text("tpIntegra", c->tpIntegra, true);
            o.text("CNPJ", c->CNPJ);
            o.text("tBand", c->tBand);
            o.text("cAut", c->cAut);
            o.close("card");
        }
        o.close("detPag");
    }
    o.money("vTroco", p.vTroco);
    o.close("pag");
}

} // namespace

QByteArray NfeXmlWriter::write(const NfeDocument& d)
{
    // Built first, so a document whose key cannot be formed is refused before anything is written.
    const AccessKey key = d.accessKey();
    XmlOut o;
    o.open("NFe", "xmlns=\"http://www.portalfiscal.inf.br/nfe\"");
    o.open("infNFe", "versao=\"4.00\" Id=\"" + key.documentId().toLatin1() + '"');
    WriteIde(o, d.ide, key.digit());
    WriteEmit(o, d.emitente);
    if (d.dest)
        WriteDest(o, *d.dest);
    for (const QString& doc : d.autXML) {
        o.open("autXML");
        // The length of the stored text decides: 11 characters make a CPF, any other length a
        // CNPJ. The value must therefore be bare digits, since a CPF with its punctuation has 14
        // characters and would be written as a CNPJ.
        o.text(doc.size() == 11 ? "CPF" : "CNPJ", doc, true);
        o.close("autXML");
    }
    for (int i = 0; i < d.det.size(); ++i)
        WriteItem(o, d.det[i], i + 1);
    WriteTotals(o, d.total);
    WriteTransport(o, d.transp);
    WriteBilling(o, d.cobr);
    WritePayment(o, d.pag);
    // Tests the cleaned texts, so infAdic is not opened for two values that clean to nothing.
    if (!XmlOut::clean(d.infAdic.infAdFisco).isEmpty() || !XmlOut::clean(d.infAdic.infCpl).isEmpty()) {
        o.open("infAdic");
        o.text("infAdFisco", d.infAdic.infAdFisco);
        o.text("infCpl", d.infAdic.infCpl);
        o.close("infAdic");
    }
    if (const auto& e = d.exporta) {
        o.open("exporta");
        o.text("UFSaidaPais", e->UFSaidaPais, true);
        o.text("xLocExporta", e->xLocExporta, true);
        o.text("xLocDespacho", e->xLocDespacho);
        o.close("exporta");
    }
    if (const auto& r = d.infRespTec) {
        // The group is optional as a whole, but once present all four of its fields are required.
        o.open("infRespTec");
        o.text("CNPJ", r->CNPJ, true);
        o.text("xContato", r->xContato, true);
        o.text("email", r->email, true);
        o.text("fone", r->fone, true);
        o.close("infRespTec");
    }
    o.close("infNFe");
    // A sibling of infNFe, written after that element is closed, and so outside the part the
    // signature covers. The QR code decides whether it exists, and urlChave is then required too.
    if (!d.infNFeSupl.qrCode.isEmpty()) {
        o.open("infNFeSupl");
        o.text("qrCode", d.infNFeSupl.qrCode, true);
        o.text("urlChave", d.infNFeSupl.urlChave, true);
        o.close("infNFeSupl");
    }
    o.close("NFe");
    return o.take();
}
