// A product's supplier references on a shop database: the checks of a reference in
// their order, the code kept without blanks, one product per supplier code, and what
// a posted reference takes from its product.
#include "registrations/ProductReferences.h"
#include "registrations/ProductService.h"
#include "registrations/TDmProduct.h"
#include "registrations/tests/ProductFixture.h"

#include "platform/dataset/ClientDataSet.h"

#include <functional>
#include <vector>

namespace {

using R = RegistrationResult;

// Unlike the price tests, no product is open after SetUp. Tests first write the references and bar
// codes they need and then call edit(), so that the load sees them.
class ProductReferencesTest : public ProductFixture
{
protected:
    void SetUp() override
    {
        ProductFixture::SetUp();
        products = std::make_unique<ProductService>(DmProduct());
    }
    void TearDown() override
    {
        // The service goes before the data module it was built on.
        products.reset();
        ProductFixture::TearDown();
    }

    void edit(int product)
    {
        ASSERT_TRUE(products->Load(product).ok());
        ASSERT_TRUE(products->StartEdit());
    }
    ProductReferences& refs() { return products->references(); }
    DataField* field(const char* name) { return refs().rows()->FieldByName(QString::fromLatin1(name)); }
    // Writes an active reference straight to the table, past the checks of PostReference, which is
    // how a test gets duplicates the service would refuse. The small keys stay clear of the 101
    // that the first posted reference draws.
    void addReference(int id, int product, int supplier, const char* code)
    {
        exec(QStringLiteral("INSERT INTO PRODUCTXSUPPLIER (PDS_ID, PRD_ID, SUP_ID, PDS_IDSUP, PDS_STATUS) VALUES (:ID, :P, :S, :C, 'A')"),
             {{"ID", id}, {"P", product}, {"S", supplier}, {"C", QString::fromLatin1(code)}});
    }

