#pragma once
// The registration of the log-on's forms that the menu opens: the users
// (frmUsers) and their menu rights (frmPermitionUsers). Called by the programs at
// start-up (core/app).

void RegisterLogonForms();
