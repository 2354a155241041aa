/*
 * Turns a statement with named parameters into server calls and its rows back into QVariants.
 * Impl::prepare() must come first: it compiles the text and lays out the input and output buffers
 * that later calls reuse. Each use then checks the handles, picks a transaction (the caller's, a
 * joined one or a fresh one), lets bind() convert the values into inBuf, and sends them through
 * run(), runQuery() or openCursor(). The converters answer nullopt for a value they cannot take,
 * which bindValue() turns into a DbError naming the parameter. The buffers belong to the
 * statement, so each bind overwrites the one before.
 */
#include "platform/db/DbStatement.h"

#include "platform/base/Money.h"
#include "platform/db/FbDetail.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

using namespace Firebird;
using fbd::guarded;

namespace {

// Julian day of 17 November 1858, which Firebird dates count as day 0. iscDate() subtracts it: 1
// January 1970 is Julian day 2440588 and is stored as 40587.
constexpr qint64 JulianDayOfFirebirdZero = 2400001;
constexpr unsigned BlobChunk = 32768;

// Copies v into the message byte for byte, so p needs no alignment. The type of v decides how many
// bytes are written, so callers cast to the exact width of the column, such as std::int16_t for
// SMALLINT.
template <typename T>
void store(unsigned char* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

// Works in 128 bits so that a 64-bit value times a power up to 10^18 cannot overflow before
// fitsInt64() judges the product. A zero or negative n gives 1.
__int128 pow10(int n)
{
    __int128 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

bool fitsInt64(__int128 v)
{
    return v >= std::numeric_limits<std::int64_t>::min() && v <= std::numeric_limits<std::int64_t>::max();
}

// Gives a whole number only when nothing is lost: 12.0 becomes 12, while 12.5, the text "12.5" and
// an unsigned value above the signed 64-bit maximum give nullopt. A bool has no case of its own
// and ends in nullopt too.
std::optional<std::int64_t> integerFrom(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return v.toLongLong();
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong u = v.toULongLong();
        if (u > qulonglong(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return std::int64_t(u);
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // The limit lies just below 2^63, about 9.223e18, so the cast below cannot overflow.
        if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) >= 9.2e18)
            return std::nullopt;
        return std::int64_t(d);
    }
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        bool ok = false;
        const qlonglong x = v.toString().trimmed().toLongLong(&ok);
        return ok ? std::optional<std::int64_t>(x) : std::nullopt;
    }
    default:
        if (v.typeId() == qMetaTypeId<Money>()) {
            const Money m = v.value<Money>();
            // A remainder means the amount has a fraction, which an integer column would drop.
            if (m.units() % Money::UnitsPerOne != 0)
                return std::nullopt;
            return m.units() / Money::UnitsPerOne;
        }
        return std::nullopt;
    }
}

// The value times 10^decimals, exactly for integers, Money and decimal text.
std::optional<std::int64_t> scaledFrom(const QVariant& v, int decimals)
{
    // Set by the Money and text branches only. Doubles and integers return from within their own
    // branches, so it holds a value whenever the lines after the branches are reached.
    std::optional<Money> money;
    if (v.typeId() == qMetaTypeId<Money>()) {
        money = v.value<Money>();
    } else if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray) {
        money = Money::parse(v.toString().trimmed());
        if (!money)
            return std::nullopt;
    } else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
        // A double is multiplied first and then rounded to the nearest unit, halves away from
        // zero: 0.125 with two decimals gives 12.5 and is stored as 13.
        const double d = v.toDouble() * double(pow10(decimals));
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
            return std::nullopt;
        return std::int64_t(std::llround(d));
    } else {
        const auto i = integerFrom(v);
        if (!i)
            return std::nullopt;
        // 12 with two decimals becomes 1200. The product is formed in 128 bits and refused if it
        // does not fit in 64.
        const __int128 x = __int128(*i) * pow10(decimals);
        return fitsInt64(x) ? std::optional<std::int64_t>(std::int64_t(x)) : std::nullopt;
    }
    // A column with more decimals than Money keeps only needs zeros appended, which is exact; with
    // as many or fewer, toScaled() is asked to round half up.
    if (decimals > Money::Scale) {
        const __int128 x = __int128(money->units()) * pow10(decimals - Money::Scale);
        return fitsInt64(x) ? std::optional<std::int64_t>(std::int64_t(x)) : std::nullopt;
    }
    return money->toScaled(decimals, Rounding::HalfUp);
}

