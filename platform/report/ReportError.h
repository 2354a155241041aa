#pragma once
// The one error of the report layer: a report that cannot be laid out (unknown field
// or pipeline, bar-code data its symbology refuses) or written (printer missing, PDF
// file that cannot be written). Carries a Portuguese message for the user.

#include "platform/base/TivraError.h"

#include <QString>

class ReportError final : public TivraError
{
public:
    explicit ReportError(const QString& message)
        : TivraError(message)
    {
    }
};
