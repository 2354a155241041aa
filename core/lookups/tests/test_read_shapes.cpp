// The shared read shapes on an upgraded shop database: each select list runs over
// the aliases given and comes back under the names the shape lists, with the values
// of the row's own table and of its city.
#include "core/lookups/ReadShapes.h"
#include "core/lookups/tests/LookupsFixture.h"

namespace {

// Keeps the order of the result columns, so comparing this list with a shape's field list checks
// the order as well as the names.
QStringList columnNames(const DbResult& r)
{
    QStringList names;
    for (const DbColumn& c : r.columns())
        names << c.name;
    return names;
}

class ReadShapes : public LookupsFixture
{
};

TEST_F(ReadShapes, EachShapeComesBackUnderItsFieldNamesOverTheAliasesGiven)
{
    addCity(7, QStringLiteral("MG"));
    exec(QStringLiteral("INSERT INTO PEOPLE (PEO_ID, PEO_NAME, CIT_ID, PEO_DOC) VALUES (5, 'MARIA', 7, '12345678909')"));
    // Company 1 is already there when the test starts, so it is updated, not inserted; LOJA, SAO
    // PAULO and SP, expected below, come from rows this test does not write.
    exec(QStringLiteral("UPDATE COMPANY SET COP_FANTASY = 'LOJA CENTRO', CIT_ID = 1 WHERE COP_ID = 1"));
    addProduct(3, QStringLiteral("7891234567895"));
    exec(QStringLiteral("UPDATE PRODUCT SET PRD_PRICESALE = 8.5, PRD_PESADO = 'N' WHERE PRD_ID = 3"));

    struct Case {
        const char* name;
        QString sql;
        QStringList fields;
        // Only a sample of the columns is checked by value; fields covers the whole list of names.
        std::vector<std::pair<const char*, QVariant>> values;
    };
    // Each FROM clause has to declare the very aliases its select list was built with. The
    // customer case passes C and CC, while the company case passes none and so relies on COP and
    // CIT1.
    const Case cases[] = {
        {"product", QStringLiteral("SELECT ") + ProductForSaleColumns(u"P") + QStringLiteral(" FROM PRODUCT P WHERE P.PRD_ID = 3"),
         ProductForSaleFields(),
         {{"PRD_BARCODE", QStringLiteral("7891234567895")}, {"PRD_DESCRIPTION", QStringLiteral("PRODUTO 3")},
          {"PRD_PESADO", QStringLiteral("N")}}},
        {"customer", QStringLiteral("SELECT ") + CustomerForDocumentColumns(u"C", u"CC") +
                         QStringLiteral(" FROM PEOPLE C INNER JOIN CITY CC ON CC.CIT_ID = C.CIT_ID WHERE C.PEO_ID = 5"),
         CustomerForDocumentFields(),
         {{"PEO_NAME", QStringLiteral("MARIA")}, {"PEO_DOC", QStringLiteral("12345678909")},
          {"CITPEOPLE", QStringLiteral("CIDADE 7")}, {"UFPEOPLE", QStringLiteral("MG")}}},
        {"company", QStringLiteral("SELECT ") + CompanyForDocumentColumns() +
                        QStringLiteral(" FROM COMPANY COP INNER JOIN CITY CIT1 ON CIT1.CIT_ID = COP.CIT_ID WHERE COP.COP_ID = 1"),
         CompanyForDocumentFields(),
         {{"COP_NAME", QStringLiteral("LOJA")}, {"COP_FANTASY", QStringLiteral("LOJA CENTRO")},
          {"CITCOMPANY", QStringLiteral("SAO PAULO")}, {"CITUF", QStringLiteral("SP")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DbResult r = db.query(c.sql);
        ASSERT_EQ(r.rowCount(), 1);
        EXPECT_EQ(columnNames(r), c.fields);
        for (const auto& [field, expected] : c.values)
            EXPECT_EQ(r.value(0, field).toString().trimmed(), expected.toString()) << field;
    }
    // PRD_ID serves only as the filter in the product query and is not handed back by the shape.
    EXPECT_FALSE(ProductForSaleFields().contains(QStringLiteral("PRD_ID")));
}

TEST_F(ReadShapes, ACustomerWithoutCreditLimitReadsAZeroLimit)
{
    exec(QStringLiteral("INSERT INTO PEOPLE (PEO_ID, PEO_NAME, CIT_ID) VALUES (5, 'JOSE', 1)"));
    const DbResult r = db.query(QStringLiteral("SELECT ") + CustomerForDocumentColumns() +
                                QStringLiteral(" FROM PEOPLE PEO INNER JOIN CITY CIT ON CIT.CIT_ID = PEO.CIT_ID"));
    ASSERT_EQ(r.rowCount(), 1);
    // Checked first because reading Money from an invalid QVariant also gives a default Money, so
    // the comparison below could not tell a missing value from a zero one.
    EXPECT_TRUE(r.value(0, "LIMITE").isValid());
    EXPECT_EQ(r.value(0, "LIMITE").value<Money>(), Money());
}

} // namespace
