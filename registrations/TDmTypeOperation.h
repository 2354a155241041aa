#pragma once
// The operation types (TYPEOPERATION) with their allowed CFOPs (ITEMTYPEOPERATION,
// keyed by type and CFOP together): the kind of document, its finality, the price
// column an invoice takes, what it generates (receivables, stock, fiscal books,
// Sintegra, accounting) and the cost-centre operation it books to. The reserved
// types 777777, 888888 and 999999 and inactive ones never load. A counter-sale kind
// generates everything, a quote nothing, whatever the boxes say. A CFOP is allowed
// once per type and must go the type's way (an entry kind takes CFOPs 1-3, an exit
// kind 5-7); excluding one keeps its row, inactive, until the type is saved.
// Deleting a type deletes its CFOPs (the database refuses a type documents use).
// Owned by its parent (the operation-type form); UI thread only; results as in
// RegistrationModule.

#include "registrations/FiscalCodes.h"
#include "registrations/RegistrationModule.h"

class TDmTypeOperation final : public RegistrationModule
{
    Q_OBJECT

public:
    explicit TDmTypeOperation(DbConnection& connection, QObject* parent = nullptr);

    SqlQuery* sqqTypeOperation;
    SqlQuery* sqqItemTypeOperation;
    ClientDataSet* cdsItemTypeOperation;

    // Editing starts from the lists: a stored price column, kind or finality outside
    // its list becomes the list's first entry (what the form shows for it).
    void SetListsFromRecord();

    // The allowed-CFOP dialog, while the type is new or edited. False: nothing to do.
    bool StartItemInsert();
    bool StartItemEdit();
    // "Excluir": the current CFOP becomes inactive (written with the type).
    bool ExcludeItem();
    bool IsItemEditing() const;
    // Enter in the CFOP code of the row being edited.
    RegistrationResult CheckItemCfop(const QString& typed);
    // "Gravar" of the dialog: the CFOP is required, known, not yet allowed for this
    // type and of the type's direction; the row is posted (in memory) active.
    RegistrationResult SaveItem();
    void CancelItem();

    // The CFOP search of the dialog.
    RegistrationSearchRequest ItemSearchRequest() const;
    void SetItemCfop(const QVariant& code);
};

// The lists of the form and the values they store: kinds 1 to 10, finalities "1" to
// "18" (the stored text), price columns by position 0 to 3.
const QList<FiscalCode>& OperationKinds();
const QList<FiscalCode>& OperationFinalities();
const QStringList& OperationPriceFields();
inline constexpr int kKindQuote = 7;
inline constexpr int kKindCounterSale = 8;
// Which way the documents of a kind go: 1 (entry invoice) and 3 (purchase order) in,
// 2, 4, 7, 8, 9 and 10 (invoices, orders, quotes, counter sales, pre-sales, service
// orders) out; 5 (finance) and 6 (stock) either way.
CfopDirection OperationKindDirection(int kind);
