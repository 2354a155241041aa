#pragma once
// The registration windows on a fresh copy of the shop database: the forms are
// registered for the menu once per program, and every test starts from the same
// parent rows (sections, groups, a bank, cost-centre accounts) with the key counters
// above them.

#include "registrations/forms/RegistrationForms.h"
#include "registrations/tests/RegistrationsFixture.h"

class RegistrationFormsFixture : public RegistrationsFixture
{
protected:
    static void SetUpTestSuite()
    {
        RegistrationsFixture::SetUpTestSuite();
        RegisterRegistrationForms();
    }

    void SetUp() override
    {
        RegistrationsFixture::SetUp();
        for (const char* sql : {
                 "INSERT INTO SESSIONPRODUCT (SSP_ID, SSP_DESCRIPTION) VALUES (1, 'BEBIDAS')",
                 "INSERT INTO SESSIONPRODUCT (SSP_ID, SSP_DESCRIPTION) VALUES (2, 'LIMPEZA')",
                 "INSERT INTO GROUPPRODUCT (GRP_ID, GRP_DESCRIPTION, SSP_ID) VALUES (5, 'REFRIGERANTES', 1)",
                 "INSERT INTO GROUPPRODUCT (GRP_ID, GRP_DESCRIPTION, SSP_ID) VALUES (6, 'DETERGENTES', 2)",
                 "INSERT INTO AGENCYABANK (AGB_ID, AGB_NUMBER, AGB_DESCRIPTION) VALUES (3, '341', 'ITAU')",
                 "INSERT INTO GROUPCOSTCENTER (GCC_ID, GCC_DESCRIPTION) VALUES (3, 'DESPESAS')",
                 "INSERT INTO GROUPCOSTCENTER (GCC_ID, GCC_DESCRIPTION) VALUES (8, 'RECEITAS')",
                 "INSERT INTO SUBGROUPCOSTCENTER (SCC_ID, SCC_DESCRIPTION, GCC_ID) VALUES (4, 'ALUGUEL', 3)",
                 "INSERT INTO SUBGROUPCOSTCENTER (SCC_ID, SCC_DESCRIPTION, GCC_ID) VALUES (5, 'VENDAS', 8)",
             })
            exec(QString::fromLatin1(sql));
        for (const char* name : {"SPP_ID", "GRP_ID", "CIT_ID", "AGB_ID", "GCC_ID", "SCC_ID"})
            setSequence(QString::fromLatin1(name), 10);
    }
};
