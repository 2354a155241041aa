/*
 * Reads the CNPJs of the SAT link from the ini file and picks the one that fits a company.
 */
#include "pos/SoftwareHouseSettings.h"

#include "platform/base/IniFile.h"
#include "platform/base/ProgramDir.h"

SoftwareHouseSettings SoftwareHouseSettings::fromIni()
{
    SoftwareHouseSettings s;
    IniFile ini(ProgramFile(QStringLiteral("Zafiranta.ini")));
    if (!ini.load())
        return s;
    const QString section = QStringLiteral("SAT");
    s.ownCnpj = ini.readString(section, QStringLiteral("CNPJSOFTWAREHOUSE")).trimmed();
    // The member's present value serves as the fallback, so a missing key keeps the default.
    s.testEmitterCnpj = ini.readString(section, QStringLiteral("CNPJEMITENTETESTE"), s.testEmitterCnpj).trimmed();
    s.testSoftwareHouseCnpj = ini.readString(section, QStringLiteral("CNPJSOFTWAREHOUSETESTE"), s.testSoftwareHouseCnpj).trimmed();
    return s;
}

QString SoftwareHouseSettings::cnpjFor(const QString& companyDocument) const
{
    // Without the emptiness test, a blank company document would match a blank test emitter.
    if (!testEmitterCnpj.isEmpty() && companyDocument.trimmed() == testEmitterCnpj)
        return testSoftwareHouseCnpj;
    return ownCnpj;
}
