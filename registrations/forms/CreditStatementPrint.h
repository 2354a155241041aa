#pragma once
// The printed credit statement of a customer ("Extrato Cliente"): a landscape text
// list of 80 columns, the title in 14 points and the rest in 8, the column titles
// under a rule before the first row and again after every 79 rows (from the second
// page on after the page line "Página NNN" and a page break), one line per movement
// with its value right-aligned, and the totals of credits, debits and the balance.
// Reads the statement rows from the first to the last, leaving the dataset on its
// current row. Pure function of the rows; never throws.

#include "platform/textprint/TextDocument.h"

class ClientDataSet;

TextDocument CreditStatementDocument(ClientDataSet& statement);
