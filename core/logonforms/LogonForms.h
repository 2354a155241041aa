#pragma once
// The registration of the log-on's form that the menu opens: the users' menu rights
// (frmPermitionUsers). The users themselves are a registration (registrations/forms).
// Called by the programs at start-up (apps/backoffice).

void RegisterLogonForms();
