#pragma once
// A shop with a month of purchases for the SPED Fiscal file (November 2026, company 9):
// purchase 1 from a supplier with a CNPJ, on instalments, with two CFOPs, two rates
// under one CFOP, a substitution item, freight, insurance and FCP of substitution;
// purchase 2 from a supplier with a CPF, in cash, model "1", the later purchase of
// product 2 at another rate and NCM; purchase 3 from a supplier whose document is
// neither a CNPJ nor a CPF. Left out of the file: an operation outside the tax files
// (its supplier and product 3 with it), a freight bill, an inactive purchase, another
// company's and December's.

#include "registrations/tests/RegistrationsFixture.h"

#include <QDate>

class SpedFiscalFixture : public RegistrationsFixture
{
protected:
    static constexpr int kCompany = 9;
    static QDate Start() { return QDate(2026, 11, 1); }
    static QDate End() { return QDate(2026, 11, 30); }

    void SetUp() override;
};
