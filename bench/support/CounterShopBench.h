#pragma once
// The counter's benchmark shop on a database ShopBench brought to the current schema:
// a company in São Paulo (the emulated SAT unit's emitter), the final consumer, the
// operator 5, cash and a debit card, `products` products with their fiscal rule,
// and this machine's SAT terminal on the emulated unit, printing its receipts to the
// capture port "bench". Header only: the benchmark links the point of sale and the
// SAT unit's test support.

#include "core/conexao/SecretProtection.h"
#include "core/system/SystemInfo.h"
#include "platform/db/DbConnection.h"
#include "platform/devices/sat/testsupport/SatEmulatorControl.h"
#include "pos/CounterStartup.h"

#include <QString>

namespace ShopBench {

inline void SeedCounterShop(DbConnection& db, int products)
{
    for (const char* sql : {
             "INSERT INTO CITY (CIT_ID, CIT_NAME, CIT_UF, CIT_IBGE) VALUES (1, 'SAO PAULO', 'SP', 3550308)",
             "INSERT INTO COMPANY (COP_ID, COP_NAME, COP_FANTASY, COP_STATUS, CIT_ID, COP_DOC, COP_INSESTADUAL, "
             "COP_INSMUNICIPAL, COP_REGEST, COP_ADDRESS, COP_NUMBER, COP_NEIGHBOR) VALUES (1, 'LOJA MODELO LTDA', "
             "'LOJA MODELO', 'A', 1, '11222333000181', '111111111111', '123', 'SI', 'RUA XV', '100', 'CENTRO')",
             "INSERT INTO PEOPLE (PEO_ID, PEO_NAME, CIT_ID, PEO_STATUS) VALUES (888888, 'CONSUMIDOR FINAL', 1, 'A')",
             "INSERT INTO USERS (USU_ID, USU_NAME, USU_LOGIN, USU_STATUS, USU_TYPEUSER) VALUES (5, 'CAIXA', 'CAIXA', 'A', 2)",
             "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_STATUS, PAY_QTDEPARCEL, PAY_INTBILLET, PAY_ECF) "
             "VALUES (1, 'DINHEIRO', 'A', 0, 0, 1)",
             "INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_STATUS, PAY_QTDEPARCEL, PAY_INTBILLET, PAY_ECF, "
             "PAY_CREDITDEBIT) VALUES (3, 'CARTÃO DE DÉBITO', 'A', 1, 0, 3, 'S')",
             "INSERT INTO SESSIONPRODUCT (SSP_ID, SSP_DESCRIPTION) VALUES (1, 'GERAL')",
             "INSERT INTO GROUPPRODUCT (GRP_ID, GRP_DESCRIPTION, SSP_ID) VALUES (1, 'GERAL', 1)",
             "INSERT INTO FIGUREAUDITING (FGA_ID, FGA_DESCRIPTION, FGA_STATUS) VALUES (1, 'TRIBUTADO', 'A')",
             "INSERT INTO CODEFISCOOPERATION (CFO_ID, CFO_CODE, CFO_DESCRIPTION) VALUES (1, '5102', 'VENDA')",
             "INSERT INTO ITEMFIGUREAUDITING (IFG_ID, FGA_ID, COP_ID, IFG_UFHOME, IFG_DESTINATION, CFO_ID, IFG_STATUS, "
             "IFG_FINALITY, IFG_CSOSN, IFG_ALIQUOTA) VALUES (1, 1, 1, 'SP', 'SP', 1, 'A', '17', '102', 18)",
         })
        db.execute(QString::fromUtf8(sql));
    for (int p = 1; p <= products; ++p)
        db.execute(QStringLiteral("INSERT INTO PRODUCT (PRD_ID, GRP_ID, SSP_ID, FGA_ID, PRD_DESCRIPTION, PRD_DESCRIPRED, "
                                  "PRD_NCM, PRD_EMBSALE, PRD_STATUS) VALUES (:P, 1, 1, 1, :D, :D, '19052090', 'UN', 'A')"),
                   {{"P", p}, {"D", QStringLiteral("PRODUTO %1").arg(p)}});
    db.execute(QStringLiteral(
                   "INSERT INTO POSXSETTIGNS (PST_ID, PST_TERMINAL, COP_ID, PEO_ID, PST_KEYHARDDISK, PST_TYPEEQUIPAMENT, "
                   "PST_SATDLL, PST_SATPATHDLL, PST_SATVERSION, PST_SATUTF8, PST_SATPGCODE, PST_SATLOCATION, "
                   "PST_SATSIGNATURE, PST_SATATIVATION, PST_STATUS, PST_SATMODELPRINT, PST_PORT, PST_OPENBOX, "
                   "PST_LINEBUFFER) VALUES (1, 1, 1, 888888, :K, 'S', 1, :L, '0.07', 'S', 65001, 1, :S, :A, 'A', 1, "
                   "'capture:bench', 'N', 0)"),
               {{"K", GetVolumeSerial()},
                {"L", SatEmulatorControl::libraryPath()},
                {"S", QString::fromLatin1(SatEmulatorControl::kSignature)},
                {"A", ProtectSecret(QLatin1String(SatEmulatorControl::kActivationCode))}});
    MirrorPointSaleOperator(db, 5);
}

} // namespace ShopBench
