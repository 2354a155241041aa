#pragma once
// The software house's CNPJ the SAT unit is linked to, as settings of Zafiranta.ini
// (section [SAT]) instead of values written into the program: CNPJSOFTWAREHOUSE,
// the shop's own software house; and the homologation pair, a company of CNPJ
// CNPJEMITENTETESTE ("82373077000171") whose unit is linked to
// CNPJSOFTWAREHOUSETESTE ("16716114000172"). Value type; reading never throws.

#include <QString>

struct SoftwareHouseSettings {
    QString ownCnpj;
    QString testEmitterCnpj = QStringLiteral("82373077000171");
    QString testSoftwareHouseCnpj = QStringLiteral("16716114000172");

    // The settings of the program folder's Zafiranta.ini (defaults where a key is missing).
    static SoftwareHouseSettings fromIni();
    // The software house CNPJ a company of `companyDocument` sends to its unit;
    // empty when the shop's own is not set.
    QString cnpjFor(const QString& companyDocument) const;
};
