#pragma once
// A client dataset written out as semicolon-separated text (order item exports, the
// accountant's lists). UI thread; never throws.

#include <QString>

class ClientDataSet;

// From the first record: a line of every field's display label, then one line per
// record of every field's display text, each followed by ";" (no quoting), lines
// ended by CR LF, UTF-8. The file is replaced as a whole; false, with the old file
// left as it was, when it cannot be written. The dataset ends after its last record.
bool DataSetToCsv(ClientDataSet& dataSet, const QString& fileName);
