/*
 * Declares the product classification registrations: sections, groups within a section, subgroups
 * within a group, and the separate genero table. Groups and subgroups share one section look-up,
 * and a subgroup's group look-up is tied to the section chosen in the same record. All four start
 * new rows with the same kind of status default.
 */
#include "registrations/ClassificationRegistrations.h"

#include "registrations/RegistrationChecks.h"
#include "registrations/TDmBasic.h"

#include "core/search/SearchKinds.h"
#include "platform/dataset/ClientDataSet.h"

namespace {

// Shared by groups and subgroups. It carries the texts for a blank and for an unknown section,
// which is why RequireLookup is given only the field name.
RegistrationLookup sectionLookup()
{
    return CodeLookup(QStringLiteral("SSP_ID"), QStringLiteral("SESSIONPRODUCT"), {QStringLiteral("SSP_DESCRIPTION")},
                      QStringLiteral("O Campo Sessão de produto deve ser preenchido!"), QStringLiteral("O campo Sessão é inválido"),
                      {QStringLiteral("Consulta Sessão"), skSessionProduct});
}

// New rows of these tables carry their status explicitly: the columns' defaults
// belong to databases that may lack them.
std::function<void(ClientDataSet&)> active(const QString& statusField)
{
    // The field name is captured by value because the function runs later, when the argument may
    // be gone; a reference would dangle. The field must exist in the dataset, since the pointer is
    // used unchecked.
    return [statusField](ClientDataSet& cds) { cds.FieldByName(statusField)->setAsString(QStringLiteral("A")); };
}

} // namespace

// Top of the hierarchy, so it has no look-ups; groups and subgroups refer to its rows through
// SSP_ID.
RegistrationDeclaration SessionProductRegistration(TDmBasic& basic)
{
    RegistrationDeclaration d = basic.Registration(basic.sqqSessionProduct, QStringLiteral("SessionProduct"), QStringLiteral("SSP_ID"),
                                                   QStringLiteral("SPP_ID"), {QStringLiteral("Consulta Sessão"), skSessionProduct});
    d.defaults = active(QStringLiteral("SSP_STATUS"));
    d.checks = {RequireText(QStringLiteral("SSP_DESCRIPTION"), QStringLiteral("O Campo Desrição deve ser preenchido!"))};
    return d;
}

RegistrationDeclaration GroupProductRegistration(TDmBasic& basic)
{
    RegistrationDeclaration d = basic.Registration(basic.sqqGroupProduct, QStringLiteral("GroupProduct"), QStringLiteral("GRP_ID"),
                                                   QStringLiteral("GRP_ID"), {QStringLiteral("Consulta Tipo de Produto"), skGroupProduct});
    d.defaults = active(QStringLiteral("GRP_STATUS"));
    d.lookups = {sectionLookup()};
    // SSP_ID here must be the key of a look-up declared just above.
    d.checks = {RequireLookup(QStringLiteral("SSP_ID")),
                RequireText(QStringLiteral("GRP_DESCRIPTION"), QStringLiteral("O Campo Grupo de produto deve ser preenchido!"))};
    return d;
}

RegistrationDeclaration SubGroupRegistration(TDmBasic& basic)
{
    // A group of the record's section only; its search waits for the section.
    RegistrationLookup group = CodeLookup(QStringLiteral("GRP_ID"), QStringLiteral("GROUPPRODUCT"), {QStringLiteral("GRP_DESCRIPTION")},
                                          QStringLiteral("O Campo Grupo de produto deve ser preenchido!"),
                                          QStringLiteral("O campo Grupo é inválido"), {QStringLiteral("Consulta Grupo"), skGroupProduct});
    // Pairs the group's SSP_ID with the record's. With section 3 chosen, a group that belongs to
    // section 5 does not match, even though its code exists.
    group.sameAs = {{QStringLiteral("SSP_ID"), QStringLiteral("SSP_ID")}};
    group.searchKeyFilterField = QStringLiteral("SSP_ID");

    RegistrationDeclaration d = basic.Registration(basic.sqqSubGroup, QStringLiteral("SubGroup"), QStringLiteral("SBG_ID"),
                                                   QStringLiteral("SBG_ID"), {QStringLiteral("Consulta Sub Grupo"), skSubGroup});
    d.defaults = active(QStringLiteral("SBG_STATUS"));
    // Section before group, in the look-ups as in the checks, because the group look-up depends on
    // the record's SSP_ID.
    d.lookups = {sectionLookup(), group};
    d.checks = {RequireLookup(QStringLiteral("SSP_ID")), RequireLookup(QStringLiteral("GRP_ID")),
                RequireText(QStringLiteral("SBG_DESCRIPTION"), QStringLiteral("O Campo Desrição deve ser preenchido!"))};
    return d;
}

// Stands outside the section hierarchy: no look-ups, but a class is required along with the
// description.
RegistrationDeclaration GeneroRegistration(TDmBasic& basic)
{
    RegistrationDeclaration d = basic.Registration(basic.sqqGenero, QStringLiteral("Genero"), QStringLiteral("PRG_ID"),
                                                   QStringLiteral("PRG_ID"), {QStringLiteral("Consulta Genero"), skGenero});
    d.defaults = active(QStringLiteral("PRG_STATUS"));
    d.checks = {RequireText(QStringLiteral("PRG_CLASS"), QStringLiteral("O Campo Classe deve ser preenchido!")),
                RequireText(QStringLiteral("PRG_DESCRIPTION"), QStringLiteral("O Campo Descrição deve ser preenchido!"))};
    return d;
}
