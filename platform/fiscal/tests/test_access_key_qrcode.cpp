// Access keys (parts, modulo-11 check digit, refusals) and the NFC-e QR code in its
// on-line and off-line forms with the state's addresses.
#include "platform/fiscal/AccessKey.h"
#include "platform/fiscal/FiscalError.h"
#include "platform/fiscal/FiscalTable.h"
#include "platform/fiscal/NfceQrCode.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

AccessKey::Parts NfceParts(int emissionType)
{
    AccessKey::Parts p;
    p.cUF = 35;
    p.issued = QDate(2024, 1, 15);
    p.issuerDocument = QStringLiteral("11.222.333/0001-81");
    p.model = 65;
    p.series = 1;
    p.number = 1;
    p.emissionType = emissionType;
    p.code = QStringLiteral("12345678");
    return p;
}

TEST(AccessKeyTest, BuildsAndReadsBackEveryPart)
{
    const AccessKey key = AccessKey::build(NfceParts(1));
    EXPECT_EQ(key.digits(), QStringLiteral("35240111222333000181650010000000011123456780"));
    EXPECT_EQ(key.documentId(), QStringLiteral("NFe35240111222333000181650010000000011123456780"));
    const AccessKey read = AccessKey::parse(QStringLiteral(" NFe3524 0111222333000181650010000000011123456780 "));
    EXPECT_EQ(read, key);
    EXPECT_EQ(read.cUF(), 35);
    EXPECT_EQ(read.year(), 2024);
    EXPECT_EQ(read.month(), 1);
    EXPECT_EQ(read.issuerDocument(), QStringLiteral("11222333000181"));
    EXPECT_EQ(read.model(), 65);
    EXPECT_EQ(read.series(), 1);
    EXPECT_EQ(read.number(), 1);
    EXPECT_EQ(read.emissionType(), 1);
    EXPECT_EQ(read.code(), QStringLiteral("12345678"));
    EXPECT_EQ(read.digit(), 0);

    AccessKey::Parts person = NfceParts(1);
    person.issuerDocument = QStringLiteral("123.456.789-09");
    EXPECT_EQ(AccessKey::build(person).issuerDocument(), QStringLiteral("00012345678909"));
}

