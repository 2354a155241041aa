#pragma once
// The sales invoice windows the main menu opens, registered by class name, and the
// invoicing dialogs the purchase invoice window opens for its entry NF-e.
void RegisterInvoicingForms();
// The DANFE dialog (kind "E"), the motive dialog and the correction letter filled
// into the purchase window's EntryNfeDialogs; part of RegisterInvoicingForms().
void RegisterEntryNfeDialogs();
