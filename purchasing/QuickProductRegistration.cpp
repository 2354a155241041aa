/*
 * Registers products for the marked rows of a purchase import's not-found list, giving them all
 * the same classification, fiscal figure, markup, margin and sale price. CanStart, Defaults,
 * CodeEntered and Check serve the input; RegisterMarked then puts the list's cursor on each marked
 * row and calls registerRow, which edits the product that already has the barcode or inserts a new
 * one, adds the supplier's reference and saves. The helpers read the current row again for
 * themselves, so the cursor must stay put while a row is handled. One ProductService serves all
 * rows, so a failed row cancels its edit before the next one starts.
 */
#include "purchasing/QuickProductRegistration.h"

#include "platform/dataset/ClientDataSet.h"
#include "purchasing/TDmDriveBuy.h"
#include "purchasing/XmlPurchaseImport.h"
#include "registrations/ProductReferences.h"
#include "registrations/ProductService.h"
#include "registrations/TDmProduct.h"

namespace {

// A row of the not-found list.
struct MissingRow {
    QString reference;
    QString ean;
    QString ncm;
    QString description;
};

// Copies the row's texts, so the result stays valid when the cursor moves. Codes are trimmed; the
// description is put in upper case but not trimmed.
MissingRow currentRow(const ClientDataSet* list)
{
    const auto v = [list](const char* n) { return list->FieldByName(QString::fromLatin1(n))->asString(); };
    return {v("IDB_COD").trimmed(), v("IDB_EAN").trimmed(), v("IDB_NCM").trimmed(), v("IDB_DESCRIPTION").toUpper()};
}

// Blank text, text with other characters and numbers beyond an int all fail, and value is then 0.
bool isCode(const QString& text, int* value)
{
    bool ok = false;
    *value = text.trimmed().toInt(&ok);
    return ok;
}

// The comparison is by text: "0,5" is longer than "0" and passes, while "-5" and ",5" sort before
// it and give zero. The decimal comma becomes a point before parsing, and text that cannot be
// parsed gives zero too.
Money parameterAmount(const QString& text)
{
    // Only a text that sorts after "0" is an amount; "", "0" and the like are none.
    if (!(text > QLatin1String("0")))
        return Money();
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    return Money::parse(t).value_or(Money());
}

// Only whether a row comes back matters, not its value.
const char* const kGenreSql = "SELECT FIRST 1 1 FROM PRODUCTGENERO WHERE PRG_ID = :ID";

} // namespace

QuickProductRegistration::QuickProductRegistration(XmlPurchaseImport& import, ProductService& products)
    : m_import(import), m_products(products)
{
}

QString QuickProductRegistration::FieldOf(Code code)
{
    switch (code) {
    case Code::Section:
        return QStringLiteral("SSP_ID");
    case Code::Group:
        return QStringLiteral("GRP_ID");
    case Code::SubGroup:
        return QStringLiteral("SBG_ID");
    case Code::Figure:
        return QStringLiteral("FGA_ID");
    }
    return QString();
}

Outcome QuickProductRegistration::CanStart() const
{
    const ClientDataSet* list = m_import.cdsValidateProduct;
    if (m_import.NotFoundCount() == 0)
        return Outcome::NothingToDo();
    const int mark = list->FieldByName(QStringLiteral("X"))->index();
    // One marked row is enough. Reading by index leaves the list's cursor where the user has it.
    for (int row = 0; row < list->VisibleRowCount(); ++row)
        if (list->ValueAt(row, mark).toString().trimmed() == QLatin1String("X"))
            return {};
    return Outcome::Refusal(QString(), QStringLiteral("Produto(s) não selecionado(s)!"));
}

QuickProduct QuickProductRegistration::Defaults()
{
    TDmDriveBuy& dm = m_import.module();
    QuickProduct v;
    const QString classification = dm.Parameter(QStringLiteral("SESGRUSUB")).trimmed();
    // A parameter of "0" stands for no default. The single value fills all three levels, so "1"
    // proposes section 1, group 1 and subgroup 1; whether these belong together is left to Check.
    if (classification != QLatin1String("0"))
        v.section = v.group = v.subGroup = classification;
    const QString figure = dm.Parameter(QStringLiteral("FIGUREFISCAL")).trimmed();
    if (figure != QLatin1String("0"))
        v.figure = figure;
    v.markup = parameterAmount(dm.Parameter(QStringLiteral("MARKUP")));
    v.margin = parameterAmount(dm.Parameter(QStringLiteral("MARGEM")));
    return v;
}

