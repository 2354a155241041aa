/*
 * Compares the codes a company already has with the leading entries of the catalogue and inserts
 * the absent ones. The company list is read first, then one set of codes per company, then one
 * insert per absent code. The results of the writes are not looked at, so a failed insert does not
 * stop the ones after it.
 */
#include "core/params/ParameterSeeding.h"

#include "core/params/ParameterSession.h"
#include "core/params/SystemParameterCatalogue.h"

#include <QSet>

#include <algorithm>

void SeedSystemParameterRows(ParameterSession& session, int codeCount)
{
    // Keeps the loop index inside the catalogue array: a negative count seeds nothing, too large a
    // one stops at the last entry.
    codeCount = std::clamp(codeCount, 0, kSystemParameterCount);
    bool ok = false;
    const QList<QVariantList> companies =
        session.rows(QStringLiteral("SELECT COUNT(1), COP_ID FROM COMPANY GROUP BY COP_ID"), {}, &ok);
    if (!ok)
        return;

    bool legacyCleared = false;
    for (const QVariantList& company : companies) {
        const QVariant companyId = company.value(1);
        if (!companyId.isValid())
            continue;
        // One look per company at the codes it has, instead of one query per code:
        // the log-on runs this on every start.
        const QList<QVariantList> present = session.rows(
            QStringLiteral("SELECT SP_CODE FROM SYSTEMPARAMETERSXCOMP WHERE SP_TYPE = 'ZAFIRANTA' AND COP_ID = :COP"),
            {{QStringLiteral("COP"), companyId}}, &ok);
        // After a failed read the empty list would look like a company without codes, so the
        // company is passed over.
        if (!ok)
            continue;
        QSet<QString> codes;
        for (const QVariantList& row : present)
            codes.insert(row.value(0).toString().trimmed());

        for (int i = 0; i < codeCount; ++i) {
            const SystemParameterDefault& p = kSystemParameters[i];
            const QString code = QString::fromUtf8(p.code);
            if (codes.contains(code))
                continue;
            // Runs at most once per call, and only when a code is found absent, so a start with
            // nothing to add writes nothing.
            if (!legacyCleared) {
                session.run(QStringLiteral("DELETE FROM SYSTEMPARAMETERS WHERE SP_TYPE = 'BACKOFFICE'"));
                legacyCleared = true;
            }
            // A row of the same code kept under another type (BACKOFFICE) stays in
            // force: the insert leaves that company's code alone.
            session.run(QStringLiteral(
                            "INSERT INTO SYSTEMPARAMETERSXCOMP (SP_TYPE, SP_CODE, SP_VALUE, SP_STATUS, SP_REGDATE, "
                            "SP_REGUSER, COP_ID, SP_DESCRIPTION) "
                            "SELECT 'ZAFIRANTA', CAST(:CODE AS VARCHAR(20)), CAST(:VAL AS VARCHAR(255)), 'A', "
                            "CURRENT_DATE, 'ADMIN', CAST(:COP AS INTEGER), CAST(:DESCR AS VARCHAR(100)) "
                            "FROM RDB$DATABASE WHERE NOT EXISTS (SELECT 1 FROM SYSTEMPARAMETERSXCOMP "
                            "WHERE SP_CODE = :CODE AND COP_ID = :COP)"),
                        {{QStringLiteral("CODE"), code},
                         {QStringLiteral("VAL"), QString::fromUtf8(p.value)},
                         {QStringLiteral("COP"), companyId},
                         {QStringLiteral("DESCR"), QString::fromUtf8(p.description)}});
        }
    }
}
