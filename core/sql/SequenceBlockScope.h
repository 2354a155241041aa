#pragma once
// Keys in blocks for a bulk load: while a scope lives, NextSequence on its connection
// (on this thread) hands out keys from blocks drawn with NextSequenceBlock, one short
// transaction per block instead of one per key. A name's blocks grow from 1 key,
// doubling up to `blockSize`, so a short run leaves few keys unused. Keys of
// a block left unused when the scope ends are skipped: the counters only rise, so a
// gap is harmless and no key is ever handed out twice. Scopes nest (the innermost of
// a connection answers). Not copyable; lives on the stack of the thread that draws.

#include <QHash>
#include <QString>

class DbConnection;

class SequenceBlockScope final
{
public:
    SequenceBlockScope(DbConnection& connection, int blockSize);
    ~SequenceBlockScope();
    SequenceBlockScope(const SequenceBlockScope&) = delete;
    SequenceBlockScope& operator=(const SequenceBlockScope&) = delete;

    // The next key of `name`; 0 and `ok` false when a block could not be drawn (the
    // day log tells, as for NextSequence).
    int next(const QString& name, bool* ok);

    // The innermost scope of `connection` on this thread, or null.
    static SequenceBlockScope* active(const DbConnection& connection);

private:
    struct Block {
        int next = 0;
        int last = -1;
        int size = 0; // of the last block drawn
    };

    DbConnection& m_connection;
    int m_blockSize;
    QHash<QString, Block> m_blocks;
    SequenceBlockScope* m_outer;
};
