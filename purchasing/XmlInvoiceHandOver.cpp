/*
 * Carries a loaded supplier XML invoice into a new purchase entry. Run first refuses a duplicate
 * or an unknown supplier, then header() starts the invoice and fills it from the document, and
 * item() is called for each XML row with the product match found for it. A refused item ends the
 * run, whereas a barcode that could not be stored is only collected for the closing summary. The
 * lists and flags gathered on the way are members, which Run clears at its start and turns into
 * that summary at its end. Barcodes are committed at once in their own transaction, apart from the
 * invoice.
 */
#include "purchasing/XmlInvoiceHandOver.h"

#include "core/base/DayLog.h"
#include "platform/base/TivraError.h"
#include "platform/dataset/ClientDataSet.h"
#include "purchasing/DriveBuyEntry.h"
#include "purchasing/DriveBuyHeader.h"
#include "purchasing/ItemDriveBuyEntry.h"
#include "purchasing/TDmDriveBuy.h"
#include "purchasing/XmlPurchaseImport.h"

namespace {

// Shorthand for reading and writing fields by name. It holds a plain pointer, owns nothing, and
// acts on whichever record the dataset is positioned at when it is called.
struct Record {
    ClientDataSet* cds;
    DataField* operator()(const char* name) const { return cds->FieldByName(QString::fromLatin1(name)); }
};

// The invoices reached through the suppliers of the document (SUP_ID + 0 keeps the
// engine off a walk over every invoice towards the supplier's key).
const char* const kDuplicateSql =
    "SELECT COUNT(1) AS EXIST FROM SUPPLIER SUP INNER JOIN DRIVEBUY DVB ON DVB.SUP_ID = SUP.SUP_ID + 0 "
    "WHERE DVB.DVB_STATUS <> 'I' AND SUP.SUP_DOC = :DOC AND DVB.DVB_NUMBER = :NUMBER AND DVB.DVB_KEYACCESS = :KEY";
// The join makes a city row a condition: a supplier without one is reported as not found, just
// like an unknown document. When several active suppliers share the document, the lowest SUP_ID is
// taken.
const char* const kSupplierSql =
    "SELECT FIRST 1 SUP.SUP_ID FROM SUPPLIER SUP INNER JOIN CITY CIT ON CIT.CIT_ID = SUP.CIT_ID "
    "WHERE SUP.SUP_STATUS = 'A' AND SUP.SUP_DOC = :DOC ORDER BY SUP.SUP_ID";
const char* const kBarcodeHolderSql =
    "SELECT FIRST 1 PRD_ID FROM PRODUCT WHERE PRD_BARCODE = :EAN AND PRD_STATUS = 'A' AND PRD_ID <> :ID";
// The condition on the old value keeps an existing barcode from being overwritten, even one
// entered after the product was matched.
const char* const kBarcodeSql =
    "UPDATE PRODUCT SET PRD_BARCODE = :EAN WHERE PRD_ID = :ID AND (PRD_BARCODE IS NULL OR TRIM(PRD_BARCODE) = '')";

// Prefers the QString message of the program's own errors; other exceptions only offer what(),
// which is read as UTF-8.
QString errorText(const std::exception& e)
{
    const TivraError* t = dynamic_cast<const TivraError*>(&e);
    return t ? t->message() : QString::fromUtf8(e.what());
}

} // namespace

XmlInvoiceHandOver::XmlInvoiceHandOver(XmlPurchaseImport& import, DriveBuyEntry& entry, ItemDriveBuyEntry& items)
    : m_import(import), m_entry(entry), m_items(items)
{
}

