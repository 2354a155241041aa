/*
 * Turns Firebird's raw buffers and status vectors into the Qt values and DbError objects used by
 * the data layer. describe() reads a message's metadata into column descriptions and decoding
 * slots, and decode() later applies one slot to a fetched row, going through readBlob(), scaled()
 * or fixedText() where the stored form differs from the wanted one. Slots hold offsets into the
 * message they were described from, so slots and row buffer must come from the same metadata.
 * Objects with server handles enter themselves in the connection's list of children and leave it
 * when destroyed.
 */
#include "platform/db/FbDetail.h"

#include "platform/base/Money.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cstring>
#include <limits>

using namespace Firebird;

namespace fbd {

IMaster* master()
{
    // A function-local static is initialised on first use, once, even when several threads arrive
    // together.
    static IMaster* m = fb_get_master_interface();
    return m;
}

IUtil* util()
{
    static IUtil* u = master()->getUtilInterface();
    return u;
}

// Walks the status vector, a run of tagged entries closed by isc_arg_end, and collects the error
// codes in their order. The entries between them are arguments of the code before; they are
// skipped because formatStatus() works them into the text.
DbError errorFrom(const IStatus* status, const QString& sql)
{
    std::vector<std::int64_t> codes;
    std::int64_t concurrent = 0;
    const intptr_t* v = const_cast<IStatus*>(status)->getErrors();
    for (const intptr_t* p = v; p && *p != isc_arg_end;) {
        switch (*p) {
        case isc_arg_gds:
            codes.push_back(std::int64_t(p[1]));
            // The argument after this code is the number of the transaction in the way, sent
            // either as a number or as text. waiting() passes it on to transactionActive(); it
            // stays 0 when neither form follows.
            if (p[1] == isc_concurrent_transaction) {
                if (p[2] == isc_arg_number)
                    concurrent = std::int64_t(p[3]);
                else if (p[2] == isc_arg_string || p[2] == isc_arg_interpreted)
                    concurrent = QByteArray(reinterpret_cast<const char*>(p[3])).toLongLong();
            }
            p += 2;
            break;
        // A counted string takes three entries (tag, length, pointer); a step of two would take
        // the pointer for a tag.
        case isc_arg_cstring:
            p += 3;
            break;
        default:
            p += 2;
            break;
        }
    }
    char text[4096];
    util()->formatStatus(text, sizeof text, const_cast<IStatus*>(status));
    QString message = QString::fromUtf8(text).trimmed();
    const int sqlCode = v ? int(isc_sqlcode(v)) : 0;
    char state[FB_SQLSTATE_SIZE] = {};
    if (v)
        fb_sqlstate(state, v);
    DbError e(message, sql, std::move(codes), sqlCode, QString::fromLatin1(state));
    e.setConcurrentTransaction(concurrent);
    return e;
}

// Looks the number up in the monitoring tables from a transaction of its own, started anew for
// each call because those tables keep one snapshot for a transaction's whole life. A step that
// fails before the fetch gives false, so false means "not seen", not "surely ended".
bool transactionActive(DbConnection::Impl& c, std::int64_t number)
{
    if (!c.att || number <= 0)
        return false;
    // Asked on a separate status so the caller's error stays as it is.
    IStatus* raw = master()->getStatus();
    ThrowStatusWrapper st(raw);
    ITransaction* tra = nullptr;
    IResultSet* rs = nullptr;
    bool found = false;
    try {
        // Read-only and no-wait, so the probe itself cannot get stuck on a lock.
        const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_nowait};
        tra = c.att->startTransaction(&st, sizeof tpb, tpb);
        const QByteArray sql = "SELECT 1 FROM MON$TRANSACTIONS WHERE MON$TRANSACTION_ID = " + QByteArray::number(qlonglong(number));
        rs = c.att->openCursor(&st, tra, 0, sql.constData(), 3, nullptr, nullptr, nullptr, nullptr, 0);
        IMessageMetadata* meta = rs->getMetadata(&st);
        std::vector<unsigned char> buf(meta->getMessageLength(&st));
        meta->release();
        found = rs->fetchNext(&st, buf.data()) == IStatus::RESULT_OK;
        rs->close(&st);
        // A successful close() or commit() also gives up the interface. Clearing the pointer at
        // once keeps the handler below from releasing it a second time.
        rs = nullptr;
        tra->commit(&st);
        tra = nullptr;
    } catch (const FbException&) {
        if (rs)
            rs->release();
        if (tra)
            tra->release();
    }
    raw->dispose();
    return found;
}

