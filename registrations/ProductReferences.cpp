/*
 * Edits the supplier references nested in the product's dataset and keeps one supplier's reference
 * from naming two products. StartReference or EditReference opens a row, CheckSupplier resolves
 * the typed supplier, and PostReference checks everything again, normalises the reference,
 * searches the database for duplicates and posts. The methods work on the dataset's current row
 * and write lookup results into it only while it is in edit state. New rows carry a placeholder
 * key until PostReference replaces it with a sequence number.
 */
#include "registrations/ProductReferences.h"

#include "registrations/ProductCodes.h"
#include "registrations/ProductService.h"
#include "registrations/RegistrationChecks.h"
#include "registrations/TDmProduct.h"

#include "core/sql/Sequences.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/db/DbConnection.h"

namespace {

// Shared by the typed check and the lookup, so a code that is no number and an unknown supplier
// read the same to the user.
const QString kInvalidSupplier = QStringLiteral("O campo Fornecedor  é inválido");

const auto refused = &RegistrationResult::Refusal;

} // namespace

ProductReferences::ProductReferences(ProductService& service)
    : m_service(service)
{
}

ClientDataSet* ProductReferences::rows() const
{
    return m_service.data().cdsProductRef;
}

bool ProductReferences::IsEditing() const
{
    return RegistrationModule::IsRowEditing(*rows());
}

// Removes white space inside the text as well as around it: " ab 12-c" becomes "AB12-C". The
// duplicate search for new rows compares exactly, so it depends on this form.
QString ProductReferences::StoredReference(const QString& typed)
{
    QString out;
    out.reserve(typed.size());
    for (const QChar c : typed)
        if (!c.isSpace())
            out += c.toUpper();
    return out;
}

void ProductReferences::StartReference()
{
    ClientDataSet* row = rows();
    row->Append();
    // Marks the row as having no key yet; PostReference tests for this value.
    row->FieldByName(QStringLiteral("PDS_ID"))->setAsInteger(ProductService::kNewProductKey);
    row->FieldByName(QStringLiteral("PRD_DESCRIPTION"))->setValue(m_service.Value(QStringLiteral("PRD_DESCRIPTION")));
    row->FieldByName(QStringLiteral("PDS_STATUS"))->setAsString(QStringLiteral("A"));
}

RegistrationResult ProductReferences::EditReference()
{
    ClientDataSet* row = rows();
    if (!row->Active() || row->IsEmpty())
        return {RegistrationResult::Nothing};
    const QString status = row->FieldByName(QStringLiteral("PDS_STATUS"))->asString().trimmed();
    // Accepts both spellings of active. Anything else, an empty status included, counts as retired
    // and can't be edited.
    if (status != QLatin1String("A") && status != QLatin1String("ATIVO"))
        return refused(QString(), QStringLiteral("Registro já Excluido!"));
    row->Edit();
    return {};
}

bool ProductReferences::RetireReference()
{
    ClientDataSet* row = rows();
    if (!row->Active() || row->IsEmpty())
        return false;
    row->Edit();
    // Retiring keeps the row and changes its status. The duplicate searches ask for 'A', so once
    // this is saved the reference is free for another product.
    row->FieldByName(QStringLiteral("PDS_STATUS"))->setAsString(QStringLiteral("I"));
    row->Post();
    return true;
}

RegistrationResult ProductReferences::CheckSupplier(const QString& typed)
{
    if (typed.trimmed().isEmpty())
        return {RegistrationResult::Nothing};
    // Cleared before the code is parsed, so a wrong code never stands next to the previous
    // supplier's name.
    if (IsEditing())
        rows()->FieldByName(QStringLiteral("SUP_NAME"))->clear();
    bool ok = false;
    const int code = typed.trimmed().toInt(&ok);
    if (!ok)
        return refused(QStringLiteral("SUP_ID"), kInvalidSupplier);
    if (IsEditing())
        rows()->FieldByName(QStringLiteral("SUP_ID"))->setAsInteger(code);
    return lookupSupplier(code);
}

RegistrationResult ProductReferences::lookupSupplier(const QVariant& id)
{
    // Finds active suppliers only. As PostReference calls this too, a reference whose supplier has
    // since been deactivated can't be posted.
    const DbResult found =
        m_service.ReadCodeTable(QStringLiteral("SELECT SUP_NAME FROM SUPPLIER WHERE SUP_ID = :ID AND SUP_STATUS = 'A'"),
                                {{QStringLiteral("ID"), id}});
    if (found.isEmpty())
        return refused(QStringLiteral("SUP_ID"), kInvalidSupplier);
    if (IsEditing())
        rows()->FieldByName(QStringLiteral("SUP_NAME"))->setValue(found.value(0, 0));
    return {};
}

// Counts distinct products, so two rows of one product count once. Both sides are compared in
// capitals and without outer spaces, since stored references may not be in StoredReference's form.
int ProductReferences::CountReferenceProducts(int supplierId, const QString& reference, const QString& barcode)
{
    const QString ean = barcode.trimmed();
    // An empty code or "SEM GTIN" identifies no article, so neither narrows the search; a real bar
    // code limits the count to products that carry it.
    const bool byBarcode = !ean.isEmpty() && ean != QLatin1String("SEM GTIN");
    QString sql = QStringLiteral("SELECT COUNT(DISTINCT PRD.PRD_ID) FROM PRODUCTXSUPPLIER PDS "
                                 "INNER JOIN PRODUCT PRD ON PRD.PRD_ID = PDS.PRD_ID "
                                 "WHERE PRD.PRD_STATUS = 'A' AND PDS.PDS_STATUS = 'A' AND PDS.SUP_ID = :SUPPLIER "
                                 "AND TRIM(UPPER(PDS.PDS_IDSUP)) = :REFERENCE");
    QVariantMap params{{QStringLiteral("SUPPLIER"), supplierId}, {QStringLiteral("REFERENCE"), reference.trimmed().toUpper()}};
    if (byBarcode) {
        sql += QStringLiteral(" AND PRD.PRD_BARCODE = :BARCODE");
        params.insert(QStringLiteral("BARCODE"), ean);
    }
    const DbResult r = m_service.Statement(sql).query(params);
    return r.isEmpty() ? 0 : r.value(0, 0).toInt();
}

