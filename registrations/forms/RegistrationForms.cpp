#include "registrations/forms/RegistrationForms.h"

#include "registrations/forms/TFrmAgencyBank.h"
#include "registrations/forms/TFrmBank.h"
#include "registrations/forms/TFrmCity.h"
#include "registrations/forms/TFrmGenero.h"
#include "registrations/forms/TFrmGroupCostCenter.h"
#include "registrations/forms/TFrmGroupProduct.h"
#include "registrations/forms/TFrmNcm.h"
#include "registrations/forms/TFrmOperationCostCenter.h"
#include "registrations/forms/TFrmSalesMan.h"
#include "registrations/forms/TFrmSessionProduct.h"
#include "registrations/forms/TFrmSubGroup.h"
#include "registrations/forms/TFrmSubGroupCostCenter.h"
#include "registrations/forms/TFrmTransport.h"
#include "registrations/forms/TFrmUsers.h"
#include "registrations/forms/TFrmVehicle.h"
#include "registrations/forms/TFrmAliquot.h"
#include "registrations/forms/TFrmCfop.h"
#include "registrations/forms/TFrmFiguraFiscalProduct.h"
#include "registrations/forms/TFrmPayment.h"
#include "registrations/forms/TFrmTemplateNF.h"
#include "registrations/forms/TFrmTypeOperation.h"

#include "platform/ui/FormRegistry.h"

namespace {

template <class Form>
void add(const char* className)
{
    FormRegistry::add(QString::fromLatin1(className), [] { return static_cast<QWidget*>(new Form); });
}

} // namespace

void RegisterRegistrationForms()
{
    add<TFrmSessionProduct>("TFrmSessionProduct");
    add<TFrmGroupProduct>("TFrmGroupProduct");
    add<TFrmSubGroup>("TFrmSubGroup");
    add<TFrmGenero>("TFrmGenero");
    add<TFrmTransport>("TFrmTransport");
    add<TFrmVehicle>("TFrmVehicle");
    add<TFrmCity>("TFrmCity");
    add<TFrmAgencyBank>("TFrmAgencyBank");
    add<TFrmBank>("TFrmBank");
    add<TFrmSalesMan>("TFrmSalesMan");
    add<TFrmGroupCostCenter>("TFrmGroupCostCenter");
    add<TFrmSubGroupCostCenter>("TFrmSubGroupCostCenter");
    add<TFrmOperationCostCenter>("TFrmOperationCostCenter");
    add<TFrmNcm>("TFrmNcm");
    add<TFrmUsers>("TFrmUsers");
    add<TFrmPayment>("TFrmPayment");
    add<TFrmAliquot>("TFrmAliquot");
    add<TFrmCfop>("TFrmCfop");
    add<TFrmTemplateNF>("TFrmTemplateNF");
    add<TFrmTypeOperation>("TFrmTypeOperation");
    add<TFrmFiguraFiscalProduct>("TFrmFiguraFiscalProduct");
}
