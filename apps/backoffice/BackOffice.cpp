/*
 * Gathers what the main window needs: forms in the registry, and a set of callbacks. The register
 * calls must come before a menu item is opened, since the window finds its forms there by name.
 * The callbacks run later, once the window is up, so those that need the database ask the current
 * session at each call instead of keeping a connection.
 */
#include "apps/backoffice/BackOffice.h"

#include "core/forms/BaseForms.h"
#include "core/logon/UserRights.h"
#include "core/logonforms/LogonFlow.h"
#include "core/logonforms/LogonForms.h"
#include "core/maintenanceforms/MaintenanceForms.h"
#include "core/session/Session.h"
#include "core/shell/ShellServices.h"
#include "invoicing/forms/InvoicingForms.h"
#include "finance/PointSalePosting.h"
#include "finance/forms/FinanceForms.h"
#include "purchasing/forms/PurchasingForms.h"
#include "registrations/forms/RegistrationForms.h"
#include "reports/forms/ReportForms.h"
#include "sales/forms/PreSaleForms.h"
#include "sales/forms/SalesForms.h"
#include "stock/forms/StockForms.h"
#include "taxfiles/forms/TaxFilesForms.h"

void RegisterCoreForms()
{
    RegisterBaseForms();
    RegisterLogonForms();
    RegisterMaintenanceForms();
}

void RegisterBackOfficeForms()
{
    RegisterCoreForms();
    RegisterRegistrationForms();
    RegisterPreSaleForms();
    RegisterSalesForms();
    RegisterPurchasingForms();
    RegisterInvoicingForms();
    RegisterStockForms();
    RegisterFinanceForms();
    RegisterReportForms();
    RegisterTaxFilesForms();
}

TFrmMenu::Services BackOfficeMenuServices()
{
    // Starts from the shell's defaults, so a service not replaced below keeps working.
    TFrmMenu::Services services = DefaultMenuServices();
    services.logon = RunLogon;
    services.afterLogon = AfterLogon;
    services.menuOptions = [](int userId) { return UserMenuOptions(CurrentSession().connection(), userId); };
    // The counter-sales receivables catch-up runs before the report program.
    services.updateFinancialPointSale = [] {
        // Connection and company are read when the catch-up runs, because nobody is logged on yet
        // when the services are built.
        const Session& session = CurrentSession();
        return UpdateFinancialPointSale(session.connection(), session.company().id);
    };
    return services;
}
