#pragma once
// The counter's emission of a sale as the screens run it: TransmitSale on the
// program's data module with the wait window, the sale screen's TEF vouchers, and
// every box of the report shown over the active window in the order it came.
// ProvideSaleEmission makes it the counter's transmitSale command. UI thread.

#include "pos/SaleEmission.h"

class QWidget;

class TDmBasicEcf;

SaleEmissionReport RunSaleEmission(QWidget* owner, const SaleToEmit& sale);
// The same on the module of the sale's terminal (a sale of another terminal sent
// again from the document list or the back office).
SaleEmissionReport RunSaleEmission(QWidget* owner, TDmBasicEcf& ecf, const SaleToEmit& sale);
void ProvideSaleEmission();
