#pragma once
// The trade duplicate ("Fatura / Duplicata") of a receivable title, shared by the
// order window and the receivables window: the in-memory duplicate and goods sets
// (cdsDuplicate, cdsItemDuplicate linked by FATNBR), one duplicate filled from the
// current row of a receivables list (the columns of the receivables search), and the
// report ppFatura over the two sets. QtCore; UI thread; dataset and statement
// failures throw, laying the report out throws ReportError.

#include "platform/base/Money.h"
#include "platform/db/DbResult.h"

#include <QString>
#include <QVariantMap>

#include <functional>

class ClientDataSet;
class Report;
class ReportPipeline;

// What differs between the windows that print duplicates.
struct DuplicateRules {
    // Every duplicate's goods table is filled to 14 rows with blank ones; otherwise
    // only an order's.
    bool blankLinesForEveryOrigin = false;
    // The company's document, state registration and telephone masked by its kind.
    bool maskCompany = false;
};

using DuplicateQuery = std::function<DbResult(const QString& sql, const QVariantMap& params)>;

// Empties (or creates) the two sets.
void ResetDuplicateSets(ClientDataSet& duplicates, ClientDataSet& lines);

// The amount a duplicate of the list's current row is for: the amount received when
// there is one, else the row's total.
Money DuplicateAmount(const ClientDataSet& list);

// Appends the duplicate of the list's current row and the goods of its origin (the
// order, else the counter sale, else the invoice), summed by product and unit price.
void AppendTradeDuplicate(const ClientDataSet& list, ClientDataSet& duplicates, ClientDataSet& lines,
                          const DuplicateQuery& query, const DuplicateRules& rules);

// Declares ppFatura: one page per duplicate of the report's pipeline, the goods from
// `lines`, the company's logo from the pipeline "company".
void DeclareTradeDuplicate(Report& report, ReportPipeline& lines);
