/*
 * Builds the salesman window from controls bound by name to the SLM_ fields and keeps its captions
 * in step with the person type. showType is the one place that switches the view: a radio click
 * passes it the chosen position, RecordShown the stored SLM_TYPE, and a new record starts as a
 * person. The type choice is locked when an edit begins and freed again by the next insert.
 */
#include "registrations/forms/TFrmSalesMan.h"

#include "registrations/RegistrationModule.h"
#include "registrations/SalesManRegistrations.h"
#include "registrations/TDmBasic.h"
#include "registrations/forms/LookupRows.h"
#include "registrations/forms/PersonTypeView.h"

#include "core/forms/FormGuard.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/DBCheckBox.h"
#include "platform/ui/DBCurrencyEdit.h"
#include "platform/ui/DBDateEdit.h"
#include "platform/ui/DBMemo.h"
#include "platform/ui/DBRadioGroup.h"
#include "platform/dataset/EditMask.h"

#include <QLabel>

TFrmSalesMan::TFrmSalesMan(QWidget* parent)
    : TFrmRegistration(new RegistrationModule(SalesManRegistration(DmBasic())), parent)
{
    setWindowTitle(QStringLiteral("Vendedor"));
    // Stored by position, so the order of PersonTypes() is part of the data: dbrTypeClick and
    // RecordShown both take 1 for a company. The group spans columns 0 to 2 of row 0, which leaves
    // column 3 to the check box.
    dbrType = addRadioGroup(QStringLiteral("dbrType"), QStringLiteral(" Tipo "), QStringLiteral("SLM_TYPE"), PersonTypes(), 0, 0, 3,
                            {ChoiceStorage::Position, {}});
    // Ticked stores "I", unticked "A".
    cbInativo = addCheckBox(QStringLiteral("cbInativo"), QStringLiteral("Inativo"), QStringLiteral("SLM_STATUS"), QStringLiteral("I"),
                            QStringLiteral("A"), 0, 3);
    dbeName = addEdit(QStringLiteral("dbeName"), QStringLiteral("Nome"), QStringLiteral("SLM_NAME"), 1, 0, 4, DBEdit::CharCase::Upper);
    dbeAddress = addEdit(QStringLiteral("dbeAddress"), QStringLiteral("Endereço"), QStringLiteral("SLM_ADDRESS"), 2, 0, 3);
    dbeNumber = addEdit(QStringLiteral("dbeNumber"), QStringLiteral("Número"), QStringLiteral("SLM_NUMBER"), 2, 3);
    dbeCompletion = addEdit(QStringLiteral("dbeCompletion"), QStringLiteral("Complemento"), QStringLiteral("SLM_COMPLETION"), 3, 0, 2);
    dbeNeighbor = addEdit(QStringLiteral("dbeNeighbor"), QStringLiteral("Bairro"), QStringLiteral("SLM_NEIGHBOR"), 3, 2);
    dbeCep = addEdit(QStringLiteral("dbeCep"), QStringLiteral("Cep"), QStringLiteral("SLM_CEP"), 3, 3);
    dbeCep->setEditMask(QString::fromLatin1(MaskCep));
    const LookupRow city = addCityRow(*this, 4);
    dbeCityId = city.code;
    btnCity = city.button;
    // The indexes follow the order in which addCityRow lists its shown edits: name first, then
    // state.
    dbeCityName = city.shown[0];
    dbeUf = city.shown[1];
    dbeDoc = addEdit(QStringLiteral("dbeDoc"), QStringLiteral("CPF"), QStringLiteral("SLM_DOC"), 5, 0, 2);
    dbeInsEstadual = addEdit(QStringLiteral("dbeInsEstadual"), QStringLiteral("R.G"), QStringLiteral("SLM_INSESTADUAL"), 5, 2);
    dbdDateNasc = addDateEdit(QStringLiteral("dbdDateNasc"), QStringLiteral("Data de Nascto"), QStringLiteral("SLM_DATENASC"), 5, 3);
    dbeTelephone1 = addEdit(QStringLiteral("dbeTelephone1"), QStringLiteral("Telefone"), QStringLiteral("SLM_TELEPHONE1"), 6, 0);
    dbeTelephone2 = addEdit(QStringLiteral("dbeTelephone2"), QStringLiteral(" Fax"), QStringLiteral("SLM_TELEPHONE2"), 6, 1);
    dbeMobile = addEdit(QStringLiteral("dbeMobile"), QStringLiteral("Móvel"), QStringLiteral("SLM_MOBILE"), 6, 2);
    for (DBEdit* phone : {dbeTelephone1, dbeTelephone2, dbeMobile})
        phone->setEditMask(QString::fromLatin1(MaskPhone));
    rcComissao = addCurrencyEdit(QStringLiteral("rcComissao"), QStringLiteral("Comissão"), QStringLiteral("SLM_COMISSAO"), 6, 3);
    dbmNote = addMemo(QStringLiteral("dbmNote"), QStringLiteral("Anotações"), QStringLiteral("SLM_NOTE"), 7, 0, 4);
    ConnectGuarded(dbrType, &DBRadioGroup::clicked, this, &TFrmSalesMan::dbrTypeClick);
    setFirstControl(dbeName);
    // Must come after the edits are made, since showType uses dbeDoc, dbeInsEstadual, dbdDateNasc
    // and their labels.
    showType(false);
    resize(680, 520);
}

void TFrmSalesMan::showType(bool company)
{
    ShowPersonType(company, labelFor(dbeDoc), dbeDoc, labelFor(dbeInsEstadual));
    // A birth date belongs to a person.
    dbdDateNasc->setVisible(!company);
    // The label is a separate widget; left visible, it would stand over an empty place.
    labelFor(dbdDateNasc)->setVisible(!company);
}

void TFrmSalesMan::btnInsertClick()
{
    TFrmRegistration::btnInsertClick();
    // An earlier edit may have left the choice disabled.
    dbrType->setEnabled(true);
    showType(false);
}

void TFrmSalesMan::btnEditClick()
{
    // The base may end without an edit being open, so the state is asked afterwards and the choice
    // is locked only when there is one.
    TFrmRegistration::btnEditClick();
    // The type is fixed once the salesman was saved.
    if (module()->IsEditing())
        dbrType->setEnabled(false);
}

void TFrmSalesMan::dbrTypeClick()
{
    showType(dbrType->itemIndex() == 1);
}

void TFrmSalesMan::RecordShown()
{
    // HasRecord comes first, so the field is not read without a record; the view is then that of a
    // person. SLM_TYPE 1 gives the company view and hides the birth date, 0 shows it.
    showType(module()->HasRecord() && module()->Field(QStringLiteral("SLM_TYPE"))->asInteger() == 1);
}
