#pragma once
// The label-printer settings of a company (TICKETARGOX, through the product data
// module's cdsTicketArgox): read for the settings dialog and written back by its
// "&Gravar", the company's row edited or inserted. Errors come back to be shown and
// go to the day log.

#include "core/base/Outcome.h"
#include "platform/devices/label/LabelPrinter.h"
#include "purchasing/ShelfLabels.h"

#include <QString>

class TDmProduct;

struct StoredLabelSettings {
    LabelLanguage model = LabelLanguage::None;
    LabelDpi dpi = LabelDpi::Dpi203;
    QString port;
    ShelfLayout layout = ShelfLayout::Gondola;
    bool withPrice = false;
    bool reduced = false;
    int font = 1; // 1 "Descrição Menor", 2 "Descrição Maior"
};

// NotFound when the company has no active row (the dialog keeps its defaults).
OutcomeWith<StoredLabelSettings> LoadLabelSettings(TDmProduct& products, int companyId);
// Failed with "Erro ao gravar configurações de etiqueta" and the reason.
Outcome SaveLabelSettings(TDmProduct& products, int companyId, const StoredLabelSettings& settings);

// The printer settings a print runs with: memory clearing on, no label advance
// except the 600 of the PPLA layouts, ZPL II in millimetres with a 10 mm margin and
// temperature 10.
LabelSettings PrinterSettingsFor(const StoredLabelSettings& stored);
