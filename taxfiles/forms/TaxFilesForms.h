#pragma once
// Registers the tax-file windows with the form registry under their class names. The
// programs call it once at start; calling it again changes nothing. UI thread only.

void RegisterTaxFilesForms();
