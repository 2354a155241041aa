#pragma once
// Questions about the rows of a nested dataset as they stand in memory, the row being
// edited or inserted and the rows added earlier in the same edit included; for the
// checks of a detail row before it is posted. UI thread only; DataSetError for an
// unknown field.

#include <QString>
#include <QStringList>

#include <functional>

class ClientDataSet;

// Whether a row other than the current one holds the current row's values in every
// one of `fields` (texts compared without their padding, a null equal only to a null),
// among the rows `counts` accepts (all when empty; it reads the row through `at`).
using DetailRowValue = std::function<QString(const QString& field)>;
bool OtherRowMatches(const ClientDataSet& detail, const QStringList& fields,
                     const std::function<bool(const DetailRowValue& at)>& counts = {});
