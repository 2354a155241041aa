#pragma once
// The counter's form tests: the step of the next idle screen shown, queued on the
// driver's modal steps; any other window there fails the test and ends the counter.

#include "pos/forms/CounterProgram.h"
#include "pos/forms/TFrmSplachCash.h"

#include "core/forms/testsupport/FormDriver.h"

#include <gtest/gtest.h>

#include <functional>

inline void OnIdleScreen(FormDriver& f, std::function<void(TFrmSplachCash*)> step)
{
    f.modals().then([&f, step](QWidget* w) {
        auto* idle = qobject_cast<TFrmSplachCash*>(w);
        if (!idle) {
            ADD_FAILURE() << "expected the idle screen, got " << w->windowTitle().toStdString();
            ModalDriver::dismiss(w);
            TerminateCounter();
            return;
        }
        f.within(idle, [&] { step(idle); });
    });
}

// Leaves the idle screen by Esc, answering Yes to the question.
inline void LeaveIdleScreen(FormDriver& f)
{
    OnIdleScreen(f, [&f](TFrmSplachCash*) { f.key(QStringLiteral("edtValue"), Qt::Key_Escape); });
}
