#pragma once
// The error the shared helpers raise where their callers expect one: a receipt column
// that cannot be laid out, an amount outside the range of the words, a text that is no
// date, a division by zero. It carries the system's own message text, which the
// callers' guards show or log as it stands. Value type.

#include "platform/base/TivraError.h"

#include <QString>

class HelperError final : public TivraError
{
public:
    enum class Kind {
        Layout,      // AlignPrintText
        Range,       // a value outside what the routine can represent
        Conversion,  // a text that is not what the routine reads (a date)
        Division,    // a divisor of zero
    };

    HelperError(Kind kind, QString message);

    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};
