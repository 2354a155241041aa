#pragma once
// The federative units of Brazil: their two-letter codes in the order the forms list
// them, and the IBGE code of each, which fiscal documents and city rows carry. Pure
// functions; no throws.

#include <QString>
#include <QStringList>

// AC, AL, AP, AM, BA, CE, DF, ES, GO, MA, MT, MS, MG, PA, PB, PR, PE, PI, RJ, RN, RS,
// RO, RR, SC, SP, SE, TO.
const QStringList& StateAbbreviations();

// The IBGE code of a unit ("SP" -> 35), either case, blanks trimmed; 0 for anything
// else (abroad "EX" included).
int IbgeStateCode(const QString& state);
