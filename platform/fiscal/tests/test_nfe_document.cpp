// The NF-e / NFC-e model written to XML: every document validates against the
// official schemas (here and with xmllint), signs and verifies with xmlsec1, reads
// back to the same bytes, keeps its decimals exact and names the field it refuses.
#include "platform/fiscal/FiscalError.h"
#include "platform/fiscal/NfceQrCode.h"
#include "platform/fiscal/NfeXmlReader.h"
#include "platform/fiscal/NfeXmlWriter.h"
#include "platform/fiscal/SchemaValidator.h"
#include "platform/fiscal/XmlSignatureVerifier.h"
#include "platform/fiscal/XmlSigner.h"
#include "platform/fiscal/testsupport/TestDocuments.h"
#include "platform/fiscal/testsupport/TestSigner.h"
#include "platform/fiscal/tests/ToolRun.h"
#include "platform/testsupport/TestEnv.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Builds NF-e and NFC-e documents from the shared test data, turns them into XML and judges the
// result by literal text, by schema, by signature and by reading it back. The usual path is
// document, NfeXmlWriter, XmlSigner, then the validators or NfeXmlReader; the refusal tests change
// the document or the signed bytes and expect a FiscalError instead. One certificate, one working
// directory and one copy of the schemas on disk serve the whole suite, set up before the first
// test. Each test makes its own documents, so a change in one test does not reach another.
class NfeDocumentTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The signer comes first because the other two paths hang from its directory: dir is taken
        // from it, and schemaDir from dir.
        signing = std::make_unique<TestSigner>(TestEnv::newDir(QStringLiteral("nfe-documents")));
        dir = signing->dir;
        // The schemas as the layer carries them, for xmllint.
        schemaDir = dir + QStringLiteral("/schemas");
        QDir().mkpath(schemaDir);
        // xmllint is a separate process and cannot open Qt resource paths such as
        // ":/fiscal/schemas/", so the listed files are copied to disk. They go side by side into
        // one directory, where a schema that includes another by its file name can find it.
        for (const QString& f : SchemaValidator::schemaFiles())
            QFile::copy(QStringLiteral(":/fiscal/schemas/") + f, schemaDir + QLatin1Char('/') + f);
    }
    static void TearDownTestSuite() { signing.reset(); }

    // Asks two independent validators about the same bytes. The failures of the built-in one are
    // added without stopping, so xmllint still runs and both opinions show in one report. The name
    // is both the label of a failure and the file name in the shared directory, so each caller
    // should use its own.
    static void expectValidEverywhere(const QByteArray& xml, const QString& name)
    {
        const auto failures = SchemaValidator::validate(xml);
        for (const auto& f : failures)
            ADD_FAILURE() << name.toStdString() << ": " << f.message.toStdString() << " | " << f.detail.toStdString();
        const QString file = WriteTemp(dir, name + QStringLiteral(".xml"), xml);
        // schemaFor picks the schema from the document itself, which lets one helper serve a bare
        // NFe as well as an nfeProc.
        const ToolResult lint = RunTool(QStringLiteral("xmllint"),
                                        {QStringLiteral("--noout"), QStringLiteral("--schema"),
                                         schemaDir + QLatin1Char('/') + SchemaValidator::schemaFor(xml), file});
        EXPECT_TRUE(lint.ok()) << lint.err.toStdString();
    }

    // Static because SetUpTestSuite is static and GoogleTest builds a new fixture object for each
    // test; ordinary members would not outlive a single test.
    static QString dir;
    static QString schemaDir;
    static std::unique_ptr<TestSigner> signing;
};

QString NfeDocumentTest::dir;
QString NfeDocumentTest::schemaDir;
std::unique_ptr<TestSigner> NfeDocumentTest::signing;

