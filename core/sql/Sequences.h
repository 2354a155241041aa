#pragma once
// Keys and document numbers drawn from the shared counters: SEQUENCES rows (one per
// key name), a terminal's POSXSETTIGNS.PST_SEQUENCE and a company model's
// TEMPLATENF.TNF_SEQNFE. The back office, every point of sale and the stored
// procedures draw from the same rows, so each draw is one short transaction of its
// own that raises the counter and reads it back while holding the row: no two callers
// ever get the same value. A draw that meets another caller's draw on the row retries
// in a fresh transaction.
// UI thread only per connection; separate connections may draw at the same time.

#include "platform/db/DbConnection.h"

#include <QList>
#include <QString>

// The next value of the key `name` (compared exactly): a missing active row is
// created (seeded above the largest key of its table for POS_ID, IPT_ID, PSL_ID and
// PTC_ID, else 1), a row holding 0 or NULL gives 1. When several active rows share
// the name they all move to one value above the largest, as SP_SEQUENCES moves them.
//
// Failure (lost connection, a lock held past the time-out, a missing table): the day
// log gets "Erro - <error>" and "Erro na Atualização da SEQUENCES <statement>", and
// the result is 0, which is never a drawn key. Callers that must not go on without
// a key use the second form and test `ok`.
int NextSequence(DbConnection& connection, const QString& name);
int NextSequence(DbConnection& connection, const QString& name, bool* ok);
// Draws `count` consecutive keys in one draw and returns the first (a posting that
// needs a key per row draws once); 0 and `ok` false as above, also for a count below 1.
int NextSequenceBlock(DbConnection& connection, const QString& name, int count, bool* ok);
// One block per name, all drawn in one short transaction (a document that needs keys
// of several tables draws once); each block's `first` is set. On failure every
// `first` is 0 and `ok` false, with the day-log lines above.
struct SequenceBlock {
    QString name;
    int count = 1;
    int first = 0;
};
void NextSequenceBlocks(DbConnection& connection, QList<SequenceBlock>& blocks, bool* ok);

// Raises the PST_SEQUENCE of the terminal whose PST_KEYHARDDISK is `terminalKey` and
// returns it with PST_SERIE (NULL as 0). False, with number and series untouched,
// when no terminal has that key or its sequence is not above 0. Throws DbError when a
// statement fails.
bool NextPosSequence(DbConnection& connection, const QString& terminalKey, int& number, int& series);

// With `number` empty, raises TNF_SEQNFE (NULL counting as 0) of the model `modelId`
// of company `companyId`; with a number given, stores it as TNF_SEQNFE. Then returns
// TNF_SEQNFE and TNF_SERIE of the row as texts (empty when there is no such row).
// Throws DbError when a statement fails (a number that is not one, for instance).
void NextNfeNumber(DbConnection& connection, int companyId, int modelId, QString& number, QString& series);