// Text is read in the C locale, so the result does not depend on the user's regional settings.
std::optional<double> doubleFrom(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return v.toDouble();
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        QString s = v.toString().trimmed();
        bool ok = false;
        double d = QLocale::c().toDouble(s, &ok);
        // Text such as "3,5" gets a second try with the comma as decimal point. Asking for one
        // comma and no dot keeps mixed forms like "1.234,5" refused instead of guessed at.
        if (!ok && s.count(u',') == 1 && !s.contains(u'.'))
            d = QLocale::c().toDouble(s.replace(u',', u'.'), &ok);
        return ok ? std::optional<double>(d) : std::nullopt;
    }
    default:
        if (v.typeId() == qMetaTypeId<Money>())
            return v.value<Money>().toDouble();
        return std::nullopt;
    }
}

// A QByteArray goes out as it is and the other types as UTF-8, so bytes must already be in the
// encoding the server expects. Doubles, bools, dates and Money have no case here and are refused.
std::optional<QByteArray> textFrom(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::QString:
        return v.toString().toUtf8();
    case QMetaType::QByteArray:
        return v.toByteArray();
    case QMetaType::QChar:
        return QString(v.toChar()).toUtf8();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return v.toString().toUtf8();
    default:
        return std::nullopt;
    }
}

// ISO text is tried first and day-first text second, so "03/04/2024" is 3 April. A QDateTime gives
// the date in its own time zone, without conversion.
std::optional<QDate> dateFrom(const QVariant& v)
{
    QDate d;
    switch (v.typeId()) {
    case QMetaType::QDate:
        d = v.toDate();
        break;
    case QMetaType::QDateTime:
        d = v.toDateTime().date();
        break;
    case QMetaType::QString: {
        const QString s = v.toString().trimmed();
        d = QDate::fromString(s, Qt::ISODate);
        if (!d.isValid())
            d = QDate::fromString(s, QStringLiteral("dd/MM/yyyy"));
        break;
    }
    default:
        break;
    }
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

// Text is read in ISO form, with milliseconds if present. A null or unreadable time is invalid and
// gives nullopt, not midnight.
std::optional<QTime> timeFrom(const QVariant& v)
{
    QTime t;
    switch (v.typeId()) {
    case QMetaType::QTime:
        t = v.toTime();
        break;
    case QMetaType::QDateTime:
        t = v.toDateTime().time();
        break;
    case QMetaType::QString:
        t = QTime::fromString(v.toString().trimmed(), Qt::ISODateWithMs);
        break;
    default:
        break;
    }
    return t.isValid() ? std::optional<QTime>(t) : std::nullopt;
}

std::optional<QDateTime> dateTimeFrom(const QVariant& v)
{
    QDateTime dt;
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        dt = v.toDateTime();
        // The column stores no time zone, so a UTC or zoned value is first turned into local
        // wall-clock time.
        if (dt.timeSpec() != Qt::LocalTime)
            dt = dt.toLocalTime();
        break;
    case QMetaType::QDate:
        // A plain date stands for the first moment of that day in local time, normally 00:00.
        dt = v.toDate().startOfDay();
        break;
    case QMetaType::QString:
        dt = QDateTime::fromString(v.toString().trimmed(), Qt::ISODateWithMs);
        break;
    default:
        break;
    }
    return dt.isValid() ? std::optional<QDateTime>(dt) : std::nullopt;
}

