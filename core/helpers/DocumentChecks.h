#pragma once
// Check digits of the Brazilian person and company numbers (CPF, CNPJ) and of EAN bar
// codes, and the digit helpers the checks share. Validity only: the caller picks the
// message and whether a system parameter switches the check off. Pure functions; no
// throws. CPF and CNPJ are passed as their digits, without punctuation.

#include <QChar>
#include <QString>

// Exactly 11 digits with both check digits right.
bool ValidateCPF(const QString& text);
// Exactly 14 digits with both check digits right.
bool ValidateCNPJ(const QString& text);

// The code trimmed of blanks: empty, or 8 or 13 digits with the right check digit.
bool ValidateEan(const QString& code);
// The check digit of the first 12 digits, as a one-character text; empty when the text
// does not begin with 12 digits.
QString EanCheckDigit(const QString& first12);

// The digits 0-9 of the text, in order.
QString OnlyDigits(const QString& text);
// Every character is 0-9 (true for an empty text).
bool IsAllDigits(const QString& text);
// Character code minus 48, and back.
int DigitValue(QChar c);
QChar DigitChar(int n);
