/*
 * Checks the CF-e key and XML code from both ends: building and validating the 44-digit key,
 * writing the sale data an application sends, and reading back the document that comes out. The
 * writing tests start from one small sale, made afresh on each call, and change only the layout
 * version or the tax codes under test. Expected texts are literal, so a change in tag order,
 * decimals or padding shows up as a failure. The reading test uses hand-written XML rather than
 * the writer's output, because the emitted document carries tags the sale data lacks, such as the
 * key, number, total and change.
 */
#include "platform/devices/sat/CfeKey.h"
#include "platform/devices/sat/CfeXml.h"
#include "platform/devices/sat/SatError.h"

#include "platform/testsupport/QtTestPrinters.h"

#include <gtest/gtest.h>

TEST(CfeKey, BuildsAndChecksTheKey)
{
    CfeKeyParts p;
    p.stateCode = 35;
    p.issued = QDate(2024, 1, 5);
    p.emitterCnpj = QStringLiteral("11222333000181");
    p.serial = QStringLiteral("900004019");
    p.number = 1;
    p.randomCode = 123456;
    // The parts join as 35 (state), 2401 (year and month of issue), 11222333000181 (CNPJ), 59
    // (model), 900004019 (serial), 000001 (number padded to six) and 123456 (random code). That
    // makes 43 digits; the check digit is the 44th.
    const QString key = BuildCfeKey(p);
    // Stops the test on a wrong length, since index 43 is read and overwritten below.
    ASSERT_EQ(key.size(), 44);
    EXPECT_EQ(key.left(43), QStringLiteral("3524011122233300018159900004019000001123456"));
    EXPECT_TRUE(IsValidCfeKey(key));
    EXPECT_TRUE(IsValidCfeKey(QStringLiteral("CFe") + key));

    QString wrongDigit = key;
    // Adding one modulo 10 keeps the character a digit and makes it differ from the right one: 9
    // becomes 0, never 10.
    wrongDigit[43] = QChar(u'0' + (key.at(43).digitValue() + 1) % 10);
    QString nfceModel = key;
    // Positions 20 and 21 hold the model, after state (2), year and month (4) and CNPJ (14).
    nfceModel.replace(20, 2, QStringLiteral("65"));
    const struct {
        const char* name;
        QString key;
    } bad[] = {{"wrong_check_digit", wrongDigit}, {"another_model", nfceModel}, {"short", key.left(43)},
               {"letters", QString(key).replace(5, 1, QStringLiteral("x"))}, {"empty", QString()}};
    for (const auto& c : bad)
        EXPECT_FALSE(IsValidCfeKey(c.key)) << c.name;

    // Parts that cannot form a key give an empty string, not an exception, so callers must test
    // for it. The number goes back to 1 before the CNPJ is cut to 13 digits, leaving one bad part
    // at a time.
    p.number = 0;
    EXPECT_TRUE(BuildCfeKey(p).isEmpty());
    p.number = 1;
    p.emitterCnpj = QStringLiteral("1122233300018");
    EXPECT_TRUE(BuildCfeKey(p).isEmpty());
}

namespace {

// Returned by value, so a test can alter its sale without touching another's.
CfeSale smallSale(const QString& version)
{
    CfeSale s;
    s.layoutVersion = version;
    s.ide = {QStringLiteral("16716114000172"), QStringLiteral("ASSINATURA"), 1};
    s.emitente.cnpj = QStringLiteral("11222333000181");
    s.emitente.stateRegistration = QStringLiteral("111111111111");
    s.dest.document = QStringLiteral("12345678909");
    CfeItem item;
    item.code = QStringLiteral("10");
    item.ean = QStringLiteral("7891234567895");
    item.description = QStringLiteral("PÃO FRANCÊS");
    item.ncm = QStringLiteral("19052090");
    item.cfop = QStringLiteral("5102");
    item.unit = QStringLiteral("KG");
    // Money units are ten-thousandths: 15000 is 1.5000 kg and 129900 is 12.99. The writer prints
    // the quantity with four decimals and the price with two.
    item.quantity = Money::fromUnits(15000);
    item.unitPrice = Money::fromUnits(129900);
    item.hasApproximateTax = true;
    item.approximateTax = Money::fromUnits(2500);
    item.icms.csosn = QStringLiteral("102");
    item.pis.cst = QStringLiteral("49");
    item.cofins.cst = QStringLiteral("49");
    s.items << item;
    // 4800 units are 0.48, which the writer puts in vDescSubtot under the total group.
    s.subtotalDiscount = Money::fromUnits(4800);
    // The second payment names a card administrator, 015, so the same sale can show the tag left
    // out in layout 0.07 and written in 0.08.
    s.payments << CfePayment{QStringLiteral("01"), Money::fromInt(20), QString()}
               << CfePayment{QStringLiteral("03"), Money::fromUnits(1000), QStringLiteral("015")};
    s.additionalInfo = QStringLiteral("Obrigado");
    return s;
}

} // namespace

