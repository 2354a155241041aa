#include "core/logonforms/LogonForms.h"

#include "core/logonforms/TFrmPermitionUsers.h"
#include "core/logonforms/TFrmUsers.h"
#include "platform/ui/FormRegistry.h"

void RegisterLogonForms()
{
    FormRegistry::add<TFrmUsers>();
    FormRegistry::add<TFrmPermitionUsers>();
}
