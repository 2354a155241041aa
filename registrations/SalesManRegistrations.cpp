#include "registrations/SalesManRegistrations.h"

#include "registrations/CityBankRegistrations.h"
#include "registrations/RegistrationChecks.h"
#include "registrations/TDmBasic.h"

#include "core/search/SearchKinds.h"
#include "platform/dataset/ClientDataSet.h"

namespace {

RegistrationLookup accountLookup()
{
    RegistrationLookup l;
    l.field = QStringLiteral("GCC_ID");
    l.table = QStringLiteral("GROUPCOSTCENTER");
    l.keyColumn = QStringLiteral("GCC_ID");
    l.display = {{QStringLiteral("GCC_DESCRIPTION"), QStringLiteral("GCC_DESCRIPTION")}};
    l.requiredMessage = QStringLiteral("O Campo Conta deve ser preenchido!");
    l.invalidMessage = QStringLiteral("O campo Conta é inválido");
    l.search = {QStringLiteral("Consulta Conta"), skGroupCostCenter};
    return l;
}

} // namespace

RegistrationDeclaration SalesManRegistration(TDmBasic& basic)
{
    RegistrationDeclaration d;
    d.name = QStringLiteral("SalesMan");
    basic.Declare(d, basic.sqqSalesMan);
    d.keyField = QStringLiteral("SLM_ID");
    d.sequence = QStringLiteral("SLM_ID");
    d.placeholderKey = 99999;
    d.search = {QStringLiteral("Consulta Vendedor"), skSalesMan};
    d.lookups = {CityLookup()};
    d.inactiveField = QStringLiteral("SLM_STATUS");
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
    RegistrationDeclaration d;
    d.name = QStringLiteral("GroupCostCenter");
    basic.Declare(d, basic.sqqGroupCostCenter);
    d.keyField = QStringLiteral("GCC_ID");
    d.sequence = QStringLiteral("GCC_ID");
    d.search = {QStringLiteral("Consulta Conta"), skGroupCostCenter};
    d.checks = {RequireText(QStringLiteral("GCC_DESCRIPTION"), QStringLiteral("O Campo Conta deve ser preenchido!"))};
    return d;
}

RegistrationDeclaration SubGroupCostCenterRegistration(TDmBasic& basic)
{
    RegistrationDeclaration d;
    d.name = QStringLiteral("SubGroupCostCenter");
    basic.Declare(d, basic.sqqSubGroupCostCenter);
    d.keyField = QStringLiteral("SCC_ID");
    d.sequence = QStringLiteral("SCC_ID");
    d.search = {QStringLiteral("Consulta Sub Conta"), skSubGroupCostCenter};
    d.lookups = {accountLookup()};
    d.checks = {RequireLookup(QStringLiteral("GCC_ID")),
                RequireText(QStringLiteral("SCC_DESCRIPTION"), QStringLiteral("O Campo Sub Conta deve ser preenchido!"))};
    return d;
}

RegistrationDeclaration OperationCostCenterRegistration(TDmBasic& basic)
{
    RegistrationLookup subAccount;
    subAccount.field = QStringLiteral("SCC_ID");
    subAccount.table = QStringLiteral("SUBGROUPCOSTCENTER");
    subAccount.keyColumn = QStringLiteral("SCC_ID");
    subAccount.display = {{QStringLiteral("SCC_DESCRIPTION"), QStringLiteral("SCC_DESCRIPTION")}};
    subAccount.sameAs = {{QStringLiteral("GCC_ID"), QStringLiteral("GCC_ID")}};
    subAccount.requiredMessage = QStringLiteral("O Campo Sub Conta deve ser preenchido!");
    subAccount.invalidMessage = QStringLiteral("O campo Sub Conta é inválido");
    subAccount.search = {QStringLiteral("Consulta Sub Conta"), skSubGroupCostCenter};
    subAccount.searchKeyFilterField = QStringLiteral("GCC_ID");

    RegistrationDeclaration d;
    d.name = QStringLiteral("OperationCostCenter");
    basic.Declare(d, basic.sqqOperationCostCenter);
    d.keyField = QStringLiteral("OCC_ID");
    d.sequence = QStringLiteral("OCC_ID");
    d.search = {QStringLiteral("Consulta Operação"), skOperationCostCenter};
    d.lookups = {accountLookup(), subAccount};
    d.checks = {RequireLookup(QStringLiteral("GCC_ID")), RequireLookup(QStringLiteral("SCC_ID")),
                RequireText(QStringLiteral("OCC_DESCRIPTION"), QStringLiteral("O Campo Operação deve ser preenchido!"))};
    return d;
}
