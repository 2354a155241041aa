/*
 * Builds the product shop once as a template database and puts a logged-on session around each
 * test that works on a copy of it. The base SetUp asks templateDatabase() for the file to copy;
 * the first call seeds it, later ones get the same file. The insert helpers and setParameter write
 * through the fixture's own connection `db`, so their rows stay in the current copy.
 * FillValidProduct goes through ProductService instead and leaves the saving to its caller.
 */
#include "registrations/tests/ProductFixture.h"

#include "registrations/ProductService.h"

#include "core/params/SystemParameters.h"
#include "core/session/Session.h"
#include "platform/base/Money.h"

namespace {

// Runs on a copy of the base template, which already holds cities 1 and 2, so companies and
// suppliers can name them in CIT_ID.
void seedProducts(DbConnection& c)
{
    // Rows go in list order, parents before the rows that use their ids: product 2 needs section
    // 2, group 6, subgroup 8, genre 34 and figure 3. Figure 4 gets no ITEMFIGUREAUDITING row.
    // insertProduct and FillValidProduct repeat some of these ids, so they change together.
    for (const char* sql : {
             "INSERT INTO COMPANY (COP_ID, COP_NAME, CIT_ID, COP_DOC, COP_REGFED, COP_STATUS) "
             "VALUES (1, 'LOJA MATRIZ', 1, '12345678901234', 'LR', 'A')",
             "INSERT INTO COMPANY (COP_ID, COP_NAME, CIT_ID, COP_DOC, COP_REGFED, COP_STATUS) "
             "VALUES (2, 'FILIAL SIMPLES', 2, '22333444000155', 'SI', 'A')",
             "INSERT INTO COMPANY (COP_ID, COP_NAME, CIT_ID, COP_DOC, COP_REGFED, COP_STATUS) "
             "VALUES (3, 'FILIAL PRESUMIDO', 1, '33444555000166', 'LP', 'A')",
             "INSERT INTO SESSIONPRODUCT (SSP_ID, SSP_DESCRIPTION, SSP_STATUS) VALUES (1, 'BEBIDAS', 'A')",
             "INSERT INTO SESSIONPRODUCT (SSP_ID, SSP_DESCRIPTION, SSP_STATUS) VALUES (2, 'LIMPEZA', 'A')",
             "INSERT INTO GROUPPRODUCT (GRP_ID, GRP_DESCRIPTION, SSP_ID, GRP_STATUS) VALUES (5, 'REFRIGERANTES', 1, 'A')",
             "INSERT INTO GROUPPRODUCT (GRP_ID, GRP_DESCRIPTION, SSP_ID, GRP_STATUS) VALUES (6, 'DETERGENTES', 2, 'A')",
             "INSERT INTO SUBGROUP (SBG_ID, SBG_DESCRIPTION, SSP_ID, GRP_ID, SBG_STATUS) VALUES (7, 'COLAS', 1, 5, 'A')",
             "INSERT INTO SUBGROUP (SBG_ID, SBG_DESCRIPTION, SSP_ID, GRP_ID, SBG_STATUS) VALUES (8, 'LIQUIDOS', 2, 6, 'A')",
             "INSERT INTO FIGUREAUDITING (FGA_ID, FGA_DESCRIPTION, FGA_STATUS) VALUES (3, 'TRIBUTADO 18', 'A')",
             "INSERT INTO FIGUREAUDITING (FGA_ID, FGA_DESCRIPTION, FGA_STATUS) VALUES (4, 'SEM REGRAS', 'A')",
             "INSERT INTO CODEFISCOOPERATION (CFO_ID, CFO_CODE) VALUES (1, '5102')",
             "INSERT INTO ITEMFIGUREAUDITING (IFG_ID, FGA_ID, CFO_ID, IFG_FINALITY, IFG_UFHOME, IFG_DESTINATION, IFG_ALIQUOTA) "
             "VALUES (1, 3, 1, '1', 'SP', 'SP', 12)",
             "INSERT INTO ITEMFIGUREAUDITING (IFG_ID, FGA_ID, CFO_ID, IFG_FINALITY, IFG_UFHOME, IFG_DESTINATION, IFG_ALIQUOTA) "
             "VALUES (2, 3, 1, '15', 'PR', 'PR', 7)",
             "INSERT INTO ITEMFIGUREAUDITING (IFG_ID, FGA_ID, CFO_ID, IFG_FINALITY, IFG_UFHOME, IFG_DESTINATION, IFG_ALIQUOTA) "
             "VALUES (3, 3, 1, '2', 'SP', 'SP', 18)",
             "INSERT INTO ITEMFIGUREAUDITING (IFG_ID, FGA_ID, CFO_ID, IFG_FINALITY, IFG_UFHOME, IFG_DESTINATION, IFG_ALIQUOTA) "
             "VALUES (4, 3, 1, '2', 'SP', 'PR', 12)",
             "INSERT INTO PRODUCTGENERO (PRG_ID, PRG_CLASS, PRG_DESCRIPTION, PRG_STATUS) VALUES (22, '22', 'BEBIDAS', 'A')",
             "INSERT INTO PRODUCTGENERO (PRG_ID, PRG_CLASS, PRG_DESCRIPTION, PRG_STATUS) VALUES (34, '34', 'SABOES', 'A')",
             "INSERT INTO TRIBUTEXPRODUCT (TBT_ID, TBT_DESC, TBT_NCM, TBT_ALQTA) VALUES (1, 'AGUAS', '22011000', 10)",
             "INSERT INTO TRIBUTEXPRODUCT (TBT_ID, TBT_DESC, TBT_NCM, TBT_ALQTA) VALUES (2, 'SABOES', '34011190', 20)",
             "INSERT INTO TRIBUTEXPRODUCT (TBT_ID, TBT_DESC, TBT_NCM, TBT_ALQTA) VALUES (3, 'CAVALOS', '01012100', 5)",
             "INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, CIT_ID, SUP_DOC, SUP_OPTSIMPLES, SUP_STATUS) "
             "VALUES (10, 'DISTRIBUIDORA PAULISTA', 1, '11222333000181', 'N', 'A')",
             "INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, CIT_ID, SUP_DOC, SUP_OPTSIMPLES, SUP_STATUS) "
             "VALUES (11, 'ATACADO PARANA', 2, '44555666000177', 'S', 'A')",
             "INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, CIT_ID, SUP_DOC, SUP_OPTSIMPLES, SUP_STATUS) "
             "VALUES (12, 'FORNECEDOR ANTIGO', 1, '55666777000188', 'N', 'I')",
             "INSERT INTO PRODUCT (PRD_ID, GRP_ID, SSP_ID, SBG_ID, PRG_ID, FGA_ID, PRD_NCM, PRD_DESCRIPTION, PRD_BARCODE, "
             "PRD_CODFISCAL, PRD_STATUS, PRD_CONTROLSTOCK, PRD_TIKET, PRD_EMBBUY, PRD_EMBSALE, PRD_ORIGEM, PRD_MARKUP, "
             "PRD_MRGLUCRO, PRD_PRICESALE, PRD_TYPEDISCOUNT) VALUES (1, 5, 1, 7, 22, 3, '22011000', 'AGUA MINERAL 500ML', "
             "'7891000000014', '1', 'A', 'S', 'S', 'UND', 'UND', 'NC', 30, 40, 2.5, 'P')",
             "INSERT INTO PRODUCT (PRD_ID, GRP_ID, SSP_ID, SBG_ID, PRG_ID, FGA_ID, PRD_NCM, PRD_DESCRIPTION, PRD_BARCODE, "
             "PRD_CODFISCAL, PRD_STATUS, PRD_CONTROLSTOCK, PRD_TIKET, PRD_EMBBUY, PRD_EMBSALE, PRD_ORIGEM, PRD_MARKUP, "
             "PRD_MRGLUCRO, PRD_PRICESALE, PRD_TYPEDISCOUNT) VALUES (2, 6, 2, 8, 34, 3, '34011190', 'SABAO EM PO 1KG', "
             "'7891000000021', '2', 'A', 'S', 'S', 'CXA', 'UND', 'NC', 25, 35, 12.9, 'P')",
         })
        c.execute(QString::fromLatin1(sql));
    // setParameter only updates, so the parameter rows have to be in the template before a test
    // can change one.
    SeedSystemParameters(c);
    // Counters start at 100, above the ids and fiscal codes 1 and 2 of the seeded products, which
    // leaves low numbers for rows a test inserts by hand.
    for (const char* name : {"PRD_ID", "PRD_CODFISCAL", "PRP_ID", "PDS_ID"})
        c.execute(QStringLiteral("INSERT INTO SEQUENCES (SEQ_NAME, SEQ_VALUE, SEQ_STATUS) VALUES (:N, 100, 'A')"),
                  {{QStringLiteral("N"), QString::fromLatin1(name)}});
}

} // namespace

