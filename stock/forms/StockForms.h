#pragma once
// The stock windows for the main menu: the movement browser and the stock count.

void RegisterStockForms();
