/*
 * Drives the fiscal panel and the process message window against a virtual printer line and a SAT
 * emulator. Each panel case builds a TFrmReadPhiscal for one kind of terminal, hands it to a
 * FormDriver and checks buttons, message boxes and device state after the presses. The cursor
 * counter, the form registry and the process message window outlive a single form, so the case
 * that changes one of them puts it back before it ends.
 */
#include "pos/FiscalDevices.h"
#include "pos/forms/ShowMouseCursor.h"
#include "pos/forms/TFrmProcessMsgEcf.h"
#include "pos/forms/TFrmReadPhiscal.h"

#include "core/forms/testsupport/FormDriver.h"
#include "platform/devices/fiscal/testsupport/VirtualFiscalPrinterLine.h"
#include "platform/devices/sat/testsupport/SatEmulatorControl.h"
#include "platform/testsupport/QtTestPrinters.h"
#include "platform/testsupport/TestEnv.h"
#include "platform/ui/FormRegistry.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

// Both kinds of terminal walk this same list: a SAT terminal must show every name disabled, a
// printer terminal every name enabled.
const QStringList kReadings = {"btnLz",        "btnLx",        "btnLmfc",      "btnLmfs",  "btnEspelhoMfd",
                               "btnArqMfd",    "btnIdentPaf",  "btnLastReadZ", "rgFaixaDados", "gbPeriodo",
                               "RGSaida",      "BtMeiosPagto", "btnAliqutas"};

EcfActivation activationFor(const QString& port)
{
    EcfActivation a;
    a.port = port;
    a.model = 13;
    a.timeout = QStringLiteral("1");
    return a;
}

class DocumentList final : public QDialog
{
public:
    DocumentList() { setWindowTitle(QStringLiteral("Vendas Contábeis")); }
};

} // namespace

TEST(FiscalPanel, SatTerminalOffersOnlyTheDocumentList)
{
    FiscalDevices devices;
    auto* panel = new TFrmReadPhiscal(QLatin1Char('S'), true, devices, {});
    // A QPointer turns null when its QObject is destroyed, so it can still be asked about the
    // panel after the driver's scope has ended.
    QPointer<TFrmReadPhiscal> alive(panel);
    {
        FormDriver f(panel);
        for (const QString& name : kReadings)
            EXPECT_FALSE(f.isEnabled(name)) << name;
        EXPECT_TRUE(f.isEnabled(QStringLiteral("btnSat")));
        EXPECT_EQ(f.focused(), QStringLiteral("btnSat"));
        EXPECT_GE(MouseCursorCounter(), 0);
        f.press(QStringLiteral("btnSat"));
        EXPECT_EQ(f.boxes().texts(),
                  QStringList({QStringLiteral("A lista de documentos (Vendas Contábeis) ainda não está disponível nesta versão.")}));

        // Once the list is registered it opens from here.
        FormRegistry::add(QStringLiteral("TFrmSaleEcf"), [] { return static_cast<QWidget*>(new DocumentList); });
        QString opened;
        // Queued before the press, because the list opens modally and has to be closed from inside
        // for the press to return.
        f.modals().then([&](QWidget* d) {
            opened = d->windowTitle();
            d->close();
        });
        f.press(QStringLiteral("btnSat"));
        EXPECT_EQ(opened, QStringLiteral("Vendas Contábeis"));
        // The factory is registered for the whole process; left in place, it would make the list
        // available to later tests too.
        FormRegistry::remove(QStringLiteral("TFrmSaleEcf"));
        // Escape must end this panel as Accepted, whereas a plain QDialog rejects on it.
        f.key(QStringLiteral("btnSat"), Qt::Key_Escape);
        EXPECT_EQ(panel->result(), QDialog::Accepted);
    }
    // Freed: the terminal hides the cursor again.
    EXPECT_TRUE(alive.isNull());
    EXPECT_LT(MouseCursorCounter(), 0);
    ShowMouseCursor(true);
}

TEST(FiscalPanel, FiscalPrinterTerminalTakesTheXReading)
{
    // Destruction runs in reverse order: the form goes first, then the devices, then the line
    // whose port they were given.
    VirtualFiscalPrinterLine line;
    FiscalDevices devices;
    FormDriver f(new TFrmReadPhiscal(QLatin1Char('E'), false, devices, activationFor(line.port())));
    for (const QString& name : kReadings)
        EXPECT_TRUE(f.isEnabled(name)) << name;
    // The printer is activated for the reading.
    f.press(QStringLiteral("btnLx"));
    EXPECT_TRUE(f.boxes().texts().isEmpty()) << f.boxes().texts().join('\n');
    EXPECT_TRUE(devices.AcbrEcf.isActive());
    EXPECT_TRUE(line.printer().journal().contains(QStringLiteral("                   LEITURA X")));
    line.printer().failNext(QStringLiteral("LeituraX"), QStringLiteral("Pouco papel"));
    f.press(QStringLiteral("btnLx"));
    // The printer is already active here, so the box holds the prefix and the printer's own text,
    // without the activation error the next test expects.
    EXPECT_EQ(f.boxes().texts().last(), QStringLiteral("Erro ao fazer Leitura X Pouco papel"));
    f.press(QStringLiteral("btnSair"));
}

TEST(FiscalPanel, XReadingOnAPrinterThatCannotStartSaysWhy)
{
    FiscalDevices devices;
    FormDriver f(new TFrmReadPhiscal(QLatin1Char('E'), false, devices, activationFor(QStringLiteral("/dev/pts/9999"))));
    f.press(QStringLiteral("btnLx"));
    // An assertion that stops the test, since first() needs a non-empty list.
    ASSERT_EQ(f.boxes().texts().size(), 1);
    EXPECT_TRUE(f.boxes().texts().first().startsWith(
        QStringLiteral("Erro ao fazer Leitura X Erro ao Ativar ECF, Verifique a Impressora Fiscal!Não foi possível abrir a porta")))
        << f.boxes().texts().first();
}

TEST(ProcessMessage, WaitWindowShowsTheTextAndRepaintsWhileTheDeviceWorks)
{
    TFrmProcessMsgEcf* w = ShowProcessMessage(QStringLiteral(" Iniciando Transmissão de Venda "), true, false);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Processando"));
    EXPECT_EQ(w->lblMsg->text(), QStringLiteral(" Iniciando Transmissão de Venda "));
    EXPECT_TRUE(w->imgNfc->isVisible());
    // A second call reuses the open window; only its content changes, here hiding the image.
    EXPECT_EQ(ShowProcessMessage(QStringLiteral("Aguarde"), true, true), w);
    EXPECT_FALSE(w->imgNfc->isVisible());

    // A SAT call that takes a while keeps the window painted through the wait hook.
    SatEmulatorControl control(TestEnv::newDir(QStringLiteral("sat-wait")));
    control.reset(true);
    control.setup(QStringLiteral("delayMs.ConsultarSAT=200"));
    SatClient sat;
    sat.settings().libraryPath = SatEmulatorControl::libraryPath();
    int repaints = 0;
    sat.setWaitHook([&] {
        ++repaints;
        DeviceWaitRepaint();
    });
    sat.initialize();
    EXPECT_EQ(sat.consult().code, QStringLiteral("08000"));
    // More than three means at least four hook calls, counted from when the hook is set, so calls
    // made during initialize() count as well.
    EXPECT_GT(repaints, 3);
    FreeProcessMessage();
    EXPECT_EQ(ProcessMessageWindow(), nullptr);
}
