#pragma once
// The shelf and adhesive labels of the price table on a label printer: the five
// layouts of the settings' "Colunas" turned into prints (bytes and the pause after
// each) for LabelPrintTask. Pure: nothing is sent here.
//
// Layout "003" on PPLA places its elements at fixed positions in the printer's
// tenths of a millimetre (rows from the bottom of a label row of three). The other
// designs are laid out in millimetres from the top of the label (label sizes below);
// their calibration on the shop's own printers and stock is left to the hardware:
//   "003" PPLB, "003 - Adesiva"      three labels of 33 x 45 mm side by side
//   "002"                            two labels of 50 x 40 mm side by side
//   "001 - Adesiva", "001 - Gondola" one label of 100 x 40 mm
// A layout without a design for the chosen printer is refused with its name.

#include "core/base/Outcome.h"
#include "platform/devices/label/LabelPrintTask.h"
#include "platform/devices/label/LabelPrinter.h"

#include <QDate>
#include <QString>

#include <vector>

// The settings' layout index.
enum class ShelfLayout { Gondola = 0, Three = 1, Two = 2, Adhesive = 3, ThreeAdhesive = 4 };

QString ShelfLayoutName(ShelfLayout layout);

// One label as the price table's label list gives it (texts already formatted).
struct ShelfLabel {
    int productId = 0;
    QString description;
    QString reducedDescription;
    QString barcode;
    QString price;          // sale price, ",0.00"
    QString promotionPrice; // "001 - Gondola": shown when set and the date is set
    QDate promotionDate;
    QString tradeName;      // the company's trade name
    QString fiscalCode;     // the sheets print it as five digits
    QString obs;
    // The price table report's other columns, as the list shows them.
    QString unit;
    QString discountType; // "%" or "R$"
    QString discount;
    QString stock;
    QString figure;
    int copies = 1;         // "001 - Gondola": the product's label count
};

struct ShelfLabelOptions {
    ShelfLayout layout = ShelfLayout::Three;
    bool withPrice = true;
    bool reduced = false; // the reduced description
    int font = 1;         // 1 "Descrição Menor", 2 "Descrição Maior"
};

// PPLA and PPLB; "002" on any model; "003 - Adesiva" PPLA only.
bool ShelfLayoutHasDesign(ShelfLayout layout, LabelLanguage language);

// The prints, in order. Refused (with the product named) for a layout without a
// design for the printer, an empty list or a bar code the printer cannot take.
OutcomeWith<std::vector<LabelPrintJob>> BuildShelfLabelJobs(const LabelSettings& settings, const ShelfLabelOptions& options,
                                                            const std::vector<ShelfLabel>& labels);