DbError errorFrom(const FbException& e, const QString& sql)
{
    return errorFrom(e.getStatus(), sql);
}

namespace {

// Widest character of a set, by Firebird's character set id. describe() divides byte lengths by
// it, so a multi-byte set left to the default would have its length reported in bytes.
int bytesPerChar(unsigned charSet)
{
    switch (charSet) {
    case 4: return 4;   // UTF8
    case 3: return 3;   // UNICODE_FSS
    default: return 1;  // NONE, OCTETS, ASCII and the one-byte sets
    }
}

constexpr unsigned OctetsCharSet = 1;

} // namespace

// Fills both lists in step, so columns[i] and outs[i] belong to the same field. Null metadata
// leaves both empty.
void describe(ThrowStatusWrapper* st, IMessageMetadata* meta, QList<DbColumn>* columns, std::vector<OutSlot>* outs)
{
    const unsigned count = meta ? meta->getCount(st) : 0;
    columns->clear();
    outs->clear();
    columns->reserve(count);
    outs->reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        DbColumn c;
        OutSlot s;
        c.name = QString::fromUtf8(meta->getAlias(st, i));
        c.field = QString::fromUtf8(meta->getField(st, i));
        c.relation = QString::fromUtf8(meta->getRelation(st, i));
        const unsigned type = meta->getType(st, i);
        const int scale = meta->getScale(st, i);
        c.subType = meta->getSubType(st, i);
        c.size = int(meta->getLength(st, i));
        c.length = c.size;
        c.charSet = int(meta->getCharSet(st, i));
        c.nullable = meta->isNullable(st, i);
        s.offset = meta->getOffset(st, i);
        s.nullOffset = meta->getNullOffset(st, i);
        s.length = unsigned(c.size);
        // Firebird gives the scale as a power of ten: NUMERIC(18,4) arrives as -4 and becomes 4
        // decimals.
        s.decimals = -scale;
        if (scale < 0)
            c.scale = -scale;
        const bool octets = unsigned(c.charSet) == OctetsCharSet;
        switch (type) {
        case SQL_SHORT:
            // The storage type does not tell a whole number from a NUMERIC. NUMERIC(4,2) arrives
            // as SQL_SHORT too, and its negative scale is what sends it to Money.
            c.type = scale < 0 ? DbType::Decimal : DbType::SmallInt;
            s.decode = scale < 0 ? Decode::ScaledShort : Decode::Short;
            break;
        case SQL_LONG:
            c.type = scale < 0 ? DbType::Decimal : DbType::Integer;
            s.decode = scale < 0 ? Decode::ScaledLong : Decode::Long;
            break;
        case SQL_INT64:
            c.type = scale < 0 ? DbType::Decimal : DbType::BigInt;
            s.decode = scale < 0 ? Decode::ScaledInt64 : Decode::Int64;
            break;
        case SQL_FLOAT:
            c.type = DbType::Float;
            s.decode = Decode::Float;
            break;
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            c.type = DbType::Double;
            s.decode = Decode::Double;
            break;
        case SQL_TEXT:
            c.type = DbType::Char;
            // A UTF8 CHAR(6) has a slot of 24 bytes; 24 / 4 gives the 6 characters fixedText()
            // keeps.
            c.length = c.size / bytesPerChar(unsigned(c.charSet));
            s.charLength = c.length;
            s.decode = octets ? Decode::TextOctets : Decode::Text;
            break;
        case SQL_VARYING:
            c.type = DbType::VarChar;
            c.length = c.size / bytesPerChar(unsigned(c.charSet));
            // charLength stays 0, since a VARCHAR carries its real length in front of the text.
            s.decode = octets ? Decode::VaryingOctets : Decode::Varying;
            break;
        case SQL_BLOB:
            c.type = c.subType == 1 ? DbType::TextBlob : DbType::Blob;
            s.decode = c.subType == 1 ? Decode::TextBlob : Decode::Blob;
            break;
        case SQL_TYPE_DATE:
            c.type = DbType::Date;
            s.decode = Decode::Date;
            break;
        case SQL_TYPE_TIME:
            c.type = DbType::Time;
            s.decode = Decode::Time;
            break;
        case SQL_TIMESTAMP:
            c.type = DbType::Timestamp;
            s.decode = Decode::Timestamp;
            break;
        case SQL_BOOLEAN:
            c.type = DbType::Boolean;
            s.decode = Decode::Boolean;
            break;
        case SQL_NULL:
            s.decode = Decode::Null;
            break;
        default:
            // Describing such a column succeeds; decode() throws once a value that is not null is
            // read from it.
            s.decode = Decode::Unsupported;
            break;
        }
        columns->append(std::move(c));
        outs->push_back(s);
    }
}

