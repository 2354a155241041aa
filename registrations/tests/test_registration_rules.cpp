// The checks of each registration as a table of cases: a valid new record, one change,
// the warning expected (and the field that takes the focus), or a save. Then what the
// saves write beyond the typed values: derived codes, defaults, logical deletion.
#include "registrations/CityBankRegistrations.h"
#include "registrations/ClassificationRegistrations.h"
#include "registrations/NcmRegistration.h"
#include "registrations/RegistrationModule.h"
#include "registrations/SalesManRegistrations.h"
#include "registrations/TDmBasic.h"
#include "registrations/TDmUsers.h"
#include "registrations/TransportRegistrations.h"
#include "registrations/tests/RegistrationCases.h"
#include "registrations/tests/RegistrationsFixture.h"

#include "core/search/SearchSession.h"
#include "core/sql/SqlConnections.h"
#include "platform/dataset/ClientDataSet.h"

#include <memory>

namespace {

using R = RegistrationResult;
using Values = RegistrationValues;

// TDmUsers is a class of its own with a typed password, not just a declaration, so it needs this
// factory instead of make<>. The casts to TDmUsers further down rely on it.
std::unique_ptr<RegistrationModule> makeUsers(TDmBasic& basic)
{
    return std::make_unique<TDmUsers>(basic);
}

// An invalid QVariant, used in a case to empty a field. It must be defined above the tables that
// copy it, because objects in one source file are initialised from top to bottom.
const QVariant kNull;
// Not a column but a marker: fill() recognises this text and hands the value to SetTypedPassword
// instead of SetValue.
const char* const kTypedPassword = "(senha digitada)";

// Each registration gives its table, its factory and a set of values that passes all its checks.
// Keep these sets valid: a case changes a little on top of them, and a second wrong value could
// raise another warning first.
const Registration kSection{"SESSIONPRODUCT", make<SessionProductRegistration>, {{"SSP_DESCRIPTION", "PADARIA"}}};
// Section 1 has to be among the parent rows, while section 9, used by the failing case, must stay
// absent.
const Registration kGroup{"GROUPPRODUCT", make<GroupProductRegistration>, {{"SSP_ID", 1}, {"GRP_DESCRIPTION", "PAES"}}};
// Group 5 belongs to section 1. Group 6 must exist under another section, so that its case tests
// the parent and not merely a missing row.
const Registration kSubGroup{"SUBGROUP", make<SubGroupRegistration>, {{"SSP_ID", 1}, {"GRP_ID", 5}, {"SBG_DESCRIPTION", "COLAS"}}};
const Registration kGenero{"PRODUCTGENERO", make<GeneroRegistration>, {{"PRG_CLASS", 3}, {"PRG_DESCRIPTION", "ANIMAIS VIVOS"}}};
// TPR_TYPE is left out, and such a carrier is checked as a person; the company cases set it to 1.
// City 1 lies in SP, which decides how TPR_INSC is checked: 110042490114 passes, and the same
// number ending in 5 fails on its last check digit.
const Registration kTransport{"TRANSPORT",
                              make<TransportRegistration>,
                              {{"TPR_NAME", "RAPIDO"}, {"TPR_ADDRESS", "RUA A"}, {"TPR_NEIGHBOR", "CENTRO"}, {"TPR_TELEPHONE1", "1133334444"},
                               {"TPR_CEP", "01001000"}, {"CIT_ID", 1}}};
// The tare is written as a user types it, with a decimal comma. VHC_TYPE is not given because a
// new vehicle starts with a value there; the case without a type has to empty it.
const Registration kVehicle{"VEHICLE",
                            make<VehicleRegistration>,
                            {{"VHC_RNTRC", "12345678"}, {"VHC_PLAQUE", "ABC1D23"}, {"VHC_RENAVAM", "12345678901"}, {"CIT_ID", 1},
                             {"VHC_TARA", "1500,50"}}};
// No country is given, since a city in a Brazilian state gets it on save. The country code and
// name are demanded only when the state is EX.
const Registration kCity{"CITY",
                         make<CityRegistration>,
                         {{"CIT_NAME", "CAMPINAS"}, {"CIT_UF", "SP"}, {"CIT_IBGE", 3509502}, {"CIT_RECFED", 6291}}};
const Registration kAgencyBank{"AGENCYABANK", make<AgencyBankRegistration>, {{"AGB_NUMBER", "341"}, {"AGB_DESCRIPTION", "ITAU"}}};
// AGB_ID 3 is the parent bank and must exist. BAN_CONV is required here with bank number 341, but
// the case with 756 saves without it.
const Registration kBank{"BANK",
                         make<BankRegistration>,
                         {{"BAN_NUMBERBANK", 341}, {"BAN_CART", "109"}, {"BAN_MOD", "01"}, {"BAN_CONV", "12345"}, {"BAN_AGEN", "1234"},
                          {"BAN_AGENDIGIT", "5"}, {"BAN_ACCOUNT", "12345"}, {"BAN_DIGIT", "6"}, {"AGB_ID", 3}}};
// As with carriers, leaving out SLM_TYPE makes this a person, whose state registration is not
// checked.
const Registration kSalesMan{"SALESMAN",
                             make<SalesManRegistration>,
                             {{"SLM_NAME", "JOAO"}, {"SLM_ADDRESS", "RUA B"}, {"SLM_CEP", "01001000"}, {"CIT_ID", 1}}};
const Registration kAccount{"GROUPCOSTCENTER", make<GroupCostCenterRegistration>, {{"GCC_DESCRIPTION", "DESPESAS"}}};
// Account 3 must be among the parent rows, and 99 must not.
const Registration kSubAccount{"SUBGROUPCOSTCENTER", make<SubGroupCostCenterRegistration>,
                               {{"GCC_ID", 3}, {"SCC_DESCRIPTION", "ALUGUEL"}}};
// Sub account 4 belongs to account 3. Sub account 5 exists under a different account, so it is
// refused because of its parent.
const Registration kOperation{"OPERATIONCOSTCENTER", make<OperationCostCenterRegistration>,
                              {{"GCC_ID", 3}, {"SCC_ID", 4}, {"OCC_DESCRIPTION", "PAGAMENTO"}}};
// The rate is typed with a decimal comma. Zero counts as not filled in, so 0,00 gets the same
// warning as an empty rate.
const Registration kNcm{"TRIBUTEXPRODUCT", make<NcmRegistration>,
                        {{"TBT_DESC", "CAVALOS"}, {"TBT_NCM", "01012100"}, {"TBT_ALQTA", "4,50"}}};
// The password goes in through the marker, so this record passes the same path as a typed
// password, hashing included.
const Registration kUsers{"USERS", makeUsers, {{"USU_NAME", "ANA LIMA"}, {"USU_LOGIN", "ANA"}, {kTypedPassword, "ABC"}}};

// Both check digits fit: the first nine digits weighted 10 down to 2 add up to 295, which leaves 9
// modulo 11, and 11 - 9 = 2. With that 2 added and weights 11 down to 2 the sum is 347, which
// leaves 6 and gives 5.
const char* const kCpfOk = "52998224725";
// The first check digit comes from the sum 102, which leaves 3 modulo 11 and gives 8; the second
// from 120, which leaves 10 and gives 1. The salesman case that ends in 0 instead of 1 is
// therefore wrong by its last digit alone.
const char* const kCnpjOk = "11222333000181";

// Each row holds the test's name, the registration, the changes laid over its valid values, the
// expected warning and the field that takes the focus. Two empty texts at the end mean that the
// record must save. The names become test names, so they must be unique and hold only letters,
// digits and underscores. The "not_checked" rows matter as much as the warnings: they fail if a
// check is widened to persons, vehicle owners or blank documents.
const CheckCase kChecks[] = {
    {"section_description_blank", &kSection, {{"SSP_DESCRIPTION", "  "}}, "O Campo Desrição deve ser preenchido!", "SSP_DESCRIPTION"},
    {"section_saved", &kSection, {}, "", ""},

    {"group_section_empty", &kGroup, {{"SSP_ID", kNull}}, "O Campo Sessão de produto deve ser preenchido!", "SSP_ID"},
    {"group_section_unknown", &kGroup, {{"SSP_ID", 9}}, "O campo Sessão é inválido", "SSP_ID"},
    {"group_description_blank", &kGroup, {{"GRP_DESCRIPTION", kNull}}, "O Campo Grupo de produto deve ser preenchido!", "GRP_DESCRIPTION"},
    {"group_saved", &kGroup, {}, "", ""},

    {"subgroup_section_empty", &kSubGroup, {{"SSP_ID", kNull}}, "O Campo Sessão de produto deve ser preenchido!", "SSP_ID"},
    {"subgroup_section_unknown", &kSubGroup, {{"SSP_ID", 9}}, "O campo Sessão é inválido", "SSP_ID"},
    {"subgroup_group_empty", &kSubGroup, {{"GRP_ID", kNull}}, "O Campo Grupo de produto deve ser preenchido!", "GRP_ID"},
    {"subgroup_group_of_another_section", &kSubGroup, {{"GRP_ID", 6}}, "O campo Grupo é inválido", "GRP_ID"},
    {"subgroup_description_blank", &kSubGroup, {{"SBG_DESCRIPTION", kNull}}, "O Campo Desrição deve ser preenchido!", "SBG_DESCRIPTION"},
    {"subgroup_saved", &kSubGroup, {}, "", ""},

    {"genre_class_empty", &kGenero, {{"PRG_CLASS", kNull}}, "O Campo Classe deve ser preenchido!", "PRG_CLASS"},
    {"genre_description_blank", &kGenero, {{"PRG_DESCRIPTION", ""}}, "O Campo Descrição deve ser preenchido!", "PRG_DESCRIPTION"},
    {"genre_saved", &kGenero, {}, "", ""},

    {"carrier_name_empty", &kTransport, {{"TPR_NAME", kNull}}, "O campo Descrição deve ser preenchido!", "TPR_NAME"},
    {"carrier_street_empty", &kTransport, {{"TPR_ADDRESS", kNull}}, "O campo Endereço deve ser preenchido!", "TPR_ADDRESS"},
    {"carrier_district_blank", &kTransport, {{"TPR_NEIGHBOR", " "}}, "O campo Bairro deve ser preenchido!", "TPR_NEIGHBOR"},
    {"carrier_telephone_blank", &kTransport, {{"TPR_TELEPHONE1", kNull}}, "O campo Telefone deve ser preenchido!", "TPR_TELEPHONE1"},
    {"carrier_cep_blank", &kTransport, {{"TPR_CEP", kNull}}, "O campo Cep deve ser preenchido!", "TPR_CEP"},
    {"carrier_city_empty", &kTransport, {{"CIT_ID", kNull}}, "O campo cidade deve ser preenchido!", "CIT_ID"},
    {"carrier_city_unknown", &kTransport, {{"CIT_ID", 77}}, "O campo cidade é inválido", "CIT_ID"},
    {"carrier_person_wrong_cpf", &kTransport, {{"TPR_DOC", "12345678900"}}, "C.P.F inválido", "TPR_DOC"},
    {"carrier_company_wrong_cnpj", &kTransport, {{"TPR_TYPE", "1"}, {"TPR_DOC", kCpfOk}}, "C.N.P.J inválido", "TPR_DOC"},
    {"carrier_company_wrong_registration", &kTransport, {{"TPR_TYPE", "1"}, {"TPR_DOC", kCnpjOk}, {"TPR_INSC", "110042490115"}},
     "Insc. Estadual inválida", "TPR_INSC"},
    {"carrier_company_registration_of_its_citys_state", &kTransport,
     {{"TPR_TYPE", "1"}, {"TPR_DOC", kCnpjOk}, {"TPR_INSC", "110042490114"}}, "", ""},
    {"carrier_person_identity_card_not_checked", &kTransport, {{"TPR_DOC", kCpfOk}, {"TPR_INSC", "MG-12.345"}}, "", ""},
    {"carrier_blank_document_not_checked", &kTransport, {{"TPR_TYPE", "1"}, {"TPR_DOC", "  "}}, "", ""},

    {"vehicle_no_type", &kVehicle, {{"VHC_TYPE", kNull}}, "O campo Tipo deve ser informado!", "VHC_TYPE"},
    {"vehicle_rntrc_empty", &kVehicle, {{"VHC_RNTRC", kNull}}, "O campo RNTRC deve ser preenchido!", "VHC_RNTRC"},
    {"vehicle_plate_empty", &kVehicle, {{"VHC_PLAQUE", ""}}, "O campo Placa deve ser preenchido!", "VHC_PLAQUE"},
    {"vehicle_renavam_empty", &kVehicle, {{"VHC_RENAVAM", kNull}}, "O campo Renavam deve ser preenchido!", "VHC_RENAVAM"},
    {"vehicle_city_empty", &kVehicle, {{"CIT_ID", kNull}}, "O campo cidade deve ser preenchido!", "CIT_ID"},
    {"vehicle_city_unknown", &kVehicle, {{"CIT_ID", 77}}, "O campo cidade é inválido", "CIT_ID"},
    {"vehicle_tare_empty", &kVehicle, {{"VHC_TARA", kNull}}, "O campo Tara deve ser preenchido!", "VHC_TARA"},
    {"vehicle_owner_documents_not_checked", &kVehicle, {{"VHC_DOCPROP", "123"}, {"VHC_IESTPROP", "X"}}, "", ""},

    {"city_name_empty", &kCity, {{"CIT_NAME", kNull}}, "O Campo cidade deve ser preenchido!", "CIT_NAME"},
    {"city_no_state", &kCity, {{"CIT_UF", kNull}}, "O campo estado deve ser preenchido!", "CIT_UF"},
    {"city_ibge_empty", &kCity, {{"CIT_IBGE", kNull}}, "O campo IBGE deve ser preenchido!", "CIT_IBGE"},
    {"city_revenue_code_empty", &kCity, {{"CIT_RECFED", kNull}}, "O campo Receita Federal deve ser preenchido!", "CIT_RECFED"},
    {"city_abroad_without_country_code", &kCity, {{"CIT_UF", "EX"}, {"CIT_CODPAIS", 0}, {"CIT_NAMEPAIS", "ARGENTINA"}},
     "O campo Código país ser preenchido!", "CIT_CODPAIS"},
    {"city_abroad_without_country_name", &kCity, {{"CIT_UF", "EX"}, {"CIT_CODPAIS", 639}}, "O campo Nome país ser preenchido!",
     "CIT_NAMEPAIS"},
    {"city_abroad_saved", &kCity, {{"CIT_UF", "EX"}, {"CIT_CODPAIS", 639}, {"CIT_NAMEPAIS", "ARGENTINA"}}, "", ""},

    {"bank_number_empty", &kAgencyBank, {{"AGB_NUMBER", kNull}}, "O Campo Nro Banco deve ser preenchido!", "AGB_NUMBER"},
    {"bank_name_empty", &kAgencyBank, {{"AGB_DESCRIPTION", kNull}}, "O Campo Descrição deve ser preenchido!", "AGB_DESCRIPTION"},
    {"bank_saved", &kAgencyBank, {}, "", ""},

    {"account_bank_number_empty", &kBank, {{"BAN_NUMBERBANK", kNull}}, "O Campo Nro do Banco deve ser preenchido!", "BAN_NUMBERBANK"},
    {"account_wallet_empty", &kBank, {{"BAN_CART", kNull}}, "O Campo Carteira deve ser preenchido!", "BAN_CART"},
    {"account_modality_empty", &kBank, {{"BAN_MOD", kNull}}, "O Campo Modalidade deve ser preenchido!", "BAN_MOD"},
    {"account_agreement_empty", &kBank, {{"BAN_CONV", kNull}}, "O Campo Convênio deve ser preenchido!", "BAN_CONV"},
    {"account_agreement_not_needed_at_756", &kBank, {{"BAN_NUMBERBANK", 756}, {"BAN_CONV", kNull}}, "", ""},
    {"account_agency_empty", &kBank, {{"BAN_AGEN", kNull}}, "O Campo Agência deve ser preenchido!", "BAN_AGEN"},
    {"account_agency_digit_empty", &kBank, {{"BAN_AGENDIGIT", kNull}}, "O Campo Digito da Agência deve ser preenchido!",
     "BAN_AGENDIGIT"},
    {"account_account_empty", &kBank, {{"BAN_ACCOUNT", kNull}}, "O Campo Conta Corrente deve ser preenchido!", "BAN_ACCOUNT"},
    {"account_digit_empty", &kBank, {{"BAN_DIGIT", kNull}}, "O Campo Digito deve ser preenchido!", "BAN_DIGIT"},
    {"account_bank_empty", &kBank, {{"AGB_ID", kNull}}, "O Campo Banco deve ser preenchido!", "AGB_ID"},

    {"salesman_name_empty", &kSalesMan, {{"SLM_NAME", kNull}}, "O Campo nome deve ser preenchido!", "SLM_NAME"},
    {"salesman_address_empty", &kSalesMan, {{"SLM_ADDRESS", kNull}}, "O Campo Endereço deve ser preenchido!", "SLM_ADDRESS"},
    {"salesman_cep_empty", &kSalesMan, {{"SLM_CEP", kNull}}, "O Campo Cep deve ser preenchido!", "SLM_CEP"},
    {"salesman_city_empty", &kSalesMan, {{"CIT_ID", kNull}}, "O campo cidade deve ser preenchido!", "CIT_ID"},
    {"salesman_city_unknown", &kSalesMan, {{"CIT_ID", 77}}, "O campo cidade é inválido", "CIT_ID"},
    {"salesman_person_wrong_cpf", &kSalesMan, {{"SLM_DOC", "11111111112"}}, "C.P.F inválido", "SLM_DOC"},
    {"salesman_company_wrong_cnpj", &kSalesMan, {{"SLM_TYPE", 1}, {"SLM_DOC", "11222333000180"}}, "C.N.P.J inválido", "SLM_DOC"},
    {"salesman_company_wrong_registration", &kSalesMan, {{"SLM_TYPE", 1}, {"SLM_INSESTADUAL", "123"}}, "Insc. Estadual inválida",
     "SLM_INSESTADUAL"},
    {"salesman_person_registration_not_checked", &kSalesMan, {{"SLM_DOC", kCpfOk}, {"SLM_INSESTADUAL", "123"}}, "", ""},
    {"salesman_company_without_document", &kSalesMan, {{"SLM_TYPE", 1}}, "", ""},

    {"cost_account_empty", &kAccount, {{"GCC_DESCRIPTION", kNull}}, "O Campo Conta deve ser preenchido!", "GCC_DESCRIPTION"},
    {"cost_sub_account_account_empty", &kSubAccount, {{"GCC_ID", kNull}}, "O Campo Conta deve ser preenchido!", "GCC_ID"},
    {"cost_sub_account_account_unknown", &kSubAccount, {{"GCC_ID", 99}}, "O campo Conta é inválido", "GCC_ID"},
    {"cost_sub_account_description_empty", &kSubAccount, {{"SCC_DESCRIPTION", kNull}}, "O Campo Sub Conta deve ser preenchido!",
     "SCC_DESCRIPTION"},
    {"cost_operation_account_empty", &kOperation, {{"GCC_ID", kNull}}, "O Campo Conta deve ser preenchido!", "GCC_ID"},
    {"cost_operation_account_unknown", &kOperation, {{"GCC_ID", 99}}, "O campo Conta é inválido", "GCC_ID"},
    {"cost_operation_sub_account_empty", &kOperation, {{"SCC_ID", kNull}}, "O Campo Sub Conta deve ser preenchido!", "SCC_ID"},
    {"cost_operation_sub_account_of_another_account", &kOperation, {{"SCC_ID", 5}}, "O campo Sub Conta é inválido", "SCC_ID"},
    {"cost_operation_description_empty", &kOperation, {{"OCC_DESCRIPTION", kNull}}, "O Campo Operação deve ser preenchido!",
     "OCC_DESCRIPTION"},
    {"cost_operation_saved", &kOperation, {}, "", ""},

    {"ncm_description_empty", &kNcm, {{"TBT_DESC", kNull}}, "O Campo descrição deve ser preenchido!", "TBT_DESC"},
    {"ncm_code_empty", &kNcm, {{"TBT_NCM", kNull}}, "O campo NCM deve ser preenchido!", "TBT_NCM"},
    {"ncm_rate_zero", &kNcm, {{"TBT_ALQTA", "0,00"}}, "O campo Aliquota deve ser preenchido!", "TBT_ALQTA"},
    {"ncm_rate_empty", &kNcm, {{"TBT_ALQTA", kNull}}, "O campo Aliquota deve ser preenchido!", "TBT_ALQTA"},

    {"user_name_empty", &kUsers, {{"USU_NAME", kNull}}, "O Campo nome deve ser preenchido!", "USU_NAME"},
    {"user_login_empty", &kUsers, {{"USU_LOGIN", " "}}, "O Campo login deve ser preenchido!", "USU_LOGIN"},
    {"user_new_without_password", &kUsers, {{kTypedPassword, ""}}, "O campo senha deve ser preenchido!", "USU_PASSWORD"},
    {"user_saved", &kUsers, {}, "", ""},
};

// Gives the tests the parent rows that the valid records refer to, and a short way to open a new
// record and fill it.
class RulesFixture : public RegistrationsFixture
{
protected:
    void SetUp() override
    {
        RegistrationsFixture::SetUp();
        // Parents are added only to a newly made database. Where tests share one, the rows are
        // already there, and inserting the same keys again would clash.
        if (freshDatabase())
            addParentRows();
    }