// Looks a code up together with the level above it: group 5 under section 2 is found only if that
// group's row carries section 2. Empty text means the code is not a number, is not registered or
// belongs to another owner, and the callers treat all of these as invalid.
QString QuickProductRegistration::description(Code code, const QuickProduct& values)
{
    int id = 0;
    int owner = 0;
    QString sql;
    QVariantMap params;
    switch (code) {
    case Code::Section:
        if (!isCode(values.section, &id))
            return QString();
        sql = QStringLiteral("SELECT SSP_DESCRIPTION FROM SESSIONPRODUCT WHERE SSP_ID = :ID");
        break;
    case Code::Group:
        if (!isCode(values.group, &id) || !isCode(values.section, &owner))
            return QString();
        sql = QStringLiteral("SELECT GRP_DESCRIPTION FROM GROUPPRODUCT WHERE GRP_ID = :ID AND SSP_ID = :OWNER");
        break;
    case Code::SubGroup:
        if (!isCode(values.subGroup, &id) || !isCode(values.group, &owner))
            return QString();
        sql = QStringLiteral("SELECT SBG_DESCRIPTION FROM SUBGROUP WHERE SBG_ID = :ID AND GRP_ID = :OWNER");
        break;
    case Code::Figure:
        if (!isCode(values.figure, &id))
            return QString();
        sql = QStringLiteral("SELECT FGA_DESCRIPTION FROM FIGUREAUDITING WHERE FGA_ID = :ID");
        break;
    }
    params.insert(QStringLiteral("ID"), id);
    // Only the group and subgroup statements name :OWNER.
    if (code == Code::Group || code == Code::SubGroup)
        params.insert(QStringLiteral("OWNER"), owner);
    const DbResult r = m_import.module().Lookup(sql, params);
    return r.isEmpty() ? QString() : r.value(0, 0).toString();
}

OutcomeWith<QString> QuickProductRegistration::CodeEntered(Code code, const QuickProduct& values)
{
    // The text is picked by the numeric value of the code, so the entries must stay in the order
    // of the Code values.
    static const char* const invalid[] = {"O campo Sessão é inválido", "O campo Grupo é inválido",
                                          "O campo Sub Grupo é inválido", "O campo Figura é inválido"};
    const QString found = description(code, values);
    if (found.isEmpty())
        return Outcome::Refusal(FieldOf(code), QString::fromUtf8(invalid[int(code)]));
    return {Outcome(), found};
}

Outcome QuickProductRegistration::Check(const QuickProduct& values)
{
    // Checked from top to bottom, and the first failure is the one reported. The section comes
    // before the group and the group before the subgroup because each lookup relies on the code
    // above it.
    const struct {
        Code code;
        const QString* typed;
        const char* required;
        const char* invalid;
    } checks[] = {
        {Code::Section, &values.section, "O Campo Sessão deve ser preenchido!", "O campo Sessão é inválido"},
        {Code::Group, &values.group, "O Campo Grupo deve ser preenchido!", "O campo grupo é inválido"},
        {Code::SubGroup, &values.subGroup, "O Campo Sub Grupo deve ser preenchido!", "O campo Sub Grupo é inválido"},
        {Code::Figure, &values.figure, "O Campo Figura Fiscal deve ser preenchido!", "O campo Figura Fiscal é inválido"},
    };
    for (const auto& c : checks) {
        // An empty field and an unknown code get different messages, so this test must come before
        // the lookup, which gives empty text for both.
        if (c.typed->trimmed().isEmpty())
            return Outcome::Refusal(FieldOf(c.code), QString::fromUtf8(c.required));
        if (description(c.code, values).isEmpty())
            return Outcome::Refusal(FieldOf(c.code), QString::fromUtf8(c.invalid));
    }
    if (values.salePrice.isZero())
        return Outcome::Refusal(QStringLiteral("PRD_PRICESALE"), QStringLiteral("O Campo Preço de Venda deve ser preenchido!"));
    return {};
}

