// The MDF-e written to XML: every document and event validates against the
// official schemas (here and with xmllint, the modal and the event details against
// their own), signs and verifies with xmlsec1, reads back to the same bytes, has a
// key whose check digit an independent count confirms, and names what it refuses.
#include "platform/fiscal/FiscalError.h"
#include "platform/fiscal/MdfeDocument.h"
#include "platform/fiscal/MdfeEvent.h"
#include "platform/fiscal/SchemaValidator.h"
#include "platform/fiscal/XmlSigner.h"
#include "platform/fiscal/testsupport/TestDocuments.h"
#include "platform/fiscal/testsupport/TestSigner.h"
#include "platform/fiscal/tests/ToolRun.h"
#include "platform/testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The manual's check digit: the 43 digits weighted 2 to 9 from the right, the sum
// divided by 11; a remainder of 0 or 1 gives 0, any other 11 minus it.
int ManualCheckDigit(const QString& digits43)
{
    int sum = 0;
    int weight = 2;
    for (int i = digits43.size() - 1; i >= 0; --i) {
        sum += digits43.at(i).digitValue() * weight;
        weight = weight == 9 ? 2 : weight + 1;
    }
    const int remainder = sum % 11;
    return remainder < 2 ? 0 : 11 - remainder;
}

class MdfeDocumentTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        signing = std::make_unique<TestSigner>(TestEnv::newDir(QStringLiteral("mdfe-documents")));
        dir = signing->dir;
        // The MDF-e schemas as the layer carries them, for xmllint.
        schemaDir = dir + QStringLiteral("/mdfe");
        QDir().mkpath(schemaDir);
        for (const QString& f : QDir(QStringLiteral(":/fiscal/schemas/mdfe")).entryList(QDir::Files))
            QFile::copy(QStringLiteral(":/fiscal/schemas/mdfe/") + f, schemaDir + QLatin1Char('/') + f);
    }
    static void TearDownTestSuite() { signing.reset(); }

    // xmllint's verdict on a whole document, or on one element of it (the modal,
    // an event's detail) taken out with its namespace declared.
    static void expectLint(const QByteArray& xml, const QString& name, const QString& schema,
                           const QByteArray& element = QByteArray())
    {
        QByteArray part = xml;
        if (!element.isEmpty()) {
            const qsizetype begin = xml.indexOf("<" + element + ">");
            const qsizetype end = xml.indexOf("</" + element + ">");
            ASSERT_GE(begin, 0) << element.constData();
            part = "<" + element + " xmlns=\"http://www.portalfiscal.inf.br/mdfe\">" +
                   xml.mid(begin + element.size() + 2, end - begin - element.size() - 2) + "</" + element + ">";
        }
        const QString file = WriteTemp(dir, name + QStringLiteral(".xml"), part);
        const ToolResult lint = RunTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--schema"),
                                                                    schemaDir + QLatin1Char('/') + schema, file});
        EXPECT_TRUE(lint.ok()) << name.toStdString() << ": " << lint.err.toStdString();
    }

    static void expectValid(const QByteArray& xml, const QString& name)
    {
        for (const auto& f : SchemaValidator::validate(xml))
            ADD_FAILURE() << name.toStdString() << ": " << f.path.toStdString() << " " << f.message.toStdString();
    }

    static void expectXmlsecVerifies(const QByteArray& xml, const QString& name, const char* element)
    {
        const QString file = WriteTemp(dir, name + QStringLiteral("-signed.xml"), xml);
        const ToolResult r = RunTool(QStringLiteral("xmlsec1"),
                                     {QStringLiteral("--verify"), QStringLiteral("--trusted-pem"), signing->pki.caCertPath(),
                                      QStringLiteral("--id-attr:Id"),
                                      QStringLiteral("http://www.portalfiscal.inf.br/mdfe:") + QLatin1String(element), file});
        EXPECT_TRUE(r.ok()) << name.toStdString() << ": " << r.err.toStdString();
    }

    static MdfeEvent event(const char* type)
    {
        MdfeEvent e;
        e.cOrgao = QStringLiteral("35");
        e.CNPJ = QStringLiteral("11222333000181");
        e.chMDFe = TestDocuments::mdfe().key().digits();
        e.dhEvento = QDateTime::currentDateTime();
        e.tpEvento = QString::fromLatin1(type);
        e.nSeqEvento = 2;
        e.nProt = QStringLiteral("943260000000001");
        e.xJust = QStringLiteral("Carga desistida pelo cliente");
        e.dtEnc = QDate::currentDate();
        e.cUF = QStringLiteral("42");
        e.cMun = QStringLiteral("4205407");
        e.driverName = QStringLiteral("PEDRO INCLUÍDO");
        e.driverCpf = QStringLiteral("52998224725");
        return e;
    }

    static QString dir;
    static QString schemaDir;
    static std::unique_ptr<TestSigner> signing;
};

