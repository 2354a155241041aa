#pragma once
// The cash-day window's dialogs, each made by the window, shown modally and freed:
// the value and reason of a supply or withdrawal (TFrmSangriaReforco), the earlier
// days left open with their marks (TFrmCashRet) and the reopening period
// (TFrmPeriod). UI thread only.

#include "platform/base/Money.h"

#include <QDate>
#include <QDialog>

class BitButton;
class ClientDataSet;
class DBDateEdit;
class DBGrid;
class QCheckBox;
class QLineEdit;

namespace finance {

// Value and reason. Enter moves on; Enter in the reason closes with OK once both are
// given; Esc cancels. In the namespace because the counter's dialog of the same name
// links into the back office too.
class TFrmSangriaReforco final : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmSangriaReforco(QWidget* parent = nullptr);

    QLineEdit* rcValueSangria;
    QLineEdit* edtMotivo;

    Money Value() const;
    QString Reason() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void reasonEntered();
};

} // namespace finance

// "Caixa(s) retroativo(s)": the days of `days` (cdsCashAfterMon), marked with a
// double click or Space, or all at once.
class TFrmCashRet final : public QDialog
{
    Q_OBJECT

public:
    TFrmCashRet(ClientDataSet* days, QWidget* parent = nullptr);

    DBGrid* dbgClosingCash;
    QCheckBox* cbMarcaTodos;
    BitButton* btnFechamento;
    BitButton* btnSair;

public slots:
    void ToggleCurrent();
    void cbMarcaTodosClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ClientDataSet* m_days;
};

// "Período": the first and last day to reopen, both required, the first not after
// the last.
class TFrmPeriod final : public QDialog
{
    Q_OBJECT

public:
    TFrmPeriod(const QDate& preset, QWidget* parent = nullptr);

    DBDateEdit* DtInicial;
    DBDateEdit* dtFinal;
    BitButton* btnExecutar;
    BitButton* btnSair;

public slots:
    void btnExecutarClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