    // A new record of the registration filled with `values`.
    std::unique_ptr<RegistrationModule> newRecord(const Registration& reg, const Values& values)
    {
        // StartInsert has to come before fill: it opens the record and sets the defaults, which
        // the given values then overwrite. The record is returned unsaved, so each test decides
        // when to call Save.
        std::unique_ptr<RegistrationModule> m = reg.factory(DmBasic());
        m->StartInsert();
        fill(*m, values);
        return m;
    }
    // Values are set in list order, so a later entry for the same field wins. kCity.valid plus
    // CIT_UF EX first sets SP and then EX, and EX is what gets saved.
    static void fill(RegistrationModule& m, const Values& values)
    {
        for (const auto& [field, v] : values) {
            // The marker is compared by its text, not by its address. The cast below is unchecked,
            // so the marker may be used only with records made by makeUsers.
            if (QLatin1String(field) == QLatin1String(kTypedPassword))
                static_cast<TDmUsers&>(m).SetTypedPassword(v.toString());
            else
                m.SetValue(QString::fromLatin1(field), v);
        }
    }
};

class Checks : public RegistrationChecksTest<RulesFixture>
{
protected:
    // The cases run on one database, so a case may meet rows saved by others and must not rely on
    // an empty table or on a certain key.
    bool sharesDatabase() const override { return true; }
};

TEST_P(Checks, WarnInTheirOrderOrSave)
{
    // The case to run is the test's parameter, one entry of kChecks.
    runChecks();
}

// Each case becomes a test of its own, named after the entry, so a failure shows up as
// section_saved, for example, instead of as a bare index.
INSTANTIATE_TEST_SUITE_P(Registrations, Checks, ::testing::ValuesIn(kChecks),
                         [](const auto& info) { return std::string(info.param.name); });

// Unlike Checks, this leaves database sharing as the base has it. Tests below expect exactly one
// vehicle or one inactive genre, which rows from other tests would upset.
class SavedEffects : public RulesFixture
{
};

TEST_F(SavedEffects, CityStateCodeAndCountryFollowTheState)
{
    // The country typed here contradicts the state SP on purpose, to show that the save replaces
    // it and does not merely fill a gap.
    std::unique_ptr<RegistrationModule> sp =
        newRecord(kCity, kCity.valid + Values{{"CIT_CODPAIS", 249}, {"CIT_NAMEPAIS", "ESTADOS UNIDOS"}});
    ASSERT_EQ(sp->Save().kind, R::Done);
    const int id = sp->Field("CIT_ID")->asInteger();
    // The row is read from the table, so the test sees what was written and not just what the
    // module holds.
    const DbResult row = db.query("SELECT CIT_IDUF, CIT_CODPAIS, CIT_NAMEPAIS FROM CITY WHERE CIT_ID = :ID", {{"ID", id}});
    EXPECT_EQ(row.value(0, 0).toInt(), 35);
    EXPECT_EQ(row.value(0, 1).toInt(), 1058);
    EXPECT_EQ(row.value(0, 2).toString(), "BRASIL");

    // For a city abroad the typed country must survive, while the state code is still derived,
    // here as 54.
    std::unique_ptr<RegistrationModule> ex =
        newRecord(kCity, kCity.valid + Values{{"CIT_UF", "EX"}, {"CIT_CODPAIS", 639}, {"CIT_NAMEPAIS", "ARGENTINA"}});
    ASSERT_EQ(ex->Save().kind, R::Done);
    EXPECT_EQ(ex->Field("CIT_IDUF")->asInteger(), 54);
    EXPECT_EQ(ex->Field("CIT_NAMEPAIS")->asString(), "ARGENTINA");
    // Moving a city changes its state code on the next save.
    ASSERT_TRUE(ex->StartEdit());
    // The record stays open after the save and can be edited without loading it again. The code
    // must follow the new state, from 54 to 41, and not stay because it is already filled.
    ex->SetValue("CIT_UF", "PR");
    ASSERT_EQ(ex->Save().kind, R::Done);
    EXPECT_EQ(value("SELECT CIT_IDUF FROM CITY WHERE CIT_ID = :ID", {{"ID", ex->Field("CIT_ID")->asInteger()}}).toInt(), 41);
}

TEST_F(SavedEffects, NewClassificationRowsAreActiveAndLoadAgain)
{
    // These four can share one loop because their status columns are named alike and a new row of
    // each is active without the user setting it.
    for (const Registration* reg : {&kSection, &kGroup, &kSubGroup, &kGenero}) {
        std::unique_ptr<RegistrationModule> m = newRecord(*reg, reg->valid);
        ASSERT_EQ(m->Save().kind, R::Done) << reg->table;
        const QString key = m->declaration().keyField;
        const int id = m->Field(key)->asInteger();
        // The column name is built from the key's first three letters: SSP_ID gives SSP and then
        // SSP_STATUS. A registration whose columns break this pattern cannot join the loop.
        const QString status = key.left(3) + QStringLiteral("_STATUS");
        // The first arg call fills the three names in one pass, and the second puts the key into
        // %4.
        EXPECT_EQ(value(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = %4").arg(status, QString::fromLatin1(reg->table), key).arg(id))
                      .toString(),
                  "A")
            << reg->table;
        // A second module does the loading, so the row has to come from the database and not from
        // data the first one still holds.
        std::unique_ptr<RegistrationModule> again = reg->factory(DmBasic());
        EXPECT_EQ(again->Load(id).kind, R::Done) << reg->table;
    }
    // A genre saved with "Inativo" ticked.
    std::unique_ptr<RegistrationModule> genre = newRecord(kGenero, kGenero.valid + Values{{"PRG_STATUS", "I"}});
    ASSERT_EQ(genre->Save().kind, R::Done);
    // The genre saved in the loop is active, so exactly one inactive row shows that the ticked
    // status was not overwritten by the default.
    EXPECT_EQ(count("PRODUCTGENERO", "PRG_STATUS = 'I'"), 1);
}

TEST_F(SavedEffects, VehicleListsTheUserLeftAloneStoreTheirFirstEntry)
{
    // The valid values name none of the four list columns, so what is stored in them comes from
    // the registration itself.
    std::unique_ptr<RegistrationModule> m = newRecord(kVehicle, kVehicle.valid);
    ASSERT_EQ(m->Save().kind, R::Done);
    const DbResult row = db.query("SELECT VHC_TYPE, VHC_TYPECAM, VHC_TYPECAR, VHC_TYPEPROP, VHC_TARA FROM VEHICLE");
    ASSERT_EQ(row.rowCount(), 1);
    // The first four columns are compared as variants and not through toInt(), which also returns
    // 0 for a null and would hide a column left empty.
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(row.value(0, c), QVariant(0)) << c;
    // Money counts in ten-thousandths: 1500,50 becomes 1500.50 x 10000 = 15005000 units.
    EXPECT_EQ(row.value(0, 4).value<Money>(), Money::fromUnits(15005000));
}

TEST_F(SavedEffects, SalesmanDeleteKeepsTheRowInactiveAndItStillLoads)
{
    std::unique_ptr<RegistrationModule> m = newRecord(kSalesMan, kSalesMan.valid);
    ASSERT_EQ(m->Save().kind, R::Done);
    const int id = m->Field("SLM_ID")->asInteger();
    ASSERT_EQ(m->Delete().kind, R::Done);
    EXPECT_EQ(value("SELECT SLM_STATUS FROM SALESMAN WHERE SLM_ID = :ID", {{"ID", id}}).toString(), "I");
    // Loading a salesman does not filter by status, unlike NCM codes and users, which are no
    // longer found once inactive.
    ASSERT_EQ(m->Load(id).kind, R::Done);
    EXPECT_EQ(m->Text("SLM_STATUS"), "I");
}

TEST_F(SavedEffects, InactiveNcmNoLongerLoadsNorShowsInTheNcmSearches)
{
    std::unique_ptr<RegistrationModule> m = newRecord(kNcm, kNcm.valid);
    ASSERT_EQ(m->Save().kind, R::Done);
    const int id = m->Field("TBT_ID")->asInteger();
    EXPECT_EQ(m->Text("TBT_STATUS"), "A");
    // The typed 4,50 is stored as 4.50, which is 4.50 x 10000 = 45000 units.
    EXPECT_EQ(value("SELECT TBT_ALQTA FROM TRIBUTEXPRODUCT WHERE TBT_ID = :ID", {{"ID", id}}).value<Money>(),
              Money::fromUnits(45000));
    SearchSession search(SqlConection());
    // Runs one search of the given kind and returns the number of rows found. 0101 is the
    // beginning of the saved code 01012100. The check inside is an EXPECT because an ASSERT cannot
    // be used in a function that returns a value.
    auto found = [&](int kind) {
        search.SetSearchKind(kind);
        EXPECT_TRUE(search.Search({0, QStringLiteral("0101"), {}, {}}));
        return search.CdsSearch()->RecordCount();
    };
    // Both searches must find the code while it is active; otherwise the zeros at the end would
    // prove nothing.
    EXPECT_EQ(found(skNcm), 1);
    EXPECT_EQ(found(skTributeProduct), 1);

    ASSERT_TRUE(m->StartEdit());
    // Setting the status to inactive is an ordinary edit and saves normally. Only later loads and
    // searches leave the row out.
    m->SetValue("TBT_STATUS", "I");
    ASSERT_EQ(m->Save().kind, R::Done);
    EXPECT_EQ(m->Load(id).kind, R::NotFound);
    EXPECT_EQ(found(skNcm), 0);
    EXPECT_EQ(found(skTributeProduct), 0);
}

TEST_F(SavedEffects, CarrierRegistrationShowsInItsStatesMaskForACompanyOnly)
{
    // The mask needs both a company type and a state, which comes from city 1 of the valid values.
    std::unique_ptr<RegistrationModule> m =
        newRecord(kTransport, kTransport.valid + Values{{"TPR_TYPE", "1"}, {"TPR_DOC", kCnpjOk}, {"TPR_INSC", "110042490114"}});
    ASSERT_EQ(m->Save().kind, R::Done);
    // The record is loaded again so that the mask is tested on a stored row, not only on one just
    // typed.
    ASSERT_EQ(m->Load(m->Field("TPR_ID")->asInteger()).kind, R::Done);
    // Only the display text carries the dots: 110042490114 is shown in groups of three, although
    // it was saved as plain digits.
    EXPECT_EQ(m->Field("TPR_INSC")->displayText(), "110.042.490.114");
    ASSERT_TRUE(m->StartEdit());
    // Changing the type takes effect at once, before any save: for a person the same digits are
    // shown without a mask.
    m->SetValue("TPR_TYPE", "0");
    EXPECT_EQ(m->Field("TPR_INSC")->displayText(), "110042490114");
}

TEST_F(SavedEffects, UserEditWithoutAPasswordKeepsTheStoredHash)
{
    std::unique_ptr<RegistrationModule> m = newRecord(kUsers, kUsers.valid);
    ASSERT_EQ(m->Save().kind, R::Done);
    const int id = m->Field("USU_ID")->asInteger();
    // The stored text is kept whole, because the later comparison must show that not one character
    // of it changed.
    const QString stored = value("SELECT USU_PASSWORD FROM USERS WHERE USU_ID = :ID", {{"ID", id}}).toString();
    EXPECT_TRUE(stored.startsWith("pbkdf2$"));
    // This cast holds because kUsers builds its records with makeUsers.
    auto& users = static_cast<TDmUsers&>(*m);
    // The password typed for the new user is cleared before the edit. When editing, an empty
    // password means that the stored one stays; for a new user the same blank is refused.
    users.SetTypedPassword(QString());
    ASSERT_TRUE(m->StartEdit());
    m->SetValue("USU_NAME", "ANA DE LIMA");
    ASSERT_EQ(m->Save().kind, R::Done);
    EXPECT_EQ(value("SELECT USU_PASSWORD FROM USERS WHERE USU_ID = :ID", {{"ID", id}}).toString(), stored);
    // Inactive: no longer loads.
    ASSERT_TRUE(m->StartEdit());
    // The record is still open from the last save, so the user can be made inactive here even
    // though a later Load no longer finds the row.
    m->SetValue("USU_STATUS", "I");
    ASSERT_EQ(m->Save().kind, R::Done);
    EXPECT_EQ(m->Load(id).kind, R::NotFound);
}

} // namespace
