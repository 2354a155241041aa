#pragma once
// One boleto of a grouped title: its our number and check digit, the bank's free
// field, the 44-position bar code and the 47-digit digitable line, and the daily
// interest the bank charges after the due date. QtCore, pure; no throws: what the
// bank cannot take (an our number too long, a total of 0 or less, a payer without a
// valid document or CEP, a due date the bar code cannot carry) is a refusal naming
// the title.

#include "core/bank/BoletoBank.h"
#include "platform/base/Money.h"

#include <QDate>
#include <QString>
#include <QStringList>

struct BoletoTitle {
    QString title;          // names the title in messages (its number)
    qint64 grouping = 0;    // ACR_GROUPED
    int resend = 0;         // ACR_REENVIO
    // The sequence of a boleto the bank already has (from the title's stored
    // digitable line): used in place of resend and grouping, so the number stays.
    QString keptSequence;
    QString documentNumber; // ACR_ID, zero-padded to 10
    QDate documentDate;
    QDate dueDate;
    QDate processDate;
    Money total;             // TOTAL of the grouped title
    Money dailyInterest;     // 0: no interest
    BoletoParty payer;
    BoletoParty guarantor;
    QStringList instructions;
    QString email;
};

struct Boleto {
    BoletoTitle title;
    QString sequence;       // the our number's sequence digits (resend and grouping)
    QString ourNumber;      // as the bar code and the remittance file carry it
    QString ourNumberText;  // as printed ("14000000000000123-4")
    QString barCode;        // 44 digits
    QString digitableLine;  // "00190.00009 01234.567004 ... 1 99990000015000"
    qint64 cents = 0;

    // The bank's 25 digits of the bar code.
    QString freeField() const { return barCode.mid(19, 25); }
};

// The due-date factor: days since 07/10/1997, starting again at 1000 after 9999
// (22/02/2025 is 1000 again); 0 for a date before 03/07/2000 or invalid.
int DueDateFactor(const QDate& due);

// The daily interest of a total at a monthly rate in percent: total x rate / 100 / 30,
// to two decimals by the rounding of ABNT NBR 5891 (a 5 followed only by zeros goes
// to the even neighbour), computed exactly.
Money DailyInterest(Money total, Money monthlyRatePercent);

// The our number's sequence: the resend counter in the bank's first digits and the
// grouping number in the rest, each zero-padded; a refusal when either does not fit.
OutcomeWith<QString> OurNumberSequence(const BoletoBank& bank, const QString& title, int resend, qint64 grouping);

// The 47 digits of a 44-digit bar code, written in its five fields.
QString DigitableLine(const QString& barCode);

// The bar code a digitable line stands for (dots and blanks ignored, as stored on the
// titles); empty when its field digits or its general digit do not check.
QString BarCodeFromLine(const QString& line);

// The our-number sequence a bar code of this bank account carries; empty when the
// code is not of this bank, agreement and beneficiary.
QString SequenceFromBarCode(const BoletoBank& bank, const QString& barCode);

// The boleto of a title; payer, total and due date are checked first.
OutcomeWith<Boleto> BuildBoleto(const BoletoBank& bank, const BoletoTitle& title);

// A PDF file name of safe characters only: the sequence zero-padded to 10 digits,
// a blank and the payer's name in letters, digits and blanks (accents dropped).
QString BoletoPdfName(const Boleto& boleto);
