#pragma once
// The report definition registration over the definitions data module's chain
// (TDmReport): a name and a menu group required, the placeholder key 99999 until
// the first save draws one from "RPT_ID", the query's letters a to z upper-cased
// (string literals too, accented letters as they are), deleted logically, and a
// definition another window deleted meanwhile never written over; and its two
// nested rows, posted into the definition and written with it: a filter (name, a
// column of a table of the database, a type, for a search its return column, no
// column twice) and a user allowed to run it (an active user, once).

#include "registrations/ProductCodes.h"
#include "registrations/RegistrationDeclaration.h"

#include <QList>
#include <QString>

class TDmReport;

// RPT_MENU: "00" CADASTRO ... "05" ESCRITA FISCAL, in the menu combo's order.
const QList<CodedEntry>& ReportMenus();
// IPT_DATATYPE: "STR" CARACTER, "INT" NUMERICO, "DAT" DATA, "SER" PESQUISA.
const QList<CodedEntry>& ReportFilterTypes();
// The filter type of a search, which returns a column of its table.
inline const QString kSearchFilterType = QStringLiteral("SER");
// The caption of a code of `choices`; the code itself when it is none of them.
QString ReportChoiceCaption(const QList<CodedEntry>& choices, const QString& code);

// "RPT_QUERY" as it is stored: the letters a to z in upper case, nothing else touched.
QString UpperCaseQueryText(const QString& text);

RegistrationDeclaration ReportDefinitionRegistration(TDmReport& reports);
RegistrationDeclaration ReportFilterRegistration(TDmReport& reports);
RegistrationDeclaration ReportUserRegistration(TDmReport& reports);
