/*
 * Adds the form of the menu rights to the form registry.
 */
#include "core/logonforms/LogonForms.h"

#include "core/logonforms/TFrmPermitionUsers.h"
#include "platform/ui/FormRegistry.h"

void RegisterLogonForms()
{
    FormRegistry::add<TFrmPermitionUsers>();
}