ISC_DATE iscDate(const QDate& d)
{
    return ISC_DATE(d.toJulianDay() - JulianDayOfFirebirdZero);
}

// Firebird counts time in ten-thousandths of a second and Qt in milliseconds, hence the factor:
// noon is 43,200,000 ms and is stored as 432,000,000.
ISC_TIME iscTime(const QTime& t)
{
    return ISC_TIME(t.msecsSinceStartOfDay()) * 10;
}

// Names the type for error messages. The server describes a scaled NUMERIC held in an integer as
// that integer type, so only non-zero decimals tell it from SMALLINT, INTEGER or BIGINT.
QString typeName(unsigned type, int decimals)
{
    switch (type) {
    case SQL_SHORT: return decimals ? QStringLiteral("NUMERIC") : QStringLiteral("SMALLINT");
    case SQL_LONG: return decimals ? QStringLiteral("NUMERIC") : QStringLiteral("INTEGER");
    case SQL_INT64: return decimals ? QStringLiteral("NUMERIC") : QStringLiteral("BIGINT");
    case SQL_FLOAT: return QStringLiteral("FLOAT");
    case SQL_DOUBLE: return QStringLiteral("DOUBLE PRECISION");
    case SQL_TEXT: return QStringLiteral("CHAR");
    case SQL_VARYING: return QStringLiteral("VARCHAR");
    case SQL_BLOB: return QStringLiteral("BLOB");
    case SQL_TYPE_DATE: return QStringLiteral("DATE");
    case SQL_TYPE_TIME: return QStringLiteral("TIME");
    case SQL_TIMESTAMP: return QStringLiteral("TIMESTAMP");
    case SQL_BOOLEAN: return QStringLiteral("BOOLEAN");
    default: return QStringLiteral("type %1").arg(type);
    }
}

bool startsWithDml(const QString& sql)
{
    qsizetype i = 0;
    const qsizetype n = sql.size();
    while (i < n) {
        if (sql[i].isSpace()) {
            ++i;
        } else if (i + 1 < n && sql[i] == u'-' && sql[i + 1] == u'-') {
            while (i < n && sql[i] != u'\n')
                ++i;
        } else if (i + 1 < n && sql[i] == u'/' && sql[i + 1] == u'*') {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else {
            break;
        }
    }
    qsizetype j = i;
    while (j < n && sql[j].isLetter())
        ++j;
    const QString word = sql.mid(i, j - i).toUpper();
    return word == QLatin1String("INSERT") || word == QLatin1String("UPDATE") || word == QLatin1String("DELETE")
        || word == QLatin1String("MERGE");
}

} // namespace

DbStatement::Impl::~Impl()
{
    dropServerHandles();
}

// Each pointer is cleared after its release, so a second call, such as the one from the
// destructor, does nothing. Errors go to conn->quiet and are not raised, because this also runs
// during destruction.
void DbStatement::Impl::dropServerHandles() noexcept
{
    if (inMeta) {
        inMeta->release();
        inMeta = nullptr;
    }
    if (outMeta) {
        outMeta->release();
        outMeta = nullptr;
    }
    if (stmt) {
        if (conn->att) {
            // A successful free() also releases the interface, so release() follows only when it
            // failed. Without an attachment there is no server to tell, and just the local
            // reference is given up.
            stmt->free(&conn->quiet);
            if (fbd::failed(conn->quiet))
                stmt->release();
        } else {
            stmt->release();
        }
        stmt = nullptr;
    }
}

void DbStatement::Impl::requireValid() const
{
    conn->requireOpen(sql);
    if (!stmt)
        throw DbError::usage(QStringLiteral("the statement is no longer prepared"), sql);
}

