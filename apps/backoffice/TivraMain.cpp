// The back office: the Qt message boxes, what every program does first (an
// interrupted update, the engine's lock folder and answer), one copy per program
// folder, the embedded Firebird root, the connection module (which reads the ini
// file), its forms, then the main window and its loop.
#include "apps/backoffice/BackOffice.h"
#include "core/base/ProgramStart.h"
#include "core/conexao/TDmConexao.h"
#include "core/forms/QtMessageBoxes.h"
#include "core/shell/SingleInstanceLock.h"
#include "core/shell/TFrmMenu.h"
#include "platform/base/FirebirdEnv.h"
#include "platform/ui/QtMessageBox.h"
#include "platform/ui/ProgramLocale.h"
#include "registrations/TDmBasic.h"
#include "reports/definitions/TDmReport.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

namespace {
const char* const ApplicationTitle = ".:: Tivra ::.";
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tivra"));
    InstallProgramTranslations();
    UseQtMessageBoxes();
    PrepareProgramStart();

    SingleInstanceLock lock(QStringLiteral("Tivra"));
    if (!CheckSingleInstance(lock))
        return 0;

    EnsureEmbeddedFirebird();
    // A stop signal stops the engine; the program ends with it.
    QuitApplicationOnEngineSignal();
    // First of the data modules: it reads Zafiranta.ini into Config().
    TDmConexao dmConexao;
    // Then the registrations' shared queries and the report definitions, on the shop
    // connection.
    DmBasic();
    DmReport();

    RegisterBackOfficeForms();
    TFrmMenu menu(BackOfficeMenuServices());
    SetMessageBoxOwner(&menu);
    menu.show();

    const int autoQuit = qEnvironmentVariableIntValue("TIVRA_AUTOQUIT_MS");
    if (autoQuit > 0) {
        QTimer::singleShot(autoQuit, &app, [&] {
            std::printf("ready: %s\n", ApplicationTitle);
            std::fflush(stdout);
            app.quit();
        });
    }
    return app.exec();
}
