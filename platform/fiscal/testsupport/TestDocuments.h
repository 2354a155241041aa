#pragma once
// Test support: complete NF-e and NFC-e documents of layout 4.00 that fill every
// group the system uses (goods under the normal regime and the Simples, tax
// substitution with CEST, a fuel item, a service item with ISSQN, interstate
// sharing, IPI, carrier and volumes, invoice and instalments, card payment), for
// the tests of this layer, of the simulated authority and for benchmarks.

#include "platform/fiscal/NfeDocument.h"

class TestDocuments final
{
public:
    // An NF-e (model 55) from the CNPJ given, with `items` items cycling over the
    // kinds above; totals add up.
    static NfeDocument nfe(int items = 6, const QString& issuerCnpj = QStringLiteral("11222333000181"),
                           qint64 number = 1);
    // An NFC-e (model 65) for a final consumer, paid in cash with change.
    static NfeDocument nfce(const QString& issuerCnpj = QStringLiteral("11222333000181"), qint64 number = 1,
                            bool offline = false);
};
