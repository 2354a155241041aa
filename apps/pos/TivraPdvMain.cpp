// The point of sale: TivraPdv <user id> <database list>. The Qt message boxes, what
// every program does at its start, the embedded Firebird root, then the counter's own
// start-up and working period, run from inside the application's loop so that the
// engine's stop signal ends it.
#include "core/base/ProgramStart.h"
#include "core/forms/QtMessageBoxes.h"
#include "platform/base/FirebirdEnv.h"
#include "platform/ui/ProgramLocale.h"
#include "pos/forms/ConsumerNfeCommands.h"
#include "pos/forms/LastSaleCancellationCommand.h"
#include "pos/forms/CounterProgram.h"
#include "pos/forms/SaleEmissionScreen.h"
#include "pos/forms/TFrmReprintEmail.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TivraPdv"));
    UseQtMessageBoxes();
    ApplyProgramLocale();
    InstallProgramTranslations();
    PrepareProgramStart();
    EnsureEmbeddedFirebird();
    // A stop signal stops the engine; the program ends with it.
    QuitApplicationOnEngineSignal();

    const QStringList arguments = app.arguments().mid(1);
    const int autoQuit = qEnvironmentVariableIntValue("TIVRA_AUTOQUIT_MS");
    if (autoQuit > 0) {
        QTimer::singleShot(autoQuit, &app, [] {
            std::printf("ready: %s\n", "TivraPdv");
            std::fflush(stdout);
            TerminateCounter();
        });
    }
    ProvideSaleEmission();
    ProvideConsumerNfeCommands();
    ProvideLastSaleCancellation();
    ProvideReceiptReprint();
    int code = 0;
    QTimer::singleShot(0, &app, [&] {
        code = RunCounter(arguments);
        QCoreApplication::exit(code);
    });
    app.exec();
    return code;
}
