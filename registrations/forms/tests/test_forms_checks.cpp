// The checks of each registration window in their order, as a user meets them: Novo,
// then Gravar again and again, each time reading the warning, finding the focus on the
// control it names and filling that one in, until the record saves.
#include "registrations/forms/tests/FormSteps.h"
#include "registrations/forms/tests/RegistrationFormsFixture.h"

#include <vector>

namespace {

// Walks each registration window from an empty insert to a saved row, one warning at a time. The
// table in cases() gives, per window, what to type first and then the expected warnings in order,
// each with the focused control and the correction. The parameterised test presses btnPost before
// each correction, so a correction must cure its own warning and expose the next. Once the list is
// used up, one more press must save without a message. A changed check order in a form therefore
// has to be matched by the order of its steps here.
struct CheckStep {
    const char* message; // the warning Gravar shows
    const char* focus;   // the control that has the focus then
    FormStep fix;        // what the user does about it
};

// One window's full walk. The steps must cover every warning met on the way, because the test
// allows no message on the final save.
struct WalkCase {
    // Becomes the end of the test's name, so it must be unique and use only letters, digits and
    // underscores, as GoogleTest requires; hence bank_account.
    const char* name;
    const char* formClass;
    // Only its row count is looked at: unchanged after each refusal, one higher after the save.
    const char* table;
    // Plants bad values early to show that the order of checks, not of typing, decides. The
    // carrier's city 77 and wrong document are reported only after five empty fields have been
    // filled.
    std::vector<FormStep> before; // typed before the first Gravar
    // A fix may itself be wrong, to reach a second warning on the same control: the supplier's
    // seven-digit Cep passes the required check and then fails as invalid.
    std::vector<CheckStep> steps;
};

using S = FormStep;

// The table is a local static, built on first use, so it is ready when the suite is instantiated
// during start-up, whatever the order of other static objects.
const std::vector<WalkCase>& cases()
{
    // Some fixes are less direct than they look. In bank_account the Convênio warning is cured by
    // changing the bank number from 341 to 756, since that field is not demanded for 756. In
    // subgroup, group 6 exists but not under section 1, so it is refused and 5 accepted;
    // cost_operation does the same with sub-accounts 5 and 4 under account 3. The driver's
    // document of three spaces counts as empty, turning the invalid warning into the required one.
    // For ncm, a rate of 0 counts as not filled in.
    static const std::vector<WalkCase> c{
        {"section", "TFrmSessionProduct", "SESSIONPRODUCT", {},
         {{"O Campo Desrição deve ser preenchido!", "dbeDescription", {"dbeDescription", S::Type, "padaria"}}}},
        {"group", "TFrmGroupProduct", "GROUPPRODUCT", {{"dbeSessionId", S::Type, "9"}},
         {{"O campo Sessão é inválido", "dbeSessionId", {"dbeSessionId", S::Type, ""}},
          {"O Campo Sessão de produto deve ser preenchido!", "dbeSessionId", {"dbeSessionId", S::Type, "1"}},
          {"O Campo Grupo de produto deve ser preenchido!", "dbeDescription", {"dbeDescription", S::Type, "sucos"}}}},
        {"subgroup", "TFrmSubGroup", "SUBGROUP", {},
         {{"O Campo Sessão de produto deve ser preenchido!", "dbeSessionId", {"dbeSessionId", S::Type, "1"}},
          {"O Campo Grupo de produto deve ser preenchido!", "dbeGroupId", {"dbeGroupId", S::Type, "6"}},
          {"O campo Grupo é inválido", "dbeGroupId", {"dbeGroupId", S::Type, "5"}},
          {"O Campo Desrição deve ser preenchido!", "dbeDescription", {"dbeDescription", S::Type, "colas"}}}},
        {"genre", "TFrmGenero", "PRODUCTGENERO", {},
         {{"O Campo Classe deve ser preenchido!", "dbeClass", {"dbeClass", S::Type, "3"}},
          {"O Campo Descrição deve ser preenchido!", "dbeDescription", {"dbeDescription", S::Type, "aves"}}}},
        {"carrier", "TFrmTransport", "TRANSPORT", {{"dbeCityId", S::Type, "77"}, {"dbeDoc", S::Type, "12345678900"}},
         {{"O campo Descrição deve ser preenchido!", "dbeName", {"dbeName", S::Type, "rapido"}},
          {"O campo Endereço deve ser preenchido!", "dbeAddress", {"dbeAddress", S::Type, "rua a"}},
          {"O campo Bairro deve ser preenchido!", "dbeNeighbor", {"dbeNeighbor", S::Type, "centro"}},
          {"O campo Telefone deve ser preenchido!", "dbeTelephone", {"dbeTelephone", S::Type, "1133334444"}},
          {"O campo Cep deve ser preenchido!", "dbeCep", {"dbeCep", S::Type, "01001000"}},
          {"O campo cidade é inválido", "dbeCityId", {"dbeCityId", S::Type, "1"}},
          {"C.P.F inválido", "dbeDoc", {"dbeDoc", S::Type, "52998224725"}}}},
        {"vehicle", "TFrmVehicle", "VEHICLE", {},
         {{"O campo RNTRC deve ser preenchido!", "dbeRntrc", {"dbeRntrc", S::Type, "12345678"}},
          {"O campo Placa deve ser preenchido!", "dbePlaque", {"dbePlaque", S::Type, "abc1d23"}},
          {"O campo Renavam deve ser preenchido!", "dbeRenavam", {"dbeRenavam", S::Type, "12345678901"}},
          {"O campo cidade deve ser preenchido!", "dbeCityId", {"dbeCityId", S::Type, "2"}},
          {"O campo Tara deve ser preenchido!", "dbeTara", {"dbeTara", S::Type, "980"}}}},
        {"driver", "TFrmConductor", "CONDUCTOR", {{"dbeDoc", S::Type, "12345678900"}},
         {{"O campo Nome deve ser preenchido!", "dbeName", {"dbeName", S::Type, "jose motorista"}},
          {"O campo Endereço deve ser preenchido!", "dbeAddress", {"dbeAddress", S::Type, "rua d"}},
          {"O campo Cidade deve ser preenchido!", "dbeCityId", {"dbeCityId", S::Type, "77"}},
          {"O campo Cidade é inválido", "dbeCityId", {"dbeCityId", S::Type, "1"}},
          {"C.P.F Inválido", "dbeDoc", {"dbeDoc", S::Type, "   "}},
          {"O campo CPF deve ser preenchido!", "dbeDoc", {"dbeDoc", S::Type, "52998224725"}}}},
        {"city", "TFrmCity", "CITY", {},
         {{"O Campo cidade deve ser preenchido!", "dbeName", {"dbeName", S::Type, "cordoba"}},
          {"O campo estado deve ser preenchido!", "dbcUf", {"dbcUf", S::Choose, "EX"}},
          {"O campo IBGE deve ser preenchido!", "dbeIbge", {"dbeIbge", S::Type, "9999999"}},
          {"O campo Receita Federal deve ser preenchido!", "dbeRecFed", {"dbeRecFed", S::Type, "9999"}},
          {"O campo Código país ser preenchido!", "dbeCodPais", {"dbeCodPais", S::Type, "639"}},
          {"O campo Nome país ser preenchido!", "dbeNamePais", {"dbeNamePais", S::Type, "argentina"}}}},
        {"bank", "TFrmAgencyBank", "AGENCYABANK", {},
         {{"O Campo Nro Banco deve ser preenchido!", "dbeNrobank", {"dbeNrobank", S::Type, "237"}},
          {"O Campo Descrição deve ser preenchido!", "dbeDescription", {"dbeDescription", S::Type, "bradesco"}}}},
        {"bank_account", "TFrmBank", "BANK", {},
         {{"O Campo Nro do Banco deve ser preenchido!", "dbeNumberBank", {"dbeNumberBank", S::Type, "341"}},
          {"O Campo Carteira deve ser preenchido!", "dbeCart", {"dbeCart", S::Type, "109"}},
          {"O Campo Modalidade deve ser preenchido!", "dbeMod", {"dbeMod", S::Type, "01"}},
          {"O Campo Convênio deve ser preenchido!", "dbeConv", {"dbeNumberBank", S::Type, "756"}},
          {"O Campo Agência deve ser preenchido!", "dbeAgen", {"dbeAgen", S::Type, "3001"}},
          {"O Campo Digito da Agência deve ser preenchido!", "dbeAgenDigit", {"dbeAgenDigit", S::Type, "1"}},
          {"O Campo Conta Corrente deve ser preenchido!", "dbeAccount", {"dbeAccount", S::Type, "998877"}},
          {"O Campo Digito deve ser preenchido!", "dbeDigit", {"dbeDigit", S::Type, "2"}},
          {"O Campo Banco deve ser preenchido!", "dbeBankId", {"dbeBankId", S::Type, "3"}}}},
        {"salesman", "TFrmSalesMan", "SALESMAN", {},
         {{"O Campo nome deve ser preenchido!", "dbeName", {"dbeName", S::Type, "joao"}},
          {"O Campo Endereço deve ser preenchido!", "dbeAddress", {"dbeAddress", S::Type, "rua b"}},
          {"O Campo Cep deve ser preenchido!", "dbeCep", {"dbeCep", S::Type, "01001000"}},
          {"O campo cidade deve ser preenchido!", "dbeCityId", {"dbeCityId", S::Type, "1"}}}},
        {"cost_account", "TFrmGroupCostCenter", "GROUPCOSTCENTER", {},
         {{"O Campo Conta deve ser preenchido!", "dbeDescription", {"dbeDescription", S::Type, "impostos"}}}},
        {"cost_sub_account", "TFrmSubGroupCostCenter", "SUBGROUPCOSTCENTER", {},
         {{"O Campo Conta deve ser preenchido!", "dbeContaId", {"dbeContaId", S::Type, "99"}},
          {"O campo Conta é inválido", "dbeContaId", {"dbeContaId", S::Type, "3"}},
          {"O Campo Sub Conta deve ser preenchido!", "dbeDescription", {"dbeDescription", S::Type, "energia"}}}},
        {"cost_operation", "TFrmOperationCostCenter", "OPERATIONCOSTCENTER", {},
         {{"O Campo Conta deve ser preenchido!", "dbeContaId", {"dbeContaId", S::Type, "3"}},
          {"O Campo Sub Conta deve ser preenchido!", "dbeSubContaId", {"dbeSubContaId", S::Type, "5"}},
          {"O campo Sub Conta é inválido", "dbeSubContaId", {"dbeSubContaId", S::Type, "4"}},
          {"O Campo Operação deve ser preenchido!", "dbeDescription", {"dbeDescription", S::Type, "pagamento"}}}},
        {"ncm", "TFrmNcm", "TRIBUTEXPRODUCT", {{"rxDbAlqta", S::Type, "0"}},
         {{"O Campo descrição deve ser preenchido!", "dbeDesc", {"dbeDesc", S::Type, "cavalos"}},
          {"O campo NCM deve ser preenchido!", "dbeNcm", {"dbeNcm", S::Type, "01012100"}},
          {"O campo Aliquota deve ser preenchido!", "rxDbAlqta", {"rxDbAlqta", S::Type, "4,5"}}}},
        {"user", "TFrmUsers", "USERS", {},
         {{"O Campo nome deve ser preenchido!", "dbeName", {"dbeName", S::Type, "ana lima"}},
          {"O Campo login deve ser preenchido!", "dbeUsers", {"dbeUsers", S::Type, "ana"}},
          {"O campo senha deve ser preenchido!", "dbePassword", {"dbePassword", S::Type, "abc"}}}},
        {"supplier", "TFrmSupplier", "SUPPLIER",
         {{"dbeCityId", S::Type, "77"}, {"dbeDoc", S::Type, "12345678900"}, {"dbeEmail", S::Type, "compras"}},
         {{"O Campo nome deve ser preenchido!", "dbeName", {"dbeName", S::Type, "atacado"}},
          {"O Campo Endereço deve ser preenchido!", "dbeAddress", {"dbeAddress", S::Type, "rua c"}},
          {"O Campo Cep deve ser preenchido!", "dbeCep", {"dbeCep", S::Type, "0100100"}},
          {"O Campo Cep é inválido !", "dbeCep", {"dbeCep", S::Type, "01001000"}},
          {"O campo cidade é inválido!", "dbeCityId", {"dbeCityId", S::Type, "1"}},
          {"C.P.F inválido", "dbeDoc", {"dbeDoc", S::Type, "52998224725"}},
          {"O campo e-mail é inválido", "dbeEmail", {"dbeEmail", S::Type, "compras@atacado.com"}}}},
    };
    return c;
}

// The fixture already brings the GoogleTest base class, so only the parameter interface is added
// to make it usable with TEST_P.
class FormChecks : public RegistrationFormsFixture, public ::testing::WithParamInterface<WalkCase>
{
};

TEST_P(FormChecks, WarnInOrderFocusTheFieldAndKeepWhatWasTyped)
{
    const WalkCase& c = GetParam();
    const QString table = QString::fromLatin1(c.table);
    // Taken before the form opens, because the fixture may already have rows in the table; later
    // checks are relative to this number.
    const int before = count(table);
    FormDriver f(QString::fromLatin1(c.formClass));
    ASSERT_TRUE(f.press("btnInsert"));
    // Applied after the insert has started, so these values belong to the new record, and before
    // any save is tried.
    for (const FormStep& step : c.before)
        Apply(f, step);
    // Nothing is typed twice between rounds. If a refused save lost earlier entries, an old
    // warning would return in place of the expected one, so the sequence also shows that input is
    // kept.
    for (const CheckStep& step : c.steps) {
        // Empties the record of messages so that the count below covers this press alone.
        f.boxes().clear();
        ASSERT_TRUE(f.press("btnPost"));
        // Stops the walk here when there is no box, since last() needs one; exactly one also means
        // the form halts at its first failed check and does not list them all.
        ASSERT_EQ(f.boxes().count(), 1) << step.message;
        EXPECT_EQ(f.boxes().last().kind, mkWarning);
        // The messages carry accents and are decoded as UTF-8; control names are plain ASCII, for
        // which Latin-1 is enough.
        EXPECT_EQ(f.boxes().last().text, QString::fromUtf8(step.message));
        EXPECT_EQ(f.focused(), QString::fromLatin1(step.focus)) << step.message;
        // Insert stays disabled while a record is being edited, so this shows that the refusal did
        // not drop back to browsing.
        EXPECT_FALSE(f.isEnabled("btnInsert")) << "still editing after: " << step.message;
        // A refused save must write nothing, not even a partial row.
        EXPECT_EQ(count(table), before);
        // Comes last in the round, after the focus has been checked, because applying a step works
        // on a control and could move the focus.
        Apply(f, step.fix);
    }
    f.boxes().clear();
    // With the last correction made, the same button must now save silently; a message here points
    // to a check that the case does not list.
    ASSERT_TRUE(f.press("btnPost"));
    EXPECT_TRUE(f.boxes().isEmpty()) << f.boxes().texts().join(" | ").toStdString();
    // Exactly one new row: the refused attempts added none and the accepted one was not written
    // twice.
    EXPECT_EQ(count(table), before + 1);
}

// Creates one test per window and names it after the case instead of its index, so a failure shows
// which form broke.
INSTANTIATE_TEST_SUITE_P(Forms, FormChecks, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
