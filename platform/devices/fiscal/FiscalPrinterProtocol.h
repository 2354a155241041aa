#pragma once
// The frames the virtual fiscal printer speaks on its serial line. A request is
//   STX seq(2 digits) command FS arg FS arg ... ETX check(2 hex digits)
// and its answer
//   STX seq status(OK|ER) FS flags FS field FS field ... ETX check
// where check is the XOR of every byte between STX and ETX, flags holds 'P' while
// the paper is near its end, and an ER answer's first field is the printer's
// message. Texts travel in UTF-8; FS, STX and ETX never occur in them. Shared by the
// printer and its driver. Pure; nothing here throws.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

struct FiscalFrame {
    int sequence = 0;
    QString head;        // the command, or the answer's status
    QStringList fields;  // the arguments, or the answer's flags and fields
};

QByteArray EncodeFiscalFrame(const FiscalFrame& frame);

// Collects bytes from the line and hands out each complete frame; bytes outside a
// frame and frames whose check fails are dropped.
class FiscalFrameReader final
{
public:
    void append(const QByteArray& bytes) { m_buffer += bytes; }
    std::optional<FiscalFrame> next();
    int dropped() const { return m_dropped; }

private:
    QByteArray m_buffer;
    int m_dropped = 0;
};
