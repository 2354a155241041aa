#pragma once
// The one error of the serial layer: a port name that maps to no device, a port
// that cannot be opened or refuses its settings, a line that fails while in use.
// Its text is shown to the operator as it is.

#include "platform/base/TivraError.h"

#include <QString>

class SerialPortError final : public TivraError
{
public:
    explicit SerialPortError(const QString& message)
        : TivraError(message)
    {
    }
};
