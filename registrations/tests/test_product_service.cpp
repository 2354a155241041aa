// The product service on a shop database: the checks of a save in their order and
// the input they refuse, what a save derives and writes (with the nested rows, all or
// nothing), the bar code it may make, the uniqueness of bar code and fiscal code, the
// defaults of a new product, retiring a product and the finders.
#include "registrations/ProductPrices.h"
#include "registrations/ProductReferences.h"
#include "registrations/ProductService.h"
#include "registrations/TDmProduct.h"
#include "registrations/tests/ProductFixture.h"

#include "core/session/Session.h"
#include "platform/base/Money.h"
#include "platform/dataset/ClientDataSet.h"

#include <QDate>

#include <vector>

namespace {

using R = RegistrationResult;

// Wraps the amount in a QVariant because the product's SetValue takes variants. The text must be
// one that Money can parse.
QVariant money(const char* text)
{
    return QVariant::fromValue(*Money::parse(QString::fromLatin1(text)));
}

// SetUp opens no product, so each test sets parameters and rows first and then loads or starts the
// product that should see them.
class ProductServiceTest : public ProductFixture
{
protected:
    void SetUp() override
    {
        ProductFixture::SetUp();
        products = std::make_unique<ProductService>(DmProduct());
    }
    void TearDown() override
    {
        // The service uses the fixture's data module and is destroyed before it.
        products.reset();
        ProductFixture::TearDown();
    }

    // A new product that passes every check.
    void startValid(const QString& description = QStringLiteral("REFRIGERANTE 2L"))
    {
        products->StartInsert();
        // Tests take this valid product and spoil one field, so whatever is refused afterwards
        // comes from that field.
        FillValidProduct(*products, description);
    }
    QVariant stored(int id, const char* column)
    {
        // A column name cannot be bound as a parameter, so it is put into the text; it must be a
        // literal from these tests. The key is bound. A NULL column comes back as an invalid
        // QVariant, which the bar code tests rely on.
        return value(QStringLiteral("SELECT %1 FROM PRODUCT WHERE PRD_ID = :ID").arg(QString::fromLatin1(column)), {{"ID", id}});
    }

    std::unique_ptr<ProductService> products;
};

// --- the checks, in order ---

struct Step {
    const char* message;
    const char* field; // the field whose control takes the focus
    // Usually the field that was refused, but not for the group: there the missing section is what
    // has to be set.
    const char* fixField;
    QVariant fix;
};

// Walks an empty product through every refusal until it saves. Each step expects one message and
// then sets one field, so the table fixes the order of the checks; a check added to Save needs its
// step at the same place here.
TEST_F(ProductServiceTest, ChecksRefuseInTheirOrderAndWriteNothingUntilAllPass)
{
    products->StartInsert();
    // A new product shows UND in both lists; the walk starts with them emptied.
    products->SetValue(QStringLiteral("PRD_EMBBUY"), QVariant());
    products->SetValue(QStringLiteral("PRD_EMBSALE"), QVariant());
    // The offer price alone makes the offer's end date compulsory. It is set at the start so that
    // this check is due from the beginning and still reported last.
    products->SetValue(QStringLiteral("PRD_PRPROMOTION"), money("3.99"));
    // Some fixes fill an empty field with a wrong value to reach the next check: NCM 22019999 is
    // well formed but not in the table, subgroup 8 belongs to another group, and figure 99 and
    // genre 99 do not exist. Group 5 is right from the start and is refused only until section 1
    // is set.
    const std::vector<Step> steps{
        {"O campo NCM deve ser preenchido!", "PRD_NCM", "PRD_NCM", QStringLiteral("2201100")},
        {"Numero do NCM fora do Padão", "PRD_NCM", "PRD_NCM", QStringLiteral("22019999")},
        {"NCM não encontrado na base de dados, favor validar!", "PRD_NCM", "PRD_NCM", QStringLiteral("22011000")},
        {"O campo Descrição deve ser preenchido!", "PRD_DESCRIPTION", "PRD_DESCRIPTION", QStringLiteral("AGUA: \"GELADA\"")},
        {"O Campo Grupo deve ser preenchido!", "GRP_ID", "GRP_ID", 5},
        // A group counts only within the product's section.
        {"O campo grupo é inválido", "GRP_ID", "SSP_ID", 1},
        {"O Campo Sub Grupo deve ser preenchido!", "SBG_ID", "SBG_ID", 8},
        {"O campo Sub Grupo é inválido", "SBG_ID", "SBG_ID", 7},
        {"O Emb. Compra deve ser preenchido!", "PRD_EMBBUY", "PRD_EMBBUY", QStringLiteral("CXA")},
        {"O Emb. Venda deve ser preenchido!", "PRD_EMBSALE", "PRD_EMBSALE", QStringLiteral("UND")},
        {"O Campo Figura Fiscal deve ser preenchido!", "FGA_ID", "FGA_ID", 99},
        {"O campo Figura Fiscal é inválido", "FGA_ID", "FGA_ID", 3},
        {"O campo Markup deve ser preenchido", "PRD_MARKUP", "PRD_MARKUP", money("30")},
        {"O campo Margem deve ser preenchido", "PRD_MRGLUCRO", "PRD_MRGLUCRO", money("40")},
        {"O Campo Genero deve ser preenchido!", "PRG_ID", "PRG_ID", 99},
        {"O campo Genero é inválido", "PRG_ID", "PRG_ID", 22},
        {"O Campo Preço de Venda deve ser preenchido!", "PRD_PRICESALE", "PRD_PRICESALE", money("4.99")},
        {"A Validade da Oferta deve ser preenchido!", "PRD_DTPROMOTION", "PRD_DTPROMOTION", QDate(2026, 4, 30)},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.message);
        const R r = products->Save();
        EXPECT_EQ(r.kind, R::Refused);
        EXPECT_EQ(r.message, QString::fromUtf8(step.message));
        EXPECT_EQ(r.field, QString::fromLatin1(step.field));
        // A refusal must leave the product open with its values, or the following fix would have
        // nothing to build on.
        EXPECT_TRUE(products->IsEditing());
        // The two products come from the fixture; the count shows that no refused save leaves a
        // partial record.
        EXPECT_EQ(count(QStringLiteral("PRODUCT")), 2);
        products->SetValue(QString::fromLatin1(step.fixField), step.fix);
    }
    // The key 101 is the first one drawn, so the refusals before it used none up. In the
    // description typed as AGUA: "GELADA", the colon, the blank after it and the opening quote
    // give three blanks, and the closing quote leaves one at the end.
    ASSERT_TRUE(products->Save().ok());
    EXPECT_EQ(count(QStringLiteral("PRODUCT")), 3);
    // Quotes and colons of the description become blanks.
    EXPECT_EQ(stored(101, "PRD_DESCRIPTION"), QStringLiteral("AGUA   GELADA "));
    EXPECT_EQ(stored(101, "PRD_EMBBUY"), QStringLiteral("CXA"));
}