// Keeps two texts: sql as the caller wrote it, for messages and sql(), and named.sql with
// parameter markers, which the server compiles. The statement handle goes straight into a member,
// so if a later step throws, dropServerHandles() still frees it.
void DbStatement::Impl::prepare(const QString& text, ITransaction* tra)
{
    sql = text;
    named = ParseNamedParameters(text);
    guarded(sql, [&] {
        ThrowStatusWrapper* st = &conn->st;
        const QByteArray utf8 = named.sql.toUtf8();
        stmt = conn->att->prepare(st, tra, unsigned(utf8.size()), utf8.constData(), 3,
                                  IStatement::PREPARE_PREFETCH_METADATA);
        type = stmt->getType(st);
        select = type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
        dml = type == isc_info_sql_stmt_insert || type == isc_info_sql_stmt_update
            || type == isc_info_sql_stmt_delete || startsWithDml(named.sql);

        IMessageMetadata* raw = stmt->getInputMetadata(st);
        const unsigned count = raw->getCount(st);
        // bind() indexes the slots and named.markers by the same number, so the two counts must
        // agree. No member holds raw yet, so it is released by hand before the throw.
        if (count != unsigned(named.markers.size())) {
            raw->release();
            throw DbError::usage(QStringLiteral("the statement has %1 parameter markers but the server sees %2")
                                     .arg(named.markers.size())
                                     .arg(count));
        }
        // CHAR parameters travel as VARCHAR of the same width, so a short value
        // needs no padding and keeps its length.
        bool hasText = false;
        for (unsigned i = 0; i < count; ++i)
            hasText = hasText || raw->getType(st, i) == SQL_TEXT;
        if (hasText) {
            // The builder yields new metadata laid out for the changed types, so raw is dropped
            // and only inMeta kept. The failure path has to release both builder and raw as well.
            IMetadataBuilder* b = raw->getBuilder(st);
            try {
                for (unsigned i = 0; i < count; ++i)
                    if (raw->getType(st, i) == SQL_TEXT)
                        b->setType(st, i, SQL_VARYING);
                inMeta = b->getMetadata(st);
            } catch (...) {
                b->release();
                raw->release();
                throw;
            }
            b->release();
            raw->release();
        } else {
            // inMeta takes over the reference held by raw, which is why this branch does not
            // release it.
            inMeta = raw;
        }
        in.resize(count);
        // The layout is read from inMeta and not from raw, because turning CHAR into VARCHAR can
        // move the offsets.
        for (unsigned i = 0; i < count; ++i) {
            fbd::InSlot& s = in[i];
            s.type = inMeta->getType(st, i);
            s.subType = inMeta->getSubType(st, i);
            s.offset = inMeta->getOffset(st, i);
            s.nullOffset = inMeta->getNullOffset(st, i);
            s.length = inMeta->getLength(st, i);
            // The server gives the scale as a negative power of ten: NUMERIC(10,2) has scale -2
            // and so two decimals.
            s.decimals = -inMeta->getScale(st, i);
            s.charSet = inMeta->getCharSet(st, i);
        }
        inBuf.assign(inMeta->getMessageLength(st), 0);

        outMeta = stmt->getOutputMetadata(st);
        fbd::describe(st, outMeta, &columns, &out);
        outBuf.assign(outMeta->getMessageLength(st), 0);
    });
}

// Resolves each distinct name once, then writes its value to each marker that uses it. For "a = :x
// or b = :y or c = :x" the names are X and Y and the markers 0, 1, 0, so the value of x lands in
// slots 0 and 2.
void DbStatement::Impl::bind(const QVariantMap& params, ITransaction* tra)
{
    if (in.empty())
        return;
    // Holds pointers into params, not copies, so they are good only during this call.
    std::vector<const QVariant*> byName(size_t(named.names.size()), nullptr);
    for (qsizetype n = 0; n < named.names.size(); ++n) {
        const QString& name = named.names[n];
        // An exact key is the quick way; the scan handles keys in another letter case. Among keys
        // that differ only in case the exact one wins, otherwise the first in map order.
        auto it = params.constFind(name);
        if (it == params.cend()) {
            for (auto j = params.cbegin(); j != params.cend(); ++j) {
                if (j.key().compare(name, Qt::CaseInsensitive) == 0) {
                    it = j;
                    break;
                }
            }
        }
        if (it == params.cend())
            throw DbError::usage(QStringLiteral("no value for parameter :%1").arg(name), sql);
        byName[size_t(n)] = &it.value();
    }
    guarded(sql, [&] {
        for (size_t j = 0; j < in.size(); ++j)
            bindValue(int(j), *byName[size_t(named.markers[qsizetype(j)])], tra);
    });
}

