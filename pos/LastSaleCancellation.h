#pragma once
// The cancellation of this terminal's last sale of the day (F4 on the idle screen),
// after the operator's authorisation: the last sale and its question, then the
// document cancelled on the terminal's device (the fiscal printer's last coupon, or
// the SAT unit's cancel-last judged by its answer 07000, or the NFC-e's cancellation
// event registered by the authority with 135 or 155), the sale recorded 'I' with its
// cancellation XML, and only then the back-office order handed back (ODS_EXPORTED
// 'N') with its hand-over file in "Cancelado", so that an order is never sold again
// while its first sale stands. The finance and sequence procedures run after the
// device step. The cancellation is printed on the receipt printer (the SAT
// cancellation extract, or the NFC-e event's receipt), with the cut and, when the
// terminal opens it, the drawer; an NFC-e terminal that keeps its files saves the
// cancelled note in COP_PATHXML as key + ".XML".
//
//     OutcomeWith<LastSale> last = FindLastSale(ecf.Connection(), ecf.TerminalId(), QDate::currentDate());
//     if (last.ok() && cashierSaysYes(LastSaleQuestion(last.value, ecf.TerminalKind())))
//         ShowOutcome(owner, CancelLastSale(ecf, last.value));
//
// Borrows the data module. QtCore; UI thread.

#include "core/base/Outcome.h"

#include <QByteArray>
#include <QChar>
#include <QDate>
#include <QString>

#include <functional>

class DbConnection;
class TDmBasicEcf;
struct CfeExtract;

struct LastSale {
    int posId = 0;
    int number = 0;
    QChar status;
    int orderId = 0; // ODS_ID; 0 without an order
};

// The terminal's highest sale of `today` with a number that is neither cancelled
// ('I') nor a failed recording ('D'). NotFound "Última venda já cancelada ou caixa
// Fechado!" when there is none.
OutcomeWith<LastSale> FindLastSale(DbConnection& db, int terminalId, const QDate& today);

// "Deseja Cancelar a Última Venda: " and eight digits: the document number on SAT
// and NFC-e terminals, the sale's id on the others.
QString LastSaleQuestion(const LastSale& sale, QChar terminalKind);

struct LastSaleCancellationHooks {
    // The SAT cancellation's extract as a report form on the screen, for a terminal
    // without a receipt printer (PST_SATMODELPRINT 0 or less); Failed with the reason
    // (logged, the sale stays cancelled).
    std::function<Outcome(const CfeExtract& extract)> previewSatCancellation;
};

// Cancels `sale` (found by FindLastSale and confirmed). Done "Venda Cancelada com
// Sucesso!!!"; Refused "Cancelamento não permitido, última venda já cancelada!" when
// the fiscal printer refuses; NotFound "Venda [N ] não localizda !"; Failed "Venda
// não cancelada! " with the device's reason, or "Erro ao gravar Cancelamento de
// Venda! " when the recording fails. The sale and the order stay as they were
// unless the document was cancelled.
Outcome CancelLastSale(TDmBasicEcf& ecf, const LastSale& sale, const LastSaleCancellationHooks& hooks = {},
                       const QDateTime& now = QDateTime::currentDateTime());
