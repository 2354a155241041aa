#pragma once
// Lays a report out page by page: page header, title, group headers, detail rows,
// group footers and summary in the order of the pipeline's rows, page footers at the
// foot of every page, totals kept per report, page and group, sub-reports in their
// band's flow. Each page is handed to the sink as soon as it is complete and then
// dropped, so memory does not grow with the page count. When a report prints the
// page count the pages are laid out twice, the first time only counted.
// Moves the report's pipelines; UI thread. Throws ReportError (unknown pipeline,
// field or total, refused bar-code data) and whatever the sink throws.

#include "platform/report/ReportDevice.h"

class Report;
class ReportPageSink;
class TextMeasurer;

class ReportEngine final
{
public:
    // Returns the number of pages laid out.
    static int run(const Report& report, TextMeasurer& measurer, ReportPageSink& sink, ReportDevice device);
};
