// A supplier's NF-e read for a purchase: the same fields from every form a supplier
// sends (an nfeProc or the bare NFe, layouts 4.00 and 3.10, a prefixed namespace,
// ISO-8859-1, a byte-order mark), each file valid against its schema; the items'
// values by their tax groups; and every hostile or broken file refused with its own
// message, the parse stopped where the file breaks the bounds.
#include "platform/fiscal/FiscalError.h"
#include "platform/fiscal/NfeXmlReader.h"
#include "platform/fiscal/NfeXmlWriter.h"
#include "platform/fiscal/SchemaValidator.h"
#include "platform/fiscal/XmlSigner.h"
#include "platform/fiscal/testsupport/TestDocuments.h"
#include "platform/fiscal/testsupport/TestSigner.h"
#include "platform/fiscal/testsupport/TestSupplierFiles.h"
#include "platform/testsupport/TestEnv.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Builds supplier NF-e files in memory, reads them with NfeXmlReader::readSupplier and compares
// the result with the NfeDocument they were written from or with literals. For the accepted files,
// document() gives the model, which a test may alter, and file() writes it with the suite's
// certificate and checks it against its schema before the reader sees it. The refusal tests damage
// the XML, usually through the edit option or by building it by hand, and pass it to
// expectRefused, which wants both the error kind and a fragment of the message. The signer is
// shared by the whole suite and has to exist before the first file is written.
Money M(const char* text)
{
    // Dereferenced without a check, so the text passed in must be one that Money::parse accepts.
    return *Money::parse(QString::fromLatin1(text));
}

class SupplierNfeTest : public ::testing::Test
{
protected:
    // Made once for the suite instead of once per test, since the tests only read its certificate.
    static void SetUpTestSuite() { signing = std::make_unique<TestSigner>(TestEnv::newDir(QStringLiteral("supplier-nfe"))); }
    static void TearDownTestSuite() { signing.reset(); }

    // Five goods items cycling over CST 00 with IPI, CST 10 outside the IPI, CSOSN
    // 101, a fuel under CST 60 and CST 41; the supplier's code of the first with blanks.
    static NfeDocument document(int items = 5)
    {
        // The altered product is the first one, so items must be at least 1. The number 4521 and
        // this CNPJ come back as literals in the expectations and in the edits of the refusal
        // test, so changing them here means changing them there.
        NfeDocument d = TestDocuments::nfe(items, QStringLiteral("11222333000181"), 4521);
        d.det[0].prod.cProd = QStringLiteral("ab 01");
        d.det[0].prod.cEAN = QStringLiteral("7891000100103");
        d.det[0].prod.cEANTrib = d.det[0].prod.cEAN;
        return d;
    }
    // Schema failures are recorded without stopping, and the XML is returned all the same. A
    // reader mismatch that comes with such a failure therefore points at the test's file first,
    // not at the reader.
    static QByteArray file(const NfeDocument& d, const SupplierFileOptions& o = {})
    {
        const QByteArray xml = TestSupplierFiles::write(d, signing->certificate, o);
        for (const SchemaFailure& f : SchemaValidator::validate(xml, TestSupplierFiles::schemaFor(o)))
            ADD_FAILURE() << f.message.toStdString() << " | " << f.detail.toStdString();
        return xml;
    }
    // Checking the kind alone would let a file pass when refused for another cause of the same
    // kind, so the message fragment is what ties each case to its own check. It is decoded as
    // UTF-8 because the fragments carry accents.
    static void expectRefused(const QByteArray& xml, FiscalErrorKind kind, const char* message)
    {
        try {
            const SupplierNfe read = NfeXmlReader::readSupplier(xml);
            ADD_FAILURE() << "read, number " << read.number;
        } catch (const FiscalError& e) {
            EXPECT_EQ(e.kind(), kind) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(message))) << e.message().toStdString();
        }
    }

    static std::unique_ptr<TestSigner> signing;
};

std::unique_ptr<TestSigner> SupplierNfeTest::signing;

