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
    return RUN_ALL_TESTS();
}