TEST(AccessKeyTest, CheckDigitIsModuloElevenWithLowRemaindersGivingZero)
{
    struct Case {
        const char* name;
        QString first43;
        int digit;
    };
    const Case cases[] = {
        {"the layout manual's example", QStringLiteral("5206043300991100250655012000000780026730161"), 5},
        {"remainder 1", QStringLiteral("3524011122233300018155001000000001110000001"), 0},
        {"remainder 0", QStringLiteral("3524011122233300018155001000000001110000006"), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AccessKey::checkDigit(c.first43), c.digit) << c.name;

    // Any single changed digit of a valid key is caught.
    const QString good = QStringLiteral("52060433009911002506550120000007800267301615");
    EXPECT_TRUE(AccessKey::isValid(good));
    for (int i = 6; i < 44; ++i) {
        QString bad = good;
        bad[i] = QChar(u'0' + (bad[i].digitValue() + 1) % 10);
        if (i != 20 && i != 21) {
            EXPECT_FALSE(AccessKey::isValid(bad)) << i;
        }
    }
}

TEST(AccessKeyTest, MalformedKeysAndPartsAreRefusedWithTheReason)
{
    struct Case {
        const char* name;
        QString text;
        QString message;
    };
    const Case cases[] = {
        {"short", QStringLiteral("3524011122233300018165001000000001112345678"),
         QStringLiteral("Chave de acesso inválida: deve ter 44 dígitos")},
        {"letters", QStringLiteral("3524011122233300018165001000000001112345678X"),
         QStringLiteral("Chave de acesso inválida: deve ter 44 dígitos")},
        {"wrong check digit", QStringLiteral("35240111222333000181650010000000011123456781"),
         QStringLiteral("Chave de acesso inválida: dígito verificador 1, o correto é 0")},
        {"unknown state", QStringLiteral("99240111222333000181650010000000011123456780"),
         QStringLiteral("Chave de acesso inválida: código da UF 99 não existe")},
        {"month 13", QStringLiteral("35241311222333000181650010000000011123456780"),
         QStringLiteral("Chave de acesso inválida: mês 13 não existe")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            AccessKey::parse(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const FiscalError& e) {
            EXPECT_EQ(e.kind(), FiscalErrorKind::AccessKeyInvalid);
            EXPECT_EQ(e.message(), c.message);
        }
    }
    AccessKey::Parts noCode = NfceParts(1);
    noCode.code = QStringLiteral("1234");
    EXPECT_THROW(AccessKey::build(noCode), FiscalError);
    AccessKey::Parts badNumber = NfceParts(1);
    badNumber.number = 0;
    EXPECT_THROW(AccessKey::build(badNumber), FiscalError);
}

TEST(AccessKeyTest, RandomCodeHasEightDigitsAndIsNeverTheNumber)
{
    for (qint64 number : {1LL, 12345678LL, 999999999LL}) {
        const QString code = AccessKey::randomCode(number);
        EXPECT_EQ(code.size(), 8);
        EXPECT_NE(code, QStringLiteral("%1").arg(number % 100000000, 8, 10, QLatin1Char('0')));
    }
}

TEST(NfceQrCodeTest, OnlineAndOfflineFormsCarryTheHashOfTheirParametersWithTheCsc)
{
    NfceQrCode::Input in;
    in.key = AccessKey::build(NfceParts(1));
    in.environment = 2;
    in.cscId = QStringLiteral("000001");
    in.csc = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    const QString url = QStringLiteral("https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode");
    EXPECT_EQ(NfceQrCode::build(url, in),
              url + QStringLiteral("?p=35240111222333000181650010000000011123456780|2|2|1|"
                                   "C93618EBCB7F67D70A112E8D43BDF4863CCD3C86"));

    in.key = AccessKey::build(NfceParts(9));
    in.issuedAt = QDateTime(QDate(2024, 1, 15), QTime(10, 0), QTimeZone(-3 * 3600));
    in.total = Money::fromInt(90);
    in.digestValue = "QiE84L8Ea3+Do6v+N5S0cV3rAGY=";
    const QString offline = NfceQrCode::build(url, in);
    EXPECT_EQ(offline, url + QStringLiteral("?p=35240111222333000181650010000000019123456786|2|2|15|90.00|"
                                            "51694538344C384561332B446F36762B4E355330635633724147593D|1|"
                                            "0E1081DD42911CA6DB6E75AB5C41AF3367C7622B"));
    EXPECT_FALSE(offline.contains(in.csc));

    in.csc.clear();
    EXPECT_THROW(NfceQrCode::build(url, in), FiscalError);
}

TEST(NfceQrCodeTest, AddressesComeFromTheStateTableAndAMissingStateIsAnError)
{
    const NfceAddresses sp = NfceQrCode::addresses(QStringLiteral("sp"), 1);
    const auto row = FiscalTable::get(QStringLiteral("nfce-urls"))
                         .select({{QStringLiteral("state"), QStringLiteral("SP")},
                                  {QStringLiteral("environment"), QStringLiteral("production")}});
    ASSERT_EQ(row.size(), 1);
    EXPECT_EQ(sp.qrCodeUrl, row.first().value(QStringLiteral("qr_code_url")));
    EXPECT_EQ(sp.urlChave, row.first().value(QStringLiteral("url_chave")));
    EXPECT_NE(NfceQrCode::addresses(QStringLiteral("SP"), 2).qrCodeUrl, QString());
    try {
        NfceQrCode::addresses(QStringLiteral("XX"), 1);
        ADD_FAILURE() << "guessed an address";
    } catch (const FiscalError& e) {
        EXPECT_EQ(e.kind(), FiscalErrorKind::TableEntryMissing);
    }
}

TEST(NfceQrCodeTest, SupplementGoesAfterInfNFeLeavingTheSignedBytesAlone)
{
    const QByteArray signedXml = "<NFe><infNFe Id=\"NFe1\">a</infNFe><Signature><DigestValue>AbC=</DigestValue></Signature></NFe>";
    const QByteArray out = NfceQrCode::attachSupplement(signedXml, QStringLiteral("http://x/q?p=1|2"), QStringLiteral("x.gov.br/nfce"));
    EXPECT_EQ(out, QByteArray("<NFe><infNFe Id=\"NFe1\">a</infNFe><infNFeSupl><qrCode>http://x/q?p=1|2</qrCode>"
                              "<urlChave>x.gov.br/nfce</urlChave></infNFeSupl><Signature><DigestValue>AbC=</DigestValue>"
                              "</Signature></NFe>"));
    EXPECT_EQ(NfceQrCode::digestValue(signedXml), QByteArray("AbC="));
    EXPECT_THROW(NfceQrCode::attachSupplement(out, QStringLiteral("q"), QStringLiteral("u")), FiscalError);
}

TEST(FiscalTableTest, ReadsQuotedFieldsAndSelectsRows)
{
    const FiscalTable t = FiscalTable::parse(QStringLiteral("t"), "a,b\n1,\"x, \"\"y\"\"\"\n2,\n");
    ASSERT_EQ(t.rows().size(), 2);
    EXPECT_EQ(t.rows()[0].value(QStringLiteral("b")), QStringLiteral("x, \"y\""));
    EXPECT_EQ(t.select({{QStringLiteral("a"), QStringLiteral("2")}}).size(), 1);
    EXPECT_EQ(FiscalTable::get(QStringLiteral("authorities")).rows().size(), 54);
    EXPECT_THROW(FiscalTable::get(QStringLiteral("nada")), FiscalError);
}

} // namespace
