#pragma once
// The entry rules of the log-on's text fields: every letter typed turns upper case
// (MakeUpperCase, platform/ui/CodeField.h), passwords show "*" and take at most six
// characters.

#include "platform/ui/CodeField.h"

class QLineEdit;

void MakePasswordEdit(QLineEdit* edit);
