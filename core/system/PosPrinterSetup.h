#pragma once
// Setting up the receipt printer the 48-column receipts print on. UI thread;
// never throws (a failure is the outcome the caller shows).

#include "core/base/Outcome.h"

#include <QString>

class PosPrinter;

// The printer model of the PRINTER setting (trimmed, any letter case): EPSON 1,
// BEMATECH 2, DARUMA 3, ELGIN 4, DIEBOLD 5, anything else 0 (plain text).
int PrinterMakerCode();

// Sets the printer to the model, buffer lines and port given, with the receipts'
// layout (5 lines fed before a cut, default line spacing, 48 columns, the port held
// while active, tags translated, code page 850, bar codes 1 dot wide with their
// digits below, QR codes of model 2 with 4-dot modules and error level L, the logo
// of key codes 32/32 at scale 4) and activates it. Done, or the failure "Erro ao
// Ativar POS, Verifique a Impressora Não Fiscal!" followed by the reason when the
// printer cannot be activated.
Outcome ActivatePosPrinter(PosPrinter& printer, int model, int bufferLines, const QString& port);
