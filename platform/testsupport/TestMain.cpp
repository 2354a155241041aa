// Test entry point shared by every test program: a Qt application object (a widget
// one for form tests), a private program folder per run so day logs and ini files
// never mix, and an embedded Firebird root in Classic mode.
#include "platform/base/FirebirdEnv.h"
#include "platform/testsupport/TestEnv.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <memory>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    TestEnv::init(argv[0]);
    std::unique_ptr<QCoreApplication> app;
    if (qEnvironmentVariableIsSet("TIVRA_GUI_TEST") || qgetenv("QT_QPA_PLATFORM") == "offscreen")
        app = std::make_unique<QApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    QString error;
    if (!EnsureEmbeddedFirebird(&error))
        qWarning("Firebird root: %s", qPrintable(error));
    const int rc = RUN_ALL_TESTS();
    // A passing run leaves nothing behind (its databases fill a developer's disk
    // within days); a failing one keeps its folder for a look, as does
    // TIVRA_KEEP_TEST_TMP.
    if (rc == 0 && !qEnvironmentVariableIsSet("TIVRA_KEEP_TEST_TMP")) {
        // The engine's lock folder lies in it: the engine goes first.
        StopEmbeddedEngine();
        TestEnv::removeHome();
    }
    return rc;
}
