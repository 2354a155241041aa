/*
 * Builds the carriers' window and keeps the captions and the document field in step with the kind
 * of person. The constructor starts them as for an individual, a click on the type follows the
 * radio group, and a newly shown record follows its stored type. These three paths end in the same
 * ShowPersonType call, so a change to how a type is displayed belongs there.
 */
#include "registrations/forms/TFrmTransport.h"

#include "registrations/RegistrationModule.h"
#include "registrations/TDmBasic.h"
#include "registrations/TransportRegistrations.h"
#include "registrations/forms/LookupRows.h"
#include "registrations/forms/PersonTypeView.h"

#include "core/forms/FormGuard.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/DBRadioGroup.h"
#include "platform/dataset/EditMask.h"

TFrmTransport::TFrmTransport(QWidget* parent)
    : TFrmRegistration(new RegistrationModule(TransportRegistration(DmBasic())), parent)
{
    setWindowTitle(QStringLiteral("Transporte"));
    // Stored by value: the first entry writes "0" and the second "1". RecordShown compares with
    // that "1", so the two must change together.
    dbrType = addRadioGroup(QStringLiteral("dbrType"), QStringLiteral(" Tipo "), QStringLiteral("TPR_TYPE"), PersonTypes(), 0, 0, 4,
                            {ChoiceStorage::Values, {QStringLiteral("0"), QStringLiteral("1")}});
    dbeName = addEdit(QStringLiteral("dbeName"), QStringLiteral("Nome"), QStringLiteral("TPR_NAME"), 1, 0, 4);
    dbeAddress = addEdit(QStringLiteral("dbeAddress"), QStringLiteral("Endereço"), QStringLiteral("TPR_ADDRESS"), 2, 0, 3);
    dbeNumber = addEdit(QStringLiteral("dbeNumber"), QStringLiteral("Número"), QStringLiteral("TPR_NUMBER"), 2, 3);
    dbeNeighbor = addEdit(QStringLiteral("dbeNeighbor"), QStringLiteral("Bairro"), QStringLiteral("TPR_NEIGHBOR"), 3, 0, 2);
    dbeComp = addEdit(QStringLiteral("dbeComp"), QStringLiteral("Complemento"), QStringLiteral("TPR_COMP"), 3, 2, 2);
    // The helper builds the whole city row; its parts are kept in the form's own members, the name
    // from shown[0] and the state from shown[1].
    const LookupRow city = addCityRow(*this, 4);
    dbeCityId = city.code;
    btnCity = city.button;
    dbeCityName = city.shown[0];
    dbeUf = city.shown[1];
    dbeCep = addEdit(QStringLiteral("dbeCep"), QStringLiteral("Cep"), QStringLiteral("TPR_CEP"), 5, 0);
    dbeCep->setEditMask(QString::fromLatin1(MaskCep));
    dbeDoc = addEdit(QStringLiteral("dbeDoc"), QStringLiteral("CPF"), QStringLiteral("TPR_DOC"), 5, 1, 2);
    dbeInsc = addEdit(QStringLiteral("dbeInsc"), QStringLiteral("R.G"), QStringLiteral("TPR_INSC"), 5, 3);
    dbeTelephone = addEdit(QStringLiteral("dbeTelephone"), QStringLiteral("Telefone"), QStringLiteral("TPR_TELEPHONE1"), 6, 0);
    dbeTelephone->setEditMask(QString::fromLatin1(MaskPhone));
    dbeContact = addEdit(QStringLiteral("dbeContact"), QStringLiteral("Contato"), QStringLiteral("TPR_CONTACT"), 6, 1, 3);
    ConnectGuarded(dbrType, &DBRadioGroup::clicked, this, &TFrmTransport::dbrTypeClick);
    setFirstControl(dbeName);
    // No record is shown yet, so the labels start in the individual's form.
    ShowPersonType(false, labelFor(dbeDoc), dbeDoc, labelFor(dbeInsc));
    resize(640, 420);
}

void TFrmTransport::dbrTypeClick()
{
    // Index 1 is the company; index 0, or no choice at all, counts as an individual.
    ShowPersonType(dbrType->itemIndex() == 1, labelFor(dbeDoc), dbeDoc, labelFor(dbeInsc));
}

void TFrmTransport::RecordShown()
{
    // Reads the record and not the radio group. HasRecord is tested first so that no field is read
    // without a record, and trimming lets a padded "1 " still count as a company.
    const bool company = module()->HasRecord() && module()->Text(QStringLiteral("TPR_TYPE")).trimmed() == QLatin1String("1");
    ShowPersonType(company, labelFor(dbeDoc), dbeDoc, labelFor(dbeInsc));
}
