#pragma once
// One entry of an open zip archive as a sequential read-only device, so that an
// XML reader pulls it through inflate a block at a time. It stops with a failure
// when the entry's data is damaged or when more than `byteLimit` bytes come out.
// Owns the libzip file handle, not the archive, which must outlive it. Not
// thread-safe; never throws.

#include <QIODevice>

struct zip;
struct zip_file;

class ZipEntryDevice final : public QIODevice
{
public:
    enum class Failure { None, Damaged, TooLarge };

    // Opens the entry `index` of `archive`; isOpen() tells whether that worked,
    // errorString() why not.
    ZipEntryDevice(zip* archive, qint64 index, qint64 byteLimit);
    ~ZipEntryDevice() override;

    bool isSequential() const override { return true; }
    // The entry's uncompressed size as its header gives it (0 when unknown).
    qint64 declaredSize() const { return m_declaredSize; }
    qint64 bytesDelivered() const { return m_delivered; }
    Failure failure() const { return m_failure; }
    // libzip's error code of a Damaged failure (ZIP_ER_*).
    int zipError() const { return m_zipError; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    zip_file* m_file = nullptr;
    qint64 m_declaredSize = 0;
    qint64 m_delivered = 0;
    qint64 m_byteLimit;
    Failure m_failure = Failure::None;
    int m_zipError = 0;
};
