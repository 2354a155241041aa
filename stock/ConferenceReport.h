#pragma once
// "&Visualizar" of the stock count: the count's items as a report, with the company
// picture, the title "Conferência de Estoque ", the count date and the page numbers
// in the header, one line per item (code, bar code, product, counted quantity, stock
// when the count was opened) and the sums of both quantities under "Total". QtCore;
// the report keeps its rows, so it outlives the module that made it.

#include "stock/TDmConference.h"

#include <memory>

class DbConnection;
class MemoryPipeline;
class Report;

class ConferenceReport final
{
public:
    ConferenceReport(DbConnection& connection, const CountBatch& batch, const QList<CountItem>& items);
    ~ConferenceReport();
    ConferenceReport(const ConferenceReport&) = delete;
    ConferenceReport& operator=(const ConferenceReport&) = delete;

    const Report& report() const { return *m_report; }

private:
    std::unique_ptr<MemoryPipeline> m_items;
    std::unique_ptr<MemoryPipeline> m_company;
    std::unique_ptr<Report> m_report;
};
