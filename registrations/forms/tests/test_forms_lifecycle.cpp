// Every registration window through the form driver on a real database: a new record
// typed in and saved, loaded again by its code, found with F9, edited and saved, and
// deleted after the question, as a clerk would do it.
#include "registrations/forms/tests/FormLifecycle.h"
#include "registrations/forms/tests/RegistrationFormsFixture.h"

namespace {

using S = FormStep;

// Each row is read by position: test name, form class, table, key column, the steps that fill a
// new record, the one step that edits it, then the column checked after the edit and the text
// expected there. Driver, salesman and supplier go on with a status column, and supplier also with
// the question its deletion asks. A value put in the wrong place may still compile, since most of
// them are plain strings.
const std::vector<LifecycleCase>& cases()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Codes typed with TypeEnter, such as section 1 and group 5 of the subgroup, name
    // records that no step here creates, so they must exist before the case runs. The expected
    // text also pins how a field treats capitals: "confeitaria" must come back as "CONFEITARIA",
    // while the carrier's "Marta" and the ncm's "Asininos" keep the case they were typed in.
    static const std::vector<LifecycleCase> c{
        {"section", "TFrmSessionProduct", "SESSIONPRODUCT", "SSP_ID", {{"dbeDescription", S::Type, "padaria"}},
         {"dbeDescription", S::Type, "confeitaria"}, "SSP_DESCRIPTION", "CONFEITARIA"},
        {"group", "TFrmGroupProduct", "GROUPPRODUCT", "GRP_ID",
         {{"dbeSessionId", S::TypeEnter, "1"}, {"dbeDescription", S::Type, "sucos"}}, {"dbeDescription", S::Type, "aguas"},
         "GRP_DESCRIPTION", "AGUAS"},
        {"subgroup", "TFrmSubGroup", "SUBGROUP", "SBG_ID",
         {{"dbeSessionId", S::TypeEnter, "1"}, {"dbeGroupId", S::TypeEnter, "5"}, {"dbeDescription", S::Type, "colas"}},
         {"dbeDescription", S::Type, "guaranas"}, "SBG_DESCRIPTION", "GUARANAS"},
        {"genre", "TFrmGenero", "PRODUCTGENERO", "PRG_ID", {{"dbeClass", S::Type, "3"}, {"dbeDescription", S::Type, "animais vivos"}},
         {"dbeClass", S::Type, "4"}, "PRG_CLASS", "4"},
        {"carrier", "TFrmTransport", "TRANSPORT", "TPR_ID",
         {{"dbeName", S::Type, "Rapido Sul"},
          {"dbeAddress", S::Type, "Rua A"},
          {"dbeNeighbor", S::Type, "Centro"},
          {"dbeCityId", S::TypeEnter, "1"},
          {"dbeCep", S::Type, "01001000"},
          {"dbeTelephone", S::Type, "1133334444"}},
         {"dbeContact", S::Type, "Marta"}, "TPR_CONTACT", "Marta"},
        {"vehicle", "TFrmVehicle", "VEHICLE", "VHC_ID",
         {{"dbeNameProp", S::Type, "jose"},
          {"dbePlaque", S::Type, "abc1d23"},
          {"dbeRenavam", S::Type, "12345678901"},
          {"dbeRntrc", S::Type, "12345678"},
          {"dbeCityId", S::TypeEnter, "2"},
          {"dbeTara", S::Type, "1500,50"}},
         {"dbeRntrc", S::Type, "87654321"}, "VHC_RNTRC", "87654321"},
        {"driver", "TFrmConductor", "CONDUCTOR", "CND_ID",
         {{"dbeName", S::Type, "jose motorista"},
          {"dbeAddress", S::Type, "rua d"},
          {"dbeCityId", S::TypeEnter, "1"},
          {"dbeDoc", S::Type, "52998224725"}},
         {"dbeNumCnh", S::Type, "01234567890"}, "CND_NUMCNH", "01234567890", "CND_STATUS"},
        {"city", "TFrmCity", "CITY", "CIT_ID",
         {{"dbeName", S::Type, "campinas"}, {"dbcUf", S::Choose, "SP"}, {"dbeIbge", S::Type, "3509502"}, {"dbeRecFed", S::Type, "6291"}},
         {"dbeName", S::Type, "hortolandia"}, "CIT_NAME", "HORTOLANDIA"},
        {"bank", "TFrmAgencyBank", "AGENCYABANK", "AGB_ID", {{"dbeNrobank", S::Type, "237"}, {"dbeDescription", S::Type, "bradesco"}},
         {"dbeLocPayment", S::Type, "em qualquer banco"}, "AGB_LOCPAYMENT", "EM QUALQUER BANCO"},
        {"bank_account", "TFrmBank", "BANK", "BAN_ID",
         {{"dbeNumberBank", S::Type, "341"},
          {"dbeBankId", S::TypeEnter, "3"},
          {"dbeAgen", S::Type, "1234"},
          {"dbeAgenDigit", S::Type, "5"},
          {"dbeAccount", S::Type, "12345"},
          {"dbeDigit", S::Type, "6"},
          {"dbeCart", S::Type, "109"},
          {"dbeMod", S::Type, "01"},
          {"dbeConv", S::Type, "12345"}},
         {"dbeConv", S::Type, "999"}, "BAN_CONV", "999"},
        {"salesman", "TFrmSalesMan", "SALESMAN", "SLM_ID",
         {{"dbeName", S::Type, "joao"}, {"dbeAddress", S::Type, "Rua B"}, {"dbeCep", S::Type, "01001000"}, {"dbeCityId", S::TypeEnter, "1"}},
         {"dbeNumber", S::Type, "12"}, "SLM_NUMBER", "12", "SLM_STATUS"},
        {"cost_account", "TFrmGroupCostCenter", "GROUPCOSTCENTER", "GCC_ID", {{"dbeDescription", S::Type, "impostos"}},
         {"dbeDescription", S::Type, "taxas"}, "GCC_DESCRIPTION", "TAXAS"},
        {"cost_sub_account", "TFrmSubGroupCostCenter", "SUBGROUPCOSTCENTER", "SCC_ID",
         {{"dbeContaId", S::TypeEnter, "3"}, {"dbeDescription", S::Type, "energia"}}, {"dbeDescription", S::Type, "agua"},
         "SCC_DESCRIPTION", "AGUA"},
        {"cost_operation", "TFrmOperationCostCenter", "OPERATIONCOSTCENTER", "OCC_ID",
         {{"dbeContaId", S::TypeEnter, "3"}, {"dbeSubContaId", S::TypeEnter, "4"}, {"dbeDescription", S::Type, "pagamento"}},
         {"dbeAccountCont", S::Type, "1.1.2"}, "OCC_ACCOUNTCONT", "1.1.2"},
        {"ncm", "TFrmNcm", "TRIBUTEXPRODUCT", "TBT_ID",
         {{"dbeDesc", S::Type, "Cavalos"}, {"dbeNcm", S::Type, "01012100"}, {"rxDbAlqta", S::Type, "4,50"}},
         {"dbeDesc", S::Type, "Asininos"}, "TBT_DESC", "Asininos"},
        {"user", "TFrmUsers", "USERS", "USU_ID",
         {{"dbeName", S::Type, "ana lima"}, {"dbeUsers", S::Type, "ana"}, {"dbePassword", S::Type, "abc"}},
         {"dbeName", S::Type, "ana de lima"}, "USU_NAME", "ANA DE LIMA"},
        {"supplier", "TFrmSupplier", "SUPPLIER", "SUP_ID",
         {{"dbeName", S::Type, "atacado"}, {"dbeAddress", S::Type, "rua c"}, {"dbeCep", S::Type, "01001000"},
          {"dbeCityId", S::TypeEnter, "2"}},
         {"dbeFantasy", S::Type, "atacadao"}, "SUP_FANTASY", "ATACADAO", "SUP_STATUS", "Deseja excluir este fornecedor ? "},
    };
    // The edit must leave a value the filled record did not have, or the check after it would
    // prove nothing: the genre goes from class 3 to 4, and the carrier gets a contact that its
    // first steps left out.
    return c;
}

// The body is empty because the steps come from the template and the database from the fixture
// given to it. The class only gives the suite its name, which TEST_P and the instantiation below
// must both use.
class FormLifecycle : public FormLifecycleTest<RegistrationFormsFixture>
{
};

// Runs once for each row of cases(), each time with a fresh fixture object, so no row may count on
// a record saved by another.
TEST_P(FormLifecycle, SavesLoadsSearchesEditsAndDeletes)
{
    runLifecycle();
}

// The row's name becomes the end of the test's name, as in
// Forms/FormLifecycle.SavesLoadsSearchesEditsAndDeletes/bank_account. GoogleTest accepts only
// letters, digits and underscores there and wants each name once, so a new row needs a name of
// that kind.
INSTANTIATE_TEST_SUITE_P(Forms, FormLifecycle, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
