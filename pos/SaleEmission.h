#pragma once
// The emission of a completed counter sale as its fiscal document: one routine,
// TransmitSale, for the payment step, the idle screen's retransmission, the document
// list and the back office. It prepares the sale (the cancelled items left out, the
// discount spread over the items of a sale without an order), dispatches on the
// terminal's kind ('S' CF-e by the SAT unit, 'N' NFC-e, anything else nothing) and
// ends every call the same way (POS_EXPORTED 'N', so the financial posting takes the
// sale). What follows the document on the receipt printer (TEF vouchers, the cut,
// the drawer) is here too, for both branches.
//
//     SaleEmission emission(ecf, hooks);
//     const SaleEmissionReport r = emission.TransmitSale({.kind = u'S', .posId = 12});
//     for (const Outcome& box : r.boxes) ShowOutcome(owner, box);
//     if (r.end == EmissionEnd::RefusedCancelled) ... // no receivables, no stock
//
// What the cashier must see comes back in the report's boxes, in the order they
// arose; the screens show them. Borrows the data module. QtCore; UI thread.

#include "core/base/Outcome.h"
#include "platform/base/Money.h"

#include <QChar>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

struct CfeExtract;
class PosPrinter;
class TDmBasicEcf;

// How an emission ended.
enum class EmissionEnd {
    Emitted,          // the document was accepted (CF-e) or authorised (NFC-e)
    EmittedOffLine,   // the NFC-e was signed off line: it is sent later
    RefusedCancelled, // the device or the authority refused it: the sale is 'I'
    Unconfirmed,      // the answer was lost and the unit could not say what it did:
                      // the sale stays completed, without its document's data
    NothingToEmit,    // a terminal kind that emits nothing here
    NotStored,        // the document's XML or the sale's new state was not stored
};

// False only when nothing could be stored: the sale was not transmitted.
bool EmissionReachedEnd(EmissionEnd end);
// The sale's receivables and stock are posted after this end (not after a refusal,
// which cancelled the sale, nor when the sale was not stored).
bool EmissionPostsFinance(EmissionEnd end);

struct SaleToEmit {
    QChar kind;           // PST_TYPEEQUIPAMENT of the sale's terminal
    int posId = 0;
    int terminalId = 0;   // PST_ID; 0: the data module's terminal
    int companyId = 0;    // COP_ID; 0: the data module's company
    int voucherCount = 0; // the sale screen's voucher count; not used
    QString mode;         // empty: just paid; "S" sent again; "R" again under a new number
    bool anonymousConsumer = false; // the NFC-e goes to the final consumer without a document
};

struct SaleEmissionReport {
    EmissionEnd end = EmissionEnd::NothingToEmit;
    // The boxes the cashier sees, in order (warnings, errors, information).
    QList<Outcome> boxes;
    // The document's key, number and SAT session (an accepted or authorised document).
    QString key;
    int number = 0;
    int session = 0;

    bool reachedEnd() const { return EmissionReachedEnd(end); }
};

// What the emission asks of the screens on the way.
struct SaleEmissionHooks {
    // The wait window's text, and whether it shows the NFC-e picture.
    std::function<void(const QString& text, bool nfceImage)> waitMessage;
    // The wait window freed at the common end.
    std::function<void()> freeWaitMessage;
    // The pending TEF vouchers printed on the active receipt printer and confirmed
    // (Nothing when none is pending).
    std::function<Outcome()> settleTefVouchers;
    // The pending TEF transactions not confirmed: the document was refused.
    std::function<void()> dropTefTransactions;
    // The SAT extract as a report form (terminals without a receipt printer model);
    // Failed with the reason.
    std::function<Outcome(const CfeExtract& extract)> printCfeReport;
    // The DANFE NFC-e as a report form (preview or printer) from the stored note;
    // Failed with the reason.
    std::function<Outcome(const QByteArray& nfceXml)> printNfceReport;
};

class SaleEmission final
{
public:
    SaleEmission(TDmBasicEcf& ecf, SaleEmissionHooks hooks = {});
    SaleEmission(const SaleEmission&) = delete;
    SaleEmission& operator=(const SaleEmission&) = delete;

    TDmBasicEcf& Ecf() const { return m_ecf; }
    const SaleEmissionHooks& Hooks() const { return m_hooks; }

    SaleEmissionReport TransmitSale(const SaleToEmit& sale);

    // --- what the branches share ---
    // The sale's terminal and company (the request's, else the data module's).
    int TerminalId() const { return m_terminalId; }
    int CompanyId() const { return m_companyId; }
    // An item row goes into the document: its number has no reversal row and its
    // unit value is above zero.
    bool ItemIncluded(int itemNumber, Money unitValue) const;
    // The discount spread over the items by the database when the sale has one:
    // true when it ran without error (logged otherwise).
    bool ApplyPosDiscount();
    // The wait window's text.
    void ShowProcessMessage(const QString& text, bool nfceImage);
    // One cut after a receipt, by the terminal's receipt model.
    static void CutReceiptPaper(PosPrinter& printer);
    // The TEF vouchers after the document; a failure becomes an error box.
    void PrintTefVouchers(SaleEmissionReport& report);
    // A SAT sale's drawer: a printer of its own on PST_PORT, when PST_OPENBOX is 'S'.
    void OpenSatDrawer(SaleEmissionReport& report);
    // The refused document: an imported order goes back to the back office ('N'),
    // the sale becomes 'I' with POS_EXPORTED 'N' and its card transaction is not
    // confirmed. False when the change was not stored (the box says why).
    bool CancelRefusedSale(SaleEmissionReport& report, const QString& refusalBox);
    // Reopens the sale of the request with its nested rows.
    void ReopenSale();
    // The branch stored POS_EXPORTED 'N' with the sale's own apply: the common end
    // has no statement of its own to run.
    void ExportFlagWritten() { m_exportFlagWritten = true; }

private:
    void readLeftOutItems();
    void commonEnd();

    TDmBasicEcf& m_ecf;
    SaleEmissionHooks m_hooks;
    int m_posId = 0;
    int m_terminalId = 0;
    int m_companyId = 0;
    QSet<int> m_leftOut;
    bool m_exportFlagWritten = false;
};

// The branches of the dispatch (each in its own file).
void EmitCfeSale(SaleEmission& emission, const SaleToEmit& sale, SaleEmissionReport& report);
void EmitConsumerNfeSale(SaleEmission& emission, const SaleToEmit& sale, SaleEmissionReport& report);
