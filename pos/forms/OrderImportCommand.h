#pragma once
// Ctrl+I on the sale screen (the idle screen hands the command over): nothing while
// a sale is keyed; "Importa Venda" with today's orders; each ticked order made a
// counter sale on the screen, paid and emitted, with what the cashier must be told
// after each; in consultation mode nothing is imported, and the cashier is told so.
// The screen goes back to the idle screen at the end. UI thread.

class QWidget;

void RunOrderImport(QWidget* saleScreen);
// Makes it the counter's importSale command.
void ProvideOrderImport();