TEST_F(SupplierNfeTest, EveryFormASupplierSendsReadsTheSameFields)
{
    // One model serves all the forms, so a field that differs between two cases comes from the
    // encoding, prefix or layout and not from the data.
    const NfeDocument d = document();
    struct Case {
        const char* name;
        SupplierFileOptions options;
        const char* protocol;
    };
    SupplierFileOptions bare;
    bare.withProtocol = false;
    SupplierFileOptions v310;
    v310.layout = SupplierFileOptions::V310;
    SupplierFileOptions prefix;
    prefix.prefixed = true;
    SupplierFileOptions latin1;
    latin1.latin1 = true;
    // The accents matter here: plain ASCII text has the same bytes in ISO-8859-1 and UTF-8 and
    // would not show a wrong decoding.
    latin1.reason = QStringLiteral("Autorização concedida");
    SupplierFileOptions bom;
    bom.byteOrderMark = true;
    // Starts as a copy of latin1, so it keeps the accented reason as well, then adds the prefix
    // and the older layout to test them combined.
    SupplierFileOptions everything = latin1;
    everything.prefixed = true;
    everything.layout = SupplierFileOptions::V310;
    const Case cases[] = {
        {"nfeProc 4.00", {}, "135240000123456"}, {"bare NFe", bare, ""},
        {"layout 3.10", v310, "135240000123456"}, {"prefixed namespace", prefix, "135240000123456"},
        {"ISO-8859-1", latin1, "135240000123456"}, {"UTF-8 with its mark", bom, "135240000123456"},
        {"3.10, prefixed, ISO-8859-1", everything, "135240000123456"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray xml = file(d, c.options);
        const SupplierNfe r = NfeXmlReader::readSupplier(xml);
        // The file is kept as received, byte for byte. Its byte-order mark or ISO-8859-1 encoding
        // must survive even though the fields are decoded.
        EXPECT_EQ(r.xml, xml);
        EXPECT_EQ(r.accessKey, d.accessKey().digits());
        EXPECT_EQ(r.model, 55);
        EXPECT_EQ(r.series, 1);
        EXPECT_EQ(r.number, 4521);
        EXPECT_EQ(r.issued, QDate(2024, 3, 15));
        // The bare NFe has no protocol around it, so it expects an empty string here and an empty
        // reason below.
        EXPECT_EQ(r.protocol, QString::fromLatin1(c.protocol));
        EXPECT_EQ(r.protocolReason, c.options.withProtocol ? c.options.reason : QString());
        EXPECT_EQ(r.issuer.document, QStringLiteral("11222333000181"));
        EXPECT_EQ(r.issuer.name, QStringLiteral("EMPRESA TESTE LTDA"));
        EXPECT_EQ(r.issuer.fantasy, QStringLiteral("LOJA TESTE"));
        EXPECT_EQ(r.issuer.stateRegistration, QStringLiteral("110042490114"));
        EXPECT_EQ(r.issuer.municipalRegistration, QStringLiteral("12345"));
        // Street and number are joined to check both at once: "RUA DAS FLORES" and "100".
        EXPECT_EQ(r.issuer.street + r.issuer.number, QStringLiteral("RUA DAS FLORES100"));
        EXPECT_EQ(r.issuer.cityCode, QStringLiteral("3550308"));
        EXPECT_EQ(r.issuer.postalCode, QStringLiteral("01001000"));
        EXPECT_EQ(r.recipient.document, QStringLiteral("12345678909"));
        EXPECT_EQ(r.recipient.state, QStringLiteral("RJ"));
        EXPECT_EQ(r.totals.vNF, d.total.ICMSTot.vNF);
        EXPECT_EQ(r.totals.vProd, d.total.ICMSTot.vProd);
        EXPECT_EQ(r.totals.vDesc, d.total.ICMSTot.vDesc);
        EXPECT_EQ(r.totals.vST, d.total.ICMSTot.vST);
        EXPECT_EQ(r.totals.vIPI, d.total.ICMSTot.vIPI);
        EXPECT_EQ(r.freightMode, QStringLiteral("0"));
        // The ASSERT keeps the next lines from dereferencing an empty optional, and the one on
        // duplicate does the same.
        ASSERT_TRUE(r.volume.has_value());
        EXPECT_EQ(r.volume->species, QStringLiteral("CAIXA"));
        EXPECT_EQ(r.volume->grossWeight, M("13.125"));
        ASSERT_TRUE(r.duplicate.has_value());
        EXPECT_EQ(r.duplicate->number, QStringLiteral("001"));
        EXPECT_EQ(r.duplicate->due, QDate(2024, 4, 15));
        EXPECT_EQ(r.netBilled, d.total.ICMSTot.vNF);
        EXPECT_EQ(r.additionalInfo, d.infAdic.infCpl);
        ASSERT_EQ(r.items.size(), 5);
        // The supplier's code was set to "ab 01", so the blank inside it is dropped in reading.
        EXPECT_EQ(r.items[0].reference, QStringLiteral("ab01"));
        // The accents and the & have to come through every encoding in the table, with the &
        // turned back from its XML entity.
        EXPECT_EQ(r.items[0].description, QStringLiteral("PRODUTO DE TESTE 1 - AÇÚCAR & CIA"));
        EXPECT_EQ(r.items[2].description, QStringLiteral("PRODUTO DE TESTE 3 - AÇÚCAR & CIA"));
    }
}

TEST_F(SupplierNfeTest, ItemValuesFollowTheirTaxGroups)
{
    // Tax groups go by position in the cycle, so the indexes 0 to 4 used here match the rows of
    // the expected table in order.
    NfeDocument d = document();
    // A free item: nothing charged, vProd zero.
    d.det[4].prod.vUnCom = ExactDecimal();
    d.det[4].prod.vProd = Money();
    // With the unit value at zero, a remaining discount of 0.31 would put the item below zero.
    d.det[4].prod.vDesc.reset();
    // An item without vProd beside a unit value: quantity x (unit - discount).
    d.det[2].prod.vProd = Money();
    const SupplierNfe r = NfeXmlReader::readSupplier(file(d));
    struct Expected {
        const char* name;
        const char* cst;
        const char* total;
        const char* ipi;
        const char* st;
        const char* icmsBase;
        const char* stBase;
    };
    // In the rows with a vProd, the total is that value before the discount: 2.5 x 4.1234567890 =
    // 10.3086, or 10.31 to the cent, and the ICMS base of 10.00 equals 10.31 less the 0.31
    // discount. The row without one works from the rounded unit value: 2.5 x 3.8135 = 9.53375, a
    // tie at the fifth place that half to even takes to 9.5338. The cst has three digits, and
    // CSOSN 101 is given as 090.
    const Expected expected[] = {
        {"CST 00 taxed by IPI", "000", "10.31", "0.50", "0", "10.00", "0"},
        {"CST 10 outside the IPI", "010", "10.31", "0", "0.73", "10.00", "14.05"},
        // 2.5 x (4.1235 - 0.31)
        {"CSOSN 101, vProd zero", "090", "9.5338", "0", "0", "0", "0"},
        {"fuel under CST 60", "060", "10.31", "0", "0", "0", "0"},
        {"CST 41, a free item", "041", "0", "0", "0", "0", "0"},
    };
    // The loop indexes five items and five expected rows, so a shorter list must stop the test
    // here.
    ASSERT_EQ(r.items.size(), 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(expected[i].name);
        const SupplierNfe::Item& item = r.items[i];
        EXPECT_EQ(item.cst, QString::fromLatin1(expected[i].cst));
        EXPECT_EQ(item.total, M(expected[i].total));
        EXPECT_EQ(item.ipi, M(expected[i].ipi));
        EXPECT_EQ(item.st, M(expected[i].st));
        EXPECT_EQ(item.icmsBase, M(expected[i].icmsBase));
        EXPECT_EQ(item.stBase, M(expected[i].stBase));
        // Only the fuel at index 3 has an NCM and a tax unit of its own.
        EXPECT_EQ(item.ncm, i == 3 ? QStringLiteral("27101259") : QStringLiteral("17019900"));
        EXPECT_EQ(item.taxUnit, i == 3 ? QStringLiteral("L") : QStringLiteral("UN"));
    }
    // vUnCom 4.1234567890 rounded half to even to four places.
    EXPECT_EQ(r.items[0].unitValue, M("4.1235"));
    EXPECT_EQ(r.items[0].quantity, M("2.5"));
    EXPECT_EQ(r.items[0].discount, M("0.31"));
    EXPECT_EQ(r.items[0].taxQuantity, M("2.5"));
    EXPECT_EQ(r.items[0].ean, QStringLiteral("7891000100103"));
    // An item without a barcode keeps the layout's literal text; it isn't turned into an empty
    // string.
    EXPECT_EQ(r.items[1].ean, QStringLiteral("SEM GTIN"));
    EXPECT_EQ(r.items[0].cfop, QStringLiteral("5102"));
    EXPECT_EQ(r.items[4].unitValue, Money());
}

// Absent groups must come back as empty optionals, so that a caller can tell no billing at all
// from a billing of zero.
TEST_F(SupplierNfeTest, AnIssuerByCpfAndADocumentWithoutVolumesOrDuplicates)
{
    NfeDocument d = document(2);
    d.emitente.CNPJ.clear();
    d.emitente.CPF = QStringLiteral("52998224725");
    d.transp.vol.clear();
    // Clearing this one group takes away both the duplicate and the net billed value.
    d.cobr = {};
    d.infAdic.infCpl.clear();
    const SupplierNfe r = NfeXmlReader::readSupplier(file(d));
    EXPECT_EQ(r.issuer.document, QStringLiteral("52998224725"));
    EXPECT_FALSE(r.volume.has_value());
    EXPECT_FALSE(r.duplicate.has_value());
    EXPECT_FALSE(r.netBilled.has_value());
    EXPECT_TRUE(r.additionalInfo.isEmpty());
    EXPECT_EQ(r.items.size(), 2);
}

TEST_F(SupplierNfeTest, AnOlderLayoutGivesItsEmissionDay)
{
    const NfeDocument d = document(1);
    SupplierFileOptions older;
    older.withProtocol = false;
    // Swaps the date-time element for the day-only one. The 8 is the length of "</dhEmi>", so the
    // replaced range runs from the opening tag through the end of the closing one.
    older.edit = [](QByteArray& xml) {
        const qsizetype at = xml.indexOf("<dhEmi>");
        xml.replace(at, xml.indexOf("</dhEmi>") + 8 - at, "<dEmi>2024-03-15</dEmi>");
    };
    // Written directly and not through file(), whose schema check would report dEmi as a failure
    // in a 4.00 document.
    EXPECT_EQ(NfeXmlReader::readSupplier(TestSupplierFiles::write(d, signing->certificate, older)).issued, QDate(2024, 3, 15));
}

// Each of these is signed as a supplier would sign it: what breaks it is the
// document itself, not the signature.
TEST_F(SupplierNfeTest, ADocumentThatContradictsItselfIsRefused)
{
    const NfeDocument d = document(2);
    // The change goes in through the edit option, so each case gets a complete file from the same
    // writer. The signer is a static member and needs no capture.
    const auto edited = [&d](std::function<void(QByteArray&)> edit) {
        SupplierFileOptions o;
        o.edit = std::move(edit);
        return TestSupplierFiles::write(d, signing->certificate, o);
    };
    // The inner function holds from and to as bare pointers. That works because edited() finishes
    // writing before it returns, while the temporary strings that some rows build from the key are
    // still alive; keeping the edit for later would leave the pointers dangling.
    const auto replacing = [&edited](const char* from, const char* to) {
        return edited([from, to](QByteArray& xml) { xml.replace(from, to); });
    };
    // Needed as text so that the rows can damage the Id itself: cut to 43 digits, or with another
    // check digit.
    const QByteArray key = d.accessKey().digits().toLatin1();
    struct Case {
        const char* name;
        QByteArray xml;
        FiscalErrorKind kind;
        const char* message;
    };
    // The NFC-e is a changed model written afresh, while the other wrong-model row only edits the
    // mod element in the text.
    NfeDocument nfce = d;
    nfce.ide.mod = 65;
    // The first four rows change an element and leave the key alone, so the message must show both
    // sides, such as series 1 in the key against 2 in the document. The issuer's row matches
    // through the start of xNome to hit the issuer's CNPJ and no other. The wrong check digit is
    // the right one plus 1, modulo 10: a 9 becomes 0, so the key keeps 44 digits and always
    // differs.
    const Case cases[] = {
        {"another series than the key's", replacing("<serie>1</serie>", "<serie>2</serie>"), FiscalErrorKind::AccessKeyInvalid,
         "a série 1 na chave, 2 no documento"},
        {"another number", replacing("<nNF>4521</nNF>", "<nNF>4522</nNF>"), FiscalErrorKind::AccessKeyInvalid,
         "o número 4521 na chave, 4522 no documento"},
        {"another state", replacing("<cUF>35</cUF>", "<cUF>41</cUF>"), FiscalErrorKind::AccessKeyInvalid,
         "o estado 35 na chave, 41 no documento"},
        {"another issuer", replacing("<CNPJ>11222333000181</CNPJ><xNome>EMPRESA", "<CNPJ>99888777000166</CNPJ><xNome>EMPRESA"),
         FiscalErrorKind::AccessKeyInvalid, "o emitente 11222333000181 na chave, 99888777000166 no documento"},
        {"another model", replacing("<mod>55</mod>", "<mod>57</mod>"), FiscalErrorKind::DocumentInvalid,
         "modelo '57' não é uma NF-e"},
        {"an NFC-e", TestSupplierFiles::write(nfce, signing->certificate), FiscalErrorKind::DocumentInvalid, "NFC-e (modelo 65)"},
        {"a key of 43 digits", replacing("Id=\"NFe" + key + "\"", "Id=\"NFe" + key.left(43) + "\""),
         FiscalErrorKind::AccessKeyInvalid, "deve ter 44 dígitos"},
        {"a key with a wrong check digit",
         replacing("Id=\"NFe" + key + "\"", "Id=\"NFe" + key.left(43) + QByteArray::number((key.right(1).toInt() + 1) % 10) + "\""),
         FiscalErrorKind::AccessKeyInvalid, "dígito verificador"},
        {"a quantity that is no number", replacing("<qCom>2.5000</qCom>", "<qCom>2,5</qCom>"), FiscalErrorKind::DocumentInvalid,
         "det[1]/prod/qCom: '2,5' não é um número"},
        {"a negative unit value", replacing("<vUnCom>4.1234567890</vUnCom>", "<vUnCom>-4.1234567890</vUnCom>"),
         FiscalErrorKind::DocumentInvalid, "det[1]/prod/vUnCom: valor negativo"},
        {"a value beyond the layout", replacing("<vNF>", "<vNF>99999999999999"), FiscalErrorKind::DocumentInvalid,
         "total/ICMSTot/vNF"},
        {"an emission date that is no date", replacing("<dhEmi>2024-03-15", "<dhEmi>2024-13-15"),
         FiscalErrorKind::DocumentInvalid, "ide/dhEmi: '2024-13-15T10:20:30-03:00' não é uma data"},
        {"a due date that is no date", replacing("<dVenc>2024-04-15</dVenc>", "<dVenc>15/04/2024</dVenc>"),
         FiscalErrorKind::DocumentInvalid, "cobr/dup/dVenc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRefused(c.xml, c.kind, c.message);
    }
    // Here the NFe stays consistent and the protocol is what disagrees. The chNFe is changed in
    // the finished file: the last four digits become zeros, so the length stays at 44 and the
    // comparison of the two keys has to catch it.
    QByteArray proc = TestSupplierFiles::write(d, signing->certificate);
    proc.replace("<chNFe>" + key, "<chNFe>" + key.left(40) + "0000");
    expectRefused(proc, FiscalErrorKind::AccessKeyInvalid, "protocolo do XML é de outra NF-e");
}

TEST_F(SupplierNfeTest, FilesThatAreNoNfeOrBreakTheBoundsAreRefusedWhereTheyBreakThem)
{
    // Also serves as the text to search for in the row that moves a valid NFe to another
    // namespace.
    const QByteArray ns = "xmlns=\"http://www.portalfiscal.inf.br/nfe\"";
    const QByteArray valid = file(document(2));
    // With NFe and infNFe this opens 14 levels and closes none. Read to the end it would be
    // malformed XML, so the expected DocumentInvalid shows that the depth check stopped the parse
    // first.
    QByteArray deep = "<NFe " + ns + "><infNFe>";
    for (int i = 0; i < 12; ++i)
        deep += "<a>";
    QByteArray many = "<NFe " + ns + "><infNFe>";
    // The <= adds one item more than allowed: 991 for a limit of 990. The elements around them
    // stay open, so this too must be refused before the end is reached.
    for (int i = 0; i <= SupplierNfe::MaxItems; ++i)
        many += "<det/>";
    struct Case {
        const char* name;
        QByteArray xml;
        FiscalErrorKind kind;
        const char* message;
    };
    // The order of the checks shows in the kinds and messages. A file of blanks counts as empty,
    // yet MaxBytes + 1 blanks must be refused for size, so the size is checked first. The DOCTYPE
    // cut short must give the DOCTYPE message and not the general one for malformed XML. The
    // namespace row replaces text in a copy, because replace changes the array it is called on.
    const Case cases[] = {
        {"an empty file", "", FiscalErrorKind::XmlMalformed, "vazio"},
        {"blanks only", "  \n ", FiscalErrorKind::XmlMalformed, "vazio"},
        {"a file cut short", valid.left(valid.size() / 2), FiscalErrorKind::XmlMalformed, "XML mal formado"},
        {"HTML", "<html><body><p>NF-e</p></body></html>", FiscalErrorKind::DocumentInvalid, "não é uma NF-e (elemento html)"},
        {"an event", "<procEventoNFe " + ns + " versao=\"1.00\"><evento/></procEventoNFe>", FiscalErrorKind::DocumentInvalid,
         "evento de NF-e"},
        {"a CT-e", "<cteProc xmlns=\"http://www.portalfiscal.inf.br/cte\" versao=\"3.00\"><CTe/></cteProc>",
         FiscalErrorKind::DocumentInvalid, "CT-e"},
        {"an NFe outside the NF-e namespace", QByteArray(valid).replace(ns, "xmlns=\"urn:other\""),
         FiscalErrorKind::DocumentInvalid, "não é uma NF-e"},
        {"bytes that are not UTF-8", "<NFe " + ns + "><infNFe Id=\"A\xE7\xE3o\"/></NFe>", FiscalErrorKind::XmlMalformed,
         "XML mal formado"},
        // Each of these would fail later as malformed: the parse stopped before.
        {"entities to expand", "<!DOCTYPE NFe [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]><NFe " + ns + ">&b;</NFe>",
         FiscalErrorKind::XmlMalformed, "DOCTYPE não é aceito"},
        {"a DOCTYPE cut short", "<!DOCTYPE NFe [<!ENTITY a \"", FiscalErrorKind::XmlMalformed, "DOCTYPE não é aceito"},
        {"an external entity", "<!DOCTYPE NFe SYSTEM \"http://127.0.0.1:9/nfe.dtd\"><NFe " + ns + "/>",
         FiscalErrorKind::XmlMalformed, "DOCTYPE não é aceito"},
        {"nesting deeper than the layout", deep, FiscalErrorKind::DocumentInvalid, "aninhados além do leiaute"},
        {"more items than the layout allows", many, FiscalErrorKind::DocumentInvalid, "mais de 990 itens"},
        {"a file over the bound", QByteArray(SupplierNfe::MaxBytes + 1, ' '), FiscalErrorKind::DocumentInvalid, "no máximo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRefused(c.xml, c.kind, c.message);
    }
}

} // namespace
