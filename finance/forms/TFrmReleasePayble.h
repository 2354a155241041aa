#pragma once
// "Lançamento a Pagar": one payable keyed by hand (company, operation type,
// supplier, payment form, cost centre, dates, value, document kind and note), saved
// through the payables module, which splits a new one into the instalments of its
// payment form. Loaded by its number in the code field; changed only while open and
// unpaid; deleted only when unpaid and not owned by a purchase document. Opened from
// the menu item FrmReleasePayble; frees itself when closed; UI thread only.

#include "core/forms/TFrmPadraoCad1.h"
#include "finance/TDMAccPayble.h"
#include "finance/forms/CodeLookups.h"

#include <memory>

class DBDateEdit;
class DBRadioGroup;
class QPlainTextEdit;

class TFrmReleasePayble final : public TFrmPadraoCad1
{
    Q_OBJECT

public:
    explicit TFrmReleasePayble(QWidget* parent = nullptr);
    ~TFrmReleasePayble() override;

    QLineEdit* edtCopId;
    QLineEdit* edtCopName;
    QLineEdit* edtTptId;
    QLineEdit* edtTptDesc;
    QLineEdit* edtSupId;
    QLineEdit* edtSupName;
    QLineEdit* edtPayId;
    QLineEdit* edtPayDesc;
    QLineEdit* edtOccId;
    QLineEdit* edtOccDesc;
    QLineEdit* edtBanId;
    QLineEdit* edtBanDesc;
    DBDateEdit* dtEmition;
    DBDateEdit* dtVencto;
    DBDateEdit* dtPgto;
    QLineEdit* edtValue;
    QLineEdit* edtAcresc;
    QLineEdit* edtDiscount;
    QPlainTextEdit* reNote;
    QLineEdit* edtNumberTit;
    QLineEdit* edtParcela;
    QLineEdit* edtBarcode;
    QLineEdit* edtNumberCheq;
    QLineEdit* edtQtdeParcel;
    DBRadioGroup* rgTypeDoc;

    TDMAccPayble& DMAccPayble() { return *m_dm; }
    // The payable shown (id 0 when none is loaded).
    const finance::PayableEntry& Current() const { return m_current; }

public slots:
    void btnInsertClick() override;
    void btnEditClick() override;
    void btnDeleteClick() override;
    void btnPostClick() override;
    void btnCancelClick() override;
    void btnSearchClick() override;
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;

private:
    void clear();
    void show(const finance::PayableEntry& e);
    finance::PayableEntry typed() const;
    void paymentEntered();
    void load(int acpId);

    std::unique_ptr<TDMAccPayble> m_dm;
    CodeLookups m_lookups;
    finance::PayableEntry m_current;
};
