/*
 * Keeps the captured bytes and write counts per name in one process-wide store, whose mutex each
 * function holds while it works.
 */
#include "platform/devices/PrinterCapture.h"

#include <QHash>
#include <QMutex>

namespace {

struct Store {
    QMutex mutex;
    QHash<QString, QByteArray> bytes;
    QHash<QString, int> writes;
};

Store& store()
{
    // Built on first use, so no caller can find it unconstructed.
    static Store s;
    return s;
}

} // namespace

void PrinterCapture::append(const QString& name, const QByteArray& bytes)
{
    Store& s = store();
    QMutexLocker lock(&s.mutex);
    s.bytes[name].append(bytes);
    ++s.writes[name];
}

QByteArray PrinterCapture::bytes(const QString& name)
{
    Store& s = store();
    QMutexLocker lock(&s.mutex);
    // An unknown name gives an empty array and adds no entry.
    return s.bytes.value(name);
}

QByteArray PrinterCapture::take(const QString& name)
{
    Store& s = store();
    QMutexLocker lock(&s.mutex);
    // The count restarts together with the bytes.
    s.writes.remove(name);
    return s.bytes.take(name);
}

int PrinterCapture::writeCount(const QString& name)
{
    Store& s = store();
    QMutexLocker lock(&s.mutex);
    return s.writes.value(name);
}

void PrinterCapture::clear()
{
    Store& s = store();
    QMutexLocker lock(&s.mutex);
    s.bytes.clear();
    s.writes.clear();
}
