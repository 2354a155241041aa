#include "registrations/ClassificationRegistrations.h"

#include "registrations/RegistrationChecks.h"
#include "registrations/TDmBasic.h"

#include "core/search/SearchKinds.h"
#include "platform/dataset/ClientDataSet.h"

namespace {

RegistrationLookup sectionLookup()
{
    RegistrationLookup l;
    l.field = QStringLiteral("SSP_ID");
    l.table = QStringLiteral("SESSIONPRODUCT");
    l.keyColumn = QStringLiteral("SSP_ID");
    l.display = {{QStringLiteral("SSP_DESCRIPTION"), QStringLiteral("SSP_DESCRIPTION")}};
    l.requiredMessage = QStringLiteral("O Campo Sessão de produto deve ser preenchido!");
    l.invalidMessage = QStringLiteral("O campo Sessão é inválido");
    l.search = {QStringLiteral("Consulta Sessão"), skSessionProduct};
    return l;
}

// New rows of these tables carry their status explicitly: the columns' defaults
// belong to databases that may lack them.
std::function<void(ClientDataSet&)> active(const QString& statusField)
{
    return [statusField](ClientDataSet& cds) { cds.FieldByName(statusField)->setAsString(QStringLiteral("A")); };
}

} // namespace

RegistrationDeclaration SessionProductRegistration(TDmBasic& basic)
{
    RegistrationDeclaration d;
    d.name = QStringLiteral("SessionProduct");
    basic.Declare(d, basic.sqqSessionProduct);
    d.keyField = QStringLiteral("SSP_ID");
    d.sequence = QStringLiteral("SPP_ID");
    d.search = {QStringLiteral("Consulta Sessão"), skSessionProduct};
    d.defaults = active(QStringLiteral("SSP_STATUS"));
    d.checks = {RequireText(QStringLiteral("SSP_DESCRIPTION"), QStringLiteral("O Campo Desrição deve ser preenchido!"))};
    return d;
}

RegistrationDeclaration GroupProductRegistration(TDmBasic& basic)
{
    RegistrationDeclaration d;
    d.name = QStringLiteral("GroupProduct");
    basic.Declare(d, basic.sqqGroupProduct);
    d.keyField = QStringLiteral("GRP_ID");
    d.sequence = QStringLiteral("GRP_ID");
    d.search = {QStringLiteral("Consulta Tipo de Produto"), skGroupProduct};
    d.defaults = active(QStringLiteral("GRP_STATUS"));
    d.lookups = {sectionLookup()};
    d.checks = {RequireLookup(QStringLiteral("SSP_ID")),
                RequireText(QStringLiteral("GRP_DESCRIPTION"), QStringLiteral("O Campo Grupo de produto deve ser preenchido!"))};
    return d;
}

RegistrationDeclaration SubGroupRegistration(TDmBasic& basic)
{
    RegistrationLookup group;
    group.field = QStringLiteral("GRP_ID");
    group.table = QStringLiteral("GROUPPRODUCT");
    group.keyColumn = QStringLiteral("GRP_ID");
    group.display = {{QStringLiteral("GRP_DESCRIPTION"), QStringLiteral("GRP_DESCRIPTION")}};
    group.sameAs = {{QStringLiteral("SSP_ID"), QStringLiteral("SSP_ID")}};
    group.requiredMessage = QStringLiteral("O Campo Grupo de produto deve ser preenchido!");
    group.invalidMessage = QStringLiteral("O campo Grupo é inválido");
    group.search = {QStringLiteral("Consulta Grupo"), skGroupProduct};
    group.searchKeyFilterField = QStringLiteral("SSP_ID");

    RegistrationDeclaration d;
    d.name = QStringLiteral("SubGroup");
    basic.Declare(d, basic.sqqSubGroup);
    d.keyField = QStringLiteral("SBG_ID");
    d.sequence = QStringLiteral("SBG_ID");
    d.search = {QStringLiteral("Consulta Sub Grupo"), skSubGroup};
    d.defaults = active(QStringLiteral("SBG_STATUS"));
    d.lookups = {sectionLookup(), group};
    d.checks = {RequireLookup(QStringLiteral("SSP_ID")), RequireLookup(QStringLiteral("GRP_ID")),
                RequireText(QStringLiteral("SBG_DESCRIPTION"), QStringLiteral("O Campo Desrição deve ser preenchido!"))};
    return d;
}

RegistrationDeclaration GeneroRegistration(TDmBasic& basic)
{
    RegistrationDeclaration d;
    d.name = QStringLiteral("Genero");
    basic.Declare(d, basic.sqqGenero);
    d.keyField = QStringLiteral("PRG_ID");
    d.sequence = QStringLiteral("PRG_ID");
    d.search = {QStringLiteral("Consulta Genero"), skGenero};
    d.defaults = active(QStringLiteral("PRG_STATUS"));
    d.checks = {RequireText(QStringLiteral("PRG_CLASS"), QStringLiteral("O Campo Classe deve ser preenchido!")),
                RequireText(QStringLiteral("PRG_DESCRIPTION"), QStringLiteral("O Campo Descrição deve ser preenchido!"))};
    return d;
}