QString MdfeDocumentTest::dir;
QString MdfeDocumentTest::schemaDir;
std::unique_ptr<TestSigner> MdfeDocumentTest::signing;

TEST_F(MdfeDocumentTest, SignedManifestValidatesVerifiesAndCarriesItsKey)
{
    const MdfeDocument doc = TestDocuments::mdfe(3);
    const QByteArray xml = doc.toXml();
    EXPECT_FALSE(xml.contains('\n'));
    EXPECT_TRUE(xml.startsWith("<MDFe xmlns=\"http://www.portalfiscal.inf.br/mdfe\"><infMDFe versao=\"3.00\" Id=\"MDFe"));
    // Two cities: the first with the first and third NF-e, each with its unit and seal.
    EXPECT_EQ(xml.count("<infMunDescarga>"), 2);
    EXPECT_EQ(xml.count("<infNFe>"), 3);
    EXPECT_TRUE(xml.contains("<cMunDescarga>4205407</cMunDescarga><xMunDescarga>FLORIANÓPOLIS</xMunDescarga><infNFe><chNFe>" +
                             doc.unloading.at(0).nfes.at(0).chNFe.toLatin1() +
                             "</chNFe><infUnidTransp><tpUnidTransp>1</tpUnidTransp><idUnidTransp>ABC1D23</idUnidTransp>"
                             "<lacUnidTransp><nLacre>L1</nLacre></lacUnidTransp></infUnidTransp></infNFe><infNFe>"));
    EXPECT_TRUE(xml.contains("<infCIOT><CIOT>123456789012</CIOT><CNPJ>11222333000181</CNPJ></infCIOT>"));
    EXPECT_TRUE(xml.contains("<tot><qNFe>3</qNFe><vCarga>3703.71</vCarga><cUnid>01</cUnid><qCarga>4500.7500</qCarga></tot>"));
    EXPECT_TRUE(xml.contains("COMERCIAL TIVRA &amp; FILHOS LTDA"));
    EXPECT_TRUE(xml.contains("<infMDFeSupl><qrCodMDFe>https://dfe-portal.svrs.rs.gov.br/mdfe/qrCode?chMDFe=" +
                             doc.key().digits().toLatin1() + "&amp;tpAmb=2</qrCodMDFe></infMDFeSupl>"));

    // The key: model 58, cMDF apart from the number, the digit the manual gives.
    const QString key = doc.key().digits();
    EXPECT_EQ(key.mid(20, 2), QStringLiteral("58"));
    EXPECT_EQ(key.mid(25, 9), QStringLiteral("000000001"));
    EXPECT_EQ(key.mid(35, 8), doc.ide.code);
    EXPECT_NE(doc.ide.code.toLongLong(), doc.ide.number);
    EXPECT_EQ(key.right(1).toInt(), ManualCheckDigit(key.left(43)));
    EXPECT_TRUE(xml.contains("<cDV>" + key.right(1).toLatin1() + "</cDV>"));

    const QByteArray signedXml = XmlSigner(signing->certificate).sign(xml, QStringLiteral("infMDFe"));
    EXPECT_TRUE(signedXml.startsWith(xml.left(xml.indexOf("</MDFe>")))) << "the signed bytes are the written ones";
    EXPECT_EQ(XmlSigner(signing->certificate).sign(xml), signedXml) << "infMDFe is found without being named";
    expectValid(signedXml, QStringLiteral("mdfe"));
    expectLint(signedXml, QStringLiteral("mdfe"), QStringLiteral("mdfe_v3.00.xsd"));
    expectLint(signedXml, QStringLiteral("mdfe-rodo"), QStringLiteral("mdfeModalRodoviario_v3.00.xsd"), "rodo");
    expectXmlsecVerifies(signedXml, QStringLiteral("mdfe"), "infMDFe");

    // The command-line tool signing the same bytes gives the same digest and value.
    QString templ = QString::fromUtf8(signedXml);
    for (const char* element : {"DigestValue", "SignatureValue", "X509Certificate"})
        templ.replace(QRegularExpression(QStringLiteral("<%1>[^<]*</%1>").arg(QLatin1String(element))),
                      QStringLiteral("<%1></%1>").arg(QLatin1String(element)));
    const QString in = WriteTemp(dir, QStringLiteral("mdfe-template.xml"), templ.toUtf8());
    const QString out = dir + QStringLiteral("/mdfe-tool-signed.xml");
    const ToolResult tool = RunTool(QStringLiteral("xmlsec1"),
                                    {QStringLiteral("--sign"), QStringLiteral("--pkcs12"), signing->pfxPath,
                                     QStringLiteral("--pwd"), QStringLiteral("1234"), QStringLiteral("--id-attr:Id"),
                                     QStringLiteral("http://www.portalfiscal.inf.br/mdfe:infMDFe"),
                                     QStringLiteral("--output"), out, in});
    ASSERT_TRUE(tool.ok()) << tool.err.toStdString();
    QFile toolFile(out);
    ASSERT_TRUE(toolFile.open(QIODevice::ReadOnly));
    const QString toolSigned = QString::fromUtf8(toolFile.readAll()).remove(QLatin1Char('\n'));
    for (const char* element : {"DigestValue", "SignatureValue"}) {
        const QRegularExpression value(QStringLiteral("<%1>([^<]*)</%1>").arg(QLatin1String(element)));
        const QString ours = value.match(QString::fromUtf8(signedXml)).captured(1);
        EXPECT_FALSE(ours.isEmpty()) << element;
        EXPECT_EQ(value.match(toolSigned).captured(1), ours) << element;
    }
}

