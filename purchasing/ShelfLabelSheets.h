#pragma once
// Shelf labels without a label printer: the four sheet layouts of the system
// parameter PRINTTIKETOLD, printed on an ordinary printer from the label list.
//   "0" three labels across A4 (6.35 mm margins): Code 128 bar code, description,
//       "Preço R$" and the price (both blank without "Preço na Etiqueta"), the
//       observation, "C.Fiscal:" with the fiscal code and the company
//   "1" three across: bar code, description, "C.Fiscal:" and company
//   "2" one a line: bar code digits, description and price
//   "3" one a line: bar code, description, "C.Fiscal:" and company
// Bar codes other than "0"'s are EAN-13 for codes longer than 12 characters and
// Code 93 otherwise, as on the label printers; a label without a bar code prints
// without one. The fiscal code prints as five digits, "0" in front.

#include "core/base/Outcome.h"
#include "platform/report/MemoryPipeline.h"
#include "platform/report/Report.h"
#include "purchasing/ShelfLabels.h"

#include <memory>
#include <vector>

struct ShelfLabelSheet {
    std::unique_ptr<MemoryPipeline> rows; // the report reads it; kept beside it
    std::unique_ptr<Report> report;
};

struct PriceTableHeading {
    QString tradeName;
    QString phone;  // laid into (99)9999-9999
    QString mobile; // laid into (99)99999-9999
};

// "&Tabela": the label list as a price table, one line per label row.
ShelfLabelSheet BuildPriceTableReport(const std::vector<ShelfLabel>& labels, const PriceTableHeading& heading);

// Refused for a layout other than "0" to "3" or an empty list.
OutcomeWith<ShelfLabelSheet> BuildShelfLabelSheet(const QString& layout, bool withPrice, const std::vector<ShelfLabel>& labels);
