/*
 * Serves keys from per-name blocks in memory and draws a new block when one runs out. Live scopes
 * form a per-thread chain that active() walks from the innermost outwards.
 */
#include "core/sql/SequenceBlockScope.h"

#include "core/sql/Sequences.h"
#include "platform/db/DbConnection.h"

#include <algorithm>

namespace {

thread_local SequenceBlockScope* t_innermost = nullptr;

} // namespace

SequenceBlockScope::SequenceBlockScope(DbConnection& connection, int blockSize)
    : m_connection(connection)
    , m_blockSize(std::max(1, blockSize))
    , m_outer(t_innermost)
{
    t_innermost = this;
}

SequenceBlockScope::~SequenceBlockScope()
{
    // Scopes must end in reverse order of creation, or the chain would point at a dead one.
    t_innermost = m_outer;
}

int SequenceBlockScope::next(const QString& name, bool* ok)
{
    Block& b = m_blocks[name];
    if (b.next > b.last) {
        bool drawn = false;
        // With a limit of 10 the sizes run 1, 2, 4, 8, 10.
        const int size = std::clamp(b.size * 2, 1, m_blockSize);
        const int first = NextSequenceBlock(m_connection, name, size, &drawn);
        if (!drawn) {
            // Forgetting the name makes the next call draw again, from size 1.
            m_blocks.remove(name);
            if (ok)
                *ok = false;
            return 0;
        }
        b.next = first;
        b.last = first + size - 1;
        b.size = size;
    }
    if (ok)
        *ok = true;
    return b.next++;
}

SequenceBlockScope* SequenceBlockScope::active(const DbConnection& connection)
{
    for (SequenceBlockScope* s = t_innermost; s; s = s->m_outer)
        if (s->m_connection.impl() == connection.impl())
            return s;
    return nullptr;
}
