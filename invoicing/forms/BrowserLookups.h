#pragma once
// What the document browsers' windows share: a code edit with the read-only edit
// that shows what it names, the shop's company put in on opening, and the marks of
// a list's "X" column. UI thread; the session's connection.

#include <QString>

#include <initializer_list>

class ClientDataSet;
class QLineEdit;
class QWidget;

struct CodeLookup {
    QLineEdit* code;
    QLineEdit* description;
    const char* sql; // one value bound as :ID
};

// The description of the typed code; cleared for an empty or zero code.
void DescribeCode(QLineEdit* code, QLineEdit* description, const QString& sql);
// Describes the lookup whose code edit is `focus`; that code edit, or nullptr.
QLineEdit* DescribeFocused(const QWidget* focus, std::initializer_list<CodeLookup> lookups);
// F9 on a code edit: the search dialog of `kind` under `caption`; the chosen row's
// code into `code`, described by `sql`. False when the dialog was cancelled.
bool SearchCode(QWidget* owner, QLineEdit* code, QLineEdit* description, const char* sql, const QString& caption,
                int kind, const QString& keyFilter = {});
// The COMPANY parameter of the shop's company into `code`, its name into `description`.
void ShowShopCompany(QLineEdit* code, QLineEdit* description);

// Flips the current row's mark; true when the row is marked now. Nothing (false) on
// a closed or empty list.
bool ToggleRowMark(ClientDataSet& rows);
// "Marca Todos": every row marked when `all`, else every row's mark flipped; the
// current row is kept.
void MarkAllRows(ClientDataSet& rows, bool all);
