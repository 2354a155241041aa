#pragma once
// The SAT extract as a report form, for terminals that print it on a page printer or
// preview it: 80 mm wide, the extract's lines (centred and bold where the receipt
// has them), the key as Code 128 and the QR code of the published content. Holds
// its lines; print it with PrintReport (platform/report/widgets). QtCore.

#include "pos/CfeEmission.h"

#include "platform/report/MemoryPipeline.h"
#include "platform/report/Report.h"

class CfeExtractReport final
{
public:
    explicit CfeExtractReport(const CfeExtract& extract);
    CfeExtractReport(const CfeExtractReport&) = delete;
    CfeExtractReport& operator=(const CfeExtractReport&) = delete;

    const Report& report() const { return m_report; }

private:
    MemoryPipeline m_lines;
    MemoryPipeline m_codes;
    Report m_report;
};
