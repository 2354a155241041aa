#pragma once
// The layout's codes that the shop's own texts and registers map to, shared by every
// NF-e this system issues (sales invoices and entry documents): tPag from a payment
// method's description, CRT from the company's regime, the ICMS CST from a stored
// situation, and an item's share of a header amount. Pure functions.

#include "platform/base/Money.h"

#include <QDateTime>
#include <QString>

// tPag by the payment's description: the first rule whose text it contains
// (case-sensitive); "99" when none.
QString PaymentKind(const QString& description);
// "SI" is CRT 1 (Simples, CSOSN); "LR" CRT 2 (Simples over the limit, CST); else 3.
QString CrtOfRegime(const QString& regime);
// TPT_FINALITY 3 and 18 are returns (finNFe 4).
bool IsReturnFinality(int finality);

// The position of a stored ICMS situation ("000", "010", ... "090", or with another
// origin digit, "110") in the layout's CST list "00" ... "90"; an unknown one is 0.
int IcmsCstIndex(const QString& storedCst);
// The layout's CST at a position of that list ("00" outside it).
QString IcmsCstAt(int index);

// Each item's part of a header amount, to the cent (halves to even); the last item
// takes `whole` minus the others' parts, so that the items add up to the header.
// Where the rounded parts would pass the whole (0.05 over seven items) they are cut.
Money ItemShare(Money whole, int items);

class NfeTaxGroup;
// Whether the group's layout has the field.
bool TaxLayoutHas(const NfeTaxGroup& group, const char* field);
// Sets an amount or a code only where the group's layout has the field.
void PutTaxField(NfeTaxGroup& group, const char* field, Money value);
void PutTaxField(NfeTaxGroup& group, const char* field, const QString& text);
// The amount of a group's field, 0 when unset.
Money TaxFieldSum(const NfeTaxGroup& group, const char* field);

// The digits of a text (documents, CEP, phones).
QString NfeDigits(const QString& text);
// A text for the layout: control characters become blanks, blanks are simplified
// (the writer escapes the rest).
QString NfeText(const QString& text);
// A numeric code as written ("04106902" is "4106902"), "0" when not numeric.
QString NfeNumericOrZero(const QString& text);
// A local date and time of the company with its offset from UTC.
QDateTime NfeLocalTime(const QDateTime& local, int offsetSeconds);
// 101, 102, 103, 201, 202, 203, 300, 400, 500 and 900.
bool IsLayoutCsosn(int csosn);
