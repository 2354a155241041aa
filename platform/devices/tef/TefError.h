#pragma once
// The one error of the TEF layer: a request that cannot be written, a gateway that
// does not answer, an answer that cannot be read. Its text is for the operator.

#include "platform/base/TivraError.h"

class TefError final : public TivraError
{
public:
    explicit TefError(const QString& message) : TivraError(message) {}
};
