#pragma once
// The printer model lists of a point-of-sale terminal's settings, in the order the
// terminal rows store them (PST_MODEL and PST_SATMODELPRINT hold the position).
// The scale models are ScaleModelList() (scale/ScaleModel.h), the serial line's
// choices SerialLists.h. Built once, shared read-only; nothing here throws.

#include <QStringList>

// "Modelo", 18 entries: position 0 "Procurar" (no model chosen), then the fiscal
// printer models 1 to 17.
const QStringList& FiscalPrinterModelList();

// "Impressora", 14 entries (0 "ppTexto" to 13 "ppExterno"); no choice is stored -1.
const QStringList& ReceiptPrinterModelList();
