// The updater: TivraUpdate -updserver host -updport n -softcode c -sdoc d -curver v
// -path folder [-exename name] [-runexe 0|1]. A start whose switches fail shows each
// complaint and ends with exit code 1, keeping its work folder and log.
#include "core/base/ProgramStart.h"
#include "core/forms/QtMessageBoxes.h"
#include "platform/ui/ProgramLocale.h"
#include "updater/forms/TfrmMain.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TivraUpdate"));
    UseQtMessageBoxes();
    InstallProgramTranslations();
    PrepareProgramStart({.usesDatabase = false});

    TfrmMain window(QApplication::arguments().mid(1));
    if (window.startFailed())
        return 1;
    window.show();

    const int autoQuit = qEnvironmentVariableIntValue("TIVRA_AUTOQUIT_MS");
    if (autoQuit > 0) {
        QTimer::singleShot(autoQuit, &window, [&] {
            std::printf("ready: %s\n", window.windowTitle().toUtf8().constData());
            std::fflush(stdout);
            window.close();
        });
    }
    return app.exec();
}
