// The NF-e a sales invoice becomes: a table of invoice kinds, each written, signed,
// validated against the layout's schemas (ours and xmllint's) and authorised by a
// simulated authority (which applies the published regime and total rules), with
// the values a kind decides checked; and the mappings (CST, payment kind, shares,
// amounts in the notes) as tables.

#include "invoicing/DriveSaleNfe.h"
#include "platform/fiscal/NfeXmlWriter.h"
#include "platform/fiscal/SchemaValidator.h"
#include "platform/fiscal/XmlSigner.h"
#include "platform/fiscal/sim/testsupport/SimTestBed.h"
#include "platform/fiscal/ws/NfeWebServices.h"
#include "platform/testsupport/QtTestPrinters.h"
#include "platform/testsupport/TestEnv.h"
#include "platform/fiscal/tests/ToolRun.h"

#include <gtest/gtest.h>

#include <QFile>

#include <functional>

namespace {

Money M(const char* text)
{
    return *Money::parse(QString::fromLatin1(text));
}

DriveSaleNfeItem goodsItem(const char* quantity, const char* unit)
{
    DriveSaleNfeItem it;
    it.cfop = QStringLiteral("5102");
    it.code = QStringLiteral("001");
    it.description = QStringLiteral("ARROZ TIPO 1 5KG");
    it.ncm = QStringLiteral("10063021");
    it.unit = QStringLiteral("UND");
    it.quantity = M(quantity);
    it.unitValue = M(unit);
    it.itemTotal = it.quantity.mul(it.unitValue);
    it.valueTot = it.itemTotal;
    it.cst = QStringLiteral("000");
    it.icmsBase = it.itemTotal;
    it.icmsRate = M("18");
    it.icms = it.itemTotal.mul(M("0.18"));
    it.cstPis = 1;
    it.cstCofins = 1;
    it.pisRate = M("1.65");
    it.pis = it.itemTotal.mul(M("0.0165"));
    it.cofinsRate = M("7.6");
    it.cofins = it.itemTotal.mul(M("0.076"));
    it.approxTax = it.itemTotal.mul(M("0.1"));
    return it;
}

DriveSaleNfeItem serviceItem(const char* value)
{
    DriveSaleNfeItem it = goodsItem("1", value);
    it.description = QStringLiteral("INSTALAÇÃO");
    it.ncm = QStringLiteral("00");
    it.cfop = QStringLiteral("5933");
    it.service = true;
    it.icmsBase = it.icms = it.pis = it.cofins = Money();
    it.issBase = M(value);
    it.issRate = M("5");
    it.iss = it.issBase.mul(M("0.05"));
    return it;
}

DriveSaleNfeInput baseInvoice()
{
    DriveSaleNfeInput in;
    in.number = 1501;
    in.code = QStringLiteral("30405060");
    in.series = 1;
    in.operation = QStringLiteral("VENDA DE MERCADORIA");
    in.issued = QDateTime(QDate(2026, 12, 28), QTime(10, 0));
    in.exit = in.issued;
    in.programVersion = QStringLiteral("1.0.0");
    in.paymentDescription = QStringLiteral("BOLETO BANCARIO");
    in.volumes = QStringLiteral("1");
    in.species = QStringLiteral("CAIXA");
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
    in.customer.doc = QStringLiteral("04.252.011/0001-10");
    in.customer.name = QStringLiteral("CLIENTE \"ATACADO\" <FILIAL>\x01");
    in.customer.type = 1;
    in.customer.ie = QStringLiteral("1234567890");
    in.customer.address = QStringLiteral("AV BRASIL");
    in.customer.neighbor = QStringLiteral("CENTRO");
    in.customer.cityIbge = QStringLiteral("4106902");
    in.customer.cityName = QStringLiteral("CURITIBA");
    in.customer.uf = QStringLiteral("PR");
    in.customer.cep = QStringLiteral("80020-000");
    in.items << goodsItem("2", "25.90") << goodsItem("3", "8.50");
    in.instalments.append({1, QDate(2027, 1, 27), M("40.00")});
    in.instalments.append({2, QDate(2027, 2, 26), M("37.30")});
    return in;
}

struct Kind {
    const char* name;
    std::function<void(DriveSaleNfeInput&)> change;
    std::function<void(const NfeDocument&, const QByteArray&)> check;
};

// xmllint's own verdict on a document (empty when it is valid).
QString xmllint(const QByteArray& xml, const QString& dir)
{
    return XmllintVerdict(xml, QStringLiteral(TIVRA_SCHEMA_DIR "/nfe_v4.00.xsd"), dir, QStringLiteral("nfe.xml"));
}

TEST(DriveSaleNfe, EveryKindOfInvoiceIsValidAndAuthorised)
{
    const QString dir = TestEnv::newDir(QStringLiteral("drive-sale-nfe"));
    SimTestBed bed(dir);
    bed.start();
    NfeWebServices ws(bed.clientConfig(55, QStringLiteral("PR")));
    qint64 number = 100;
    const Kind kinds[] = {
        {"contributor",
         [](DriveSaleNfeInput&) {},
         [](const NfeDocument& d, const QByteArray& xml) {
             EXPECT_EQ(d.dest->indIEDest, QStringLiteral("1"));
             EXPECT_EQ(d.ide.indFinal, QStringLiteral("0"));
             EXPECT_EQ(d.ide.idDest, QStringLiteral("1"));
             EXPECT_EQ(d.pag.detPag.first().tPag, QStringLiteral("15"));
             EXPECT_EQ(d.emitente.CRT, QStringLiteral("3"));
             EXPECT_TRUE(xml.contains("&lt;FILIAL&gt;")) << xml.left(800).toStdString();
             EXPECT_TRUE(xml.contains("<nDup>002</nDup><dVenc>2027-02-26</dVenc><vDup>37.30</vDup>"));
         }},
        {"non-contributor",
         [](DriveSaleNfeInput& in) {
             in.customer.type = 0;
             in.customer.doc = QStringLiteral("111.444.777-35");
             in.paymentDescription = QStringLiteral("CHEQUE");
         },
         [](const NfeDocument& d, const QByteArray&) {
             EXPECT_EQ(d.dest->CPF, QStringLiteral("11144477735"));
             EXPECT_EQ(d.dest->indIEDest, QStringLiteral("9"));
             EXPECT_EQ(d.ide.indFinal, QStringLiteral("1"));
             EXPECT_EQ(d.pag.detPag.first().xPag, QStringLiteral("CHEQUE"));
         }},
        {"abroad",
         [](DriveSaleNfeInput& in) {
             in.customer.uf = QStringLiteral("EX");
             in.customer.type = 0;
             in.customer.doc.clear();
             in.customer.countryCode = QStringLiteral("0639");
             in.customer.countryName = QStringLiteral("ARGENTINA");
             in.items[0].unit = QStringLiteral("CX");
             in.items[0].cfop = QStringLiteral("7102");
             in.items[1].cfop = QStringLiteral("7102");
         },
         [](const NfeDocument& d, const QByteArray&) {
             EXPECT_EQ(d.ide.idDest, QStringLiteral("3"));
             EXPECT_EQ(d.det[0].prod.uTrib, QStringLiteral("CX"));
             EXPECT_EQ(d.det[1].prod.uTrib, QStringLiteral("UN"));
             ASSERT_TRUE(d.exporta.has_value());
             EXPECT_EQ(d.exporta->UFSaidaPais, QStringLiteral("PR"));
         }},
        {"interstate with DIFAL",
         [](DriveSaleNfeInput& in) {
             in.customer.type = 0;
             in.customer.doc = QStringLiteral("111.444.777-35");
             in.customer.uf = QStringLiteral("SP");
             in.customer.cityIbge = QStringLiteral("3550308");
             in.customer.cityName = QStringLiteral("SAO PAULO");
             for (DriveSaleNfeItem& it : in.items) {
                 it.cfop = QStringLiteral("6108");
                 it.ufDestBase = it.itemTotal;
                 it.fcpRate = M("2");
                 it.fcp = it.itemTotal.mul(M("0.02"));
                 it.ufDestRate = M("18");
                 it.interRate = M("12");
                 it.shareRate = M("100");
                 it.icmsUfDest = it.itemTotal.mul(M("0.06"));
             }
         },
         [](const NfeDocument& d, const QByteArray&) {
             EXPECT_EQ(d.ide.idDest, QStringLiteral("2"));
             EXPECT_FALSE(d.det[0].imposto.ICMSUFDest.isEmpty());
             EXPECT_EQ(d.total.ICMSTot.vICMSUFDest, M("4.64"));
             EXPECT_TRUE(d.infAdic.infCpl.contains(QStringLiteral("DIFAL DEST->4,64")));
         }},
        {"return with references",
         [](DriveSaleNfeInput& in) {
             in.finality = 3;
             in.returnKeys << QStringLiteral("41261211222333000181550010000012341123456780");
         },
         [](const NfeDocument& d, const QByteArray&) {
             EXPECT_EQ(d.ide.finNFe, QStringLiteral("4"));
             ASSERT_EQ(d.ide.NFref.size(), 1);
             EXPECT_EQ(d.pag.detPag.first().tPag, QStringLiteral("90"));
             EXPECT_FALSE(d.cobr.fat.has_value());
         }},
        {"Simples with the CSOSN 101 credit",
         [](DriveSaleNfeInput& in) {
             in.company.regime = QStringLiteral("SI");
             in.company.creditRate = M("2.5");
             for (DriveSaleNfeItem& it : in.items)
                 it.csosn = 101;
         },
         [](const NfeDocument& d, const QByteArray&) {
             EXPECT_EQ(d.emitente.CRT, QStringLiteral("1"));
             EXPECT_EQ(d.det[0].imposto.ICMS.value(QStringLiteral("vCredICMSSN")), M("1.30"));
             EXPECT_TRUE(d.infAdic.infCpl.contains(QStringLiteral("Aliquota de 2,50%nos termos")));
         }},
        {"LR regime with CRT 2",
         [](DriveSaleNfeInput& in) { in.company.regime = QStringLiteral("LR"); },
         [](const NfeDocument& d, const QByteArray&) {
             EXPECT_EQ(d.emitente.CRT, QStringLiteral("2"));
             EXPECT_EQ(d.det[0].imposto.ICMS.name(), QStringLiteral("ICMS00"));
         }},
        {"services with ISSQN",
         [](DriveSaleNfeInput& in) {
             in.items.clear();
             in.items << serviceItem("150") << serviceItem("0");
             in.items[1].quantity = Money();
             in.items[0].pisIncidence = QStringLiteral("N");
         },
         [](const NfeDocument& d, const QByteArray& xml) {
             EXPECT_EQ(d.total.ICMSTot.vProd, Money());
             EXPECT_EQ(d.total.ISSQNtot->vServ, M("150"));
             EXPECT_EQ(d.total.ICMSTot.vNF, M("150"));
             EXPECT_EQ(d.det[0].imposto.PIS.name(), QStringLiteral("PISNT"));
             EXPECT_TRUE(xml.contains("<cListServ>09.01</cListServ>"));
         }},
        {"fuel item",
         [](DriveSaleNfeInput& in) {
             in.items[0].anpCode = QStringLiteral("320102001");
             in.items[0].anpDescription = QStringLiteral("GASOLINA C COMUM");
             in.items[0].cst = QStringLiteral("060");
             in.items[0].cest = QStringLiteral("604");
         },
         [](const NfeDocument& d, const QByteArray&) {
             ASSERT_TRUE(d.det[0].prod.comb.has_value());
             EXPECT_EQ(d.det[0].prod.comb->UFCons, QStringLiteral("PR"));
             EXPECT_EQ(d.det[0].prod.CEST, QStringLiteral("0000604"));
             EXPECT_EQ(d.det[1].prod.CEST, QString());
         }},
        {"goods with services and discounts",
         [](DriveSaleNfeInput& in) {
             in.items[0].discount = M("1.80");
             in.items[0].discountType = QStringLiteral("P");
             in.items[0].itemTotal = M("50.00");
             in.items[1].discount = M("0.50");
             in.items << serviceItem("40");
             in.items[2].discount = M("4");
             in.freight = M("10");
             in.items[1].cst = QStringLiteral("110");
             in.items[1].ipi = M("2.55");
             in.items[1].ipiRate = M("10");
         },
         [](const NfeDocument& d, const QByteArray&) {
             const NfeDocument::IcmsTotals& t = d.total.ICMSTot;
             EXPECT_EQ(t.vProd, M("77.30"));
             EXPECT_EQ(t.vDesc, M("6.30"));
             EXPECT_EQ(t.vNF, M("77.30") - M("6.30") + M("10") + M("2.55") + M("40"));
             EXPECT_EQ(d.det[2].prod.vFrete, M("3.34"));
             EXPECT_EQ(d.det[1].imposto.ICMS.text(QStringLiteral("orig")), QStringLiteral("1"));
             EXPECT_EQ(d.det[1].imposto.ICMS.text(QStringLiteral("CST")), QStringLiteral("10"));
             EXPECT_EQ(d.det[1].imposto.IPI.name(), QStringLiteral("IPITrib"));
             EXPECT_EQ(d.det[0].imposto.IPI.name(), QStringLiteral("IPINT"));
             Money dups;
             for (const NfeDocument::Instalment& i : d.cobr.dup)
                 dups += i.vDup;
             EXPECT_EQ(dups, *d.cobr.fat->vLiq);
         }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        DriveSaleNfeInput in = baseInvoice();
        in.number = ++number;
        in.issued = in.exit = QDateTime::currentDateTime();
        kind.change(in);
        const DriveSaleNfeBuild built = BuildDriveSaleNfe(in);
        const QByteArray xml = XmlSigner(*bed.companyCertificate()).sign(NfeXmlWriter::write(built.document));
        for (const SchemaFailure& f : SchemaValidator::validate(xml))
            ADD_FAILURE() << f.field.toStdString() << ": " << f.message.toStdString();
        EXPECT_EQ(xmllint(xml, dir), QString());
        kind.check(built.document, xml);
        const NfeDelivery d = ws.deliver(xml, number, true);
        EXPECT_EQ(d.outcome, NfeDelivery::Outcome::Authorised) << d.status.text().toStdString();
    }
}

TEST(DriveSaleNfe, StoredSituationsAndPaymentsMapToTheLayoutsCodes)
{
    const struct {
        const char* stored;
        int index;
    } csts[] = {{"000", 0}, {"010", 1}, {"041", 5}, {"060", 9}, {"090", 13}, {"110", 1}, {"260", 9}, {"xx", 0}, {"", 0}};
    for (const auto& c : csts)
        EXPECT_EQ(IcmsCstIndex(QString::fromLatin1(c.stored)), c.index) << c.stored;

    const struct {
        const char* description;
        const char* kind;
    } payments[] = {
        {"DINHEIRO", "01"}, {"CARTÃO DE DÉBITO", "04"}, {"CARTAO CREDITO 3X", "03"}, {"PIX", "17"},
        {"CHEQUE", "99"},   {"BOLETA", "15"},           {"A PRAZO DUPLICATA", "05"}, {"dinheiro", "99"},
    };
    for (const auto& p : payments)
        EXPECT_EQ(PaymentKind(QString::fromUtf8(p.description)), QString::fromLatin1(p.kind)) << p.description;

    EXPECT_EQ(BrazilianAmount(M("1234567.5")), QStringLiteral("1.234.567,50"));
    EXPECT_EQ(BrazilianAmount(M("0.05")), QStringLiteral("0,05"));
    EXPECT_EQ(CrtOfRegime(QStringLiteral("SI")), QStringLiteral("1"));
    EXPECT_EQ(CrtOfRegime(QStringLiteral("LR")), QStringLiteral("2"));
    EXPECT_EQ(CrtOfRegime(QStringLiteral("NO")), QStringLiteral("3"));
}

TEST(DriveSaleNfe, SharesOfFreightInsuranceAndExpensesAddUpOnTheLastItem)
{
    for (int items : {1, 2, 3, 7}) {
        DriveSaleNfeInput in = baseInvoice();
        in.items.clear();
        for (int i = 0; i < items; ++i)
            in.items << goodsItem("1", "10");
        in.freight = M("10");
        in.insurance = M("0.05");
        in.otherExpenses = M("1");
        const NfeDocument d = BuildDriveSaleNfe(in).document;
        Money freight, insurance, other;
        for (const NfeDocument::Item& it : d.det) {
            freight += it.prod.vFrete.value_or(Money());
            insurance += it.prod.vSeg.value_or(Money());
            other += it.prod.vOutro.value_or(Money());
        }
        EXPECT_EQ(freight, M("10")) << items;
        EXPECT_EQ(insurance, M("0.05")) << items;
        EXPECT_EQ(other, M("1")) << items;
        if (items == 3) {
            EXPECT_EQ(d.det[0].prod.vFrete, M("3.33"));
            EXPECT_EQ(d.det[2].prod.vFrete, M("3.34"));
        }
    }
}

} // namespace
