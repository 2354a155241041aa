/*
 * Fills the form registry with the registration windows, one entry for each class. Nearly all are
 * added by type alone through the template; the payment window is added with a written name and a
 * factory function. The includes supply the classes named in the list, so a new window needs both
 * its header and its own entry. Entries do not refer to one another.
 */
#include "registrations/forms/RegistrationForms.h"

#include "registrations/forms/TFrmAgencyBank.h"
#include "registrations/forms/TFrmBank.h"
#include "registrations/forms/TFrmCertifyEletronic.h"
#include "registrations/forms/TFrmCity.h"
#include "registrations/forms/TFrmCompany.h"
#include "registrations/forms/TFrmGenero.h"
#include "registrations/forms/TFrmGroupCostCenter.h"
#include "registrations/forms/TFrmGroupProduct.h"
#include "registrations/forms/TFrmImportXls.h"
#include "registrations/forms/TFrmNcm.h"
#include "registrations/forms/TFrmOperationCostCenter.h"
#include "registrations/forms/TFrmSalesMan.h"
#include "registrations/forms/TFrmPeople.h"
#include "registrations/forms/TFrmSessionProduct.h"
#include "registrations/forms/TFrmSubGroup.h"
#include "registrations/forms/TFrmSubGroupCostCenter.h"
#include "registrations/forms/TFrmSupplier.h"
#include "registrations/forms/TFrmTransport.h"
#include "registrations/forms/TFrmUsers.h"
#include "registrations/forms/TFrmConductor.h"
#include "registrations/forms/TFrmVehicle.h"
#include "registrations/forms/TFrmAliquot.h"
#include "registrations/forms/TFrmCfop.h"
#include "registrations/forms/TFrmFiguraFiscalProduct.h"
#include "registrations/forms/TFrmPayment.h"
#include "registrations/forms/TFrmProduct.h"
#include "registrations/forms/TFrmTemplateNF.h"
#include "registrations/forms/TFrmTypeOperation.h"

#include "platform/ui/FormRegistry.h"

// The payment class sits in the namespace registrations, so its key is spelled out as text to keep
// it free of the qualifier. Its factory makes a new window without a parent on each call and
// returns it as a plain QWidget.
void RegisterRegistrationForms()
{
    // The key comes from the class name, so renaming a form class also changes the name under
    // which the menu must ask for it.
    FormRegistry::add<TFrmSessionProduct>();
    FormRegistry::add<TFrmGroupProduct>();
    FormRegistry::add<TFrmSubGroup>();
    FormRegistry::add<TFrmGenero>();
    FormRegistry::add<TFrmTransport>();
    FormRegistry::add<TFrmVehicle>();
    FormRegistry::add<TFrmConductor>();
    FormRegistry::add<TFrmCity>();
    FormRegistry::add<TFrmAgencyBank>();
    FormRegistry::add<TFrmBank>();
    FormRegistry::add<TFrmSalesMan>();
    FormRegistry::add<TFrmGroupCostCenter>();
    FormRegistry::add<TFrmSubGroupCostCenter>();
    FormRegistry::add<TFrmOperationCostCenter>();
    FormRegistry::add<TFrmNcm>();
    FormRegistry::add<TFrmUsers>();
    // The menu opens it by its plain class name.
    FormRegistry::add(QStringLiteral("TFrmPayment"), [] { return static_cast<QWidget*>(new registrations::TFrmPayment); });
    FormRegistry::add<TFrmAliquot>();
    FormRegistry::add<TFrmCfop>();
    FormRegistry::add<TFrmTemplateNF>();
    FormRegistry::add<TFrmTypeOperation>();
    FormRegistry::add<TFrmFiguraFiscalProduct>();
    FormRegistry::add<TFrmCompany>();
    FormRegistry::add<TFrmCertifyEletronic>();
    // The supplier's account dialog, TFrmAccountSupplier, has no entry here: the supplier window
    // makes it itself, for the record it is editing.
    FormRegistry::add<TFrmSupplier>();
    FormRegistry::add<TFrmPeople>();
    FormRegistry::add<TFrmImportXls>();
    FormRegistry::add<TFrmProduct>();
}
