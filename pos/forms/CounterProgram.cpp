/*
 * Starts the counter and holds the state its screens share: a termination flag and a table of
 * commands, both function-local statics. RunCounter takes the single-instance lock, clears the
 * flag, then builds the connection module, the data module and the idle screen, which are
 * destroyed in the reverse order.
 */
#include "pos/forms/CounterProgram.h"

#include "pos/TDmBasicEcf.h"
#include "pos/forms/TFrmSplachCash.h"

#include "core/base/MessageBox.h"
#include "core/conexao/TDmConexao.h"
#include "core/shell/SingleInstanceLock.h"
#include "core/sql/SqlConnections.h"

#include <QApplication>
#include <QDialog>

#include <memory>

namespace {
bool& terminated()
{
    static bool t = false;
    return t;
}
} // namespace

void TerminateCounter()
{
    // Set before the dialogs are rejected, so that a loop returning from its dialog already finds
    // CounterTerminated() true.
    terminated() = true;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
            d->reject();
}

bool CounterTerminated()
{
    return terminated();
}

void ResetCounterTermination()
{
    terminated() = false;
}

CounterServices& CounterCommands()
{
    static CounterServices s;
    return s;
}

QString NotBuiltYetText(const QString& what)
{
    return what + QStringLiteral(" ainda não está disponível nesta versão.");
}

int RunCounter(const QStringList& arguments)
{
    SingleInstanceLock lock(QStringLiteral("TivraPdv"));
    if (!lock.acquired()) {
        ShowMessageBox(QStringLiteral("O TivraPdv já está em execução!!! "), QStringLiteral("TivraPdv"), mkInformation);
        return 0;
    }
    // The flag is static and outlives a run; left set, it would make the next run in this process
    // count as terminated.
    ResetCounterTermination();
    QApplication::setApplicationDisplayName(QStringLiteral(".:: Tivra PDV ::."));
    // The connection module reads the ini into the configuration record.
    TDmConexao conexao;
    TDmBasicEcf ecf(SqlConection());
    TFrmSplachCash main(ecf);
    main.FormCreate(arguments);
    // The program ends: its attachment goes with it.
    SqlConection().close();
    return 0;
}
