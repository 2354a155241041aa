/*
 * Feeds one archive entry to a reader on demand. The constructor opens the entry and then the base
 * device; readData turns each pull into one zip_fread and counts what comes out. The first failure
 * is kept and ends later reads.
 */
#include "platform/spreadsheet/ZipEntryDevice.h"

#include <zip.h>


ZipEntryDevice::ZipEntryDevice(zip* archive, qint64 index, qint64 byteLimit) : m_byteLimit(byteLimit)
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, zip_uint64_t(index), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
        m_declaredSize = qint64(st.size);
    m_file = zip_fopen_index(archive, zip_uint64_t(index), 0);
    if (!m_file) {
        m_failure = Failure::Damaged;
        m_zipError = zip_error_code_zip(zip_get_error(archive));
        setErrorString(QString::fromUtf8(zip_strerror(archive)));
        return;
    }
    QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

ZipEntryDevice::~ZipEntryDevice()
{
    if (m_file)
        zip_fclose(m_file);
}

qint64 ZipEntryDevice::readData(char* data, qint64 maxSize)
{
    if (m_failure != Failure::None)
        return -1;
    const zip_int64_t n = zip_fread(m_file, data, zip_uint64_t(maxSize));
    if (n < 0) {
        m_failure = Failure::Damaged;
        m_zipError = zip_error_code_zip(zip_file_get_error(m_file));
        setErrorString(QString::fromUtf8(zip_file_strerror(m_file)));
        return -1;
    }
    m_delivered += n;
    // The check follows the read, so a block that crosses the limit is withheld whole, while
    // exactly byteLimit bytes still pass.
    if (m_delivered > m_byteLimit) {
        m_failure = Failure::TooLarge;
        return -1;
    }
    return n;
}