// Takes one value for each distinct name, not for each marker. The count must match exactly, so
// values given to a statement without parameters throw, whereas the map form ignores them.
void DbStatement::Impl::bind(const QVariantList& values, ITransaction* tra)
{
    if (values.size() != named.names.size())
        throw DbError::usage(QStringLiteral("%1 values given for %2 parameters").arg(values.size()).arg(named.names.size()), sql);
    guarded(sql, [&] {
        for (size_t j = 0; j < in.size(); ++j)
            bindValue(int(j), values[named.markers[qsizetype(j)]], tra);
    });
}

// Writes one value into slot j of the input message. The transaction is needed because a blob has
// to be created on the server before its id can be bound.
void DbStatement::Impl::bindValue(int j, const QVariant& v, ITransaction* tra)
{
    const fbd::InSlot& s = in[size_t(j)];
    unsigned char* buf = inBuf.data();
    // Only an invalid QVariant or a nullptr becomes NULL. A valid QVariant holding a null QString
    // is stored in a text column as empty text, and one holding an invalid QDate is refused by a
    // date column.
    if (!v.isValid() || v.typeId() == QMetaType::Nullptr) {
        store<short>(buf + s.nullOffset, -1);
        return;
    }
    // The buffer is reused, so an indicator left at -1 by an earlier bind must be cleared, or the
    // new value would be taken as NULL.
    store<short>(buf + s.nullOffset, 0);
    unsigned char* p = buf + s.offset;
    // Returns the error for the caller to throw. The value is cut to 60 characters so that long
    // text does not swamp the message.
    auto refuse = [&](const QString& why = QString()) {
        QString text = QStringLiteral("parameter :%1 (%2) cannot take the %3 value \"%4\"")
                           .arg(named.names[named.markers[j]], typeName(s.type, s.decimals),
                                QString::fromLatin1(v.typeName()), v.toString().left(60));
        if (!why.isEmpty())
            text += QStringLiteral(": ") + why;
        return DbError::usage(text, sql);
    };

    switch (s.type) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
        if (v.typeId() == QMetaType::Bool)
            throw refuse();
        // The range tests below apply to the scaled number: with two decimals, a SMALLINT takes
        // 327.67 as 32767 but refuses 327.68.
        const auto x = s.decimals > 0 ? scaledFrom(v, s.decimals) : integerFrom(v);
        if (!x)
            throw refuse();
        if (s.type == SQL_SHORT) {
            if (*x < std::numeric_limits<std::int16_t>::min() || *x > std::numeric_limits<std::int16_t>::max())
                throw refuse(QStringLiteral("out of range"));
            store(p, std::int16_t(*x));
        } else if (s.type == SQL_LONG) {
            if (*x < std::numeric_limits<std::int32_t>::min() || *x > std::numeric_limits<std::int32_t>::max())
                throw refuse(QStringLiteral("out of range"));
            store(p, std::int32_t(*x));
        } else {
            store(p, std::int64_t(*x));
        }
        return;
    }
    case SQL_FLOAT:
    case SQL_DOUBLE: {
        const auto d = doubleFrom(v);
        if (!d)
            throw refuse();
        if (s.type == SQL_FLOAT)
            store(p, float(*d));
        else
            store(p, *d);
        return;
    }
    case SQL_VARYING:
    case SQL_TEXT: {
        const auto b = textFrom(v);
        if (!b)
            throw refuse();
        // The limit counts bytes, not characters: in UTF-8 an accented letter such as "é" uses
        // two.
        if (unsigned(b->size()) > s.length)
            throw refuse(QStringLiteral("longer than the %1 bytes the parameter takes").arg(s.length));
        // A VARCHAR in the message is a two-byte length followed by the bytes, so the text starts
        // at p + 2 and s.length does not count the prefix.
        if (s.type == SQL_VARYING) {
            store(p, std::uint16_t(b->size()));
            std::memcpy(p + 2, b->constData(), size_t(b->size()));
        } else {
            std::memcpy(p, b->constData(), size_t(b->size()));
            std::memset(p + b->size(), ' ', s.length - unsigned(b->size()));
        }
        return;
    }
    case SQL_BLOB: {
        QByteArray data;
        if (v.typeId() == QMetaType::QByteArray)
            data = v.toByteArray();
        else if (v.typeId() == QMetaType::QString)
            data = v.toString().toUtf8();
        else
            throw refuse();
        // The message carries only the blob's id. The contents go to the server here, inside tra,
        // so the statement must then run in that same transaction.
        ThrowStatusWrapper* st = &conn->st;
        ISC_QUAD id;
        IBlob* blob = conn->att->createBlob(st, tra, &id, 0, nullptr);
        try {
            // 70,000 bytes go out as 32,768, 32,768 and 4,464. Empty data skips the loop and
            // leaves an empty blob, which is not NULL.
            for (qsizetype at = 0; at < data.size(); at += BlobChunk) {
                const unsigned n = unsigned(qMin<qsizetype>(BlobChunk, data.size() - at));
                blob->putSegment(st, n, data.constData() + at);
            }
            // A successful close() releases the interface; if it or a putSegment() throws, the
            // handler has to.
            blob->close(st);
        } catch (...) {
            blob->release();
            throw;
        }
        store(p, id);
        return;
    }
    case SQL_TYPE_DATE: {
        const auto d = dateFrom(v);
        if (!d)
            throw refuse();
        store(p, iscDate(*d));
        return;
    }
    case SQL_TYPE_TIME: {
        const auto t = timeFrom(v);
        if (!t)
            throw refuse();
        store(p, iscTime(*t));
        return;
    }
    case SQL_TIMESTAMP: {
        const auto dt = dateTimeFrom(v);
        if (!dt)
            throw refuse();
        ISC_TIMESTAMP ts;
        ts.timestamp_date = iscDate(dt->date());
        ts.timestamp_time = iscTime(dt->time());
        store(p, ts);
        return;
    }
    case SQL_BOOLEAN: {
        // Besides a bool, a number equal to 0 or 1 is taken. Other numbers are refused, and so is
        // a QString, even "1".
        bool b = false;
        if (v.typeId() == QMetaType::Bool) {
            b = v.toBool();
        } else {
            const auto i = integerFrom(v);
            if (!i || (*i != 0 && *i != 1) || v.typeId() == QMetaType::QString)
                throw refuse();
            b = *i == 1;
        }
        *p = b ? 1 : 0;
        return;
    }
    default:
        throw refuse(QStringLiteral("parameter type not supported"));
    }
}