// The parameter lifts only the demand that the three values be filled in. Without it the same
// zeros are refused as missing, as the walk through the checks shows.
TEST_F(ProductServiceTest, WithZeroPricesAllowedAProductMaySaveWithoutMarkupMarginOrPrice)
{
    setParameter(QStringLiteral("PRICEPRODUCTNULL"), QStringLiteral("1"));
    startValid();
    for (const char* field : {"PRD_MARKUP", "PRD_MRGLUCRO", "PRD_PRICESALE"})
        products->SetValue(QString::fromLatin1(field), money("0"));
    EXPECT_TRUE(products->Save().ok());
}

TEST_F(ProductServiceTest, ASevenDigitNcmGetsItsLeadingZeroBack)
{
    startValid();
    // The blank at the end is removed before the digits are counted: seven are left, and a zero in
    // front makes the eight of 01012100.
    products->SetValue(QStringLiteral("PRD_NCM"), QStringLiteral("1012100 "));
    ASSERT_TRUE(products->Save().ok());
    EXPECT_EQ(stored(101, "PRD_NCM"), QStringLiteral("01012100"));
}

// One field of a valid product with a value that must be refused, and the exact message expected.
// The name ends up in the googletest name, so it takes only letters, digits and underscores and
// must be unique.
struct BadInput {
    const char* name;
    const char* field;
    QVariant value;
    const char* message;
};

class ProductBadInput : public ProductServiceTest, public ::testing::WithParamInterface<BadInput>
{
protected:
    // The cases can run on one database because none of them saves anything. A case that expected
    // a successful save would not belong here.
    bool sharesDatabase() const override { return true; }
};

TEST_P(ProductBadInput, IsRefusedWithItsMessageAndNothingIsSaved)
{
    const BadInput& c = GetParam();
    // The count is taken at the start and not assumed, since the database is shared with the other
    // cases.
    const int before = count(QStringLiteral("PRODUCT"));
    startValid();
    products->SetValue(QString::fromLatin1(c.field), c.value);
    const R r = products->Save();
    EXPECT_EQ(r.kind, R::Refused);
    EXPECT_EQ(r.message, QString::fromUtf8(c.message));
    EXPECT_EQ(count(QStringLiteral("PRODUCT")), before);
    // Ends the open insert before the next case uses the same database.
    products->Cancel();
}