// Errors are caught in two stages, so the message tells whether starting the purchase or loading
// its items failed. `progress` may be empty; otherwise it is called with 0 first and then after
// each row that did not end the run.
Outcome XmlInvoiceHandOver::Run(const Progress& progress)
{
    m_imported = 0;
    m_notesCut = false;
    m_freeItems.clear();
    m_barcodes.clear();
    m_barcodeProducts.clear();
    ClientDataSet* source = m_import.cdsIntemNFE;
    if (m_import.cdsNFE->IsEmpty() || !m_import.ImportEnabled())
        return Outcome::NothingToDo();
    const int count = source->RecordCount();
    try {
        TDmDriveBuy& dm = m_import.module();
        const SupplierNfe& d = m_import.Document();
        const DbResult duplicate = dm.Lookup(QString::fromLatin1(kDuplicateSql),
                                             {{QStringLiteral("DOC"), m_import.SupplierDoc()},
                                              {QStringLiteral("NUMBER"), d.number},
                                              {QStringLiteral("KEY"), d.accessKey}});
        // Document, number and access key must all agree. Invoices of status 'I' are not counted,
        // so a cancelled one can be imported again.
        if (!duplicate.isEmpty() && duplicate.value(0, 0).toInt() > 0)
            return Outcome::Refusal(QString(), QStringLiteral("NF-E já existente no sistema!"));
        const DbResult supplier = dm.Lookup(QString::fromLatin1(kSupplierSql), {{QStringLiteral("DOC"), m_import.SupplierDoc()}});
        if (supplier.isEmpty())
            return Outcome::Refusal(QString(), QStringLiteral("Fornecedor não encontrado com esse CNPJ!"));
        m_supplierId = supplier.value(0, 0).toInt();
        // Comes after both checks, so a duplicate or an unknown supplier is refused before any new
        // invoice is started.
        const Outcome started = header();
        if (!started.ok())
            return started;
    } catch (const std::exception& e) {
        return Outcome::Failure(QStringLiteral("Erro ao Importar Compra [%1]").arg(errorText(e)));
    }

    QStringList barcodeFailures;
    try {
        int position = 0;
        if (progress)
            progress(0, count);
        // Every item's product, asked for the whole document at once.
        const QList<XmlPurchaseImport::ReferenceMatch> matches =
            m_import.FindByReferences(m_supplierId, m_import.ItemReferences(true));
        // matches.at(position) relies on FindByReferences returning one match per row in the order
        // of this walk. `position` must therefore advance with every row, also after a barcode
        // failure.
        for (source->First(); !source->Eof(); source->Next()) {
            // Cleared before each row and set again by item() only once the row is posted, so it
            // stays false when an item stops the run.
            m_entry.ItemsImported = false;
            const Outcome r = item(matches.at(position));
            // Has to be tested before the general failure below: item() returns the barcode's
            // outcome only after the item itself was posted, so the run can go on.
            if (r.failed() && r.field == QLatin1String("PRD_BARCODE")) {
                barcodeFailures << r.text();
            } else if (!r.ok()) {
                // Ends the run at the first item that could not be taken over; later rows are not
                // tried and no summary is built.
                return r;
            }
            ++position;
            if (progress)
                progress(position, count);
        }
    } catch (const std::exception& e) {
        return Outcome::Failure(QStringLiteral("Erro ao Carregar Dados XML:"), errorText(e));
    }

    QStringList summary;
    if (!m_freeItems.isEmpty())
        summary << QStringLiteral("Item(ns) sem valor importado(s) com valor 0, sem atualizar o custo do produto: %1")
                       .arg(m_freeItems.join(QStringLiteral("; ")));
    if (!m_barcodes.isEmpty())
        summary << QStringLiteral("Código de barras do XML gravado no cadastro do(s) produto(s): %1")
                       .arg(m_barcodes.join(QStringLiteral("; ")));
    summary << barcodeFailures;
    if (m_notesCut)
        summary << QStringLiteral("As informações complementares do XML passam de %1 caracteres e foram cortadas nas "
                                  "observações; o texto completo fica no XML da nota.")
                       .arg(kInvoiceNotesLength);
    const QString text = summary.join(QLatin1Char('\n'));
    // All items are in at this point. A barcode failure turns the success into a notice, so that
    // the user learns of it.
    return barcodeFailures.isEmpty() ? Outcome::Success(text) : Outcome::Notice(text);
}

