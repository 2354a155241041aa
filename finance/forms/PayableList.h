#pragma once
// The printed payables list ("Ctas à Pagar"), landscape, 46 rows a page: a title by
// mode, the column headings, one line per payable, each page's subtotal, the grand
// total and the page number. The last column is the open balance for the payables
// to fall due or overdue and the paid value for the paid ones, and its heading says
// which.

#include "finance/TDMAccPayble.h"
#include "platform/textprint/TextDocument.h"

#include <QList>

class ClientDataSet;

namespace finance {

struct PayableListRow {
    QDate emission, due, paid, reduction;
    QString order, invoice, title, supplier, payment;
    int instalment = 0;
    Money value;
    Money last;      // the open balance, or the paid value in the mode "Pagos"
};

inline constexpr int kPayableListRowsPerPage = 46;

// The rows of the list as searched (cdsSearchAccPayable), in their order.
QList<PayableListRow> PayableListRows(const ClientDataSet& search, PayableMode mode);
TextDocument PayableListDocument(const QList<PayableListRow>& rows, PayableMode mode);

} // namespace finance
