#pragma once
// The one error of the receipt-printer layer: a port that cannot be opened or
// written, a bad port text or model. Its text is shown to the operator as it is.

#include "platform/base/TivraError.h"

#include <QString>

class PosPrinterError final : public TivraError
{
public:
    explicit PosPrinterError(const QString& message)
        : TivraError(message)
    {
    }
};
