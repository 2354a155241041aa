#pragma once
// The checks registrations declare for their saves, in the order they run. Each
// answers its warning text when it fails; the module stops at the first.

#include "registrations/RegistrationDeclaration.h"

class DataField;

// The field is null, or a text of blanks only.
RegistrationCheck RequireText(const QString& field, const QString& message);
// The field is null or blank, or a number equal to zero.
RegistrationCheck RequireNonZero(const QString& field, const QString& message);
// The lookup of that field: empty gives its required message, a code with no row its
// invalid message; found, its display fields are refreshed.
RegistrationCheck RequireLookup(const QString& field);
// The same, with its own text for a code that has no row (a save that words it
// otherwise than Enter in the field).
RegistrationCheck RequireLookup(const QString& field, const QString& invalidMessage);
// A CEP: required, and of eight characters (the digits its edit mask keeps).
RegistrationCheck CheckCep(const QString& field, const QString& requiredMessage, const QString& invalidMessage);
// An e-mail address, when one was typed, holds an "@" ("O campo e-mail é inválido").
RegistrationCheck CheckEmail(const QString& field);
// A number that may be empty: an empty one becomes 0 (while editing), which passes.
RegistrationCheck ZeroWhenBlank(const QString& field);
// A number below zero.
RegistrationCheck RefuseNegative(const QString& field, const QString& message);
// A percentage outside 0-100 (exact decimals); an empty one passes.
RegistrationCheck RequirePercentage(const QString& field, const QString& message);
// Any other rule.
RegistrationCheck Rule(const QString& field, std::function<QString(RegistrationModule& module)> test);

// A CPF or CNPJ, digits only, when one was typed: checked as a CNPJ ("C.N.P.J
// inválido") when `typeField` holds "1" (a legal person), else as a CPF ("C.P.F
// inválido"). A blank document passes.
RegistrationCheck CheckDocument(const QString& field, const QString& typeField);
// A state registration typed for a legal person (`typeField` "1"), checked for the
// state in `stateField` ("Insc. Estadual inválida"); a natural person's identity card
// is not checked.
RegistrationCheck CheckStateRegistration(const QString& field, const QString& typeField, const QString& stateField);

// An amount a clerk typed (a price, a percentage, a quantity): refused when it is
// negative ("O campo <caption> não pode ser negativo!") or beyond what the money
// columns hold, DECIMAL(10,2) ("O campo <caption> excede o valor permitido!"). A blank
// field passes.
RegistrationCheck CheckAmount(const QString& field, const QString& caption);
// The same test on a field of any dataset: the warning, or empty.
QString AmountProblem(const DataField* field, const QString& caption);

// Shows the record's state registration `field` laid into the mask of its city's
// state (CIT_UF) for a legal person (`typeField` "1"), as stored otherwise. Call
// before the dataset opens.
void ShowStateRegistrationInMask(ClientDataSet& record, const QString& field, const QString& typeField);