TEST_F(MdfeDocumentTest, ManifestReadsBackToTheSameBytes)
{
    const MdfeDocument doc = TestDocuments::mdfe(4, QStringLiteral("11222333000181"), 77);
    const QByteArray signedXml = XmlSigner(signing->certificate).sign(doc.toXml());
    const MdfeDocument back = MdfeDocument::fromXml(signedXml);
    EXPECT_EQ(back.key().digits(), doc.key().digits());
    EXPECT_EQ(back.road.drivers.size(), 2);
    EXPECT_EQ(back.road.owner.xNome, QStringLiteral("JOSÉ PROPRIETÁRIO"));
    EXPECT_EQ(back.unloading.at(1).nfes.at(1).seal, QStringLiteral("L4"));
    EXPECT_EQ(back.tot.qCarga, doc.tot.qCarga);
    EXPECT_EQ(back.toXml(), doc.toXml());

    // A key that its fields do not make is refused on reading.
    QByteArray forged = doc.toXml();
    forged.replace("<nMDF>77</nMDF>", "<nMDF>78</nMDF>");
    try {
        MdfeDocument::fromXml(forged);
        ADD_FAILURE() << "a forged key was read";
    } catch (const FiscalError& e) {
        EXPECT_EQ(e.kind(), FiscalErrorKind::AccessKeyInvalid);
    }
}

