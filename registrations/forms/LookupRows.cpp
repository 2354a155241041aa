/*
 * Builds groups of controls that several registration forms have in common, so that their object
 * names, captions and fields agree everywhere. The lookup rows go through the form's addLookupRow
 * with fixed field names, while the address block builds its names from a prefix and calls addEdit
 * directly. Each function writes to the grid row it is given, and the caller has to keep those
 * rows free.
 */
#include "registrations/forms/LookupRows.h"

#include "platform/dataset/EditMask.h"

TFrmRegistration::LookupRow addCityRow(TFrmRegistration& form, int row)
{
    // The order of the pairs fixes the order of the shown edits: CIT_NAME first, then CIT_UF.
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

AddressEdits addAddressRows(TFrmRegistration& form, const QString& prefix, int row)
{
    // The prefix comes without its underscore: "CAR" and "_NAME" give "CAR_NAME". Labels are read
    // as UTF-8 because some hold accents; names and fields are plain ASCII.
    auto edit = [&](const char* name, const char* label, const char* field, int r, int column, int span) {
        return form.addEdit(QString::fromLatin1(name), QString::fromUtf8(label), prefix + QString::fromLatin1(field), r, column, span,
                            DBEdit::CharCase::Upper);
    };
    AddressEdits a;
    a.name = edit("dbeName", "Nome", "_NAME", row, 0, 3);
    a.fantasy = edit("dbeFantasy", "Fantasia", "_FANTASY", row, 3, 2);
    a.address = edit("dbeAddress", "Endereço", "_ADDRESS", row + 1, 0, 3);
    a.number = edit("dbeNumber", "Número", "_NUMBER", row + 1, 3, 1);
    // The third row fills five columns: complement in 0 and 1, district in 2 and 3, CEP in 4,
    // ending level with the rows above.
    a.completion = edit("dbeCompletion", "Complemento", "_COMPLETION", row + 2, 0, 2);
    a.neighbor = edit("dbeNeighbor", "Bairro", "_NEIGHBOR", row + 2, 2, 2);
    // Made outside the helper, without the upper-case setting, since its mask governs what can be
    // typed.
    a.cep = form.addEdit(QStringLiteral("dbeCep"), QStringLiteral("Cep"), prefix + QStringLiteral("_CEP"), row + 2, 4);
    a.cep->setEditMask(QString::fromLatin1(MaskCep));
    return a;
}
