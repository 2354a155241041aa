/*
 * Sets up the detail dialog for a supplier's bank accounts. The module built from
 * SupplierAccountRegistration goes to the base class, and the constructor then adds the bank
 * lookup, the three account edits and the list's columns. The control pointers have no value until
 * the body assigns them, so nothing that runs during the base constructor may use them.
 */
#include "registrations/forms/TFrmAccountSupplier.h"

#include "registrations/RegistrationModule.h"
#include "registrations/SupplierRegistrations.h"
#include "registrations/TDmSupplier.h"

#include "platform/ui/DBGrid.h"

// DmSupplier() is evaluated before the base class is constructed, so the supplier's data module
// must already be usable when this dialog is made.
TFrmAccountSupplier::TFrmAccountSupplier(QWidget* parent)
    : TFrmRegistrationDetail(new RegistrationModule(SupplierAccountRegistration(DmSupplier())), Layout::Pages, parent)
{
    setObjectName(QStringLiteral("FrmAccountSupplier"));
    setWindowTitle(QStringLiteral("Conta Corrente(s)"));
    const LookupRow bank =
        addLookupRow(QStringLiteral("dbeBankId"), QStringLiteral("Banco"), QStringLiteral("AGB_ID"), QStringLiteral("btnBank"),
                     {{QStringLiteral("dbeBankNumber"), QStringLiteral("AGB_NUMBER")},
                      {QStringLiteral("dbeBankName"), QStringLiteral("AGB_DESCRIPTION")}},
                     0);
    dbeBankId = bank.code;
    btnBank = bank.button;
    // The indices follow the pairs passed above: 0 is AGB_NUMBER, 1 is AGB_DESCRIPTION. Reordering
    // the pairs would swap the two members.
    dbeBankNumber = bank.shown[0];
    dbeBankName = bank.shown[1];
    // Row 1 is shared by three edits: the account spans columns 0 and 1, the identifier takes 2
    // and the branch 3.
    dbeAccount = fields().addEdit(QStringLiteral("dbeAccount"), QStringLiteral("C/Corrente"), QStringLiteral("ACC_ACCOUNT"), 1, 0, 2,
                                  DBEdit::CharCase::Upper);
    dbeIdentify = fields().addEdit(QStringLiteral("dbeIdentify"), QStringLiteral("Identificador"), QStringLiteral("ACC_NROIDENTIFY"),
                                   1, 2, 1, DBEdit::CharCase::Upper);
    dbeAgency = fields().addEdit(QStringLiteral("dbeAgency"), QStringLiteral("Agência"), QStringLiteral("ACC_AGENCY"), 1, 3, 1,
                                 DBEdit::CharCase::Upper);
    // The list has its own order, with the branch before the account, unlike the edits.
    setGridColumns({{QStringLiteral("AGB_ID"), QStringLiteral("Banco")},
                    {QStringLiteral("AGB_NUMBER"), QStringLiteral("Nro Banco")},
                    {QStringLiteral("AGB_DESCRIPTION"), QStringLiteral("Descrição")},
                    {QStringLiteral("ACC_AGENCY"), QStringLiteral("Agência")},
                    {QStringLiteral("ACC_ACCOUNT"), QStringLiteral("C/Corrente")},
                    {QStringLiteral("ACC_NROIDENTIFY"), QStringLiteral("Identificador")}});
    setFirstControl(dbeBankId);
    resize(620, 300);
}
