#pragma once
// What a fixed report's filter window hands to the report when it prints: the company
// code and the period as the user left them, the codes of the report's own lookup
// fields by the name of their edit, and the report's one choice (the sales report's
// " Data " group). Plain value type; the codes are kept as typed and checked where
// they are used (ReportCode).

#include <QDate>
#include <QHash>
#include <QString>

#include <optional>

// The company's code edit; every filter window has it.
inline const QString kCompanyEdit = QStringLiteral("edtEmpId");

struct ReportFilterValues {
    QString company;               // edtEmpId
    QDate start;                   // dtEmitionStart; invalid when left empty
    QDate end;                     // dtEmitionEnd
    QHash<QString, QString> codes; // edit name -> code typed there
    int option = 0;                // index of the report's radio group

    // The code of the edit, trimmed: the company for edtEmpId.
    QString code(const QString& edit) const
    {
        return (edit == kCompanyEdit ? company : codes.value(edit)).trimmed();
    }
    bool has(const QString& edit) const { return !code(edit).isEmpty(); }
};

// A typed code as the key it names: digits only and within the INTEGER keys; empty
// otherwise (letters pasted past the field, a code longer than any key), which no row
// can match.
std::optional<int> ReportCode(const QString& text);
