#pragma once
// The DANFE NFC-e of a stored note (the nfeProc of an authorised one, or the note
// signed off line): the receipt printer's text in the tag markup (header, items,
// totals, payments and change, the query address and the key, the consumer, number,
// series and protocol or the contingency notice, the QR code as <qrcode>) and its
// printing with the extra copy of a linked payment; and the same content laid out as
// a report form for the terminals without a receipt printer. QtCore only; the
// readers throw FiscalError for a file that is no note.

#include "core/base/Outcome.h"
#include "platform/fiscal/NfeDocument.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

class MemoryPipeline;
class PosPrinter;
class Report;
struct NfceSalePayment;

// The receipt text of the note, `columns` wide.
QString NfceDanfeReceiptText(const NfeDocument& note, int columns = 48);
QString NfceDanfeReceiptText(const QByteArray& storedXml, int columns = 48);

// A second DANFE goes first when the sale's last payment row is a linked one
// (PAY_VINCULADO 'S') not paid by TEF.
bool NfceDanfeNeedsSecondCopy(const QList<NfceSalePayment>& payments);

// Prints the extra copy (when asked) and the DANFE, each followed by the counter's
// cut. Failed with the printer's reason.
Outcome PrintNfceDanfe(PosPrinter& printer, const QByteArray& storedXml, bool secondCopy);

// The report form: an 80 mm roll with the receipt's texts in a fixed-width font and
// the QR code drawn as a symbol. The pipelines must outlive the report; printed,
// previewed or written as PDF by PrintReport.
struct NfceDanfeForm {
    std::unique_ptr<MemoryPipeline> lines; // LINE: one text line each
    std::unique_ptr<MemoryPipeline> note;  // QRCODE, KEY
    std::unique_ptr<Report> report;
    NfceDanfeForm();
    NfceDanfeForm(NfceDanfeForm&&) noexcept;
    NfceDanfeForm& operator=(NfceDanfeForm&&) noexcept;
    ~NfceDanfeForm();
};
NfceDanfeForm MakeNfceDanfeForm(const NfeDocument& note);