// Sends the message last filled by bind(), which must therefore come first when there are
// parameters. Output of a statement that is not a SELECT lands in outBuf, where runQuery() picks
// it up. A SELECT only has its cursor opened and closed: no row is fetched and the result is 0.
qint64 DbStatement::Impl::run(ITransaction* tra, int lockTimeout)
{
    return fbd::waiting(*conn, lockTimeout, [&] { return guarded(sql, [&]() -> qint64 {
        ThrowStatusWrapper* st = &conn->st;
        IMessageMetadata* im = in.empty() ? nullptr : inMeta;
        unsigned char* ib = in.empty() ? nullptr : inBuf.data();
        if (select) {
            IResultSet* rs = stmt->openCursor(st, tra, im, ib, outMeta, 0);
            try {
                rs->close(st);
            } catch (...) {
                rs->release();
                throw;
            }
            return 0;
        }
        const bool hasOut = !out.empty();
        stmt->execute(st, tra, im, ib, hasOut ? outMeta : nullptr, hasOut ? outBuf.data() : nullptr);
        return qint64(stmt->getAffectedRecords(st));
    }); });
}

// The result set belongs to the caller, who must close() it or, if that fails, release() it.
IResultSet* DbStatement::Impl::openCursor(ITransaction* tra)
{
    return guarded(sql, [&] {
        return stmt->openCursor(&conn->st, tra, in.empty() ? nullptr : inMeta, in.empty() ? nullptr : inBuf.data(),
                                outMeta, 0);
    });
}

