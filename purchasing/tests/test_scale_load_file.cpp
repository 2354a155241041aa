// Scale load files: the fixed-width lines of kinds 2 and 3, the price a promotion
// gives, the file written whole or not at all, item codes that would collide, and
// the bar code a product without one takes from its fiscal code.
#include "purchasing/ScaleLoadFile.h"
#include "purchasing/tests/PurchaseFixture.h"

#include "platform/testsupport/ReadOnlyFolder.h"
#include "platform/testsupport/TestEnv.h"

#include <QDir>
#include <QFile>

namespace {

using namespace purchasetest;

// Checks how a product becomes a line for the scale and how WriteScaleLoadFile turns a list of
// them into a file. The ScaleLine tests need no database and pin the column positions; the fixture
// tests add the settings read from COMPANYXBALANCE, a folder of their own and the changes made to
// product rows. File contents are compared with ScaleLine's own output, so the layout is spelled
// out only in the first test. The date is fixed and passed into each call, which keeps promotion
// checks independent of the clock.
const QDate kToday(2026, 3, 10);

// The price text must be one that Money::parse accepts, because the result is dereferenced
// unchecked. By default the product is sold by the kilo and has no validity days.
ScaleProduct product(int id, const char* barcode, const char* description, const char* price, const char* days = "", const char* unit = "KLG")
{
    ScaleProduct p;
    p.id = id;
    p.barcode = QString::fromLatin1(barcode);
    p.description = QString::fromUtf8(description);
    p.unit = QString::fromLatin1(unit);
    p.salePrice = *Money::parse(QString::fromLatin1(price));
    p.validityDays = QString::fromLatin1(days);
    return p;
}

QString zeros(int n)
{
    return QString(n, QLatin1Char('0'));
}

TEST(ScaleLine, FixedWidthLinesOfKindsTwoAndThree)
{
    const ScaleProduct rice = product(1, "7891000100103", "ARROZ", "12.34", "5");
    const QString kind2 = ScaleLine(2, rice, kToday);
    // The first 18 characters are 01, then 0 for sale by the kilo, the item code 789100, the price
    // 001234 in cents and the validity 005. The code is the first six digits of the 13-digit bar
    // code. With the description padded to 50, the sum is 18 + 50 + 2 + 14 + 2 + 60 = 146.
    EXPECT_EQ(kind2, QStringLiteral("010789100001234005") + QStringLiteral("ARROZ").leftJustified(50) + QStringLiteral("00") + zeros(14)
                         + QStringLiteral("11") + zeros(60));
    EXPECT_EQ(kind2.size(), 146);
    const QString kind3 = ScaleLine(3, rice, kToday);
    EXPECT_EQ(kind3.size(), 156);
    EXPECT_EQ(kind3.mid(86), zeros(27) + QLatin1Char('1') + zeros(42));

    const struct {
        const char* name;
        ScaleProduct p;
        int at;       // 0-based start of the checked part
        const char* part;
        int length;
    } cases[] = {
        {"by the unit, no validity", product(2, "4321", "LEITE", "4.99", "", "UN"), 0, "011004321000499000", 146},
        {"price cut to three decimals", product(3, "123456", "X", "12.3449"), 9, "001234", 146},
        {"validity flag without days", product(3, "123456", "X", "1"), 84, "01", 146},
        {"10,000.00 makes the line longer", product(4, "555555", "X", "10000"), 9, "1000000000", 147},
        {"long description kept whole", product(5, "666666", QByteArray(200, 'D').constData(), "1"), 18, "DDDDDDDDDD", 296},
        {"12-digit bar code", product(6, "789100010010", "X", "1"), 3, "789100", 146},
        {"14-digit bar code", product(7, "17891000100103", "X", "1"), 3, "178910", 146},
    };
    for (const auto& c : cases) {
        const QString line = ScaleLine(2, c.p, kToday);
        EXPECT_EQ(line.mid(c.at, int(strlen(c.part))), QString::fromLatin1(c.part)) << c.name;
        EXPECT_EQ(line.size(), c.length) << c.name;
    }

    // A promotion counts up to its last day.
    ScaleProduct promo = product(8, "777777", "X", "10");
    // The promotion price holds on the promotion date itself and gives way to the sale price of 10
    // the day after.
    promo.promotionPrice = *Money::parse(QStringLiteral("7.5"));
    promo.promotionDate = kToday;
    EXPECT_EQ(ScalePrice(promo, kToday), *Money::parse(QStringLiteral("7.5")));
    promo.promotionDate = kToday.addDays(-1);
    EXPECT_EQ(ScalePrice(promo, kToday), Money::fromInt(10));
}

class ScaleLoadFileTest : public PurchaseFixture
{
protected:
    QString folder = TestEnv::newDir(QStringLiteral("scale"));
    ScaleFileSettings settings() { return {folder, QStringLiteral("ITENS.TXT"), 2}; }
    QByteArray file() const
    {
        QFile f(folder + QStringLiteral("/ITENS.TXT"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(ScaleLoadFileTest, WritesEveryLineAndGivesTheFiscalCodeAsBarCode)
{
    exec(QStringLiteral("INSERT INTO COMPANYXBALANCE (CBL_ID, CBL_TYPE, CBL_PATHEXPORT, CBL_NAMEFILEXPORT, COP_ID) VALUES (1, 2, :P, 'ITENS.TXT', 1)"),
         {{"P", folder}});
    const auto loaded = LoadScaleFileSettings(db, kCompany);
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded.value.kind, 2);
    // The branch has no settings row, so loading reports that instead of falling back on the
    // company's.
    EXPECT_EQ(LoadScaleFileSettings(db, kBranch).message, QStringLiteral("Arquivo não parametrizado no cadastro da Empresa!"));

    // Links product 3 to a terminal, so that the test can see the link removed once the product
    // gets its bar code.
    exec(QStringLiteral("INSERT INTO POSXSETTIGNS (PST_ID, PST_TERMINAL, COP_ID) VALUES (1, 1, 1)"));
    exec(QStringLiteral("INSERT INTO PRODUCTXTERMINAL (PRD_ID, PST_ID) VALUES (3, 1)"));
    ScaleProduct bag = product(3, "", "SACOLA RETORNÁVEL", "3", "", "UN");
    bag.fiscalCode = QStringLiteral("S3");
    const std::vector<ScaleProduct> list = {product(1, "7891000100103", "ARROZ", "12.34", "5"), bag};
    // The list is const, so the new bar code goes to the PRODUCT table and not into the caller's
    // entries.
    const Outcome o = WriteScaleLoadFile(db, loaded.value, list, kToday);
    ASSERT_TRUE(o.ok()) << qPrintable(o.text());
    EXPECT_EQ(o.message, QStringLiteral("Arquivo gerado no diretório [%1] com sucesso!").arg(folder));
    const QList<QByteArray> lines = file().split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], ScaleLine(2, list[0], kToday).toLatin1() + "\r");
    // The entry still has an empty bar code here, so ScaleLine itself must fall back on the fiscal
    // code for both calls to agree.
    EXPECT_EQ(lines[1], ScaleLine(2, list[1], kToday).toLatin1() + "\r");
    EXPECT_TRUE(lines[1].contains("SACOLA RETORN\xC1VEL")); // Windows-1252
    // 01, then 1 for sale by the unit, then S3 filled with zeros to six characters.
    EXPECT_EQ(lines[1].left(9), "0110000S3");
    EXPECT_EQ(value(QStringLiteral("SELECT PRD_BARCODE FROM PRODUCT WHERE PRD_ID = 3")).toString(), QStringLiteral("S3"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PRODUCTXTERMINAL WHERE PRD_ID = 3")), 0);
}

TEST_F(ScaleLoadFileTest, CollidingCodesMissingFoldersAndKindOneLeaveNoFile)
{
    // An earlier file stays as it was when a run is refused or fails.
    {
        // The block closes the file, so its text is on disk before the first run.
        QFile f(folder + QStringLiteral("/ITENS.TXT"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("anterior\r\n");
    }
    // Both 13-digit bar codes begin with 789100 and would be the same item on the scale. Product 4
    // has code 004321 and is not named in the message.
    const std::vector<ScaleProduct> clash = {product(1, "7891000100103", "ARROZ", "1"), product(2, "7891000200209", "FEIJAO", "2"),
                                             product(4, "4321", "OLEO", "3")};
    Outcome o = WriteScaleLoadFile(db, settings(), clash, kToday);
    ASSERT_TRUE(o.refused());
    EXPECT_EQ(o.message, QStringLiteral("Produtos com o mesmo código na balança; nenhum arquivo foi gerado:\nCódigo 789100: 1 - ARROZ, 2 - FEIJAO"));

    const std::vector<ScaleProduct> one = {product(4, "4321", "OLEO", "3")};
    ScaleFileSettings kind1 = settings();
    kind1.kind = 1;
    EXPECT_TRUE(WriteScaleLoadFile(db, kind1, one, kToday).refused());

    ScaleFileSettings missing = settings();
    missing.folder = folder + QStringLiteral("/nao-existe");
    o = WriteScaleLoadFile(db, missing, one, kToday);
    // A missing folder is a failure with a reason, unlike the refusals above; the folder is not
    // created.
    ASSERT_TRUE(o.failed());
    EXPECT_EQ(o.reason, QStringLiteral("A pasta %1 não existe").arg(missing.folder));
    {
        // The folder is locked only within this block. The list and settings are valid, so the
        // write itself is what fails.
        ReadOnlyFolder locked(folder);
        o = WriteScaleLoadFile(db, settings(), one, kToday);
        EXPECT_TRUE(o.failed());
        EXPECT_EQ(o.message, QStringLiteral("Erro ao gerar o arquivo da balança"));
    }
    EXPECT_EQ(file(), "anterior\r\n");
    // ITENS.TXT must be the only entry, so a failed run may not leave a temporary file behind
    // either.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("ITENS.TXT")});
}

} // namespace