QString ProductFixture::templateDatabase() const
{
    // The name is the key derivedTemplate() keeps the file under, so the seed runs once however
    // many tests ask. If the copy fails the answer is empty, and the base SetUp then fails on its
    // own copy.
    return derivedTemplate(QStringLiteral("shop-products"), seedProducts);
}

void ProductFixture::SetUp()
{
    RegistrationsFixture::SetUp();
    // The company's id and document number repeat the first seeded COMPANY row and have to follow
    // it if that row changes.
    CurrentSession().logOn(QStringLiteral("shop"), SessionUser{1, QStringLiteral("ADMIN"), QStringLiteral("ADMINISTRADOR"), 1},
                           SessionCompany{1, QStringLiteral("12345678901234")});
}

void ProductFixture::TearDown()
{
    // The session is not a member of the fixture, so a logon left here could carry over into the
    // next test.
    CurrentSession().clear();
    RegistrationsFixture::TearDown();
}

void ProductFixture::setParameter(const QString& code, const QString& value)
{
    // There is no company in the filter: every row with this code gets the value, and a code
    // without a row changes nothing.
    exec(QStringLiteral("UPDATE SYSTEMPARAMETERSXCOMP SET SP_VALUE = :V WHERE SP_CODE = :C"), {{"V", value}, {"C", code}});
}

