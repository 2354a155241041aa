#pragma once
// The movement browser's "&Imprimir": the landscape listing of a product's movements on
// a TextDocument, 41 movements a page, each page closed with its credit, debit and
// total, the last one also with the grand totals and the page number.

#include "stock/StockMovements.h"

class TextDocument;

inline constexpr int kMovementLinesPerPage = 41;

// "Movimentação de Estoque" of one product.
void PrintStockMovements(TextDocument& doc, const QString& productCode, const QString& description,
                         const QList<StockMovementRow>& rows);
