#pragma once
// "&Gravar" of a sales invoice: a header discount spread over the items, the links to
// orders and counter sales checked against the invoice, the cash day of the sale, the
// header's checks in their order (the first that fails is the answer, with the field
// whose control takes the focus), the header totals from the items, the instalments
// split from the total to the cent, the credit limit, the receivables and the stock
// debits rebuilt from the current items, every key the save needs drawn at once, and
// one apply of the whole tree. In that apply's transaction the receivables of the
// linked orders and counter sales move to the invoice, the orders take its payment and
// the terminals' copies of the debited products are dropped (a sale whose link was
// removed takes its receivables back), so either all of it is stored or nothing is.
//
//     DriveSalePosting posting(dm);
//     const OutcomeWith<int> saved = posting.Post(input, answers);   // its value: DVS_ID
//
// Whatever fails (a check, a key draw, the apply, a follow-up), the invoice stays in
// edit with everything keyed and nothing is written; keys drawn for a failed save are
// spent. QtCore only; UI thread only; never throws.

#include "core/base/Outcome.h"
#include "platform/base/Money.h"

#include <QDate>
#include <QString>

#include <functional>

class DbTransaction;
class TDmDriveSale;

// What the invoice form holds besides the record. "Alterar" remembers the total of
// an invoice that generates receivables; "Novo" forgets it, so that another
// invoice's total never widens the credit of a new one.
struct DriveSaleFormState {
    int userId = 0;
    Money previousTotal; // PreviousTotal

    void beginNew() { previousTotal = Money(); }
    void beginEdit(const TDmDriveSale& module);
};

struct DriveSalePostInput {
    Money discountValue;        // reVlrDscto
    bool discountFixed = false; // rgTypeDescto "Fixo"
    QString observation;        // reObs
};

// The fields of a refusal that are no column of the invoice.
inline const QString kDriveSaleDiscountField = QStringLiteral("discountValue");
inline const QString kDriveSaleItemsField = QStringLiteral("items");
inline const QString kDriveSaleReturnsField = QStringLiteral("returns");

class DriveSalePosting final
{
public:
    using CashDayClosed = std::function<bool(const QDate& day)>;
    using FollowUps = std::function<void(DbTransaction& transaction)>;

    DriveSalePosting(TDmDriveSale& module, const DriveSaleFormState& state);

    // FORCETRANSP 1 without a carrier: a yes stops the save for the carrier to be
    // keyed; the form answers a no by calling again with this question in the answers.
    static QString CarrierQuestion();

    // Whose cash days are asked (the connection module's, in the program); the
    // module's own question by default.
    void SetCashDayClosed(CashDayClosed closed) { m_cashDayClosed = std::move(closed); }
    // Runs in the apply's transaction after the follow-ups (tests make it fail).
    void SetAfterFollowUps(FollowUps hook) { m_afterFollowUps = std::move(hook); }

    OutcomeWith<int> Post(const DriveSalePostInput& input, const Confirmations& answers = {});

private:
    Outcome spreadDiscount(const DriveSalePostInput& input);
    Outcome checkLinks();
    Outcome checkFields(const Confirmations& answers);
    void headerTotals();
    Outcome instalments();
    Outcome creditLimit();
    Outcome receivables();
    void stock();
    void drawKeys();
    void followUps(DbTransaction& tx);

    TDmDriveSale& m_dm;
    const DriveSaleFormState& m_state;
    CashDayClosed m_cashDayClosed;
    FollowUps m_afterFollowUps;
    Money m_services;
};

// The instalments of the invoice (DRIVESALEXPAYMENT) rebuilt from its total, its first
// due date and its payment: n = PAY_QTDEPARCEL (1 for 0), each the total's share to
// centavos, the last taking what is left, so they add up to the total; due from the
// first date on, PAY_INTBILLET days apart. None without a first due date. Keys from
// `firstKey` on, or placeholders (below 0) for the save to replace when it is 0.
// Refused on DVS_VALUETOTGERAL when the total is too small for the instalments (the
// last would be nothing or less).
Outcome BuildDriveSalePayments(TDmDriveSale& module, int firstKey = 0);

// An invoice loaded without instalments gets them, stored at once: the instalments
// built as above with keys of their own and the invoice applied. Done when there was
// nothing to build too; Failed with the database's words when the apply failed (the
// invoice is then reloaded as it is stored).
Outcome CompleteDriveSalePayments(TDmDriveSale& module);
