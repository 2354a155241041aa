#pragma once
// The seeded shop of InvoiceFixture made ready for transport manifests and pointed
// at a simulated authority that each test starts: the cities' state codes, an MDF-e
// document model and settings for the company, a truck with its registrations, an
// active and an inactive driver, and two sales invoices taken as authorised (with
// valid keys), one of rice and one of beans, for Carla in São Paulo.

#include "invoicing/tests/InvoiceAuthority.h"
#include "invoicing/tests/InvoiceFixture.h"
#include "platform/fiscal/sim/testsupport/SimTestBed.h"

#include <memory>

namespace invoicetest {

class ManifestFixture : public InvoiceFixture
{
protected:
    enum : int { kDriver = 1, kInactiveDriver = 2, kCarla = 3 };

    void SetUp() override;
    void TearDown() override;

    // The invoice's key made to look authorised.
    int authorisedInvoice(const QString& key, int product);

    // A DRIVEMANIFEST column, trimmed text.
    QString column(const char* name, int manifestId);
    // The stored XML of a status.
    QByteArray xmlRow(int manifestId, const char* status);
    int manifestsAtAuthority();
    static void expectValid(const QByteArray& xml, const char* what);

    std::unique_ptr<SimTestBed> bed;
    std::unique_ptr<InvoiceAuthority> authority;
    int riceInvoice = 0;
    int beansInvoice = 0;
};

} // namespace invoicetest
