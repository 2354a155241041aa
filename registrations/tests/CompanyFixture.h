/*
 * Seeds the shop database and fills the company module's data sets with rows that are valid as
 * they stand, so that a test names only the fields it is about. SetUp writes the rows by SQL; the
 * helpers then work on a TDmCompany through its client data sets, without posting or saving. Each
 * helper writes its full set of values first and the caller's changes last, so a change overrides
 * the default. The company has to be started before its terminals, because the terminal helpers
 * fill the current row and do not add one.
 */
#pragma once
// The shop of the company tests: company 1 (a legal person in São Paulo under the
// Simples regime) and company 2 (Curitiba, real profit), an active and an inactive
// customer, a certificate, an NF-e model, an NFS-e provider, two products with an NCM
// row and a price row per company, and the key counters at 10.

#include "registrations/TDmCompany.h"
#include "registrations/tests/RegistrationsFixture.h"

#include "platform/dataset/ClientDataSet.h"

#include <QPair>

using FieldValues = QList<QPair<const char*, QVariant>>;

// The helpers are static and take the module as an argument, so they keep no state between calls
// and a test may use them on several rows or modules.
class CompanyFixture : public RegistrationsFixture
{
protected:
    void SetUp() override
    {
        RegistrationsFixture::SetUp();
        // The inserts below use fixed keys, which would clash in a database that already has them.
        // In that case the counters are left as they are too.
        if (!freshDatabase())
            return;
        // Rows are inserted after those they refer to: section, group, product, then price.
        // Product 10 has a price row in both companies, with 'N' in company 1 and 'X' in company
        // 2, while product 11 has one in company 1 only.
        for (const char* sql : {
                 "INSERT INTO COMPANY (COP_ID, COP_TYPE, COP_NAME, COP_FANTASY, CIT_ID, COP_DOC, COP_INSESTADUAL, COP_REGEST, "
                 "COP_REGFED, COP_STATUS) VALUES (1, 1, 'LOJA SP LTDA', 'LOJA SP', 1, '11222333000181', '110042490114', 'SI', 'SI', 'A')",
                 "INSERT INTO COMPANY (COP_ID, COP_TYPE, COP_NAME, COP_FANTASY, CIT_ID, COP_DOC, COP_INSESTADUAL, COP_REGEST, "
                 "COP_REGFED, COP_STATUS) VALUES (2, 1, 'LOJA PR LTDA', 'LOJA PR', 2, '11444777000161', '1234567890', 'DC', 'LR', 'A')",
                 "INSERT INTO PEOPLE (PEO_ID, PEO_NAME, CIT_ID, PEO_STATUS) VALUES (5, 'CONSUMIDOR FINAL', 1, 'A')",
                 "INSERT INTO PEOPLE (PEO_ID, PEO_NAME, CIT_ID, PEO_STATUS) VALUES (6, 'CLIENTE INATIVO', 1, 'I')",
                 "INSERT INTO CERTIFYELETRONIC (CET_ID, CET_SERIE, CET_PATH, CET_NUMBER, CET_STATUS) "
                 "VALUES (3, 'A1', '/certificados/loja.pfx', '0A1B2C', 'A')",
                 "INSERT INTO TEMPLATENF (TNF_ID, TNF_DESCRIPTION, TNF_TEMPLATE, TNF_SERIE, COP_ID) VALUES (4, 'NF-E', '55', 1, 1)",
                 "INSERT INTO PROVIDERXCITY (PVC_ID, PVC_NUMBER, PVC_NAME, CIT_ID) VALUES (7, '3550308', 'PREFEITURA', 1)",
                 "INSERT INTO SESSIONPRODUCT (SSP_ID, SSP_DESCRIPTION) VALUES (1, 'GERAL')",
                 "INSERT INTO GROUPPRODUCT (GRP_ID, GRP_DESCRIPTION, SSP_ID) VALUES (1, 'GERAL', 1)",
                 "INSERT INTO TRIBUTEXPRODUCT (TBT_ID, TBT_DESC, TBT_NCM, TBT_CSTENT, TBT_PISENT, TBT_COFENT, TBT_CSTSAI, "
                 "TBT_PISSAIREAL, TBT_COFSAIREAL, TBT_PISSAIPRES, TBT_COFSAIPRES) VALUES (1, 'BEBIDAS', '22021000', 50, 1.65, 7.6, 1, "
                 "1.65, 7.6, 0.65, 3)",
                 "INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRD_DESCRIPTION, PRD_NCM, PRD_STATUS) VALUES (10, 1, 'REFRIGERANTE', '22021000', 'A')",
                 "INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRD_DESCRIPTION, PRD_NCM, PRD_STATUS) VALUES (11, 1, 'AGUA', '22021000', 'A')",
                 "INSERT INTO PRICEPRODUCT (PRP_ID, PRD_ID, COP_ID, PRP_INCIDE) VALUES (1, 10, 1, 'N')",
                 "INSERT INTO PRICEPRODUCT (PRP_ID, PRD_ID, COP_ID, PRP_INCIDE) VALUES (2, 11, 1, 'N')",
                 "INSERT INTO PRICEPRODUCT (PRP_ID, PRD_ID, COP_ID, PRP_INCIDE) VALUES (3, 10, 2, 'X')",
             })
            exec(QString::fromLatin1(sql));
        // The counters stand above the seeded companies 1 and 2, so the first new company gets key
        // 11.
        for (const char* name : {"COP_ID", "COU_ID", "PST_ID", "CBL_ID"})
            setSequence(QString::fromLatin1(name), 10);
    }

