#pragma once
// The three banks the shop issues boletos with (001 Banco do Brasil, 104 CAIXA in
// SIGCB, 756 Sicoob) as data: what each bank's boleto and remittance file need, and
// ConfigureBoletoBank, which checks a bank account row and gives the configured bank
// the boleto builder and the remittance writer work with. QtCore; no throws: a bank
// other than these three, or an agreement, agency or account that the bank cannot
// take, is a refusal naming the title.

#include "core/base/Outcome.h"

#include <QString>

enum class RemittanceLayout { Cnab400, Cnab240 };
enum class CollectionType { BancoDoBrasil, CaixaEconomica, Bancoob };
enum class TitleKind { Unset, Simple };
enum class IssuingParty { Unset, Beneficiary };

// One bank's fixed facts. The our number is a sequence of `sequenceDigits` digits,
// built from the title's resend counter (the first `resendDigits`) and its grouping
// number (the rest), each in fixed digits, so two titles never share a number.
struct BankProfile {
    int number = 0;
    int digit = 0;
    QString name; // printed when the folder of logos has none for the bank
    RemittanceLayout layout = RemittanceLayout::Cnab400;
    CollectionType collection = CollectionType::BancoDoBrasil;
    int sequenceDigits = 0;
    int resendDigits = 0;
};

// The profile of a bank number; nullptr for a bank the shop cannot issue with.
const BankProfile* FindBankProfile(int bankNumber);

// The beneficiary (the shop) or a payer / guarantor of a boleto.
struct BoletoParty {
    QString name;
    QString document; // CPF or CNPJ digits
    QString address;
    QString number;
    QString neighbourhood;
    QString city;
    QString uf;
    QString cep;      // 8 digits
    bool legalPerson() const { return document.size() == 14; }
};

// The bank account as the receivables set holds it (AGB_NUMBER, BAN_AGEN ...).
struct BankAccountRow {
    QString bankNumber;   // AGB_NUMBER
    QString bankName;     // AGB_DESCRIPTION
    QString agency;       // BAN_AGEN
    QString agencyDigit;  // BAN_AGENDIGIT
    QString account;      // BAN_ACCOUNT
    QString accountDigit; // BAN_DIGIT
    QString agreement;    // BAN_CONV
    QString wallet;       // BAN_CART
    QString modality;     // BAN_MOD
    QString placeOfPayment; // AGB_LOCPAYMENT
    BoletoParty beneficiary;
    bool beneficiaryLegal = true; // COP_TYPE 1
};

struct BoletoBank {
    BankProfile profile;
    QString bankName;
    int maxOurNumberLength = 0;
    QString agency;
    QString agencyDigit;
    QString account;
    QString accountDigit;
    QString beneficiaryCode; // the code the bank knows the shop by
    QString agreement;
    QString modality;
    QString wallet;
    QString agencyAccountDigit;
    TitleKind titleKind = TitleKind::Unset;
    IssuingParty issuer = IssuingParty::Unset;
    QString placeOfPayment;
    BoletoParty beneficiary;
    bool beneficiaryLegal = true;
};

// "Título <title>: " in front of a refusal, so that the user knows which one.
QString TitleMessage(const QString& title, const QString& message);

// Checks the row for its bank and sets the bank up; `title` names the title whose
// boleto asked for it, in the refusal.
OutcomeWith<BoletoBank> ConfigureBoletoBank(const BankAccountRow& row, const QString& title);
