/*
 * Ends the program through a replaceable handler held in one function-local static, or leaves the
 * event loop when it is empty.
 */
#include "core/maintenanceforms/ProgramEnd.h"

#include <QCoreApplication>

namespace {

std::function<void()>& handler()
{
    static std::function<void()> h;
    return h;
}

} // namespace

void EndProgram()
{
    if (handler())
        handler()();
    else
        QCoreApplication::exit(0);
}

std::function<void()> SetProgramEndHandler(std::function<void()> h)
{
    return std::exchange(handler(), std::move(h));
}