TEST_F(MdfeDocumentTest, RefusesWhatTheLayoutDemandsNamingTheField)
{
    const struct {
        const char* what;
        std::function<void(MdfeDocument&)> change;
        const char* field;
    } cases[] = {
        {"no driver", [](MdfeDocument& d) { d.road.drivers.clear(); }, "veicTracao/condutor"},
        {"no NF-e", [](MdfeDocument& d) { d.unloading.clear(); }, "infDoc/infMunDescarga"},
        {"wrong check digit",
         [](MdfeDocument& d) {
             QString& k = d.unloading[0].nfes[0].chNFe;
             k[43] = QLatin1Char(k.at(43) == QLatin1Char('0') ? '1' : '0');
         },
         "infNFe/chNFe"},
        {"same NF-e twice", [](MdfeDocument& d) { d.unloading[1].nfes << d.unloading[0].nfes.at(0); }, "infNFe/chNFe"},
        {"city without IBGE code", [](MdfeDocument& d) { d.unloading[1].cMunDescarga.clear(); }, "infMunDescarga/cMunDescarga"},
        {"vehicle without plate", [](MdfeDocument& d) { d.road.placa.clear(); }, "veicTracao/placa"},
        {"CIOT over 12", [](MdfeDocument& d) { d.road.CIOT = QStringLiteral("1234567890123"); }, "infCIOT/CIOT"},
        {"weight zero", [](MdfeDocument& d) { d.tot.qCarga = Money(); }, "tot/qCarga"},
        {"code equal to the number", [](MdfeDocument& d) { d.ide.code = QStringLiteral("00000001"); }, "ide/cMDF"},
        {"no predominant product", [](MdfeDocument& d) { d.hasProduct = false; }, "prodPred/xProd"},
        {"one NF-e without the places' CEP",
         [](MdfeDocument& d) {
             d.unloading.resize(1);
             d.unloading[0].nfes.resize(1);
             d.product.unloadingCep.clear();
         },
         "infLotacao/CEP"},
        {"no QR code address", [](MdfeDocument& d) { d.qrCodeBase.clear(); }, "infMDFeSupl/qrCodMDFe"},
        {"contingency without the key's signature", [](MdfeDocument& d) { d.ide.tpEmis = 2; }, "infMDFeSupl/qrCodMDFe"},
        {"an NF-e contingency code", [](MdfeDocument& d) { d.ide.tpEmis = 6; }, "ide/tpEmis"},
    };
    for (const auto& c : cases) {
        MdfeDocument d = TestDocuments::mdfe(3);
        c.change(d);
        try {
            d.toXml();
            ADD_FAILURE() << c.what << ": written";
        } catch (const FiscalError& e) {
            EXPECT_EQ(e.kind(), FiscalErrorKind::DocumentInvalid) << c.what;
            EXPECT_EQ(e.field(), QLatin1String(c.field)) << c.what << ": " << e.message().toStdString();
        }
    }
}

TEST_F(MdfeDocumentTest, EmissionSettingGivesOnlyTheLayoutsCodes)
{
    const struct {
        const char* setting;
        int tpEmis; // 0: refused
    } cases[] = {
        {"NORMAL", 1}, {"CONTINGÊNCIA", 2}, {"SVCAN", 0}, {"DPEC", 0}, {"FSDA", 0}, {"", 0},
    };
    for (const auto& c : cases) {
        try {
            EXPECT_EQ(MdfeDocument::emissionTypeFromSetting(QString::fromUtf8(c.setting)), c.tpEmis) << c.setting;
        } catch (const FiscalError& e) {
            EXPECT_EQ(c.tpEmis, 0) << c.setting;
            EXPECT_EQ(e.field(), QStringLiteral("COP_MFEMODEEMISSION"));
            EXPECT_TRUE(e.message().contains(QStringLiteral("Forma de Emissão MDF-e"))) << e.message().toStdString();
        }
    }

    // A contingency manifest carries the key signed by the issuer in its QR code.
    MdfeDocument d = TestDocuments::mdfe(2);
    d.ide.tpEmis = 2;
    d.qrSignature = MdfeDocument::qrSignatureOf(d.key().digits(), signing->certificate);
    const QByteArray signedXml = XmlSigner(signing->certificate).sign(d.toXml());
    EXPECT_TRUE(signedXml.contains("&amp;sign=" + d.qrSignature.toLatin1().left(20)));
    EXPECT_EQ(d.key().emissionType(), 2);
    expectValid(signedXml, QStringLiteral("mdfe-contingency"));
}

