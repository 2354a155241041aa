#pragma once
// Registers the purchasing windows the main menu opens (the purchase invoice, the purchase order).

void RegisterPurchasingForms();