// Only the application's tags go to the unit, in the layout's order.
TEST(CfeXml, SaleDataCarriesTheApplicationsTagsOnly)
{
    // Compares the whole text, final newline included. Item values and the sale total are absent
    // although quantity and price are known, because the unit computes them. Cash register 1 is
    // written as 001.
    const QByteArray xml = WriteCfeSaleXml(smallSale(QStringLiteral("0.07")));
    EXPECT_EQ(QString::fromUtf8(xml),
              QStringLiteral(
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?><CFe><infCFe versaoDadosEnt=\"0.07\">"
                  "<ide><CNPJ>16716114000172</CNPJ><signAC>ASSINATURA</signAC><numeroCaixa>001</numeroCaixa></ide>"
                  "<emit><CNPJ>11222333000181</CNPJ><IE>111111111111</IE><indRatISSQN>N</indRatISSQN></emit>"
                  "<dest><CPF>12345678909</CPF></dest>"
                  "<det nItem=\"1\"><prod><cProd>10</cProd><cEAN>7891234567895</cEAN><xProd>PÃO FRANCÊS</xProd>"
                  "<NCM>19052090</NCM><CFOP>5102</CFOP><uCom>KG</uCom><qCom>1.5000</qCom><vUnCom>12.99</vUnCom>"
                  "<indRegra>A</indRegra></prod><imposto><vItem12741>0.25</vItem12741><ICMS><ICMSSN102><Orig>0</Orig>"
                  "<CSOSN>102</CSOSN></ICMSSN102></ICMS><PIS><PISSN><CST>49</CST></PISSN></PIS><COFINS><COFINSSN>"
                  "<CST>49</CST></COFINSSN></COFINS></imposto></det>"
                  "<total><DescAcrEntr><vDescSubtot>0.48</vDescSubtot></DescAcrEntr></total>"
                  "<pgto><MP><cMP>01</cMP><vMP>20.00</vMP></MP><MP><cMP>03</cMP><vMP>0.10</vMP></MP></pgto>"
                  "<infAdic><infCpl>Obrigado</infCpl></infAdic></infCFe></CFe>\n"));
    // The card administrator exists from layout 0.08 on.
    EXPECT_TRUE(WriteCfeSaleXml(smallSale(QStringLiteral("0.08"))).contains("<cAdmC>015</cAdmC>"));
    EXPECT_TRUE(IsCfeLayoutVersion(QStringLiteral("0.08")));
    EXPECT_FALSE(IsCfeLayoutVersion(QStringLiteral("0.06")));
}