// Fills the invoice row in the order the lookups need: each code is stored first, then
// LookupHeader is called for it. A refusal from here ends Run before any item is read.
Outcome XmlInvoiceHandOver::header()
{
    TDmDriveBuy& dm = m_import.module();
    const SupplierNfe& d = m_import.Document();
    Outcome r = m_entry.NewInvoice(IssuerKind::Third);
    if (!r.ok())
        return r;
    const Record f{dm.cdsDriveBuy};
    f("TPT_ID")->setAsInteger(m_import.TypeOperationId());
    LookupHeader(dm, HeaderKind::TypeOperation, false, 0, &m_notesCut);
    f("DVB_MODELNFE")->setAsString(QStringLiteral("55"));
    f("DVB_NUMBER")->setAsInteger(int(d.number));
    f("DVB_SERIE")->setAsString(QString::number(d.series));
    f("DVB_KEYACCESS")->setAsString(d.accessKey);
    f("DVB_DATE")->setAsDate(d.issued);
    f("DVB_DATEDELIVERY")->setAsDate(d.issued);
    f("DVB_VALUEDISCOUNT")->setAsMoney(d.totals.vDesc);
    f("DVB_VALUEBCICMSST")->setAsMoney(d.totals.vBCST);
    f("DVB_VALUEFCPST")->setAsMoney(d.totals.vFCPST);
    f("SUP_ID")->setAsInteger(m_supplierId);
    // The call passes the module and the kind but no supplier key, so SUP_ID has to be in the row
    // beforehand.
    if (!LookupHeader(dm, HeaderKind::Issuer))
        return Outcome::Refusal(QString(), QStringLiteral("Fornecedor não encontrado com esse CNPJ!"));

    // The supplier's document as it came, beside the invoice, for the received
    // documents and the tax files.
    ClientDataSet* xml = dm.cdsXmlBuy;
    xml->Append();
    // Links the stored XML to the invoice by the key the invoice row carries at this moment, so
    // NewInvoice must have run already.
    xml->FieldByName(QStringLiteral("DVB_ID"))->setValue(f("DVB_ID")->value());
    xml->FieldByName(QStringLiteral("DVB_XML"))->setValue(d.xml);
    xml->FieldByName(QStringLiteral("DVB_DATE"))->setAsDate(dm.ServerDate());
    xml->FieldByName(QStringLiteral("DVB_STATUS"))->setAsString(f("DVB_THIRD")->asString());
    xml->Post();

    // Up to 5,000 characters in the layout, 500 in the notes; the stored XML keeps
    // them all.
    f("DVB_OBS")->setAsString(d.additionalInfo.left(kInvoiceNotesLength));
    // Only ever sets the flag, never clears it, because the operation-type lookup above received
    // its address and may have set it already.
    if (d.additionalInfo.size() > kInvoiceNotesLength)
        m_notesCut = true;
    return {};
}

// Stores the XML's barcode for a product that has none. A code already held by another active
// product is refused, while an inactive holder does not count. Failures carry the field
// PRD_BARCODE, by which Run tells them from those that end the import.
Outcome XmlInvoiceHandOver::writeBarcode(int productId, const QString& ean)
{
    TDmDriveBuy& dm = m_import.module();
    const QString failed = QStringLiteral("Código de barras %1 não gravado no produto %2").arg(ean).arg(productId);
    try {
        const DbResult holder =
            dm.Lookup(QString::fromLatin1(kBarcodeHolderSql), {{QStringLiteral("EAN"), ean}, {QStringLiteral("ID"), productId}});
        if (!holder.isEmpty())
            return Outcome::Failure(failed, QStringLiteral("O código já é do produto %1.").arg(holder.value(0, 0).toInt()),
                                    QStringLiteral("PRD_BARCODE"));
        // Committed on its own, so the barcode stays in the product even if the item or the whole
        // invoice is given up afterwards.
        DbTransaction tx = dm.Connection().begin();
        dm.Statement(QString::fromLatin1(kBarcodeSql))
            .execute(tx, QVariantMap{{QStringLiteral("EAN"), ean}, {QStringLiteral("ID"), productId}});
        tx.commit();
    } catch (const DbError& e) {
        WriteLog(failed + QStringLiteral(": ") + e.message());
        return Outcome::Failure(failed, e.message(), QStringLiteral("PRD_BARCODE"));
    }
    m_barcodes << QStringLiteral("%1 (%2)").arg(productId).arg(ean);
    return {};
}

