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
#include "finance/DiscountSync.h"
#include "finance/PointSalePosting.h"
#include "finance/TDmAccReceivable.h"
#include "platform/base/FirebirdEnv.h"
#include "platform/ui/QtMessageBox.h"
#include "platform/ui/ProgramLocale.h"
#include "registrations/CustomerCredit.h"
#include "registrations/TDmBasic.h"
#include "reports/OrderDiscounts.h"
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
    // Then the registrations' shared queries, the report definitions and the
    // receivables, on the shop connection.
    DmBasic();
    DmReport();
    DmAccReceivable();
    // The customer statement posts the counter's pending sales before it opens.
    SetPointSaleCatchUp(UpdateFinancialPointSale);
    // The sales reports bring the order discounts up to date first; what did not go
    // through is said to the user, and the report goes on.
    SetOrderDiscountUpdate([](DbConnection& connection, const QString& company) -> Outcome {
        bool ok = false;
        const int id = company.trimmed().toInt(&ok);
        if (!ok)
            return Outcome::NothingToDo();
        const Outcome r = SyncDiscountOrderSale(connection, id);
        if (r.refused() || r.failed())
            return Outcome::Notice(r.text());
        return Outcome::NothingToDo();
    });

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
