#pragma once
// Ctrl+E of the pre-sale screen: the loaded pre-sale's items with their purchase
// cost as a semicolon-separated file in the folder CSV of the program folder, named
// after the pre-sale ("0000000123.TXT"), in the twelve columns the purchase-order
// file import reads (numbers with a decimal comma and no thousands separator), and
// the subject of the mail that sends it. QtCore only; UI thread only; never throws.

#include <QString>

class TDmOrderSale;

// ProgramDir()/CSV.
QString PreSaleExportFolder();

// Empties the folder of earlier exports, then writes the file; its path, or empty
// when the pre-sale has no items or the file could not be written.
QString ExportPreSale(TDmOrderSale& module);

// The fantasy name + "- PRÉ VENDA [ " + the ten-digit number + " ]".
QString PreSaleMailSubject(const QString& fantasy, int orderId);
