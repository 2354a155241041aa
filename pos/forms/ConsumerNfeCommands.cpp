/*
 * Tests the terminal's NFC-e web service under a wait cursor, shows the answer once the cursor is
 * back, and installs this routine in the shared command table; without a data module it does
 * nothing.
 */
#include "pos/forms/ConsumerNfeCommands.h"

#include "pos/ConsumerNfe.h"
#include "pos/TDmBasicEcf.h"
#include "pos/forms/CounterProgram.h"

#include "core/forms/OutcomeView.h"

#include <QApplication>

void RunConsumerNfeServiceTest(QWidget* owner)
{
    if (!DmBasicEcf)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const Outcome tested = TestConsumerNfeService(*DmBasicEcf);
    QApplication::restoreOverrideCursor();
    ShowOutcome(owner, tested);
}

void ProvideConsumerNfeCommands()
{
    CounterCommands().testWebService = [](QWidget* owner) { RunConsumerNfeServiceTest(owner); };
}
