// Reading and writing the messages: the XML tree and its exact slices, the SOAP
// framing, the request messages against their schemas, the answers read into
// results, docZip, the access key's check digit and the proc assembly checks.
#include "platform/fiscal/sim/testsupport/GTestQtPrinters.h"
#include "platform/fiscal/ws/MessageSchemas.h"
#include "platform/fiscal/ws/NfeAnswers.h"
#include "platform/fiscal/ws/NfeMessages.h"
#include "platform/fiscal/ws/ProcAssembly.h"
#include "platform/fiscal/ws/SoapEnvelope.h"
#include "platform/fiscal/ws/XmlBuilder.h"
#include "platform/fiscal/ws/XmlTree.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

using Kind = FiscalServiceError::Kind;

// Runs f and returns the kind of the FiscalServiceError it throws, so that callers can compare
// kinds in one EXPECT_EQ. Any other exception type passes through and fails the test as an
// uncaught one. If nothing is thrown, ADD_FAILURE has already marked the test as failed, so the
// value returned after it cannot turn a missing error into a pass, even where Configuration is the
// expected kind.
FiscalServiceError::Kind kindOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const FiscalServiceError& e) {
        return e.kind();
    }
    ADD_FAILURE() << "no error";
    return Kind::Configuration;
}

// Fills in the service, operation and method and leaves the rest of the Endpoint at its defaults,
// so the framing tests depend on nothing else in the endpoint table.
EndpointTable::Endpoint endpoint(NfeService service, const char* operation, const char* method)
{
    EndpointTable::Endpoint e;
    e.service = service;
    e.soapOperation = QString::fromLatin1(operation);
    e.soapMethod = QString::fromLatin1(method);
    return e;
}

// A 44-digit key in which digits 7 to 20 are 11222333000181, the same number the distribution
// requests below use as their taxpayer. Tests that need a bad key work on a copy of it.
const QString kKey = QStringLiteral("35240511222333000181550010000000011123456782");

