#pragma once
// What the services that talk to the authority share around a call: the caller's
// busy indicator held for the call's length, and the user's text of whatever the
// fiscal layer or the database threw. Header only; UI thread.

#include "platform/fiscal/FiscalError.h"
#include "platform/fiscal/ws/FiscalServiceError.h"

#include <QString>

#include <exception>
#include <functional>

// Calls `busy` with true now and with false when it goes out of scope.
class FiscalBusy final
{
public:
    explicit FiscalBusy(const std::function<void(bool)>& busy) : m_busy(busy)
    {
        if (m_busy)
            m_busy(true);
    }
    ~FiscalBusy()
    {
        if (m_busy)
            m_busy(false);
    }
    FiscalBusy(const FiscalBusy&) = delete;
    FiscalBusy& operator=(const FiscalBusy&) = delete;

private:
    const std::function<void(bool)>& m_busy;
};

inline QString FiscalErrorText(const std::exception& e)
{
    if (const auto* f = dynamic_cast<const FiscalServiceError*>(&e))
        return f->message();
    if (const auto* f = dynamic_cast<const FiscalError*>(&e))
        return f->message();
    return QString::fromUtf8(e.what());
}
