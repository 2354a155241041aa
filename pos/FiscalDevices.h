#pragma once
// The counter's fiscal-device components as the point-of-sale data module owns
// them (the SAT unit AcbrSat, the fiscal printer AcbrEcf, the receipt printer
// ACBrPosPrinter1), with the data module's device events: the SAT's activation code
// and signature answered from the terminal row, its log lines into the day log,
// and the fiscal printer's near-end-of-paper warning, keyboard block around the
// coupon's subtotal and closing, and retry question. What the events show or block
// goes through a DeviceOperator the program's screens implement. QtCore; UI thread.

#include "platform/devices/PosPrinter.h"
#include "platform/devices/fiscal/FiscalPrinter.h"
#include "platform/devices/sat/SatClient.h"

#include <QString>
#include <QVariantMap>

// What the device events need from the screens: whether the sale screen exists,
// the TEF component's mouse-and-keyboard block, a warning box and the retry question.
class DeviceOperator
{
public:
    virtual ~DeviceOperator() = default;
    virtual bool saleScreenExists() const = 0;
    virtual bool inputBlocked() const = 0;
    virtual void blockInput(bool block) = 0;
    virtual void warning(const QString& text) = 0;
    // A question box captioned `caption` with Yes and No; true for Yes.
    virtual bool question(const QString& caption, const QString& text) = 0;
};

class FiscalDevices final
{
public:
    explicit FiscalDevices(DeviceOperator* screens = nullptr);
    FiscalDevices(const FiscalDevices&) = delete;
    FiscalDevices& operator=(const FiscalDevices&) = delete;

    void setOperator(DeviceOperator* screens) { m_screens = screens; }
    // The terminal row the events answer from (PST_SATATIVATION, protected as
    // stored; PST_SATSIGNATURE; PST_MODELTEF).
    void setTerminal(const QVariantMap& row);

    SatClient AcbrSat;
    FiscalPrinter AcbrEcf;
    PosPrinter ACBrPosPrinter1;

    QString AcbrSatGetcodigoDeAtivacao() const;
    QString AcbrSatGetsignAC() const;
    // Writes the line to the day log; not handled (false).
    bool AcbrSatGravarLog(const QString& line);
    void AcbrEcfMsgPoucoPapel();
    void AcbrEcfAntesSubtotalizaCupom();
    void AcbrEcfDepoisFechaCupom();
    bool AcbrEcfMsgRetentar(const QString& message);
    void AcbrEcfDepoisReducaoZ();

private:
    DeviceOperator* m_screens = nullptr;
    QString m_activationCode;
    QString m_signature;
    int m_modelTef = 0;
};
