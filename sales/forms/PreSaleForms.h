#pragma once
// The pre-sale's windows the back office's menu opens: the counter screen (its
// payment, exchange and coupon dialogs are opened by it). Safe to call twice.
void RegisterPreSaleForms();
