/*
 * Sets up the contact page and list over a RegistrationModule built from the supplier data module
 * that DmSupplier() returns. The base class supplies the two pages; this constructor only fills
 * them, the edit controls through fields() and the list through setGridColumns(). Both show the
 * same CTS_ fields.
 */
#include "registrations/forms/TFrmContactSup.h"

#include "registrations/RegistrationModule.h"
#include "registrations/SupplierRegistrations.h"
#include "registrations/TDmSupplier.h"

#include "platform/dataset/EditMask.h"
#include "platform/ui/DBGrid.h"

TFrmContactSup::TFrmContactSup(QWidget* parent)
    : TFrmRegistrationDetail(new RegistrationModule(SupplierContactRegistration(DmSupplier())), Layout::Pages, parent)
{
    setObjectName(QStringLiteral("FrmContactSup"));
    setWindowTitle(QStringLiteral("Contato (s) "));
    // Three columns are in use: the name spans 0 and 1, so the sector starts at column 2. The
    // second row holds telephone, e-mail and extension, one column each.
    dbeName = fields().addEdit(QStringLiteral("dbeName"), QStringLiteral("Nome"), QStringLiteral("CTS_NAME"), 0, 0, 2,
                               DBEdit::CharCase::Upper);
    dbeSector = fields().addEdit(QStringLiteral("dbeSector"), QStringLiteral("Setor"), QStringLiteral("CTS_SECTOR"), 0, 2, 1,
                                 DBEdit::CharCase::Upper);
    dbeTelephone = fields().addEdit(QStringLiteral("dbeTelephone"), QStringLiteral("Telefone"), QStringLiteral("CTS_TELEPHONE"), 1, 0);
    dbeTelephone->setEditMask(QString::fromLatin1(MaskPhone));
    dbeTelephone->setCharLimit(13);
    dbeEmail = fields().addEdit(QStringLiteral("dbeEmail"), QStringLiteral("e-mail"), QStringLiteral("CTS_EMAIL"), 1, 1, 1,
                                DBEdit::CharCase::Lower);
    dbeRamal = fields().addEdit(QStringLiteral("dbeRamal"), QStringLiteral("Ramal"), QStringLiteral("CTS_RAMAL"), 1, 2);
    // The list names its fields separately from the controls above, so a field added to one does
    // not appear in the other.
    setGridColumns({{QStringLiteral("CTS_NAME"), QStringLiteral("Nome")},
                    {QStringLiteral("CTS_SECTOR"), QStringLiteral("Setor")},
                    {QStringLiteral("CTS_TELEPHONE"), QStringLiteral("Telefone")},
                    {QStringLiteral("CTS_EMAIL"), QStringLiteral("e-mail")},
                    {QStringLiteral("CTS_RAMAL"), QStringLiteral("Ramal")}});
    setFirstControl(dbeName);
    resize(560, 280);
}
