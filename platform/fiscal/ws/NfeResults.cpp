/*
 * Finds the first protocol with a key, pointing into the result's list.
 */
#include "platform/fiscal/ws/NfeResults.h"

const NfeProtocol* AuthorisationResult::protocolFor(const QString& chNFe) const
{
    for (const NfeProtocol& p : protocols) {
        if (p.chNFe == chNFe)
            return &p;
    }
    return nullptr;
}