// Takes over the current XML row: product check, barcode, then the item itself. The barcode's
// outcome is held back and returned last, so its failure does not keep the item out.
Outcome XmlInvoiceHandOver::item(const XmlPurchaseImport::ReferenceMatch& match)
{
    const Record x{m_import.cdsIntemNFE};
    const QString reference = x("IDB_COD")->asString().trimmed();
    const QString ean = x("IDB_EAN")->asString().trimmed();
    const QString description = x("IDB_DESCRIPTION")->asString();
    // Zero means that no product was matched. The entry's edit is cancelled before the refusal is
    // returned.
    if (match.productId == 0) {
        m_entry.CancelEdit();
        return Outcome::Refusal(QStringLiteral("ITEMS"),
                                QStringLiteral("Produto [%1 - %2 ] com a referência do fornecedor ou margem de lucro não "
                                               "preenchido!")
                                    .arg(ean, description));
    }
    Outcome barcode;
    if (match.barcode.isEmpty() && XmlPurchaseImport::IsBarcode(ean) && !m_barcodeProducts.contains(match.productId)) {
        // Marked before the write, so each product gets one attempt whether or not it succeeds.
        // The matches were read before the loop, so a second row of the same product would still
        // show an empty barcode.
        m_barcodeProducts.insert(match.productId);
        barcode = writeBarcode(match.productId, ean);
    }

    const Outcome started = m_entry.StartItemInsert();
    if (!started.ok())
        return Outcome::Failure(QStringLiteral("Erro ao Carregar Dados XML:"), QStringLiteral("a nota não aceita itens."));
    const Record i{m_entry.module().cdsItemDriveBuy};
    i("PRD_ID")->setAsInteger(match.productId);
    i("PDS_ID")->setAsInteger(match.referenceId);
    i("PDS_IDSUP")->setAsString(match.reference);
    // A weighed product bought by the kilogram counts its taxed kilograms; a
    // reference sold by the package, its units.
    Money quantity = x("IDB_QTDE")->asMoney();
    // The kilogram case comes first and excludes the package factor. Otherwise 3 packages of 12
    // units become 36, and a factor of zero leaves the XML's quantity as it is.
    if (match.weighed && x("IDB_UTRIB")->asString().trimmed().toUpper() == QLatin1String("KG"))
        quantity = x("IDB_QTRIB")->asMoney();
    else if (match.unitsPerPackage > Money())
        quantity = match.unitsPerPackage.mul(quantity, Rounding::HalfEven);
    i("IDB_QUANTIDY")->setAsMoney(quantity);
    i("IDB_VALUEUNIT")->setAsMoney(x("IDB_VLRUNIT")->asMoney());
    i("IDB_VALUETOT")->setAsMoney(x("IDB_VLRTOT")->asMoney());
    i("IDB_VALUEUNITDISCOUNT")->setAsMoney(x("IDB_VLRDESC")->asMoney());
    // These columns have the same name in the XML rows and in the invoice items; those named
    // differently are copied one by one above.
    for (const char* n : {"IDB_VALUEUNITIPIENTR", "IDB_VALUEUNITICMSFONT", "IDB_BCICMS", "IDB_BCST", "IDB_VALUEUNITDESPACES"})
        i(n)->setAsMoney(x(n)->asMoney());
    i("IDB_CST")->setAsString(x("IDB_CST")->asString());
    i("IDB_TYPEVALUE")->setAsString(QStringLiteral("V"));
    m_items.LoadItemFiscalData(1);
    const Outcome posted = m_items.PostItem(QStringLiteral("I"));
    // Asks for failure or refusal instead of ok(), so any other outcome, such as a notice, still
    // counts as imported. The pending item is cancelled, and the log keeps the reason that the
    // short message leaves out.
    if (posted.failed() || posted.refused()) {
        m_items.Cancel();
        WriteLog(QStringLiteral("Produto [%1] não importado: %2").arg(match.productId).arg(posted.text()));
        return Outcome::Refusal(QStringLiteral("ITEMS"), QStringLiteral("Produto [%1] não importado!").arg(match.productId));
    }
    // Noted only after posting, so the summary names just the zero-value items that really entered
    // the invoice.
    if (x("IDB_VLRUNIT")->asMoney().isZero())
        m_freeItems << QStringLiteral("%1 - %2").arg(reference, description);
    m_entry.ItemsImported = true;
    ++m_imported;
    return barcode;
}
