#include "invoicing/tests/InvoiceAuthority.h"

#include "core/base/Config.h"
#include "core/conexao/SecretProtection.h"
#include "platform/base/IniFile.h"

#include <QFile>

namespace invoicetest {

InvoiceAuthority::InvoiceAuthority(DbConnection& db, SimTestBed& bed)
{
    bed.authority().installAsDefault();
    IniFile(IniConfigPath()).writeString(QStringLiteral("SETTING"), QStringLiteral("NFECAFILE"), bed.pki().caCertPath());
    db.execute(QStringLiteral("INSERT INTO CERTIFYELETRONIC (CET_ID, CET_NUMBER, CET_PASSWORD, CET_SERIE, CET_PATH, "
                              "CET_STATUS) VALUES (1, '01', :PW, 'A1', :PATH, 'A')"),
               {{QStringLiteral("PW"), ProtectSecret(bed.companyPassword())},
                {QStringLiteral("PATH"), bed.companyPkcs12()}});
    db.execute(QStringLiteral("UPDATE COMPANY SET CET_ID = 1, COP_WEBUF = 'PR', COP_WEBENVIRON = 'H' WHERE COP_ID = 1"));
}

InvoiceAuthority::~InvoiceAuthority()
{
    QFile::remove(IniConfigPath());
}

} // namespace invoicetest
