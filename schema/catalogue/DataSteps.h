#pragma once
// The data steps of the upgrade script: back-fills that give new columns their
// values, repair rows older versions wrote differently and seed default rows. Each
// runs right after its table block, on every upgrade, and is safe to run again: a
// rerun changes no row an earlier run already set right. Steps never throw; every
// failure goes to the day log through the context and the script goes on.

#include "schema/catalogue/SchemaContext.h"

void DataStep01(SchemaContext& ctx);  // company SSL, crypto, HTTP and signing libraries
void DataStep02(SchemaContext& ctx);  // system parameters (the upgrade's list)
void DataStep03(SchemaContext& ctx);  // terminals without a company
void DataStep04(SchemaContext& ctx);  // cities without a country
void DataStep05(SchemaContext& ctx);  // menu rights lose their page links and key
void DataStep06(SchemaContext& ctx);  // document models of a single company and their numbering
void DataStep07(SchemaContext& ctx);  // out-of-state individual customers are final consumers
void DataStep08(SchemaContext& ctx);  // product discount type
void DataStep09(SchemaContext& ctx);  // payment forms' credit-limit check
void DataStep10(SchemaContext& ctx);  // IBGE state codes of cities
void DataStep11(SchemaContext& ctx);  // invoice correction sequence and unprotocolled cancellations
void DataStep12(SchemaContext& ctx);  // invoice item values from their older columns, orphan items
void DataStep13(SchemaContext& ctx);  // invoice XML dates and the older layout's primary key
void DataStep14(SchemaContext& ctx);  // order links of invoices
void DataStep15(SchemaContext& ctx);  // the older voided-number table
void DataStep16(SchemaContext& ctx);  // CFOP status
void DataStep17(SchemaContext& ctx);  // sales order numbers
void DataStep18(SchemaContext& ctx);  // payment form of counter-sale credit rows
void DataStep19(SchemaContext& ctx);  // sales order item quantities
void DataStep20(SchemaContext& ctx);  // purchase order item quantities and cost centres
void DataStep21(SchemaContext& ctx);  // supplier-reference bar codes
void DataStep22(SchemaContext& ctx);  // price rows' company, incidence and margin
void DataStep23(SchemaContext& ctx);  // stock ledger quantities and debit signs
void DataStep24(SchemaContext& ctx);  // operation CFOP status
void DataStep25(SchemaContext& ctx);  // orphaned goods-exchange purchase orders
void DataStep26(SchemaContext& ctx);  // CSOSN of fiscal rules (FillCsosn)
void DataStep27(SchemaContext& ctx);  // fiscal-rule company, status and fiscal-coupon CFOP
void DataStep28(SchemaContext& ctx);  // report catalogue (AddReports)

// Simples Nacional situation code of fiscal rules from their CST and credit switch.
void FillCsosn(SchemaContext& ctx);
// The fourteen report definitions and their filters, where a definition is missing.
void AddReports(SchemaContext& ctx);
// The key counter of the definitions ("RPT_ID") at or above the largest key of REPORT.
void StartReportSequence(SchemaContext& ctx);
// The system parameters every company lacks, from the upgrade's list.
void SeedSystemParameters(SchemaContext& ctx);

// Every step by the name a CALL line of the step list gives.
extern const SchemaDataStepEntry kCatalogueDataSteps[];
extern const int kCatalogueDataStepCount;
