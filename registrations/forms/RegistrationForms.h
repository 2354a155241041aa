#pragma once
// Registers the registration windows with the form registry under their class names,
// so that the main menu opens them by item name. The programs call it once at start;
// calling it again changes nothing. UI thread only.

void RegisterRegistrationForms();
