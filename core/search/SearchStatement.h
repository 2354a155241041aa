#pragma once
// Builds the statement of one search: the kind's query, the chosen criterion's
// condition, the caller's filters, then the kind's grouping and ordering. Every
// typed or passed value travels as a bound parameter (":SEARCH", ":DATEINI", ...);
// only whole numbers that were checked as such (the id lists) and the column names of
// the generic kind, checked as plain names, are written into the text. Pure
// function; never throws.

#include "core/search/SearchKinds.h"

#include <QDate>
#include <QString>
#include <QVariantMap>

// What the user gave the dialog.
struct SearchInput {
    int criterion = 0; // position in the kind's criteria list
    QString text;      // the search edit (upper-cased here again)
    QDate start;       // the date edits; an invalid date counts as empty
    QDate end;
};

// The dialog's public filter fields, as the caller set them.
struct SearchFilters {
    QString KeyFilter;
    QString OptionFilter;
    QString ExcludeIds;
    QString DescField;
    QString KeyField;
    QString TableName;
    QString FinanFilter;
    QString CompanyFilter;
};

struct SearchStatement {
    QString sql;
    QVariantMap params;
    // Why the search cannot run (a number criterion given no number, a required filter
    // missing, a kind without a query); empty when it can.
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// The longest typed text a search compares: what the longest text column can hold.
inline constexpr int kLongestSearchText = 8191;

SearchStatement BuildSearchStatement(const SearchKindDef& kind, const SearchInput& input, const SearchFilters& filters);

// The typed text as a LIKE pattern that matches it literally: "%", "_" and "\"
// escaped with "\" (the statements say ESCAPE '\').
QString LikeLiteral(const QString& text);
