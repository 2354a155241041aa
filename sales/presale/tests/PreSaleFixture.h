#pragma once
// The sales test shop with what the pre-sale needs besides (pre-sale operation
// types, its parameters, a scale-label layout, weighed, promotion and 12-digit
// products), a counter over the copied database, and helpers that key and pay a
// pre-sale as the screen does. Receipts print to the capture port "presale".

#include "core/base/testsupport/AnsweredRun.h"
#include "purchasing/TDmOrderBuy.h"
#include "sales/presale/PreSaleCounter.h"
#include "sales/presale/PreSalePayment.h"
#include "sales/presale/PreSalePosting.h"
#include "sales/tests/SalesFixture.h"

#include <initializer_list>
#include <memory>

namespace presaletest {

using namespace salestest;

enum : int {
    kPreSaleType = 7,   // kind 9 with finance, stock and the point of sale; receipt
    kPlainType = 8,     // kind 9 without finance or stock; A4 report
    kPicanha = 6,       // weighed "KLG", bar code 456, 59.90
    kSoda = 7,          // 8.00, promotion 6.50 from 3 units
    kBiscuit = 8,       // 3.33, bar code stored with 12 digits
    kNoPrice = 9,
    kJuice = 10,        // bar code stored with its leading zero
    kOldPromotion = 11, // promotion already over
};

// "2CCCC0TTTTTTX": product code in 2-5, total in hundredths in 7-12.
QString ScaleLabelFor(int productCode, const char* total);

class PreSaleFixture : public SalesFixture
{
protected:
    void SetUp() override;
    void TearDown() override;
    const QString& templatePath() const override;

    // F3, expected to open item entry.
    void start();
    // F5 with its question answered yes.
    Outcome cancel();
    OutcomeWith<PreSaleEntry> scan(const QString& code);
    struct Pay {
        int method;
        const char* amount;
    };
    // F8 with the payments given in order; a discount as the dialog takes it. The
    // save's outcome with the stored key, or the first refusal on the way (the
    // preparation's, the dialog's, a payment's; the dialog is then cancelled).
    OutcomeWith<int> checkout(std::initializer_list<Pay> payments, const char* discount = "0", bool percent = true);
    int storedCount(const char* table, int orderId);

    std::unique_ptr<TDmOrderBuy> buy;
    std::unique_ptr<PreSaleCounter> counter;
};

} // namespace presaletest
