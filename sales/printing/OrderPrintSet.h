#pragma once
// What the A4 reports of an order print from: the print set cdsPrint (one row per
// item in the order the print options chose, blank rows up to the report's page, a
// last row carrying the order's totals and observation) and the company block of the
// loaded order as the COMPANYORDERSALE parameter wants it shown. Writes the module's
// in-memory print set and the loaded order's record only (posted, never applied: the
// print reloads the order afterwards). Also the names the quote's mail works with.
// QtCore only; UI thread only; dataset calls throw DataSetError.

#include "platform/dataset/FieldDef.h"

#include <QDate>
#include <QString>

class ClientDataSet;
class TDmOrderSale;

// The item order of the print options dialog: OK with "Código" or "Descrição", OK
// with nothing chosen (the order as it stands), or the dialog cancelled (products and
// services apart).
enum class PrintItemOrder { Unchanged, ByCode, ByDescription, ByKind };

// Orders the module's items for printing (the caller clears the index afterwards).
// `byKindFirst` keeps services and products apart before the chosen order, for the
// service order, whose report groups them.
void SortItemsForPrint(TDmOrderSale& module, PrintItemOrder order, bool byKindFirst = false);

// Rebuilds cdsPrint from the items as they are ordered now. A quote fills up to 43
// rows, any other kind up to 15 plus one row for the totals; an order of more items
// carries its totals on its last item's row.
void FillPrintSet(TDmOrderSale& module);

// COMPANYORDERSALE "1" blanks the loaded order's company block; "2" prints the
// company's fantasy name with the address of `company` (the connection module's row
// of the order's company) and no document; any other value leaves it as loaded.
void ApplyCompanyPrintMode(TDmOrderSale& module, const QString& mode, const ClientDataSet* company);

// One column of the in-memory print sets (cdsPrint, the duplicate's sets).
FieldDef PrintColumn(const char* name, FieldType type, int size = 0);

// The day's folder of mailed files under the program folder ("email/ddmmyyyy").
QString MailFolderOf(const QDate& day);
// The quote's PDF: its key in five digits and ".PDF" ("00042.PDF").
QString QuotePdfName(int orderId);
