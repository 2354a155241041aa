#pragma once
// The code fields of the receivables windows: a code edit (digits only, F9 and the
// button beside it open the search), the read-only edit of what the code names, and
// the Enter that looks the code up. A member of its window, over controls the
// window owns; UI thread only.

#include "core/search/SearchStatement.h"

#include <QList>
#include <QString>

#include <functional>

class BitButton;
class QGridLayout;
class QLabel;
class QLineEdit;
class QWidget;

struct CodeRow {
    QLabel* label = nullptr;
    QLineEdit* code = nullptr;
    BitButton* button = nullptr;
    QLineEdit* description = nullptr;
    QString caption;    // of the search dialog
    int kind = 0;       // search kind
    SearchFilters filters;
    // The description of a code; empty when the code names nothing.
    std::function<QString(const QString& code)> describe;
    QString invalid;    // warned when Enter finds nothing; empty: nothing is said
};

// The names of a row's controls and of its search, as code constants.
struct CodeRowNames {
    const char* label;
    const char* code;
    const char* button;
    const char* description;
    const char* field; // the outcome field the code edit answers to
    const char* caption;
    int kind;
};

class CodeLookups final
{
public:
    explicit CodeLookups(QWidget* window) : m_window(window) {}

    // Lays the row out at `row` of `grid` (label, code, button, description) and
    // wires it. Names are the controls' object names; `field` the outcome field the
    // code edit answers to.
    CodeRow& add(QWidget* parent, QGridLayout* grid, int row, const QString& label, const QString& codeName,
                    const QString& buttonName, const QString& descriptionName, const QString& field, CodeRow lookup);
    CodeRow& add(QWidget* parent, QGridLayout* grid, int row, const CodeRowNames& names,
                 std::function<QString(const QString& code)> describe, const QString& invalid = QString(),
                 const SearchFilters& filters = {});
    // Enter in `control` when it is one of the code edits; false when it is not.
    bool enter(QWidget* control);
    void search(CodeRow& lookup);

private:
    QWidget* m_window;
    QList<CodeRow*> m_rows;
};
