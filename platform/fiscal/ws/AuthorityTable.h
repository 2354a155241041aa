#pragma once
// Which authority serves each state for each model: the authority of normal
// emission, the contingency service (SVC-AN or SVC-RS, none for NFC-e) with the
// tpEmis its documents carry, and the IBGE state code of the access key. Read from
// the authority list shipped with the layer (or any text in its layout).
// Immutable once built; safe to share between threads. Lookups of a state or model
// the table lacks throw FiscalServiceError (Configuration): an authority is never
// guessed.

#include "platform/fiscal/ws/NfeService.h"

#include <QByteArray>
#include <QList>
#include <QString>

class FiscalTable;

class AuthorityTable final
{
public:
    struct Entry {
        QString uf;
        int cUF = 0;
        int model = 0;
        QString normalAuthority; // "SP", "SVRS", "SVAN", ...
        QString svcAuthority;    // "SVC-AN", "SVC-RS" or empty
        int svcTpEmis = 0;       // 6 SVC-AN, 7 SVC-RS, 0 none
        QString note;
    };

    static AuthorityTable fromCsv(const QByteArray& csv);
    static AuthorityTable fromTable(const FiscalTable& rows);
    static const AuthorityTable& builtIn();

    // The state's row for the model; throws when the table has none.
    const Entry& entry(const QString& uf, int model) const;
    // The authority a document of the state takes by that route; throws for a
    // contingency route where the state has no SVC (every NFC-e).
    QString authorityFor(const QString& uf, int model, EmissionRoute route) const;

    // IBGE state code of a state ("SP" -> 35) and back; throw for an unknown one.
    int cUF(const QString& uf) const;
    QString uf(int cUF) const;

    const QList<Entry>& entries() const { return m_entries; }

private:
    const Entry* find(const QString& uf, int model) const;

    QList<Entry> m_entries;
};
