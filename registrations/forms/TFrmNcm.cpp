/*
 * Sets up the NCM registration screen: the constructor gives the base form a module made from
 * NcmRegistration and binds the controls to its TBT_ fields by name. Loading and the rest of the
 * record handling are left to TFrmRegistration. The one behaviour added here is that
 * edtCodigoKeyDown resets the dataset's sort before the base method runs.
 */
#include "registrations/forms/TFrmNcm.h"

#include "registrations/NcmRegistration.h"
#include "registrations/RegistrationModule.h"
#include "registrations/TDmBasic.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/CodeField.h"
#include "platform/ui/DBCheckBox.h"
#include "platform/ui/DBCurrencyEdit.h"

TFrmNcm::TFrmNcm(QWidget* parent)
    : TFrmRegistration(new RegistrationModule(NcmRegistration(DmBasic())), parent)
{
    setWindowTitle(QStringLiteral("NCM"));
    dbeDesc = addEdit(QStringLiteral("dbeDesc"), QStringLiteral("Descrição"), QStringLiteral("TBT_DESC"), 0, 0, 3);
    dbeNcm = addEdit(QStringLiteral("dbeNcm"), QStringLiteral("NCM"), QStringLiteral("TBT_NCM"), 0, 3);
    dbeNcm->setCharLimit(8);
    // No search handler is passed here, unlike for code fields that look up another record.
    InstallCodeField(dbeNcm);
    rxDbAlqta = addCurrencyEdit(QStringLiteral("rxDbAlqta"), QStringLiteral("Aliquota"), QStringLiteral("TBT_ALQTA"), 1, 0);
    rxDbPisEnt = addCurrencyEdit(QStringLiteral("rxDbPisEnt"), QStringLiteral("Pis Entrada"), QStringLiteral("TBT_PISENT"), 1, 1);
    rxDbCofEnt = addCurrencyEdit(QStringLiteral("rxDbCofEnt"), QStringLiteral("Cofins Entrada"), QStringLiteral("TBT_COFENT"), 1, 2);
    rxDbPisSaiReal = addCurrencyEdit(QStringLiteral("rxDbPisSaiReal"), QStringLiteral("Pis Saída"), QStringLiteral("TBT_PISSAIREAL"), 2, 0);
    rxDbCofSaiReal =
        addCurrencyEdit(QStringLiteral("rxDbCofSaiReal"), QStringLiteral("Cofins Saída"), QStringLiteral("TBT_COFSAIREAL"), 2, 1);
    rxDbPisSaiPres =
        addCurrencyEdit(QStringLiteral("rxDbPisSaiPres"), QStringLiteral("Pis Presumido"), QStringLiteral("TBT_PISSAIPRES"), 2, 2);
    rxDbCofSaiPres =
        addCurrencyEdit(QStringLiteral("rxDbCofSaiPres"), QStringLiteral("Cofins Presumido"), QStringLiteral("TBT_COFSAIPRES"), 2, 3);
    cbInativo = addCheckBox(QStringLiteral("cbInativo"), QStringLiteral("Inativo"), QStringLiteral("TBT_STATUS"), QStringLiteral("I"),
                            QStringLiteral("A"), 1, 3);
    setFirstControl(dbeDesc);
    resize(640, 320);
}

void TFrmNcm::edtCodigoKeyDown()
{
    // A search's sort stays out of the next load.
    module()->dataSet()->SetIndexFieldNames(QString());
    // The base method runs last, because the sort has to be cleared before it loads a record.
    TFrmRegistration::edtCodigoKeyDown();
}