TEST(CfeXml, TaxGroupsFollowTheirCodes)
{
    // `cst` is the PIS code set beside each ICMS case; only the ICMS group is compared in the
    // loop.
    const struct {
        const char* name;
        CfeIcms icms;
        QString cst;
        const char* expect;
    } cases[] = {
        {"cst_00_with_rate", {0, QStringLiteral("00"), {}, Money::fromInt(18)}, QStringLiteral("01"),
         "<ICMS00><Orig>0</Orig><CST>00</CST><pICMS>18.00</pICMS></ICMS00>"},
        {"cst_60_substitution", {0, QStringLiteral("60"), {}, {}}, QStringLiteral("04"),
         "<ICMS40><Orig>0</Orig><CST>60</CST></ICMS40>"},
        {"csosn_900", {0, {}, QStringLiteral("900"), Money::fromInt(2)}, QStringLiteral("99"),
         "<ICMSSN900><Orig>0</Orig><CSOSN>900</CSOSN><pICMS>2.00</pICMS></ICMSSN900>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CfeSale s = smallSale(QStringLiteral("0.07"));
        // Replaces the whole ICMS value, so the CSOSN 102 of the base sale does not linger beside
        // a CST. Code 60 shares the ICMS40 group and carries no rate, while 00 and 900 write
        // pICMS.
        s.items[0].icms = c.icms;
        s.items[0].pis = {c.cst, Money::fromInt(10), Money::fromUnits(165)};
        const QByteArray xml = WriteCfeSaleXml(s);
        EXPECT_TRUE(xml.contains(c.expect)) << xml.constData();
    }
    CfeSale s = smallSale(QStringLiteral("0.07"));
    // PIS code 01 needs base and rate: 165 units print as 0.0165, a fraction with four decimals,
    // unlike the ICMS rate, where 18 prints as 18.00. Code 06 writes the code alone.
    s.items[0].pis = {QStringLiteral("01"), Money::fromInt(10), Money::fromUnits(165)};
    EXPECT_TRUE(WriteCfeSaleXml(s).contains("<PISAliq><CST>01</CST><vBC>10.00</vBC><pPIS>0.0165</pPIS></PISAliq>"));
    s.items[0].pis = {QStringLiteral("06"), {}, {}};
    EXPECT_TRUE(WriteCfeSaleXml(s).contains("<PISNT><CST>06</CST></PISNT>"));
}

TEST(CfeXml, EmittedDocumentsReadBack)
{
    // The amounts agree with each other: 1.5 x 12.99 = 19.485, rounded to 19.49; less 0.48 gives
    // 19.01, and 20.00 paid leaves 0.99 change.
    const QByteArray cfe =
        "<CFe><infCFe Id=\"CFe35240111222333000181599000040190000011234561\" versao=\"0.07\" versaoDadosEnt=\"0.07\">"
        "<ide><cUF>35</cUF><cNF>123456</cNF><mod>59</mod><nserieSAT>900004019</nserieSAT><nCFe>000001</nCFe>"
        "<dEmi>20240105</dEmi><hEmi>101112</hEmi><cDV>1</cDV><tpAmb>2</tpAmb><CNPJ>16716114000172</CNPJ>"
        "<signAC>X</signAC><assinaturaQRCODE>QRSIG</assinaturaQRCODE><numeroCaixa>001</numeroCaixa></ide>"
        "<emit><CNPJ>11222333000181</CNPJ><xNome>LOJA</xNome></emit><dest><CPF>12345678909</CPF></dest>"
        "<det nItem=\"1\"><prod><cProd>10</cProd><xProd>PAO</xProd><qCom>1.5000</qCom><vUnCom>12.99</vUnCom>"
        "<indRegra>A</indRegra><vProd>19.49</vProd><vItem>19.49</vItem></prod></det>"
        "<total><vCFe>19.01</vCFe></total><pgto><MP><cMP>01</cMP><vMP>20.00</vMP></MP><vTroco>0.99</vTroco></pgto>"
        "</infCFe><Signature><SignedInfo/></Signature></CFe>";
    const EmittedCfe e = ReadEmittedCfe(cfe);
    EXPECT_FALSE(e.cancellation);
    // The key keeps the CFe prefix of the Id attribute; the QR text below drops it.
    EXPECT_EQ(e.key, QStringLiteral("CFe35240111222333000181599000040190000011234561"));
    EXPECT_EQ(e.serial, QStringLiteral("900004019"));
    EXPECT_EQ(e.number, 1);
    EXPECT_EQ(e.cashNumber, 1);
    // Date and time come from two tags, dEmi and hEmi, joined into one value.
    EXPECT_EQ(e.emitted, QDateTime(QDate(2024, 1, 5), QTime(10, 11, 12)));
    EXPECT_EQ(e.emitterName, QStringLiteral("LOJA"));
    EXPECT_EQ(e.buyerDocument, QStringLiteral("12345678909"));
    // The count must hold before items[0] is read.
    ASSERT_EQ(e.items.size(), 1);
    EXPECT_EQ(e.items[0].productValue, Money::fromUnits(194900));
    EXPECT_EQ(e.total, Money::fromUnits(190100));
    EXPECT_EQ(e.change, Money::fromUnits(9900));
    ASSERT_EQ(e.payments.size(), 1);
    // The Signature element here has an empty SignedInfo, so the flag tells that a signature is
    // present, not that it verifies.
    EXPECT_TRUE(e.signedDocument);
    EXPECT_EQ(CfeQrCodeText(e),
              QStringLiteral("35240111222333000181599000040190000011234561|20240105101112|19.01|12345678909|QRSIG"));

    // The CFeCanc root marks a cancellation: Id is its own key and chCanc the key of the sale it
    // cancels. Tags absent here, such as date and emitter, do not make the read fail.
    const EmittedCfe canc = ReadEmittedCfe(
        "<CFeCanc><infCFe Id=\"CFe1\" chCanc=\"CFe2\"><ide><nCFe>000002</nCFe></ide><total><vCFe>19.01</vCFe></total>"
        "</infCFe></CFeCanc>");
    EXPECT_TRUE(canc.cancellation);
    EXPECT_EQ(canc.cancelledKey, QStringLiteral("CFe2"));
    EXPECT_EQ(canc.number, 2);
    // A well-formed document with another root and a CF-e cut off before its closing tags both
    // throw, so a caller never gets a half-filled result.
    EXPECT_THROW(ReadEmittedCfe("<NFe/>"), SatError);
    EXPECT_THROW(ReadEmittedCfe("<CFe><infCFe>"), SatError);
}
