#pragma once
// "Total Aliquota": the total of one rate row of a Z reduction, typed as an amount.
// OK accepts it, "&Close" cancels. Modal; UI thread.

#include "platform/base/Money.h"

#include <QDialog>

#include <optional>

class BitButton;
class QLineEdit;

class TFrmTotAlqta final : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmTotAlqta(QWidget* parent = nullptr);

    QLineEdit* edtTotal; // an amount, typed with either separator
    BitButton* btnOk;
    BitButton* btnClose;

    // The amount typed; nullopt when the text is no number (an empty text is 0).
    std::optional<Money> total() const;

public slots:
    void btnOkClick();
};
