#pragma once
// The 44-digit key of a CF-e: state (2), year and month (4), emitter's CNPJ (14),
// model 59 (2), the unit's serial number (9), the CF-e number (6), a random code (6)
// and the modulo-11 check digit. Free functions; nothing throws.

#include <QDateTime>
#include <QString>

struct CfeKeyParts {
    int stateCode = 0;
    QDate issued;
    QString emitterCnpj;
    QString serial; // nserieSAT, up to 9 digits
    int number = 0; // nCFe, 1..999999
    int randomCode = 0; // cNF, 0..999999
};

// The 44 digits (without "CFe"); empty when a part does not fit.
QString BuildCfeKey(const CfeKeyParts& parts);
// True for 44 digits (after an optional "CFe") of model 59 whose last digit checks.
bool IsValidCfeKey(const QString& key);
// The check digit of the first 43 digits.
int CfeKeyCheckDigit(const QString& first43);
