/*
 * Adds the three maintenance form classes to the form registry, so one call at start-up makes them
 * available there.
 */
#include "core/maintenanceforms/MaintenanceForms.h"

#include "core/maintenanceforms/TFrmExecuteScript.h"
#include "core/maintenanceforms/TFrmSendEmail.h"
#include "core/maintenanceforms/TfrmBackup.h"
#include "platform/ui/FormRegistry.h"

void RegisterMaintenanceForms()
{
    FormRegistry::add<TFrmExecuteScript>();
    FormRegistry::add<TfrmBackup>();
    FormRegistry::add<TFrmSendEmail>();
}
