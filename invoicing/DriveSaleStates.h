#pragma once
// The life of a sales invoice as its status letter (DVS_STATUS) tells it, and the
// texts the screens show for it. Pure: no database, no dataset.
//
//   'O' open: saved, not sent (a new invoice; again after a send that got no protocol)
//   'W' awaiting processing: a protocol came without the document's XML
//   'P' processed: authorised, protocol and XML stored
//   'C' cancelled          'D' awaiting cancellation      'N' denied
//   'Z' closed by the cash closing
//   'I' inactive: deleted before it was ever sent; never loaded
//   'S' a stock-adjustment document of purchasing, kept in the same table; never
//       loaded, listed or edited here

#include <QString>

namespace DriveSaleStatus {
inline constexpr char Open = 'O';
inline constexpr char Waiting = 'W';
inline constexpr char Processed = 'P';
inline constexpr char Cancelled = 'C';
inline constexpr char AwaitingCancel = 'D';
inline constexpr char Denied = 'N';
inline constexpr char Closed = 'Z';
inline constexpr char Inactive = 'I';
inline constexpr char StockAdjustment = 'S';
} // namespace DriveSaleStatus

// The status panel's text after "Situação: " ("Aberto", "Aguardando Processamento",
// "Processado", "Cancelado", "Denegada"); empty for any other letter.
QString DriveSaleStatusText(const QString& status);

// The invoice may be changed: open or awaiting processing, or never numbered; never
// a stock-adjustment document or an inactive one.
bool DriveSaleEditable(const QString& status, bool numbered);

// The condition that keeps inactive invoices and stock-adjustment documents out of
// what the invoice window opens and the browsers list, over the table's alias.
QString DriveSaleVisibleCondition(const QString& alias = QStringLiteral("DVS"));