// For the bar code with a wrong check digit, 789100000001 calls for a 4 and not a 5. Group 6 and
// subgroup 8 are refused only because they sit under another section or group. The group is
// checked first, so changing it reports the group and not the subgroup that no longer fits.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProductBadInput,
    ::testing::Values(
        BadInput{"barcode_with_letters", "PRD_BARCODE", QStringLiteral("78910000000A4"), "EAN inválido [78910000000A4]"},
        BadInput{"barcode_wrong_check_digit", "PRD_BARCODE", QStringLiteral("7891000000015"), "EAN inválido [7891000000015]"},
        BadInput{"barcode_wrong_length", "PRD_BARCODE", QStringLiteral("12345"), "EAN inválido [12345]"},
        BadInput{"ncm_with_letters", "PRD_NCM", QStringLiteral("2201A000"), "Numero do NCM fora do Padão"},
        BadInput{"ncm_too_long", "PRD_NCM", QStringLiteral("220110001"), "Numero do NCM fora do Padão"},
        BadInput{"ncm_too_short", "PRD_NCM", QStringLiteral("220110"), "Numero do NCM fora do Padão"},
        BadInput{"ncm_unknown", "PRD_NCM", QStringLiteral("22019999"), "NCM não encontrado na base de dados, favor validar!"},
        BadInput{"price_negative", "PRD_PRICESALE", money("-0.01"), "O campo Preço Venda não pode ser negativo!"},
        BadInput{"markup_negative", "PRD_MARKUP", money("-5"), "O campo Markup não pode ser negativo!"},
        BadInput{"margin_beyond_column", "PRD_MRGLUCRO", money("100000000"), "O campo Margem excede o valor permitido!"},
        BadInput{"offer_quantity_negative", "PRD_QTDEPROMOTION", money("-1"), "O campo Qtde da Oferta não pode ser negativo!"},
        BadInput{"group_of_another_section", "GRP_ID", 6, "O campo grupo é inválido"},
        BadInput{"subgroup_of_another_group", "SBG_ID", 8, "O campo Sub Grupo é inválido"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- what a save writes ---

TEST_F(ProductServiceTest, ANewProductGetsItsKeysAndDerivedTextsAndIsLoadedAgain)
{
    startValid();
    // The short description is emptied so that the save has to derive it from the full one.
    products->SetValue(QStringLiteral("PRD_DESCRIPRED"), QVariant());
    ProductReferences& refs = products->references();
    // The reference is posted while the product still has its placeholder key. The save must carry
    // the real key 101 into the nested row, which the query on PRODUCTXSUPPLIER checks.
    refs.StartReference();
    refs.rows()->FieldByName(QStringLiteral("SUP_ID"))->setAsInteger(10);
    refs.rows()->FieldByName(QStringLiteral("PDS_IDSUP"))->setAsString(QStringLiteral("ab 12 3"));
    ASSERT_TRUE(refs.PostReference().ok());
    int asked = 0;
    // The callback stands for the question put to the user. Answering no saves the product without
    // a bar code; it does not stop the save.
    const R r = products->Save({.confirmBarcode = [&] {
        ++asked;
        return false;
    }});
    ASSERT_TRUE(r.ok()) << r.text().toStdString();
    EXPECT_EQ(asked, 1); // no bar code, labels wanted
    EXPECT_EQ(products->Value(QStringLiteral("PRD_ID")).toInt(), 101);
    EXPECT_FALSE(products->IsEditing());
    EXPECT_EQ(stored(101, "PRD_CODFISCAL"), QStringLiteral("101"));
    // Description and supplier code joined by a dash. The code appears in the form kept by the
    // reference, AB123, not as it was typed.
    EXPECT_EQ(stored(101, "PRD_DESCREFERENCE"), QStringLiteral("REFRIGERANTE 2L - AB123"));
    EXPECT_EQ(stored(101, "PRD_DESCRIPRED"), QStringLiteral("REFRIGERANTE 2L"));
    EXPECT_EQ(stored(101, "PRD_EXPORTED"), QStringLiteral("N"));
    EXPECT_EQ(stored(101, "PRD_STATUS"), QStringLiteral("A"));
    EXPECT_FALSE(stored(101, "PRD_BARCODE").isValid());
    EXPECT_TRUE(stored(101, "SYS_DATE").toDate().isValid());
    EXPECT_EQ(value(QStringLiteral("SELECT PDS_IDSUP FROM PRODUCTXSUPPLIER WHERE PRD_ID = 101 AND PDS_ID = 101")),
              QStringLiteral("AB123"));
    // The product is loaded again after the save, and its reference comes back with it.
    EXPECT_EQ(products->references().rows()->RecordCount(), 1);
}

// The kind F is typed both times. With the parameter at 0 the save replaces it with P without a
// refusal or a message, and only at 1 is it kept.
TEST_F(ProductServiceTest, TheDiscountKindIsAPercentageUnlessFixedDiscountsAreAllowed)
{
    for (const auto& [allowed, expected] : {std::pair{"0", "P"}, {"1", "F"}}) {
        setParameter(QStringLiteral("ACTIVEDISCOUNTFIXED"), QString::fromLatin1(allowed));
        ASSERT_TRUE(products->Load(1).ok());
        ASSERT_TRUE(products->StartEdit());
        products->SetValue(QStringLiteral("PRD_TYPEDISCOUNT"), QStringLiteral("F"));
        ASSERT_TRUE(products->Save().ok());
        EXPECT_EQ(stored(1, "PRD_TYPEDISCOUNT"), QString::fromLatin1(expected)) << "ACTIVEDISCOUNTFIXED " << allowed;
    }
}

// No field is touched between StartEdit and Save, so the save itself has to supply the change;
// otherwise there would be nothing to write and the flag would stay S.
TEST_F(ProductServiceTest, AnEditSavedWithoutChangesStillMarksTheProductForTheTerminals)
{
    exec(QStringLiteral("UPDATE PRODUCT SET PRD_EXPORTED = 'S', SYS_DATE = '2020-01-01' WHERE PRD_ID = 2"));
    ASSERT_TRUE(products->Load(2).ok());
    ASSERT_TRUE(products->StartEdit());
    ASSERT_TRUE(products->Save().ok());
    // The save stamps the export flag and date, so an edit always reaches the terminals.
    EXPECT_EQ(stored(2, "PRD_EXPORTED"), QStringLiteral("N"));
    EXPECT_NE(stored(2, "SYS_DATE").toDate(), QDate(2020, 1, 1));
}

// Product, price row and reference are written together. The description and the price row are
// both acceptable, so their absence afterwards shows that the failing reference took them back
// with it.
TEST_F(ProductServiceTest, ANestedRowTheDatabaseRefusesLeavesProductAndRowsUnwritten)
{
    ASSERT_TRUE(products->Load(1).ok());
    ASSERT_TRUE(products->StartEdit());
    products->SetValue(QStringLiteral("PRD_DESCRIPTION"), QStringLiteral("AGUA COM GAS 500ML"));
    ASSERT_TRUE(products->prices().StartRow().ok());
    ClientDataSet* price = products->prices().rows();
    price->FieldByName(QStringLiteral("PRP_PRICECUST"))->setAsMoney(Money::fromInt(1));
    // Posting on the dataset itself goes past PostRow and its checks. The incomplete row is enough
    // here, because only the database's answer matters.
    price->Post();
    // A reference to a supplier the table does not have: the key refuses it.
    ClientDataSet* refs = products->references().rows();
    // Appending directly avoids PostReference, which would refuse the unknown supplier before the
    // database could.
    refs->Append();
    refs->FieldByName(QStringLiteral("PDS_ID"))->setAsInteger(500);
    refs->FieldByName(QStringLiteral("SUP_ID"))->setAsInteger(777);
    refs->FieldByName(QStringLiteral("PDS_IDSUP"))->setAsString(QStringLiteral("X1"));
    refs->Post();
    const R r = products->Save();
    // Refused means that a check said no; Failed means that the database did. The product stays in
    // edit in both cases, so nothing typed is lost.
    EXPECT_EQ(r.kind, R::Failed);
    EXPECT_EQ(r.message, QStringLiteral("Erro ao grava registro"));
    EXPECT_TRUE(products->IsEditing());
    EXPECT_EQ(stored(1, "PRD_DESCRIPTION"), QStringLiteral("AGUA MINERAL 500ML"));
    EXPECT_EQ(count(QStringLiteral("PRICEPRODUCT")), 0);
    EXPECT_EQ(count(QStringLiteral("PRODUCTXSUPPLIER")), 0);
    products->Cancel();
    // Cancel leaves no product loaded, so a test that goes on must call Load again.
    EXPECT_FALSE(products->HasRecord());
}

// --- the bar code ---

TEST_F(ProductServiceTest, TheBarCodeIsAskedForOnlyWithoutOneAndWithLabels)
{
    // The question depends on two things together: no bar code yet and labels wanted. The answer
    // counts only if the question was asked, as the typed and no_labels cases show with an answer
    // of true.
    struct Case {
        const char* name;
        const char* barcode;
        const char* label;
        bool answer;
        bool asked;
        const char* stored;
    };
    // The generated code is 8901234, then the fiscal code 57, then a check digit, filled with
    // zeros in front to 13 digits. The digits 000890123457 weighted 1 and 3 in turn sum to 81, so
    // the check digit is 9.
    const Case cases[] = {
        {"generated", "", "S", true, true, "0008901234579"},
        {"declined", "", "S", false, true, ""},
        {"typed", "7891000000038", "S", true, false, "7891000000038"},
        {"no_labels", "", "N", true, false, ""},
    };
    // Each successful save draws the next key, so the counter follows the products from 101 on. A
    // case that was refused would put it out of step.
    int id = 101;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startValid(QString::fromLatin1(c.name).toUpper());
        products->SetValue(QStringLiteral("PRD_CODFISCAL"), QStringLiteral("57"));
        products->SetValue(QStringLiteral("PRD_BARCODE"), QString::fromLatin1(c.barcode));
        products->SetValue(QStringLiteral("PRD_TIKET"), QString::fromLatin1(c.label));
        bool asked = false;
        ASSERT_TRUE(products->Save({.confirmBarcode = [&] {
                                        asked = true;
                                        return c.answer;
                                    }})
                        .ok());
        EXPECT_EQ(asked, c.asked);
        // toString() turns a NULL bar code into an empty text, so the cases without a code compare
        // equal to "".
        EXPECT_EQ(stored(id, "PRD_BARCODE").toString(), QString::fromLatin1(c.stored));
        // Every case uses fiscal code 57: only one may hold the code it makes.
        exec(QStringLiteral("UPDATE PRODUCT SET PRD_STATUS = 'I' WHERE PRD_ID = :ID"), {{"ID", id}});
        ++id;
    }
}

// The seven digits 8901234, six of the fiscal code and the check digit make 14, one more than an
// EAN-13 holds. Five digits of fiscal code are the most that fit.
TEST_F(ProductServiceTest, ABarCodeThatWouldNeedFourteenDigitsIsRefusedAndNothingIsSaved)
{
    startValid();
    products->SetValue(QStringLiteral("PRD_CODFISCAL"), QStringLiteral("123456"));
    const R r = products->Save({.confirmBarcode = [] { return true; }});
    EXPECT_EQ(r.kind, R::Refused);
    EXPECT_EQ(r.field, QStringLiteral("PRD_BARCODE"));
    EXPECT_EQ(r.message, QStringLiteral("Código Fiscal [123456] longo demais para gerar o Código de Barra, informe o EAN"));
    EXPECT_EQ(count(QStringLiteral("PRODUCT")), 2);
    // Saving without a generated code then goes through.
    EXPECT_TRUE(products->Save({.confirmBarcode = [] { return false; }}).ok());
    EXPECT_FALSE(stored(101, "PRD_BARCODE").isValid());
}

// The fiscal code is left empty, so the save must draw it before it can build the bar code from
// it. Here 8901234 and 4567 make eleven digits; one zero in front and the check digit 9 give
// 0890123445679.
TEST_F(ProductServiceTest, AGeneratedCodeTakesTheFiscalCodeDrawnAndTheMainSuppliersReference)
{
    setParameter(QStringLiteral("DOCREFERENC"), QStringLiteral("11222333000181"));
    // The sequence holds the last number used, so the next one drawn is 4567.
    setSequence(QStringLiteral("PRD_CODFISCAL"), 4566);
    startValid();
    ASSERT_TRUE(products->Save({.confirmBarcode = [] { return true; }}).ok());
    EXPECT_EQ(stored(101, "PRD_CODFISCAL"), QStringLiteral("4567"));
    EXPECT_EQ(stored(101, "PRD_BARCODE"), QStringLiteral("0890123445679"));
    // No reference was entered in this test. The save adds one by itself for supplier 10, with the
    // fiscal code as the supplier's code and the new bar code beside it.
    const DbResult ref = db.query(QStringLiteral("SELECT SUP_ID, PDS_IDSUP, PDS_BARCODE, PDS_STATUS FROM PRODUCTXSUPPLIER WHERE PRD_ID = 101"));
    ASSERT_EQ(ref.rowCount(), 1);
    EXPECT_EQ(ref.value(0, 0).toInt(), 10);
    EXPECT_EQ(ref.value(0, 1), QStringLiteral("4567"));
    EXPECT_EQ(ref.value(0, 2), QStringLiteral("0890123445679"));
    EXPECT_EQ(ref.value(0, 3).toString().trimmed(), QStringLiteral("A"));
}

// The code is free of clashes only once it has been made, so uniqueness has to be checked after
// generation and not only on a typed code.
TEST_F(ProductServiceTest, AGeneratedCodeAnotherProductAlreadyHoldsIsRefused)
{
    // The bar code is the one fiscal code 57 leads to, while this product's own fiscal code is
    // 900. The clash is therefore on the bar code alone.
    insertProduct(3, QStringLiteral("ETIQUETA MANUAL"), QStringLiteral("0008901234579"), QStringLiteral("900"));
    startValid();
    products->SetValue(QStringLiteral("PRD_CODFISCAL"), QStringLiteral("57"));
    const R r = products->Save({.confirmBarcode = [] { return true; }});
    EXPECT_EQ(r.kind, R::Refused);
    EXPECT_EQ(r.message, QStringLiteral("Produto já existente no sistema com esse EAN [0008901234579]"));
}

// --- uniqueness ---

TEST_F(ProductServiceTest, ABarCodeBelongsToOneActiveProduct)
{
    // Product 3 is retired and holds the second code used below; product 1 of the fixture is
    // active and holds the first.
    insertProduct(3, QStringLiteral("PRODUTO ANTIGO"), QStringLiteral("7891000000038"), QStringLiteral("3"), QStringLiteral("I"));
    const QString taken = QStringLiteral("Produto já existente no sistema com esse EAN [7891000000014]");

    startValid();
    // The blank in front must be removed before the comparison, or the code would pass as a new
    // one.
    products->SetValue(QStringLiteral("PRD_BARCODE"), QStringLiteral(" 7891000000014"));
    EXPECT_EQ(products->Save().message, taken);
    // A retired product's code is free again.
    products->SetValue(QStringLiteral("PRD_BARCODE"), QStringLiteral("7891000000038"));
    EXPECT_TRUE(products->Save().ok());

    // Editing a product onto another's code is refused too, not only a second copy.
    ASSERT_TRUE(products->Load(2).ok());
    ASSERT_TRUE(products->StartEdit());
    products->SetValue(QStringLiteral("PRD_BARCODE"), QStringLiteral("7891000000014"));
    EXPECT_EQ(products->Save().message, taken);
    products->Cancel();

    // A product keeps its own code; one that shares it with another active product
    // cannot be saved until one of them changes.
    ASSERT_TRUE(products->Load(1).ok());
    ASSERT_TRUE(products->StartEdit());
    // The search for other holders leaves out the product being saved; otherwise no product with a
    // bar code could be saved twice.
    EXPECT_TRUE(products->Save().ok());
    // The copy is written directly to the table, since the service would refuse it. Product 1 is
    // still loaded after its save and can go back into edit without another Load.
    insertProduct(4, QStringLiteral("COPIA"), QStringLiteral("7891000000014"), QStringLiteral("4"));
    ASSERT_TRUE(products->StartEdit());
    EXPECT_EQ(products->Save().message, taken);
}

// Fiscal code 1 already belongs to product 1. The clash is checked only with UPDATECODFISCAL at 1;
// at 0 the same code is saved a second time.
TEST_F(ProductServiceTest, TheFiscalCodeIsUniqueWhenTheShopLetsItBeChanged)
{
    for (const auto& [changeable, refused] : {std::pair{"1", true}, {"0", false}}) {
        SCOPED_TRACE(changeable);
        setParameter(QStringLiteral("UPDATECODFISCAL"), QString::fromLatin1(changeable));
        startValid();
        products->SetValue(QStringLiteral("PRD_CODFISCAL"), QStringLiteral("1"));
        const R r = products->Save();
        if (refused) {
            EXPECT_EQ(r.message, QStringLiteral("Produto já existente no sistema com esse Código Fiscal [1]"));
            EXPECT_EQ(r.field, QStringLiteral("PRD_CODFISCAL"));
            // Only the refused save leaves an insert open. The successful one has already closed
            // its own.
            products->Cancel();
        } else {
            EXPECT_TRUE(r.ok());
        }
    }
}

// The code is locked as long as it is unique. Once another active product has the same one, it is
// unlocked so that the clash can be resolved by changing it.
TEST_F(ProductServiceTest, EditingLocksAFiscalCodeThatOnlyThisProductHolds)
{
    ASSERT_TRUE(products->Load(1).ok());
    ASSERT_TRUE(products->StartEdit());
    EXPECT_TRUE(products->FiscalCodeLocked());
    products->Cancel();
    insertProduct(3, QStringLiteral("OUTRA AGUA"), QString(), QStringLiteral("1"));
    // The second holder was added behind the service's back, so the product is loaded and opened
    // again before the lock is asked for.
    ASSERT_TRUE(products->Load(1).ok());
    ASSERT_TRUE(products->StartEdit());
    EXPECT_FALSE(products->FiscalCodeLocked());
}

// --- a new product ---

TEST_F(ProductServiceTest, ANewProductTakesTheRegistrationsAndTheShopsDefaults)
{
    // The single parameter supplies the section, the group and the subgroup, all as 1.
    setParameter(QStringLiteral("SESGRUSUB"), QStringLiteral("1"));
    setParameter(QStringLiteral("FIGUREFISCAL"), QStringLiteral("3"));
    // A negative default markup is not taken over: the new product starts at zero. The margin
    // below is written with a decimal comma and must be read as 35.5.
    setParameter(QStringLiteral("MARKUP"), QStringLiteral("-5"));
    setParameter(QStringLiteral("MARGEM"), QStringLiteral("35,5"));
    setParameter(QStringLiteral("CONTROLSTOCK"), QStringLiteral("1"));
    // Defaults that do not exist come back as warnings, and the insert starts all the same. The
    // caller gets them as a list because more than one can fail.
    const QList<R> warnings = products->StartInsert();
    // Section 1 exists; group 1 and subgroup 1 do not.
    QStringList messages;
    for (const R& w : warnings)
        messages << w.message;
    EXPECT_EQ(messages, (QStringList{"O campo Grupo é inválido", "O campo Sub Grupo é inválido"}));
    EXPECT_EQ(products->Text(QStringLiteral("SSP_DESCRIPTION")), QStringLiteral("BEBIDAS"));
    EXPECT_EQ(products->Text(QStringLiteral("FGA_DESCRIPTION")), QStringLiteral("TRIBUTADO 18"));
    // The product carries this placeholder until its save draws the real key.
    EXPECT_EQ(products->Value(QStringLiteral("PRD_ID")).toInt(), ProductService::kNewProductKey);
    EXPECT_EQ(products->Value(QStringLiteral("PRD_MARKUP")).value<Money>(), Money());
    EXPECT_EQ(products->Value(QStringLiteral("PRD_MRGLUCRO")).value<Money>(), *Money::parse(QStringLiteral("35.5")));
    EXPECT_EQ(products->Text(QStringLiteral("PRD_CONTROLSTOCK")), QStringLiteral("N"));
    // Compared without blanks at the end, so the width of a text column does not matter.
    for (const auto& [field, expected] : {std::pair{"PRD_TIKET", "S"}, {"PRD_ORIGEM", "NC"}, {"PRD_TYPEDISCOUNT", "P"},
                                          {"PRD_PESADO", "N"}, {"PRD_SERVICE", "N"}, {"PRD_EMBSALE", "UND"}})
        EXPECT_EQ(products->Text(QString::fromLatin1(field)).trimmed(), QString::fromLatin1(expected)) << field;
}

// The genre is the first two digits of the NCM, so 34011190 gives 34. The lookup fills in the NCM,
// the genre and its description together, and refuses an unknown code with a shorter message than
// the save uses.
TEST_F(ProductServiceTest, TheNcmLookupSetsTheGenreOfItsChapter)
{
    products->StartInsert();
    EXPECT_EQ(products->CheckNcm(QStringLiteral("99999999")).message, QStringLiteral("O campo NCM é inválido"));
    ASSERT_TRUE(products->CheckNcm(QStringLiteral("34011190")).ok());
    EXPECT_EQ(products->Text(QStringLiteral("PRD_NCM")), QStringLiteral("34011190"));
    EXPECT_EQ(products->Value(QStringLiteral("PRG_ID")).toInt(), 34);
    EXPECT_EQ(products->Text(QStringLiteral("PRG_DESCRIPTION")), QStringLiteral("SABOES"));
}

// --- loading and retiring ---

TEST_F(ProductServiceTest, OnlyActiveProductsLoadAndOnlyTheirActiveRowsCome)
{
    exec(QStringLiteral("INSERT INTO SUPPLIER (SUP_ID, SUP_NAME) VALUES (999999, 'AJUSTE')"));
    // Of the four price rows, 2 is left out as inactive and 3 because of supplier 999999, although
    // it is active. Row 4 has no supplier at all and must still come, so the load may not depend
    // on finding one.
    for (const char* sql : {
             "INSERT INTO PRICEPRODUCT (PRP_ID, PRD_ID, COP_ID, SUP_ID, PRP_STATUS, PRP_PRICECUST) VALUES (1, 1, 1, 10, 'A', 1)",
             "INSERT INTO PRICEPRODUCT (PRP_ID, PRD_ID, COP_ID, SUP_ID, PRP_STATUS, PRP_PRICECUST) VALUES (2, 1, 1, 10, 'I', 2)",
             "INSERT INTO PRICEPRODUCT (PRP_ID, PRD_ID, COP_ID, SUP_ID, PRP_STATUS, PRP_PRICECUST) VALUES (3, 1, 1, 999999, 'A', 3)",
             // A row without a supplier still belongs to the product.
             "INSERT INTO PRICEPRODUCT (PRP_ID, PRD_ID, COP_ID, PRP_STATUS, PRP_PRICECUST) VALUES (4, 1, 2, 'A', 4)",
             "INSERT INTO PRODUCTXSUPPLIER (PDS_ID, PRD_ID, SUP_ID, PDS_IDSUP, PDS_STATUS) VALUES (1, 1, 10, 'A1', 'A')",
             "INSERT INTO PRODUCTXSUPPLIER (PDS_ID, PRD_ID, SUP_ID, PDS_IDSUP, PDS_STATUS) VALUES (2, 1, 11, 'B1', 'I')",
             "INSERT INTO PRODUCTXIMPOST (PRD_ID, COP_ID, PRI_TYPEITEM) VALUES (1, 1, 'MB')",
         })
        exec(QString::fromLatin1(sql));
    insertProduct(3, QStringLiteral("RETIRADO"), QString(), QStringLiteral("3"), QStringLiteral("I"));

    // A retired product answers NotFound, the same as one that does not exist.
    EXPECT_EQ(products->Load(3).kind, R::NotFound);
    ASSERT_TRUE(products->Load(1).ok());
    ClientDataSet* prices = products->prices().rows();
    QList<int> keys;
    for (prices->First(); !prices->Eof(); prices->Next())
        keys << prices->FieldByName(QStringLiteral("PRP_ID"))->asInteger();
    EXPECT_EQ(keys, (QList<int>{4, 1})); // newest first
    // One of the two references is inactive and stays out.
    EXPECT_EQ(products->references().rows()->RecordCount(), 1);
    EXPECT_EQ(DmProduct().cdsImpost->RecordCount(), 1);
    EXPECT_EQ(products->Text(QStringLiteral("GRP_DESCRIPTION")), QStringLiteral("REFRIGERANTES"));
}

// Stock is the sum of a product's movements, and anything above zero in a company blocks retiring.
// A balance of zero or below does not.
TEST_F(ProductServiceTest, RetiringIsRefusedWhileAnyCompanyStillHoldsStock)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, double>> movements; // company, quantity
        bool refused;
    };
    // In the first case company 1 adds up to 5 - 5 = 0, so a check on the shop's own company alone
    // would let the product go while company 2 still has 3. The 0.4 must not be cut to a whole
    // number, which would make it 0.
    const Case cases[] = {
        // The shop's own company holds none; another company still does.
        {"stock_in_another_company", {{1, 5}, {1, -5}, {2, 3}}, true},
        {"a_fraction_of_a_unit", {{1, 0.4}}, true},
        {"balanced", {{1, 10}, {1, -10}}, false},
        {"negative", {{1, -2}}, false},
    };
    int product = 10;
    // Movement keys run on through all the cases, because the cases share one database.
    int movement = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        insertProduct(product, QString::fromLatin1(c.name).toUpper(), QString(), QString::number(product));
        for (const auto& [company, quantity] : c.movements)
            insertStock(movement++, product, company, quantity);
        ASSERT_TRUE(products->Load(product).ok());
        const R r = products->Delete();
        if (c.refused) {
            EXPECT_EQ(r.kind, R::Refused);
            EXPECT_EQ(r.message, QStringLiteral("Produto com quantidade em estoque, não permitido a exclusão"));
            EXPECT_EQ(stored(product, "PRD_STATUS").toString().trimmed(), QStringLiteral("A"));
        } else {
            EXPECT_TRUE(r.ok()) << r.text().toStdString();
            EXPECT_EQ(stored(product, "PRD_STATUS").toString().trimmed(), QStringLiteral("I"));
        }
        ++product;
    }
}

