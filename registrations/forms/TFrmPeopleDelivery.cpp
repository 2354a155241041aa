/*
 * Builds the window for delivery address rows on the shared detail dialog. The constructor gives
 * the base a registration module made over DmBasic() and the layout with the grid on top, then
 * ties each edit and grid column to a field by name. Two hooks close the window once a row is
 * posted or cancelled, so a second address needs a new showing.
 */
#include "registrations/forms/TFrmPeopleDelivery.h"

#include "registrations/CustomerRegistrations.h"
#include "registrations/RegistrationModule.h"
#include "registrations/TDmBasic.h"

#include "platform/dataset/EditMask.h"
#include "platform/ui/DBGrid.h"

TFrmPeopleDelivery::TFrmPeopleDelivery(QWidget* parent)
    : TFrmRegistrationDetail(new RegistrationModule(DeliveryAddressRegistration(DmBasic())), Layout::GridAbove, parent)
{
    setObjectName(QStringLiteral("FrmPeopleDelivery"));
    setWindowTitle(QStringLiteral("Endereço de Entrega"));
    // The result carries the code edit, the search button and the description edits in the order
    // of the pairs passed. One pair goes in, so shown[0] is the one entry to read.
    const LookupRow city = addLookupRow(QStringLiteral("dbeCityId"), QStringLiteral("Cidade"), QStringLiteral("CIT_ID"),
                                        QStringLiteral("btnCity"), {{QStringLiteral("dbeCityName"), QStringLiteral("CIT_NAME")}}, 0);
    dbeCityId = city.code;
    btnCity = city.button;
    dbeCityName = city.shown[0];
    // The last numbers are row, column and span: the address covers columns 0 to 2 and the number
    // column 3, while the next row is split two and two.
    dbeAddress = fields().addEdit(QStringLiteral("dbeAddress"), QStringLiteral("Endereço"), QStringLiteral("PPD_ADDRESS"), 1, 0, 3,
                                  DBEdit::CharCase::Upper);
    dbeNumber = fields().addEdit(QStringLiteral("dbeNumber"), QStringLiteral("Nro"), QStringLiteral("PPD_NUMBER"), 1, 3, 1,
                                 DBEdit::CharCase::Upper);
    dbeComp = fields().addEdit(QStringLiteral("dbeComp"), QStringLiteral("Complemento"), QStringLiteral("PPD_COMP"), 2, 0, 2,
                               DBEdit::CharCase::Upper);
    dbeNeighbor = fields().addEdit(QStringLiteral("dbeNeighbor"), QStringLiteral("Bairro"), QStringLiteral("PPD_NEIGHBOR"), 2, 2, 2,
                                   DBEdit::CharCase::Upper);
    dbeCep = fields().addEdit(QStringLiteral("dbeCep"), QStringLiteral("Cep"), QStringLiteral("PPD_CEP"), 3, 0);
    dbeCep->setEditMask(QString::fromLatin1(MaskCep));
    dbeTelephone = fields().addEdit(QStringLiteral("dbeTelephone"), QStringLiteral("Telefone"), QStringLiteral("PPD_TELEPHONE"), 3, 1);
    dbeTelephone->setEditMask(QString::fromLatin1(MaskMobile));
    // CIT_NAME is listed instead of CIT_ID, so the grid shows the looked-up name.
    setGridColumns({{QStringLiteral("PPD_ADDRESS"), QStringLiteral("Endereço")},
                    {QStringLiteral("PPD_NUMBER"), QStringLiteral("Nro")},
                    {QStringLiteral("PPD_COMP"), QStringLiteral("Comp.")},
                    {QStringLiteral("PPD_NEIGHBOR"), QStringLiteral("Bairro")},
                    {QStringLiteral("PPD_CEP"), QStringLiteral("Cep")},
                    {QStringLiteral("PPD_TELEPHONE"), QStringLiteral("Telefone")},
                    {QStringLiteral("CIT_NAME"), QStringLiteral("Cidade")}});
    // Typing starts at the address, although the city row stands above it.
    setFirstControl(dbeAddress);
    resize(640, 380);
}

void TFrmPeopleDelivery::AfterPost()
{
    close();
}

void TFrmPeopleDelivery::AfterCancel()
{
    close();
}
