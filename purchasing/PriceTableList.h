#pragma once
// What the price table screen hands its actions from the list (the product data
// module's cdsSearchTablePrice): the label list of the ticked rows, their label
// counts, the rows for the bulk change, the scale file and the export, and the
// "counted" stamp of a ticked product. The list's current row is put back.

#include "core/base/Outcome.h"
#include "purchasing/BulkPriceChange.h"
#include "purchasing/ProductExport.h"
#include "purchasing/ScaleLoadFile.h"
#include "purchasing/ShelfLabels.h"

#include <QString>

#include <vector>

class ClientDataSet;
class DbConnection;

bool IsTicked(const ClientDataSet& list);
// The current row's tick switched; a row that loses it loses its label count too.
// True when the row is ticked now.
bool ToggleTick(ClientDataSet& list);
// "Marcar Todos": ticked, every row gets its tick; cleared, every row's tick is
// switched (the rows ticked one by one lose theirs, the others get one).
void TickAll(ClientDataSet& list, bool on);
// The current row's label count ("ETIQUETA"); 0 or less empties it.
void SetLabelCount(ClientDataSet& list, int count);
// What the status bar says of the list: "Total de produto(s): " with the summed
// stock as a whole number and the row count.
QString PriceTableTotals(ClientDataSet& list);

// One label per label counted on each ticked row ("ETIQUETA", 1 when empty), with
// the company's trade name; `products` and `labels` are the two totals.
std::vector<ShelfLabel> BuildPrintTicket(ClientDataSet& list, const QString& tradeName, int* products = nullptr, int* labels = nullptr);
// "001 - Gondola": one label per ticked row, its count as copies.
std::vector<ShelfLabel> GondolaLabels(ClientDataSet& list, const QString& tradeName);

// "Qtde de Etiquetas": a whole number from 1 to 9999.
OutcomeWith<int> ParseLabelCount(const QString& text);
// PRD_CHECKLIST := 'S'; Failed with "Erro ao Gerar Etiqueta(s)".
Outcome StampProductChecked(DbConnection& db, int productId);

std::vector<TickedProduct> TickedPriceRows(ClientDataSet& list);
std::vector<ScaleProduct> TickedScaleRows(ClientDataSet& list);
// Every row, ticked or not.
std::vector<ExportProduct> ExportRows(ClientDataSet& list);