TEST(XmlTree, SlicesAreTheSourceTextAndStandAloneWithTheirNamespace)
{
    // The newline, the escaped ampersand and the attribute order are deliberate: a slice has to
    // return the source bytes, not a reserialised tree. The three children cover an inherited
    // default namespace, one declared again on the element itself, and a prefixed one.
    const QByteArray text = "<?xml version=\"1.0\"?><a xmlns=\"urn:a\" xmlns:p=\"urn:p\"><b Id=\"1\">\n <c>x &amp; y</c></b>"
                            "<d xmlns=\"urn:a\"/><p:e/></a>";
    const XmlTree tree = XmlTree::parse(text, Kind::MalformedAnswer);
    const XmlTree::Node* b = tree.root().child(QStringLiteral("b"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(tree.slice(*b), QByteArray("<b Id=\"1\">\n <c>x &amp; y</c></b>"));
    EXPECT_EQ(b->textAt(QStringLiteral("c")), QStringLiteral("x & y"));
    // The inherited default namespace is written in ahead of Id, while the unused prefix p is not
    // carried along. For d, which declares its own namespace, nothing may be added, since a second
    // xmlns would be a duplicate attribute; p:e gains just the declaration of p.
    EXPECT_EQ(tree.standaloneSlice(*b), QByteArray("<b xmlns=\"urn:a\" Id=\"1\">\n <c>x &amp; y</c></b>"));
    EXPECT_EQ(tree.standaloneSlice(*tree.root().child(QStringLiteral("d"))), QByteArray("<d xmlns=\"urn:a\"/>"));
    EXPECT_EQ(tree.standaloneSlice(*tree.root().child(QStringLiteral("e"))), QByteArray("<p:e xmlns:p=\"urn:p\"/>"));
    EXPECT_EQ(tree.root().descendant(QStringLiteral("c"))->ns, QStringLiteral("urn:a"));

    // A parse failure carries the kind the caller passed in, so the same parser can report a bad
    // answer or bad configuration. Unclosed markup and empty input both count as failures.
    EXPECT_EQ(kindOf([] { XmlTree::parse("<html><body>Erro 500", Kind::MalformedAnswer); }), Kind::MalformedAnswer);
    EXPECT_EQ(kindOf([] { XmlTree::parse("", Kind::Configuration); }), Kind::Configuration);
}

TEST(SoapEnvelope, RequestsAndAnswersFrameTheMessage)
{
    const QByteArray message = NfeMessages::statusRequest(TaxEnvironment::Homologation, 35);
    for (const EndpointTable::Endpoint& e :
         {endpoint(NfeService::Status, "NFeStatusServico4", "nfeStatusServicoNF"),
          endpoint(NfeService::Distribution, "NFeDistribuicaoDFe", "nfeDistDFeInteresse")}) {
        SCOPED_TRACE(qPrintable(e.soapOperation));
        const XmlTree request = XmlTree::parse(SoapEnvelope::wrap(e, message), Kind::MalformedAnswer);
        const XmlTree::Node* inside = SoapEnvelope::RequestMessage(request);
        ASSERT_NE(inside, nullptr);
        // The comparison is byte for byte: wrapping a message and cutting it out again must not
        // change it, not even in where its namespace is declared.
        EXPECT_EQ(request.standaloneSlice(*inside), message);
        EXPECT_TRUE(SoapEnvelope::contentType(e).contains("action=\"" + e.soapAction().toUtf8() + "\""));

        const SoapEnvelope::Answer answer = SoapEnvelope::Answer::parse(SoapEnvelope::wrapAnswer(e, message));
        // A request message stands in for the answer here, which works because Answer::parse
        // accepts whatever message the body holds. Checking that it is the expected one is left to
        // the NfeAnswers readers.
        EXPECT_EQ(answer.message().name, QStringLiteral("consStatServ"));
    }
    // Distribution has an extra element named after the SOAP method around nfeDadosMsg. The
    // namespace is declared on that outer element and nfeDadosMsg inherits it.
    EXPECT_TRUE(SoapEnvelope::wrap(endpoint(NfeService::Distribution, "NFeDistribuicaoDFe", "nfeDistDFeInteresse"), message)
                    .contains("<nfeDistDFeInteresse xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeDistribuicaoDFe\">"
                              "<nfeDadosMsg>"));
}

TEST(SoapEnvelope, FaultsAndForeignAnswersAreTypedErrors)
{
    const QByteArray fault = "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Body><s:Fault><s:Reason>"
                             "<s:Text>Servidor indisponível</s:Text></s:Reason></s:Fault></s:Body></s:Envelope>";
    try {
        SoapEnvelope::Answer::parse(fault);
        FAIL();
    } catch (const FiscalServiceError& e) {
        EXPECT_EQ(e.kind(), Kind::ServiceFault);
        EXPECT_TRUE(e.message().contains(QStringLiteral("Servidor indisponível")));
        // A fault does not prove that the service left the request unprocessed, so the error has
        // to report the outcome as unknown.
        EXPECT_TRUE(e.outcomeUnknown());
    }
    // Each body fails one step later than the one before: the XML does not parse, then it parses
    // but has no envelope, then the envelope is there but its body is empty.
    const struct {
        const char* name;
        QByteArray body;
    } cases[] = {
        {"not XML", "<html><body>502 Bad Gateway"},
        {"XML but not SOAP", "<retConsStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\"/>"},
        {"SOAP without a message", "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Body/></s:Envelope>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kindOf([&] { SoapEnvelope::Answer::parse(c.body); }), Kind::MalformedAnswer);
    }
}

TEST(NfeMessages, RequestsPassTheirSchemas)
{
    const TaxEnvironment h = TaxEnvironment::Homologation;
    // The NSU is given unpadded, as 17, and the builder has to widen it to the 15 digits checked
    // at the end of this test. The other two requests vary the taxpayer, with an 11-digit CPF in
    // place of a 14-digit CNPJ, and the state, which is 0 when querying by key.
    DistributionRequest after{DistributionRequest::Mode::AfterNsu, 35, QStringLiteral("11222333000181"), QStringLiteral("17")};
    DistributionRequest at{DistributionRequest::Mode::AtNsu, 35, QStringLiteral("52998224725"), QStringLiteral("17")};
    DistributionRequest byKey{DistributionRequest::Mode::ByKey, 0, QStringLiteral("11222333000181"), kKey};
    const struct {
        const char* name;
        QByteArray message;
        MessageSchema schema;
    } cases[] = {
        {"status", NfeMessages::statusRequest(h, 35), MessageSchema::Status},
        {"receipt", NfeMessages::receiptRequest(h, QStringLiteral("351000000000001")), MessageSchema::Receipt},
        {"protocol", NfeMessages::protocolQueryRequest(h, kKey), MessageSchema::ProtocolQuery},
        {"distribution after NSU", NfeMessages::distributionRequest(after, h), MessageSchema::Distribution},
        {"distribution at NSU, by CPF", NfeMessages::distributionRequest(at, h), MessageSchema::Distribution},
        {"distribution by key", NfeMessages::distributionRequest(byKey, h), MessageSchema::Distribution},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NO_THROW(ValidateMessage(c.message, c.schema));
    }
    EXPECT_TRUE(NfeMessages::distributionRequest(after, h).contains("<ultNSU>000000000000017</ultNSU>"));
}

TEST(NfeMessages, ASchemaFailureNamesTheField)
{
    try {
        // Keeping 43 of the 44 digits makes the key one digit too short for its schema type.
        ValidateMessage(NfeMessages::protocolQueryRequest(TaxEnvironment::Homologation, kKey.left(43)),
                        MessageSchema::ProtocolQuery);
        FAIL();
    } catch (const FiscalServiceError& e) {
        EXPECT_EQ(e.kind(), Kind::Schema);
        // Compared by its ending, so the field may be reported with a path in front of the element
        // name.
        EXPECT_TRUE(e.field().endsWith(QLatin1String("chNFe"))) << qPrintable(e.field());
        EXPECT_TRUE(e.message().contains(QLatin1String("chNFe"))) << qPrintable(e.message());
        // Validation works on the bytes alone, before any exchange with the service, so there is
        // no doubt about the outcome.
        EXPECT_FALSE(e.outcomeUnknown());
    }
}

TEST(NfeAnswers, ReadStatusesProtocolsAndUnknownCodes)
{
    const EndpointTable::Endpoint e = endpoint(NfeService::Authorisation, "NFeAutorizacao4", "nfeAutorizacaoLote");
    // There are two statuses at different levels: 104 for the batch and 143 for the protocol
    // inside it. The protNFe element has no namespace declaration of its own, so its stored XML
    // must gain one to stand alone.
    const QByteArray ret =
        "<retEnviNFe versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>2</tpAmb><verAplic>X</verAplic>"
        "<cStat>104</cStat><xMotivo>Lote processado</xMotivo><cUF>35</cUF><dhRecbto>2024-05-06T10:00:00-03:00</dhRecbto>"
        "<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>X</verAplic><chNFe>" +
        kKey.toUtf8() +
        "</chNFe><dhRecbto>2024-05-06T10:00:00-03:00</dhRecbto><nProt>135240000000001</nProt><digVal>abc=</digVal>"
        "<cStat>143</cStat><xMotivo>Regra nova</xMotivo></infProt></protNFe></retEnviNFe>";
    const AuthorisationResult r =
        NfeAnswers::authorisation(SoapEnvelope::Answer::parse(SoapEnvelope::wrapAnswer(e, ret)), StatusCodeTable::builtIn());
    EXPECT_EQ(r.batch.kind, StatusKind::BatchProcessed);
    ASSERT_EQ(r.protocols.size(), 1);
    const NfeProtocol& p = r.protocols.first();
    EXPECT_EQ(p.nProt, QStringLiteral("135240000000001"));
    EXPECT_EQ(p.status.cStat, 143);
    // A code the built-in table does not know is not an error: it reads as Unknown, and the number
    // and text from the service are kept for the caller.
    EXPECT_EQ(p.status.kind, StatusKind::Unknown);
    EXPECT_EQ(p.status.xMotivo, QStringLiteral("Regra nova"));
    EXPECT_TRUE(p.xml.startsWith("<protNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"));

    QByteArray noStatus = ret;
    // Removes the batch status but leaves the protocol's cStat of 143 in place. A reader that
    // searched all descendants would pick that one up and miss the error.
    noStatus.replace("<cStat>104</cStat>", "");
    EXPECT_EQ(kindOf([&] {
                  NfeAnswers::authorisation(SoapEnvelope::Answer::parse(SoapEnvelope::wrapAnswer(e, noStatus)),
                                            StatusCodeTable::builtIn());
              }),
              Kind::MalformedAnswer);
    // A well-formed answer handed to the wrong reader: the message is retEnviNFe, so the status
    // reader must refuse it although it contains a cStat.
    EXPECT_EQ(kindOf([&] {
                  NfeAnswers::status(SoapEnvelope::Answer::parse(SoapEnvelope::wrapAnswer(e, ret)),
                                     StatusCodeTable::builtIn());
              }),
              Kind::MalformedAnswer);
}

TEST(NfeAnswers, DocZipIsBase64OfGzip)
{
    const QByteArray xml = "<resNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><chNFe>" + kKey.toUtf8() + "</chNFe></resNFe>";
    EXPECT_EQ(NfeAnswers::UnpackDocZip(NfeAnswers::PackDocZip(xml)), xml);
    // gzip's own magic, as the national environment sends it.
    EXPECT_TRUE(QByteArray::fromBase64(NfeAnswers::PackDocZip(xml)).startsWith("\x1f\x8b"));
    // One input for each layer: text that is not base64, valid base64 of plain XML that is not
    // gzip, and a cut-off gzip stream. Twenty base64 characters still decode cleanly to 15 bytes,
    // which is past the 10-byte gzip header but ends inside the compressed data.
    for (const QByteArray& broken : {QByteArray("not base64 at all!"), QByteArray(xml.toBase64()),
                                     NfeAnswers::PackDocZip(xml).left(20)}) {
        EXPECT_EQ(kindOf([&] { NfeAnswers::UnpackDocZip(broken); }), Kind::MalformedAnswer);
    }
}

TEST(XmlBuilder, DatesCarryTheirOffset)
{
    EXPECT_EQ(FormatFiscalDateTime(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), QTimeZone(-3 * 3600))),
              QStringLiteral("2024-01-02T03:04:05-03:00"));
    // The offset is -16200 seconds, which must come out as -04:30. A negative offset that is not a
    // whole hour shows up mistakes in splitting hours from minutes, such as rounding down to -05.
    EXPECT_EQ(FormatFiscalDateTime(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), QTimeZone(-4 * 3600 - 1800))),
              QStringLiteral("2024-01-02T03:04:05-04:30"));
    // The byte order mark, the declaration and the line breaks around the root all go, leaving
    // bytes that can be placed inside another document.
    EXPECT_EQ(WithoutXmlDeclaration("\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<a/>\n"), QByteArray("<a/>"));
}

