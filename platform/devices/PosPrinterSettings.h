#pragma once
// How a receipt printer is driven: model (command set), port, and the layout and
// bar-code settings of its prints. Value type; the printer reads it when it is
// activated and on every print.

#include <QString>

// The command sets, numbered as the settings and terminal rows store them.
enum PosPrinterModel : int {
    PosModelText = 0,     // plain text, no commands: the layout is done with blanks
    PosModelEpson = 1,    // ESC/POS
    PosModelBematech = 2, // Bematech's own command mode
    PosModelDaruma = 3,
    PosModelElgin = 4,    // ESC/POS with the ESC w / ESC m cuts
    PosModelDiebold = 5,  // ESC/POS with the ESC w / ESC m cuts
};

struct PosPrinterSettings {
    int model = PosModelText;
    QString port;
    // Lines sent per write to the port; 0 sends each print in one write.
    int bufferLines = 0;
    // Paper fed before every cut, so the last lines clear the cutter.
    int linesBetweenReceipts = 0;
    // Extra line spacing in dots; 0 keeps the printer's default.
    int lineSpacing = 0;
    // Characters per line of the normal font (the text model aligns to it).
    int columns = 48;
    // true: the port is opened for each print and closed after it; false: it stays
    // open from activate() to deactivate().
    bool portControl = false;
    // Tags such as <n> and <ce> become printer commands; off, they print as text.
    bool translateTags = true;
    // Tags are taken out of the text without effect (translateTags must be on).
    bool ignoreTags = false;

    struct Barcode {
        bool showCode = true; // the digits printed below the bars
        int lineWidth = 0;    // module width in dots; 0 the printer's default
        int height = 0;       // in dots; 0 the printer's default
    } barcode;

    struct QrCode {
        int type = 2;        // symbol model 1 or 2
        int moduleWidth = 4; // dots per module
        int errorLevel = 0;  // 0 L, 1 M, 2 Q, 3 H
    } qrcode;

    // The logo kept in the printer's memory under two key codes.
    struct Logo {
        int keyCode1 = 32;
        int keyCode2 = 32;
        int factorX = 1;
        int factorY = 1;
    } logo;
};