// Stops at the first failed check and leaves the row in edit state. The key is drawn after the
// checks, so a refused row uses none up.
RegistrationResult ProductReferences::PostReference()
{
    ClientDataSet* row = rows();
    if (!IsEditing())
        return {RegistrationResult::Nothing};
    auto field = [row](const char* name) { return row->FieldByName(QString::fromLatin1(name)); };
    auto blank = [&field](const char* name) { return field(name)->isNull() || field(name)->asString().trimmed().isEmpty(); };

    if (blank("SUP_ID"))
        return refused(QStringLiteral("SUP_ID"), QStringLiteral("O campo Fornecedor deve ser preenchido!"));
    if (blank("PDS_IDSUP"))
        return refused(QStringLiteral("PDS_IDSUP"), QStringLiteral("O campo Referência Fornecedor deve ser preenchido!"));
    // Repeats the supplier check because the code may be in the row without having gone through
    // CheckSupplier; it also refreshes SUP_NAME.
    RegistrationResult r = lookupSupplier(field("SUP_ID")->value());
    if (!r.ok())
        return r;
    const QString reference = StoredReference(field("PDS_IDSUP")->asString());
    // Written back before the duplicate search so that the text searched for and the text stored
    // are the same.
    field("PDS_IDSUP")->setAsString(reference);
    const QString barcode = field("PDS_BARCODE")->asString().trimmed();
    if (!IsAcceptedProductBarcode(barcode))
        return refused(QStringLiteral("PDS_BARCODE"), QStringLiteral("EAN inválido [%1]").arg(barcode));
    const QString quantityProblem = AmountProblem(field("PDS_QTDEUNIT"), QStringLiteral("Qtde. Unitária"));
    if (!quantityProblem.isEmpty())
        return refused(QStringLiteral("PDS_QTDEUNIT"), quantityProblem);

    const int supplier = field("SUP_ID")->asInteger();
    // A row posted earlier but not yet saved with the product has left insert state, yet its
    // update status still shows it as new.
    const bool isNew = row->State() == DataSetState::Insert || row->RecordUpdateStatus() == UpdateStatus::Inserted;
    if (isNew) {
        // A new reference may have no active holder at all, whatever the bar code. The ordering
        // makes the message name the lowest product number if there are several.
        const DbResult holder = m_service
                                    .Statement(QStringLiteral("SELECT FIRST 1 PRD_ID FROM PRODUCTXSUPPLIER WHERE SUP_ID = :SUPPLIER "
                                                              "AND PDS_IDSUP = :REFERENCE AND PDS_STATUS = 'A' ORDER BY PRD_ID"))
                                    .query({{QStringLiteral("SUPPLIER"), supplier}, {QStringLiteral("REFERENCE"), reference}});
        if (!holder.isEmpty())
            return refused(QStringLiteral("PDS_IDSUP"), QStringLiteral("Referência já existente no produto [ %1 ] para esse fornecedor !")
                                                            .arg(holder.value(0, 0).toInt()));
    } else if (CountReferenceProducts(supplier, reference, m_service.Text(QStringLiteral("PRD_BARCODE"))) >= 2) {
        // The row's own product may be among those counted, so a count of 1 is normal; 2 means
        // another product uses the reference as well.
        return refused(QStringLiteral("PDS_IDSUP"), QStringLiteral("Referência já existente em outro produto para esse fornecedor!"));
    }

    // A new row that got its key in an earlier post keeps it, because the key is no longer the
    // placeholder.
    if (isNew && (blank("PDS_ID") || field("PDS_ID")->asInteger() == ProductService::kNewProductKey)) {
        bool ok = false;
        const int key = NextSequence(m_service.connection(), QStringLiteral("PDS_ID"), &ok);
        if (!ok) {
            r.kind = RegistrationResult::Failed;
            r.message = QStringLiteral("Erro ao grava registro");
            r.reason = QStringLiteral("Não foi possível gerar a chave do registro.");
            return r;
        }
        field("PDS_ID")->setAsInteger(key);
    }
    // Copied again because the product's description may have changed since StartReference.
    field("PRD_DESCRIPTION")->setValue(m_service.Value(QStringLiteral("PRD_DESCRIPTION")));
    const QString productBarcode = m_service.Text(QStringLiteral("PRD_BARCODE")).trimmed();
    // A row without a bar code takes over the product's, but not the words "SEM GTIN"; one typed
    // into the row is kept.
    if (barcode.isEmpty() && productBarcode != QLatin1String("SEM GTIN"))
        field("PDS_BARCODE")->setAsString(productBarcode);
    row->Post();
    return r;
}

void ProductReferences::CancelReference()
{
    // Does nothing unless a row is open, so it can be called on any way out; a row still being
    // inserted disappears.
    if (IsEditing())
        rows()->Cancel();
}
