/*
 * Writes an MDF-e as layout 3.00 XML and reads one back into the same fields. toXml first checks
 * what the layout needs, then derives the access key from the fields and writes the groups in
 * fixed order, with the QR code text last. fromXml takes the bare MDFe or the mdfeProc wrapper and
 * ends by comparing the Id it read with the one its fields make. In contingency, qrSignature has
 * to be filled before toXml, from a key whose fields no longer change.
 */
#include "platform/fiscal/MdfeDocument.h"

#include "platform/fiscal/FiscalError.h"
#include "platform/fiscal/LibXmlSupport.h"
#include "platform/fiscal/SigningCertificate.h"
#include "platform/fiscal/XmlIn.h"
#include "platform/fiscal/XmlOut.h"

#include <QSet>

#include <openssl/evp.h>

using fiscal_detail::XmlIn;
using fiscal_detail::XmlOut;

namespace {

const char kNamespace[] = "http://www.portalfiscal.inf.br/mdfe";

// Puts the field both in the message and in the error's own field, so callers can point at it
// without reading the text.
[[noreturn]] void Refuse(const QString& field, const QString& why)
{
    throw FiscalError(FiscalErrorKind::DocumentInvalid, QStringLiteral("MDF-e: %1 (%2)").arg(why, field), field);
}

// Strips punctuation from CEP and telephone numbers; CheckRequired also uses it to test that a
// text is digits only.
QString Digits(const QString& s)
{
    QString out;
    for (QChar c : s)
        if (c.isDigit())
            out += c;
    return out;
}

// What the layout demands that the schema cannot see, or that the records may lack.
void CheckRequired(const MdfeDocument& d)
{
    const auto& ide = d.ide;
    // Throws at the first problem found, so a document with several faults shows them one at a
    // time.
    if (ide.tpEmis < 1 || ide.tpEmis > 3)
        Refuse(QStringLiteral("ide/tpEmis"), QStringLiteral("forma de emissão %1 não existe no MDF-e").arg(ide.tpEmis));
    if (ide.code.size() != 8 || Digits(ide.code) != ide.code)
        Refuse(QStringLiteral("ide/cMDF"), QStringLiteral("código numérico de 8 dígitos não informado"));
    // Compared as numbers, so leading zeros do not hide a match: code 00000123 is refused for
    // manifest 123.
    if (ide.code.toLongLong() == ide.number)
        Refuse(QStringLiteral("ide/cMDF"), QStringLiteral("o código numérico não pode ser o número do manifesto"));
    if (ide.loading.isEmpty())
        Refuse(QStringLiteral("ide/infMunCarrega"), QStringLiteral("município de carregamento não informado"));
    if (d.road.placa.trimmed().isEmpty())
        Refuse(QStringLiteral("veicTracao/placa"), QStringLiteral("veículo sem placa"));
    if (d.road.drivers.isEmpty())
        Refuse(QStringLiteral("veicTracao/condutor"), QStringLiteral("nenhum condutor informado"));
    if (d.road.drivers.size() > 10)
        Refuse(QStringLiteral("veicTracao/condutor"), QStringLiteral("mais de 10 condutores"));
    if (d.road.CIOT.size() > 12)
        Refuse(QStringLiteral("infCIOT/CIOT"), QStringLiteral("CIOT com mais de 12 caracteres"));
    if (d.unloading.isEmpty())
        Refuse(QStringLiteral("infDoc/infMunDescarga"), QStringLiteral("nenhuma NF-e informada"));
    // Shared by all cities: the same NF-e may not appear twice even under different places of
    // unloading.
    QSet<QString> keys;
    int count = 0;
    for (const auto& city : d.unloading) {
        if (city.cMunDescarga.trimmed().isEmpty())
            Refuse(QStringLiteral("infMunDescarga/cMunDescarga"),
                   QStringLiteral("município de descarregamento %1 sem código IBGE").arg(city.xMunDescarga));
        if (city.nfes.isEmpty())
            Refuse(QStringLiteral("infMunDescarga/infNFe"),
                   QStringLiteral("município de descarregamento %1 sem NF-e").arg(city.xMunDescarga));
        for (const auto& nfe : city.nfes) {
            // isValid runs first because parse throws its own error on a bad key, which would lose
            // the field name. Model 55 only, so an NFC-e key (65) is refused as well.
            if (!AccessKey::isValid(nfe.chNFe) || AccessKey::parse(nfe.chNFe).model() != 55)
                Refuse(QStringLiteral("infNFe/chNFe"), QStringLiteral("chave de NF-e inválida \"%1\"").arg(nfe.chNFe));
            if (keys.contains(nfe.chNFe))
                Refuse(QStringLiteral("infNFe/chNFe"), QStringLiteral("NF-e %1 informada mais de uma vez").arg(nfe.chNFe));
            keys.insert(nfe.chNFe);
            // Counts documents over all cities, for the full load rule below.
            ++count;
        }
    }
    if (!d.hasProduct || d.product.xProd.trimmed().isEmpty())
        Refuse(QStringLiteral("prodPred/xProd"), QStringLiteral("produto predominante não informado"));
    // A manifest of one document is a full load (lotação): both places' CEP.
    if (count == 1 && (d.product.loadingCep.isEmpty() || d.product.unloadingCep.isEmpty()))
        Refuse(QStringLiteral("infLotacao/CEP"), QStringLiteral("CEP do local de carregamento ou descarregamento não informado"));
    if (d.tot.qCarga <= Money())
        Refuse(QStringLiteral("tot/qCarga"), QStringLiteral("peso total da carga deve ser maior que zero"));
    if (d.qrCodeBase.isEmpty())
        Refuse(QStringLiteral("infMDFeSupl/qrCodMDFe"), QStringLiteral("endereço do QR Code não informado"));
}

// Restores zeros lost at the left: "1310-100" gives the digits 1310100 and is written as 01310100.
void WriteCep(XmlOut& o, const char* group, const QString& cep)
{
    o.open(group);
    // The place by its CEP (the layout takes coordinates instead of it).
    o.text("CEP", Digits(cep).rightJustified(8, QLatin1Char('0')), true);
    o.close(group);
}

// Tells the two by length alone: 11 characters make a CPF, and whatever else is written as CNPJ.
// The text must therefore come without punctuation, since a formatted CPF has 14 characters.
void WriteDoc(XmlOut& o, const QString& doc)
{
    o.text(doc.size() == 11 ? "CPF" : "CNPJ", doc, true);
}

// Writes the elements in the sequence of the layout; the schema fixes their order, so a new one
// must go in its proper place. ciotResponsible is already resolved by the caller and is used only
// when there is a CIOT.
void WriteRoad(XmlOut& o, const MdfeDocument::Road& r, const QString& ciotResponsible)
{
    o.open("rodo");
    // The group is opened only if at least one of its three parts has content, which avoids an
    // empty infANTT.
    if (!r.RNTRC.isEmpty() || !r.CIOT.isEmpty() || !r.contractors.isEmpty()) {
        o.open("infANTT");
        o.text("RNTRC", r.RNTRC);
        if (!r.CIOT.isEmpty()) {
            o.open("infCIOT");
            o.text("CIOT", r.CIOT);
            WriteDoc(o, ciotResponsible);
            o.close("infCIOT");
        }
        for (const QString& c : r.contractors) {
            o.open("infContratante");
            WriteDoc(o, c);
            o.close("infContratante");
        }
        o.close("infANTT");
    }
    o.open("veicTracao");
    o.text("cInt", r.cInt);
    o.text("placa", r.placa);
    o.text("RENAVAM", r.RENAVAM);
    o.text("tara", QString::number(r.tara), true);
    o.text("capKG", QString::number(r.capKG), true);
    o.text("capM3", QString::number(r.capM3), true);
    if (r.hasOwner) {
        o.open("prop");
        // For the owner a CPF takes precedence; for the issuer in toXml it is the CNPJ.
        if (!r.owner.CPF.isEmpty())
            o.text("CPF", r.owner.CPF);
        else
            o.text("CNPJ", r.owner.CNPJ, true);
        o.text("RNTRC", r.owner.RNTRC, true);
        o.text("xNome", r.owner.xNome, true);
        o.text("IE", r.owner.IE, true);
        o.text("UF", r.owner.UF, true);
        o.text("tpProp", QString::number(r.owner.tpProp), true);
        o.close("prop");
    }
    for (const auto& c : r.drivers) {
        o.open("condutor");
        o.text("xNome", c.xNome, true);
        o.text("CPF", c.CPF, true);
        o.close("condutor");
    }
    o.text("tpRod", r.tpRod, true);
    o.text("tpCar", r.tpCar, true);
    o.text("UF", r.UF);
    o.close("veicTracao");
    o.close("rodo");
}

} // namespace

