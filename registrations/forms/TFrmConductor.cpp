/*
 * Builds the entry form for the CND_ fields over a RegistrationModule made from the conductor
 * registration. The constructor does all the work: each add call creates a control, ties it to the
 * named field and places it on the form's grid. The form holds no load, save or delete code of its
 * own and leaves these to TFrmRegistration and the module passed to it.
 */
#include "registrations/forms/TFrmConductor.h"

#include "registrations/RegistrationModule.h"
#include "registrations/TDmBasic.h"
#include "registrations/TransportRegistrations.h"
#include "registrations/forms/LookupRows.h"

#include "platform/dataset/EditMask.h"

TFrmConductor::TFrmConductor(QWidget* parent)
    : TFrmRegistration(new RegistrationModule(ConductorRegistration(DmBasic())), parent)
{
    setWindowTitle(QStringLiteral("Condutor"));
    const auto upper = DBEdit::CharCase::Upper;
    // The numbers after the field name are row, column and columns spanned, on a grid four columns
    // wide. The name at 0, 0, 4 fills its row, while the address at 1, 0, 3 leaves column 3 free
    // for the number at 1, 3, 1. Widening one control means moving its neighbour.
    dbeName = addEdit(QStringLiteral("dbeName"), QStringLiteral("Nome"), QStringLiteral("CND_NAME"), 0, 0, 4, upper);
    dbeName->setCharLimit(50);
    dbeAddress = addEdit(QStringLiteral("dbeAddress"), QStringLiteral("Endereço"), QStringLiteral("CND_ADDRESS"), 1, 0, 3, upper);
    dbeAddress->setCharLimit(50);
    dbeNumber = addEdit(QStringLiteral("dbeNumber"), QStringLiteral("Número"), QStringLiteral("CND_NUMBER"), 1, 3, 1, upper);
    dbeNumber->setCharLimit(10);
    dbeCompletion = addEdit(QStringLiteral("dbeCompletion"), QStringLiteral("Complemento"), QStringLiteral("CND_COMPLETION"), 2, 0, 2, upper);
    dbeCompletion->setCharLimit(30);
    dbeNeighbor = addEdit(QStringLiteral("dbeNeighbor"), QStringLiteral("Bairro"), QStringLiteral("CND_NEIGHBOR"), 2, 2, 2, upper);
    dbeNeighbor->setCharLimit(30);
    // One call fills row 3 and hands back its controls. The shown fields are taken by position,
    // name first and then UF, so their order in the helper matters here.
    const LookupRow city = addCityRow(*this, 3);
    dbeCityId = city.code;
    btnCity = city.button;
    dbeCityName = city.shown[0];
    dbeUf = city.shown[1];
    dbeCep = addEdit(QStringLiteral("dbeCep"), QStringLiteral("Cep"), QStringLiteral("CND_CEP"), 4, 0);
    dbeCep->setEditMask(QString::fromLatin1(MaskCep));
    dbeTelephone = addEdit(QStringLiteral("dbeTelephone"), QStringLiteral("Telefone"), QStringLiteral("CND_TELEPHONE1"), 4, 1);
    dbeTelephone->setEditMask(QString::fromLatin1(MaskPhone));
    dbeMobile = addEdit(QStringLiteral("dbeMobile"), QStringLiteral("Tel. Móvel"), QStringLiteral("CND_MOBILE"), 4, 2);
    dbeMobile->setEditMask(QString::fromLatin1(MaskMobile));
    dbeDoc = addEdit(QStringLiteral("dbeDoc"), QStringLiteral("CPF"), QStringLiteral("CND_DOC"), 5, 0);
    dbeDoc->setEditMask(QString::fromLatin1(MaskCpf));
    dbeDateNasc = addDateEdit(QStringLiteral("dbeDateNasc"), QStringLiteral("Data Nascto"), QStringLiteral("CND_DATENASC"), 5, 1);
    dbeNumCnh = addEdit(QStringLiteral("dbeNumCnh"), QStringLiteral("CNH"), QStringLiteral("CND_NUMCNH"), 5, 2, 1, upper);
    dbeNumCnh->setCharLimit(14);
    dbeModel = addEdit(QStringLiteral("dbeModel"), QStringLiteral("Modelo CNH"), QStringLiteral("CND_MODEL"), 5, 3, 1, upper);
    dbeModel->setCharLimit(2);
    dbmNote = addMemo(QStringLiteral("dbmNote"), QStringLiteral("Anotações"), QStringLiteral("CND_NOTE"), 6, 0, 4);
    setFirstControl(dbeName);
    resize(640, 460);
}
