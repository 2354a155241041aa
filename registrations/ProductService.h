#pragma once
// The product registration without a window: load a product with its nested sets,
// start a new one with the shop's defaults, edit, validate, save it with its price
// rows, supplier references and tax rows in one transaction, retire it, and find
// products by code, bar code, supplier reference or description. The product form
// runs on it, and so do the purchasing imports and the sales screens.
//
//     ProductService products(DmProduct());
//     products.StartInsert();
//     products.SetValue("PRD_DESCRIPTION", "AGUA MINERAL 500ML");   // ... and the rest
//     const RegistrationResult r = products.Save({.confirmBarcode = [] { return true; }});
//     if (!r.ok()) ShowOutcome(this, r);               // the form shows the refusal
//
// It runs a RegistrationModule on the data module's product chain: the checks of a
// save come in the registration's order (the NCM, description, classification,
// packaging, fiscal figure, prices, genre and offer, then the bar code and fiscal
// code uniqueness), each refusing with its own warning and leaving the record as it
// was; every value typed by a user is bound, never written into a statement.
// Several services may share the data module, one at a time. UI thread only;
// results come as RegistrationResult, only programming errors throw.

#include "registrations/RegistrationModule.h"

#include "platform/db/DbResult.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class ClientDataSet;
class DbConnection;
class DbResult;
class DbStatement;
class DbTransaction;
class ProductPrices;
class ProductReferences;
class TDmProduct;

struct ProductSaveOptions {
    // Asked, after the checks passed, when a product without a bar code wants shelf
    // labels: "Deseja gerar Código de Barra ?". Unset answers no.
    std::function<bool()> confirmBarcode;
    // false: the saved product is not loaded again (a bulk load going on to the next
    // one); the data module's chain then holds the record as it was written, without
    // what the database filled into the columns it left empty.
    bool reload = true;
};

// A product found by a description.
struct ProductMatch {
    int id = 0;
    QString description;
    QString barcode;
};

class ProductService final : public QObject
{
    Q_OBJECT

public:
    // A key no product may have: a new product shows it until its first save.
    static constexpr int kNewProductKey = 99999;

    explicit ProductService(TDmProduct& data, QObject* parent = nullptr);
    ~ProductService() override;

    TDmProduct& data() const { return m_data; }
    RegistrationModule* module() const { return m_module; }
    DbConnection& connection() const;
    ClientDataSet* product() const;
    ProductPrices& prices() const { return *m_prices; }
    ProductReferences& references() const { return *m_references; }

    // --- the record ---
    bool HasRecord() const { return m_module->HasRecord(); }
    bool IsEditing() const { return m_module->IsEditing(); }
    bool IsNew() const { return m_module->IsNew(); }
    QVariant Value(const QString& field) const { return m_module->Value(field); }
    QString Text(const QString& field) const { return m_module->Text(field); }
    void SetValue(const QString& field, const QVariant& value) { m_module->SetValue(field, value); }

    // An active product with its nested sets; NotFound for an unknown or retired one.
    RegistrationResult Load(int productId);
    RegistrationResult LoadByCode(const QString& code);
    // A new product being inserted, with the registration's defaults and those the
    // system parameters give (section, group, subgroup, fiscal figure, markup,
    // margin, stock control). The codes filled in are looked up as Enter would; the
    // warnings of those that are invalid come back in order.
    QList<RegistrationResult> StartInsert();
    // The loaded product goes into Edit; false when there is none.
    bool StartEdit();
    // The fiscal code is kept as it is: with UPDATECODFISCAL "0", editing a product
    // that alone holds its fiscal code locks it.
    bool FiscalCodeLocked() const { return m_fiscalCodeLocked; }
    // The checks a price row also needs (the product's own, without uniqueness).
    RegistrationResult Validate();
    // Checks, derives what the save derives (keys, fiscal code, bar code, reduced
    // description...) and writes the product with its nested rows; on success the
    // product is loaded again by its key.
    RegistrationResult Save(const ProductSaveOptions& options = {});
    // Drops the product being edited or inserted with every unapplied change.
    void Cancel();
    // Retires the loaded product (the caller checked the rights and asked): refused
    // while any company still holds stock of it; its references are retired with it
    // and the terminals' copies of it are dropped.
    RegistrationResult Delete();

