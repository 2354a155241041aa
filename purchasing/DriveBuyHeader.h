#pragma once
// The key fields of a purchase invoice's header (company, operation type, payment,
// issuer, carrier, vehicle, cost centre): each code the record holds is looked up
// and the columns it brings are copied into the current cdsDriveBuy record (joined
// columns, never written), or cleared when there is no such row. The form runs them
// on Enter in a code field and the save runs them again. Codes are bound, never
// spliced. Also the operation type's note and the import declaration in the
// invoice's notes, each put there once, and a customer turned into a supplier for a
// document of the shop's own. QtCore only; UI thread only; dataset calls throw
// DataSetError, statements DbError.

#include <QString>

class TDmDriveBuy;
class TDmSupplier;

enum class HeaderKind {
    Company = 1,
    TypeOperation = 2,
    Payment = 5,
    Issuer = 6,
    Transport = 8,
    Vehicle = 9,
    CostCenter = 10,
};

// The notes of an invoice hold at most this many characters (DVB_OBS).
inline constexpr int kInvoiceNotesLength = 500;

// Looks the code of `kind` up; true when a row was found. The company's code, when
// the field is empty, is `rememberedCompany`. `keepPayment` keeps the payment fields
// when an operation type is checked again (the save); without it a type that
// generates payables clears them, and one that does not takes the shop's PAYMENT.
// The operation type's note goes in front of the notes once; `notesCut` is set when
// the notes had to be cut to fit.
bool LookupHeader(TDmDriveBuy& module, HeaderKind kind, bool keepPayment = false, int rememberedCompany = 0,
                  bool* notesCut = nullptr);

// The key of the active supplier holding the customer's document; when none, the
// customer is copied into a new supplier (through `suppliers`) and its key returned.
// 0 when the customer does not exist or the supplier could not be written ("Erro ao
// gravar PEOPLE como SUPPLIER" in the day log).
// `refusal`, when given, receives why the supplier registration refused the customer.
int SupplierFromCustomer(TDmDriveBuy& module, TDmSupplier& suppliers, int peopleId, const QString& peopleDocument,
                         QString* refusal = nullptr);

// `text` put in front of the invoice's notes, unless the notes already hold it.
// The notes are cut to the column's length when the whole would not fit; true then.
bool PrependNote(TDmDriveBuy& module, const QString& text);
// `text` added at the end of the notes, unless they already hold it; cut as above.
bool AppendNote(TDmDriveBuy& module, const QString& text);