// Fills a new product from the current row and adds its supplier reference. A missing genre is
// reported only at the end, so all the other fields are set even when the outcome is a refusal.
Outcome QuickProductRegistration::fillFromRow(ProductService& p)
{
    const MissingRow row = currentRow(m_import.cdsValidateProduct);
    // An EAN that IsBarcode turns down leaves the barcode empty. It is set before addReference
    // runs, which reads it back from the product.
    p.SetValue(QStringLiteral("PRD_BARCODE"), XmlPurchaseImport::IsBarcode(row.ean) ? row.ean : QString());
    p.SetValue(QStringLiteral("PRD_NCM"), row.ncm);
    p.SetValue(QStringLiteral("PRD_DESCRIPTION"), row.description);
    p.SetValue(QStringLiteral("PRD_DESCRIPRED"), row.description);
    p.SetValue(QStringLiteral("PRD_EMBBUY"), QStringLiteral("UND"));
    p.SetValue(QStringLiteral("PRD_EMBSALE"), QStringLiteral("UND"));
    // The genre is the NCM's chapter; a product without a registered genre would
    // drop out of every invoice's items.
    bool numeric = false;
    // An NCM of 22021000 gives genre 22. Text without a leading number is never looked up.
    const int genre = row.ncm.left(2).toInt(&numeric);
    if (numeric && !m_import.module().Lookup(QString::fromLatin1(kGenreSql), {{QStringLiteral("ID"), genre}}).isEmpty()) {
        p.SetValue(QStringLiteral("PRG_ID"), genre);
        return addReference(p);
    }
    // The genre is cleared and the reference still added, so a form being filled lacks only the
    // genre. A failed reference is reported ahead of the missing genre.
    p.SetValue(QStringLiteral("PRG_ID"), QVariant());
    const Outcome reference = addReference(p);
    if (!reference.ok())
        return reference;
    return Outcome::Refusal(QStringLiteral("PRG_ID"),
                            numeric ? QStringLiteral("O Gênero %1 do NCM %2 não está cadastrado!").arg(genre).arg(row.ncm)
                                    : QStringLiteral("O NCM [%1] não dá o Gênero do produto!").arg(row.ncm));
}

// Adds the import's supplier and its product code to the product's references, unless the same
// entry exists. Needs the product open in p, with its barcode already set.
Outcome QuickProductRegistration::addReference(ProductService& p)
{
    const MissingRow row = currentRow(m_import.cdsValidateProduct);
    // A row without an EAN gets no reference, and that counts as success.
    if (row.ean.isEmpty())
        return {};
    const int supplier = m_import.SupplierId();
    // The same stored form is used for the comparison below and for the new row, so a repeated
    // import recognises its own entry.
    const QString reference = ProductReferences::StoredReference(row.reference);
    const QString barcode = p.Text(QStringLiteral("PRD_BARCODE")).trimmed();
    ClientDataSet* refs = p.data().cdsProductRef;
    const int supplierColumn = refs->FieldByName(QStringLiteral("SUP_ID"))->index();
    const int referenceColumn = refs->FieldByName(QStringLiteral("PDS_IDSUP"))->index();
    const int barcodeColumn = refs->FieldByName(QStringLiteral("PDS_BARCODE"))->index();
    // Supplier, reference and barcode must all match; the same reference with another barcode
    // becomes a further row.
    for (int r = 0; r < refs->VisibleRowCount(); ++r)
        if (refs->ValueAt(r, supplierColumn).toInt() == supplier
            && refs->ValueAt(r, referenceColumn).toString().trimmed() == reference
            && refs->ValueAt(r, barcodeColumn).toString().trimmed() == barcode)
            return {};
    ProductReferences& references = p.references();
    references.StartReference();
    refs->FieldByName(QStringLiteral("SUP_ID"))->setAsInteger(supplier);
    refs->FieldByName(QStringLiteral("SUP_NAME"))->setValue(m_import.cdsNFE->FieldByName(QStringLiteral("SUP_NAME"))->value());
    refs->FieldByName(QStringLiteral("PDS_IDSUP"))->setAsString(reference);
    refs->FieldByName(QStringLiteral("PDS_STATUS"))->setAsString(QStringLiteral("A"));
    if (!barcode.isEmpty())
        refs->FieldByName(QStringLiteral("PDS_BARCODE"))->setAsString(barcode);
    const Outcome posted = references.PostReference();
    // Without the cancel, the unposted reference row would stay open in the product's dataset.
    if (!posted.ok())
        references.CancelReference();
    return posted;
}

