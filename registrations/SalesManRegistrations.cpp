/*
 * Builds the declarations that drive the registration of salesmen and of the three cost centre
 * levels. Each function takes a base declaration from TDmBasic, made from a query, a name, a key
 * field and a search, then adds what its own record needs: lookups, defaults and checks. The code
 * only fills in a value and returns it, so the caller decides when it is used. The cost centre
 * levels are tied together by GCC_ID and SCC_ID, which the lower levels take as lookups and
 * require in their checks.
 */
#include "registrations/SalesManRegistrations.h"

#include "registrations/CityBankRegistrations.h"
#include "registrations/RegistrationChecks.h"
#include "registrations/TDmBasic.h"

#include "core/search/SearchKinds.h"
#include "platform/dataset/ClientDataSet.h"

namespace {

// Shared by the sub-account and operation declarations, so GCC_ID has the same search and the same
// two messages in both. A change here reaches both.
RegistrationLookup accountLookup()
{
    return CodeLookup(QStringLiteral("GCC_ID"), QStringLiteral("GROUPCOSTCENTER"), {QStringLiteral("GCC_DESCRIPTION")},
                      QStringLiteral("O Campo Conta deve ser preenchido!"), QStringLiteral("O campo Conta é inválido"),
                      {QStringLiteral("Consulta Conta"), skGroupCostCenter});
}

} // namespace

RegistrationDeclaration SalesManRegistration(TDmBasic& basic)
{
    RegistrationDeclaration d = basic.Registration(basic.sqqSalesMan, QStringLiteral("SalesMan"), QStringLiteral("SLM_ID"),
                                                   QStringLiteral("SLM_ID"), {QStringLiteral("Consulta Vendedor"), skSalesMan});
    d.placeholderKey = 99999;
    d.lookups = {CityLookup()};
    // Only the salesman names an inactive field; the cost centre declarations keep what the base
    // declaration gave them.
    d.inactiveField = QStringLiteral("SLM_STATUS");
    // The document and state registration checks below are both given SLM_TYPE, so a new record
    // starts with a type instead of none.
    d.defaults = [](ClientDataSet& cds) { cds.FieldByName(QStringLiteral("SLM_TYPE"))->setAsInteger(0); };
    d.checks = {
        RequireText(QStringLiteral("SLM_NAME"), QStringLiteral("O Campo nome deve ser preenchido!")),
        RequireText(QStringLiteral("SLM_ADDRESS"), QStringLiteral("O Campo Endereço deve ser preenchido!")),
        RequireText(QStringLiteral("SLM_CEP"), QStringLiteral("O Campo Cep deve ser preenchido!")),
        RequireLookup(QStringLiteral("CIT_ID")),
        CheckDocument(QStringLiteral("SLM_DOC"), QStringLiteral("SLM_TYPE")),
        CheckStateRegistration(QStringLiteral("SLM_INSESTADUAL"), QStringLiteral("SLM_TYPE"), QStringLiteral("CIT_UF")),
    };
    return d;
}

RegistrationDeclaration GroupCostCenterRegistration(TDmBasic& basic)
{
    RegistrationDeclaration d = basic.Registration(basic.sqqGroupCostCenter, QStringLiteral("GroupCostCenter"), QStringLiteral("GCC_ID"),
                                                   QStringLiteral("GCC_ID"), {QStringLiteral("Consulta Conta"), skGroupCostCenter});
    d.checks = {RequireText(QStringLiteral("GCC_DESCRIPTION"), QStringLiteral("O Campo Conta deve ser preenchido!"))};
    return d;
}

RegistrationDeclaration SubGroupCostCenterRegistration(TDmBasic& basic)
{
    RegistrationDeclaration d =
        basic.Registration(basic.sqqSubGroupCostCenter, QStringLiteral("SubGroupCostCenter"), QStringLiteral("SCC_ID"),
                           QStringLiteral("SCC_ID"), {QStringLiteral("Consulta Sub Conta"), skSubGroupCostCenter});
    d.lookups = {accountLookup()};
    d.checks = {RequireLookup(QStringLiteral("GCC_ID")),
                RequireText(QStringLiteral("SCC_DESCRIPTION"), QStringLiteral("O Campo Sub Conta deve ser preenchido!"))};
    return d;
}

RegistrationDeclaration OperationCostCenterRegistration(TDmBasic& basic)
{
    // A sub-account of the record's account only; its search waits for the account.
    RegistrationLookup subAccount =
        CodeLookup(QStringLiteral("SCC_ID"), QStringLiteral("SUBGROUPCOSTCENTER"), {QStringLiteral("SCC_DESCRIPTION")},
                   QStringLiteral("O Campo Sub Conta deve ser preenchido!"), QStringLiteral("O campo Sub Conta é inválido"),
                   {QStringLiteral("Consulta Sub Conta"), skSubGroupCostCenter});
    // Pairs the GCC_ID of the sub-account with the GCC_ID of the operation: an operation of
    // account 3 takes a sub-account whose GCC_ID is 3.
    subAccount.sameAs = {{QStringLiteral("GCC_ID"), QStringLiteral("GCC_ID")}};
    subAccount.searchKeyFilterField = QStringLiteral("GCC_ID");

    RegistrationDeclaration d =
        basic.Registration(basic.sqqOperationCostCenter, QStringLiteral("OperationCostCenter"), QStringLiteral("OCC_ID"),
                           QStringLiteral("OCC_ID"), {QStringLiteral("Consulta Operação"), skOperationCostCenter});
    // The account stands before the sub-account here and in the checks, since the sub-account
    // depends on it.
    d.lookups = {accountLookup(), subAccount};
    d.checks = {RequireLookup(QStringLiteral("GCC_ID")), RequireLookup(QStringLiteral("SCC_ID")),
                RequireText(QStringLiteral("OCC_DESCRIPTION"), QStringLiteral("O Campo Operação deve ser preenchido!"))};
    return d;
}
