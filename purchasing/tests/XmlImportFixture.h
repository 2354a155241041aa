#pragma once
// The seeded shop (PurchaseFixture) ready for supplier XML imports: the supplier's
// references carry their bar codes, and besides rice and beans there are a cheese
// weighed by the kilogram (reference QJ-08), water sold in packages of 12 (AG-12),
// soap under a reference stored in lower case (sb-10) and a product without a markup
// (NM-11); the NCMs of the tax table, the genres 10 and 22 (not 17), a sub-group 1
// of group 1. Files are written into a folder of the test's own.

#include "purchasing/tests/PurchaseFixture.h"
#include "purchasing/tests/SupplierXmlFiles.h"

namespace purchasetest {

enum : int {
    kCheese = 8,      // weighed, reference QJ-08 of supplier 10
    kWater = 9,       // reference AG-12, 12 units a package
    kSoap = 10,       // reference stored as "sb-10"
    kNoMarkup = 11,   // reference NM-11, markup NULL
};

// An EAN-13 with its check digit from its first twelve digits.
QString Ean13(const QString& first12);

class XmlImportFixture : public PurchaseFixture
{
protected:
    void SetUp() override;

    QString writeFile(const XmlDocument& wanted, const QString& name = QStringLiteral("nfe.xml"));
    int rows(const char* table) { return count(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table)); }

    QString folder;
};

} // namespace purchasetest
