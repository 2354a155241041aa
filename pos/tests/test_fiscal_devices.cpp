/*
 * Checks the handlers through which the SAT unit and the fiscal printer call back into the point
 * of sale. setTerminal() supplies the row that the handlers answer from, and a DeviceOperator
 * stands for the screens they block, unblock or ask through. Two tests call the handlers directly;
 * the last one lets a virtual printer raise the events during a whole coupon.
 */
#include "pos/FiscalDevices.h"

#include "core/base/testsupport/DayLogMark.h"
#include "core/conexao/SecretProtection.h"
#include "platform/devices/fiscal/testsupport/VirtualFiscalPrinterLine.h"
#include "platform/testsupport/QtTestPrinters.h"

#include <gtest/gtest.h>

namespace {

// Stands in for the sale screen and notes its calls in one list, so a test can check their order
// as well as their number.
class RecordingScreens final : public DeviceOperator
{
public:
    bool saleScreen = true;
    bool blocked = false;
    bool yes = true;
    QStringList calls;

    bool saleScreenExists() const override { return saleScreen; }
    bool inputBlocked() const override { return blocked; }
    // Changes the flag as well as noting the call, so inputBlocked() answers a handler as a real
    // screen would.
    void blockInput(bool block) override
    {
        blocked = block;
        calls << (block ? QStringLiteral("bloqueia") : QStringLiteral("desbloqueia"));
    }
    void warning(const QString& text) override { calls << QStringLiteral("aviso: ") + text; }
    bool question(const QString& caption, const QString& text) override
    {
        calls << caption + QStringLiteral(": ") + text;
        return yes;
    }
};

} // namespace

// The code is stored protected, yet both the handler and the SAT client's settings must give the
// plain text.
TEST(FiscalDevices, SatAnswersFromTheTerminalRowAndLogsMasked)
{
    FiscalDevices devices;
    devices.setTerminal({{"PST_SATATIVATION", ProtectSecret(QStringLiteral("12345678"))},
                         {"PST_SATSIGNATURE", QStringLiteral("ASSINATURA AC")}});
    EXPECT_EQ(devices.AcbrSatGetcodigoDeAtivacao(), QStringLiteral("12345678"));
    EXPECT_EQ(devices.AcbrSatGetsignAC(), QStringLiteral("ASSINATURA AC"));
    EXPECT_EQ(devices.AcbrSat.settings().activationCode, QStringLiteral("12345678"));
    // The mark is set before logging, to find the line written after it.
    DayLogMark mark;
    EXPECT_FALSE(devices.AcbrSatGravarLog(QStringLiteral("linha do SAT")));
    EXPECT_EQ(mark.grep(QStringLiteral("SAT: linha do SAT")).size(), 1);
}

TEST(FiscalDevices, PrinterEventsBlockUnblockWarnAndAsk)
{
    RecordingScreens screens;
    FiscalDevices devices(&screens);
    devices.setTerminal({{"PST_MODELTEF", 1}});

    // A blocked screen could not confirm the warning, so it is unblocked first and blocked again
    // afterwards.
    screens.blocked = true;
    devices.AcbrEcfMsgPoucoPapel();
    EXPECT_EQ(screens.calls, QStringList({QStringLiteral("desbloqueia"),
                                          QStringLiteral("aviso: ATENÇÃO. Detectada proximadade do fim da Bobina"),
                                          QStringLiteral("bloqueia")}));
    screens.calls.clear();
    // Input that was free stays free: just the warning is expected.
    screens.blocked = false;
    devices.AcbrEcfMsgPoucoPapel();
    EXPECT_EQ(screens.calls, QStringList({QStringLiteral("aviso: ATENÇÃO. Detectada proximadade do fim da Bobina")}));
    screens.calls.clear();
    screens.saleScreen = false;
    devices.AcbrEcfMsgPoucoPapel();
    EXPECT_TRUE(screens.calls.isEmpty());

    // With PST_MODELTEF at 1 input is blocked from the subtotal until the coupon is closed; at 0
    // nothing is blocked.
    devices.AcbrEcfAntesSubtotalizaCupom();
    devices.AcbrEcfDepoisFechaCupom();
    EXPECT_EQ(screens.calls, QStringList({QStringLiteral("bloqueia"), QStringLiteral("desbloqueia")}));
    devices.setTerminal({{"PST_MODELTEF", 0}});
    screens.calls.clear();
    devices.AcbrEcfAntesSubtotalizaCupom();
    EXPECT_TRUE(screens.calls.isEmpty());

    // Input is free at this point, yet the unblocking is still expected: the question does it
    // whatever the state before.
    EXPECT_TRUE(devices.AcbrEcfMsgRetentar(QStringLiteral("Impressora não responde")));
    EXPECT_EQ(screens.calls, QStringList({QStringLiteral("desbloqueia"), QStringLiteral("Retentar: Impressora não responde"),
                                          QStringLiteral("bloqueia")}));
    // After a no there is nothing to wait for, so input stays free.
    screens.yes = false;
    screens.calls.clear();
    EXPECT_FALSE(devices.AcbrEcfMsgRetentar(QStringLiteral("x")));
    EXPECT_FALSE(screens.blocked);
}

// The printer's events reach the module's handlers through the driver.
TEST(FiscalDevices, EventsFireFromThePrinter)
{
    VirtualFiscalPrinterLine line;
    RecordingScreens screens;
    FiscalDevices devices(&screens);
    devices.setTerminal({{"PST_MODELTEF", 2}});
    FiscalPrinter& ecf = devices.AcbrEcf;
    ecf.settings().model = ecfEpson;
    ecf.settings().line.port = line.port();
    // Keeps the wait for the silenced command short.
    ecf.settings().timeoutSeconds = 1;
    ecf.settings().retry = true;
    ecf.activate();
    line.printer().setLowPaper(true);
    ecf.AbreCupom();
    ecf.VendeItem(QStringLiteral("1"), QStringLiteral("ITEM"), QStringLiteral("T01"), Money::fromInt(1), Money::fromInt(5));
    // Must come before the subtotal it silences. It affects one command, so the repeat after the
    // operator's yes succeeds.
    line.printer().silenceNext(QStringLiteral("SubtotalizaCupom"));
    ecf.SubtotalizaCupom();
    ecf.EfetuaPagamento(QStringLiteral("01"), Money::fromInt(5));
    ecf.FechaCupom();
    // The subtotal blocks, the retry question unblocks and blocks again, and the closing unblocks.
    // Low paper is warned of once, though it lasts for the whole coupon.
    EXPECT_EQ(screens.calls,
              QStringList({QStringLiteral("aviso: ATENÇÃO. Detectada proximadade do fim da Bobina"), QStringLiteral("bloqueia"),
                           QStringLiteral("desbloqueia"), QStringLiteral("Retentar: Impressora fiscal não responde (%1)").arg(line.port()),
                           QStringLiteral("bloqueia"), QStringLiteral("desbloqueia")}));
}