    // Enter in a code box of the product: the section, group (within the section),
    // subgroup (within the group), fiscal figure or genre, with their descriptions;
    // and the NCM, which also sets the genre from its first two digits.
    RegistrationResult CheckLookup(const QString& field, const QString& typed);
    RegistrationResult CheckNcm(const QString& typed);

    // --- the tax rows of the loaded product ---
    // The tax dialog is offered when the shop's company is in Lucro Real or Presumido.
    bool TaxesOffered();
    bool EditTaxRow();
    // Refused "O Campo Tipo do Item é inválido" without an item type.
    RegistrationResult PostTaxRow();
    void CancelTaxRow();

    // --- finders: the active product's key, 0 when there is none ---
    int FindByCode(int productId);
    // Equal bar code; a 12-digit code also finds its EAN-13 with a leading zero.
    int FindByBarcode(const QString& barcode);
    // The supplier's own code of the product, compared as it is stored (upper case,
    // without blanks).
    int FindByReference(int supplierId, const QString& reference);
    // Active products whose description begins with the text, by description.
    QList<ProductMatch> FindByDescriptionPrefix(const QString& prefix, int limit = 50);

    // Active products other than `exceptId` holding the bar code, the fiscal code.
    int CountActiveBarcode(const QString& barcode, int exceptId = 0);
    int CountActiveFiscalCode(const QString& code, int exceptId = 0);

    // A system parameter of the shop (first row of the code, any company), read once
    // per operation, or once while run data is kept.
    QString Parameter(const QString& code);
    // A bulk load that changes neither the system parameters nor the tables a
    // product's codes name (section, group, subgroup, fiscal figure, genre, NCM,
    // supplier) keeps what it read of them for its whole run instead of asking again
    // at every product; off again drops it. Uniqueness is always asked anew.
    void KeepRunData(bool keep);
    // The server's date; invalid when it could not be read.
    QDate ServerDate();

    // A statement of the service's own, prepared once.
    DbStatement& Statement(const QString& sql);
    // Its rows, read within the operation's one read transaction while a save or an
    // edit is being worked out (each read its own transaction otherwise).
    DbResult Read(const QString& sql, const QVariantMap& params);
    // A read of a table a product's codes name: from what the run kept, when it
    // keeps run data (see KeepRunData), else as Read.
    DbResult ReadCodeTable(const QString& sql, const QVariantMap& params);

signals:
    // A product was loaded, started or closed.
    void recordShown();

private:
    RegistrationDeclaration declaration();
    QList<RegistrationCheck> validateChecks();
    QList<RegistrationCheck> uniquenessChecks();
    void deriveForSave(RegistrationModule& m);
    void generateBarcode(RegistrationModule& m);
    QString stockGuard(RegistrationModule& m);
    void retireReferences(RegistrationModule& m);
    void dropTerminalCopies(RegistrationModule& m);
    bool exists(const QString& sql, const QVariantMap& params);
    void beginOperation();
    // Opens the read transaction of an operation unless one is open; true when it did
    // (and so must end it with endReads).
    bool beginReads();
    void endReads();

    TDmProduct& m_data;
    RegistrationModule* m_module = nullptr;
    std::unique_ptr<ProductPrices> m_prices;
    std::unique_ptr<ProductReferences> m_references;
    QHash<QString, std::shared_ptr<DbStatement>> m_statements;
    std::unique_ptr<DbTransaction> m_reads;
    QHash<QString, QString> m_parameters;
    ProductSaveOptions m_saveOptions;
    bool m_fiscalCodeLocked = false;
    bool m_keepRunData = false;
    QHash<QString, DbResult> m_codeReads; // kept while m_keepRunData
};
