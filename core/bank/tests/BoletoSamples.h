#pragma once
// Bank accounts and titles of the boleto tests: one account of each bank and a
// title of a customer with a valid CNPJ.

#include "core/bank/Boleto.h"

BankAccountRow SampleAccount(int bank);
BoletoBank SampleBank(int bank);
BoletoTitle SampleTitle(qint64 grouping = 123, int resend = 0);
