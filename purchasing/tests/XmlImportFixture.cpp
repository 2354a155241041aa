/*
 * Extends the purchase shop with what the import of supplier files needs: barcodes, NCM tax rows,
 * four more products with supplier references and key sequences. SetUp lets the base fixture build
 * the shop, then runs the seed and creates the folder into which writeFile puts its documents.
 * putParameter rewrites a setting for both companies, and Ean13 completes a barcode.
 */
#include "purchasing/tests/XmlImportFixture.h"

#include "platform/testsupport/TestEnv.h"

namespace purchasetest {

namespace {

// Run from top to bottom: products come before the supplier rows that name them, and the
// PRD_EMBBUY update comes after the inserts so that it reaches the new products too. The sequence
// values equal the highest keys in use, so another product or supplier row here means raising
// them. Product 11 is inserted without a markup, and supplier row 9 holds 12 units.
const char* const kSeed[] = {
    "UPDATE PRODUCTXSUPPLIER SET PDS_BARCODE = '7891000100103' WHERE PDS_ID = 1",
    "UPDATE PRODUCTXSUPPLIER SET PDS_BARCODE = '7891000200209' WHERE PDS_ID = 2",
    "INSERT INTO PRODUCTGENERO (PRG_ID, PRG_CLASS, PRG_DESCRIPTION) VALUES (10, 10, 'CEREAIS')",
    "INSERT INTO PRODUCTGENERO (PRG_ID, PRG_CLASS, PRG_DESCRIPTION) VALUES (22, 22, 'BEBIDAS')",
    "INSERT INTO SUBGROUP (SBG_ID, SBG_DESCRIPTION, SSP_ID, GRP_ID) VALUES (1, 'ARROZ E FEIJAO', 1, 1)",
    "INSERT INTO TRIBUTEXPRODUCT (TBT_ID, TBT_DESC, TBT_NCM, TBT_ALQTA) VALUES (1, 'ARROZ', '10063021', 10)",
    "INSERT INTO TRIBUTEXPRODUCT (TBT_ID, TBT_DESC, TBT_NCM, TBT_ALQTA) VALUES (2, 'AGUA', '22011000', 10)",
    "INSERT INTO TRIBUTEXPRODUCT (TBT_ID, TBT_DESC, TBT_NCM, TBT_ALQTA) VALUES (3, 'ACUCAR', '17019900', 10)",
    "INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRG_ID, FGA_ID, PRD_DESCRIPTION, PRD_NCM, PRD_CODFISCAL, PRD_PRICESALE, "
    "PRD_EMBSALE, PRD_CONTROLSTOCK, PRD_STATUS, PRD_ORIGEM, PRD_MARKUP, PRD_MRGLUCRO, PRD_PESADO) "
    "VALUES (8, 1, 1, 1, 'QUEIJO MUSSARELA KG', '04061010', 'Q8', 39.90, 'KG', 'S', 'A', 'NC', 30, 40, 'S')",
    "INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRG_ID, FGA_ID, PRD_DESCRIPTION, PRD_NCM, PRD_CODFISCAL, PRD_PRICESALE, "
    "PRD_EMBSALE, PRD_CONTROLSTOCK, PRD_STATUS, PRD_ORIGEM, PRD_MARKUP, PRD_MRGLUCRO, PRD_PESADO) "
    "VALUES (9, 1, 1, 1, 'AGUA MINERAL 500ML', '22011000', 'W9', 2.50, 'UN', 'S', 'A', 'NC', 30, 40, 'N')",
    "INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRG_ID, FGA_ID, PRD_DESCRIPTION, PRD_NCM, PRD_CODFISCAL, PRD_PRICESALE, "
    "PRD_EMBSALE, PRD_CONTROLSTOCK, PRD_STATUS, PRD_ORIGEM, PRD_MARKUP, PRD_MRGLUCRO, PRD_PESADO) "
    "VALUES (10, 1, 1, 1, 'SABAO EM PO 1KG', '34022000', 'S10', 12.90, 'UN', 'S', 'A', 'NC', 30, 40, 'N')",
    "INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRG_ID, FGA_ID, PRD_DESCRIPTION, PRD_NCM, PRD_CODFISCAL, PRD_PRICESALE, "
    "PRD_EMBSALE, PRD_CONTROLSTOCK, PRD_STATUS, PRD_ORIGEM, PRD_MRGLUCRO, PRD_PESADO) "
    "VALUES (11, 1, 1, 1, 'SEM MARKUP', '34022000', 'N11', 5, 'UN', 'S', 'A', 'NC', 40, 'N')",
    "INSERT INTO PRODUCTXSUPPLIER (PDS_ID, PRD_ID, SUP_ID, PDS_IDSUP, PDS_STATUS) VALUES (8, 8, 10, 'QJ-08', 'A')",
    "INSERT INTO PRODUCTXSUPPLIER (PDS_ID, PRD_ID, SUP_ID, PDS_IDSUP, PDS_STATUS, PDS_QTDEUNIT) "
    "VALUES (9, 9, 10, 'AG-12', 'A', 12)",
    "INSERT INTO PRODUCTXSUPPLIER (PDS_ID, PRD_ID, SUP_ID, PDS_IDSUP, PDS_STATUS) VALUES (10, 10, 10, 'sb-10', 'A')",
    "INSERT INTO PRODUCTXSUPPLIER (PDS_ID, PRD_ID, SUP_ID, PDS_IDSUP, PDS_STATUS) VALUES (11, 11, 10, 'NM-11', 'A')",
    "UPDATE PRODUCT SET PRD_EMBBUY = 'UND' WHERE PRD_EMBBUY IS NULL",
    // The keys go on from the rows the shop holds.
    "INSERT INTO SEQUENCES (SEQ_NAME, SEQ_VALUE, SEQ_STATUS) VALUES ('PRD_ID', 11, 'A')",
    "INSERT INTO SEQUENCES (SEQ_NAME, SEQ_VALUE, SEQ_STATUS) VALUES ('PDS_ID', 11, 'A')",
    "INSERT INTO SEQUENCES (SEQ_NAME, SEQ_VALUE, SEQ_STATUS) VALUES ('SUP_ID', 14, 'A')",
};

} // namespace

// Weighs the digits 1 and 3 in turn from the left and appends what is missing to the next ten. For
// 789100010010 the sum is 17 + 3 x 10 = 47, so the check digit is 3. The text must be exactly
// twelve digits.
QString Ean13(const QString& first12)
{
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += first12.at(i).digitValue() * (i % 2 == 0 ? 1 : 3);
    // The outer remainder turns 10 into 0 when the sum is already a multiple of ten.
    return first12 + QString::number((10 - sum % 10) % 10);
}

void XmlImportFixture::SetUp()
{
    // Must come first: it provides the database and the rows that the seed updates and refers to.
    PurchaseFixture::SetUp();
    for (const char* sql : kSeed)
        exec(QString::fromLatin1(sql));
    // Gives the products added by the seed their tax row, for company 1 only. The bounds follow
    // the product keys in kSeed and must change with them.
    for (int product = 8; product <= 11; ++product)
        exec(QStringLiteral("INSERT INTO PRODUCTXIMPOST (PRD_ID, COP_ID, PRI_PISSAIDA, PRI_COFINSSAIDA, PRI_STATUS) "
                            "VALUES (:P, 1, 0.65, 3, 'A')"),
             {{QStringLiteral("P"), product}});
    folder = TestEnv::newDir(QStringLiteral("xml"));
}

// Deletes the code's rows whatever their company, then inserts one for each of the two, so it
// works whether or not the parameter existed.
void XmlImportFixture::putParameter(const QString& code, const QString& value)
{
    exec(QStringLiteral("DELETE FROM SYSTEMPARAMETERSXCOMP WHERE SP_CODE = :C"), {{QStringLiteral("C"), code}});
    for (int company : {kCompany, kBranch})
        exec(QStringLiteral("INSERT INTO SYSTEMPARAMETERSXCOMP (SP_TYPE, SP_CODE, SP_VALUE, SP_STATUS, SP_REGDATE, SP_REGUSER, "
                            "COP_ID) VALUES ('BACKOFFICE', :C, :V, 'A', CURRENT_DATE, 'ADM', :COP)"),
             {{QStringLiteral("C"), code}, {QStringLiteral("V"), value}, {QStringLiteral("COP"), company}});
    // The rows were changed behind the data module's back; without this it could go on answering
    // with a value read earlier.
    dm->ClearParameterCache();
}

// Needs the folder made in SetUp; a second call with the same name replaces the first file.
QString XmlImportFixture::writeFile(const XmlDocument& wanted, const QString& name)
{
    return WriteSupplierFile(wanted, folder, name);
}

} // namespace purchasetest
