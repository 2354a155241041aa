#pragma once
// The one error of the spreadsheet readers: why a file cannot be read, in a
// Portuguese text fit for a message box and the day log, with the file's name in it.
// kind() lets the import decide without reading the text. Value type.

#include <QByteArray>
#include <QString>

#include <exception>

class SheetError final : public std::exception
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

    const char* what() const noexcept override { return m_what.constData(); }
    Kind kind() const { return m_kind; }
    const QString& message() const { return m_message; }

private:
    Kind m_kind;
    QString m_message;
    QByteArray m_what;
};
