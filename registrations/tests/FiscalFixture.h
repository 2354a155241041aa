/*
 * Adds the rows that fiscal registrations refer to, so that a test can enter a payment, a rate or
 * an operation against existing keys. All of it happens in SetUp, after the base fixture has
 * prepared its database: first the rows, by plain SQL, then the counters. Tests can rely on the
 * fixed keys written here.
 */
#pragma once
// The shop database of the fiscal registrations' tests: two companies (a Simples
// Nacional shop in São Paulo, a normal-regime one in Curitiba), a bank account, a
// cost-centre operation and a handful of CFOPs of each direction, with the key
// counters above them.

#include "registrations/tests/RegistrationsFixture.h"

// Adds only data to its base and no helpers of its own.
class FiscalFixture : public RegistrationsFixture
{
protected:
    void SetUp() override
    {
        RegistrationsFixture::SetUp();
        // Order matters where rows refer to each other: the agency precedes its bank account, and
        // the cost-centre group and subgroup precede the operation that names both. The first
        // digit of a CFOP gives its direction: 1102 and 2102 are purchases inside and outside the
        // state, 5102 and 6102 the matching sales, 7102 an export.
        for (const char* sql : {
                 "INSERT INTO COMPANY (COP_ID, COP_NAME, CIT_ID, COP_REGFED, COP_STATUS) VALUES (1, 'LOJA SP', 1, 'SI', 'A')",
                 "INSERT INTO COMPANY (COP_ID, COP_NAME, CIT_ID, COP_REGFED, COP_STATUS) VALUES (2, 'LOJA PR', 2, 'LR', 'A')",
                 "INSERT INTO AGENCYABANK (AGB_ID, AGB_NUMBER, AGB_DESCRIPTION) VALUES (3, '341', 'ITAU')",
                 "INSERT INTO BANK (BAN_ID, BAN_NUMBERBANK, AGB_ID, BAN_ACCOUNT) VALUES (4, 341, 3, '12345-6')",
                 "INSERT INTO GROUPCOSTCENTER (GCC_ID, GCC_DESCRIPTION) VALUES (3, 'RECEITAS')",
                 "INSERT INTO SUBGROUPCOSTCENTER (SCC_ID, SCC_DESCRIPTION, GCC_ID) VALUES (4, 'VENDAS', 3)",
                 "INSERT INTO OPERATIONCOSTCENTER (OCC_ID, OCC_DESCRIPTION, GCC_ID, SCC_ID) VALUES (6, 'VENDAS A VISTA', 3, 4)",
                 "INSERT INTO CODEFISCOOPERATION (CFO_ID, CFO_CODE, CFO_DESCRIPTION) VALUES (1, '5102', 'VENDA DENTRO DO ESTADO')",
                 "INSERT INTO CODEFISCOOPERATION (CFO_ID, CFO_CODE, CFO_DESCRIPTION) VALUES (2, '6102', 'VENDA FORA DO ESTADO')",
                 "INSERT INTO CODEFISCOOPERATION (CFO_ID, CFO_CODE, CFO_DESCRIPTION) VALUES (3, '1102', 'COMPRA DENTRO DO ESTADO')",
                 "INSERT INTO CODEFISCOOPERATION (CFO_ID, CFO_CODE, CFO_DESCRIPTION) VALUES (4, '2102', 'COMPRA FORA DO ESTADO')",
                 "INSERT INTO CODEFISCOOPERATION (CFO_ID, CFO_CODE, CFO_DESCRIPTION) VALUES (5, '5405', 'VENDA COM ST')",
                 "INSERT INTO CODEFISCOOPERATION (CFO_ID, CFO_CODE, CFO_DESCRIPTION) VALUES (6, '7102', 'EXPORTACAO')",
                 "INSERT INTO CODEFISCOOPERATION (CFO_ID, CFO_CODE, CFO_DESCRIPTION) VALUES (7, '5933', 'PRESTACAO DE SERVICO')",
             })
            exec(QString::fromLatin1(sql));
        // The highest seeded CFOP key is 7, so with the counter at 10 the first new one gets 11.
        for (const char* name : {"PAY_ID", "ALQ_ID", "CFO_ID", "TNF_ID", "TPT_ID", "FGA_ID", "IFG_ID"})
            setSequence(QString::fromLatin1(name), 10);
    }
};
