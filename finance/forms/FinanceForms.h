#pragma once
// The finance windows the main menu opens, registered for the form registry. Safe
// to call twice.
void RegisterFinanceForms();