TEST_F(NfeDocumentTest, SignedNfeWithEveryGroupValidatesAndVerifies)
{
    // The argument is the number of items: 12 gives the document room for the different tax groups
    // that the list below looks for.
    const NfeDocument doc = TestDocuments::nfe(12);
    const QByteArray xml = NfeXmlWriter::write(doc);
    // Blanks or line breaks between elements would be text nodes inside the signed element and so
    // part of its digest, which is why the writer must put out none.
    EXPECT_FALSE(xml.contains('\n'));
    EXPECT_FALSE(xml.contains("> <"));
    EXPECT_TRUE(xml.startsWith("<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe versao=\"4.00\" Id=\"NFe"));
    EXPECT_TRUE(xml.contains("<cDV>" + QByteArray::number(doc.accessKey().digit()) + "</cDV>"));
    // A schema does not complain about an optional group that was left out, so the presence of
    // each group is checked by name before validation is taken as proof that they are all well
    // written.
    for (const char* group : {"<ICMS00>", "<ICMS10>", "<ICMSSN101>", "<ICMS60>", "<ICMS40>", "<ISSQN>", "<comb>",
                              "<ICMSUFDest>", "<IPITrib>", "<IPINT>", "<ISSQNtot>", "<transporta>", "<dup>", "<autXML>",
                              "<infRespTec>", "<NFref>"})
        EXPECT_TRUE(xml.contains(group)) << group;
    // Each field has its own number of decimals, and zeros are added to fill them: ten places for
    // this price, four for the quantity, two for the rate 40.50 and three for the weight.
    EXPECT_TRUE(xml.contains("<vUnCom>4.1234567890</vUnCom>"));
    EXPECT_TRUE(xml.contains("<qCom>2.5000</qCom>"));
    EXPECT_TRUE(xml.contains("<pMVAST>40.50</pMVAST>"));
    EXPECT_TRUE(xml.contains("<pesoB>13.125</pesoB>"));
    EXPECT_TRUE(xml.contains("AÇÚCAR &amp; CIA"));

    const QByteArray signedXml = XmlSigner(signing->certificate).sign(xml);
    expectValidEverywhere(signedXml, QStringLiteral("nfe55"));
    const QString file = WriteTemp(dir, QStringLiteral("nfe55-signed.xml"), signedXml);
    // A second opinion on the signature from outside the program: the tool gets the test CA to
    // check the signer against and the name of the element the signature refers to.
    const ToolResult tool = XmlsecVerify(file, signing->pki.caCertPath(), QStringLiteral("infNFe"));
    EXPECT_TRUE(tool.ok()) << tool.err.toStdString();
}

TEST_F(NfeDocumentTest, NfceOnlineAndOfflineCarryAValidQrCode)
{
    const QString csc = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    const NfceAddresses addresses = NfceQrCode::addresses(QStringLiteral("SP"), 2);
    XmlSigner signer(signing->certificate);

    // On line the code needs nothing of the signature and is written with the document.
    NfeDocument online = TestDocuments::nfce();
    NfceQrCode::Input in;
    in.key = online.accessKey();
    in.environment = 2;
    in.cscId = QStringLiteral("000001");
    in.csc = csc;
    // The supplement must be set before write, since here the writer puts it into the XML; the
    // offline half below adds it to finished bytes instead.
    online.infNFeSupl = {NfceQrCode::build(addresses.qrCodeUrl, in), addresses.urlChave};
    const QByteArray onlineXml = signer.sign(NfeXmlWriter::write(online));
    expectValidEverywhere(onlineXml, QStringLiteral("nfce-online"));
    // The CSC goes into the making of the code but is a secret shared with the tax authority, so
    // its text must not turn up in the document.
    EXPECT_FALSE(onlineXml.contains(csc.toUtf8()));

    // Off line it carries the digest, so it is attached to the signed bytes.
    const NfeDocument offline = TestDocuments::nfce(QStringLiteral("11222333000181"), 2, true);
    const QByteArray signedXml = signer.sign(NfeXmlWriter::write(offline));
    // The same Input is used again: environment, cscId and csc stay as set for the online
    // document, while the key is replaced and the date, total and digest are added. The digest
    // exists only after signing, so the order is write, sign, build, attach.
    in.key = offline.accessKey();
    in.issuedAt = offline.ide.dhEmi;
    in.total = offline.total.ICMSTot.vNF;
    in.digestValue = NfceQrCode::digestValue(signedXml);
    const QString qr = NfceQrCode::build(addresses.qrCodeUrl, in);
    EXPECT_TRUE(qr.contains(QStringLiteral("|2|2|15|") + offline.total.ICMSTot.vNF.toPlain(2) + QLatin1Char('|')));
    const QByteArray withQr = NfceQrCode::attachSupplement(signedXml, qr, addresses.urlChave);
    expectValidEverywhere(withQr, QStringLiteral("nfce-offline"));
    // Attaching must leave the signed element as it was: the one signature has to verify still,
    // with the supplement now beside it.
    EXPECT_EQ(XmlSignatureVerifier({signing->pki.caCertPem()}).verifyAll(withQr).size(), 1);
    EXPECT_EQ(NfeXmlReader::read(withQr).infNFeSupl.qrCode, qr);
}

