#pragma once
// "Chave(s) Devolução": one document the purchase invoice refers to (a fiscal-printer
// coupon, an NF-e or a SAT receipt), the row the invoice window appended to the
// invoice's referenced documents. "Gravar" keeps it once its checks pass; any other
// way of closing drops it. Lives on the caller's stack; the module and the entry
// must outlive it. UI thread.

#include "registrations/forms/TFrmDetailDialog.h"

class DBEdit;
class DBRadioGroup;
class DriveBuyEntry;
class QLabel;

class TFrmInvoiceReturnBuy final : public TFrmDetailDialog
{
    Q_OBJECT

public:
    TFrmInvoiceReturnBuy(DriveBuyEntry& entry, QWidget* parent = nullptr);

    QLabel* lblKey;
    DBEdit* dbeKey;
    QLabel* lblEcf;
    DBEdit* dbeEcf;
    DBRadioGroup* rgModel;

protected:
    RegistrationResult SaveRow() override;
    void CancelRow() override;
    void showEvent(QShowEvent* event) override;

private:
    void modelClicked(int model);

    DriveBuyEntry& m_entry;
};