    // Writes the values in list order, so when a field appears twice the later value stays. The
    // data set must already have a row open for writing.
    static void set(ClientDataSet& cds, const FieldValues& values)
    {
        for (const auto& [field, v] : values)
            cds.FieldByName(QString::fromLatin1(field))->setValue(v);
    }

    // A new company (a natural person in Curitiba) that passes every check.
    static void newCompany(TDmCompany& m, const FieldValues& changes = {})
    {
        // Opens the new row that the two set() calls then fill. The changes go last: passing
        // {"CIT_ID", 1} moves the company to the first city and keeps the other defaults, among
        // them the state registration chosen for city 2.
        m.StartInsert();
        set(*m.cdsCompany, {{"COP_NAME", "JOAO DA SILVA"}, {"COP_FANTASY", "MERCEARIA DO JOAO"}, {"CIT_ID", 2},
                            {"COP_DOC", "52998224725"}, {"COP_INSESTADUAL", "123456789"}, {"COP_REGEST", "SI"},
                            {"COP_REGFED", "SI"}});
        set(*m.cdsCompany, changes);
    }

    // The current terminal row filled as a SAT terminal that passes every check.
    static void satTerminal(TDmCompany& m, const char* key, int number, const FieldValues& changes = {})
    {
        set(*m.cdsCompayPointSale, {{"PST_KEYHARDDISK", key}, {"PEO_ID", 5}, {"PST_TERMINAL", number}, {"PST_MODEL", 2},
                                    {"PST_PORT", "COM1"}, {"PST_TYPEEQUIPAMENT", "S"}, {"PST_SATDLL", 1},
                                    {"PST_SATPATHDLL", "/opt/sat/libsat.so"}, {"PST_SATSIGNATURE", "ASSINATURA"},
                                    {"PST_SATATIVATION", "12345678"}, {"PST_SATLOCATION", 1}});
        set(*m.cdsCompayPointSale, changes);
    }

    // The current terminal row filled as an NFC-e terminal that passes every check.
    static void nfceTerminal(TDmCompany& m, const char* key, int number, const FieldValues& changes = {})
    {
        set(*m.cdsCompayPointSale, {{"PST_KEYHARDDISK", key}, {"PEO_ID", 5}, {"PST_TERMINAL", number}, {"PST_MODEL", -1},
                                    {"PST_PORT", "COM2"}, {"PST_TYPEEQUIPAMENT", "N"}, {"CET_ID", 3},
                                    {"PST_VERSIONNFCE", "ve400"}, {"PST_MFEMODEEMISSION", "NORMAL"},
                                    {"PST_MFEDANFE", "NFC-e"}});
        set(*m.cdsCompayPointSale, changes);
    }
};
