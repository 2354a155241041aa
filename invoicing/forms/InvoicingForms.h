#pragma once
// The sales invoice windows the main menu opens, registered by class name.
void RegisterInvoicingForms();
