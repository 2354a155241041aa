#pragma once
// The one table of paper cuts and drawer pulses of the receipt printers, for every
// program: per model (PosPrinterSettings::model, the terminals' PST_SATMODELPRINT)
// the command set's own cuts and drawer pulses, the cut that follows a counter
// receipt (with the pause some printers need before it), and per maker name (the
// PRINTER setting) the cut the back office sends after its receipts. A cut is
// always a cut and a drawer pulse always the drawer's own command. Built once,
// shared read-only; nothing here throws.

#include <QByteArray>
#include <QString>

struct PaperCutRow {
    const char* maker;       // the PRINTER setting's name of the maker
    int model;               // PosPrinterModel; 0 for a maker with no command set of its own
    QByteArray fullCut;      // </corte_total>, PosPrinter::cutPaper(false)
    QByteArray partialCut;   // </corte_parcial>, PosPrinter::cutPaper(true)
    QByteArray counterCut;   // after a counter receipt (sale, voucher, cancellation, closing)
    int counterPauseMs;      // waited before counterCut, so the print has left the head
    QByteArray backOfficeCut; // after a back-office receipt (orders, pre-sales, vouchers)
    bool backOfficeCutNeedsTanca; // the cut is known only to the tables that know TANCA
    QByteArray drawer1;
    QByteArray drawer2;
};

// The row of a model 1 to 5; nullptr for the plain-text model and any other number.
const PaperCutRow* PaperCutForModel(int model);
// The row of a maker name (trimmed, any case); nullptr for an unknown maker.
const PaperCutRow* PaperCutForMaker(const QString& maker);

// The model a counter printer drives that the terminal row does not choose itself
// (the drawer, the cash tickets, the SAT sale's drawer): the terminal's receipt
// printer model when it is 1 to 5, else the ESC/POS model 1.
int CounterPrinterModel(int terminalReceiptModel);

// The back office's cut after a receipt for the PRINTER maker: EPSON GS V 1,
// DARUMA and BEMATECH ESC m (TANCA too where `withTanca`), MECAF and DIEBOLD LF DC1,
// nothing for any other maker.
QByteArray PaperCutBytes(const QString& printerMaker, bool withTanca);
