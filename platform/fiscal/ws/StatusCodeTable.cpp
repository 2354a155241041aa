/*
 * Loads the status list into a hash keyed by code and classifies the codes of answers against it.
 * CSV text and the built-in list both pass through fromTable, so they meet the same checks, and
 * one bad row rejects the whole table. Lookups never fail: an absent code gives an empty optional
 * or the Unknown class.
 */
#include "platform/fiscal/ws/StatusCodeTable.h"

#include "platform/fiscal/FiscalTable.h"
#include "platform/fiscal/ws/FiscalServiceError.h"

namespace {

// Serves both directions, from class to name and from name to class. Unknown has no row, so a
// table cannot name it and StatusKindName returns an empty string for it. A new StatusKind needs a
// row here before a table can use it.
const struct {
    StatusKind kind;
    const char* name;
} kKindNames[] = {
    {StatusKind::Authorised, "authorised"},
    {StatusKind::Denied, "denied"},
    {StatusKind::Cancelled, "cancelled"},
    {StatusKind::NumberVoided, "number-voided"},
    {StatusKind::Processing, "processing"},
    {StatusKind::BatchProcessed, "batch-processed"},
    {StatusKind::BatchNotFound, "batch-not-found"},
    {StatusKind::ServiceUp, "service-up"},
    {StatusKind::ServiceDown, "service-down"},
    {StatusKind::Contingency, "contingency"},
    {StatusKind::Event, "event"},
    {StatusKind::RegistryQuery, "registry-query"},
    {StatusKind::Distribution, "distribution"},
    {StatusKind::Download, "download"},
    {StatusKind::Rejected, "rejected"},
};

} // namespace

QString StatusKindName(StatusKind kind)
{
    for (const auto& k : kKindNames) {
        if (k.kind == kind)
            return QString::fromLatin1(k.name);
    }
    return QString();
}

StatusCodeTable StatusCodeTable::fromCsv(const QByteArray& csv)
{
    return fromTable(FiscalTable::parse(QStringLiteral("status-codes"), csv));
}

StatusCodeTable StatusCodeTable::fromTable(const FiscalTable& rows)
{
    const QString table = rows.name();
    StatusCodeTable t;
    for (const FiscalTable::Row& r : rows.rows()) {
        bool ok = false;
        Entry e;
        e.cStat = r.value(QStringLiteral("cstat")).toInt(&ok);
        if (!ok)
            throw FiscalServiceError(FiscalServiceError::Kind::Configuration,
                                     QStringLiteral("Tabela %1: código inválido \"%2\"")
                                         .arg(table, r.value(QStringLiteral("cstat"))));
        e.message = r.value(QStringLiteral("message"));
        const QString kind = r.value(QStringLiteral("kind"));
        // The entry starts as Unknown and changes only on an exact, case-sensitive match, so
        // Unknown after the loop means that the name was not recognised.
        for (const auto& k : kKindNames) {
            if (kind == QLatin1String(k.name))
                e.kind = k.kind;
        }
        if (e.kind == StatusKind::Unknown)
            throw FiscalServiceError(FiscalServiceError::Kind::Configuration,
                                     QStringLiteral("Tabela %1: classe desconhecida \"%2\" do código %3")
                                         .arg(table, kind)
                                         .arg(e.cStat));
        // Inserting a repeated code would silently replace the earlier entry, so it is refused
        // first.
        if (t.m_entries.contains(e.cStat))
            throw FiscalServiceError(FiscalServiceError::Kind::Configuration,
                                     QStringLiteral("Tabela %1: código %2 repetido").arg(table).arg(e.cStat));
        t.m_entries.insert(e.cStat, e);
    }
    return t;
}

const StatusCodeTable& StatusCodeTable::builtIn()
{
    // Built on the first call and kept for the life of the program; C++ makes this initialisation
    // safe between threads. If building throws, the next call tries again.
    static const StatusCodeTable table = fromTable(FiscalTable::get(QStringLiteral("status-codes")));
    return table;
}

std::optional<StatusCodeTable::Entry> StatusCodeTable::find(int cStat) const
{
    const auto it = m_entries.constFind(cStat);
    if (it == m_entries.constEnd())
        return std::nullopt;
    return *it;
}

StatusInfo StatusCodeTable::classify(int cStat, const QString& xMotivo) const
{
    StatusInfo s;
    s.cStat = cStat;
    s.xMotivo = xMotivo;
    // The answer's own reason is kept even for a listed code; the table contributes only the
    // class.
    const auto it = m_entries.constFind(cStat);
    s.kind = it == m_entries.constEnd() ? StatusKind::Unknown : it->kind;
    return s;
}
