#include "registrations/NcmRegistration.h"

#include "registrations/RegistrationChecks.h"
#include "registrations/TDmBasic.h"

#include "core/search/SearchKinds.h"
#include "platform/dataset/ClientDataSet.h"

RegistrationDeclaration NcmRegistration(TDmBasic& basic)
{
    RegistrationDeclaration d = basic.Registration(basic.sqqNCM, QStringLiteral("Ncm"), QStringLiteral("TBT_ID"), QStringLiteral("TBT_ID"),
                                                   {QStringLiteral("Consulta NCM"), skTributeProduct});
    d.defaults = [](ClientDataSet& cds) { cds.FieldByName(QStringLiteral("TBT_STATUS"))->setAsString(QStringLiteral("A")); };
    d.checks = {RequireText(QStringLiteral("TBT_DESC"), QStringLiteral("O Campo descrição deve ser preenchido!")),
                RequireText(QStringLiteral("TBT_NCM"), QStringLiteral("O campo NCM deve ser preenchido!")),
                RequireNonZero(QStringLiteral("TBT_ALQTA"), QStringLiteral("O campo Aliquota deve ser preenchido!"))};
    return d;
}
