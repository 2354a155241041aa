#pragma once
// The seeded shop of the invoice tests for a benchmark: copied into a folder, the
// program's shop connection opened on it, a simulated authority started and the
// shop pointed at it; and invoices of N one-line items written by SQL. A failed
// step ends the program with a message. Header only, for the invoice benchmarks.

#include "core/base/Config.h"
#include "core/sql/SqlConnections.h"
#include "invoicing/tests/InvoiceAuthority.h"
#include "invoicing/tests/InvoiceFixture.h"
#include "platform/fiscal/sim/testsupport/SimTestBed.h"
#include "platform/testsupport/ScratchDbParams.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <memory>

inline QString CopyInvoiceBenchShop(const QString& dir)
{
    const QString path = dir + QStringLiteral("/shop.fdb");
    if (!QFile::copy(invoicetest::InvoiceTemplate(), path)) {
        std::fprintf(stderr, "no shop template\n");
        std::exit(1);
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    Config().User_Name = QStringLiteral("SYSDBA");
    if (!ConnectDataBase(path)) {
        std::fprintf(stderr, "no shop connection\n");
        std::exit(1);
    }
    return path;
}

struct InvoiceBenchShop {
    explicit InvoiceBenchShop(const QString& dir)
        : path(CopyInvoiceBenchShop(dir))
        , db(ScratchDbParams(path))
        , bed(dir + QStringLiteral("/pki"))
    {
        bed.start();
        authority = std::make_unique<invoicetest::InvoiceAuthority>(db, bed);
    }
    ~InvoiceBenchShop()
    {
        authority.reset();
        SqlConection().close();
    }

    QString path;
    DbConnection db;
    SimTestBed bed;
    std::unique_ptr<invoicetest::InvoiceAuthority> authority;
};

// An open invoice of Ana's with `items` lines of rice or beans at 2 x 5.00.
inline void WriteBenchInvoice(DbConnection& db, int id, int items)
{
    DbTransaction tx = db.begin();
    tx.execute(QStringLiteral("INSERT INTO DRIVESALE (DVS_ID, PEO_ID, USU_ID, DVS_DATE, DVS_DATEDELIVERY, COP_ID, TPT_ID, "
                              "PAY_ID, DVS_STATUS, DVS_VALUETOTGERAL) VALUES (:ID, 1, 1, CURRENT_DATE, CURRENT_DATE, 1, "
                              "1, 1, 'O', :TOTAL)"),
               {{QStringLiteral("ID"), id}, {QStringLiteral("TOTAL"), items * 10}});
    for (int i = 1; i <= items; ++i)
        tx.execute(QStringLiteral("INSERT INTO ITEMDRIVESALE (DVS_ID, IDS_ID, PRD_ID, CFO_ID, IDS_QUANTIDY, "
                                  "IDS_VALUEUNIT, IDS_VALUETOT, IDS_CST, IDS_NCM, IDS_EMBSALE, IDS_BCICMS, IDS_ALIQICMS, "
                                  "IDS_VALUEICMS, IDS_CSTPISSAIDA, IDS_CSTCOFINSSAIDA, IDS_SERVICE) VALUES (:ID, :ITEM, "
                                  ":PRD, 1, 2, 5, 10, '000', '10063021', 'UND', 10, 18, 1.8, 1, 1, 'N')"),
                   {{QStringLiteral("ID"), id}, {QStringLiteral("ITEM"), id * 1000 + i},
                    {QStringLiteral("PRD"), 1 + i % 2}});
    tx.commit();
}
