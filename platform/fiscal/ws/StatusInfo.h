#pragma once
// One status of an authority's answer: the code and the reason text as the
// authority sent them, with the broad class that the official list gives the code.
// A code the list does not hold is Unknown and keeps its reason; it is never taken
// for a neighbouring code. Value type.

#include <QString>

enum class StatusKind {
    Authorised,     // 100, 150
    Denied,         // 110, 301-303
    Cancelled,      // 101, 151, 155
    NumberVoided,   // 102
    Processing,     // 103, 105: ask again later
    BatchProcessed, // 104, 128: read each item's own status
    BatchNotFound,  // 106
    ServiceUp,      // 107
    ServiceDown,    // 108, 109
    Contingency,    // 113, 114, 142
    Event,          // 124, 135, 136
    RegistryQuery,  // 111, 112
    Distribution,   // 137, 138
    Download,       // 139, 140
    Rejected,       // the other codes 200-999
    Unknown,        // a code the list does not hold
};

struct StatusInfo {
    int cStat = 0;
    QString xMotivo;
    StatusKind kind = StatusKind::Unknown;

    bool is(int code) const { return cStat == code; }
    bool known() const { return kind != StatusKind::Unknown; }
    // "100 - Autorizado o uso da NF-e"
    QString text() const { return QString::number(cStat) + QStringLiteral(" - ") + xMotivo; }
};

// "authorised", "denied", ... as the status list writes them; empty for Unknown.
QString StatusKindName(StatusKind kind);
