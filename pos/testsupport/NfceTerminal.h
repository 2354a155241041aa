#pragma once
// This machine's terminal of the counter's test shop as an NFC-e terminal of a
// simulated authority, and sales emitted on it the way the counter emits them.

#include "platform/db/DbConnection.h"

#include <QString>

class SimTestBed;

namespace postest {

// The authority's CA in the program's settings, the company's certificate and the
// terminal's NFC-e settings (CSC, series 1, normal mode).
void UseNfceTerminal(DbConnection& db, SimTestBed& bed);

// Sale `posId` of this terminal (one bag of rice, 25,90 in cash) emitted as an NFC-e:
// authorised, or signed off line with the terminal back in normal mode afterwards.
// Empty when it ended so, else what happened.
QString EmitTestNfce(DbConnection& db, int posId, bool offLine);

} // namespace postest