DbResult DbStatement::Impl::runQuery(ITransaction* tra, int lockTimeout)
{
    return guarded(sql, [&] {
        QList<QVariant> values;
        // Points into outBuf, which each fetchNext() overwrites, so a row is decoded in full
        // before the next fetch.
        const unsigned char* row = outBuf.data();
        if (select) {
            IResultSet* rs = openCursor(tra);
            try {
                while (rs->fetchNext(&conn->st, outBuf.data()) == IStatus::RESULT_OK)
                    for (const fbd::OutSlot& s : out)
                        values.append(fbd::decode(s, row, *conn, tra));
                rs->close(&conn->st);
            } catch (...) {
                rs->release();
                throw;
            }
        } else {
            const qint64 affected = run(tra, lockTimeout);
            // DML with RETURNING is described as a procedure call; it has a row only
            // when it touched one.
            const bool oneRow = dml ? affected > 0 : type == isc_info_sql_stmt_exec_procedure;
            // When an UPDATE with RETURNING matched no row, outBuf has no new row in it; decoding
            // it would pass off zeros or an earlier call's row as a result.
            if (!out.empty() && oneRow)
                for (const fbd::OutSlot& s : out)
                    values.append(fbd::decode(s, row, *conn, tra));
        }
        return DbResult(columns, std::move(values));
    });
}

DbStatement::DbStatement() = default;
DbStatement::DbStatement(std::shared_ptr<Impl> impl)
    : d(std::move(impl))
{
}
DbStatement::~DbStatement() = default;
// A moved-from statement has a null d, so isValid() is false and requireLive() throws on its next
// use.
DbStatement::DbStatement(DbStatement&&) noexcept = default;
DbStatement& DbStatement::operator=(DbStatement&&) noexcept = default;

namespace {

// sql() returns a reference, so a statement without an Impl needs a string that outlives the call.
const QString& emptyString()
{
    static const QString s;
    return s;
}

// The explicit transaction, checked to be active and to belong to the statement's connection.
DbTransaction::Impl& txOf(const DbStatement::Impl& s, DbTransaction& tx)
{
    DbTransaction::Impl* t = tx.impl();
    if (!t || !t->tra)
        throw DbError::usage(QStringLiteral("the transaction is no longer active"), s.sql);
    if (t->conn != s.conn)
        throw DbError::usage(QStringLiteral("the transaction belongs to another connection"), s.sql);
    return *t;
}

// Runs f in the joined transaction if there is one and leaves its commit to others; otherwise
// starts one and commits it after f. If f or the commit throws, tx goes out of scope uncommitted
// and the Impl's destructor rolls it back.
template <typename F>
decltype(auto) inAutoTransaction(DbStatement::Impl& s, F&& f)
{
    if (auto joined = s.conn->joinedTransaction()) {
        DbTransaction tx(std::move(joined));
        return f(tx);
    }
    auto t = std::make_shared<DbTransaction::Impl>(s.conn);
    t->tra = s.conn->startTransaction(nullptr);
    t->lockTimeout = s.conn->lockTimeout;
    DbTransaction tx(std::move(t));
    auto r = f(tx);
    tx.commit();
    return r;
}

} // namespace

bool DbStatement::isValid() const
{
    return d && d->stmt && d->conn->att;
}

