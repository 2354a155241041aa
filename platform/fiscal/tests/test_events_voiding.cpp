// Events (correction letter, cancellation, manifestation) and number voiding:
// written, signed and wrapped as sent, they validate against their schemas and
// verify with xmlsec1; the authority's records read back with their answer.
#include "platform/fiscal/AccessKey.h"
#include "platform/fiscal/FiscalError.h"
#include "platform/fiscal/NfeEvent.h"
#include "platform/fiscal/NfeVoiding.h"
#include "platform/fiscal/SchemaValidator.h"
#include "platform/fiscal/XmlSigner.h"
#include "platform/fiscal/testsupport/TestSigner.h"
#include "platform/fiscal/tests/ToolRun.h"
#include "platform/testsupport/TestEnv.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kKey = QStringLiteral("35240311222333000181550010000000011123456785");

class EventsVoidingTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        signing = std::make_unique<TestSigner>(TestEnv::newDir(QStringLiteral("events")));
        dir = signing->dir;
    }
    static void TearDownTestSuite() { signing.reset(); }

    static NfeEvent event(const char* type)
    {
        NfeEvent e;
        e.cOrgao = QStringLiteral("35");
        e.CNPJ = QStringLiteral("11222333000181");
        e.chNFe = kKey;
        e.dhEvento = QDateTime(QDate(2024, 3, 16), QTime(9, 0), QTimeZone(-3 * 3600));
        e.tpEvento = QString::fromLatin1(type);
        return e;
    }

    static QString dir;
    static std::unique_ptr<TestSigner> signing;
};

QString EventsVoidingTest::dir;
std::unique_ptr<TestSigner> EventsVoidingTest::signing;

TEST_F(EventsVoidingTest, EachEventKindValidatesInItsEnvelopeAndVerifies)
{
    NfeEvent cce = event(NfeEvent::CorrectionLetter);
    cce.nSeqEvento = 3;
    cce.xCorrecao = QStringLiteral("Campo(s) com irregularidade(s): PESO - Retificações ( Correções ): 12,5 KG");
    NfeEvent cancel = event(NfeEvent::Cancellation);
    cancel.nProt = QStringLiteral("135240000123456");
    cancel.xJust = QStringLiteral("CLIENTE DESISTIU DA COMPRA");
    NfeEvent confirm = event(NfeEvent::Confirmation);
    confirm.cOrgao = QStringLiteral("91");
    NfeEvent notDone = event(NfeEvent::NotPerformed);
    notDone.cOrgao = QStringLiteral("91");
    notDone.xJust = QStringLiteral("MERCADORIA NAO RECEBIDA NO PRAZO");

    XmlSigner signer(signing->certificate);
    for (const NfeEvent& e : {cce, cancel, confirm, notDone}) {
        SCOPED_TRACE(e.tpEvento.toStdString());
        const QByteArray signedXml = signer.sign(e.toXml(), QStringLiteral("infEvento"));
        const QByteArray sent = NfeEvent::envelope(7, {signedXml});
        EXPECT_TRUE(sent.contains(signedXml));
        const auto failures = SchemaValidator::validate(sent);
        for (const auto& f : failures)
            ADD_FAILURE() << f.message.toStdString() << " | " << f.detail.toStdString();
        const QString file = WriteTemp(dir, e.tpEvento + QStringLiteral(".xml"), signedXml);
        EXPECT_TRUE(XmlsecVerify(file, signing->pki.caCertPath(), QStringLiteral("infEvento")).ok());
        const NfeEvent read = NfeEvent::fromXml(sent);
        EXPECT_EQ(read.tpEvento, e.tpEvento);
        EXPECT_EQ(read.nSeqEvento, e.nSeqEvento);
        EXPECT_EQ(read.xJust, e.xJust);
        EXPECT_EQ(read.xCorrecao, e.xCorrecao);
    }
    EXPECT_EQ(cce.id(), QStringLiteral("ID110110") + kKey + QStringLiteral("03"));
}

