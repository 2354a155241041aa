#pragma once
// The program's own printed sales invoice `ppVenda`, drawn from the loaded invoice
// tree: caption "DANFE" with the receipt stub, emitter (logo, address, home page,
// number, key as bar code and text, protocol), recipient (the delivery address when
// the invoice has one), tax calculation, transport and volumes, the printable items,
// the linked orders and counter sales (a sub-report printed only when there are
// links), the instalments, ISSQN, the additional data with the approximate-tax line
// and the footer. The texts are DriveSaleTexts'. Reads the module's datasets and the
// company row given (the connection module's, loaded for the invoice's company);
// both must outlive it. The parameters are read once, when it is made.
#include "platform/report/DataSetPipeline.h"
#include "platform/report/Report.h"

class ClientDataSet;
class TDmDriveSale;

class DriveSaleReport final
{
public:
    DriveSaleReport(TDmDriveSale& dm, ClientDataSet& company);
    DriveSaleReport(const DriveSaleReport&) = delete;
    DriveSaleReport& operator=(const DriveSaleReport&) = delete;

    const Report& report() const { return ppVenda; }

    Report ppVenda;

private:
    void declare();

    TDmDriveSale& m_dm;
    DataSetPipeline ppMasterVenda;
    DataSetPipeline ppItemVenda;
    DataSetPipeline ppItemOrderEcf;
    DataSetPipeline ppVencimento;
    DataSetPipeline m_company;
    QString m_showReference;
    QString m_validatedBarcode;
    QString m_formatDecimal;
    QString m_visibleHours;
};