// Bypasses ProductService and its checks and leaves the PRD_ID counter alone, so the caller picks
// an id other than the seeded 1 and 2.
void ProductFixture::insertProduct(int id, const QString& description, const QString& barcode, const QString& fiscalCode,
                                   const QString& status)
{
    // A null barcode or fiscal code is bound as an empty QVariant, for a NULL column; an empty but
    // non-null string is bound as text.
    exec(QStringLiteral("INSERT INTO PRODUCT (PRD_ID, GRP_ID, SSP_ID, SBG_ID, PRG_ID, FGA_ID, PRD_NCM, PRD_DESCRIPTION, "
                        "PRD_BARCODE, PRD_CODFISCAL, PRD_STATUS, PRD_CONTROLSTOCK, PRD_TIKET, PRD_EMBBUY, PRD_EMBSALE, "
                        "PRD_ORIGEM, PRD_MARKUP, PRD_MRGLUCRO, PRD_PRICESALE) "
                        "VALUES (:ID, 5, 1, 7, 22, 3, '22011000', :D, :B, :F, :S, 'S', 'S', 'UND', 'UND', 'NC', 30, 40, 3)"),
         {{"ID", id}, {"D", description}, {"B", barcode.isNull() ? QVariant() : QVariant(barcode)},
          {"F", fiscalCode.isNull() ? QVariant() : QVariant(fiscalCode)}, {"S", status}});
}

void ProductFixture::insertStock(int id, int productId, int companyId, double quantity)
{
    // The sign stays in PRS_QTDE and is repeated as a letter in PRS_DC: -3 is written as -3 with
    // 'D', 5 as 5 with 'C', and 0 counts as 'C'.
    exec(QStringLiteral("INSERT INTO PRODUCTXSTOCK (PRS_ID, PRD_ID, COP_ID, PRS_QTDE, PRS_DC, PRS_STATUS) "
                        "VALUES (:ID, :P, :C, :Q, :DC, 'A')"),
         {{"ID", id}, {"P", productId}, {"C", companyId}, {"Q", quantity}, {"DC", quantity < 0 ? "D" : "C"}});
}

// The ids exist in the seed and fit together: subgroup 7 lies in group 5 of section 1. No barcode
// or fiscal code is set, so a test that needs one adds it.
void ProductFixture::FillValidProduct(ProductService& products, const QString& description)
{
    products.SetValue(QStringLiteral("PRD_NCM"), QStringLiteral("22011000"));
    products.SetValue(QStringLiteral("PRD_DESCRIPTION"), description);
    for (const auto& [field, value] : {std::pair{"SSP_ID", 1}, {"GRP_ID", 5}, {"SBG_ID", 7}, {"FGA_ID", 3}, {"PRG_ID", 22}})
        products.SetValue(QString::fromLatin1(field), value);
    products.SetValue(QStringLiteral("PRD_MARKUP"), QVariant::fromValue(Money::fromInt(30)));
    products.SetValue(QStringLiteral("PRD_MRGLUCRO"), QVariant::fromValue(Money::fromInt(40)));
    // fromUnits counts ten-thousandths, unlike fromInt above: 49900 / 10000 = 4,99.
    products.SetValue(QStringLiteral("PRD_PRICESALE"), QVariant::fromValue(Money::fromUnits(49900)));
}
