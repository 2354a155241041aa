#pragma once
// The one error of the spreadsheet readers: why a file cannot be read, in a
// Portuguese text fit for a message box and the day log, with the file's name in it
// and, where there is one, the place and the fault in parentheses. kind() lets the
// import decide without reading the text. Value type.

#include "platform/base/TivraError.h"

#include <QString>

class SheetError final : public TivraError
{
public:
    enum class Kind {
        NotFound,         // missing or unreadable file
        NotSpreadsheet,   // some other kind of file (text, a document, another zip)
        Encrypted,        // a workbook that opens only with its password
        Corrupt,          // truncated or damaged, or breaking the format's rules
        TooLarge,         // past the reader's limits (SheetLimits)
        EmptySheet,       // the first sheet holds no value at all
        HeaderOnly,       // the first sheet holds its title row and nothing below it
    };

    SheetError(Kind kind, const QString& path, const QString& detail = {});

    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};
