#pragma once
// The state registration (inscrição estadual) of every state: its length, fixed
// prefixes and check digits, and its display mask. The per-state checks take the
// registration as the dispatcher hands it over (trimmed, upper case, digits only unless
// the state says otherwise). Pure functions; no throws.

#include <QString>

// Valid when empty or exempt ("ISENT..."), otherwise by the check of the state (two
// letters, either case); "." and an unknown state are invalid.
bool ValidateStateRegistration(const QString& registration, const QString& state);

bool ValidateIE_AC(const QString& t);
bool ValidateIE_AL(const QString& t);
bool ValidateIE_AM(const QString& t);
bool ValidateIE_AP(const QString& t);
bool ValidateIE_BA(const QString& t);
bool ValidateIE_CE(const QString& t);
bool ValidateIE_DF(const QString& t);
bool ValidateIE_ES(const QString& t);
bool ValidateIE_GO(const QString& t);
bool ValidateIE_MA(const QString& t);
bool ValidateIE_MG(const QString& t);
bool ValidateIE_MS(const QString& t);
bool ValidateIE_MT(const QString& t);
bool ValidateIE_PA(const QString& t);
bool ValidateIE_PB(const QString& t);
bool ValidateIE_PE(const QString& t);
bool ValidateIE_PI(const QString& t);
bool ValidateIE_PR(const QString& t);
bool ValidateIE_RJ(const QString& t);
bool ValidateIE_RN(const QString& t);
// Rondônia's 9-digit form and its 14-digit form (which drops punctuation itself).
bool ValidateIE_RO9(const QString& t);
bool ValidateIE_RO14(const QString& t);
bool ValidateIE_RR(const QString& t);
bool ValidateIE_RS(const QString& t);
bool ValidateIE_SC(const QString& t);
bool ValidateIE_SE(const QString& t);
bool ValidateIE_SP(const QString& t);
bool ValidateIE_TO(const QString& t);

// The registration's characters laid into the state's mask; up to four characters
// beyond the mask stay unformatted, a short registration keeps the mask's separators.
QString FormatStateRegistration(const QString& registration, const QString& state);
