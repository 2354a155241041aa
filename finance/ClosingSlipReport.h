#pragma once
// The closing slip as a page report ("ppReport1", A4), for a shop without a receipt
// printer port: the closed money by payment form grouped by count with each group's
// sum, then the salesmen and the movements as two sub-reports with their totals.
// Holds the report and the tables it walks. QtCore.

#include "finance/ClosingSlip.h"
#include "platform/report/MemoryPipeline.h"
#include "platform/report/Report.h"

#include <QByteArray>

namespace finance {

class ClosingSlipReport final
{
public:
    ClosingSlipReport(const ClosingSlipData& data, const ClosingSlipHeader& header, const QByteArray& picture = {});
    ClosingSlipReport(const ClosingSlipReport&) = delete;
    ClosingSlipReport& operator=(const ClosingSlipReport&) = delete;

    const Report& report() const { return m_report; }

private:
    MemoryPipeline m_money;
    MemoryPipeline m_salesmen;
    MemoryPipeline m_movements;
    MemoryPipeline m_company;
    Report m_report;
};

} // namespace finance
