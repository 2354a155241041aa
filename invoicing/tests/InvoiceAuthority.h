#pragma once
// Points the seeded shop of InvoiceFixture at a simulated authority: the authority's
// address table as the process's default, its certificate authority as the trusted
// one ([SETTING] NFECAFILE of the ini file), the company's A1 certificate as its
// certificate row and the homologation environment of PR. Undone (the ini setting)
// by the destructor; the authority is the caller's.

#include "platform/db/DbConnection.h"
#include "platform/fiscal/sim/testsupport/SimTestBed.h"

namespace invoicetest {

class InvoiceAuthority final
{
public:
    InvoiceAuthority(DbConnection& db, SimTestBed& bed);
    ~InvoiceAuthority();
    InvoiceAuthority(const InvoiceAuthority&) = delete;
    InvoiceAuthority& operator=(const InvoiceAuthority&) = delete;
};

} // namespace invoicetest