TEST_F(NfeDocumentTest, ReadingBackGivesTheSameDocument)
{
    const NfeDocument doc = TestDocuments::nfe(12);
    const QByteArray xml = NfeXmlWriter::write(doc);
    const NfeDocument read = NfeXmlReader::read(xml);
    // Comparing the bytes of a second writing covers the whole document at once: a written field
    // that the reader dropped or altered would make the two texts differ. The checks below then
    // pin some values that went through the reader.
    EXPECT_EQ(NfeXmlWriter::write(read), xml);
    EXPECT_EQ(read.id, doc.accessKey().documentId());
    EXPECT_EQ(read.det.size(), 12);
    // The XML holds 4.1234567890 and the expected value has nine decimals; they must compare
    // equal, as the zero at the end adds nothing to the number.
    EXPECT_EQ(read.det[0].prod.vUnCom, *ExactDecimal::parse(QStringLiteral("4.123456789")));
    EXPECT_EQ(read.det[1].imposto.ICMS.name(), QStringLiteral("ICMS10"));
    EXPECT_EQ(read.det[1].imposto.ICMS.value(QStringLiteral("pMVAST")), Money::parse(QStringLiteral("40.5")));
    EXPECT_EQ(read.det[0].imposto.IPI.text(QStringLiteral("cEnq")), QStringLiteral("999"));
    EXPECT_EQ(read.total.ICMSTot.vNF, doc.total.ICMSTot.vNF);
    EXPECT_EQ(read.cobr.dup.size(), 2);
    EXPECT_EQ(read.emitente.enderEmit.xMun, QStringLiteral("SAO PAULO"));
}

TEST_F(NfeDocumentTest, NumbersTakeTheirFieldsPlacesAndTextsLoseBlanksAndControls)
{
    NfeDocument d = TestDocuments::nfe(1);
    auto& item = d.det[0];
    // Rates keep the decimals they need, so 4.6512 and 0.125 come out whole, while a zero amount
    // is still written as 0.00 and 0.5 in qCom is filled up to 0.5000.
    item.imposto.ICMS.set(QStringLiteral("pICMS"), *Money::parse(QStringLiteral("4.6512")));
    item.imposto.ICMS.set(QStringLiteral("vBC"), Money());
    item.imposto.IPI.set(QStringLiteral("pIPI"), *Money::parse(QStringLiteral("0.125")));
    item.prod.qCom = *Money::parse(QStringLiteral("0.5"));
    // The outer blanks go, the tab and the line break each become one blank, and the angle
    // brackets are escaped, which gives "LEITE INTEGRAL &lt;1 L&gt;".
    item.prod.xProd = QStringLiteral("  LEITE\tINTEGRAL\n<1 L>  ");
    d.transp.vol[0].pesoL = *Money::parse(QStringLiteral("0.001"));
    const QByteArray xml = NfeXmlWriter::write(d);
    // vICMS is not set in this test. A 1.80 from the test document must still be there although
    // vBC is now zero: the writer puts down stored amounts and does not work them out again.
    for (const char* expected : {"<pICMS>4.6512</pICMS>", "<vBC>0.00</vBC>", "<pIPI>0.125</pIPI>", "<qCom>0.5000</qCom>",
                                 "<pesoL>0.001</pesoL>", "<vICMS>1.80</vICMS>", "<xProd>LEITE INTEGRAL &lt;1 L&gt;</xProd>"})
        EXPECT_TRUE(xml.contains(expected)) << expected;
}