const QString& DbStatement::sql() const
{
    return d ? d->sql : emptyString();
}

const QStringList& DbStatement::parameterNames() const
{
    static const QStringList none;
    return d ? d->named.names : none;
}

namespace {

// Every use of a statement checks that it is still prepared on a live attachment.
void requireLive(const std::shared_ptr<DbStatement::Impl>& d)
{
    if (!d)
        throw DbError::usage(QStringLiteral("the statement is no longer prepared"));
    d->requireValid();
}

} // namespace

const QList<DbColumn>& DbStatement::columns() const
{
    static const QList<DbColumn> none;
    return d ? d->columns : none;
}

bool DbStatement::isSelect() const
{
    return d && d->select;
}

qint64 DbStatement::execute(const QVariantMap& params)
{
    // Must come before *d is dereferenced; the overload called inside checks again for callers who
    // reach it directly.
    requireLive(d);
    return inAutoTransaction(*d, [&](DbTransaction& tx) { return execute(tx, params); });
}

qint64 DbStatement::execute(DbTransaction& tx, const QVariantMap& params)
{
    requireLive(d);
    DbTransaction::Impl& t = txOf(*d, tx);
    d->bind(params, t.tra);
    return d->run(t.tra, t.lockTimeout);
}

qint64 DbStatement::execute(DbTransaction& tx, const QVariantList& values)
{
    requireLive(d);
    DbTransaction::Impl& t = txOf(*d, tx);
    d->bind(values, t.tra);
    return d->run(t.tra, t.lockTimeout);
}

// The rows are decoded into the DbResult before the automatic transaction commits, so the result
// stays usable afterwards.
DbResult DbStatement::query(const QVariantMap& params)
{
    requireLive(d);
    return inAutoTransaction(*d, [&](DbTransaction& tx) { return query(tx, params); });
}

DbResult DbStatement::query(DbTransaction& tx, const QVariantMap& params)
{
    requireLive(d);
    DbTransaction::Impl& t = txOf(*d, tx);
    d->bind(params, t.tra);
    return d->runQuery(t.tra, t.lockTimeout);
}

DbResult DbStatement::query(DbTransaction& tx, const QVariantList& values)
{
    requireLive(d);
    DbTransaction::Impl& t = txOf(*d, tx);
    d->bind(values, t.tra);
    return d->runQuery(t.tra, t.lockTimeout);
}

// Does not go through inAutoTransaction(), which would commit before the first fetch. The started
// transaction is handed to the cursor as ownTra, and nothing here ends it.
DbCursor DbStatement::open(const QVariantMap& params)
{
    requireLive(d);
    if (auto joined = d->conn->joinedTransaction()) {
        DbTransaction tx(std::move(joined));
        return open(tx, params);
    }
    auto c = std::make_unique<DbCursor::Impl>(d->conn);
    c->statement = d;
    c->ownTra = d->conn->startTransaction(nullptr);
    c->tra = c->ownTra;
    d->bind(params, c->tra);
    c->rs = d->openCursor(c->tra);
    // The cursor gets a row buffer of its own, as large as outBuf, so a query() on the same
    // statement does not overwrite its current row.
    c->buf.assign(d->outBuf.size(), 0);
    return DbCursor(std::move(c));
}

// The transaction is not the cursor's own, so ownTra is not set. The cursor is given tx's shared
// Impl and not tx itself, which in the joined case is a local of the other open().
DbCursor DbStatement::open(DbTransaction& tx, const QVariantMap& params)
{
    requireLive(d);
    ITransaction* tra = txOf(*d, tx).tra;
    auto c = std::make_unique<DbCursor::Impl>(d->conn);
    c->statement = d;
    c->outerTx = tx.sharedImpl();
    c->tra = tra;
    d->bind(params, tra);
    c->rs = d->openCursor(tra);
    c->buf.assign(d->outBuf.size(), 0);
    return DbCursor(std::move(c));
}
