#pragma once
// A goods-exchange voucher taken as payment by a sale: the check, inside the sale's
// own transaction, that the voucher is still usable and used by no other active
// sale. The voucher's row is locked first, so two terminals saving sales with the
// same voucher at the same moment cannot both pass. Free functions; UI thread (or
// the caller's one thread) per connection.

#include "platform/base/TivraError.h"

class DbConnection;
class DbTransaction;

// Refusal of a voucher at the save, with the message for the clerk.
class ExchangeVoucherRefused final : public TivraError
{
public:
    using TivraError::TivraError;
};

// Locks the voucher `voucherId` in `tx` and checks it is an exchange voucher
// (operation finality 6) with status 'O', 'P' or 'C' that no active ORDERSALE other
// than `orderId` refers to. Throws ExchangeVoucherRefused when not, also when
// another transaction holds the voucher; a failing statement throws DbError.
void ClaimExchangeVoucher(DbConnection& connection, DbTransaction& tx, int voucherId, int orderId);

// An active voucher (status other than 'I') of that key and company exists.
bool ExchangeVoucherExists(DbConnection& connection, int voucherId, int companyId);