TEST_F(NfeDocumentTest, SupplierNfeProcReadsWithItsProtocol)
{
    const QByteArray nfe = XmlSigner(signing->certificate).sign(NfeXmlWriter::write(TestDocuments::nfe(3, QStringLiteral("99888777000166"), 4521)));
    // The signed bytes go into the envelope unchanged, since any edit inside infNFe would break
    // its digest. The Id is "NFe" followed by the access key, so mid(3) leaves the bare key for
    // chNFe.
    const QByteArray proc =
        "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">" + nfe +
        "<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><chNFe>"
        + NfeXmlReader::read(nfe).id.mid(3).toLatin1()
        + "</chNFe><dhRecbto>2024-03-15T10:21:00-03:00</dhRecbto><nProt>135240000123456</nProt><digVal>"
        + NfceQrCode::digestValue(nfe) + "</digVal><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo>"
          "</infProt></protNFe></nfeProc>";
    expectValidEverywhere(proc, QStringLiteral("supplier-proc"));
    const NfeDocument d = NfeXmlReader::read(proc);
    EXPECT_EQ(d.protocol.nProt, QStringLiteral("135240000123456"));
    EXPECT_EQ(d.protocol.cStat, QStringLiteral("100"));
    EXPECT_EQ(d.protocol.xMotivo, QStringLiteral("Autorizado o uso da NF-e"));
    EXPECT_EQ(d.emitente.CNPJ, QStringLiteral("99888777000166"));
    EXPECT_EQ(d.ide.nNF, 4521);
    EXPECT_EQ(d.det.size(), 3);
    EXPECT_THROW(NfeXmlReader::read("<retConsSitNFe/>"), FiscalError);
}

