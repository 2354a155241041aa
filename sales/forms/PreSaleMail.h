#pragma once
// Ctrl+E of the pre-sale screen: the loaded pre-sale's items exported as the order
// file, then, when the clerk wants it, mailed to the customer through the e-mail
// dialog with the company's mail settings. The folder's files are removed once the
// mail is done with. UI thread only; never throws.

class QWidget;
class TDmOrderSale;

void OfferPreSaleMail(QWidget* owner, TDmOrderSale& module);