// The list holds a plain pointer to this object, while conn keeps the connection's Impl, and so
// the list, alive for as long as the object exists.
ConnChild::ConnChild(std::shared_ptr<DbConnection::Impl> c)
    : conn(std::move(c))
{
    conn->children.push_back(this);
}

// Finding no entry is accepted and changes nothing. The member conn is destroyed after this body,
// so the list still exists during the search.
ConnChild::~ConnChild()
{
    auto& v = conn->children;
    for (auto it = v.begin(); it != v.end(); ++it) {
        if (*it == this) {
            v.erase(it);
            break;
        }
    }
}

// Errors leave here as Firebird exceptions, not as DbError; guarded() does that conversion for its
// callers.
QByteArray readBlob(DbConnection::Impl& c, ITransaction* tra, const unsigned char* blobId)
{
    ISC_QUAD id;
    std::memcpy(&id, blobId, sizeof id);
    IBlob* blob = c.att->openBlob(&c.st, tra, &id, 0, nullptr);
    QByteArray data;
    try {
        // The total length lets the buffer be sized once.
        const unsigned char items[] = {isc_info_blob_total_length};
        unsigned char info[32] = {};
        blob->getInfo(&c.st, sizeof items, items, sizeof info, info);
        // The reply is a tag byte, a two-byte length and then the value, hence the offsets 1 and
        // 3. Without a usable total just the reservation is skipped; the loop below does not
        // depend on it.
        if (info[0] == isc_info_blob_total_length) {
            const int len = int(isc_vax_integer(reinterpret_cast<const char*>(info + 1), 2));
            const qint64 total = isc_portable_integer(info + 3, short(len));
            if (total > 0 && total < std::numeric_limits<int>::max())
                data.reserve(qsizetype(total));
        }
        char chunk[32768];
        for (;;) {
            unsigned got = 0;
            const int r = blob->getSegment(&c.st, sizeof chunk, chunk, &got);
            // RESULT_SEGMENT means the segment was longer than the chunk and its rest comes with
            // the next call, so both results carry data.
            if (r != IStatus::RESULT_OK && r != IStatus::RESULT_SEGMENT)
                break;
            data.append(chunk, got);
        }
        blob->close(&c.st);
    } catch (...) {
        // A successful close() frees the blob; after an exception the handle still has to be
        // released.
        blob->release();
        throw;
    }
    return data;
}

