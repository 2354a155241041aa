#pragma once
// The counter program as one call (RunCounter: the single instance, the data
// modules, the idle screen's start-up and the working period) and what the whole
// program shares: the program-wide quit, which every modal loop of the counter
// honours (each visible dialog is rejected at once and nothing starts a new one
// afterwards), and the commands whose routines other parts of the counter provide
// (cancelling the last sale, reprint and e-mail, the web-service test, the import of
// an order, the emission of a sale and its off-line retransmission).
// A command not provided says so in a warning. UI thread only.

#include "pos/SaleEmission.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// Ends the counter: every dialog showing is rejected, and the loops return.
void TerminateCounter();
bool CounterTerminated();
// A new run in the same process (tests).
void ResetCounterTermination();

struct CounterServices {
    // F4 on the idle screen.
    std::function<void(QWidget* owner)> cancelLastSale;
    // Ctrl+M on the idle screen.
    std::function<void(QWidget* owner)> reprintEmail;
    // Ctrl+W on the idle screen.
    std::function<void(QWidget* owner)> testWebService;
    // Ctrl+I on the sale screen: the import of a back-office order.
    std::function<void(QWidget* owner)> importSale;
    // The emission of a SAT or NFC-e sale (pos/SaleEmission.h), its boxes already
    // shown; ProvideSaleEmission() sets it. Unset, a paid sale stops at the completed
    // sale.
    std::function<SaleEmissionReport(const SaleToEmit& sale)> transmitSale;
};
CounterServices& CounterCommands();

// "<what> ainda não está disponível nesta versão."
QString NotBuiltYetText(const QString& what);

// The program block: TivraPdv's arguments (without the program's name). Returns when
// the program ends (the exit code is not used: 0).
int RunCounter(const QStringList& arguments);
