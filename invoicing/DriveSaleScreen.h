#pragma once
// What the invoice window shows of the invoice's state, worked out from the invoice
// module alone: the processing button's caption and whether it takes a click, the
// access key, the number, the panels that take input only while the invoice is being
// keyed, the status text, the delete button's caption, the environment and emission
// mode of the status bar, and whether the item buttons may be used. The window reads
// it whenever the invoice's data or state changes. Pure over the module; UI thread.

#include <QString>

class TDmDriveSale;

struct DriveSaleScreenState {
    bool nfeEnabled = false;   // btnNfe
    QString nfeCaption;        // "&Processar NF-E" without an access key, else "&DANFE"
    bool keyVisible = false;   // lblKeyAccess, dbeKeyAccess and btnCCe
    bool numberVisible = false; // lblNro and dbeNroNfe
    bool editing = false;      // pnCalculos and the delivery, transport and notes pages
    QString statusText;        // panel 1: "Situação: ..." (empty when none)
    QString deleteCaption;     // "&Excluir" or "Canc. NF-&E"
    QString environmentText;   // panel 2
    QString emissionText;      // panel 3
    bool itemButtons = false;  // pnButton and pnButtonDev
};

inline const QString kProcessNfeCaption = QStringLiteral("&Processar NF-E");
inline const QString kDanfeCaption = QStringLiteral("&DANFE");

DriveSaleScreenState DriveSaleScreen(const TDmDriveSale& module);
