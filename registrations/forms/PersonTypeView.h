#pragma once
// What a person's type changes on a registration form: a natural person (0) shows
// "CPF" and "R.G" with the CPF mask, a legal person (1) "CNPJ" and "I.E" with the
// CNPJ mask. Carriers, vehicle owners and salesmen share it.

#include <QStringList>

class DBEdit;
class QLabel;

void ShowPersonType(bool legalPerson, QLabel* documentLabel, DBEdit* document, QLabel* registrationLabel);

// The type's two entries: "Pessoa Física", "Pessoa Jurídica".
QStringList PersonTypes();

// A saved document that may not change: the edit read-only in silver with blue text;
// unlocked, writable in the normal colours.
void LockDocumentEdit(DBEdit* document, bool locked);
