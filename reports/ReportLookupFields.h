#pragma once
// The coded filters of the fixed reports, as data: each is a code the user types or
// searches for, named by the column it filters on ("SLM_ID", "PEO_ID", ...), with a
// description beside it. The table says which search F9 opens (caption, kind,
// filters, taken from other fields of the window where they depend on them), where
// the description comes from and how Enter checks the code. Every report window
// declares its fields from this table (ReportLookups::...) and lays each on controls
// of its own; LookUpCode is the Enter check they share. QtCore only; UI thread only.

#include "core/base/Outcome.h"
#include "core/search/SearchStatement.h"
#include "reports/ReportFilters.h"

#include <QString>

class DbConnection;

// How Enter checks a typed code.
enum class LookupCheck {
    Plain,                 // the description, or nothing at all when the code matches no row
    Validated,             // the description, or the field's warning with the focus kept
    ValidatedSyncingStock, // as Validated, the counter sales' stock brought up to date first
    PlainWarningOnFailure, // as Plain, but a lookup that fails is logged and warned of
};

struct ReportLookupField {
    // The field's name (the column its code filters on), the key of its code in
    // ReportFilterValues and the field a refusal names; its caption.
    QString name;
    QString label;

    // The search (button or F9).
    QString caption;
    int searchKind = 0;
    QString keyFilter;         // fixed key filter
    QString finanFilter;       // fixed finance filter
    QString keyFilterFrom;     // field whose code is the key filter
    QString companyFilterFrom; // field whose code is the company filter
    QString needs;             // the search opens only while this field holds a code
    bool clearsOnSearch = false; // the description is emptied before a chosen code comes in
    bool marking = false;      // searched with the product dialog that marks rows
    // Enter empties the description before it looks the code up.
    bool clearsOnEnter() const { return check == LookupCheck::Plain || check == LookupCheck::PlainWarningOnFailure; }

    // The description: `column` of the `table` row whose `keyColumn` is the code.
    QString table;
    QString column;
    QString keyColumn;
    QString condition;  // fixed extra condition ("TPT_STATUS = 'A'")
    QString sameAs;     // a column of the table that must equal the code of...
    QString sameAsFrom; // ...this field (a group within the section typed)
    LookupCheck check = LookupCheck::Plain;
    QString invalidMessage; // Validated: the warning for a code that matches no row
                            // (PlainWarningOnFailure: for a lookup that failed)
    QString failureLog;     // PlainWarningOnFailure: the day log's words before the error

    // The search's filters for the window's current codes.
    SearchFilters searchFilters(const ReportFilterValues& window) const;
    // The search may open now (the field it depends on is filled).
    bool canSearch(const ReportFilterValues& window) const;
};

// The line the day log gets when the stock of the counter sales could not be
// brought up to date before a product lookup.
inline const QString kStockSyncFailed = QStringLiteral("Erro ao sincronizar Stock PointSale com Zafiranta...");

// Enter in the field's code, with `window` holding the codes of every field (this
// one's included). Nothing for an empty code; Done with the description; a plain
// field's unknown code is NotFound without a message; a validated field's is Refused
// with its warning on the field. A code that is no key (letters, too
// long) is unknown without asking the database. A PlainWarningOnFailure field whose
// lookup fails writes failureLog + the error to the day log and is Refused with its
// warning. Never throws.
OutcomeWith<QString> LookUpCode(DbConnection& connection, const ReportLookupField& field, const ReportFilterValues& window);

namespace ReportLookups {

const ReportLookupField& Company();              // every report
const ReportLookupField& SalesTypeOperation();   // the sales report: kinds 2, 4, 8, finance 'S'
const ReportLookupField& InvoiceTypeOperation(); // the invoices report: kind 2 of the company
const ReportLookupField& Salesman();
const ReportLookupField& Customer();
const ReportLookupField& Cfop();
const ReportLookupField& Section();
const ReportLookupField& GroupOfSection();       // searched and checked within the section
const ReportLookupField& Group();
const ReportLookupField& SubGroupOfGroup();      // searched and checked within the group
const ReportLookupField& SubGroup();
const ReportLookupField& Product();              // of the company, stock synced, validated
const ReportLookupField& SelectedProduct();      // the same, searched with the marking dialog
const ReportLookupField& Supplier();             // plain
const ReportLookupField& PurchasedProduct();     // plain, no stock sync
const ReportLookupField& ValidatedSupplier();
const ReportLookupField& CostCenter();           // active cost-centre operations, failures warned of

} // namespace ReportLookups
