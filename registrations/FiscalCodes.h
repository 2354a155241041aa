#pragma once
// The fixed codes of the fiscal registrations, as the forms list them and the rules
// store them: finalities of a fiscal rule, ICMS situations (CST), the Simples
// Nacional situations (CSOSN) and how they follow from a CST, the fiscal printer's
// tax codes, the DIFAL rates, and what a CFOP's first digit says (entry or exit,
// inside the state, between states or abroad). Pure functions over constant tables;
// any thread; no throws.

#include "platform/base/Money.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct FiscalCode {
    QString code;
    QString caption;
};

// The finalities of a fiscal rule, codes "1" to "19" in list order (list position =
// code - 1), with the list caption; FinalityGridText gives the grid's shorter text.
const QList<FiscalCode>& RuleFinalities();
QString FinalityGridText(const QString& code);
bool IsRuleFinality(const QString& code);

// Finalities that name a direction: purchases come in, sales go out. Others (returns,
// transfers, consignment...) may go either way.
inline constexpr int kFinalityPurchase = 1;
inline constexpr int kFinalitySale = 2;
inline constexpr int kFinalityFinalConsumer = 14;
inline constexpr int kFinalitySimplesPurchase = 15;
inline constexpr int kFinalityService = 16;
inline constexpr int kFinalityFiscalPrinter = 17;
inline constexpr int kFinalitySimplesCustomer = 19;

// The ICMS situations, "00" to "90", in list order.
const QList<FiscalCode>& IcmsSituations();
bool IsIcmsSituation(const QString& cst);

// The CSOSN that stands for a CST: the credit column when the rule grants the Simples
// credit, the other one otherwise; 0 for an unknown CST.
int DerivedCsosn(const QString& cst, bool credit);
// The CSOSNs offered with and without the credit, in list order.
QList<int> CsosnChoices(bool credit);
// The company regime ("SI" the Simples Nacional) and the rule's codes: the CST must be
// one of the table; a Simples company's CSOSN must be one offered for the rule's
// credit switch. The warning, or empty when they fit.
QString CheckRuleSituations(const QString& regime, const QString& cst, int csosn, bool credit);

// The fiscal printer's tax codes in list order (the list also offers none).
const QStringList& EcfTaxCodes();
// The rate a fiscal-printer code stands for: 0 for FF, II, NN and SI (no ICMS), the
// number for the others ("8,4" 8.40); nullopt for an empty or unknown code.
std::optional<Money> EcfTaxRate(const QString& code);

// The DIFAL choices: interstate ICMS rates and the destination's share, in percent.
const QList<int>& InterstateIcmsRates();
const QList<int>& IcmsSharingPercents();

// A percentage a rule or method stores: between 0 and 100, both included.
bool IsPercentage(Money value);

// A CFOP is four digits whose first says where the goods go: 1, 2, 3 in; 5, 6, 7 out.
enum class CfopDirection { Unknown, Entry, Exit };
// Where the operation happens: 1 and 5 inside the state, 2 and 6 between states, 3 and
// 7 with another country.
enum class CfopScope { Unknown, InState, Interstate, Abroad };
bool IsCfopCode(const QString& code);
CfopDirection CfopDirectionOf(const QString& code);
CfopScope CfopScopeOf(const QString& code);
// The scope of an operation from one state to another ("EX" abroad).
CfopScope OperationScope(const QString& origin, const QString& destination);
// The direction a rule's finality names: purchases (1, 15) come in, sales (2, 14, 17,
// 19) go out; Unknown for the others.
CfopDirection FinalityDirection(int finality);
