/*
 * Finds the rows that still wait for a key, draws the sequence blocks and numbers those rows.
 * Counting and numbering share IsPlaceholderKey, so a block sized by CountPlaceholderKeys fits
 * what KeyPlaceholderRows uses up.
 */
#include "purchasing/PurchaseKeys.h"

#include "core/sql/Sequences.h"
#include "platform/dataset/ClientDataSet.h"

bool IsPlaceholderKey(const QVariant& key)
{
    // A null or non-numeric key converts to 0 and so counts as a placeholder.
    const int k = key.toInt();
    return k == kPurchaseNewKey || k <= 0;
}

int CountPlaceholderKeys(ClientDataSet* rows, const char* keyField)
{
    const int key = rows->FieldByName(QString::fromLatin1(keyField))->index();
    int n = 0;
    // Reads by row index and leaves the cursor alone, while KeyPlaceholderRows moves it to the
    // end.
    for (int row = 0; row < rows->VisibleRowCount(); ++row)
        n += IsPlaceholderKey(rows->ValueAt(row, key)) ? 1 : 0;
    return n;
}

void KeyPlaceholderRows(ClientDataSet* rows, const char* keyField, int& next)
{
    const QString name = QString::fromLatin1(keyField);
    for (rows->First(); !rows->Eof(); rows->Next()) {
        if (!IsPlaceholderKey(rows->FieldByName(name)->value()))
            continue;
        rows->Edit();
        rows->FieldByName(name)->setAsInteger(next++);
        rows->Post();
    }
}

bool DrawKeys(DbConnection& connection, std::initializer_list<KeyNeed> needs, QString& failed)
{
    QList<SequenceBlock> blocks;
    for (const KeyNeed& n : needs)
        if (n.count > 0)
            blocks.append({QString::fromLatin1(n.name), n.count});
    if (blocks.isEmpty())
        return true;
    bool ok = false;
    NextSequenceBlocks(connection, blocks, &ok);
    for (const SequenceBlock& b : blocks) {
        // All blocks are checked before any first is written.
        if (!ok || b.first <= 0) {
            failed = b.name;
            return false;
        }
    }
    // Counts 2, 0 and 3 draw two blocks, so the third need takes the block at index 1.
    qsizetype at = 0;
    for (const KeyNeed& n : needs)
        if (n.count > 0)
            *n.first = blocks.at(at++).first;
    return true;
}
