#pragma once
// The official status codes (cStat) with their messages and broad classes, read
// from the status list the fiscal layer carries (or any text in its layout). Lookups
// are exact: an absent code is Unknown. Immutable once built; safe to share between
// threads. Building throws FiscalServiceError (Configuration) on a malformed table.

#include "platform/fiscal/ws/StatusInfo.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

class FiscalTable;

class StatusCodeTable final
{
public:
    struct Entry {
        int cStat = 0;
        QString message;
        StatusKind kind = StatusKind::Unknown;
    };

    static StatusCodeTable fromCsv(const QByteArray& csv);
    static StatusCodeTable fromTable(const FiscalTable& rows);
    // The list compiled into the layer.
    static const StatusCodeTable& builtIn();

    std::optional<Entry> find(int cStat) const;
    // The answer's code and reason with the code's class (Unknown when absent).
    StatusInfo classify(int cStat, const QString& xMotivo) const;
    int size() const { return int(m_entries.size()); }

private:
    QHash<int, Entry> m_entries;
};
