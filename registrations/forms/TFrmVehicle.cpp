/*
 * Builds the vehicles' window, with the owner's details shown according to the kind of person. The
 * choice lists and the owner type are stored as positions, so the order of the entries is part of
 * the stored data. When a saved record is shown, its positions are first checked against the lists
 * and a bad one is logged, and then the owner's labels are set. The click handler and the
 * constructor set those labels through the same ShowPersonType call.
 */
#include "registrations/forms/TFrmVehicle.h"

#include "registrations/RegistrationModule.h"
#include "registrations/TDmBasic.h"
#include "registrations/TransportRegistrations.h"
#include "registrations/forms/LookupRows.h"
#include "registrations/forms/PersonTypeView.h"

#include "core/base/DayLog.h"
#include "core/forms/FormGuard.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/CodeField.h"
#include "platform/ui/DBComboBox.h"
#include "platform/ui/DBCurrencyEdit.h"
#include "platform/ui/DBRadioGroup.h"

TFrmVehicle::TFrmVehicle(QWidget* parent)
    : TFrmRegistration(new RegistrationModule(VehicleRegistration(DmBasic())), parent)
{
    setWindowTitle(QStringLiteral("Veículo "));
    dbePlaque = addEdit(QStringLiteral("dbePlaque"), QStringLiteral("Placa"), QStringLiteral("VHC_PLAQUE"), 0, 0, 1,
                        DBEdit::CharCase::Upper);
    dbePlaque->setCharLimit(7);
    dbeRenavam = addEdit(QStringLiteral("dbeRenavam"), QStringLiteral("Renavam"), QStringLiteral("VHC_RENAVAM"), 0, 1);
    dbeRenavam->setCharLimit(11);
    dbeRntrc = addEdit(QStringLiteral("dbeRntrc"), QStringLiteral("RNTRC"), QStringLiteral("VHC_RNTRC"), 0, 2);
    dbeIdAntt = addEdit(QStringLiteral("dbeIdAntt"), QStringLiteral("Código ANTT"), QStringLiteral("VHC_IDANTT"), 0, 3);
    InstallCodeField(dbeIdAntt);
    // The helper fills row 1 and hands back its controls; shown[0] is the city name and shown[1]
    // the state.
    const LookupRow city = addCityRow(*this, 1);
    dbeCityId = city.code;
    btnCity = city.button;
    dbeCityName = city.shown[0];
    dbeUf = city.shown[1];
    dbeTara = addCurrencyEdit(QStringLiteral("dbeTara"), QStringLiteral("Tara (KG)"), QStringLiteral("VHC_TARA"), 2, 0);
    dbePesoKlg = addCurrencyEdit(QStringLiteral("dbePesoKlg"), QStringLiteral("Capacidade (KG)"), QStringLiteral("VHC_PESOKLG"), 2, 1);
    dbePesoMcb = addCurrencyEdit(QStringLiteral("dbePesoMcb"), QStringLiteral("Capacidade (M3)"), QStringLiteral("VHC_PESOMCB"), 2, 2);
    // The lists and the type keep the position of the chosen entry.
    const ChoiceStorage byPosition{ChoiceStorage::Position, {}};
    cbTypeCam = addComboBox(QStringLiteral("cbTypeCam"), QStringLiteral("Tipo de Rodado"), QStringLiteral("VHC_TYPECAM"),
                            VehicleTruckTypes(), 3, 0, 2, byPosition);
    cbTypeCar = addComboBox(QStringLiteral("cbTypeCar"), QStringLiteral("Tipo de Carroceria"), QStringLiteral("VHC_TYPECAR"),
                            VehicleBodyTypes(), 3, 2, 2, byPosition);
    // Position 1 is the company, the number that both dbrTypeClick and RecordShown test for.
    dbrType = addRadioGroup(QStringLiteral("dbrType"), QStringLiteral(" Proprietário "), QStringLiteral("VHC_TYPE"), PersonTypes(), 4, 0, 4,
                            byPosition);
    dbeNameProp = addEdit(QStringLiteral("dbeNameProp"), QStringLiteral("Nome"), QStringLiteral("VHC_NAMEPROP"), 5, 0, 4,
                          DBEdit::CharCase::Upper);
    dbeDocProp = addEdit(QStringLiteral("dbeDocProp"), QStringLiteral("CPF"), QStringLiteral("VHC_DOCPROP"), 6, 0, 2);
    dbeIestProp = addEdit(QStringLiteral("dbeIestProp"), QStringLiteral("R.G"), QStringLiteral("VHC_IESTPROP"), 6, 2);
    cbTypeProp = addComboBox(QStringLiteral("cbTypeProp"), QStringLiteral("Tipo de Proprietário"), QStringLiteral("VHC_TYPEPROP"),
                             VehicleOwnerKinds(), 6, 3, 1, byPosition);
    ConnectGuarded(dbrType, &DBRadioGroup::clicked, this, &TFrmVehicle::dbrTypeClick);
    setFirstControl(dbeNameProp);
    // Matches the "CPF" and "R.G" captions given above until a record or a click says otherwise.
    ShowPersonType(false, labelFor(dbeDocProp), dbeDocProp, labelFor(dbeIestProp));
    resize(680, 480);
}

void TFrmVehicle::dbrTypeClick()
{
    // Uses the control's index, since the click is the newest choice; no selection counts as an
    // individual.
    ShowPersonType(dbrType->itemIndex() == 1, labelFor(dbeDocProp), dbeDocProp, labelFor(dbeIestProp));
}

void TFrmVehicle::RecordShown()
{
    // A new record has no stored positions to check.
    const bool loaded = module()->HasRecord() && !module()->IsNew();
    // Each list is paired with its number of entries, taken from the same functions that filled
    // the combo boxes, so the limits follow the lists when entries are added.
    if (loaded) {
        // A stored position beyond its list shows no entry; the record is shown anyway.
        const QList<QPair<DBComboBox*, int>> lists{{cbTypeCam, int(VehicleTruckTypes().size())},
                                                  {cbTypeCar, int(VehicleBodyTypes().size())},
                                                  {cbTypeProp, int(VehicleOwnerKinds().size())}};
        for (const auto& [list, entries] : lists) {
            // The field name comes from the control's own binding, so it is not written a second
            // time here. A blank field is passed over: nothing chosen is not an error.
            const QString field = list->dataLink()->fieldName();
            if (module()->IsBlank(field))
                continue;
            const int position = module()->Field(field)->asInteger();
            // Valid positions run from 0 to entries - 1: in a list of 6, position 5 passes and 6
            // is logged.
            if (position < 0 || position >= entries) {
                WriteLog(QStringLiteral("Erro ao setar combo"));
                // One log line per record is enough. The break leaves only this loop, so the
                // owner's labels below are still set.
                break;
            }
        }
    }
    // Outside the check above because it applies to new records too; with no record the labels
    // return to the individual's form.
    const bool company = module()->HasRecord() && module()->Field(QStringLiteral("VHC_TYPE"))->asInteger() == 1;
    ShowPersonType(company, labelFor(dbeDocProp), dbeDocProp, labelFor(dbeIestProp));
}