    std::unique_ptr<ProductService> products;
};

TEST_F(ProductReferencesTest, AReferenceIsCheckedInOrderAndTakesItsProductsDescriptionAndBarCode)
{
    edit(1);
    refs().StartReference();
    EXPECT_EQ(field("PRD_DESCRIPTION")->asString(), QStringLiteral("AGUA MINERAL 500ML"));
    // The check digit is wrong: 789100000001 weighted 1 and 3 in turn sums to 46, so the last
    // digit should be 4. The fault stays hidden until supplier and code have passed.
    field("PDS_BARCODE")->setAsString(QStringLiteral("7891000000015"));
    struct Step {
        const char* message;
        const char* field;
        std::function<void()> fix;
    };
    // The supplier is looked at twice: first only whether it is filled in, then, after the code,
    // whether it is valid. The two blanks in the invalid message are part of the text and are
    // compared as they stand.
    const std::vector<Step> steps{
        {"O campo Fornecedor deve ser preenchido!", "SUP_ID", [&] { field("SUP_ID")->setAsInteger(12); }},
        {"O campo Referência Fornecedor deve ser preenchido!", "PDS_IDSUP", [&] { field("PDS_IDSUP")->setAsString(QStringLiteral("ab 12 3")); }},
        // Supplier 12 is no longer active.
        {"O campo Fornecedor  é inválido", "SUP_ID", [&] { field("SUP_ID")->setAsInteger(10); }},
        {"EAN inválido [7891000000015]", "PDS_BARCODE", [&] { field("PDS_BARCODE")->clear(); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.message);
        const R r = refs().PostReference();
        EXPECT_EQ(r.kind, R::Refused);
        EXPECT_EQ(r.message, QString::fromUtf8(step.message));
        EXPECT_EQ(r.field, QString::fromLatin1(step.field));
        // The reference stays open after a refusal, so each fix continues from the last.
        EXPECT_TRUE(refs().IsEditing());
        step.fix();
    }
    ASSERT_TRUE(refs().PostReference().ok());
    EXPECT_EQ(field("PDS_ID")->asInteger(), 101);
    EXPECT_EQ(field("PDS_IDSUP")->asString(), QStringLiteral("AB123"));
    // The bar code was cleared by the last fix; an empty one is filled from the product when the
    // reference is posted.
    EXPECT_EQ(field("PDS_BARCODE")->asString(), QStringLiteral("7891000000014"));
    EXPECT_EQ(field("PDS_STATUS")->displayText(), QStringLiteral("ATIVO"));
    ASSERT_TRUE(products->Save().ok());
    EXPECT_EQ(value(QStringLiteral("SELECT PDS_STATUS FROM PRODUCTXSUPPLIER WHERE PDS_ID = 101 AND PRD_ID = 1")).toString(),
              QStringLiteral("A"));
}

TEST_F(ProductReferencesTest, AProductWithoutAGtinGivesItsReferenceNone)
{
    // The text SEM GTIN stands in the bar code column in place of a code and must not be copied
    // into the reference.
    exec(QStringLiteral("UPDATE PRODUCT SET PRD_BARCODE = 'SEM GTIN' WHERE PRD_ID = 1"));
    edit(1);
    refs().StartReference();
    field("SUP_ID")->setAsInteger(10);
    field("PDS_IDSUP")->setAsString(QStringLiteral("X9"));
    ASSERT_TRUE(refs().PostReference().ok());
    EXPECT_TRUE(field("PDS_BARCODE")->isNull());
}

TEST_F(ProductReferencesTest, ANewReferenceMayNotTakeACodeTheSupplierUsesForAnotherProduct)
{
    addReference(1, 2, 10, "AB123");
    edit(1);
    refs().StartReference();
    field("SUP_ID")->setAsInteger(10);
    // The blank matters: the stored code is AB123, so the clash is found only if blanks are
    // removed before the lookup.
    field("PDS_IDSUP")->setAsString(QStringLiteral("AB 123"));
    const R r = refs().PostReference();
    EXPECT_EQ(r.kind, R::Refused);
    EXPECT_EQ(r.message, QStringLiteral("Referência já existente no produto [ 2 ] para esse fornecedor !"));
    // Another supplier may use the same code.
    field("SUP_ID")->setAsInteger(11);
    // The refused reference is still open, and changing its supplier is enough to post it.
    EXPECT_TRUE(refs().PostReference().ok());
}

// Editing follows a looser rule than inserting: the clash already exists in the table, and a real
// bar code on the product lets the edit through when the other product does not share it.
TEST_F(ProductReferencesTest, AnEditedReferenceIsRefusedWhenTwoActiveProductsHoldTheCode)
{
    // Without a real bar code every product counts; with one, only those sharing it.
    struct Case {
        const char* barcode;
        bool refused;
    };
    const Case cases[] = {{"SEM GTIN", true}, {"", true}, {"7891000000014", false}};
    addReference(1, 1, 10, "AB123");
    addReference(2, 2, 10, "AB123");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.barcode);
        // The bar code is changed before the product is loaded, since the open product carries the
        // value it was loaded with.
        exec(QStringLiteral("UPDATE PRODUCT SET PRD_BARCODE = :B WHERE PRD_ID = 1"), {{"B", QString::fromLatin1(c.barcode)}});
        edit(1);
        ASSERT_TRUE(refs().EditReference().ok());
        // A change that has nothing to do with the code, so a refusal can only come from the clash
        // already stored.
        field("PDS_QTDEUNIT")->setAsInteger(12);
        const R r = refs().PostReference();
        if (c.refused)
            EXPECT_EQ(r.message, QStringLiteral("Referência já existente em outro produto para esse fornecedor!"));
        else
            EXPECT_TRUE(r.ok());
        // The refused cases leave the product in edit; cancelling lets the next case load it
        // afresh.
        products->Cancel();
    }
}

TEST_F(ProductReferencesTest, ARetiredReferenceCannotBeEditedAndGoesWithTheSave)
{
    addReference(1, 1, 10, "AB123");
    edit(1);
    // The retired reference stays in the list, marked INATIVO, until the product is saved.
    // EditReference must therefore look at the status itself, and only the load after the save
    // drops the row.
    ASSERT_TRUE(refs().RetireReference());
    EXPECT_EQ(field("PDS_STATUS")->displayText(), QStringLiteral("INATIVO"));
    const R r = refs().EditReference();
    EXPECT_EQ(r.kind, R::Refused);
    EXPECT_EQ(r.message, QStringLiteral("Registro já Excluido!"));
    ASSERT_TRUE(products->Save().ok());
    EXPECT_EQ(value(QStringLiteral("SELECT PDS_STATUS FROM PRODUCTXSUPPLIER WHERE PDS_ID = 1")).toString(), QStringLiteral("I"));
    EXPECT_EQ(refs().rows()->RecordCount(), 0);
}

TEST_F(ProductReferencesTest, TheSupplierLookupShowsTheActiveSuppliersName)
{
    edit(1);
    refs().StartReference();
    ASSERT_TRUE(refs().CheckSupplier(QStringLiteral("11")).ok());
    EXPECT_EQ(field("SUP_NAME")->asString(), QStringLiteral("ATACADO PARANA"));
    EXPECT_EQ(refs().CheckSupplier(QStringLiteral("12")).message, QStringLiteral("O campo Fornecedor  é inválido"));
    // A failed lookup also empties the name, so the one of supplier 11 does not stay beside a
    // refused supplier.
    EXPECT_TRUE(field("SUP_NAME")->asString().isEmpty());
}

} // namespace
