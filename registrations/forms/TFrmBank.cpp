/*
 * Lays out one bank account on the TFrmRegistration form, over a module made from
 * BankRegistration. Most fields edit the account's own BAN_ columns, while AGB_ID points to a row
 * of the bank registration, whose number and name are only displayed.
 */
#include "registrations/forms/TFrmBank.h"

#include "registrations/CityBankRegistrations.h"
#include "registrations/RegistrationModule.h"
#include "registrations/TDmBasic.h"

#include "platform/ui/CodeField.h"
#include "platform/ui/DBMemo.h"

TFrmBank::TFrmBank(QWidget* parent)
    : TFrmRegistration(new RegistrationModule(BankRegistration(DmBasic())), parent)
{
    setWindowTitle(QStringLiteral("Conta Bancária"));
    dbeNumberBank = addEdit(QStringLiteral("dbeNumberBank"), QStringLiteral("Nro do Banco"), QStringLiteral("BAN_NUMBERBANK"), 0, 0);
    InstallCodeField(dbeNumberBank);
    // AGB_ID is what the account stores. The two display edits after it show that bank's
    // AGB_NUMBER and AGB_DESCRIPTION, which are separate from the account's own BAN_NUMBERBANK.
    dbeBankId = addEdit(QStringLiteral("dbeBankId"), QStringLiteral("Banco"), QStringLiteral("AGB_ID"), 0, 1);
    btnBank = addSearchButton(QStringLiteral("btnBank"), 0, 2);
    dbeBankNumber = addDisplayEdit(QStringLiteral("dbeBankNumber"), QStringLiteral("AGB_NUMBER"), 0, 3);
    dbeBankName = addDisplayEdit(QStringLiteral("dbeBankName"), QStringLiteral("AGB_DESCRIPTION"), 0, 4, 2);
    dbeAgen = addEdit(QStringLiteral("dbeAgen"), QStringLiteral("Agência"), QStringLiteral("BAN_AGEN"), 1, 0, 1, DBEdit::CharCase::Upper);
    // Two fields carry the caption Digito: this one belongs to the agency beside it, and BAN_DIGIT
    // to the account.
    dbeAgenDigit = addEdit(QStringLiteral("dbeAgenDigit"), QStringLiteral("Digito"), QStringLiteral("BAN_AGENDIGIT"), 1, 1);
    dbeAccount = addEdit(QStringLiteral("dbeAccount"), QStringLiteral("Conta Corrente"), QStringLiteral("BAN_ACCOUNT"), 1, 3);
    dbeDigit = addEdit(QStringLiteral("dbeDigit"), QStringLiteral("Digito"), QStringLiteral("BAN_DIGIT"), 1, 4);
    dbeCart = addEdit(QStringLiteral("dbeCart"), QStringLiteral("Carteira"), QStringLiteral("BAN_CART"), 2, 0);
    dbeCart->setCharLimit(3);
    dbeMod = addEdit(QStringLiteral("dbeMod"), QStringLiteral("Modalidade"), QStringLiteral("BAN_MOD"), 2, 1);
    dbeConv = addEdit(QStringLiteral("dbeConv"), QStringLiteral("Convênio"), QStringLiteral("BAN_CONV"), 2, 3);
    dbeAccountCont = addEdit(QStringLiteral("dbeAccountCont"), QStringLiteral("Conta Contábil"), QStringLiteral("BAN_ACCOUNTCONT"), 2,
                             4, 2, DBEdit::CharCase::Upper);
    dbmNote = addMemo(QStringLiteral("dbmNote"), QStringLiteral("Anotações"), QStringLiteral("BAN_NOTE"), 3, 0, 6);
    // Ties the code and its button together as one lookup, so both must have been created before
    // this call.
    addLookupField(dbeBankId, btnBank);
    setFirstControl(dbeNumberBank);
    resize(680, 380);
}
