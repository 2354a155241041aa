#pragma once
// The catalogue of the search dialog's 51 kinds, as data: for each kind its query
// (columns with the titles callers read, tables, the conditions always applied), the
// criteria offered with the condition each adds, the caller filters it honours, its
// ordering, the grid's shape, and the layout of its printed list. The statement
// builder (SearchStatement.h) and the dialog read it; nothing here runs a query.
// Immutable after first use; any thread may read it.

#include <QList>
#include <QString>
#include <QStringList>

// How a criterion compares the typed text with its column.
enum class SearchMatch {
    Contains,        // the text anywhere in the column (taken literally, wildcards included)
    TrimmedContains, // the same after leading and trailing blanks are removed
    ContainsDigits,  // the column's text (a number as written) contains the typed text
    StartsWith,
    EqualsText,
    EqualsNumber,    // the typed text must be a whole number
    Ean,             // equals, or with 12 characters also "0" + the text
    DateRange,       // between the two dates
    PeriodWithin,    // column on or after the start and column2 on or before the end
    NoQuery,         // the kind has nothing to search with
};

struct SearchCriterion {
    QString caption;  // entry of the criteria list
    SearchMatch match;
    QString column;   // SQL expression compared
    QString column2;  // PeriodWithin: the end column
};

// The dialog's public filter fields a kind may honour.
enum class SearchFilterField {
    KeyFilter,
    OptionFilter,
    ExcludeIds,
    CompanyFilter,
    FinanFilter,
};

enum class SearchFilterShape {
    EqualsNumber,  // column = the value, a whole number
    EqualsText,    // column = the value
    InNumbers,     // column IN (comma-separated whole numbers)
    NotInNumbers,  // column NOT IN (...)
    Option,        // the value picks a fixed condition from `options`
};

struct SearchFilter {
    SearchFilterField field;
    SearchFilterShape shape;
    QString column;
    // Option: value -> condition; other values add nothing.
    QList<QPair<QString, QString>> options;
    // The kind cannot run without it: an empty value makes the search fail.
    bool required = false;
};

// One printed column: the result column of that title at a text column.
struct SearchPrintColumn {
    QString title;
    int column;
    enum Format { Text, Amount, Decimal } format = Text; // Amount ",0.00", Decimal "0.00"
    int width = 0;  // amounts and decimals: right-aligned in this width
    int cut = 0;    // texts: cut or filled to this many characters (0: as they are)
};

struct SearchPrintLayout {
    QString title;
    bool landscape = true;
    int pageLength = 0;        // rows + 1 per page
    int ruleWidth = 0;
    int closingRuleWidth = 0;  // the rule under the last row
    QList<SearchPrintColumn> columns;
    enum Totals { None, PageAndGrand, Stock } totals = None;
    int amountWidth = 0;       // of the totals
    int totalColumn = 58;      // "Total: " of a page
    int grandColumn = 52;      // "Total Geral: "
    int stockColumn = 81;      // "Total: " of the stock (kind 45)
    bool valid() const { return pageLength > 0; }
};

struct SearchKindDef {
    int id = 0;
    QString name;                 // skCity ...
    QString select;               // SELECT ... FROM ... (joins included)
    QStringList always;           // conditions every search of the kind applies
    QList<SearchCriterion> criteria;
    QList<SearchFilter> filters;
    QString groupBy;
    QString orderBy;
    QList<int> widths;            // of the first grid columns
    QStringList amountColumns;    // shown as ",0.00"
    bool printable = false;
    SearchPrintLayout layout;     // printable kinds without one print an empty list
    QString keyColumn = QStringLiteral("Codigo"); // what callers read

    bool hasCriterion(int index) const { return index >= 0 && index < criteria.size(); }
};

// Kinds 1 to 51; nullptr for any other number.
const SearchKindDef* FindSearchKind(int kind);
// Every kind in order.
const QList<SearchKindDef>& SearchKinds();

// The kinds' numbers, for callers that name them.
enum TSearchKind : int {
    skCity = 1, skBankAccount, skPayment, skSupplier, skPeople, skCompany, skGroupProduct, skProduct,
    skDriveBuy, skTablePrice, skDriveSale, skUsers, skSupplierDoc, skAliquot, skRecordEcf, skCfop,
    skTemplateNF, skFiguraFiscal, skSubGroup, skSessionProduct, skCertify, skTypeOperation,
    skCfopTypeOperation, skPeopleDelivery, skTransport, skVehicle, skGenero, skAgencyBank, skReference,
    skOrderSale, skSalesMan, skGroupCostCenter, skSubGroupCostCenter, skOperationCostCenter,
    skDriveSalePeople, skAccountPayable, skOrderBuy, skReport, skGeneric, skPeoplePointSale,
    skPaymentPointSale, skPointSale, skUsersPointSale, skNcm, skProductReference, skPreSale,
    skConductor, skDriveManifest, skProviderCity, skTributeProduct, skComanda,
};