// Groups documents by the city's code: the first call for a code creates the entry and its xMun
// stays, while later calls only add the NF-e. Repeated keys are not looked for here; toXml refuses
// them.
void MdfeDocument::carry(const QString& cMun, const QString& xMun, const CarriedNfe& nfe)
{
    for (UnloadingCity& c : unloading) {
        if (c.cMunDescarga == cMun) {
            c.nfes << nfe;
            return;
        }
    }
    unloading << UnloadingCity{cMun, xMun, {nfe}};
}

// Computed anew at each call, so it follows any change to the state, date, issuer, series, number,
// emission type or code.
AccessKey MdfeDocument::key() const
{
    AccessKey::Parts p;
    p.cUF = ide.cUF;
    // The date in dhEmi's own offset: 23:30 at -03:00 on the last day of a month keeps that month,
    // though in UTC the next has begun.
    p.issued = ide.dhEmi.date();
    p.issuerDocument = emitente.CNPJ.isEmpty() ? emitente.CPF : emitente.CNPJ;
    p.model = 58;
    p.series = ide.series;
    p.number = ide.number;
    p.emissionType = ide.tpEmis;
    p.code = ide.code;
    return AccessKey::build(p);
}

// Gives the base address, then ?chMDFe= with the 44 digits and &tpAmb= with the environment. Only
// emission type 2 adds &sign= with the stored signature; this method does not create it, and toXml
// refuses to go on when it is empty.
QString MdfeDocument::qrCodeText() const
{
    QString text = qrCodeBase + QStringLiteral("?chMDFe=") + key().digits() + QStringLiteral("&tpAmb=") +
                   QString::number(ide.tpAmb);
    if (ide.tpEmis == 2)
        text += QStringLiteral("&sign=") + qrSignature;
    return text;
}