TEST_F(MdfeDocumentTest, ModalFailuresAreNamedWhereTheyStand)
{
    QByteArray xml = XmlSigner(signing->certificate).sign(TestDocuments::mdfe(2).toXml());
    xml.replace("<tpRod>03</tpRod>", "<tpRod>09</tpRod>");
    const auto failures = SchemaValidator::validate(xml);
    ASSERT_FALSE(failures.isEmpty());
    EXPECT_EQ(failures.first().path, QStringLiteral("/MDFe/infMDFe/infModal/rodo/veicTracao/tpRod"));
    EXPECT_TRUE(failures.first().message.contains(QStringLiteral("'09'"))) << failures.first().message.toStdString();
}

TEST_F(MdfeDocumentTest, EventsValidateVerifyAndReadBack)
{
    const struct {
        const char* type;
        QByteArray detail;
        const char* schema;
    } cases[] = {
        {MdfeEvent::Cancellation, "evCancMDFe", "evCancMDFe_v3.00.xsd"},
        {MdfeEvent::Closing, "evEncMDFe", "evEncMDFe_v3.00.xsd"},
        {MdfeEvent::DriverInclusion, "evIncCondutorMDFe", "evIncCondutorMDFe_v3.00.xsd"},
    };
    for (const auto& c : cases) {
        const MdfeEvent e = event(c.type);
        const QByteArray signedXml = XmlSigner(signing->certificate).sign(e.toXml(), QStringLiteral("infEvento"));
        const QString name = QStringLiteral("event-") + QLatin1String(c.type);
        EXPECT_TRUE(signedXml.contains("Id=\"ID" + QByteArray(c.type) + e.chMDFe.toLatin1() + "002\""));
        expectValid(signedXml, name);
        expectLint(signedXml, name, QStringLiteral("eventoMDFe_v3.00.xsd"));
        expectLint(signedXml, name + QStringLiteral("-det"), QString::fromLatin1(c.schema), c.detail);
        expectXmlsecVerifies(signedXml, name, "infEvento");
        const MdfeEvent back = MdfeEvent::fromXml(signedXml);
        EXPECT_EQ(back.tpEvento, e.tpEvento);
        EXPECT_EQ(back.nSeqEvento, 2);
    }
    EXPECT_EQ(MdfeEvent::fromXml(XmlSigner(signing->certificate).sign(event(MdfeEvent::Closing).toXml())).cMun,
              QStringLiteral("4205407"));
    EXPECT_EQ(MdfeEvent::fromXml(event(MdfeEvent::DriverInclusion).toXml()).driverCpf, QStringLiteral("52998224725"));

    const struct {
        const char* what;
        std::function<void(MdfeEvent&)> change;
        const char* field;
    } refusals[] = {
        {"reason under 15", [](MdfeEvent& e) { e.xJust = QStringLiteral("curta demais"); }, "detEvento/xJust"},
        {"closing without city", [](MdfeEvent& e) { e.tpEvento = QString::fromLatin1(MdfeEvent::Closing); e.cMun.clear(); },
         "detEvento/cMun"},
        {"an NF-e key", [](MdfeEvent& e) { e.chMDFe = TestDocuments::nfeKey(e.CNPJ, 5); }, "chMDFe"},
        {"no protocol", [](MdfeEvent& e) { e.nProt.clear(); }, "detEvento/nProt"},
        {"unknown type", [](MdfeEvent& e) { e.tpEvento = QStringLiteral("110110"); }, "tpEvento"},
    };
    for (const auto& r : refusals) {
        MdfeEvent e = event(MdfeEvent::Cancellation);
        r.change(e);
        try {
            e.toXml();
            ADD_FAILURE() << r.what << ": written";
        } catch (const FiscalError& err) {
            EXPECT_EQ(err.field(), QLatin1String(r.field)) << r.what;
        }
    }
}

} // namespace
