#pragma once
// The counter's NFC-e benchmark shop: the point of sale's test shop with this
// machine's terminal made an NFC-e one against a simulated authority (the bed's A1
// certificate, its CA in the ini, a CSC), and completed cash sales of `items` items
// written with plain statements. Header only: the benchmark links the point of sale,
// its test support and the simulated authority's.

#include "core/base/Config.h"
#include "core/conexao/SecretProtection.h"
#include "platform/base/IniFile.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbTransaction.h"
#include "platform/fiscal/sim/testsupport/SimTestBed.h"

#include <QDateTime>
#include <QString>

namespace NfceShopBench {

// The bed's CA in the ini and its certificate stored as certificate 1.
inline void SetUpTerminal(DbConnection& db, SimTestBed& bed)
{
    IniFile(IniConfigPath()).writeString(QStringLiteral("SETTING"), QStringLiteral("NFECAFILE"), bed.pki().caCertPath());
    db.execute(QStringLiteral("INSERT INTO CERTIFYELETRONIC (CET_ID, CET_NUMBER, CET_PASSWORD, CET_SERIE, CET_PATH, "
                              "CET_STATUS) VALUES (1, '01', :PW, 'A1', :PATH, 'A')"),
               {{QStringLiteral("PW"), ProtectSecret(bed.companyPassword())},
                {QStringLiteral("PATH"), bed.companyPkcs12()}});
}

// Terminal 1 emits NFC-e with certificate 1 in `mode` ("NORMAL" or "OFF LINE").
inline void SetTerminalMode(DbConnection& db, const char* mode)
{
    db.execute(QStringLiteral("UPDATE POSXSETTIGNS SET PST_TYPEEQUIPAMENT = 'N', PST_IDKEYCERTIFY = '000001', "
                              "PST_KEYCERTIFY = :CSC, PST_NFCLOCATION = 1, PST_MFEMODEEMISSION = :M, CET_ID = 1, "
                              "PST_SERIE = 1, PST_MFEDANFE = 'NFC-e' WHERE PST_ID = 1"),
               {{QStringLiteral("CSC"), ProtectSecret(QStringLiteral("CSC-DE-BANCADA-01"))},
                {QStringLiteral("M"), QString::fromLatin1(mode)}});
}

// A completed sale of terminal 1, today: `items` items of 2 x 5,00 and one cash
// payment with 20,00 of change.
inline void WriteSale(DbConnection& db, int posId, int items)
{
    DbTransaction tx = db.begin();
    tx.execute(QStringLiteral("INSERT INTO POINTSALE (POS_ID, PST_ID, COP_ID, PEO_ID, UPS_ID, SYS_DATE, POS_STATUS, "
                              "POS_VALUETOTGERAL, POS_VALUEDISCOUNT, POS_VLRRECEBIDO, POS_VLRRTROCO, POS_CANCEL, "
                              "POS_CCF, POS_DATEHOUR, POS_EXPORTED) VALUES (:P, 1, 1, 888888, 5, CURRENT_DATE, 'C', "
                              ":T, 0, :R, 20, 'N', 1, :H, 'N')"),
               {{QStringLiteral("P"), posId},
                {QStringLiteral("T"), items * 10},
                {QStringLiteral("R"), items * 10 + 20},
                {QStringLiteral("H"), QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"))}});
    for (int i = 1; i <= items; ++i)
        tx.execute(QStringLiteral("INSERT INTO ITEMPOINTSALE (IPT_ID, POS_ID, PST_ID, IPS_ID, PRD_ID, IPS_QUANTIDY, "
                                  "IPS_VALUEUNIT, IPS_VALUEDISCOUNT, IPS_VALUETOT, IPS_EMBSALE, IPS_ST) VALUES (:ID, :P, "
                                  "1, :N, :PRD, 2, 5, 0, 10, 'UN', 'T')"),
                   {{QStringLiteral("ID"), posId * 100 + i},
                    {QStringLiteral("P"), posId},
                    {QStringLiteral("N"), i},
                    {QStringLiteral("PRD"), 1 + i % 2}});
    tx.execute(QStringLiteral("INSERT INTO POINTSALEXPAYMENT (PSP_ID, PAY_ID, POS_ID, PST_ID, PSP_VALUEBUY) VALUES (:P, "
                              "1, :P, 1, :V)"),
               {{QStringLiteral("P"), posId}, {QStringLiteral("V"), items * 10 + 20}});
    tx.commit();
}

} // namespace NfceShopBench