// Retiring changes three tables: the product and its references become inactive, while its
// terminal copies are deleted. Product 2 has a terminal copy too, so the count of 1 shows that
// only the retired product's copy went.
TEST_F(ProductServiceTest, ARetiredProductTakesItsReferencesAndTerminalCopiesWithIt)
{
    for (const char* sql : {
             "UPDATE PRODUCT SET PRD_EXPORTED = 'S' WHERE PRD_ID = 1",
             "INSERT INTO PRODUCTXSUPPLIER (PDS_ID, PRD_ID, SUP_ID, PDS_IDSUP, PDS_STATUS) VALUES (1, 1, 10, 'A1', 'A')",
             "INSERT INTO PRODUCTXSUPPLIER (PDS_ID, PRD_ID, SUP_ID, PDS_IDSUP, PDS_STATUS) VALUES (2, 1, 11, 'B1', 'A')",
             "INSERT INTO POSXSETTIGNS (PST_ID, PST_TERMINAL, COP_ID) VALUES (1, 1, 1)",
             "INSERT INTO PRODUCTXTERMINAL (PRD_ID, PST_ID, PRD_DESCRIPTION) VALUES (1, 1, 'AGUA MINERAL 500ML')",
             "INSERT INTO PRODUCTXTERMINAL (PRD_ID, PST_ID, PRD_DESCRIPTION) VALUES (2, 1, 'SABAO EM PO 1KG')",
         })
        exec(QString::fromLatin1(sql));
    ASSERT_TRUE(products->Load(1).ok());
    ASSERT_TRUE(products->Delete().ok());
    EXPECT_FALSE(products->HasRecord());
    EXPECT_EQ(stored(1, "PRD_STATUS").toString().trimmed(), QStringLiteral("I"));
    // The flag was set to S beforehand, so the N can only come from the retirement, which has to
    // reach the terminals like any other change.
    EXPECT_EQ(stored(1, "PRD_EXPORTED"), QStringLiteral("N"));
    EXPECT_EQ(count(QStringLiteral("PRODUCTXSUPPLIER"), QStringLiteral("PDS_STATUS = 'A'")), 0);
    EXPECT_EQ(count(QStringLiteral("PRODUCTXTERMINAL")), 1);
    EXPECT_EQ(products->Load(1).kind, R::NotFound);
}

