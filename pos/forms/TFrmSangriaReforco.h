#pragma once
// The counter's value dialog of a withdrawal or supply ("Sangria / Reforço" unless
// the caller names it): one amount, "Valor". Enter in it closes with OK only for an
// amount above 0; Esc cancels. UI thread.

#include "platform/base/Money.h"

#include <QDialog>

class QLineEdit;

class TFrmSangriaReforco final : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmSangriaReforco(QWidget* parent = nullptr);

    QLineEdit* rcValueSangria;
    Money value() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
