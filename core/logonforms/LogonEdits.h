#pragma once
// The entry rules of the log-on's text fields: every letter typed turns upper case,
// passwords show "*" and take at most six characters.

class QLineEdit;

void MakeUpperCase(QLineEdit* edit);
void MakePasswordEdit(QLineEdit* edit);
