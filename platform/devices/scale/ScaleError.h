#pragma once
// The one error of the scale layer: settings that name no usable scale, a scale
// that cannot be activated, a line that fails while reading. Its text is shown to
// the operator as it is (the day log prefixes it, "Erro ao ativar Balança ...").

#include "platform/base/TivraError.h"

#include <QString>

class ScaleError final : public TivraError
{
public:
    explicit ScaleError(const QString& message)
        : TivraError(message)
    {
    }
};
