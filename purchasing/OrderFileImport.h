#pragma once
// The order-file import without its dialog: the file read into the records list
// (cdsImportCsv, twelve text fields), the dialog's operation type and supplier
// looked up, "Validar Produto" (every record's product found, the missing ones
// listed once each in cdsItemOrderBuy), the values a missing product is registered
// with, and the new, unsaved purchase order built from the records with a price row
// per item.
//
// A record's product is the active one with its bar code; with "EAN" cleared, or
// for a record without a real bar code (empty or "SEM GTIN"), the product this
// supplier sells under the record's code is taken when no bar code matches. Every
// value of the file reaches the statements bound. QtCore only; UI thread only;
// dataset calls throw DataSetError, statements DbError, except where an Outcome is
// answered.

#include "core/base/Outcome.h"
#include "platform/base/Money.h"
#include "purchasing/OrderFileReader.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class ClientDataSet;
class OrderBuyEntry;
class ProductService;
class TDmOrderBuy;

// A product the file names that the shop does not have yet.
struct MissingProduct {
    int line = 0;
    QString code;        // the supplier's code of the product
    QString order;
    QString ean;         // trimmed
    QString ncm;
    QString description;
    Money quantity;
    Money saleValue;
    Money purchaseValue;
    Money discountValue;
    Money totalValue;
    // A bar code the product can carry: neither empty nor "SEM GTIN".
    bool realBarcode() const;
};

class OrderFileImport final : public QObject
{
    Q_OBJECT
public:
    // The lookups and the order run on `module`, which must outlive the import.
    explicit OrderFileImport(TDmOrderBuy& module, QObject* parent = nullptr);
    ~OrderFileImport() override;

    ClientDataSet* cdsImportCsv;
    ClientDataSet* cdsItemOrderBuy;

    // "EAN" ticked: records are matched by their bar code only (see above).
    bool ByBarcode = true;

    // The file read; Refused with the records that cannot be read (their lines and
    // fields), or with why the file could not be opened: no records then.
    Outcome LoadOrderFile(const QString& path);
    const std::vector<OrderFileRecord>& Records() const { return m_file.records; }
    int RecordCount() const { return int(m_file.records.size()); }

    // Enter in the dialog's operation type: its description, Refused "Tipo de
    // Operação Inválida!" unless it is a purchase-order type. Leaving it: the
    // description of that key of any kind, empty for none.
    OutcomeWith<QString> TypeOperationEntered(const QString& code);
    QString TypeOperationDescription(const QString& code);
    // Enter in the supplier: its name, Refused "Forncedor Inválida!" for none.
    OutcomeWith<QString> SupplierEntered(const QString& code);

    // "Validar Produto": Nothing until the operation type and supplier are given and
    // records were read; otherwise the missing list filled anew (empty when every
    // product is there).
    Outcome CheckProducts(int typeOperationId, int supplierId);
    const std::vector<MissingProduct>& Missing() const { return m_missing; }
    int MissingCount() const { return int(m_missing.size()); }

    // The product of a record for the supplier; 0 when the shop has none.
    int ProductOf(const OrderFileRecord& record, int supplierId);
    // The product a missing row names after all (its bar code, or the supplier's
    // reference when "EAN" is cleared or it has no real bar code); 0 when none.
    int ExistingProduct(const MissingProduct& row, int supplierId);
    // The new product `products` is inserting (after "&Novo") takes the row's values:
    // bar code (none for "SEM GTIN"), NCM and the group of its first two digits,
    // description, packaging, origin, fiscal figure of FIGUREFISCAL and sale price,
    // and the supplier's reference of its code. Refused for an NCM that does not
    // start with two digits, or the reference's refusal.
    Outcome FillNewProduct(ProductService& products, const MissingProduct& row, int supplierId,
                           const QString& supplierName);

    // "Importar Entrada", back in the order window: a new order as "&Novo" makes it,
    // numbered by the record `current`, of the operation type and supplier given
    // (checked as Enter checks them), one item and price row per record; `progress`
    // is told each record done. The order stays unsaved, being inserted. Refused or
    // Failed with the order dropped when a record's product is missing or a row
    // cannot be written; a price that cannot be worked out is logged and the row is
    // written without it.
    Outcome BuildOrder(OrderBuyEntry& entry, int current, int typeOperationId, int supplierId,
                       const std::function<void(int done)>& progress = {});

private:
    void fillRecords();
    void fillMissing();
    int byBarcode(const QString& ean);
    int byReference(int supplierId, const QString& code);

    TDmOrderBuy& m_dm;
    OrderFile m_file;
    std::vector<MissingProduct> m_missing;
    QHash<QString, int> m_barcodes;   // product by bar code, for one check or build
    QHash<QString, int> m_references; // product by supplier and code
};