namespace {

// Copies the bytes instead of casting the pointer, because a position in the message need not be
// aligned for T.
template <typename T>
T load(const unsigned char* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

constexpr qint64 JulianDayOfFirebirdZero = 2400001;  // 17 Nov 1858, day 0 of ISC_DATE

// Brings a stored integer to Money's scale. With fewer decimals than Money::Scale the number has
// to grow, so it is compared with the limits divided by the factor, which cannot overflow itself.
// If Money::Scale is 4, a value with 2 decimals has factor 100, and a raw value above
// 92233720368547758 throws.
Money scaled(std::int64_t v, int decimals)
{
    if (decimals < Money::Scale) {
        std::int64_t factor = 1;
        for (int i = decimals; i < Money::Scale; ++i)
            factor *= 10;
        if (v > std::numeric_limits<std::int64_t>::max() / factor || v < std::numeric_limits<std::int64_t>::min() / factor)
            throw DbError::usage(QStringLiteral("numeric value %1 with %2 decimals is out of the money range").arg(v).arg(decimals));
    }
    return Money::fromScaled(v, decimals);
}

// "ção" in a UTF8 CHAR(6) fills 24 bytes: 5 of text and 19 blanks. That makes 22 characters, of
// which 16 blanks are dropped, leaving "ção" and 3 blanks.
QString fixedText(const unsigned char* p, unsigned length, int charLength)
{
    QString s = QString::fromUtf8(reinterpret_cast<const char*>(p), qsizetype(length));
    // A multi-byte CHAR(n) slot is wider than n characters; the blanks past n are
    // slot filling, not the column's padding.
    if (s.size() > charLength) {
        qsizetype points = s.size();
        // size() counts UTF-16 units. A character that needs two of them is counted once by
        // leaving out its low surrogate.
        for (QChar ch : s)
            if (ch.isLowSurrogate())
                --points;
        qsizetype end = s.size();
        // Stops at the first character that is not a blank, so text is not cut even if it is
        // longer than charLength.
        while (points > charLength && end > 0 && s[end - 1] == u' ') {
            --end;
            --points;
        }
        s.truncate(end);
    }
    return s;
}

} // namespace

QVariant decode(const OutSlot& s, const unsigned char* row, DbConnection::Impl& c, ITransaction* tra)
{
    // The null flag comes before the type, so a null gives an invalid QVariant even in an
    // unsupported column.
    if (load<short>(row + s.nullOffset) != 0)
        return QVariant();
    const unsigned char* p = row + s.offset;
    switch (s.decode) {
    case Decode::Null:
        return QVariant();
    case Decode::Short:
        return QVariant(int(load<std::int16_t>(p)));
    case Decode::Long:
        return QVariant(int(load<std::int32_t>(p)));
    case Decode::Int64:
        return QVariant(qlonglong(load<std::int64_t>(p)));
    case Decode::ScaledShort:
        return QVariant::fromValue(scaled(load<std::int16_t>(p), s.decimals));
    case Decode::ScaledLong:
        return QVariant::fromValue(scaled(load<std::int32_t>(p), s.decimals));
    case Decode::ScaledInt64:
        return QVariant::fromValue(scaled(load<std::int64_t>(p), s.decimals));
    case Decode::Float:
        // Widened to double, so FLOAT and DOUBLE PRECISION columns yield the same QVariant type.
        return QVariant(double(load<float>(p)));
    case Decode::Double:
        return QVariant(load<double>(p));
    case Decode::Text:
        return QVariant(fixedText(p, s.length, s.charLength));
    case Decode::TextOctets:
        return QVariant(QByteArray(reinterpret_cast<const char*>(p), qsizetype(s.length)));
    case Decode::Varying: {
        // The text starts after a two-byte length, which counts bytes and not characters.
        const auto len = load<std::uint16_t>(p);
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(p + 2), len));
    }
    case Decode::VaryingOctets: {
        const auto len = load<std::uint16_t>(p);
        return QVariant(QByteArray(reinterpret_cast<const char*>(p + 2), len));
    }
    case Decode::TextBlob:
        return QVariant(QString::fromUtf8(readBlob(c, tra, p)));
    case Decode::Blob:
        return QVariant(readBlob(c, tra, p));
    case Decode::Date:
        return QVariant(QDate::fromJulianDay(load<ISC_DATE>(p) + JulianDayOfFirebirdZero));
    case Decode::Time:
        // ISC_TIME counts ten-thousandths of a second: 23:59:59.999 is stored as 863999990, and
        // dividing by 10 gives 86399999 ms. A finer fraction is cut off.
        return QVariant(QTime::fromMSecsSinceStartOfDay(int(load<ISC_TIME>(p) / 10)));
    case Decode::Timestamp: {
        const auto ts = load<ISC_TIMESTAMP>(p);
        // With no time zone given, Qt takes the date and time as local time.
        return QVariant(QDateTime(QDate::fromJulianDay(ts.timestamp_date + JulianDayOfFirebirdZero),
                                  QTime::fromMSecsSinceStartOfDay(int(ts.timestamp_time / 10))));
    }
    case Decode::Boolean:
        return QVariant(*p != 0);
    case Decode::Unsupported:
        break;
    }
    throw DbError::usage(QStringLiteral("column type not supported by the data layer"));
}

} // namespace fbd

// Members are initialised in the order of their declaration, which puts status before st and
// quietStatus before quiet; a wrapper must not be built on a pointer that is not yet set.
DbConnection::Impl::Impl()
    : status(fbd::master()->getStatus())
    , st(status)
    , quietStatus(fbd::master()->getStatus())
    , quiet(quietStatus)
{
}

DbConnection::Impl::~Impl()
{
    // Comes before the two dispose() calls because st and quiet still refer to those statuses.
    closeAll();
    status->dispose();
    quietStatus->dispose();
}
