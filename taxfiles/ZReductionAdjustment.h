#pragma once
// The adjustment of one Z reduction over the registrations' cdsReadAdZ and its rate
// rows: load the active reduction of a day and terminal, add a missing one, edit,
// type the rate totals, save after the checks of ZReductionChecks, or inactivate it
// (nothing is deleted: the reduction and its rate rows get status 'I'). A new or
// changed reduction is stored with the company of its own terminal, and its export
// flags go back to 'N'. The rate rows of a new reduction come from the terminal's own
// earlier reductions (from all reductions when it has none). UI thread.

#include "core/base/Outcome.h"
#include "platform/base/Money.h"

#include <QDate>
#include <QString>

class DbConnection;
class TDmBasic;

class ZReductionAdjustment
{
public:
    // The printer a new reduction is for, as the map row shows it.
    struct Printer {
        int terminal = 0;
        QString ecfNumber;
        QString serial;
        QString serialMfd;
        QString storeNumber;
    };

    ZReductionAdjustment(DbConnection& connection, TDmBasic& basic);

    // The active reduction of that day and terminal (none loaded is no error).
    Outcome Load(const QDate& day, int terminal);
    // A new reduction with its printer and its rate rows at 0, in insert mode.
    Outcome New(const Printer& printer);
    // The loaded reduction in edit mode, its status normalised, with rate rows when
    // it had none.
    Outcome Edit();
    // The total of the current rate row.
    Outcome SetRateTotal(Money total);
    // Checks, then stores the reduction and its rate rows; `ecfDate` is the printer's
    // date as typed (dd/mm/yyyy).
    Outcome Save(const QString& ecfDate);
    // Asks first (Confirm), then inactivates the loaded reduction.
    Outcome Inactivate(bool confirmed = false);
    void Cancel();

private:
    Outcome addRateTemplate(int terminal);
    Outcome apply(const QString& what);

    DbConnection& m_connection;
    TDmBasic& m_basic;
};
