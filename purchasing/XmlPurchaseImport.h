#pragma once
// The supplier NF-e import without its window: a supplier's XML file read into three
// in-memory datasets (the document cdsNFE, its items cdsIntemNFE and, after a
// validation, the items not found cdsValidateProduct), the supplier found by its
// document or registered from the file, each item's product found by the
// supplier's reference, the operation type checked, and the validation in its two
// phases (every item's product, margin and markup; the operation type's CFOPs in
// its fiscal figure) that alone allows the import. The hand-over into a purchase
// invoice is XmlInvoiceHandOver; the quick registration of the products not found
// is QuickProductRegistration.
//
//     XmlPurchaseImport xml(dm, DmSupplier());
//     Outcome r = xml.LoadXmlFile(path);          // "Erro a Executar XML " with the reason
//     r = xml.Validate(QStringLiteral("1"));       // NotFound: the not-found list has rows
//     if (xml.ImportEnabled()) ...                 // XmlInvoiceHandOver(xml, entry, items).Run()
//
// A supplier's reference is compared as UPPER(TRIM(stored)) = UPPER(TRIM(xml)) at
// the load, the validation and the hand-over alike, and "SEM GTIN" is never taken
// for a bar code; every value read from the file reaches SQL as a bound parameter.
// The supplier registered from a file is written at once in its own transaction:
// it stays even when the import is abandoned, and SupplierNotice() says so.
// QtCore only; UI thread only; the module and the supplier data module must
// outlive it. Dataset calls throw DataSetError; LoadXmlFile and Validate answer
// every failure as an Outcome.

#include "core/base/Outcome.h"
#include "platform/base/Money.h"
#include "platform/fiscal/SupplierNfe.h"

#include <QList>
#include <QObject>
#include <QHash>
#include <QSet>
#include <QString>
#include <QVariant>

#include <utility>

#include <functional>

class ClientDataSet;
class DbResult;
class TDmDriveBuy;
class TDmSupplier;

class XmlPurchaseImport final : public QObject
{
    Q_OBJECT

public:
    // The warning shown after a supplier could not be registered from the file.
    static const QString kSupplierMissing;

    XmlPurchaseImport(TDmDriveBuy& module, TDmSupplier& suppliers, QObject* parent = nullptr);
    ~XmlPurchaseImport() override;

    TDmDriveBuy& module() const { return m_dm; }

    ClientDataSet* cdsNFE;
    ClientDataSet* cdsIntemNFE;
    ClientDataSet* cdsValidateProduct;

    // The issuer's document exactly as in the file; empty until a file is loaded.
    const QString& SupplierDoc() const { return m_supplierDoc; }
    int SupplierId() const { return m_supplierId; }
    const SupplierNfe& Document() const { return m_document; }
    // The access key shown ("Chave"), the path of the file loaded.
    const QString& AccessKey() const { return m_document.accessKey; }
    const QString& Path() const { return m_path; }
    bool HasItems() const;
    // What the window should say about master data the load wrote ("Fornecedor
    // cadastrado ..."); empty when the load wrote nothing.
    const QString& SupplierNotice() const { return m_supplierNotice; }

    // "Localizar": `path` read (only that file, at most SupplierNfe::MaxBytes) into
    // the datasets. Failed "Erro a Executar XML " with the reader's reason; Failed
    // "Erro ao inserir Fornecedor !" (field SUP_ID) when the supplier could not be
    // registered, after which kSupplierMissing is to be shown; Refused
    // kSupplierMissing. The datasets stay emptied after any failure; every load
    // disables the import.
    Outcome LoadXmlFile(const QString& path);

    // Enter in "Tipo Operação": the description of an entry operation type (kind 1);
    // Refused "Tipo de Operação Inválida!" (field TPT_ID). Leaving the field: the
    // description of the code alone, empty for an empty or unknown code.
    OutcomeWith<QString> TypeOperationEntered(const QString& code);
    QString TypeOperationDescription(const QString& code);

    // "Validar Produto". `progress` is told the position and the item count.
    // Refused "XML nao carregado na tela!" or the fiscal-figure or CFOP warnings of
    // the phases; NotFound (no message) when the not-found list has rows; Done when
    // every item passed, the import enabled; Failed "Erro ao Validar Produto (...)".
    using Progress = std::function<void(int position, int maximum)>;
    Outcome Validate(const QString& typeOperationCode, const Progress& progress = {});
    bool ImportEnabled() const { return m_importEnabled; }
    int NotFoundCount() const;
    // The operation type of the last validation.
    int TypeOperationId() const { return m_typeOperation; }

    // The product's figure has a rule for the issuer's state, the state of the
    // company the invoice is entered for (the COMPANY parameter's) and a CFOP of the
    // operation type of the last validation. ProductsWithFiscalFigure: those of
    // `productIds` that have one, asked at once.
    bool ProductHasFiscalFigure(int productId);
    QSet<int> ProductsWithFiscalFigure(const QList<int>& productIds);

    // "Importar Entrada": Refused "O campo Tipo de Operação deve ser preenchido!"
    // (field TPT_ID) without the code or its description; Nothing while the import
    // is not enabled.
    Outcome ImportClicked(const QString& code, const QString& description) const;

    // The row of cdsValidateProduct whose reference begins with `text` becomes
    // current ("Localizar Referência"); false when none.
    bool LocateReference(const QString& text);

    // The active product of the supplier's active reference (and, when `ean` names a
    // bar code, of the reference carrying it), the first by the reference's key: the
    // one question of the load (without the EAN), the validation and the hand-over.
    struct ReferenceMatch {
        int productId = 0;
        int referenceId = 0;
        QString reference;
        Money margin;
        QVariant markup;     // NULL when the product has none
        Money salePrice;
        Money unitsPerPackage;
        bool weighed = false;
        QString barcode;
        QString description;
        int figureId = 0;
    };
    ReferenceMatch FindByReference(int supplierId, const QString& reference, const QString& ean = QString());
    // The same for several items at once (reference, EAN), in their order: a few
    // questions for a whole document instead of one per item.
    QList<ReferenceMatch> FindByReferences(int supplierId, const QList<std::pair<QString, QString>>& items);
    // Every item's (IDB_COD, IDB_EAN) in the items' current order.
    QList<std::pair<QString, QString>> ItemReferences(bool withEan) const;

    // A supplier's EAN that names a bar code ("SEM GTIN" and blanks do not).
    static bool IsBarcode(const QString& ean);

private:
    void createDataSets();
    void clear();
    Outcome loadDocument();
    int supplierFromFile(QString& failure);
    void fillDocumentRow();
    void fillItems();
    QString companyState();
    QHash<int, int> figureCfops(const QString& issuerState, const QString& recipientState);

    TDmDriveBuy& m_dm;
    TDmSupplier& m_suppliers;
    SupplierNfe m_document;
    QString m_path;
    QString m_supplierDoc;
    int m_supplierId = 0;
    QString m_supplierNotice;
    struct City {
        QVariant id;
        QString name;
        QString state;
    } m_city;
    QString m_companyState; // the state of the COMPANY parameter's company, read once
    bool m_importEnabled = false;
    int m_typeOperation = 0;
    QList<int> m_validatedFigures; // each item's product's figure as the validation found it (0: none)
};
