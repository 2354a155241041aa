/*
 * Builds the dialog for a customer's commercial references out of a registration declaration and
 * the field builders of its base class. The constructor makes the module, binds one control to
 * each reference field and names the grid's columns. Loading, checking and writing are left to the
 * base and the module. The two hooks at the end turn the end of an edit into the end of the
 * dialog, so one showing handles one reference.
 */
#include "registrations/forms/TFrmReferenceCommerce.h"

#include "registrations/CustomerRegistrations.h"
#include "registrations/RegistrationModule.h"
#include "registrations/TDmBasic.h"

#include "platform/dataset/EditMask.h"
#include "platform/ui/DBGrid.h"

TFrmReferenceCommerce::TFrmReferenceCommerce(QWidget* parent)
    : TFrmRegistrationDetail(new RegistrationModule(CommercialReferenceRegistration(DmBasic())), Layout::GridAbove, parent)
{
    setObjectName(QStringLiteral("FrmReferenceCommerce"));
    setWindowTitle(QStringLiteral("Referências Comérciais"));
    // The numbers after the field name are row, column and span on a grid four columns wide:
    // company takes columns 0 and 1 of row 0, contact 2 and 3. The city row is row 2, so the notes
    // start at row 3.
    dbeDesc = fields().addEdit(QStringLiteral("dbeDesc"), QStringLiteral("Empresa"), QStringLiteral("PER_DESC"), 0, 0, 2,
                               DBEdit::CharCase::Upper);
    dbeContact = fields().addEdit(QStringLiteral("dbeContact"), QStringLiteral("Contato"), QStringLiteral("PER_CONTACT"), 0, 2, 2,
                                  DBEdit::CharCase::Upper);
    dbeTelephone = fields().addEdit(QStringLiteral("dbeTelephone"), QStringLiteral("Telefone"), QStringLiteral("PER_TELEPHONE"), 1, 0);
    dbeTelephone->setEditMask(QString::fromLatin1(MaskMobile));
    dtLastBuy = fields().addDateEdit(QStringLiteral("dtLastBuy"), QStringLiteral("Última Compra"), QStringLiteral("PER_LASTBUY"), 1, 1);
    rxValueBuy = fields().addCurrencyEdit(QStringLiteral("rxValueBuy"), QStringLiteral("Valor Última Compra"),
                                          QStringLiteral("PER_VALUEBUY"), 1, 2);
    const LookupRow city = addLookupRow(QStringLiteral("dbeCityId"), QStringLiteral("Cidade"), QStringLiteral("CIT_ID"),
                                        QStringLiteral("btnCity"), {{QStringLiteral("dbeCityName"), QStringLiteral("CIT_NAME")}}, 2);
    dbeCityId = city.code;
    btnCity = city.button;
    // One name and field pair is passed to the lookup row, so index 0 is its one display edit.
    dbeCityName = city.shown[0];
    DBMemo1 = fields().addMemo(QStringLiteral("DBMemo1"), QStringLiteral("Observações"), QStringLiteral("PER_NOTE"), 3, 0, 4);
    setGridColumns({{QStringLiteral("PER_DESC"), QStringLiteral("Empresa")},
                    {QStringLiteral("PER_TELEPHONE"), QStringLiteral("Telefone")},
                    {QStringLiteral("PER_LASTBUY"), QStringLiteral("Última Compra")},
                    {QStringLiteral("PER_VALUEBUY"), QStringLiteral("Vlr Última Compra")},
                    {QStringLiteral("CIT_NAME"), QStringLiteral("Cidade")}});
    setFirstControl(dbeDesc);
    setRefuseCloseWhileEditing(true);
    resize(640, 420);
}

// Closing from here relies on the reference having left editing by now, since a close during
// editing is refused.
void TFrmReferenceCommerce::AfterPost()
{
    close();
}

void TFrmReferenceCommerce::AfterCancel()
{
    close();
}
