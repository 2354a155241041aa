#pragma once
// The tax and cost arithmetic of one purchase invoice item: its ICMS and ICMS-ST from
// the fiscal figure's rule, the interstate (DIFAL) shares, and the item's costs as
// amounts per unit. Pure functions on Money: rates are percentages (18 is 18 %), and
// every computed value keeps four decimals, the fifth rounded half to even. The item
// editor applies them to the item row, whose columns then keep their own decimals.

#include "platform/base/Money.h"

#include <QString>

// What the ICMS of an item depends on.
struct ItemIcmsInput {
    QString cst;               // IDB_CST: origin digit and situation ("020")
    Money itemTotal;           // IDB_VALUETOT
    Money expenses;            // IDB_VALUEUNITDESPACES
    Money freight;             // IDB_VALUEUNITFRETE
    Money discount;            // IDB_VALUEUNITDISCOUNT
    bool supplierNotSimples = false; // SUP_OPTSIMPLES is "N"
    Money ruleRate;            // IFG_ALIQUOTA
    Money reduction;           // IFG_REDUCTION, % of the base
    Money forcedRate;          // a rate the caller forces; 0 for none
    Money rate;                // the item's IDB_ALIQICMS before the calculation
    // Substitution (CST 010, 030 and 070).
    Money stBase;              // IDB_BCST
    Money mva;                 // IFG_TYPEVALUE
    Money stDebitRate;         // IFG_REDCOMM
    Money stCreditRate;        // IFG_SITENTRY
};

struct ItemIcms {
    Money rate;                // IDB_ALIQICMS
    Money base;                // IDB_BCICMS
    Money value;               // IDB_VALUEICMS
    bool substitution = false; // the ST fields below apply
    Money mva;                 // IDB_MVAIVA
    Money stDebitRate;         // IDB_ICMSSTDEBIT
    Money stDebit;             // IDB_ICMSDEBITST
    Money stCreditRate;        // IDB_ICMSSTCREDIT
    Money stCredit;            // IDB_ICMSCREDITST
    Money st;                  // IDB_ICMSST
};

// CST 000 and 010 tax the whole base S = total + expenses + freight - discount, 020
// and 070 the base less its reduction; a supplier outside the Simples Nacional
// ("N") gets a base only at a rate above 0, and 010 or 070 at a rule rate of 0 has
// neither rate nor base. Other situations have no base (the rate stays as it was).
// The value is the base at the forced rate, or at the item's rate without one.
ItemIcms CalcItemIcms(const ItemIcmsInput& in);

// The shares of an interstate sale to a final consumer.
struct InterstateShares {
    Money base;                // IDB_BCUFDEST: the total less its reduction
    Money fcp;                 // IDB_FCPUFDEST
    Money destination;         // IDB_ICMSUFDEST
    Money origin;              // IDB_ICMSUFREMET
};

InterstateShares CalcInterstateShares(Money itemTotal, Money reduction, Money fcpRate, Money destinationRate,
                                      Money interstateRate, Money destinationSharePercent);

// The five costs of an item, as the item holds them ("Valor": for the whole item;
// "Percentual": percentages of the unit cost) or per unit as its price row does.
struct ItemCosts {
    Money discount;
    Money freight;
    Money expenses;
    Money st;
    Money entryIpi;
};

// The per-unit costs: type 0 ("Valor") divides each cost above 0 by the quantity,
// type 1 ("Percentual") takes that percentage of the unit cost; any other type, and a
// quantity of 0 for "Valor", gives no costs.
ItemCosts UnitItemCosts(int typeIndex, const ItemCosts& item, Money quantity, Money unitCost);