TEST_F(EventsVoidingTest, AuthorityRecordsReadBackWithTheAnswer)
{
    NfeEvent cancel = event(NfeEvent::Cancellation);
    cancel.nProt = QStringLiteral("135240000123456");
    cancel.xJust = QStringLiteral("CLIENTE DESISTIU DA COMPRA");
    const QByteArray signedXml = XmlSigner(signing->certificate).sign(cancel.toXml());
    const QByteArray proc =
        "<procEventoNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\">" + signedXml +
        "<retEvento versao=\"1.00\"><infEvento><tpAmb>2</tpAmb><verAplic>SP_EVENTOS_PL_100</verAplic><cOrgao>35</cOrgao>"
        "<cStat>135</cStat><xMotivo>Evento registrado e vinculado a NF-e</xMotivo><chNFe>" + kKey.toLatin1() +
        "</chNFe><tpEvento>110111</tpEvento><xEvento>Cancelamento registrado</xEvento><nSeqEvento>1</nSeqEvento>"
        "<dhRegEvento>2024-03-16T09:00:05-03:00</dhRegEvento><nProt>135240000999999</nProt></infEvento></retEvento>"
        "</procEventoNFe>";
    EXPECT_TRUE(SchemaValidator::validate(proc).isEmpty());
    const NfeEvent read = NfeEvent::fromXml(proc);
    EXPECT_EQ(read.result.cStat, QStringLiteral("135"));
    EXPECT_EQ(read.result.nProt, QStringLiteral("135240000999999"));
    EXPECT_EQ(read.nProt, QStringLiteral("135240000123456"));

    NfeEvent wrong = event("110999");
    EXPECT_THROW(wrong.toXml(), FiscalError);
    NfeEvent badKey = event(NfeEvent::Awareness);
    badKey.chNFe = kKey.left(43) + QLatin1Char('9');
    EXPECT_THROW(badKey.toXml(), FiscalError);
}

TEST_F(EventsVoidingTest, VoidingValidatesVerifiesAndReadsItsAnswer)
{
    NfeVoiding v;
    v.cUF = 35;
    v.ano = 2024;
    v.CNPJ = QStringLiteral("11222333000181");
    v.serie = 1;
    v.nNFIni = 10;
    v.nNFFin = 12;
    v.xJust = QStringLiteral("NUMERACAO DE NOTA INEXISTENTE");
    EXPECT_EQ(v.id(), QStringLiteral("ID35241122233300018155001000000010000000012"));
    const QByteArray signedXml = XmlSigner(signing->certificate).sign(v.toXml());
    EXPECT_TRUE(SchemaValidator::validate(signedXml).isEmpty());
    const QString file = WriteTemp(dir, QStringLiteral("inut.xml"), signedXml);
    EXPECT_TRUE(XmlsecVerify(file, signing->pki.caCertPath(), QStringLiteral("infInut")).ok());

    const QByteArray proc = "<ProcInutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">" + signedXml +
        "<retInutNFe versao=\"4.00\"><infInut><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><cStat>102</cStat>"
        "<xMotivo>Inutilizacao de numero homologado</xMotivo><cUF>35</cUF><ano>24</ano><CNPJ>11222333000181</CNPJ>"
        "<mod>55</mod><serie>1</serie><nNFIni>10</nNFIni><nNFFin>12</nNFFin><dhRecbto>2024-03-16T09:00:05-03:00"
        "</dhRecbto><nProt>135240000888888</nProt></infInut></retInutNFe></ProcInutNFe>";
    EXPECT_TRUE(SchemaValidator::validate(proc).isEmpty());
    const NfeVoiding read = NfeVoiding::fromXml(proc);
    EXPECT_EQ(read.nNFIni, 10);
    EXPECT_EQ(read.nNFFin, 12);
    EXPECT_EQ(read.result.cStat, QStringLiteral("102"));
    EXPECT_EQ(read.result.nProt, QStringLiteral("135240000888888"));

    v.nNFFin = 9;
    EXPECT_THROW(v.toXml(), FiscalError);
}

} // namespace
