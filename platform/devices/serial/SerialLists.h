#pragma once
// The choices the settings forms offer for a serial line, in the order the rows
// store them, and the mappings between those stored forms and SerialSettings.
//
// The fiscal printer's line (the terminal's serial dialog) is stored as list
// positions: PST_SERBAULD 6 is 9600 baud, PST_SERPAR 2 even parity, and the flow
// boxes as 'S'/'N'. The scale's line is stored as texts: the rate and data bits as
// numbers, parity "none" "odd" "even" "mark" "space", stop bits "s1" "s1,5" "s2",
// handshake "Nenhum" "XON/XOFF" "RTS/CTS" "DTR/DSR", compared exactly (case
// included); a text outside its list reads as the first entry.
// Nothing here throws; the lists are built once and shared read-only.

#include "platform/devices/serial/SerialSettings.h"

#include <QStringList>

#include <optional>

// The serial dialog's lists, as shown.
const QStringList& SerialPortNameList();  // "COM1" to "COM10"
const QStringList& SerialBaudRateList();  // "110" ... "115200" (13 rates)
const QStringList& SerialDataBitsList();  // "5" "6" "7" "8"
const QStringList& SerialParityList();    // "None" "Odd" "Even" "Mark" "Space"
const QStringList& SerialStopBitsList();  // "1" "1,5" "2"
const QStringList& SerialHandshakeList(); // "Nenhum" "XON/XOFF" "RTS/CTS" "DTR/DSR"

// The dialog's stored positions. An unset column (NULL) or a position outside its
// list keeps the value the settings had.
struct SerialPositions {
    std::optional<int> baud;
    std::optional<int> dataBits;
    std::optional<int> parity;
    std::optional<int> stopBits;
    std::optional<int> handshake;
    // 'S' ticked; anything else unticked.
    QString hardFlow;
    QString softFlow;
};

// The settings the dialog shows for a row: `base` (the device's defaults and port)
// with the row's positions applied, then a ticked flow box, which selects its
// handshake as ticking it on screen does.
SerialSettings SerialSettingsFromPositions(const SerialPositions& row, SerialSettings base = {});
// The positions and flow letters "OK" writes back. A rate or data bits outside the
// lists (set through a port text) gives -1.
SerialPositions SerialPositionsOf(const SerialSettings& settings);

// The scale's stored lists.
const QStringList& ScaleBaudRateList();   // "110" ... "57600" (12 rates)
const QStringList& ScaleParityTexts();    // "none" "odd" "even" "mark" "space"
const QStringList& ScaleStopBitsTexts();  // "s1" "s1,5" "s2"
const QStringList& ScaleHandshakeTexts(); // "Nenhum" "XON/XOFF" "RTS/CTS" "DTR/DSR"

SerialParity ScaleParityFromText(const QString& text);
SerialStopBits ScaleStopBitsFromText(const QString& text);
SerialHandshake ScaleHandshakeFromText(const QString& text);
QString ScaleParityText(SerialParity parity);
QString ScaleStopBitsText(SerialStopBits stopBits);
QString ScaleHandshakeText(SerialHandshake handshake);
