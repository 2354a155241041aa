#pragma once
// The remittance number of each bank account, kept in the database (BANK.BAN_REMITTANCE)
// so that every run gets a new one whatever the machine, and the saving of a run's
// remittance file under a name of its own. QtCore; no throws.

#include "core/bank/Remittance.h"

class DbConnection;

// Raises the bank account's remittance number and answers it, committed at once: a
// number is never given twice, even when the file is then not written.
OutcomeWith<int> NextRemittanceNumber(DbConnection& db, int bankAccountId);

// Numbers the run, builds its file and writes it in `folder` (made when missing);
// the file's path. Nothing is written when the run is refused or the name is taken.
OutcomeWith<QString> SaveRemittance(DbConnection& db, int bankAccountId, const QString& folder, RemittanceRun run);
