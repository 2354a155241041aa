#include "registrations/forms/LookupRows.h"

TFrmRegistration::LookupRow addCityRow(TFrmRegistration& form, int row)
{
    return form.addLookupRow(QStringLiteral("dbeCityId"), QStringLiteral("Cidade"), QStringLiteral("CIT_ID"), QStringLiteral("btnCity"),
                             {{QStringLiteral("dbeCityName"), QStringLiteral("CIT_NAME")}, {QStringLiteral("dbeUf"), QStringLiteral("CIT_UF")}},
                             row);
}

TFrmRegistration::LookupRow addSectionRow(TFrmRegistration& form, int row)
{
    return form.addLookupRow(QStringLiteral("dbeSessionId"), QStringLiteral("Sessão"), QStringLiteral("SSP_ID"),
                             QStringLiteral("btnSessionId"), {{QStringLiteral("dbeSessionDescription"), QStringLiteral("SSP_DESCRIPTION")}},
                             row);
}

TFrmRegistration::LookupRow addAccountRow(TFrmRegistration& form, int row)
{
    return form.addLookupRow(QStringLiteral("dbeContaId"), QStringLiteral("Conta"), QStringLiteral("GCC_ID"), QStringLiteral("btnConta"),
                             {{QStringLiteral("dbeContaDescription"), QStringLiteral("GCC_DESCRIPTION")}}, row);
}
