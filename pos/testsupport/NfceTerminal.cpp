/*
 * Turns the test shop's terminal into an NFC-e terminal of the simulated authority and sends
 * single sales through the program's own emission code. UseNfceTerminal has to come first, since
 * it stores the certificate and the terminal settings that the emission relies on. EmitTestNfce
 * then writes a sale, sets the terminal's mode, loads the terminal, opens the operator and emits.
 * Both work on the same POSXSETTIGNS row, kTerminal.
 */
#include "pos/testsupport/NfceTerminal.h"

#include "core/base/Config.h"
#include "core/base/testsupport/TestQueries.h"
#include "core/conexao/SecretProtection.h"
#include "core/system/SystemInfo.h"
#include "platform/base/IniFile.h"
#include "platform/fiscal/sim/testsupport/SimTestBed.h"
#include "pos/NfceEmission.h"
#include "pos/TDmBasicEcf.h"
#include "pos/testsupport/PosFixture.h"

#include <QDateTime>

namespace postest {

void UseNfceTerminal(DbConnection& db, SimTestBed& bed)
{
    // This setting goes to the program's ini file and not to the database, so it is not tied to
    // one copy of the shop.
    IniFile(IniConfigPath()).writeString(QStringLiteral("SETTING"), QStringLiteral("NFECAFILE"), bed.pki().caCertPath());
    // Matching on CET_ID makes a repeated call overwrite certificate 1 instead of adding another.
    // The terminal row below refers to it through CET_ID = 1.
    ExecOrFail(db,
               QStringLiteral("UPDATE OR INSERT INTO CERTIFYELETRONIC (CET_ID, CET_NUMBER, CET_PASSWORD, CET_SERIE, "
                              "CET_PATH, CET_STATUS) VALUES (1, '01', :PW, 'A1', :PATH, 'A') MATCHING (CET_ID)"),
               {{QStringLiteral("PW"), ProtectSecret(bed.companyPassword())}, {QStringLiteral("PATH"), bed.companyPkcs12()}});
    // Replaces the 'S' equipment type the shop is seeded with, and puts the sequence back to 0
    // each time it is called.
    ExecOrFail(db,
               QStringLiteral("UPDATE POSXSETTIGNS SET PST_TYPEEQUIPAMENT = 'N', PST_IDKEYCERTIFY = '000001', "
                              "PST_KEYCERTIFY = :CSC, PST_NFCLOCATION = 1, PST_TIMEOUTNFCE = '1500', "
                              "PST_MFEMODEEMISSION = 'NORMAL', PST_MFEDANFE = 'NFC-e', CET_ID = 1, PST_SERIE = 1, "
                              "PST_SEQUENCE = 0, PST_SATMODELPRINT = 1, PST_REDPROXY = 0, PST_REDPORT = 0 "
                              "WHERE PST_ID = :T"),
               {{QStringLiteral("CSC"), ProtectSecret(QStringLiteral("CSC-DO-TERMINAL-0001"))},
                {QStringLiteral("T"), int(kTerminal)}});
}

QString EmitTestNfce(DbConnection& db, int posId, bool offLine)
{
    InsertSale(db, {.posId = posId, .total = Cents(2590), .payments = {{kCash, Cents(2590)}}});
    // The item's 25.90 equals the sale's total and its cash payment, so the three agree. The item
    // key is ten times the sale's: sale 7 gets item 70.
    ExecOrFail(db,
               QStringLiteral("INSERT INTO ITEMPOINTSALE (IPT_ID, POS_ID, PST_ID, IPS_ID, PRD_ID, IPS_QUANTIDY, "
                              "IPS_VALUEUNIT, IPS_VALUEDISCOUNT, IPS_VALUETOT, IPS_EMBSALE, IPS_ST) VALUES (:I, :P, :T, 1, "
                              ":R, 1, 25.90, 0, 25.90, 'UN', 'T')"),
               {{QStringLiteral("I"), posId * 10}, {QStringLiteral("P"), posId}, {QStringLiteral("T"), int(kTerminal)},
                {QStringLiteral("R"), int(kRice)}});
    // InsertSale has set POS_NUMBER to the sale's id; clearing it lets the sale reach the emission
    // without a number.
    ExecOrFail(db,
               QStringLiteral("UPDATE POINTSALE SET POS_NUMBER = NULL, POS_CCF = 1, POS_CANCEL = 'N', POS_DATEHOUR = :H "
                              "WHERE POS_ID = :P"),
               {{QStringLiteral("H"), QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"))},
                {QStringLiteral("P"), posId}});
    const auto mode = [&](const char* m) {
        ExecOrFail(db, QStringLiteral("UPDATE POSXSETTIGNS SET PST_MFEMODEEMISSION = :M WHERE PST_ID = :T"),
                   {{QStringLiteral("M"), QString::fromLatin1(m)}, {QStringLiteral("T"), int(kTerminal)}});
    };
    // Set before the terminal is loaded below, so that the load finds the wanted mode in the row.
    mode(offLine ? "OFF LINE" : "NORMAL");
    QString failure;
    {
        // The inner block ends the module's life before the mode is put back.
        TDmBasicEcf ecf(db);
        if (const Outcome loaded = ecf.LoadTerminal(GetVolumeSerial()); !loaded.ok())
            failure = loaded.text();
        else if (!ecf.OpenOperator(kOperator))
            failure = QStringLiteral("operator not opened");
        else {
            const OutcomeWith<NfceEmission> sent = EmitConsumerNfe(ecf, posId, kTerminal, QString(), false);
            const NfceEmission::End expected = offLine ? NfceEmission::End::EmittedOffLine : NfceEmission::End::Emitted;
            // The exact end is compared, not just success: a sale meant to be signed off line that
            // is authorised instead counts as a failure.
            if (sent.value.end != expected)
                failure = QStringLiteral("emission ended otherwise: ") + sent.text();
        }
    }
    // Failures are gathered in a string instead of returned at once, so this line is reached after
    // them too and the next sale starts in normal mode.
    mode("NORMAL");
    return failure;
}

} // namespace postest
