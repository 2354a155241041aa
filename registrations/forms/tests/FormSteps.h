#pragma once
// One thing a user does on a form, as the tables of the form tests write it: type into
// a control (and, for a code field, press Enter so it is checked), pick an entry or
// tick a box.

#include "core/forms/testsupport/FormDriver.h"

struct FormStep {
    enum Kind { Type, TypeEnter, Choose, Tick };
    const char* control = nullptr;
    Kind kind = Type;
    const char* text = "";
};

inline void Apply(FormDriver& f, const FormStep& step)
{
    const QString control = QString::fromLatin1(step.control);
    const QString text = QString::fromUtf8(step.text);
    switch (step.kind) {
    case FormStep::Type:
        f.type(control, text);
        break;
    case FormStep::TypeEnter:
        f.type(control, text);
        f.key(control, Qt::Key_Return);
        break;
    case FormStep::Choose:
        f.choose(control, text);
        break;
    case FormStep::Tick:
        f.tick(control, *step.text != 0);
        break;
    }
}
