#pragma once
// Bank accounts and titles of the boleto tests: one account of each bank, a title
// of a customer with a valid CPF, and a remittance run of three titles.

#include "core/bank/Remittance.h"

BankAccountRow SampleAccount(int bank);
BoletoBank SampleBank(int bank);
BoletoTitle SampleTitle(qint64 grouping = 123, int resend = 0);
// Three titles numbered 42 on 09/03/2026 14:05:06: the second with daily interest
// and a payer of accented name, the third with a CNPJ payer.
RemittanceRun SampleRemittanceRun(int bank);
