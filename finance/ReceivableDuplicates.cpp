/*
 * Fills the two datasets of the trade duplicate from the marked rows of the receivables list. It
 * walks the list itself, so the cursor is moved and then put back, and rows left out are reported
 * apart from those filled.
 */
#include "finance/ReceivableDuplicates.h"

#include "core/bank/BoletoBank.h"
#include "core/printing/TradeDuplicate.h"
#include "finance/TDmAccReceivable.h"

DuplicateBuild BuildDuplicates(TDmAccReceivable& dm)
{
    DuplicateBuild build;
    ClientDataSet& list = *dm.cdsSearchAccReceivable;
    // Emptied before the check below, so an inactive list leaves no duplicates from an earlier
    // run.
    ResetDuplicateSets(*dm.cdsDuplicate, *dm.cdsItemDuplicate);
    if (!list.Active())
        return build;
    DbConnection& db = dm.Connection();
    const DuplicateQuery query = [&db](const QString& sql, const QVariantMap& params) { return db.query(sql, params); };
    const DuplicateRules rules{.blankLinesForEveryOrigin = true, .maskCompany = true};
    const ClientDataSet::Bookmark here = list.GetBookmark();
    const DataField* mark = list.FieldByName(QStringLiteral("X"));
    for (list.First(); !list.Eof(); list.Next()) {
        if (mark->asString().trimmed() != QLatin1String("X"))
            continue;
        // The limit is one cent: 0,01 passes and 0,00 is left out, without stopping the loop.
        if (DuplicateAmount(list) < Money::fromScaled(1, 2)) {
            build.leftOut << TitleMessage(list.FieldByName(QStringLiteral("TITULO"))->asString(),
                                          QStringLiteral("valor abaixo de R$ 0,01, não pode ser escrito por extenso."));
            continue;
        }
        AppendTradeDuplicate(list, *dm.cdsDuplicate, *dm.cdsItemDuplicate, query, rules);
        ++build.filled;
    }
    if (here && list.BookmarkValid(here))
        list.GotoBookmark(here);
    dm.cdsDuplicate->First();
    dm.cdsItemDuplicate->First();
    return build;
}
