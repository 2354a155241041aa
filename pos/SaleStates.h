#pragma once
// The states of a counter sale (POINTSALE.POS_STATUS) and of an operator's cash day
// (POINTCASHCLOSE.PCC_STATUS), with the flags each step writes, in one place: every
// screen that moves a sale or a cash day asks here whether the step is allowed and
// lets ApplySaleEvent write the row. The readers' rules (which sales an unclosed day,
// the takings, the off-line list or a cancellation take) are here too.
//
//     Outcome r = ApplySaleEvent(*ecf.cdsPointSale, SaleEvent::PaymentsCovered, now);
//     if (!r.ok()) return r;   // refused: the sale is not in a state for it
//
// QtCore; pure except ApplySaleEvent, which edits the current record of the dataset
// it is given (it posts nothing). Never throws.

#include "core/base/Outcome.h"

#include <QChar>
#include <QDateTime>
#include <QString>

#include <optional>

class ClientDataSet;

// A sale's status letter; the null QChar stands for "no status" (no row yet, or the
// placeholder row of a number voided by hand).
namespace SaleStatus {
inline constexpr char16_t Open = u'O';
inline constexpr char16_t Completed = u'C';
inline constexpr char16_t Failed = u'D';
inline constexpr char16_t Inactive = u'I';
inline constexpr char16_t Closed = u'Z';
} // namespace SaleStatus

enum class SaleEvent {
    FirstItemSaved,     // none -> 'O' (the placeholder key replaced at that save)
    OrderImported,      // none -> 'O', keyed at once
    PartialPayment,     // 'O' -> 'O'
    PaymentsCovered,    // 'O' -> 'C'
    RecordingFailed,    // any -> 'D'
    DocumentRefused,    // 'C' -> 'I', POS_EXPORTED 'N'
    LastSaleCancelled,  // 'C' or 'Z' -> 'I', POS_CANCEL 'S', POS_EXPORTED 'N', POS_DATEHRCANCEL
    CashDayClosed,      // 'C' -> 'Z'
    NumberVoidedByHand, // none -> none (a placeholder row with its number and series)
};

// The status after `event` from `from`; nullopt when the step is not allowed there.
// The result of NumberVoidedByHand is the null QChar.
std::optional<QChar> NextSaleStatus(QChar from, SaleEvent event);
QString SaleEventName(SaleEvent event);

// Sets POS_STATUS and the flags of `event` on the current record of `sale` (which
// must be in edit or insert, or is put in edit): POS_EXPORTED 'N' on a refused
// document and on a cancellation, POS_CANCEL 'S' with POS_DATEHRCANCEL ("dd/mm/yyyy
// hh:mm:ss" of `now`) on a cancellation. Refused, naming POS_STATUS, when the step is
// not allowed from the record's status; Failed when the dataset refuses the values.
Outcome ApplySaleEvent(ClientDataSet& sale, SaleEvent event, const QDateTime& now);

// What the readers take.
bool CountsAsUnclosedDay(QChar status);  // 'C': completed, not in a cash closing yet
bool CountsInTakings(QChar status);      // 'C' and 'Z'
bool CountsAsOffLine(QChar status);      // anything but 'D'
bool CanCancelLastSale(QChar status);    // anything but 'I' ('C' and 'Z' may be cancelled)

// Flag values of a sale's rows.
namespace SaleFlags {
inline constexpr char16_t Yes = u'S';
inline constexpr char16_t No = u'N';
inline const QString ModeNormal = QStringLiteral("NORMAL");
inline const QString ModeOffLine = QStringLiteral("OFF LINE");
inline constexpr char16_t EquipmentSat = u'S';
inline constexpr char16_t EquipmentNfce = u'N';
inline constexpr char16_t XmlAuthorised = u'R'; // PSL_TYPE: authorised or sent document
inline constexpr char16_t XmlOffLine = u'O';    // NFC-e emitted off line
inline constexpr char16_t XmlCancelled = u'C';  // the cancellation replaced the document
inline constexpr int PlaceholderKey = 99999999; // POS_ID and IPT_ID not yet drawn
} // namespace SaleFlags

// An item row counts as cancellable: a unit price above 0 and IPS_CANCEL not 'S'.
bool ItemIsCancellable(double unitPrice, const QString& cancelFlag);

// The cash day of one operator and date.
namespace CashDayStatus {
inline constexpr char16_t Booked = u'S';  // a withdrawal or supply booked
inline constexpr char16_t Closed = u'Z';
inline constexpr char16_t Reopened = u'O'; // a sale opened on a closed day
} // namespace CashDayStatus

enum class CashDayEvent {
    Withdrawal, // none -> 'S'; a day with a status keeps it
    Supply,     // always 'S'
    Closing,    // -> 'Z' (again on a closed day: the reprint)
    NewSale,    // 'Z' -> 'O'; other days keep theirs
};

// The cash day's status after `event`; nullopt when not allowed (a withdrawal or a
// supply on a closed day). The null QChar is a day without a row.
std::optional<QChar> NextCashDayStatus(QChar from, CashDayEvent event);
