/*
 * Decides which status a sale or an operator's cash day takes after an event, and writes a sale's
 * step into its record. NextSaleStatus and NextCashDayStatus are pure tables that answer nullopt
 * for a forbidden step; ApplySaleEvent reads the record's status, asks the first table and changes
 * the record only when a step comes back. It neither posts nor applies, so that stays with the
 * caller. The small predicates at the end hold the readers' rules on the same letters.
 */
#include "pos/SaleStates.h"

#include "platform/dataset/ClientDataSet.h"

namespace {

bool is(QChar c, char16_t letter)
{
    return c == QChar(letter);
}

} // namespace

std::optional<QChar> NextSaleStatus(QChar from, SaleEvent event)
{
    using namespace SaleStatus;
    // Both tests are needed: the null QChar is code 0, which isSpace() does not cover.
    const bool none = from.isNull() || from.isSpace();
    // A case that breaks out of the switch ends at the nullopt below, which means "refused".
    switch (event) {
    case SaleEvent::FirstItemSaved:
    case SaleEvent::OrderImported:
        if (none)
            return QChar(Open);
        break;
    case SaleEvent::PartialPayment:
        if (is(from, Open))
            return QChar(Open);
        break;
    case SaleEvent::PaymentsCovered:
        if (is(from, Open))
            return QChar(Completed);
        break;
    case SaleEvent::RecordingFailed:
        // No look at `from`: a failed recording may strike a sale in any state, even one without a
        // status.
        return QChar(Failed);
    case SaleEvent::DocumentRefused:
        if (is(from, Completed))
            return QChar(Inactive);
        break;
    case SaleEvent::LastSaleCancelled:
        if (is(from, Completed) || is(from, Closed))
            return QChar(Inactive);
        break;
    case SaleEvent::CashDayClosed:
        if (is(from, Completed))
            return QChar(Closed);
        break;
    case SaleEvent::NumberVoidedByHand:
        // The optional holds a null QChar here, which is an allowed step to "no status" and not
        // the nullopt of a refusal.
        if (none)
            return QChar();
        break;
    }
    return std::nullopt;
}

QString SaleEventName(SaleEvent event)
{
    switch (event) {
    case SaleEvent::FirstItemSaved:
        return QStringLiteral("primeiro item");
    case SaleEvent::OrderImported:
        return QStringLiteral("importação de pedido");
    case SaleEvent::PartialPayment:
        return QStringLiteral("pagamento parcial");
    case SaleEvent::PaymentsCovered:
        return QStringLiteral("pagamento");
    case SaleEvent::RecordingFailed:
        return QStringLiteral("falha na gravação");
    case SaleEvent::DocumentRefused:
        return QStringLiteral("documento rejeitado");
    case SaleEvent::LastSaleCancelled:
        return QStringLiteral("cancelamento");
    case SaleEvent::CashDayClosed:
        return QStringLiteral("fechamento de caixa");
    case SaleEvent::NumberVoidedByHand:
        return QStringLiteral("inutilização");
    }
    return QString();
}

Outcome ApplySaleEvent(ClientDataSet& sale, SaleEvent event, const QDateTime& now)
{
    const QString statusField = QStringLiteral("POS_STATUS");
    try {
        const QString current = sale.FieldByName(statusField)->asString().trimmed();
        // Just the first letter counts; a null or blank column becomes the null QChar.
        const QChar from = current.isEmpty() ? QChar() : current.at(0);
        const std::optional<QChar> to = NextSaleStatus(from, event);
        // Refused before anything is touched, so the record keeps its values and its dataset
        // state.
        if (!to)
            return Outcome::Refusal(statusField, QStringLiteral("Venda em situação [%1] não permite %2.")
                                                     .arg(current, SaleEventName(event)));
        if (sale.State() != DataSetState::Edit && sale.State() != DataSetState::Insert)
            sale.Edit();
        // QString(QChar()) would be a one-character string holding code 0, so "no status" has to
        // clear the field instead.
        if (to->isNull())
            sale.FieldByName(statusField)->clear();
        else
            sale.FieldByName(statusField)->setAsString(QString(*to));
        if (event == SaleEvent::DocumentRefused || event == SaleEvent::LastSaleCancelled)
            sale.FieldByName(QStringLiteral("POS_EXPORTED"))->setAsString(QString(QChar(SaleFlags::No)));
        if (event == SaleEvent::LastSaleCancelled) {
            sale.FieldByName(QStringLiteral("POS_CANCEL"))->setAsString(QString(QChar(SaleFlags::Yes)));
            // MM is the month and mm the minutes; without an AM/PM mark hh runs from 00 to 23.
            sale.FieldByName(QStringLiteral("POS_DATEHRCANCEL"))
                ->setAsString(now.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")));
        }
        return Outcome::Success();
    } catch (const std::exception& e) {
        return Outcome::Failure(QStringLiteral("Erro ao alterar a situação da venda"), QString::fromUtf8(e.what()),
                                statusField);
    }
}

bool CountsAsUnclosedDay(QChar status)
{
    return is(status, SaleStatus::Completed);
}

bool CountsInTakings(QChar status)
{
    return is(status, SaleStatus::Completed) || is(status, SaleStatus::Closed);
}

bool CountsAsOffLine(QChar status)
{
    // A sale without a status passes too, as just 'D' is shut out.
    return !is(status, SaleStatus::Failed);
}

bool CanCancelLastSale(QChar status)
{
    // Wider than the transition table: an open sale passes here, yet NextSaleStatus refuses
    // LastSaleCancelled for it.
    return !is(status, SaleStatus::Inactive);
}

bool ItemIsCancellable(double unitPrice, const QString& cancelFlag)
{
    // The price test drops reversal rows, which carry a negative price, and items at zero. An
    // empty flag counts as not cancelled.
    return unitPrice > 0 && cancelFlag.trimmed() != QLatin1String("S");
}

std::optional<QChar> NextCashDayStatus(QChar from, CashDayEvent event)
{
    using namespace CashDayStatus;
    const bool none = from.isNull() || from.isSpace();
    switch (event) {
    case CashDayEvent::Withdrawal:
        if (is(from, Closed))
            return std::nullopt;
        // A reopened day stays 'O' after a withdrawal, whereas a supply turns it into 'S'.
        return none ? QChar(Booked) : from;
    case CashDayEvent::Supply:
        if (is(from, Closed))
            return std::nullopt;
        return QChar(Booked);
    case CashDayEvent::Closing:
        return QChar(Closed);
    // A day without a row gives back the null QChar inside the optional: allowed, with no status
    // to write.
    case CashDayEvent::NewSale:
        return is(from, Closed) ? QChar(Reopened) : from;
    }
    return std::nullopt;
}
