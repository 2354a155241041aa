#pragma once
// The supplier references of the product being edited (the nested cdsProductRef):
// the code, packaging and EAN under which a supplier sells it. New, edit, retire,
// the supplier lookup and the checks of a save, among them that a supplier's code
// names one product only. The rows reach the database with the product's save.
// Owned by ProductService, on the UI thread; the answers come as RegistrationResult.

#include "registrations/RegistrationModule.h"

#include <QString>

class ClientDataSet;
class ProductService;

class ProductReferences final
{
public:
    explicit ProductReferences(ProductService& service);

    ClientDataSet* rows() const;
    bool IsEditing() const;

    // A supplier's code as it is kept: upper case, without any blank ("ab 12 3" is
    // "AB123").
    static QString StoredReference(const QString& typed);

    // "Novo": a new active row with the product's description.
    void StartReference();
    // "Alterar": Refused "Registro já Excluido!" for a retired row.
    RegistrationResult EditReference();
    // "Excluir" (the caller asked): the row becomes inactive. False without a row.
    bool RetireReference();
    // Enter in the supplier box: the active supplier's name; "O campo Fornecedor  é
    // inválido" when there is none (the name is emptied first).
    RegistrationResult CheckSupplier(const QString& typed);
    // "Gravar": the checks in order, the stored form of the code, the key of a new
    // row, the product's description and bar code, and the row posted.
    RegistrationResult PostReference();
    // "Cancelar".
    void CancelReference();

    // Active products holding an active reference of the supplier with that code,
    // among those with the given bar code when it is a real one (neither empty nor
    // "SEM GTIN").
    int CountReferenceProducts(int supplierId, const QString& reference, const QString& barcode);

private:
    RegistrationResult lookupSupplier(const QVariant& id);

    ProductService& m_service;
};
