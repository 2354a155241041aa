#pragma once
// The Sintegra run of the tax-file screen, without the window: the checks in order,
// the switches that depend on others, the thirteen record sections in order and the
// file "Sintegra_" + the server's date ("ddmmyyyy") + ".txt" in the folder `Sintegra`
// under the given folder, whose earlier ".txt" files are deleted first. The file is
// written whole or not at all; records that could not be laid out are named in the
// outcome's message and in the day log.

#include "core/base/Outcome.h"
#include "taxfiles/SintegraInvoiceRecords.h"

#include <QString>

class DbConnection;

// The screen's record switches, in the order of its list.
struct SintegraSwitches {
    enum Index { R50, R51, R53, R54, R60MA, R60D, R60I, R60R, R70, R74, Count };
    bool on[Count] = {true, true, true, true, true, true, true, true, true, true};

    // 51, 53 and 54 need 50; 60D, 60I and 60R need 60M/A. Changes the switches, so
    // the screen shows what runs.
    void applyDependencies();
};

struct SintegraRequest {
    SintegraRun run;
    bool purchases = true; // "Entrada"
    bool sales = true;     // "Saída"
    SintegraSwitches switches;
};

// Refusals name their field: INVENTORY_START, COMPANY, START_DATE or RESPONSIBLE.
// Done carries the written file's path.
OutcomeWith<QString> WriteSintegraFile(DbConnection& connection, SintegraRequest& request, const QString& baseFolder);
