#pragma once
// The tax arithmetic of one sales invoice item: ICMS with its base reduction, the
// substitution (a margin in percent, or a value per unit), IPI, PIS (on the gross
// profit when one is given) and COFINS, the interstate sharing of a sale to a
// non-contributor of another state, the returned IPI, and ISS for a service. Pure
// functions on Money: rates are percentages (18 is 18 %), every computed value keeps
// four decimals with the fifth rounded half to even, and the ICMS value is taken to
// centavos half to even. The item's columns then keep their own decimals.

#include "platform/base/Money.h"

#include <QString>

// What the item's taxes depend on: the item, the fiscal-figure rule that priced it
// and the product's rates.
struct SaleItemTaxInput {
    bool service = false;        // PRD_SERVICE 'S'
    QString cst;                 // origin digit and situation ("000", "110", "060")
    Money quantity;              // IDS_QUANTIDY
    Money total;                 // IDS_VALUETOT: the item after its discount
    // The rule.
    Money ruleRate;              // IFG_ALIQUOTA
    Money reduction;             // IFG_REDUCTION, % of the base
    bool marginPercent = false;  // IFG_TYPEMARGIN 'P': the substitution adds a margin
    Money margin;                // IFG_TYPEVALUE: the margin %, or the base per unit
    Money stDebitRate;           // IFG_REDCOMM
    Money stCreditRate;          // IFG_SITENTRY
    Money issRate;               // IFG_ISSQNPERC
    Money fcpRate;               // IFG_DIFICMSFCPUFDST
    Money destinationRate;       // IFG_DIFICMSUFDEST
    Money interstateRate;        // IFG_ICMSINTEREST
    Money destinationShare;      // IFG_ICMSPARTILHA, % of the difference due to the destination
    // The product.
    Money ipiRate;               // PRD_IPI
    Money pisRate;               // the company's PRI_PISSAIDA
    Money cofinsRate;            // the company's PRI_COFINSSAIDA
    bool pisCofinsDue = false;   // PRP_INCIDE 'S' or 'A'
    Money grossProfit;           // IDS_VALUELUCRO, the PIS base when above 0
    Money ipiReturnPercent;      // PRD_IPIRETURN
    // A situation without an ICMS base of its own keeps what the row holds.
    Money currentIcmsBase;       // IDS_BCICMS
    Money currentIcmsRate;       // IDS_ALIQICMS
};

// The item's tax columns; a service carries none of the goods' taxes.
struct SaleItemTaxes {
    QString cst;                 // IDS_CST: the goods' situation, "040" for a service
    Money icmsBase, icmsRate, icms;
    bool substitution = false;   // the ST columns below apply (CST 010, 030, 070)
    Money stBase, mva, stDebitRate, stDebit, stCreditRate, stCredit, st;
    Money ipiRate, ipi;
    bool pisCofins = false;      // PIS and COFINS are due: the four columns below apply
    Money pisRate, pis, cofinsRate, cofins;
    // Interstate sharing (the rule's rates are copied as they stand).
    Money ufBase, fcp, destinationIcms, originIcms;
    Money issBase, issRate, iss;
    Money ipiReturn;
};

SaleItemTaxes CalcSaleItemTaxes(const SaleItemTaxInput& in);

// The item's CST: the origin digit of PRD_ORIGEM ("NC" 0, "ID" 1, "MI" 2; any other
// 0) followed by the rule's two-digit situation.
QString SaleItemCst(const QString& productOrigin, const QString& ruleSituation);

// The PIS and COFINS situations of the item: the company's when PIS and COFINS are
// due on it (PRP_INCIDE 'S' or 'A'), else 49.
struct PisCofinsSituations {
    int pis = 49;
    int cofins = 49;
};
PisCofinsSituations SalePisCofinsSituations(const QString& incidence, int companyPis, int companyCofins);
bool PisCofinsDue(const QString& incidence);
