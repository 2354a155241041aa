#pragma once
// The purchase invoice's printed form `ppCompra`, an auxiliary document laid out like
// the official one, drawn from the loaded invoice of a TDmDriveBuy: receipt stub,
// issuer with its logo (the company row's picture), "DANFE" marked as an entry, the
// access key as text and Code 128 bar code, nature of the operation, protocol,
// registrations, the supplier as recipient/sender, billing, taxes, carrier and
// weights, one line per item, ISSQN and the additional data. The master pipeline
// walks cdsDriveBuy, the item pipeline cdsItemDriveBuy; the module must outlive it.
// QtCore: printed or saved as PDF by the caller through platform/report/widgets.

#include "platform/report/DataSetPipeline.h"
#include "platform/report/Report.h"

#include <QString>

class TDmDriveBuy;

class DriveBuyReport final
{
public:
    explicit DriveBuyReport(TDmDriveBuy& dm);
    DriveBuyReport(const DriveBuyReport&) = delete;
    DriveBuyReport& operator=(const DriveBuyReport&) = delete;

    Report& report() { return ppCompra; }

    Report ppCompra;

private:
    void declare();

    DataSetPipeline ppMasterCompra;
    DataSetPipeline ppItemCompra;
};

// The text rules of the printed form, pure.
// Address as "address, number - neighbourhood".
QString BuyReportAddressText(const QString& address, const QString& number, const QString& neighbour);
// "CEP:99999-999 - city - UF".
QString BuyReportCityText(const QString& cep, const QString& city, const QString& state);
// "Fone:(99)9999-9999", empty without a telephone.
QString BuyReportPhoneText(const QString& telephone);
// CNPJ mask when `type` is not 0, else the CPF mask.
QString BuyReportDocumentText(int type, const QString& document);
// "ISENTO" when `type` is 0, else the registration in the state's mask.
QString BuyReportStateRegistrationText(int type, const QString& registration, const QString& state);
