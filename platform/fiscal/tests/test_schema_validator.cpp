// Validation against the official schemas carried as resources: a valid message
// passes, and each kind of break is reported on the field that caused it, in
// Portuguese.
#include "platform/fiscal/FiscalError.h"
#include "platform/fiscal/SchemaValidator.h"

#include <gtest/gtest.h>

namespace {

// Feeds small status queries and event stubs to SchemaValidator and compares what comes back with
// literal expectations. Status wraps a body in a correct consStatServ root, so a test that uses it
// varies the child elements alone. The tests go from picking a schema by content, to the list of
// failures validate returns, to the form that throws. They share no state and can run in any
// order.
QByteArray Status(const QByteArray& body)
{
    return "<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">" + body + "</consStatServ>";
}

// Event messages share a root, so the root alone can't settle the schema: envEvento with tpEvento
// 110111 must give the cancellation schema, and with 110110 the envCCe one. An unknown root gives
// an empty name, not an error.
TEST(SchemaValidatorTest, ChoosesTheSchemaByRootAndEventType)
{
    struct Case {
        QByteArray xml;
        QString schema;
    };
    const Case cases[] = {
        {"<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"/>", QStringLiteral("nfe_v4.00.xsd")},
        {"<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\"/>", QStringLiteral("procNFe_v4.00.xsd")},
        {"<inutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"/>", QStringLiteral("inutNFe_v4.00.xsd")},
        {"<envEvento><evento><infEvento><tpEvento>110111</tpEvento></infEvento></evento></envEvento>",
         QStringLiteral("envEventoCancNFe_v1.00.xsd")},
        {"<envEvento><evento><infEvento><tpEvento>110110</tpEvento></infEvento></evento></envEvento>",
         QStringLiteral("envCCe_v1.00.xsd")},
        {"<procEventoNFe><evento><infEvento><tpEvento>210240</tpEvento></infEvento></evento></procEventoNFe>",
         QStringLiteral("procConfRecebtoNFe_v1.00.xsd")},
        {"<html/>", QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SchemaValidator::schemaFor(c.xml), c.schema) << c.xml.constData();
    // No case above expects this file as an answer, so the list has to hold more than the schemas
    // chosen by root.
    EXPECT_TRUE(SchemaValidator::schemaFiles().contains(QStringLiteral("leiauteNFe_v4.00.xsd")));
}

TEST(SchemaValidatorTest, EachBreakNamesItsFieldInPortuguese)
{
    // The baseline: most bodies below differ from this one in a single respect, so their failure
    // can be laid to that change.
    EXPECT_TRUE(SchemaValidator::validate(Status("<tpAmb>2</tpAmb><cUF>35</cUF><xServ>STATUS</xServ>")).isEmpty());

    struct Case {
        const char* name;
        QByteArray xml;
        QString path;
        QString message;
    };
    // The path is where the break shows. A missing xServ is reported on its parent, having no
    // element of its own, while cUF placed first is itself the culprit because tpAmb was expected
    // there.
    const Case cases[] = {
        {"value outside the list", Status("<tpAmb>3</tpAmb><cUF>35</cUF><xServ>STATUS</xServ>"),
         QStringLiteral("/consStatServ/tpAmb"), QStringLiteral("Campo consStatServ/tpAmb: valor '3' não permitido")},
        {"missing field", Status("<tpAmb>2</tpAmb><cUF>35</cUF>"), QStringLiteral("/consStatServ"),
         QStringLiteral("Campo consStatServ: falta o campo xServ")},
        {"field out of order", Status("<cUF>35</cUF><tpAmb>2</tpAmb><xServ>STATUS</xServ>"),
         QStringLiteral("/consStatServ/cUF"),
         QStringLiteral("Campo consStatServ/cUF: campo fora de ordem ou não previsto; esperado: tpAmb")},
        {"missing attribute", "<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>2</tpAmb>"
                              "<cUF>35</cUF><xServ>STATUS</xServ></consStatServ>",
         QStringLiteral("/consStatServ"), QStringLiteral("Campo consStatServ: falta o atributo versao")},
        {"attribute value", "<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"3.10\"><tpAmb>2</tpAmb>"
                            "<cUF>35</cUF><xServ>STATUS</xServ></consStatServ>",
         QStringLiteral("/consStatServ/@versao"), QStringLiteral("Campo consStatServ/@versao: valor '3.10' fora do formato exigido")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto failures = SchemaValidator::validate(c.xml);
        // Guards the first() calls below, which need a non-empty list. Being an ASSERT, it ends
        // the whole test, so the later cases don't run.
        ASSERT_FALSE(failures.isEmpty());
        EXPECT_EQ(failures.first().path, c.path);
        EXPECT_EQ(failures.first().message, c.message) << failures.first().detail.toStdString();
    }
}

TEST(SchemaValidatorTest, ThrowingFormCarriesTheFirstFailureAndTheCount)
{
    try {
        // Both tpAmb 9 and cUF 99 are refused values. The message names the first and counts the
        // rest, so two failures read as "e mais 1".
        SchemaValidator::validateOrThrow(Status("<tpAmb>9</tpAmb><cUF>99</cUF><xServ>STATUS</xServ>"));
        ADD_FAILURE() << "valid";
    } catch (const FiscalError& e) {
        EXPECT_EQ(e.kind(), FiscalErrorKind::SchemaInvalid);
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Falha na validação dos dados: Campo consStatServ/tpAmb")));
        EXPECT_TRUE(e.message().endsWith(QStringLiteral("(e mais 1 falha(s))"))) << e.message().toStdString();
        EXPECT_EQ(e.field(), QStringLiteral("/consStatServ/tpAmb"));
    }
    try {
        // The XML is well formed, so the refusal has to come from the schema name, a path that
        // must not be followed.
        SchemaValidator::validate("<a/>", QStringLiteral("../../etc/passwd"));
        ADD_FAILURE() << "loaded";
    } catch (const FiscalError& e) {
        EXPECT_EQ(e.kind(), FiscalErrorKind::SchemaUnavailable);
    }
    EXPECT_THROW(SchemaValidator::validate("<consStatServ", QStringLiteral("consStatServ_v4.00.xsd")), FiscalError);
}

} // namespace
