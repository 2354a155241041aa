#pragma once
// Test and benchmark support: the sale screen's side of the TEF handlers without a
// window: it shows nothing, waits for nothing and answers every box with OK or Yes,
// so that the sale's rules run on their own.

#include "pos/TefSaleEvents.h"

class QuietTefScreen final : public TefSaleScreen
{
public:
    void showProcessMessage(const QString&) override {}
    void setProcessLabel(const QString&) override {}
    void processEvents() override {}
    void pause(int) override {}
    qint64 clockMs() const override { return 0; }
    int informationBox(const QString&) override { return TefResultOk; }
    int confirmationBox(const QString&) override { return TefResultYes; }
    void setStatusText(int, const QString&) override {}
    void setScreenEnabled(bool) override {}
    void bringToFront() override {}
    QString totalDiscountText() const override { return QString(); }
    Money saleReceivedValue() const override { return Money(); }
    void applyTefWithdrawal(Money, Money, Money) override {}
    bool activateFiscalPrinter() override { return false; }
};
