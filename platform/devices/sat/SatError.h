#pragma once
// The one error of the SAT layer: a library that cannot be loaded or lacks a
// function, a model this system does not drive, a call while another is under way.
// Its text is for the operator as it stands and never carries the activation code
// or the software house's signature.

#include "platform/base/TivraError.h"

class SatError final : public TivraError
{
public:
    explicit SatError(const QString& message) : TivraError(message) {}
};
