#pragma once
// The fiscal printer of our own that the point of sale drives when no maker's
// printer is attached: fiscal coupons (items, item cancellation, subtotal with
// discount or surcharge, payments, closing, cancellation of the open or of the last
// coupon), linked coupons, management reports, non-fiscal documents (withdrawal,
// supply), line skips, cuts, the drawer, the X reading and the Z reduction, with the
// counters COO, CCF, GNF, CRZ and CRO, a rate table and a payment table, its own
// clock, "requires Z" once a day with movement has passed, "blocked until midnight"
// after the day's Z, the near-end-of-paper flag and a command refused on purpose
// for tests. Everything it prints goes to a text journal of 48 columns. execute()
// takes one request frame and gives its answer (none while told to stay silent; a
// repeated sequence number gets the last answer again without running twice).
// Thread-safe (one lock); never throws.

#include "platform/devices/fiscal/FiscalPrinterProtocol.h"
#include "platform/devices/fiscal/FiscalPrinterState.h"

#include "platform/base/Money.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class VirtualFiscalPrinter final
{
public:
    struct Identity {
        QString serial = QStringLiteral("VF000000000001");
        int printerNumber = 1;
        int shopNumber = 1;
        QString memoryLetter = QStringLiteral("A");
        QString companyName = QStringLiteral("EMPRESA TESTE LTDA");
        QString cnpj = QStringLiteral("11.222.333/0001-81");
        QString stateRegistration = QStringLiteral("111.111.111.111");
    };

    VirtualFiscalPrinter();
    explicit VirtualFiscalPrinter(Identity identity);
    ~VirtualFiscalPrinter();

    std::optional<FiscalFrame> execute(const FiscalFrame& request);

    // Rates as code and percentage ("T01", 18.00), payments as index and name.
    void setRates(const QList<QPair<QString, Money>>& rates);
    void setPayments(const QList<QPair<QString, QString>>& payments);
    // The printer's clock: `now` from here on, moving with real time unless frozen.
    void setClock(const QDateTime& now, bool frozen = false);
    void setLowPaper(bool low);
    // The next `command` is refused with `message`.
    void failNext(const QString& command, const QString& message);
    // The next `count` requests of `command` get no answer at all.
    void silenceNext(const QString& command, int count = 1);

    QStringList journal() const;
    void clearJournal();
    FiscalPrinterState state() const;
    int coo() const;
    int ccf() const;
    int gnf() const;
    int crz() const;
    int cro() const;
    int drawerOpenings() const;

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};
