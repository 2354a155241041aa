#pragma once
// Test support: complete NF-e and NFC-e documents of layout 4.00 that fill every
// group the system uses (goods under the normal regime and the Simples, tax
// substitution with CEST, a fuel item, a service item with ISSQN, interstate
// sharing, IPI, carrier and volumes, invoice and instalments, card payment), and a
// road MDF-e carrying them, for the tests of this layer, of the simulated authority
// and for benchmarks.

#include "platform/fiscal/MdfeDocument.h"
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
    // An MDF-e (model 58, road) of the CNPJ given carrying `nfes` NF-e over two
    // unloading cities, two drivers, a route through PR; the QR code's address set.
    static MdfeDocument mdfe(int nfes = 3, const QString& issuerCnpj = QStringLiteral("11222333000181"),
                             qint64 number = 1);
    // A valid NF-e key of that issuer and number (for the documents a manifest carries).
    static QString nfeKey(const QString& issuerCnpj, qint64 number);
};
