#pragma once
// The keys of a purchase document's new rows: a new invoice or order and its new
// detail rows carry the placeholder 99999 (or no key) until the save draws every key
// it needs at once and hands them out here. UI thread; dataset calls throw
// DataSetError.

#include <QString>
#include <QVariant>

#include <initializer_list>

class ClientDataSet;
class DbConnection;

// The key a new purchase document or detail row carries until it is saved.
inline constexpr int kPurchaseNewKey = 99999;

// A key still to be drawn: the placeholder, none or not above 0.
bool IsPlaceholderKey(const QVariant& key);
// How many rows of `rows` still wait for a key in `keyField`.
int CountPlaceholderKeys(ClientDataSet* rows, const char* keyField);
// Gives the rows still waiting their keys from `next` on (raising it).
void KeyPlaceholderRows(ClientDataSet* rows, const char* keyField, int& next);

// `count` keys of the sequence `name` that a save needs; the first lands in `*first`.
struct KeyNeed {
    const char* name;
    int count;
    int* first;
};
// Draws every block needed (a count of 0 draws nothing and leaves its first 0) in one
// transaction. False when the draw failed: `failed` names the sequence (the day log
// has the database's words) and no first is set.
bool DrawKeys(DbConnection& connection, std::initializer_list<KeyNeed> needs, QString& failed);
