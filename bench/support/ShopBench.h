#pragma once
// What the posting benchmarks share: SYSDBA parameters of a scratch embedded
// database brought to the current schema, amounts in centavos, the median of the
// rounds and the exit of a run that cannot go on. Part of tivra_bench_shop, over the schema library.

#include "platform/base/FirebirdEnv.h"
#include "platform/base/Money.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbConnectionParams.h"
#include "schema/SchemaProcedures.h"
#include "schema/SchemaSession.h"
#include "schema/SchemaStepList.h"
#include "schema/SchemaUpgrade.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace ShopBench {

inline DbConnectionParams Params(const QString& path)
{
    DbConnectionParams p;
    p.database = path;
    p.user = QStringLiteral("SYSDBA");
    return p;
}

inline Money Cents(qint64 c)
{
    return Money::fromScaled(c, 2);
}

// The middle figure of the rounds.
inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs each statement of `statements` (fixed texts of the master rows) in turn.
template <size_t N>
inline void ExecuteAll(DbConnection& db, const char* const (&statements)[N])
{
    for (const char* sql : statements)
        db.execute(QString::fromLatin1(sql));
}

inline void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "%s\n", what);
        std::exit(1);
    }
}

// An empty database at `path` with every table and procedure of the current schema.
inline void CreateSchemaDatabase(const QString& path, ForcedWrites forcedWrites = ForcedWrites::On)
{
    QString error;
    Check(CreateFirebirdDatabase(path, QStringLiteral("SYSDBA"), QString(), &error, forcedWrites),
          "cannot create the database");
    DbConnection db(Params(path));
    SchemaSession session(db);
    RunSchemaSteps(session, SchemaStepList::builtIn());
    RunSchemaSteps(session, SchemaStepList::builtIn());
    CreateProcedures(session);
}

// The purchasing shop on a new database: São Paulo, one company with its NF-e
// template, the user MARIA, the payment 2 in three instalments, the purchase
// operation type 1 with CFOP 1102, the genre, figure and SP rules of every product,
// a section and group, and the invoice window's parameters.
inline void SeedPurchaseShop(DbConnection& db)
{
    for (const char* sql : {
             "INSERT INTO CITY (CIT_ID, CIT_NAME, CIT_UF, CIT_IBGE) VALUES (1, 'SAO PAULO', 'SP', 3550308)",
             "INSERT INTO COMPANY (COP_ID, COP_NAME, COP_FANTASY, CIT_ID, COP_STATUS, COP_REGFED) "
             "VALUES (1, 'LOJA', 'LOJA', 1, 'A', 'LP')",
             "INSERT INTO TEMPLATENF (TNF_ID, TNF_TEMPLATE, TNF_DESCRIPTION, TNF_SERIE, COP_ID) VALUES (1, '55', 'NFE', 1, 1)",
             "UPDATE COMPANY SET TNF_ID = 1",
             "INSERT INTO USERS (USU_ID, USU_NAME, USU_LOGIN, USU_STATUS, USU_TYPEUSER) VALUES (1, 'MARIA', 'MARIA', 'A', 1)",
             "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_STATUS, PAY_QTDEPARCEL, PAY_INTBILLET) "
             "VALUES (2, 'BOLETO 3X', 'A', 3, 30)",
             "INSERT INTO OPERATIONCOSTCENTER (OCC_ID, OCC_DESCRIPTION, OCC_STATUS) VALUES (1, 'COMPRAS', 'A')",
             "INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, TPT_GERFINAN, TPT_GERESTOCK, TPT_GERSINTEG, "
             "TPT_TYPEOPERATION, TPT_FINALITY, OCC_ID, COP_ID) VALUES (1, 'COMPRA', 'A', 'S', 'S', 'S', 1, '1', 1, 1)",
             "INSERT INTO CODEFISCOOPERATION (CFO_ID, CFO_CODE, CFO_DESCRIPTION) VALUES (1, '1102', 'COMPRA')",
             "INSERT INTO ITEMTYPEOPERATION (TPT_ID, CFO_ID, ITP_STATUS) VALUES (1, 1, 'A')",
             "INSERT INTO PRODUCTGENERO (PRG_ID, PRG_CLASS, PRG_DESCRIPTION) VALUES (1, 10, 'GERAL')",
             "INSERT INTO FIGUREAUDITING (FGA_ID, FGA_DESCRIPTION, FGA_STATUS) VALUES (1, 'TRIBUTADO', 'A')",
             "INSERT INTO ITEMFIGUREAUDITING (IFG_ID, FGA_ID, COP_ID, IFG_UFHOME, IFG_DESTINATION, CFO_ID, IFG_FINALITY, "
             "IFG_OPERATION, IFG_ALIQUOTA, IFG_STATUS) VALUES (1, 1, 1, 'SP', 'SP', 1, '1', '00', 18, 'A')",
             "INSERT INTO ITEMFIGUREAUDITING (IFG_ID, FGA_ID, COP_ID, IFG_UFHOME, IFG_DESTINATION, CFO_ID, IFG_FINALITY, "
             "IFG_OPERATION, IFG_ALIQUOTA, IFG_STATUS) VALUES (2, 1, 1, 'SP', 'SP', 1, '2', '00', 18, 'A')",
             "INSERT INTO SESSIONPRODUCT (SSP_ID, SSP_DESCRIPTION) VALUES (1, 'GERAL')",
             "INSERT INTO GROUPPRODUCT (GRP_ID, GRP_DESCRIPTION, SSP_ID) VALUES (1, 'GERAL', 1)",
         })
        db.execute(QString::fromLatin1(sql));
    for (const char* p : {"COMPANY=1", "PAYMENT=2", "FIRSTPAY=1", "SHOWREFENCE=0"}) {
        const QStringList kv = QString::fromLatin1(p).split(QLatin1Char('='));
        db.execute(QStringLiteral("INSERT INTO SYSTEMPARAMETERSXCOMP (SP_TYPE, SP_CODE, SP_VALUE, SP_STATUS, SP_REGDATE, "
                                  "SP_REGUSER, COP_ID) VALUES ('BACKOFFICE', :C, :V, 'A', CURRENT_DATE, 'ADM', 1)"),
                   {{QStringLiteral("C"), kv[0]}, {QStringLiteral("V"), kv[1]}});
    }
}