// Signs the key's characters, as Latin-1 text, with SHA-1 and the certificate's private key, and
// gives the signature in base64. The result goes into qrSignature, so it must be made again if a
// field that enters the key changes.
QString MdfeDocument::qrSignatureOf(const QString& key, const SigningCertificate& certificate)
{
    const QByteArray data = key.toLatin1();
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    size_t size = 0;
    QByteArray out;
    // The first EVP_DigestSign has no output buffer and only asks for the largest size the
    // signature can take. The chain stops at the first failure, so a null ctx is never used.
    bool ok = ctx && EVP_DigestSignInit(ctx, nullptr, EVP_sha1(), nullptr, certificate.privateKey()) == 1 &&
              EVP_DigestSign(ctx, nullptr, &size, reinterpret_cast<const unsigned char*>(data.constData()),
                             size_t(data.size())) == 1;
    if (ok) {
        out.resize(qsizetype(size));
        ok = EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(out.data()), &size,
                            reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size())) == 1;
        // The second call sets size to the bytes really written, which may be fewer than first
        // announced.
        out.resize(qsizetype(size));
    }
    // Freed before the throw below, so a failure leaks nothing; a null ctx is accepted.
    EVP_MD_CTX_free(ctx);
    if (!ok)
        throw FiscalError(FiscalErrorKind::SignatureFailed, QStringLiteral("Falha ao assinar a chave do QR Code do MDF-e"));
    return QString::fromLatin1(out.toBase64());
}

