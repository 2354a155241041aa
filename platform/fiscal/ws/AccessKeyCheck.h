#pragma once
// The check digit of a 44-digit access key: modulo 11 over the first 43 digits
// with the weights 2 to 9 from the right, 0 when the rest is 0 or 1.

#include <QString>

// -1 when the text is not 43 digits.
int AccessKeyDigit(const QString& first43);
// 44 digits whose last is the check digit of the others.
bool AccessKeyValid(const QString& key);