// The purchase value in centavos of product `product` of the purchasing catalogue,
// and the product the n-th bought line takes (spread over the catalogue, the same for
// every side of a figure).
inline qint64 CatalogueUnitCents(int product)
{
    return 190 + (product % 50) * 10;
}
inline int BoughtProduct(int n, int products)
{
    return 1 + int((qint64(n) * 7919) % products);
}

// Products 1..`products` of the purchasing shop in one transaction: stock-controlled,
// of figure 1, sold at twice their purchase value. With `supplierReferences` each has
// the reference "R<key>" of supplier 10 and the description-with-reference, as the
// product registration leaves them.
inline void WritePurchaseCatalogue(DbConnection& db, int products, bool supplierReferences)
{
    DbTransaction tx = db.begin();
    DbStatement product = db.prepare(QStringLiteral(
        "INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRG_ID, FGA_ID, PRD_DESCRIPTION, PRD_DESCREFERENCE, PRD_BARCODE, PRD_STATUS, "
        "PRD_CONTROLSTOCK, PRD_PRICESALE, PRD_TYPEDISCOUNT, PRD_EMBSALE, PRD_ORIGEM, PRD_MARKUP, PRD_MRGLUCRO, PRD_IPI) "
        "VALUES (:ID, 1, 1, 1, :D, :R, :EAN, 'A', 'S', :P, 'P', 'UND', 'NC', 30, 40, 0)"));
    DbStatement reference = db.prepare(QStringLiteral(
        "INSERT INTO PRODUCTXSUPPLIER (PDS_ID, PRD_ID, SUP_ID, PDS_IDSUP, PDS_STATUS) VALUES (:ID, :ID, 10, :REF, 'A')"));
    for (int p = 1; p <= products; ++p) {
        const QString description = QStringLiteral("PRODUTO %1").arg(p);
        product.execute(tx, QVariantList{p, description, supplierReferences ? QVariant(description) : QVariant(),
                                         QStringLiteral("78%1").arg(p, 11, 10, QLatin1Char('0')),
                                         QVariant::fromValue(Cents(CatalogueUnitCents(p) * 2))});
        if (supplierReferences)
            reference.execute(tx, QVariantList{p, QStringLiteral("R%1").arg(p)});
    }
    tx.commit();
}

} // namespace ShopBench