// Ignores case and outer blanks and takes CONTINGÊNCIA with or without its accent. Any other
// setting, an empty one included, throws instead of falling back to normal emission.
int MdfeDocument::emissionTypeFromSetting(const QString& setting)
{
    const QString s = setting.trimmed().toUpper();
    if (s == QLatin1String("NORMAL"))
        return 1;
    if (s == QStringLiteral("CONTINGÊNCIA") || s == QLatin1String("CONTINGENCIA"))
        return 2;
    throw FiscalError(FiscalErrorKind::DocumentInvalid,
                      QStringLiteral("A Forma de Emissão MDF-e da empresa (\"%1\") não existe no MDF-e: use NORMAL ou "
                                     "CONTINGÊNCIA")
                          .arg(setting.trimmed()),
                      QStringLiteral("COP_MFEMODEEMISSION"));
}

// Leaves the document unsigned and unchanged. Throws DocumentInvalid before writing anything when
// a required value is missing; building the key may also throw.
QByteArray MdfeDocument::toXml() const
{
    CheckRequired(*this);
    // Checked here and not in CheckRequired, which looks only at the data from the records; the
    // signature depends on the finished key.
    if (ide.tpEmis == 2 && qrSignature.isEmpty())
        Refuse(QStringLiteral("infMDFeSupl/qrCodMDFe"),
               QStringLiteral("o QR Code da emissão em contingência exige a assinatura da chave"));
    // The Id and cDV both come from this one key, so they cannot disagree.
    const AccessKey k = key();
    XmlOut o;
    o.open("MDFe", QByteArray("xmlns=\"") + kNamespace + '"');
    o.open("infMDFe", "versao=\"3.00\" Id=\"MDFe" + k.digits().toLatin1() + '"');

    o.open("ide");
    o.text("cUF", QString::number(ide.cUF), true);
    o.text("tpAmb", QString::number(ide.tpAmb), true);
    o.text("tpEmit", QString::number(ide.tpEmit), true);
    // 0 stands for not informed and leaves the element out; fromXml gives 0 back when it is
    // absent.
    if (ide.tpTransp > 0)
        o.text("tpTransp", QString::number(ide.tpTransp));
    o.text("mod", QStringLiteral("58"), true);
    o.text("serie", QString::number(ide.series), true);
    o.text("nMDF", QString::number(ide.number), true);
    o.text("cMDF", ide.code, true);
    o.text("cDV", QString::number(k.digit()), true);
    o.text("modal", QString::number(ide.modal), true);
    o.dateTime("dhEmi", ide.dhEmi, true);
    o.text("tpEmis", QString::number(ide.tpEmis), true);
    o.text("procEmi", QStringLiteral("0"), true);
    o.text("verProc", ide.verProc, true);
    o.text("UFIni", ide.UFIni, true);
    o.text("UFFim", ide.UFFim, true);
    for (const auto& c : ide.loading) {
        o.open("infMunCarrega");
        o.text("cMunCarrega", c.cMun, true);
        o.text("xMunCarrega", c.xMun, true);
        o.close("infMunCarrega");
    }
    for (const QString& uf : ide.route) {
        o.open("infPercurso");
        o.text("UFPer", uf, true);
        o.close("infPercurso");
    }
    o.close("ide");

    o.open("emit");
    if (!emitente.CNPJ.isEmpty())
        o.text("CNPJ", emitente.CNPJ);
    else
        o.text("CPF", emitente.CPF, true);
    o.text("IE", emitente.IE);
    o.text("xNome", emitente.xNome, true);
    o.text("xFant", emitente.xFant);
    o.open("enderEmit");
    o.text("xLgr", emitente.xLgr, true);
    o.text("nro", emitente.nro, true);
    o.text("xCpl", emitente.xCpl);
    o.text("xBairro", emitente.xBairro, true);
    o.text("cMun", emitente.cMun, true);
    o.text("xMun", emitente.xMun, true);
    o.text("CEP", Digits(emitente.CEP));
    o.text("UF", emitente.UF, true);
    o.text("fone", Digits(emitente.fone));
    o.text("email", emitente.email);
    o.close("enderEmit");
    o.close("emit");

    o.open("infModal", "versaoModal=\"3.00\"");
    // Without a responsible party of its own, the CIOT falls to the issuer, by CNPJ if there is
    // one and otherwise by CPF.
    WriteRoad(o, road, road.ciotResponsible.isEmpty() ? (emitente.CNPJ.isEmpty() ? emitente.CPF : emitente.CNPJ) : road.ciotResponsible);
    o.close("infModal");

    o.open("infDoc");
    for (const auto& city : unloading) {
        o.open("infMunDescarga");
        o.text("cMunDescarga", city.cMunDescarga, true);
        o.text("xMunDescarga", city.xMunDescarga, true);
        for (const auto& nfe : city.nfes) {
            o.open("infNFe");
            o.text("chNFe", nfe.chNFe, true);
            // The unit's id decides whether the group is written. The seal is nested inside it, so
            // a seal is written only along with a unit.
            if (!nfe.idUnidTransp.isEmpty()) {
                o.open("infUnidTransp");
                o.text("tpUnidTransp", nfe.tpUnidTransp, true);
                o.text("idUnidTransp", nfe.idUnidTransp, true);
                if (!nfe.seal.trimmed().isEmpty()) {
                    o.open("lacUnidTransp");
                    o.text("nLacre", nfe.seal, true);
                    o.close("lacUnidTransp");
                }
                o.close("infUnidTransp");
            }
            o.close("infNFe");
        }
        o.close("infMunDescarga");
    }
    o.close("infDoc");

    o.open("prodPred");
    o.text("tpCarga", product.tpCarga, true);
    o.text("xProd", product.xProd, true);
    o.text("cEAN", product.cEAN);
    o.text("NCM", product.NCM);
    // CheckRequired has made sure of both for a manifest with one NF-e. With several, the group is
    // written if both happen to be known and left out if either is missing.
    if (!product.loadingCep.isEmpty() && !product.unloadingCep.isEmpty()) {
        o.open("infLotacao");
        WriteCep(o, "infLocalCarrega", product.loadingCep);
        WriteCep(o, "infLocalDescarrega", product.unloadingCep);
        o.close("infLotacao");
    }
    o.close("prodPred");

    o.open("tot");
    o.text("qNFe", QString::number(tot.qNFe), true);
    o.places("vCarga", tot.vCarga, 2);
    o.text("cUnid", tot.cUnid, true);
    o.places("qCarga", tot.qCarga, 4);
    o.close("tot");

    // Opened only if one of the two texts has more than blanks, which avoids an empty infAdic.
    if (!infAdFisco.trimmed().isEmpty() || !infCpl.trimmed().isEmpty()) {
        o.open("infAdic");
        o.text("infAdFisco", infAdFisco);
        o.text("infCpl", infCpl);
        o.close("infAdic");
    }
    if (!respTec.CNPJ.isEmpty()) {
        o.open("infRespTec");
        o.text("CNPJ", respTec.CNPJ, true);
        o.text("xContato", respTec.xContato, true);
        o.text("email", respTec.email, true);
        o.text("fone", Digits(respTec.fone), true);
        o.close("infRespTec");
    }
    o.close("infMDFe");
    // A sibling of infMDFe, not part of it, hence written after that element is closed.
    o.open("infMDFeSupl");
    o.text("qrCodMDFe", qrCodeText(), true);
    o.close("infMDFeSupl");
    o.close("MDFe");
    return o.take();
}

