#pragma once
// The coded filters of the fixed reports, as data: each is a code edit, a search
// button and a read-only description edit, and says which search the button and F9
// open (caption, kind, filters, taken from other fields of the window where they
// depend on them), where the description comes from and how Enter checks the code.
// Every report window declares its fields from this table (ReportLookups::...), and
// LookUpCode is the Enter check they share. QtCore only; UI thread only.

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
};

struct ReportLookupField {
    // The window's controls.
    QString edit;        // code edit
    QString button;      // search button
    QString description; // read-only description edit
    QString label;

    // The search (button or F9).
    QString caption;
    int searchKind = 0;
    QString keyFilter;         // fixed key filter
    QString finanFilter;       // fixed finance filter
    QString keyFilterFrom;     // edit whose code is the key filter
    QString companyFilterFrom; // edit whose code is the company filter
    QString needs;             // the search opens only while this edit holds a code
    bool clearsOnSearch = false; // the description is emptied before a chosen code comes in

    // The description: `column` of the `table` row whose `keyColumn` is the code.
    QString table;
    QString column;
    QString keyColumn;
    QString condition;  // fixed extra condition ("TPT_STATUS = 'A'")
    QString sameAs;     // a column of the table that must equal the code of...
    QString sameAsFrom; // ...this edit (a group within the section typed)
    LookupCheck check = LookupCheck::Plain;
    QString invalidMessage; // Validated: the warning for a code that matches no row

    // The search's filters for the window's current codes.
    SearchFilters searchFilters(const ReportFilterValues& window) const;
    // The search may open now (the field it depends on is filled).
    bool canSearch(const ReportFilterValues& window) const;
};

// The line the day log gets when the stock of the counter sales could not be
// brought up to date before a product lookup.
inline const QString kStockSyncFailed = QStringLiteral("Erro ao sincronizar Stock PointSale com Zafiranta...");

// Enter in the field's code edit, with `window` holding the codes of every field
// (this one's included). Nothing for an empty code; Done with the description; a
// plain field's unknown code is NotFound without a message; a validated field's is
// Refused with its warning on the code edit. A code that is no key (letters, too
// long) is unknown without asking the database. Never throws.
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
const ReportLookupField& Supplier();             // plain, edtCodigo
const ReportLookupField& PurchasedProduct();     // plain, no stock sync, edtProdId
const ReportLookupField& ValidatedSupplier();    // edtIdSupplier

} // namespace ReportLookups
