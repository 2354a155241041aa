#pragma once
// The back office's query of the counter's sales (POINTSALE) without its window: the
// filter's checks, the statement with every typed value bound, the count, average
// ticket, cancelled and net amounts, and the list printed grouped by day
// (`ppReport1`). No boxes; UI thread.

#include "core/base/Outcome.h"
#include "platform/base/Money.h"
#include "platform/report/DataSetPipeline.h"
#include "platform/report/Report.h"

#include <QDate>
#include <QString>
#include <QVariantMap>

class ClientDataSet;

struct CounterSaleFilter {
    QDate from, to;
    QString operatorId; // "Operador"
    QString terminal;   // "Terminal"
    QString ecfNumber;  // "Nro ECF"
    bool cancelled = false; // "Sim"; else "Não"
    bool sat = false;       // SAT sales with a stored XML only
};

// Both dates (field "dtStartEcf", "Infome a data da Venda "), in order, and codes
// of digits ("UPS_ID", "PST_ID", "POS_CCF").
Outcome CheckCounterSaleFilter(const CounterSaleFilter& filter);
QString CounterSalesSql(const CounterSaleFilter& filter, QVariantMap& params);

struct CounterSaleSummary {
    int rows = 0;
    int cancelledRows = 0;
    Money total, cancelled;
    int sales() const { return rows - cancelledRows; }
    Money net() const { return total - cancelled; }
    // The net amount over the sales not cancelled; 0 when every one is.
    Money averageTicket() const;
};
// The walk over an open list; the current row is kept.
CounterSaleSummary WalkCounterSales(ClientDataSet& list);
// "Qtde Vendas: 03 - Ticket Médio: R$ 10,00".
QString CounterSaleCountText(const CounterSaleSummary& summary);
// "Valor Cancel: R$ 0,00   /    Valor Vendas: R$ 30,00   /   Venda Liquida: R$ 30,00".
QString CounterSaleAmountsText(const CounterSaleSummary& summary);

// The list grouped by day over `list` with the company's picture from `company`
// (its current row); both must outlive it.
class CounterSalesReport final
{
public:
    CounterSalesReport(ClientDataSet& list, ClientDataSet& company);
    CounterSalesReport(const CounterSalesReport&) = delete;
    CounterSalesReport& operator=(const CounterSalesReport&) = delete;

    Report ppReport1;

private:
    DataSetPipeline m_sales;
    DataSetPipeline m_company;
};
