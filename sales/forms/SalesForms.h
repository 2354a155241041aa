#pragma once
// Registers the sales windows the main menu opens under their class names.

void RegisterSalesForms();
