// The entry NF-e of a purchase invoice: a table of invoice kinds, each written,
// signed, validated against the layout's schemas (ours and xmllint's) and
// authorised by the simulated authority (which applies the published regime and
// total rules), with what each kind decides checked; the import declaration and the
// coupon reference read back; the ICMS situations as a table.

#include "purchasing/EntryNfe.h"
#include "platform/fiscal/NfeCodes.h"
#include "platform/fiscal/NfeXmlReader.h"
#include "platform/fiscal/NfeXmlWriter.h"
#include "platform/fiscal/SchemaValidator.h"
#include "platform/fiscal/XmlSigner.h"
#include "platform/fiscal/sim/testsupport/SimTestBed.h"
#include "platform/fiscal/ws/NfeWebServices.h"
#include "platform/testsupport/TestEnv.h"
#include "platform/fiscal/tests/ToolRun.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <functional>

namespace {

// Turns a literal such as "7.90" into Money. The text must be a number that parse accepts, because
// the result is dereferenced without a check.
Money M(const char* text)
{
    return *Money::parse(QString::fromLatin1(text));
}

// Builds a line whose taxes agree with its value: 10 at 7.90 gives a base of 79.00 and, at 18%, an
// ICMS of 14.22. Barcode, discount, IPI and CSOSN are left unset, so a kind that needs them sets
// them itself.
EntryNfeItem item(const char* quantity, const char* unit)
{
    EntryNfeItem it;
    it.cfop = QStringLiteral("1102");
    it.code = QStringLiteral("001");
    it.description = QStringLiteral("FEIJÃO CARIOCA 1KG");
    it.ncm = QStringLiteral("07133319");
    it.unit = QStringLiteral("UND");
    it.quantity = M(quantity);
    it.unitValue = M(unit);
    // Base and taxes are fixed from this gross total here. A discount that a kind sets later
    // doesn't change them.
    const Money total = it.quantity.mul(it.unitValue);
    it.cst = QStringLiteral("000");
    it.icmsBase = total;
    // Rates are held as percentages while the amounts are worked out from fractions, so 18 here
    // and 0.18 in the next line have to change together.
    it.icmsRate = M("18");
    it.icms = total.mul(M("0.18"));
    it.pisRate = M("1.65");
    it.pis = total.mul(M("0.0165"));
    it.cofinsRate = M("7.6");
    it.cofins = total.mul(M("0.076"));
    return it;
}

// The valid baseline that the kinds and the refusal cases start from: a domestic purchase in which
// company and supplier share state and city. Each caller gets a fresh copy and alters only what
// its case is about, so a change here reaches every expected value below.
EntryNfeInput purchase()
{
    EntryNfeInput in;
    in.number = 801;
    in.code = QStringLiteral("12345670");
    in.operation = QStringLiteral("COMPRA PARA COMERCIALIZACAO");
    in.issued = in.entered = QDateTime::currentDateTime();
    in.programVersion = QStringLiteral("1.0.0");
    in.paymentDescription = QStringLiteral("BOLETO BANCARIO");
    in.firstDue = QDate::currentDate().addDays(30);
    in.company.doc = QStringLiteral("11.222.333/0001-81");
    in.company.ie = QStringLiteral("9012345678");
    in.company.name = QStringLiteral("MERCADO BOM & BARATO LTDA");
    in.company.address = QStringLiteral("RUA DAS FLORES");
    in.company.number = QStringLiteral("100");
    in.company.neighbor = QStringLiteral("CENTRO");
    in.company.cityIbge = QStringLiteral("4106902");
    in.company.cityName = QStringLiteral("CURITIBA");
    in.company.uf = QStringLiteral("PR");
    in.company.cep = QStringLiteral("80010-000");
    in.company.regime = QStringLiteral("NO");
    // The id is more than a key: the import kind expects 42 back as both exporter and manufacturer
    // code. No house number is given for the supplier, which is what makes the first kind expect
    // S/N.
    in.supplier.id = 42;
    in.supplier.doc = QStringLiteral("04.252.011/0001-10");
    in.supplier.name = QStringLiteral("PRODUTOR RURAL JOÃO");
    in.supplier.type = 1;
    in.supplier.ie = QStringLiteral("1234567890");
    in.supplier.address = QStringLiteral("ESTRADA DO CAMPO");
    in.supplier.neighbor = QStringLiteral("ZONA RURAL");
    in.supplier.cityIbge = QStringLiteral("4106902");
    in.supplier.cityName = QStringLiteral("CURITIBA");
    in.supplier.uf = QStringLiteral("PR");
    in.supplier.cep = QStringLiteral("80020-000");
    // The gross values are 79.00, 49.40 and 3.00, together 131.40. The expected totals further
    // down are derived from these three.
    in.items << item("10", "7.90") << item("4", "12.35") << item("1", "3.00");
    return in;
}

// xmllint's own verdict on a document (empty when it is valid).
QString xmllint(const QByteArray& xml, const QString& dir)
{
    return XmllintVerdict(xml, QStringLiteral(TIVRA_SCHEMA_DIR "/nfe_v4.00.xsd"), dir, QStringLiteral("nfe.xml"));
}

// One row of the table: change edits a fresh purchase() before the note is built, and check then
// sees both the builder's result and the document parsed back from the signed XML. Values read
// from the second argument have therefore survived writing and reading.
struct Kind {
    const char* name;
    std::function<void(EntryNfeInput&)> change;
    std::function<void(const EntryNfeBuild&, const NfeDocument& readBack)> check;
};

// Each kind goes through the whole chain: build, write, sign, validate twice, read back, deliver.
// Expectations that fail don't stop the loop, so one run reports on every kind, with SCOPED_TRACE
// naming the one at fault.
TEST(EntryNfe, EveryKindOfPurchaseIsValidAndAuthorised)
{
    const QString dir = TestEnv::newDir(QStringLiteral("entry-nfe"));
    SimTestBed bed(dir);
    bed.start();
    NfeWebServices ws(bed.clientConfig(55, QStringLiteral("PR")));
    qint64 number = 800;
    const Kind kinds[] = {
        {"purchase with freight shared and no house number",
         [](EntryNfeInput& in) { in.freight = M("10.00"); },
         [](const EntryNfeBuild& b, const NfeDocument&) {
             const NfeDocument& d = b.document;
             EXPECT_EQ(d.ide.tpNF, QStringLiteral("0"));
             EXPECT_EQ(d.ide.finNFe, QStringLiteral("1"));
             EXPECT_EQ(d.ide.idDest, QStringLiteral("1"));
             EXPECT_EQ(d.dest->enderDest->nro, QStringLiteral("S/N"));
             EXPECT_EQ(d.dest->indIEDest, QStringLiteral("1"));
             EXPECT_EQ(d.ide.indFinal, QStringLiteral("0"));
             EXPECT_EQ(d.emitente.CRT, QStringLiteral("3"));
             // Freight is split evenly by line, not by value: 10.00 over three lines is 3.33 each,
             // and the last line takes the leftover cent as 3.34 so that the shares add up to the
             // total exactly.
             EXPECT_EQ(*d.det[0].prod.vFrete, M("3.33"));
             EXPECT_EQ(*d.det[1].prod.vFrete, M("3.33"));
             EXPECT_EQ(*d.det[2].prod.vFrete, M("3.34"));
             EXPECT_EQ(d.total.ICMSTot.vFrete, M("10.00"));
             EXPECT_EQ(d.pag.detPag.first().tPag, QStringLiteral("15"));
             // The base line has no IPI and gets situation 03; the Simples kind below, with IPI on
             // its second line, expects 00 there.
             EXPECT_EQ(d.det[0].imposto.IPI.text(QStringLiteral("CST")), QStringLiteral("03"));
             EXPECT_EQ(d.det[0].imposto.PIS.text(QStringLiteral("CST")), QStringLiteral("50"));
             EXPECT_EQ(d.cobr.dup.first().vDup, d.total.ICMSTot.vNF);
         }},
        {"return of an NF-e and of a coupon",
         [](EntryNfeInput& in) {
             // The input's finality is not the layout's code: 3 here must come out as finNFe 4,
             // and the unset value in the first kind as 1.
             in.finality = 3;
             in.operation = QStringLiteral("DEVOLUCAO DE VENDA");
             in.items[0].cfop = in.items[1].cfop = in.items[2].cfop = QStringLiteral("1202");
             // The two references take different routes. The model 55 one carries an access key
             // and becomes refNFe; the one with model 0 carries the printer number and the coupon
             // number and becomes refECF.
             in.references.append({55, QString(), QStringLiteral("41261211222333000181550010000001231000001238")});
             in.references.append({0, QStringLiteral("001"), QStringLiteral("004567")});
         },
         [](const EntryNfeBuild& b, const NfeDocument& back) {
             const NfeDocument& d = b.document;
             EXPECT_EQ(d.ide.finNFe, QStringLiteral("4"));
             // The size is asserted first because the next lines index the list. A failed ASSERT
             // leaves only this lambda, so the note is still delivered afterwards.
             ASSERT_EQ(back.ide.NFref.size(), 2);
             EXPECT_EQ(back.ide.NFref[0].refNFe, QStringLiteral("41261211222333000181550010000001231000001238"));
             ASSERT_TRUE(back.ide.NFref[1].refECF.has_value());
             EXPECT_EQ(back.ide.NFref[1].refECF->mod, QStringLiteral("2D"));
             EXPECT_EQ(back.ide.NFref[1].refECF->nECF, QStringLiteral("001"));
             EXPECT_EQ(back.ide.NFref[1].refECF->nCOO, QStringLiteral("004567"));
             // Each reference adds its own " - " part after the opening "[ ", which is why two
             // spaces precede the first dash. The coupon is shown as printer number, slash, coupon
             // number.
             EXPECT_EQ(b.noteText, QStringLiteral(" NF-e Compra(s): [  - 41261211222333000181550010000001231000001238"
                                                  " - 001/004567 ]"));
             // A return asks for no payment, so there is no invoice block and the payment code is
             // 90, although the input still carries a payment description and a due date.
             EXPECT_FALSE(d.cobr.fat.has_value());
             EXPECT_EQ(d.pag.detPag.first().tPag, QStringLiteral("90"));
         }},
        {"supplier abroad with the import declaration",
         [](EntryNfeInput& in) {
             in.supplier.uf = QStringLiteral("EX");
             in.supplier.type = 0;
             in.supplier.doc.clear();
             in.supplier.countryCode = QStringLiteral("0639");
             in.supplier.countryName = QStringLiteral("ARGENTINA");
             for (EntryNfeItem& it : in.items)
                 it.cfop = QStringLiteral("3102");
             in.import.number = QStringLiteral("2612345678");
             in.import.place = QStringLiteral("PORTO DE PARANAGUA");
             in.import.placeUf = QStringLiteral("PR");
             // Transport way and intermediation are zero-based list positions, and the layout's
             // codes start at one: 11 is written as 12, and 0 as 1.
             in.import.transportWay = 11; // "11 - Handcarry"
             in.import.intermediation = 0;
         },
         [](const EntryNfeBuild& b, const NfeDocument& back) {
             EXPECT_EQ(b.document.ide.idDest, QStringLiteral("3"));
             // Looking at the second line shows that the declaration is not written on the first
             // line alone.
             ASSERT_EQ(back.det[1].prod.DI.size(), 1);
             const NfeDocument::ImportDeclaration& di = back.det[1].prod.DI.first();
             EXPECT_EQ(di.nDI, QStringLiteral("2612345678"));
             EXPECT_EQ(di.xLocDesemb, QStringLiteral("PORTO DE PARANAGUA"));
             EXPECT_EQ(di.UFDesemb, QStringLiteral("PR"));
             EXPECT_EQ(di.tpViaTransp, QStringLiteral("12"));
             EXPECT_EQ(di.tpIntermedio, QStringLiteral("1"));
             EXPECT_EQ(di.cExportador, QStringLiteral("42"));
             ASSERT_EQ(di.adi.size(), 1);
             EXPECT_EQ(di.adi[0].nAdicao, QStringLiteral("1"));
             EXPECT_EQ(di.adi[0].cFabricante, QStringLiteral("42"));
             // The input still holds Curitiba's city code, so this shows that a supplier in EX
             // gets the layout's code for abroad in its place.
             EXPECT_EQ(back.dest->enderDest->cMun, QStringLiteral("9999999"));
         }},
        {"interstate natural person with the destination's share",
         [](EntryNfeInput& in) {
             in.supplier.type = 0;
             in.supplier.doc = QStringLiteral("111.444.777-35");
             // The baseline's ie stays filled in. For this natural person the note must carry the
             // rural registration instead, while indIEDest is still 9, a non-contributor.
             in.supplier.ruralIe = QStringLiteral("1234567");
             in.supplier.uf = QStringLiteral("SP");
             in.supplier.cityIbge = QStringLiteral("3550308");
             in.supplier.cityName = QStringLiteral("SAO PAULO");
             for (EntryNfeItem& it : in.items) {
                 it.cfop = QStringLiteral("2102");
                 it.ufDestBase = it.icmsBase;
                 it.ufDestRate = M("18");
                 it.interRate = M("12");
                 // The destination's share is the gap between the two rates, 18 - 12 = 6%, so the
                 // first line gives 79.00 x 0.06 = 4.74.
                 it.icmsUfDest = it.icmsBase.mul(M("0.06"));
             }
             in.paymentDescription = QStringLiteral("CHEQUE PRE");
         },
         [](const EntryNfeBuild& b, const NfeDocument&) {
             const NfeDocument& d = b.document;
             EXPECT_EQ(d.ide.idDest, QStringLiteral("2"));
             EXPECT_EQ(d.dest->indIEDest, QStringLiteral("9"));
             EXPECT_EQ(d.ide.indFinal, QStringLiteral("1"));
             EXPECT_EQ(d.dest->CPF, QStringLiteral("11144477735"));
             EXPECT_EQ(d.dest->IE, QStringLiteral("1234567"));
             // No CEST is set on the lines, so this is the value the builder fills in by itself.
             EXPECT_EQ(d.det[0].prod.CEST, QStringLiteral("0100100"));
             EXPECT_EQ(d.det[0].imposto.ICMSUFDest.name(), QStringLiteral("ICMSUFDest"));
             // The three shares are 4.74, 2.96 (from 2.964) and 0.18, which makes 7.88.
             EXPECT_EQ(*d.total.ICMSTot.vICMSUFDest, M("4.74") + M("2.96") + M("0.18"));
             // A description with no code of its own falls to 99, and its text then has to travel
             // in xPag.
             EXPECT_EQ(d.pag.detPag.first().tPag, QStringLiteral("99"));
             EXPECT_EQ(d.pag.detPag.first().xPag, QStringLiteral("CHEQUE PRE"));
         }},
        {"item discounts, IPI and a Simples company",
         [](EntryNfeInput& in) {
             in.company.regime = QStringLiteral("SI");
             in.items[0].discount = M("5.00");
             in.items[1].discount = M("1.40");
             in.items[1].ipiRate = M("10");
             // The IPI is 10% of the line's gross 49.40, before its discount of 1.40.
             in.items[1].ipi = M("4.94");
             for (EntryNfeItem& it : in.items)
                 it.csosn = 102;
             in.items[2].incidence = QStringLiteral("N");
             in.paymentDescription = QStringLiteral("PAGAMENTO EM CARTÃO DE CRÉDITO");
         },
         [](const EntryNfeBuild& b, const NfeDocument&) {
             const NfeDocument& d = b.document;
             const NfeDocument::IcmsTotals& t = d.total.ICMSTot;
             EXPECT_EQ(d.emitente.CRT, QStringLiteral("1"));
             EXPECT_EQ(d.det[0].imposto.ICMS.text(QStringLiteral("CSOSN")), QStringLiteral("102"));
             EXPECT_EQ(*d.det[0].prod.vDesc, M("5.00"));
             EXPECT_EQ(t.vDesc, M("6.40"));
             EXPECT_EQ(t.vProd, M("131.40"));
             // Discounts come off and IPI goes on: 131.40 - 6.40 + 4.94 = 129.94. The invoice
             // block then shows 136.34 before discount and 129.94 net.
             EXPECT_EQ(t.vNF, M("131.40") - M("6.40") + M("4.94"));
             EXPECT_EQ(*d.cobr.fat->vOrig, t.vNF + M("6.40"));
             EXPECT_EQ(*d.cobr.fat->vLiq, t.vNF);
             EXPECT_EQ(d.det[1].imposto.IPI.text(QStringLiteral("CST")), QStringLiteral("00"));
             EXPECT_EQ(d.det[2].imposto.PIS.text(QStringLiteral("CST")), QStringLiteral("70"));
             EXPECT_EQ(d.pag.detPag.first().tPag, QStringLiteral("03"));
         }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        EntryNfeInput in = purchase();
        // Replaces the baseline's 801 so that the notes run from 801 to 805 and no two share a
        // number. The same counter is handed to deliver below, so both must stay in step.
        in.number = ++number;
        kind.change(in);
        const EntryNfeBuild built = BuildEntryNfe(in);
        // Signing comes last because the signature covers the content. Both validators, the reader
        // and the delivery use these same signed bytes.
        const QByteArray xml = XmlSigner(*bed.companyCertificate()).sign(NfeXmlWriter::write(built.document));
        for (const SchemaFailure& f : SchemaValidator::validate(xml))
            ADD_FAILURE() << f.field.toStdString() << ": " << f.message.toStdString();
        EXPECT_EQ(xmllint(xml, dir), QString());
        kind.check(built, NfeXmlReader::read(xml));
        const NfeDelivery d = ws.deliver(xml, number, true);
        EXPECT_EQ(d.outcome, NfeDelivery::Outcome::Authorised) << d.status.text().toStdString();
    }
    // The bed was created on this directory, so it is stopped before the directory is removed.
    bed.stop();
    QDir(dir).removeRecursively();
}

// Goes through the list and back: the stored code becomes a position, and the position becomes the
// layout's two digits. The last three rows fix the fallback: an empty, unlisted or non-numeric
// code ends up as 00.
TEST(EntryNfe, IcmsSituationsMapToTheLayoutsList)
{
    const struct {
        const char* stored;
        const char* cst;
    } cases[] = {{"000", "00"}, {"010", "10"}, {"020", "20"}, {"030", "30"}, {"040", "40"}, {"041", "41"},
                 {"045", "45"}, {"050", "50"}, {"051", "51"}, {"060", "60"}, {"070", "70"}, {"080", "80"},
                 {"081", "81"}, {"090", "90"}, {"", "00"},    {"099", "00"}, {"ABC", "00"}};
    for (const auto& c : cases)
        EXPECT_EQ(IcmsCstAt(IcmsCstIndex(QString::fromLatin1(c.stored))), QString::fromLatin1(c.cst)) << c.stored;
}

// Each case breaks one thing in the valid purchase and expects a refusal naming the field to
// correct. Only part of the message is compared, so its wording can grow around that part.
TEST(EntryNfe, BadInputIsRefusedNamingTheField)
{
    const struct {
        const char* name;
        std::function<void(EntryNfeInput&)> change;
        const char* field;
        const char* message; // part of it
    } cases[] = {
        {"return without a referenced document", [](EntryNfeInput& in) { in.finality = 18; }, "IVR_KEY",
         "Devolução sem documento referenciado"},
        {"supplier abroad without the declaration",
         [](EntryNfeInput& in) {
             in.supplier.uf = QStringLiteral("EX");
             in.import.place = QStringLiteral("PORTO");
             in.import.placeUf = QStringLiteral("PR");
         },
         "DVB_PROTDI", "declaração de importação"},
        {"declaration without its state",
         [](EntryNfeInput& in) {
             // With the number given, the check gets past the declaration itself and stops at the
             // missing state. The case before this one fills in place and state, so there only the
             // number is missing.
             in.supplier.uf = QStringLiteral("EX");
             in.import.number = QStringLiteral("123");
             in.import.place = QStringLiteral("PORTO");
         },
         "DVB_DIDESEMBUF", "UF do desembaraço"},
        {"invalid EAN with validation on",
         [](EntryNfeInput& in) {
             // Barcodes are checked only in this case. The last digit of an EAN-13 is a check
             // digit: 789100010010 calls for 3, so the second line's 4 is wrong while its
             // neighbours pass.
             in.validateBarcodes = true;
             in.items[0].barcode = QStringLiteral("7891000100103");
             in.items[1].barcode = QStringLiteral("7891000100104");
             in.items[2].barcode = QStringLiteral("7891000100103");
         },
         "PRD_BARCODE", "Codigo EAN do produto [FEIJÃO CARIOCA 1KG] inválido! "},
        {"supplier without an IBGE city code", [](EntryNfeInput& in) { in.supplier.cityIbge.clear(); }, "CIT_IBGE",
         "Código IBGE"},
        {"supplier with an invalid CNPJ", [](EntryNfeInput& in) { in.supplier.doc = QStringLiteral("04.252.011/0001-11"); },
         "SUP_DOC", "CNPJ/CPF do fornecedor inválido"},
        {"contingency without justification",
         [](EntryNfeInput& in) { in.company.emissionMode = QStringLiteral("SVCAN"); }, "xJust", "justificativa"},
    };
    // The untouched baseline has to pass first; otherwise the refusals below could come from
    // purchase() and not from the change under test.
    EXPECT_TRUE(CheckEntryNfeInput(purchase()).ok());
    for (const auto& c : cases) {
        EntryNfeInput in = purchase();
        c.change(in);
        const Outcome o = CheckEntryNfeInput(in);
        EXPECT_TRUE(o.refused()) << c.name;
        EXPECT_EQ(o.field, QString::fromLatin1(c.field)) << c.name;
        // The expected texts contain accented letters and are decoded as UTF-8, while the field
        // names are plain ASCII, for which Latin-1 is enough.
        EXPECT_TRUE(o.message.contains(QString::fromUtf8(c.message))) << c.name << ": " << o.message.toStdString();
    }
}

} // namespace
