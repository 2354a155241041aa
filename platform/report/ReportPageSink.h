#pragma once
// Receives the pages of a report as the engine completes them (a painter on a PDF
// file or a printer, a test that keeps texts). The page is valid during the call
// only. May throw ReportError, which ends the run.

struct ReportPage;

class ReportPageSink
{
public:
    virtual ~ReportPageSink() = default;
    virtual void addPage(const ReportPage& page) = 0;
};
