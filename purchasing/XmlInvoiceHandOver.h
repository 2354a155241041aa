#pragma once
// "Importar Entrada" of the supplier NF-e import: the validated document becomes a
// new outside purchase invoice in the invoice module, headless, as the invoice
// window then shows it in edit: the duplicate check, the supplier by its document,
// the header from the document and the operation type, the supplier's XML as the
// invoice's stored document (status 'T'), its additional information as the notes,
// and each item run through the item editor's rules (the product of the supplier's
// reference, the weighed and per-package quantities, the fiscal data, the import's
// post with its cost formation). Nothing reaches the database but a bar code the
// product lacked, written at once in its own transaction; the invoice waits for
// "Gravar".
//
//     XmlInvoiceHandOver handOver(xml, entry, items);
//     const Outcome r = handOver.Run(progress);   // Done with the summary, or the step that stopped it
//
// A free item (unit value 0) comes with the document's value 0, so the invoice adds
// up to the document, and updates no cost; the summary names it. QtCore only; UI
// thread only; never throws (failures come back as Failed).

#include "core/base/Outcome.h"
#include "purchasing/XmlPurchaseImport.h"

#include <QSet>
#include <QStringList>

#include <functional>

class DriveBuyEntry;
class ItemDriveBuyEntry;

class XmlInvoiceHandOver final
{
public:
    XmlInvoiceHandOver(XmlPurchaseImport& import, DriveBuyEntry& entry, ItemDriveBuyEntry& items);

    using Progress = std::function<void(int position, int maximum)>;
    // Done, with what the user should know (free items, bar codes written, notes
    // cut) as its message; Refused "NF-E já existente no sistema!", "Fornecedor não
    // encontrado com esse CNPJ!", an item without its product (the new invoice
    // dropped) or "Produto [...] não importado!" (the invoice kept with the items
    // before it); Failed "Erro ao Carregar Dados XML:" or "Erro ao Importar Compra [...]".
    Outcome Run(const Progress& progress = {});

    // The items imported so far, the free ones and the products that got their bar
    // code, of the last run.
    int ImportedItems() const { return m_imported; }
    const QStringList& FreeItems() const { return m_freeItems; }
    const QStringList& BarcodesWritten() const { return m_barcodes; }

private:
    Outcome header();
    Outcome item(const XmlPurchaseImport::ReferenceMatch& match);
    Outcome writeBarcode(int productId, const QString& ean);

    XmlPurchaseImport& m_import;
    DriveBuyEntry& m_entry;
    ItemDriveBuyEntry& m_items;
    int m_supplierId = 0;
    int m_imported = 0;
    bool m_notesCut = false;
    QStringList m_freeItems;
    QStringList m_barcodes;
    QSet<int> m_barcodeProducts;
};
