#pragma once
// The registration of this library's forms with the form registry; the programs call
// it at start-up (apps/backoffice). Of the base forms only the registration base can be
// opened by name.

void RegisterBaseForms();