TEST(ProcAssembly, AProtocolMustBeAboutTheseBytes)
{
    // Holds the two values a protocol is matched against: the key, after the NFe prefix in Id, and
    // the DigestValue of the signature.
    const QByteArray nfe = "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe Id=\"NFe" + kKey.toUtf8() +
                           "\"/><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo><Reference>"
                           "<DigestValue>d1g=</DigestValue></Reference></SignedInfo></Signature></NFe>";
    NfeProtocol p;
    p.chNFe = kKey;
    p.digVal = QStringLiteral("d1g=");
    // The element is empty, so a match can rest only on the chNFe and digVal fields set above, not
    // on this XML.
    p.xml = "<protNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"/>";
    const QByteArray proc = ProcAssembly::nfeProc(nfe, p);
    // The signed note must appear in the result exactly as given, because rewriting its bytes
    // could invalidate the signature.
    EXPECT_TRUE(proc.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc versao=\"4.00\" "
                                "xmlns=\"http://www.portalfiscal.inf.br/nfe\">" + nfe));
    EXPECT_TRUE(proc.endsWith(p.xml + "</nfeProc>"));

    // Each copy differs from the accepted protocol in one value, so both checks are shown to work
    // on their own. Position 10 of the key is a 2, so writing 9 there does change it, and the
    // QString detaches first, leaving kKey and p untouched.
    NfeProtocol otherDigest = p;
    otherDigest.digVal = QStringLiteral("x=");
    NfeProtocol otherKey = p;
    otherKey.chNFe[10] = QLatin1Char('9');
    for (const NfeProtocol& wrong : {otherDigest, otherKey})
        EXPECT_EQ(kindOf([&] { ProcAssembly::nfeProc(nfe, wrong); }), Kind::ProtocolMismatch);
}

} // namespace
