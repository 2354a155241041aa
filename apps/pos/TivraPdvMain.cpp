// The point of sale: TivraPdv <user id> <database list>.
#include "core/base/Config.h"
#include "platform/base/FirebirdEnv.h"
#include "platform/ui/ProgramLocale.h"

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TivraPdv"));
    InstallProgramTranslations();
    EnsureEmbeddedFirebird();
    // A stop signal stops the engine; the program ends with it.
    QuitApplicationOnEngineSignal();
    ReadIniConfig();

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("TivraPdv"));
    window.resize(1024, 700);
    window.show();

    const int autoQuit = qEnvironmentVariableIntValue("TIVRA_AUTOQUIT_MS");
    if (autoQuit > 0) {
        QTimer::singleShot(autoQuit, &app, [&] {
            std::printf("ready: %s\n", window.windowTitle().toUtf8().constData());
            std::fflush(stdout);
            app.quit();
        });
    }
    return app.exec();
}