// --- finders ---

TEST_F(ProductServiceTest, FindersAnswerActiveProductsByCodeBarCodeReferenceAndDescription)
{
    // Product 3 has a twelve-digit UPC stored with a zero in front, and product 5 is retired but
    // otherwise complete, so each finder can be shown to pass it over.
    insertProduct(3, QStringLiteral("AGUA TONICA"), QStringLiteral("0036000291452"), QStringLiteral("3"));
    insertProduct(4, QStringLiteral("AGUA 100% PURA"), QString(), QStringLiteral("4"));
    insertProduct(5, QStringLiteral("AGUA RETIRADA"), QStringLiteral("4006381333931"), QStringLiteral("5"), QStringLiteral("I"));
    exec(QStringLiteral("INSERT INTO PRODUCTXSUPPLIER (PDS_ID, PRD_ID, SUP_ID, PDS_IDSUP, PDS_STATUS) VALUES (1, 2, 10, 'AB123', 'A')"));

    // The finders answer with the product's key, and with 0 when nothing matches. A caller must
    // test for 0 before loading.
    EXPECT_EQ(products->FindByCode(2), 2);
    EXPECT_EQ(products->FindByCode(5), 0);
    EXPECT_EQ(products->FindByBarcode(QStringLiteral("7891000000014 ")), 1);
    EXPECT_EQ(products->FindByBarcode(QStringLiteral("036000291452")), 3); // a UPC finds its EAN-13
    EXPECT_EQ(products->FindByBarcode(QStringLiteral("4006381333931")), 0);
    // An empty text must not match the products that have no bar code.
    EXPECT_EQ(products->FindByBarcode(QString()), 0);
    // The code is brought to its stored form before the search, so ab 12 3 finds AB123. The
    // supplier is part of the search, and the same code under supplier 11 finds nothing.
    EXPECT_EQ(products->FindByReference(10, QStringLiteral("ab 12 3")), 2);
    EXPECT_EQ(products->FindByReference(11, QStringLiteral("AB123")), 0);

    QList<int> found;
    for (const ProductMatch& m : products->FindByDescriptionPrefix(QStringLiteral("agua")))
        found << m.id;
    // The prefix is matched without regard to case, and the result is sorted by description: AGUA
    // 100% PURA, AGUA MINERAL 500ML, AGUA TONICA. The retired AGUA RETIRADA is missing.
    EXPECT_EQ(found, (QList<int>{4, 1, 3}));
    // The second argument caps the number of matches returned.
    EXPECT_EQ(products->FindByDescriptionPrefix(QStringLiteral("agua"), 1).size(), 1);
    // The text is taken as it is typed: a percent sign is no wildcard.
    ASSERT_EQ(products->FindByDescriptionPrefix(QStringLiteral("AGUA 100%")).size(), 1);
    // Taken as a wildcard, AGUA% would find all three active products; as plain text it is the
    // start of none.
    EXPECT_TRUE(products->FindByDescriptionPrefix(QStringLiteral("AGUA%")).isEmpty());
}

} // namespace
