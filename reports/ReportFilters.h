#pragma once
// What a fixed report's filter window hands to the report when it prints: the company
// code and the period as the user left them, the codes of the report's own lookup
// fields by field name (the column the lookup filters on: "SLM_ID", "PEO_ID", ...),
// the report's one choice (the sales report's " Data " group), the entries ticked in
// its check list (the payables report's kinds of title) and its other settings by
// name (ticks, picks from a list, typed texts). Plain value type; the codes are kept
// as typed and checked where they are used (ReportCode). The window maps each field
// name to its control.

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// The fields every filter window has: the company and the two ends of the period.
inline const QString kCompanyField = QStringLiteral("COP_ID");
inline const QString kStartDateField = QStringLiteral("START_DATE");
inline const QString kEndDateField = QStringLiteral("END_DATE");

struct ReportFilterValues {
    QString company;               // kCompanyField
    QDate start;                   // kStartDateField; invalid when left empty
    QDate end;                     // kEndDateField
    QHash<QString, QString> codes; // field name -> code typed there
    int option = 0;                // index of the report's radio group
    QStringList ticked;            // the entries ticked in the report's check list
    QVariantMap settings;          // setting name -> tick (bool), pick (int) or text

    // The code of the field, trimmed: the company for kCompanyField.
    QString code(const QString& field) const
    {
        return (field == kCompanyField ? company : codes.value(field)).trimmed();
    }
    bool has(const QString& field) const { return !code(field).isEmpty(); }

    bool settingOn(const QString& setting) const { return settings.value(setting).toBool(); }
    int settingIndex(const QString& setting) const { return settings.value(setting).toInt(); }
    QString settingText(const QString& setting) const { return settings.value(setting).toString(); }
};

// The tick that sends a report's rows to a spreadsheet instead of the preview.
inline const QString kExcelSetting = QStringLiteral("EXCEL");

// A typed code as the key it names: digits only and within the INTEGER keys; empty
// otherwise (letters pasted past the field, a code longer than any key), which no row
// can match.
std::optional<int> ReportCode(const QString& text);
