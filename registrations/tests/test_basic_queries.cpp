// The shared registration queries of TDmBasic on an upgraded shop database: each
// opens empty with the key 0 and finds its row by key, with the filters the
// registrations rely on; the customer and Z-reduction chains nest their details.
#include "registrations/TDmBasic.h"
#include "registrations/tests/RegistrationsFixture.h"

#include "core/sql/SqlConnections.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/SqlProvider.h"
#include "platform/dataset/SqlQuery.h"
#include "registrations/RegistrationModule.h"

#include <QPointer>

#include <QDate>

namespace {

// The queries under test belong to the shared module DmBasic(), while the rows are written through
// the fixture's `db`. A test that opens one of the module's own datasets closes it again at the
// end, so the next test does not find it open on old rows.
class BasicQueries : public RegistrationsFixture
{
protected:
    // The query through a provider and dataset of the test's own, as a form binds it.
    int rowsFor(SqlQuery* query, const QString& param, const QVariant& key)
    {
        // The provider is declared before the dataset, so it is destroyed after it and the dataset
        // never outlives what it is bound to. Each call starts with a new pair, so no parameter or
        // row is left from the call before.
        SqlProvider dsp;
        ClientDataSet cds;
        DmBasic().BindDataSet(query, &dsp, &cds);
        // The key has to be set before Open, which is when the query runs with it.
        cds.SetParam(param, key);
        cds.Open();
        return cds.RecordCount();
    }
};

// One query of the module with the parameter that carries its key and a statement that gives it a
// row to find.
struct CatalogueCase {
    const char* name;
    // A pointer to the member, not to a query: the table is built before any module exists, and
    // the test looks the query up on the live DmBasic().
    SqlQuery* TDmBasic::*query;
    const char* param;
    const char* seed; // one row of key 7
};

// A seed may point only at what is there when it runs: cities 1 and 2 of the template, and bank 3,
// account 3 and sub-account 4, which the test adds. Cases named active_ write status 'A', without
// which their query would not show the row. The names become test names, so they have to be unique
// and made of letters, digits and underscores.
const CatalogueCase kCatalogue[] = {
    {"city", &TDmBasic::sqqCity, "CIT_ID", "INSERT INTO CITY (CIT_ID, CIT_NAME, CIT_UF) VALUES (7, 'X', 'SP')"},
    {"agency_bank", &TDmBasic::sqqAgencyBank, "AGB_ID", "INSERT INTO AGENCYABANK (AGB_ID, AGB_NUMBER) VALUES (7, '001')"},
    {"bank_account_with_its_bank", &TDmBasic::sqqBank, "BAN_ID",
     "INSERT INTO BANK (BAN_ID, BAN_NUMBERBANK, AGB_ID) VALUES (7, 1, 3)"},
    {"section", &TDmBasic::sqqSessionProduct, "SSP_ID", "INSERT INTO SESSIONPRODUCT (SSP_ID, SSP_DESCRIPTION) VALUES (7, 'S')"},
    {"group", &TDmBasic::sqqGroupProduct, "GRP_ID", "INSERT INTO GROUPPRODUCT (GRP_ID, GRP_DESCRIPTION) VALUES (7, 'G')"},
    {"active_subgroup", &TDmBasic::sqqSubGroup, "SBG_ID",
     "INSERT INTO SUBGROUP (SBG_ID, SBG_DESCRIPTION, SBG_STATUS) VALUES (7, 'SG', 'A')"},
    {"genre", &TDmBasic::sqqGenero, "PRG_ID", "INSERT INTO PRODUCTGENERO (PRG_ID, PRG_DESCRIPTION) VALUES (7, 'G')"},
    {"carrier_in_a_city", &TDmBasic::sqqTransport, "TPR_ID", "INSERT INTO TRANSPORT (TPR_ID, TPR_NAME, CIT_ID) VALUES (7, 'T', 1)"},
    {"vehicle_in_a_city", &TDmBasic::sqqVehicle, "VHC_ID", "INSERT INTO VEHICLE (VHC_ID, VHC_PLAQUE, CIT_ID) VALUES (7, 'ABC1234', 1)"},
    {"driver_in_a_city", &TDmBasic::sqqConductor, "CND_ID",
     "INSERT INTO CONDUCTOR (CND_ID, CIT_ID, CND_NAME, CND_ADDRESS) VALUES (7, 1, 'C', 'R')"},
    {"active_user", &TDmBasic::sqqUsers, "USU_ID",
     "INSERT INTO USERS (USU_ID, USU_NAME, USU_LOGIN, USU_STATUS) VALUES (7, 'U', 'U', 'A')"},
    {"salesman_in_a_city", &TDmBasic::sqqSalesMan, "SLM_ID", "INSERT INTO SALESMAN (SLM_ID, SLM_NAME, CIT_ID) VALUES (7, 'V', 1)"},
    {"account", &TDmBasic::sqqGroupCostCenter, "GCC_ID",
     "INSERT INTO GROUPCOSTCENTER (GCC_ID, GCC_DESCRIPTION) VALUES (7, 'C')"},
    {"sub_account_of_an_account", &TDmBasic::sqqSubGroupCostCenter, "SCC_ID",
     "INSERT INTO SUBGROUPCOSTCENTER (SCC_ID, SCC_DESCRIPTION, GCC_ID) VALUES (7, 'S', 3)"},
    {"operation_of_both", &TDmBasic::sqqOperationCostCenter, "OCC_ID",
     "INSERT INTO OPERATIONCOSTCENTER (OCC_ID, OCC_DESCRIPTION, GCC_ID, SCC_ID) VALUES (7, 'O', 3, 4)"},
    {"tax_rate", &TDmBasic::sqqAliquot, "ALQ_ID", "INSERT INTO ALIQUOT (ALQ_ID, ALQ_NAME) VALUES (7, 'A')"},
    {"cfop", &TDmBasic::sqqCFOP, "CFO_ID", "INSERT INTO CODEFISCOOPERATION (CFO_ID, CFO_CODE) VALUES (7, '5102')"},
    {"document_model", &TDmBasic::sqqModeloNF, "TNF_ID", "INSERT INTO TEMPLATENF (TNF_ID, TNF_TEMPLATE) VALUES (7, '55')"},
    {"certificate", &TDmBasic::sqqCertifyEletronic, "CET_ID", "INSERT INTO CERTIFYELETRONIC (CET_ID, CET_SERIE) VALUES (7, 'S')"},
    {"active_ncm", &TDmBasic::sqqNCM, "TBT_ID",
     "INSERT INTO TRIBUTEXPRODUCT (TBT_ID, TBT_DESC, TBT_NCM, TBT_STATUS) VALUES (7, 'N', '01012100', 'A')"},
};

class CatalogueQuery : public BasicQueries, public ::testing::WithParamInterface<CatalogueCase>
{
};

// Key 0 has to give no rows although the table is not empty, and key 7 just one. For sqqCity the
// table holds cities 1, 2 and 7, so a query that lost its key filter would answer 3 both times.
TEST_P(CatalogueQuery, OpensEmptyWithKeyZeroAndFindsItsRow)
{
    const CatalogueCase& c = GetParam();
    // Every case gets the same parents, needed or not. Their keys 3 and 4 stay clear of the seed's
    // 7, even where the seed goes into the same table, as for agency_bank.
    exec(QStringLiteral("INSERT INTO AGENCYABANK (AGB_ID, AGB_NUMBER) VALUES (3, '341')"));
    exec(QStringLiteral("INSERT INTO GROUPCOSTCENTER (GCC_ID, GCC_DESCRIPTION) VALUES (3, 'CONTA')"));
    exec(QStringLiteral("INSERT INTO SUBGROUPCOSTCENTER (SCC_ID, SCC_DESCRIPTION, GCC_ID) VALUES (4, 'SUB', 3)"));
    exec(QString::fromLatin1(c.seed));
    SqlQuery* query = DmBasic().*c.query;
    EXPECT_EQ(rowsFor(query, QString::fromLatin1(c.param), 0), 0);
    EXPECT_EQ(rowsFor(query, QString::fromLatin1(c.param), 7), 1);
}

// The generator names each test after its case, so a failure shows the query at fault and not just
// an index.
INSTANTIATE_TEST_SUITE_P(Catalogue, CatalogueQuery, ::testing::ValuesIn(kCatalogue),
                         [](const auto& info) { return std::string(info.param.name); });

// Each row is looked up by its own key, so an empty answer can only come from the query's further
// filters, not from a wrong key.
TEST_F(BasicQueries, FiltersKeepReservedInactiveAndRetiredRowsOut)
{
    // User 888888 is active, so its status cannot be what hides it; the query has to leave out the
    // number itself. User 8 is the opposite case, an ordinary number with status 'I'.
    exec(QStringLiteral("INSERT INTO USERS (USU_ID, USU_NAME, USU_LOGIN, USU_STATUS) VALUES (888888, 'R', 'R', 'A')"));
    exec(QStringLiteral("INSERT INTO USERS (USU_ID, USU_NAME, USU_LOGIN, USU_STATUS) VALUES (8, 'I', 'I', 'I')"));
    exec(QStringLiteral("INSERT INTO SUBGROUP (SBG_ID, SBG_DESCRIPTION, SBG_STATUS) VALUES (8, 'X', 'I')"));
    exec(QStringLiteral("INSERT INTO TRIBUTEXPRODUCT (TBT_ID, TBT_DESC, TBT_NCM, TBT_STATUS) VALUES (8, 'N', '1', 'I')"));
    // Active and in a city that exists, so neither its status nor a missing city explains why
    // person 999999 does not show up.
    exec(QStringLiteral("INSERT INTO PEOPLE (PEO_ID, PEO_NAME, CIT_ID, PEO_STATUS) VALUES (999999, 'AJUSTE', 1, 'A')"));
    EXPECT_EQ(rowsFor(DmBasic().sqqUsers, "USU_ID", 888888), 0);
    EXPECT_EQ(rowsFor(DmBasic().sqqUsers, "USU_ID", 8), 0);
    EXPECT_EQ(rowsFor(DmBasic().sqqSubGroup, "SBG_ID", 8), 0);
    EXPECT_EQ(rowsFor(DmBasic().sqqNCM, "TBT_ID", 8), 0);
    // cdsPeople is the module's own dataset and may be open on another key; it is closed so that
    // the new parameter takes effect on Open.
    DmBasic().cdsPeople->Close();
    DmBasic().cdsPeople->SetParam("PEO_ID", 999999);
    DmBasic().cdsPeople->Open();
    EXPECT_TRUE(DmBasic().cdsPeople->IsEmpty());
    DmBasic().cdsPeople->Close();
}

// Two writers meet on one row: the dataset reads it, `db` changes it, then the dataset tries to
// save its edit. The save has to be refused although the two changed different fields.
TEST_F(BasicQueries, ARowAnotherUserChangedIsNotOverwrittenWhereTheQueryComparesIt)
{
    exec(QStringLiteral("INSERT INTO CITY (CIT_ID, CIT_NAME, CIT_UF, CIT_IDUF) VALUES (7, 'X', 'SP', 35)"));
    SqlProvider dsp;
    ClientDataSet cds;
    DmBasic().BindDataSet(DmBasic().sqqCity, &dsp, &cds);
    cds.SetParam("CIT_ID", 7);
    cds.Open();
    // Comes after Open, so the dataset still holds 35 as the old value of CIT_IDUF. The update
    // compares that old value, finds 99 in the table and matches no row.
    exec(QStringLiteral("UPDATE CITY SET CIT_IDUF = 99 WHERE CIT_ID = 7"));
    cds.Edit();
    cds.FieldByName("CIT_NAME")->setAsString("Y");
    cds.Post();
    // The result counts the rows that failed, here the one edited; the city's name in the table is
    // still X, not Y.
    EXPECT_EQ(cds.ApplyUpdates(0), 1);
    EXPECT_EQ(value("SELECT CIT_NAME FROM CITY WHERE CIT_ID = 7").toString(), "X");
    // WhereFields tells which fields a query compares on saving. A field added to or taken from
    // these lists changes which edits by others are noticed.
    EXPECT_EQ(DmBasic().WhereFields(DmBasic().sqqTransport).size(), 10);
    EXPECT_EQ(DmBasic().WhereFields(DmBasic().sqqUsers), QStringList{"USU_PASSWORD"});
}

// Only cdsPeople is opened; the delivery, reference, access and credit datasets have to fill from
// it as its details.
TEST_F(BasicQueries, CustomerNestsItsListsAndShowsItsCodes)
{
    // The customer lives in city 1 and the delivery address below is in city 2, so the two city
    // names checked later show that each dataset joins the city of its own row.
    exec(QStringLiteral("INSERT INTO PEOPLE (PEO_ID, PEO_NAME, CIT_ID, PEO_STATUS, PEO_TYPE, PEO_TYPESIT, PEO_INSESTADUAL) "
                        "VALUES (5, 'LOJA X', 1, 'A', 1, 'F', '110042490114')"));
    exec(QStringLiteral("INSERT INTO PEOPLEDELIVERY (PPD_ID, PEO_ID, PPD_ADDRESS, CIT_ID) VALUES (1, 5, 'RUA A', 2)"));
    exec(QStringLiteral("INSERT INTO PEOPLEREFERENCE (PER_ID, PEO_ID, PER_DESC, CIT_ID) VALUES (1, 5, 'REF', 1)"));
    exec(QStringLiteral("INSERT INTO PEOPLEACCESS (PEO_ID, PPA_ID, PPA_ACESS) VALUES (5, 1, 'VNC')"));
    exec(QStringLiteral("INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_QTDEPARCEL, PAY_INTBILLET) VALUES (1, 'DINHEIRO', 1, 0)"));
    exec(QStringLiteral("INSERT INTO ORDEREXTRACT (ODX_ID, PEO_ID, PAY_ID, ODX_STATUS, ODX_VALUETOTGERAL) VALUES (1, 5, 1, 'A', 50)"));
    // Differs from the first extract in status and value. Two are written for this customer, but
    // cdsPeopleCredit has to show one.
    exec(QStringLiteral("INSERT INTO ORDEREXTRACT (ODX_ID, PEO_ID, PAY_ID, ODX_STATUS, ODX_VALUETOTGERAL) VALUES (2, 5, 1, 'I', 10)"));
    TDmBasic& b = DmBasic();
    b.cdsPeople->Close();
    b.cdsPeople->SetParam("PEO_ID", 5);
    b.cdsPeople->Open();
    // A fatal check, since the field reads below need a current record.
    ASSERT_EQ(b.cdsPeople->RecordCount(), 1);
    EXPECT_EQ(b.cdsPeople->FieldByName("CIT_NAME")->asString(), "SAO PAULO");
    // displayText() gives the code as shown to the user, asString() would give what is stored: 'F'
    // is shown as FORNECEDOR, and 110042490114 is shown in groups of three digits as
    // 110.042.490.114.
    EXPECT_EQ(b.cdsPeople->FieldByName("PEO_TYPESIT")->displayText(), "FORNECEDOR");
    EXPECT_EQ(b.cdsPeople->FieldByName("PEO_INSESTADUAL")->displayText(), "110.042.490.114");
    EXPECT_EQ(b.cdsDeliveryPeople->RecordCount(), 1);
    EXPECT_EQ(b.cdsDeliveryPeople->FieldByName("CIT_NAME")->asString(), "CURITIBA");
    EXPECT_EQ(b.cdsPeopleReference->RecordCount(), 1);
    EXPECT_EQ(b.cdsAcesso->RecordCount(), 1);
    EXPECT_EQ(b.cdsAddCreditPeople->RecordCount(), 1);
    ASSERT_EQ(b.cdsPeopleCredit->RecordCount(), 1);
    EXPECT_EQ(b.cdsPeopleCredit->FieldByName("Tipo")->asString(), "CREDITO");
    EXPECT_EQ(b.cdsPeopleCredit->FieldByName("Forma de Pagto")->asString(), "DINHEIRO");
    b.cdsPeople->Close();
}

// Both terminals get a reduction numbered 10, so the number alone does not tell them apart. A
// detail linked only by RDZ_ID would show two rates for terminal 2; linked by RDZ_ID and PST_ID it
// shows one.
TEST_F(BasicQueries, ReductionRatesFollowBothKeysOfTheirReduction)
{
    const QDate day(2026, 3, 2);
    for (int terminal : {1, 2}) {
        exec(QStringLiteral("INSERT INTO READZDAY (RDZ_ID, PST_ID, SYS_DATE, RDZ_STATUS) VALUES (10, :T, :D, 'A')"),
             {{"T", terminal}, {"D", day}});
        // :T fills both RDA_ID and PST_ID, so the rate's own id tells which terminal it belongs
        // to: rate 2 is the one expected below.
        exec(QStringLiteral("INSERT INTO READZALQTA (RDA_ID, RDZ_ID, PST_ID) VALUES (:T, 10, :T)"), {{"T", terminal}});
    }
    TDmBasic& b = DmBasic();
    b.cdsReadAdZ->Close();
    b.cdsReadAdZ->SetParam("SYS_DATE", day);
    b.cdsReadAdZ->SetParam("PST_ID", 2);
    b.cdsReadAdZ->Open();
    ASSERT_EQ(b.cdsReadAdZ->RecordCount(), 1);
    ASSERT_EQ(b.cdsReadAdZAlqta->RecordCount(), 1);
    EXPECT_EQ(b.cdsReadAdZAlqta->FieldByName("RDA_ID")->asInteger(), 2);
    b.cdsReadAdZ->Close();
}

TEST_F(BasicQueries, CounterSaleListOpensThroughItsFormsProvider)
{
    // The terminal, customer and operator come before the sale that names them by id.
    exec(QStringLiteral("INSERT INTO POSXSETTIGNS (PST_ID, PST_TERMINAL, PST_DESCRIPTION) VALUES (1, 1, 'CAIXA 1')"));
    exec(QStringLiteral("INSERT INTO PEOPLE (PEO_ID, PEO_NAME, CIT_ID) VALUES (5, 'CLIENTE', 1)"));
    exec(QStringLiteral("INSERT INTO USERSXPOINTSALE (UPS_ID, UPS_NAME, UPS_LOGIN) VALUES (2, 'OPERADOR', 'OP')"));
    exec(QStringLiteral("INSERT INTO POINTSALE (POS_ID, PST_ID, PEO_ID, UPS_ID, POS_VALUETOTGERAL, POS_VALUEDISCOUNT, POS_CANCEL) "
                        "VALUES (1, 1, 5, 2, 30, 5, 'S')"));
    // Wired by hand with SetDataSet and SetProvider instead of BindDataSet, and opened without a
    // key parameter.
    SqlProvider dsp;
    dsp.SetDataSet(DmBasic().sqqSaleEcf);
    ClientDataSet cds;
    cds.SetProvider(&dsp);
    cds.Open();
    ASSERT_EQ(cds.RecordCount(), 1);
    // The total is net of the discount: 30 - 5 = 25. The stored 'S' of POS_CANCEL comes out as the
    // word SIM.
    EXPECT_EQ(cds.FieldByName("VALOR_TOTAL")->asMoney(), Money::fromInt(25));
    EXPECT_EQ(cds.FieldByName("POS_CANCEL")->asString(), "SIM");
    EXPECT_EQ(cds.FieldByName("PST_DESCRIPTION")->asString(), "CAIXA 1");
}

// A query a registration makes for itself (the import's) leaves no provider behind
// when it dies: a later one, even at the same address, gets a provider of its own
// with its statement.
TEST_F(BasicQueries, AProviderGoesWithTheQueryOfARegistrationsOwn)
{
    TDmBasic& basic = DmBasic();
    // A QPointer turns null when its object is destroyed, so it can be asked about the provider
    // after the query is gone, where a plain pointer would dangle.
    QPointer<SqlProvider> first;
    {
        QObject owner;
        SqlQuery* query = ModuleQuery(basic.connection(), QStringLiteral("sqqOwnCity"), QStringLiteral("SELECT CIT_ID FROM CITY"));
        // The owner deletes the query when the block ends, which is the moment this test is about.
        query->setParent(&owner);
        first = basic.Provider(query);
        EXPECT_EQ(basic.Provider(query), first.data()) << "one provider per query while it lives";
    }
    EXPECT_TRUE(first.isNull());
    QObject owner;
    SqlQuery* query = ModuleQuery(basic.connection(), QStringLiteral("sqqOwnCity"), QStringLiteral("SELECT CIT_ID FROM CITY"));
    // This owner lives to the end of the test, so the query is still there for the checks on its
    // provider.
    query->setParent(&owner);
    SqlProvider* second = basic.Provider(query);
    // Stops the test here on null, as the next lines use the pointer.
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->DataSet(), query);
    EXPECT_FALSE(second->CommandText().trimmed().isEmpty());
    // The shop's own queries keep theirs.
    SqlProvider* city = basic.Provider(basic.sqqCity);
    EXPECT_EQ(basic.Provider(basic.sqqCity), city);
}

} // namespace