// The reverse of toXml. It does not run CheckRequired, so a document read here may still be
// refused when it is written again. Throws XmlMalformed for bad XML, DocumentInvalid for some
// other document and AccessKeyInvalid when Id and fields disagree.
MdfeDocument MdfeDocument::fromXml(const QByteArray& xml)
{
    fiscal_detail::XmlDocPtr doc = fiscal_detail::ParseXml(xml);
    XmlIn root(xmlDocGetRootElement(doc.get()));
    XmlIn mdfe = root;
    MdfeDocument d;
    // The wrapper adds the authority's protocol; for a bare MDFe, d.protocol keeps its defaults.
    if (root.name() == QLatin1String("mdfeProc")) {
        mdfe = root.child("MDFe");
        const XmlIn prot = root.child("protMDFe").child("infProt");
        d.protocol = {prot.text("cStat"), prot.text("xMotivo"), prot.text("nProt"),
                      prot.text("chMDFe"), prot.text("digVal"), prot.text("dhRecbto")};
    }
    const XmlIn inf = mdfe.child("infMDFe");
    // Tested after unwrapping, so it covers both forms, including an mdfeProc without an MDFe
    // inside.
    if (mdfe.name() != QLatin1String("MDFe") || inf.isNull())
        throw FiscalError(FiscalErrorKind::DocumentInvalid, QStringLiteral("O XML não é um MDF-e"));

    const XmlIn ide = inf.child("ide");
    // toInt gives 0 for text that is no number, so a bad or empty element is not reported at this
    // point.
    d.ide.cUF = ide.text("cUF").toInt();
    d.ide.tpAmb = ide.text("tpAmb").toInt();
    d.ide.tpEmit = ide.text("tpEmit").toInt();
    d.ide.tpTransp = ide.text("tpTransp").toInt();
    d.ide.series = ide.text("serie").toInt();
    d.ide.number = ide.text("nMDF").toLongLong();
    d.ide.code = ide.text("cMDF");
    d.ide.modal = ide.text("modal").toInt();
    d.ide.dhEmi = ide.dateTime("dhEmi");
    d.ide.tpEmis = ide.text("tpEmis").toInt();
    d.ide.verProc = ide.text("verProc");
    d.ide.UFIni = ide.text("UFIni");
    d.ide.UFFim = ide.text("UFFim");
    for (const XmlIn& c : ide.children("infMunCarrega"))
        d.ide.loading << Ide::LoadingCity{c.text("cMunCarrega"), c.text("xMunCarrega")};
    for (const XmlIn& p : ide.children("infPercurso"))
        d.ide.route << p.text("UFPer");

    const XmlIn issuer = inf.child("emit");
    const XmlIn addr = issuer.child("enderEmit");
    // Filled by position: the values must stay in the order of the struct's members. A swap
    // between two texts would compile without complaint.
    d.emitente = {issuer.text("CNPJ"),   issuer.text("CPF"),     issuer.text("IE"),    issuer.text("xNome"),
              issuer.text("xFant"),  addr.text("xLgr"),    addr.text("nro"),   addr.text("xCpl"),
              addr.text("xBairro"), addr.text("cMun"),   addr.text("xMun"),  addr.text("CEP"),
              addr.text("UF"),     addr.text("fone"),    addr.text("email")};

    const XmlIn rodo = inf.child("infModal").child("rodo");
    const XmlIn antt = rodo.child("infANTT");
    d.road.RNTRC = antt.text("RNTRC");
    const XmlIn ciot = antt.child("infCIOT");
    d.road.CIOT = ciot.text("CIOT");
    // One field holds either document; WriteDoc later picks the element again from its length.
    d.road.ciotResponsible = ciot.text("CNPJ").isEmpty() ? ciot.text("CPF") : ciot.text("CNPJ");
    for (const XmlIn& c : antt.children("infContratante"))
        d.road.contractors << (c.text("CNPJ").isEmpty() ? c.text("CPF") : c.text("CNPJ"));
    const XmlIn v = rodo.child("veicTracao");
    d.road.cInt = v.text("cInt");
    d.road.placa = v.text("placa");
    d.road.RENAVAM = v.text("RENAVAM");
    d.road.tara = v.text("tara").toLongLong();
    d.road.capKG = v.text("capKG").toLongLong();
    d.road.capM3 = v.text("capM3").toLongLong();
    const XmlIn prop = v.child("prop");
    // The presence of the element is what counts, so toXml writes the owner group again even if
    // some of its texts were empty.
    d.road.hasOwner = !prop.isNull();
    d.road.owner = {prop.text("CNPJ"), prop.text("CPF"), prop.text("RNTRC"), prop.text("xNome"),
                    prop.text("IE"),   prop.text("UF"),  prop.text("tpProp").toInt()};
    for (const XmlIn& c : v.children("condutor"))
        d.road.drivers << Driver{c.text("xNome"), c.text("CPF")};
    d.road.tpRod = v.text("tpRod");
    d.road.tpCar = v.text("tpCar");
    d.road.UF = v.text("UF");

    for (const XmlIn& city : inf.child("infDoc").children("infMunDescarga")) {
        UnloadingCity u{city.text("cMunDescarga"), city.text("xMunDescarga"), {}};
        for (const XmlIn& n : city.children("infNFe")) {
            const XmlIn unit = n.child("infUnidTransp");
            // Without a transport unit the type becomes "1", but the id stays empty, so toXml
            // writes no infUnidTransp for it.
            u.nfes << CarriedNfe{n.text("chNFe"), unit.isNull() ? QStringLiteral("1") : unit.text("tpUnidTransp"),
                                 unit.text("idUnidTransp"), unit.child("lacUnidTransp").text("nLacre")};
        }
        d.unloading << u;
    }

    const XmlIn pred = inf.child("prodPred");
    d.hasProduct = !pred.isNull();
    const XmlIn lot = pred.child("infLotacao");
    d.product = {pred.text("tpCarga"), pred.text("xProd"), pred.text("cEAN"), pred.text("NCM"),
                 lot.child("infLocalCarrega").text("CEP"), lot.child("infLocalDescarrega").text("CEP")};

    const XmlIn tot = inf.child("tot");
    d.tot.qNFe = tot.text("qNFe").toInt();
    d.tot.vCarga = tot.money("vCarga");
    d.tot.cUnid = tot.text("cUnid");
    d.tot.qCarga = tot.money("qCarga");
    const XmlIn adic = inf.child("infAdic");
    d.infAdFisco = adic.text("infAdFisco");
    d.infCpl = adic.text("infCpl");
    const XmlIn tec = inf.child("infRespTec");
    d.respTec = {tec.text("CNPJ"), tec.text("xContato"), tec.text("email"), tec.text("fone")};
    d.qrCode = mdfe.child("infMDFeSupl").text("qrCodMDFe");
    // Splits the text qrCodeText made: the base is what precedes the first question mark, the
    // signature what follows &sign=, or empty when there is none. Writing the document again then
    // rebuilds the same QR code.
    d.qrCodeBase = d.qrCode.section(QLatin1Char('?'), 0, 0);
    d.qrSignature = d.qrCode.section(QStringLiteral("&sign="), 1);

    // The key written must be the one the fields make.
    const QString id = inf.attribute("Id");
    // Comes last because the comparison needs the fields read above. A changed number, series or
    // month gives another key and is caught here; a changed weight is not, as it does not enter
    // the key.
    if (id != d.id())
        throw FiscalError(FiscalErrorKind::AccessKeyInvalid,
                          QStringLiteral("A chave do MDF-e (%1) não confere com os seus campos").arg(id), QStringLiteral("infMDFe/@Id"));
    return d;
}
