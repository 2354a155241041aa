/*
 * Looks up decided documents, either by scanning for issuer, model, series and number or directly
 * by key.
 */
#include "platform/fiscal/sim/SimAuthorityState.h"

QList<SimDocument> SimAuthorityState::documentsNumbered(const QString& cnpj, int model, int series, int number) const
{
    QList<SimDocument> found;
    for (const SimDocument& d : documents) {
        if (d.issuerCnpj == cnpj && d.model == model && d.series == series && d.number == number)
            found << d;
    }
    return found;
}

// The pointer aims into the map, so use it before documents changes.
const SimDocument* SimAuthorityState::document(const QString& key) const
{
    const auto it = documents.constFind(key);
    return it == documents.constEnd() ? nullptr : &*it;
}
