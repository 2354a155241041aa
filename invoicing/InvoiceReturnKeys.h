#pragma once
// The referenced keys of a return invoice (an outgoing invoice of finality 3 or 18
// names the NF-e it returns): the rows of INVOICERETURN nested in the invoice, one
// added at a time through the "Chave(s) Devolução" dialog. A key is typed, or read
// from a purchase invoice already registered; it is kept only when it is an access
// key: 44 digits whose last is the modulo-11 check digit of the others. Rows reach
// the database with the invoice's save, which draws their keys. QtCore only; UI
// thread only; dataset calls throw DataSetError, statements DbError.

#include "core/base/Outcome.h"

#include <QString>

class TDmDriveSale;

// "Incluir": a new row (NF-e, active, the server's date, no key yet) in insert.
void StartReturnKey(TDmDriveSale& module);
// Enter in the purchase number: the access key of that purchase invoice of the
// company (the shop's COMPANY parameter when `companyId` is 0) into the row; NotFound
// with the key left as it was when the invoice has none.
Outcome LoadPurchaseKey(TDmDriveSale& module, int purchaseId, int companyId);
// What the key field keeps of a typed text: its digits.
QString ReturnKeyDigits(const QString& typed);
// "&Gravar": Refused on IVR_KEY for a key that is not 44 digits or whose check digit
// does not add up; else the row is posted.
Outcome SaveReturnKey(TDmDriveSale& module);
// "&Cancelar", "&Sair" and closing: a row still being keyed is dropped.
void CancelReturnKey(TDmDriveSale& module);