// Works on the list's current row and leaves the product either saved or cancelled when it
// returns. The codes should have passed Check, because text that is not a number would be stored
// as 0 here.
Outcome QuickProductRegistration::registerRow(const QuickProduct& values)
{
    ProductService& p = m_products;
    const MissingRow row = currentRow(m_import.cdsValidateProduct);
    // Puts the row's reference and description in front of the reason, so that a list of failures
    // shows which item each one concerns. The field name is kept.
    const auto failed = [&row](const Outcome& why) {
        return Outcome::Failure(QStringLiteral("Erro ao salvar cadastro rápido!"),
                                QStringLiteral("[%1 - %2] %3").arg(row.reference, row.description, why.text()),
                                why.field);
    };
    const int existing = XmlPurchaseImport::IsBarcode(row.ean) ? p.FindByBarcode(row.ean) : 0;
    if (existing > 0) {
        const Outcome loaded = p.Load(existing);
        // StartEdit is tried only after a successful load, so the message can tell a failed load
        // from a product that refused the edit.
        if (!loaded.ok() || !p.StartEdit())
            return failed(loaded.ok() ? Outcome::Failure(QStringLiteral("O produto não pôde ser alterado.")) : loaded);
    } else {
        p.StartInsert();
    }
    const bool inserting = existing == 0;
    Outcome filled;
    // An existing product keeps its description, barcode, NCM and genre; only the shared values
    // below and the reference are applied to it.
    if (inserting) {
        filled = fillFromRow(p);
        p.SetValue(QStringLiteral("PRD_TIKET"), QStringLiteral("S"));
        p.SetValue(QStringLiteral("PRD_TYPEDISCOUNT"), QStringLiteral("P"));
        p.SetValue(QStringLiteral("PRD_ORIGEM"), QStringLiteral("NC"));
    }
    p.SetValue(QStringLiteral("SSP_ID"), values.section.trimmed().toInt());
    p.SetValue(QStringLiteral("GRP_ID"), values.group.trimmed().toInt());
    p.SetValue(QStringLiteral("SBG_ID"), values.subGroup.trimmed().toInt());
    p.SetValue(QStringLiteral("FGA_ID"), values.figure.trimmed().toInt());
    p.SetValue(QStringLiteral("PRD_MARKUP"), QVariant::fromValue(values.markup));
    p.SetValue(QStringLiteral("PRD_MRGLUCRO"), QVariant::fromValue(values.margin));
    p.SetValue(QStringLiteral("PRD_PRICESALE"), QVariant::fromValue(values.salePrice));
    // For a new product fillFromRow has already added the reference.
    if (!inserting)
        filled = addReference(p);
    if (!filled.ok()) {
        p.Cancel();
        return failed(filled);
    }
    const Outcome saved = p.Save({.confirmBarcode = {}, .reload = false});
    if (!saved.ok()) {
        p.Cancel();
        return failed(saved);
    }
    return {};
}

// Handles each marked row on its own: a failure is collected and the next row still runs, while
// products saved before it stay saved. An empty result means that no marked row failed.
QList<Outcome> QuickProductRegistration::RegisterMarked(const QuickProduct& values)
{
    QList<Outcome> failures;
    ClientDataSet* list = m_import.cdsValidateProduct;
    const int mark = list->FieldByName(QStringLiteral("X"))->index();
    const int rows = list->VisibleRowCount();
    for (int row = 0; row < rows; ++row) {
        if (list->ValueAt(row, mark).toString().trimmed() != QLatin1String("X"))
            continue;
        // Record numbers start at 1 but ValueAt counts from 0, so index 0 is record 1.
        list->SetRecNo(row + 1);
        try {
            const Outcome r = registerRow(values);
            if (!r.ok())
                failures << r;
        } catch (const std::exception& e) {
            // An exception can leave registerRow with the product still open, so it is cancelled
            // here before the next row.
            m_products.Cancel();
            failures << Outcome::Failure(QStringLiteral("Erro ao salvar cadastro rápido!"), QString::fromUtf8(e.what()));
        }
    }
    list->First();
    return failures;
}

// Finds the product for the current row, or 0 when there is none. The barcode is tried first, then
// the supplier's reference. A row without a reference gives 0 at once, even if it has an EAN.
int QuickProductRegistration::ProductOfRow(bool supplierOnly)
{
    const MissingRow row = currentRow(m_import.cdsValidateProduct);
    if (row.reference.isEmpty())
        return 0;
    if (XmlPurchaseImport::IsBarcode(row.ean))
        if (const int byBarcode = m_products.FindByBarcode(row.ean); byBarcode > 0)
            return byBarcode;
    // With supplierOnly just the import's own supplier counts; otherwise the query below accepts a
    // reference of any supplier.
    if (supplierOnly)
        return m_import.FindByReference(m_import.SupplierId(), row.reference).productId;
    // Only active references of active products count, and the lowest PDS_ID wins when several
    // match. Both sides are compared trimmed and in upper case.
    const DbResult r = m_import.module().Lookup(
        QStringLiteral("SELECT FIRST 1 PDS.PRD_ID FROM PRODUCTXSUPPLIER PDS INNER JOIN PRODUCT PRD ON PRD.PRD_ID = PDS.PRD_ID "
                       "AND PRD.PRD_STATUS = 'A' WHERE PDS.PDS_STATUS = 'A' AND UPPER(TRIM(PDS.PDS_IDSUP)) = :REF "
                       "ORDER BY PDS.PDS_ID"),
        {{QStringLiteral("REF"), row.reference.toUpper()}});
    return r.isEmpty() ? 0 : r.value(0, 0).toInt();
}

// Leaves classification, prices and saving to the caller, who must have started the insert. A
// refusal over the genre still leaves the other fields filled.
Outcome QuickProductRegistration::FillNewProduct(ProductService& registration)
{
    return fillFromRow(registration);
}
