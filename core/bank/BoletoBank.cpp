/*
 * Holds the fixed facts of the three banks and turns a bank account row into the BoletoBank that
 * the boleto code works with. ConfigureBoletoBank finds the profile by number, copies the trimmed
 * row, then checks each field by the rules of that bank and stops at the first refusal, which
 * names the field and the title. The lengths accepted here are the widths BuildBoleto pads to, so
 * loosening one without the other would cut digits from the bar code.
 */
#include "core/bank/BoletoBank.h"

#include "core/helpers/DocumentChecks.h"

#include <array>

namespace {

// Built once at the first call and kept until the program ends, so the pointers FindBankProfile
// gives out stay valid.
const std::array<BankProfile, 3>& profiles()
{
    static const std::array<BankProfile, 3> list{{
        // Agreement of 7 digits: the our number is the agreement and 10 digits.
        {1, 9, QStringLiteral("Banco do Brasil"), RemittanceLayout::Cnab400, CollectionType::BancoDoBrasil, 10, 2},
        // SIGCB: kind "14" and a sequence of 15 digits.
        {104, 0, QStringLiteral("Caixa Economica Federal"), RemittanceLayout::Cnab240, CollectionType::CaixaEconomica, 15, 2},
        // 7 digits and a check digit.
        {756, 0, QStringLiteral("SICOOB"), RemittanceLayout::Cnab240, CollectionType::Bancoob, 7, 1},
    }};
    return list;
}

// Digits only, at most `maxSize` of them (and at least `minSize`).
bool digitsOfSize(const QString& text, int minSize, int maxSize)
{
    // An empty text fails whatever minSize is, so an optional field is tested for empty before the
    // call.
    return !text.isEmpty() && IsAllDigits(text) && text.size() >= minSize && text.size() <= maxSize;
}

// A check digit printed beside an agency or account: empty, a digit or "X".
bool checkDigitText(const QString& text)
{
    // Only a capital X passes; ConfigureBoletoBank puts the digit in upper case first.
    return text.isEmpty() || (text.size() == 1 && (text[0].isDigit() || text[0] == QLatin1Char('X')));
}

} // namespace

const BankProfile* FindBankProfile(int bankNumber)
{
    for (const BankProfile& p : profiles())
        if (p.number == bankNumber)
            return &p;
    return nullptr;
}

QString TitleMessage(const QString& title, const QString& message)
{
    // Both values go in with one call, so a "%1" or "%2" inside the title is not itself replaced.
    return QStringLiteral("Título %1: %2").arg(title, message);
}