// What a purchase takes from a supplier's file must be what its signature covers:
// a second infNFe or NFe beside the signed one, or a signature over another element,
// is refused instead of read, and so is a key whose check digit is wrong.
TEST_F(NfeDocumentTest, OnlyTheInfNfeTheSignatureCoversIsReadAndItsKeyMustAddUp)
{
    const NfeDocument doc = TestDocuments::nfe(2, QStringLiteral("99888777000166"), 4521);
    const QByteArray signedXml = XmlSigner(signing->certificate).sign(NfeXmlWriter::write(doc));
    // The untouched document must read first; otherwise the refusals below could come from a fault
    // common to all the cases and would prove nothing.
    ASSERT_EQ(NfeXmlReader::read(signedXml).ide.nNF, 4521);
    // The blank after the name keeps the search from stopping at infNFeSupl, and 9 is the length
    // of "</infNFe>", so the cut includes the closing tag.
    const qsizetype infStart = signedXml.indexOf("<infNFe ");
    const qsizetype infEnd = signedXml.indexOf("</infNFe>") + 9;
    const QByteArray signedInf = signedXml.mid(infStart, infEnd - infStart);
    // Another document's infNFe, unsigned: another number under another Id.
    const QByteArray id = doc.accessKey().documentId().toLatin1();
    QByteArray forged = signedInf;
    forged.replace("<nNF>4521</nNF>", "<nNF>999</nNF>").replace(id, id.left(id.size() - 2) + "00");
    const QByteArray open = "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">";
    const QByteArray protocol = "<protNFe versao=\"4.00\"><infProt><chNFe>" + id.mid(3)
                                + "</chNFe><nProt>135240000123456</nProt><cStat>100</cStat></infProt></protNFe>";
    QByteArray wrongDigit = NfeXmlWriter::write(doc);
    // Moves the last digit of the key up by one, with 9 going round to 0, so it can no longer
    // match the other digits. This document is left unsigned, so only the key is at issue.
    wrongDigit.replace(id, id.left(id.size() - 1) + QByteArray::number((id.right(1).toInt() + 1) % 10));

    struct Case {
        const char* name;
        QByteArray xml;
        FiscalErrorKind kind;
        const char* message;
    };
    // In the second case the order of the replacements matters: the signed element is swapped out
    // first and put into Object afterwards, or it would be replaced there too. Its message shows
    // that an infNFe inside the Signature counts as well.
    const Case cases[] = {
        {"an unsigned infNFe before the signed one", QByteArray(signedXml).insert(infStart, forged),
         FiscalErrorKind::DocumentInvalid, "mais de um infNFe"},
        {"the signed infNFe moved into the signature's Object, another in its place",
         QByteArray(signedXml).replace(signedInf, forged).replace("</Signature>", "<Object>" + signedInf + "</Object></Signature>"),
         FiscalErrorKind::DocumentInvalid, "mais de um infNFe"},
        {"two NFe in one nfeProc",
         "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">" + open + forged + "</NFe>" + signedXml
             + protocol + "</nfeProc>",
         FiscalErrorKind::DocumentInvalid, "mais de uma NF-e"},
        {"a signature over another element", QByteArray(signedXml).replace("URI=\"#" + id + "\"", "URI=\"#ID1\""),
         FiscalErrorKind::DocumentInvalid, "não cobre o infNFe"},
        {"a key with a wrong check digit", wrongDigit, FiscalErrorKind::AccessKeyInvalid, "dígito verificador"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // QByteArray::replace does nothing when it finds no match, so an edit that missed would
        // leave the good document in place; this stops the test there.
        ASSERT_NE(c.xml, signedXml);
        try {
            const NfeDocument read = NfeXmlReader::read(c.xml);
            // The number tells which element was taken: 4521 is the signed one and 999 the other.
            ADD_FAILURE() << "read, number " << read.ide.nNF;
        } catch (const FiscalError& e) {
            EXPECT_EQ(e.kind(), c.kind) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << e.message().toStdString();
        }
    }
}

TEST_F(NfeDocumentTest, ValuesTheLayoutCannotCarryAreRefusedNamingTheField)
{
    struct Case {
        const char* name;
        std::function<void(NfeDocument&)> change;
        QString field;
    };
    // Indexes in the error path start at one, so a change to d.det[1] is reported as det[2]. An
    // amount of 10.005 is refused and not rounded to two places, and a tax group is checked
    // against the place it stands in, not just by its own fields.
    const Case cases[] = {
        {"amount with three places", [](NfeDocument& d) { d.det[1].prod.vProd = *Money::parse(QStringLiteral("10.005")); },
         QStringLiteral("NFe/infNFe/det[2]/prod/vProd")},
        {"field the group lacks",
         [](NfeDocument& d) { d.det[0].imposto.ICMS.set(QStringLiteral("vICMSST"), Money::fromInt(1)); },
         QStringLiteral("NFe/infNFe/det[1]/imposto/ICMS00/vICMSST")},
        {"group in the wrong place", [](NfeDocument& d) { d.det[0].imposto.ICMS = NfeTaxGroup::pis(QStringLiteral("01")); },
         QStringLiteral("NFe/infNFe/det[1]/imposto/PISAliq")},
        {"negative total", [](NfeDocument& d) { d.total.ICMSTot.vDesc = -Money::fromInt(1); },
         QStringLiteral("NFe/infNFe/total/ICMSTot/vDesc")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new document for each case, so that the error can only come from the change just made.
        NfeDocument d = TestDocuments::nfe(3);
        c.change(d);
        try {
            NfeXmlWriter::write(d);
            ADD_FAILURE() << "written";
        } catch (const FiscalError& e) {
            EXPECT_EQ(e.kind(), FiscalErrorKind::DocumentInvalid);
            EXPECT_EQ(e.field(), c.field) << e.message().toStdString();
        }
    }
    NfeDocument noCode = TestDocuments::nfe(1);
    // cNF is one of the parts an access key is made of, so a document without it must be refused.
    // Only the type of the error is checked here.
    noCode.ide.cNF.clear();
    EXPECT_THROW(NfeXmlWriter::write(noCode), FiscalError);
}

TEST_F(NfeDocumentTest, SchemaFailureOfAnItemNamesTheItemAndTheField)
{
    NfeDocument d = TestDocuments::nfe(3);
    // The writer lets a short NCM and an empty name through; these are left for the schema to
    // find, unlike the values refused in the test above.
    d.det[1].prod.NCM = QStringLiteral("123");
    d.emitente.xNome.clear();
    const auto failures = SchemaValidator::validate(XmlSigner(signing->certificate).sign(NfeXmlWriter::write(d)));
    QStringList seen;
    for (const auto& f : failures)
        seen << f.path + QStringLiteral(" = ") + f.message;
    // The whole list is compared, so order and count matter: emit comes before det, and the empty
    // name breaks two rules, length and format. The item's index is in the path only, as the
    // message begins at prod.
    EXPECT_EQ(seen, QStringList({QStringLiteral("/NFe/infNFe/emit/xNome = Campo emit/xNome: tamanho 0 menor que o mínimo de 2"),
                                 QStringLiteral("/NFe/infNFe/emit/xNome = Campo emit/xNome: valor '' fora do formato exigido"),
                                 QStringLiteral("/NFe/infNFe/det[2]/prod/NCM = Campo prod/NCM: valor '123' fora do formato exigido")}));
}

} // namespace
