#pragma once
// The one error of the fiscal-printer layer: a model this system does not drive, a
// port that cannot be opened, a printer that does not answer, and every command the
// printer refuses (its own message as it stands).

#include "platform/base/TivraError.h"

class FiscalPrinterError final : public TivraError
{
public:
    explicit FiscalPrinterError(const QString& message) : TivraError(message) {}
};