OutcomeWith<BoletoBank> ConfigureBoletoBank(const BankAccountRow& row, const QString& title)
{
    auto refuse = [&](const QString& field, const QString& message) {
        return OutcomeWith<BoletoBank>(Outcome::Refusal(field, TitleMessage(title, message)));
    };
    const QString bankText = row.bankNumber.trimmed();
    // The number is compared as an integer, so "001" finds bank 1. A number too large for int
    // converts to 0, which no profile has.
    const BankProfile* profile = IsAllDigits(bankText) && !bankText.isEmpty() ? FindBankProfile(bankText.toInt()) : nullptr;
    if (!profile)
        return refuse(QStringLiteral("AGB_NUMBER"),
                      QStringLiteral("o banco %1 não emite boletos por este sistema (somente 001, 104 e 756).").arg(bankText));

    BoletoBank bank;
    // A copy, so the configured bank carries its own profile.
    bank.profile = *profile;
    bank.bankName = profile->name;
    bank.agency = row.agency.trimmed();
    bank.agencyDigit = row.agencyDigit.trimmed().toUpper();
    bank.account = row.account.trimmed();
    bank.accountDigit = row.accountDigit.trimmed().toUpper();
    bank.wallet = row.wallet.trimmed();
    bank.placeOfPayment = row.placeOfPayment.trimmed();
    bank.beneficiary = row.beneficiary;
    bank.beneficiaryLegal = row.beneficiaryLegal;
    const QString agreement = row.agreement.trimmed();
    const QString modality = row.modality.trimmed();

    if (!checkDigitText(bank.agencyDigit))
        return refuse(QStringLiteral("BAN_AGENDIGIT"), QStringLiteral("o dígito da agência \"%1\" é inválido.").arg(bank.agencyDigit));
    if (!checkDigitText(bank.accountDigit))
        return refuse(QStringLiteral("BAN_DIGIT"), QStringLiteral("o dígito da conta \"%1\" é inválido.").arg(bank.accountDigit));

    switch (profile->collection) {
    case CollectionType::BancoDoBrasil:
        if (!digitsOfSize(bank.agency, 1, 4))
            return refuse(QStringLiteral("BAN_AGEN"), QStringLiteral("a agência \"%1\" deve ter até 4 dígitos.").arg(bank.agency));
        if (!digitsOfSize(bank.account, 1, 8))
            return refuse(QStringLiteral("BAN_ACCOUNT"), QStringLiteral("a conta \"%1\" deve ter até 8 dígitos.").arg(bank.account));
        // Exactly 7, since the agreement and the 10-digit sequence together fill 17 places of the
        // free field.
        if (!digitsOfSize(agreement, 7, 7))
            return refuse(QStringLiteral("BAN_CONV"), QStringLiteral("o convênio \"%1\" deve ter 7 dígitos.").arg(agreement));
        if (!digitsOfSize(bank.wallet, 1, 2))
            return refuse(QStringLiteral("BAN_CART"), QStringLiteral("a carteira \"%1\" deve ter até 2 dígitos.").arg(bank.wallet));
        // Optional for this bank: an empty modality passes, as the free field here does not use
        // it.
        if (!modality.isEmpty() && !digitsOfSize(modality, 1, 3))
            return refuse(QStringLiteral("BAN_MOD"), QStringLiteral("a variação \"%1\" deve ter até 3 dígitos.").arg(modality));
        bank.beneficiaryCode = bank.account;
        bank.agreement = agreement;
        bank.modality = modality;
        // Only this bank takes the name from the row; the other two keep the profile's.
        if (!row.bankName.trimmed().isEmpty())
            bank.bankName = row.bankName.trimmed();
        break;
    case CollectionType::CaixaEconomica:
        if (!digitsOfSize(bank.agency, 1, 5))
            return refuse(QStringLiteral("BAN_AGEN"), QStringLiteral("a agência \"%1\" deve ter até 5 dígitos.").arg(bank.agency));
        // The beneficiary code of SIGCB is the account field of the bank account.
        if (!digitsOfSize(bank.account, 6, 6))
            return refuse(QStringLiteral("BAN_ACCOUNT"),
                          QStringLiteral("o código do beneficiário \"%1\" deve ter 6 dígitos.").arg(bank.account));
        if (!agreement.isEmpty() && !IsAllDigits(agreement))
            return refuse(QStringLiteral("BAN_CONV"), QStringLiteral("o convênio \"%1\" deve ter somente dígitos.").arg(agreement));
        bank.beneficiaryCode = bank.account;
        bank.agreement = agreement;
        // Fixed for this bank; the row's modality is neither checked nor used.
        bank.modality = QStringLiteral("02");
        bank.maxOurNumberLength = 15;
        bank.titleKind = TitleKind::Simple;
        bank.issuer = IssuingParty::Beneficiary;
        break;
    case CollectionType::Bancoob:
        if (!digitsOfSize(bank.agency, 4, 4))
            return refuse(QStringLiteral("BAN_AGEN"), QStringLiteral("a cooperativa \"%1\" deve ter 4 dígitos.").arg(bank.agency));
        if (!digitsOfSize(bank.account, 1, 12))
            return refuse(QStringLiteral("BAN_ACCOUNT"), QStringLiteral("a conta \"%1\" deve ter até 12 dígitos.").arg(bank.account));
        // Shorter codes are fine, as they are padded later: 12345 becomes 0012345 in the free
        // field.
        if (!digitsOfSize(agreement, 1, 7))
            return refuse(QStringLiteral("BAN_CONV"),
                          QStringLiteral("o código do cliente (convênio) \"%1\" deve ter até 7 dígitos.").arg(agreement));
        if (!digitsOfSize(modality, 1, 2))
            return refuse(QStringLiteral("BAN_MOD"), QStringLiteral("a modalidade \"%1\" deve ter até 2 dígitos.").arg(modality));
        // The free field has a single place for the wallet, so a second digit would be lost.
        if (!digitsOfSize(bank.wallet, 1, 1))
            return refuse(QStringLiteral("BAN_CART"), QStringLiteral("a carteira \"%1\" deve ter 1 dígito.").arg(bank.wallet));
        // The row's agreement is the beneficiary code here, and the agreement itself becomes 20
        // blanks. SequenceFromBarCode therefore compares agency and beneficiary code for this
        // bank.
        bank.beneficiaryCode = agreement;
        bank.agreement = QString(20, QLatin1Char(' '));
        bank.modality = modality;
        bank.agencyAccountDigit = QStringLiteral("0");
        bank.titleKind = TitleKind::Simple;
        bank.issuer = IssuingParty::Beneficiary;
        break;
    }
    // Banco do Brasil and Sicoob arrive here with 0 and get their sequence length, 10 and 7. Left
    // at 0, every new number would be refused by OurNumberSequence.
    if (bank.maxOurNumberLength == 0)
        bank.maxOurNumberLength = profile->sequenceDigits;
    return OutcomeWith<BoletoBank>(Outcome::Success(), bank);
}
