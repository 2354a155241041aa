/*
 * Builds a shop database for purchase benchmarks and returns its path. The fixed rows come first,
 * then the caller's own rows, the company parameters and the catalogue, each step relying on ids
 * written before it. Unit costs and the choice of products are pure arithmetic, so a benchmark can
 * work them out without reading the database.
 */
#include "bench/support/PurchaseShop.h"

#include "bench/support/ShopBench.h"

using ShopBench::Cents;
using ShopBench::CreateSchemaDatabase;
using ShopBench::Params;

// Costs run from 190 to 680 cents and repeat every 50 products: product 7 costs 260, product 50
// costs 190.
qint64 PurchaseUnitCents(int product)
{
    return 190 + (product % 50) * 10;
}

// Spreads consecutive purchases over the catalogue: with 1000 products, n = 3 gives 23757 mod 1000
// = 757, so product 758. For n from 0 up the result lies in 1..products, which must not be zero.
// The product is taken in 64 bits because an int would overflow from n = 271182 on.
int BoughtProduct(int n, int products)
{
    return 1 + int((qint64(n) * 7919) % products);
}

QString CreatePurchaseShop(const QString& home, const PurchaseShop& shop)
{
    const QString path = home + QStringLiteral("/shop.fdb");
    // With forced writes off, the engine leaves flushing to the operating system instead of
    // waiting for the disk.
    CreateSchemaDatabase(path, ForcedWrites::Off);
    DbConnection db(Params(path));
    // Order matters: a row comes after those it refers to. COMPANY and TEMPLATENF refer to each
    // other, so the company goes in without its TNF_ID and an UPDATE sets it afterwards.
    for (const char* sql : {
             "INSERT INTO CITY (CIT_ID, CIT_NAME, CIT_UF) VALUES (1, 'SAO PAULO', 'SP')",
             "INSERT INTO COMPANY (COP_ID, COP_NAME, COP_FANTASY, CIT_ID, COP_STATUS, COP_REGFED) "
             "VALUES (1, 'LOJA', 'LOJA', 1, 'A', 'LP')",
             "INSERT INTO TEMPLATENF (TNF_ID, TNF_TEMPLATE, TNF_DESCRIPTION, TNF_SERIE, COP_ID) VALUES (1, '55', 'NFE', 1, 1)",
             "UPDATE COMPANY SET TNF_ID = 1",
             "INSERT INTO USERS (USU_ID, USU_NAME, USU_LOGIN, USU_STATUS, USU_TYPEUSER) VALUES (1, 'MARIA', 'MARIA', 'A', 1)",
             "INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, SUP_DOC, CIT_ID, SUP_STATUS, SUP_OPTSIMPLES) "
             "VALUES (10, 'DISTRIBUIDORA', '11222333000181', 1, 'A', 'N')",
             "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_STATUS, PAY_QTDEPARCEL, PAY_INTBILLET) "
             "VALUES (2, 'BOLETO 3X', 'A', 3, 30)",
             "INSERT INTO OPERATIONCOSTCENTER (OCC_ID, OCC_DESCRIPTION, OCC_STATUS) VALUES (1, 'COMPRAS', 'A')",
             "INSERT INTO CODEFISCOOPERATION (CFO_ID, CFO_CODE, CFO_DESCRIPTION) VALUES (1, '1102', 'COMPRA')",
             "INSERT INTO PRODUCTGENERO (PRG_ID, PRG_CLASS, PRG_DESCRIPTION) VALUES (1, 10, 'GERAL')",
             "INSERT INTO FIGUREAUDITING (FGA_ID, FGA_DESCRIPTION, FGA_STATUS) VALUES (1, 'TRIBUTADO', 'A')",
             "INSERT INTO ITEMFIGUREAUDITING (IFG_ID, FGA_ID, COP_ID, IFG_UFHOME, IFG_DESTINATION, CFO_ID, IFG_FINALITY, "
             "IFG_OPERATION, IFG_ALIQUOTA, IFG_STATUS) VALUES (2, 1, 1, 'SP', 'SP', 1, '2', '00', 18, 'A')",
             "INSERT INTO SESSIONPRODUCT (SSP_ID, SSP_DESCRIPTION) VALUES (1, 'GERAL')",
             "INSERT INTO GROUPPRODUCT (GRP_ID, GRP_DESCRIPTION, SSP_ID) VALUES (1, 'GERAL', 1)",
         })
        db.execute(QString::fromLatin1(sql));
    // Differs from rule 2 above only in its id and in the finality, which the caller chooses.
    db.execute(QStringLiteral("INSERT INTO ITEMFIGUREAUDITING (IFG_ID, FGA_ID, COP_ID, IFG_UFHOME, IFG_DESTINATION, CFO_ID, "
                              "IFG_FINALITY, IFG_OPERATION, IFG_ALIQUOTA, IFG_STATUS) "
                              "VALUES (1, 1, 1, 'SP', 'SP', 1, :F, '00', 18, 'A')"),
               {{QStringLiteral("F"), shop.finality}});
    // These may refer to the company, supplier and other rows above, but not to products, which do
    // not exist yet.
    for (const QString& sql : shop.rows)
        db.execute(sql);
    for (const char* p : {"COMPANY=1", "PAYMENT=2", "FIRSTPAY=1", "SHOWREFENCE=0"}) {
        // "PAYMENT=2" becomes code PAYMENT with value 2, the id of the payment inserted above.
        const QStringList kv = QString::fromLatin1(p).split(QLatin1Char('='));
        db.execute(QStringLiteral("INSERT INTO SYSTEMPARAMETERSXCOMP (SP_TYPE, SP_CODE, SP_VALUE, SP_STATUS, SP_REGDATE, "
                                  "SP_REGUSER, COP_ID) VALUES ('BACKOFFICE', :C, :V, 'A', CURRENT_DATE, 'ADM', 1)"),
                   {{QStringLiteral("C"), kv[0]}, {QStringLiteral("V"), kv[1]}});
    }
    // The catalogue in one transaction; the references and description-with-reference
    // as the product registration leaves them.
    DbTransaction tx = db.begin();
    DbStatement product = db.prepare(QStringLiteral(
        "INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRG_ID, FGA_ID, PRD_DESCRIPTION, PRD_DESCREFERENCE, PRD_BARCODE, PRD_STATUS, "
        "PRD_CONTROLSTOCK, PRD_PRICESALE, PRD_TYPEDISCOUNT, PRD_EMBSALE, PRD_ORIGEM, PRD_MARKUP, PRD_MRGLUCRO, PRD_IPI) "
        "VALUES (:ID, 1, 1, 1, :D, :R, :EAN, 'A', 'S', :P, 'P', 'UND', 'NC', 30, 40, 0)"));
    // Values are given once per distinct name, in order of first appearance, so :ID takes a single
    // value for both columns.
    DbStatement reference = db.prepare(QStringLiteral(
        "INSERT INTO PRODUCTXSUPPLIER (PDS_ID, PRD_ID, SUP_ID, PDS_IDSUP, PDS_STATUS) VALUES (:ID, :ID, 10, :REF, 'A')"));
    for (int p = 1; p <= shop.products; ++p) {
        const QString description = QStringLiteral("PRODUTO %1").arg(p);
        // Product 7 gets barcode 7800000000007, padded to 13 digits, and sells at 520 cents, twice
        // its cost. Without supplier references the reference description is NULL.
        product.execute(tx, QVariantList{p, description, shop.supplierReferences ? QVariant(description) : QVariant(),
                                         QStringLiteral("78%1").arg(p, 11, 10, QLatin1Char('0')),
                                         QVariant::fromValue(Cents(PurchaseUnitCents(p) * 2))});
        if (shop.supplierReferences)
            reference.execute(tx, QVariantList{p, QStringLiteral("R%1").arg(p)});
    }
    tx.commit();
    // Closed so that this connection no longer holds the file when the caller gets its path.
    db.close();
    return path;
}
