#pragma once
// A shop with what a product needs around it, seeded once per test program: three
// companies (Lucro Real in São Paulo, Simples in Curitiba, Presumido), sections,
// groups and subgroups, a fiscal figure with its ICMS rules (purchase 12 % in SP and
// 7 % in PR for Simples suppliers, sale 18 % in SP and 12 % in PR), genres, NCM rows,
// suppliers (one in the Simples Nacional, one inactive) and the system parameters at
// their defaults. Two products exist: 1 "AGUA MINERAL 500ML" (EAN 7891000000014,
// fiscal code 1) and 2 "SABAO EM PO 1KG" (EAN 7891000000021, fiscal code 2). The
// session is logged on as a supervisor of company 1 (CNPJ 12345678901234).

#include "registrations/tests/RegistrationsFixture.h"

class ProductService;

class ProductFixture : public RegistrationsFixture
{
protected:
    QString templateDatabase() const override;
    void SetUp() override;
    void TearDown() override;

    void setParameter(const QString& code, const QString& value);
    // A product row written directly, active unless `status` says otherwise.
    void insertProduct(int id, const QString& description, const QString& barcode, const QString& fiscalCode,
                       const QString& status = QStringLiteral("A"));
    // A stock movement of `quantity` (negative for a debit) for a company.
    void insertStock(int id, int productId, int companyId, double quantity);

    // Everything a new product needs to pass the checks, on the record `products`
    // is inserting: NCM 22011000, description, section 1, group 5, subgroup 7,
    // figure 3, genre 22, markup 30, margin 40, sale price 4,99.
    static void FillValidProduct(ProductService& products, const QString& description = QStringLiteral("REFRIGERANTE 2L"));
};
