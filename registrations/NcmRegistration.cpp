/*
 * Declares the defaults and checks of an NCM record and adds one that refuses a code another
 * active row holds. That check asks FindActiveNcm for the key of the code's active row and
 * compares it with the key of the record being saved.
 */
#include "registrations/NcmRegistration.h"

#include "registrations/RegistrationChecks.h"
#include "registrations/RegistrationModule.h"
#include "registrations/TDmBasic.h"

#include "core/search/SearchKinds.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/db/DbConnection.h"

RegistrationDeclaration NcmRegistration(TDmBasic& basic)
{
    RegistrationDeclaration d = basic.Registration(basic.sqqNCM, QStringLiteral("Ncm"), QStringLiteral("TBT_ID"), QStringLiteral("TBT_ID"),
                                                   {QStringLiteral("Consulta NCM"), skTributeProduct});
    d.defaults = [](ClientDataSet& cds) { cds.FieldByName(QStringLiteral("TBT_STATUS"))->setAsString(QStringLiteral("A")); };
    d.checks = {RequireText(QStringLiteral("TBT_DESC"), QStringLiteral("O Campo descrição deve ser preenchido!")),
                RequireText(QStringLiteral("TBT_NCM"), QStringLiteral("O campo NCM deve ser preenchido!")),
                RequireNonZero(QStringLiteral("TBT_ALQTA"), QStringLiteral("O campo Aliquota deve ser preenchido!"))};
    RegistrationCheck unique = Rule(QStringLiteral("TBT_NCM"), [](RegistrationModule& m) {
        const QString ncm = m.Text(QStringLiteral("TBT_NCM")).trimmed();
        // An empty code is left to the RequireText check above, and no query is run for it.
        const int other = ncm.isEmpty() ? 0 : FindActiveNcm(m.connection(), ncm);
        // A saved record may find itself: record 12 keeps its code when the answer is 12 and is
        // refused when it is 15. A new record is refused by any hit.
        if (other == 0 || (!m.IsNew() && other == m.Value(QStringLiteral("TBT_ID")).toInt()))
            return QString();
        return QStringLiteral("NCM %1 já cadastrado com o código %2: altere esse registro.").arg(ncm).arg(other);
    });
    unique.saveOnly = true;
    d.checks.append(unique);
    return d;
}

int FindActiveNcm(DbConnection& db, const QString& ncm)
{
    // COALESCE lets a null status count as active; should several rows match, the highest key is
    // answered.
    const QVariant id = db.queryValue(QStringLiteral("SELECT FIRST 1 TBT_ID FROM TRIBUTEXPRODUCT WHERE TBT_NCM = :NCM "
                                                     "AND COALESCE(TBT_STATUS, 'A') = 'A' ORDER BY TBT_ID DESC"),
                                      {{QStringLiteral("NCM"), ncm}});
    return id.isValid() ? id.toInt() : 0;
}
