/*
 * Takes a supplier's NF-e from a file to a state in which it may be imported. LoadXmlFile parses
 * the file, finds or registers the supplier and fills cdsNFE with one document row and cdsIntemNFE
 * with one row per item. Validate then checks those rows against the database for one operation
 * type, collects the items without a usable product in cdsValidateProduct, and sets
 * m_importEnabled, which ImportClicked asks for. The steps share m_document, m_city, m_supplierId
 * and m_typeOperation, so loading must come before validation. Database questions are asked for
 * many items at once and paired with the rows again by position.
 */
#include "purchasing/XmlPurchaseImport.h"

#include "core/base/DayLog.h"
#include "platform/base/TivraError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DisplayFormat.h"
#include "platform/dataset/EditMask.h"
#include "platform/fiscal/FiscalError.h"
#include "platform/fiscal/NfeXmlReader.h"
#include "purchasing/TDmDriveBuy.h"
#include "registrations/TDmSupplier.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

FieldDef text(const char* name, int size)
{
    return FieldDef::of(QString::fromLatin1(name), FieldType::String, size);
}

FieldDef amount(const char* name)
{
    return FieldDef::of(QString::fromLatin1(name), FieldType::Money);
}

FieldDef integer(const char* name)
{
    return FieldDef::of(QString::fromLatin1(name), FieldType::Integer);
}

// Shorthand for reading and writing a field of the current record by name. It holds a plain
// pointer and owns nothing, so the data set must outlive it; after Append or a move of the cursor
// the same object addresses the new current record.
struct Record {
    ClientDataSet* cds;
    DataField* operator()(const char* name) const { return cds->FieldByName(QString::fromLatin1(name)); }
};

// Reduces a formatted number to its digits, so "(11) 3333-4444" becomes "1133334444". Text without
// digits gives an empty string, which masked() then leaves empty.
QString digitsOf(const QString& text)
{
    QString out;
    for (const QChar c : text)
        if (c.isDigit())
            out += c;
    return out;
}

// The length alone chooses the mask: a CPF has 11 digits and falls under the limit of 12, a CNPJ
// has 14. Separators would count towards the length, so the document must come without them.
QString documentMasked(const QString& document)
{
    if (document.isEmpty())
        return QString();
    return FormatMaskText(QString::fromLatin1(document.size() < 12 ? MaskCpf : MaskCnpj), document);
}

// An absent value stays empty here; otherwise the field would show the mask's bare punctuation.
QString masked(const char* mask, const QString& digits)
{
    return digits.isEmpty() ? QString() : FormatMaskText(QString::fromLatin1(mask), digits);
}

// Ten digit positions, two for the area and eight for the number, so "1133334444" shows as
// "(11)3333-4444". The digits must come without punctuation, hence the digitsOf() before each use.
const char* const kTelephoneMask = "(99)9999-9999;0;_";

// Questions about many items go in chunks of bound values, each chunk as long as one
// of a few sizes (a short one repeats its last value), so that a few prepared
// statements serve every document.
constexpr int kChunkSizes[] = {1, 4, 12, 25, 50};
// Must equal the last and largest entry of kChunkSizes, which in turn must stay in ascending
// order, because chunkFor() takes the first size that fits.
constexpr int kLargestChunk = 50;

// The smallest size that holds what remains, or the largest one when nothing does. With 70 values
// the first chunk is 50; the 20 left then take a chunk of 25.
int chunkFor(qsizetype remaining)
{
    for (int size : kChunkSizes)
        if (size >= remaining)
            return size;
    return kLargestChunk;
}

// Size 3 with prefix "R" gives ":R0, :R1, :R2". The numbering from 0 has to agree with the
// parameter names that inChunks() binds.
QString boundList(const char* prefix, int size)
{
    QStringList marks;
    for (int i = 0; i < size; ++i)
        marks << QStringLiteral(":%1%2").arg(QLatin1String(prefix)).arg(i);
    return marks.join(QStringLiteral(", "));
}

// Runs `run(sql, params)` for each chunk of `values`, bound as prefix0, prefix1, ...;
// `sqlFor(size)` gives the statement of a chunk size.
template <class T, class SqlFor, class Run>
void inChunks(const QList<T>& values, const char* prefix, const QVariantMap& base, SqlFor sqlFor, Run run)
{
    // The step is the chunk size, not the number of values used, so the start may pass the end: 70
    // values go as 50 and 25, the start reaches 75 and the loop ends. An empty list runs no
    // statement at all.
    for (qsizetype start = 0; start < values.size();) {
        const int size = chunkFor(values.size() - start);
        // Each chunk starts again from the base parameters, so that a shorter chunk doesn't carry
        // the bound names of a longer one before it.
        QVariantMap params = base;
        // The index stops at the last value. In a chunk of 25 with 20 values left, positions 20 to
        // 24 repeat the twentieth value; this changes nothing in an IN or OR condition but fills
        // each mark of the statement.
        for (int i = 0; i < size; ++i)
            params.insert(QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(i),
                          QVariant::fromValue(values.at(std::min<qsizetype>(start + i, values.size() - 1))));
        run(sqlFor(size), params);
        start += size;
    }
}

// The statement text of each chunk size, made once.
template <class Make>
const QString& chunkSql(QHash<int, QString>& made, int size, Make make)
{
    // The size is the only key, so each kind of statement needs a map of its own. The returned
    // reference points into the map and may not be kept across a later insertion; inChunks() uses
    // it at once.
    auto found = made.find(size);
    if (found == made.end())
        found = made.insert(size, make(size));
    return *found;
}

// The supplier's reference compared as the registration stores it and as old rows
// may hold it: the exact form first, each reference its own condition so that the
// reference index answers it, then, for the references it did not find, the stored
// text upper-cased and trimmed. The references are read first and their supplier
// and product by key (the + 0 keep the engine from probing the references once per
// supplier of the shop).
enum class ReferenceForm { Exact, Folded };

// Both forms expect references already trimmed and upper-cased, as FindByReferences prepares them.
// Exact compares them with the stored text as it is; Folded normalises the stored text too, and so
// finds a row holding " ab1" for the key "AB1".
QString referenceSql(ReferenceForm form, int size)
{
    QString condition;
    if (form == ReferenceForm::Exact) {
        QStringList each;
        for (int i = 0; i < size; ++i)
            each << QStringLiteral("(PDS.SUP_ID = :SUP AND PDS.PDS_IDSUP = :R%1)").arg(i);
        condition = QLatin1Char('(') + each.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    } else {
        condition = QStringLiteral("PDS.SUP_ID = :SUP AND UPPER(TRIM(PDS.PDS_IDSUP)) IN (") + boundList("R", size) + QLatin1Char(')');
    }
    // FindByReferences reads these columns by position, from 0 for the reference to 11 for the
    // fiscal figure, so a change of the list or its order has to be made there as well. The joins
    // let only active references of active suppliers and active products through.
    return QStringLiteral("SELECT PDS.PDS_IDSUP, PDS.PRD_ID, PDS.PDS_ID, COALESCE(PRD.PRD_MRGLUCRO, 0), PRD.PRD_MARKUP, "
                          "PRD.PRD_PRICESALE, PDS.PDS_QTDEUNIT, PRD.PRD_PESADO, PRD.PRD_BARCODE, PRD.PRD_DESCRIPTION, "
                          "PDS.PDS_BARCODE, PRD.FGA_ID FROM PRODUCTXSUPPLIER PDS "
                          "INNER JOIN SUPPLIER SUP ON SUP.SUP_ID = PDS.SUP_ID + 0 AND SUP.SUP_STATUS = 'A' "
                          "INNER JOIN PRODUCT PRD ON PRD.PRD_ID = PDS.PRD_ID + 0 AND PRD.PRD_STATUS = 'A' "
                          "WHERE PDS.PDS_STATUS = 'A' AND ")
         + condition;
}

// The city is sought by the IBGE municipality code the document carries for its issuer, not by
// name, so differences of spelling or accents don't matter.
const char* const kCitySql = "SELECT CIT_ID, CIT_NAME, CIT_UF FROM CITY WHERE CIT_IBGE = :IBGE";

// Used to accept a code the user typed, hence the extra condition on the kind of operation. The
// statement after it only looks up a description and takes a type of either kind.
const char* const kTypeOperationKindSql =
    "SELECT TPT_DESCRIPTION FROM TYPEOPERATION WHERE TPT_ID = :ID AND TPT_TYPEOPERATION = 1";
const char* const kTypeOperationSql = "SELECT TPT_DESCRIPTION FROM TYPEOPERATION WHERE TPT_ID = :ID";

// The figures with a usable rule for the issuer's and the company's states and a
// CFOP of the operation type: few rows, asked once per validation. The products'
// figures (of those whose genre exists) are read by their keys.
const char* const kRuledFiguresSql =
    "SELECT DISTINCT IFG.FGA_ID FROM ITEMFIGUREAUDITING IFG "
    "INNER JOIN FIGUREAUDITING FGA ON FGA.FGA_ID = IFG.FGA_ID "
    "INNER JOIN CODEFISCOOPERATION CFO ON CFO.CFO_ID = IFG.CFO_ID "
    "INNER JOIN ITEMTYPEOPERATION ITP ON ITP.CFO_ID = CFO.CFO_ID "
    "INNER JOIN TYPEOPERATION TPT ON TPT.TPT_ID = ITP.TPT_ID AND TPT.TPT_ID = :TPT_ID "
    "WHERE (IFG.IFG_STATUS IS NULL OR IFG.IFG_STATUS = 'A') AND IFG.IFG_UFHOME = :UF_HOME AND IFG.IFG_DESTINATION = :UF_DEST";

// The inner join drops a product whose genre is unset or doesn't exist, so such a product counts
// as having no fiscal figure. The figure itself may still come back null, which the caller tests.
QString productFiguresSql(int size)
{
    // The products by their keys, then their genre by its key (not every product of
    // each genre, as the engine would choose without the + 0).
    return QStringLiteral("SELECT PRD.PRD_ID, PRD.FGA_ID FROM PRODUCT PRD INNER JOIN PRODUCTGENERO PRG ON PRG.PRG_ID = PRD.PRG_ID + 0 "
                          "WHERE PRD.PRD_STATUS = 'A' AND PRD.PRD_ID IN (")
         + boundList("P", size) + QStringLiteral(")");
}

// How many of the operation type's CFOPs each active figure has in its active rules
// for the issuer's and the recipient's states.
const char* const kFigureCfopsSql =
    "SELECT FGA.FGA_ID, COUNT(1) AS EXIST FROM TYPEOPERATION TPT "
    "INNER JOIN ITEMTYPEOPERATION ITP ON ITP.TPT_ID = TPT.TPT_ID "
    "INNER JOIN ITEMFIGUREAUDITING IFG ON IFG.CFO_ID = ITP.CFO_ID AND IFG.IFG_STATUS = 'A' "
    "AND IFG.IFG_UFHOME = :UF_HOME AND IFG.IFG_DESTINATION = :UF_DEST "
    "INNER JOIN FIGUREAUDITING FGA ON FGA.FGA_ID = IFG.FGA_ID AND FGA.FGA_STATUS = 'A' "
    "WHERE TPT.TPT_STATUS = 'A' AND TPT.TPT_ID = :TPT_ID GROUP BY FGA.FGA_ID";

// The state is reached through the company's city; a company without a valid city gives no row.
const char* const kCompanyStateSql =
    "SELECT CIT.CIT_UF FROM COMPANY COP INNER JOIN CITY CIT ON CIT.CIT_ID = COP.CIT_ID WHERE COP.COP_ID = :ID";

} // namespace

const QString XmlPurchaseImport::kSupplierMissing = QStringLiteral("Fornecedor não Cadastrado no Sistema!");

XmlPurchaseImport::XmlPurchaseImport(TDmDriveBuy& module, TDmSupplier& suppliers, QObject* parent)
    : QObject(parent), m_dm(module), m_suppliers(suppliers)
{
    // The three data sets are children of this object, which deletes them with itself, so the
    // destructor has nothing to release.
    cdsNFE = new ClientDataSet(this);
    cdsNFE->setObjectName(QStringLiteral("cdsNFE"));
    cdsIntemNFE = new ClientDataSet(this);
    cdsIntemNFE->setObjectName(QStringLiteral("cdsIntemNFE"));
    cdsValidateProduct = new ClientDataSet(this);
    cdsValidateProduct->setObjectName(QStringLiteral("cdsValidateProduct"));
    // The layouts are made once, here. A new document only replaces the rows, through clear() and
    // the fill methods.
    createDataSets();
}

XmlPurchaseImport::~XmlPurchaseImport() = default;

// The field names are the contract with the fill methods, Validate and the other readers, which
// look them up by text. The compiler doesn't check them, so a renamed field has to be followed
// through each of its uses.
void XmlPurchaseImport::createDataSets()
{
    std::vector<FieldDef> document = {
        text("DVB_DATE", 15), text("DVB_NUMBER", 10), integer("DVS_SERIE"), amount("DVB_VALUETOTGERAL"),
        text("DVB_NUMBERPROT", 20), text("DVB_MOTIVO", 40), text("SUP_ID", 20), text("SUP_DOC", 20),
        text("SUP_NAME", 50), text("SUP_FANTASY", 50), text("SUP_INSCESTADUAL", 16), text("SUP_INSESTADUAL", 16),
        text("SUP_INSMUNIC", 16), text("SUP_CNAE", 16), text("SUP_UF", 2), text("SUP_ADDRESS", 50),
        text("SUP_NEIGHBOR", 40), text("SUP_CEP", 20), text("CIT_NAME", 40), text("CIT_UF", 2),
        text("SUP_TELEPHONE1", 15), text("COP_DOC", 20), text("COP_NAME", 50), text("COP_INSCESTADUAL", 16),
        text("COP_ADDRESS", 50), text("COP_NEIGHBOR", 40), text("COP_TELEPHONE1", 15), text("COP_CEP", 20),
        text("COP_CIT", 40), text("COP_UF", 2)};
    for (const char* n : {"DVB_VALUEBCICMS", "DVB_VALUEICMS", "DVB_VALUEBCST", "DVB_VALUEST", "DVB_VALUEFCPST",
                          "DVB_VALUETOTAL", "DVB_VALUEFRETE", "DVB_VALUESEGURO", "DVB_VALUEOUTRO", "DVB_VALUETOTIPI",
                          "DVB_VALUETOTII", "DVB_VALUETOTPIS", "DVB_VALUETOTCOFINS", "DVB_VALUETOTDISC", "DVB_VALUETOTNFE"})
        document.push_back(amount(n));
    for (const FieldDef& d : {text("DVB_MODFRETE", 50), text("DVB_QUANTIDY", 15), text("DVB_ESPECIE", 10),
                              amount("DVB_PESOLIQ"), amount("DVB_PESOBRUT"), amount("DVB_VALUELIG"), text("DVB_NRODUP", 30),
                              text("DVB_VENCTO", 10), amount("DVB_VALUEDUP"), text("DVB_OBS", 500)})
        document.push_back(d);
    cdsNFE->CreateDataSet(document);

    // PRD_ID is text and stays empty for an item whose reference found no product. Validate relies
    // on that emptiness to pass over the fiscal figure check for such an item.
    std::vector<FieldDef> items = {text("PRD_ID", 30),  text("IDB_COD", 30),         integer("IDB_CFOP"),
                                   text("IDB_EAN", 30), text("IDB_NCM", 20),         text("IDB_DESCRIPTION", 50),
                                   text("IDB_CST", 3)};
    for (const char* n : {"IDB_QTDE", "IDB_VLRUNIT", "IDB_VLRDESC", "IDB_VLRTOT", "IDB_VALUEUNITIPIENTR",
                          "IDB_VALUEUNITICMSFONT", "IDB_BCICMS", "IDB_BCST", "IDB_VALUEUNITDESPACES"})
        items.push_back(amount(n));
    items.push_back(text("IDB_UTRIB", 20));
    for (const char* n : {"IDB_QTRIB", "IDB_MARGIN", "IDB_MARKUP", "IDB_PRSALE"})
        items.push_back(amount(n));
    cdsIntemNFE->CreateDataSet(items);

    // Mark-up and margin are text in this list, unlike the amounts of cdsIntemNFE, so that an item
    // without a product can show them blank instead of as zero.
    cdsValidateProduct->CreateDataSet({text("X", 1), text("IDB_COD", 30), text("IDB_EAN", 30), integer("IDB_CFOP"),
                                       text("IDB_NCM", 20), text("IDB_DESCRIPTION", 50), text("IDB_MRKP", 12),
                                       text("IDB_MARGIN", 12), amount("IDB_VLRUNIT"), amount("IDB_QUANTIDY")});
    // The fields exist only once CreateDataSet has run, so the formats are set last. They affect
    // how amounts are displayed: a thousands separator and two decimals.
    for (ClientDataSet* rows : {cdsNFE, cdsIntemNFE, cdsValidateProduct})
        for (int i = 0; i < rows->FieldCount(); ++i)
            if (rows->Fields(i)->type() == FieldType::Money)
                rows->Fields(i)->setDisplayFormat(QStringLiteral(",0.00"));
}

bool XmlPurchaseImport::HasItems() const
{
    return cdsIntemNFE->Active() && !cdsIntemNFE->IsEmpty();
}

// Counts the rows left by the latest validation. Zero therefore also comes back when no validation
// has run since the document was loaded, and doesn't by itself mean that the import is allowed.
int XmlPurchaseImport::NotFoundCount() const
{
    return cdsValidateProduct->Active() ? cdsValidateProduct->RecordCount() : 0;
}

// An NF-e writes "SEM GTIN" for an item without a bar code, so that text counts as none, in either
// case, just like an empty one. Any other text is taken as a bar code; its digits aren't examined.
bool XmlPurchaseImport::IsBarcode(const QString& ean)
{
    const QString code = ean.trimmed();
    return !code.isEmpty() && code.compare(QLatin1String("SEM GTIN"), Qt::CaseInsensitive) != 0;
}

// Puts the object back to where no document is loaded. The path, the company's state and the last
// operation type are kept, as they aren't part of the document's data.
void XmlPurchaseImport::clear()
{
    for (ClientDataSet* d : {cdsNFE, cdsIntemNFE, cdsValidateProduct}) {
        // The sort order goes before the rows do. The next document's items then stay in the order
        // in which they are appended, which is the document's own.
        d->SetIndexName(QString());
        d->SetIndexFieldNames(QString());
        while (!d->IsEmpty()) {
            d->First();
            d->Delete();
        }
    }
    m_document = {};
    m_supplierDoc.clear();
    m_supplierId = 0;
    m_supplierNotice.clear();
    m_city = {};
    m_importEnabled = false;
    m_validatedFigures.clear();
}

// Whatever was loaded before is dropped first, so a failed load doesn't leave the previous
// document behind. Success carries the notice of a newly registered supplier, if there is one.
Outcome XmlPurchaseImport::LoadXmlFile(const QString& path)
{
    clear();
    m_path = path;
    const QString failed = QStringLiteral("Erro a Executar XML ");
    QByteArray bytes;
    {
        // The size is known before anything is read, and no more than the bound is
        // ever read, even of a file that grows meanwhile.
        const QFileInfo info(path);
        // False for a folder as well as for a path that doesn't exist, so both end in the same
        // message.
        if (!info.isFile())
            return Outcome::Failure(failed, QStringLiteral("Arquivo não encontrado: %1").arg(path));
        if (info.size() > SupplierNfe::MaxBytes)
            return Outcome::Failure(failed, QStringLiteral("O arquivo tem %1 bytes; uma NF-e de fornecedor tem no máximo %2")
                                                .arg(info.size())
                                                .arg(SupplierNfe::MaxBytes));
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return Outcome::Failure(failed, file.errorString());
        // One byte more than the limit is asked for, so that the length tells a file that has
        // outgrown the limit since the size was taken from one that just fits.
        bytes = file.read(SupplierNfe::MaxBytes + 1);
    }
    try {
        m_document = NfeXmlReader::readSupplier(bytes);
    } catch (const FiscalError& e) {
        m_document = {};
        // Reading errors are logged with the path here, because the outcome that goes back carries
        // only the reason.
        WriteLog(QStringLiteral("Erro a Executar XML %1: %2").arg(path, e.message()));
        return Outcome::Failure(failed, e.message());
    }
    // A separate block, since from here on the failures come from the database and the data sets
    // rather than from the XML. The clear() in its handler removes rows that were only partly
    // filled.
    try {
        return loadDocument();
    } catch (const std::exception& e) {
        const TivraError* t = dynamic_cast<const TivraError*>(&e);
        const QString reason = t ? t->message() : QString::fromUtf8(e.what());
        clear();
        return Outcome::Failure(failed, reason);
    }
}

// The order matters. The city comes first because a new supplier is registered with it, then the
// supplier, because the items' references are sought under its id, and only then the rows.
Outcome XmlPurchaseImport::loadDocument()
{
    const SupplierNfe& d = m_document;
    bool numeric = false;
    const int ibge = d.issuer.cityCode.toInt(&numeric);
    // A city code that isn't a number, or that the table doesn't know, doesn't stop the load;
    // m_city just stays empty.
    if (numeric) {
        const DbResult city = m_dm.Lookup(QString::fromLatin1(kCitySql), {{QStringLiteral("IBGE"), ibge}});
        if (!city.isEmpty())
            m_city = {city.value(0, 0), city.value(0, 1).toString().trimmed(), city.value(0, 2).toString().trimmed()};
    }
    QString failure;
    m_supplierId = supplierFromFile(failure);
    if (m_supplierId < 1) {
        // clear() would empty m_document too, so a copy is put back afterwards. The caller can
        // still read what the file says about its issuer, while no rows and no supplier id remain.
        const SupplierNfe read = m_document;
        clear();
        m_document = read;
        if (!failure.isEmpty())
            return Outcome::Failure(QStringLiteral("Erro ao inserir Fornecedor !"), failure, QStringLiteral("SUP_ID"));
        // Reached only when the registration reported success without giving a positive id; a
        // rejected one has filled `failure` and returned above.
        return Outcome::Refusal(QStringLiteral("SUP_ID"), kSupplierMissing);
    }
    m_supplierDoc = d.issuer.document;
    fillDocumentRow();
    fillItems();
    return Outcome::Success(m_supplierNotice);
}

// Gives the id of the active supplier with the issuer's document or, when there is none, registers
// one from the file. The result is 0 with `failure` filled when the registration is rejected. The
// new record isn't undone if the rest of the load fails.
int XmlPurchaseImport::supplierFromFile(QString& failure)
{
    const SupplierNfe::Party& issuer = m_document.issuer;
    const int found = m_suppliers.FindActiveByDocument(issuer.document);
    if (found > 0)
        return found;
    // What the file tells of its issuer; the municipal registration stays out of the
    // producer's registration, which documents would show and send as the state's.
    QVariantMap values{{QStringLiteral("SUP_TYPE"), issuer.document.size() < 12 ? 0 : 1},
                       {QStringLiteral("SUP_OPTSIMPLES"), QStringLiteral("N")},
                       {QStringLiteral("SUP_DOC"), issuer.document},
                       {QStringLiteral("SUP_NAME"), issuer.name.toUpper()},
                       {QStringLiteral("SUP_ADDRESS"), issuer.street.toUpper()},
                       {QStringLiteral("SUP_NUMBER"), issuer.number},
                       {QStringLiteral("SUP_NEIGHBOR"), issuer.district},
                       {QStringLiteral("SUP_CEP"), digitsOf(issuer.postalCode)},
                       {QStringLiteral("SUP_TELEPHONE1"), issuer.telephone},
                       {QStringLiteral("SUP_INSESTADUAL"), issuer.stateRegistration}};
    if (!issuer.fantasy.isEmpty())
        values.insert(QStringLiteral("SUP_FANTASY"), issuer.fantasy.toUpper());
    // Without a city found by its code the key is left out altogether, rather than passed as a
    // null id.
    if (m_city.id.isValid() && !m_city.id.isNull())
        values.insert(QStringLiteral("CIT_ID"), m_city.id);
    const SupplierInsert added = m_suppliers.AddSupplier(values);
    if (!added.ok()) {
        // The text must not be empty, because loadDocument recognises a rejected registration by
        // it.
        failure = added.error.isEmpty() ? QStringLiteral("O fornecedor não foi gravado.") : added.error;
        return 0;
    }
    m_supplierNotice = QStringLiteral("Fornecedor %1 - %2 cadastrado a partir do XML. O cadastro fica gravado mesmo que a "
                                      "importação não seja concluída.")
                           .arg(added.id)
                           .arg(issuer.name.toUpper());
    return added.id;
}

// Fills the single row of cdsNFE. It needs m_city and m_supplierId, so it runs after loadDocument
// has settled both. Dates, documents and telephones go in as finished text, since their fields are
// strings.
void XmlPurchaseImport::fillDocumentRow()
{
    const SupplierNfe& d = m_document;
    const Record f{cdsNFE};
    cdsNFE->Append();
    f("DVB_DATE")->setAsString(d.issued.toString(QStringLiteral("dd/MM/yyyy")));
    f("DVB_NUMBER")->setAsString(QString::number(d.number));
    f("DVS_SERIE")->setAsInteger(d.series);
    f("DVB_VALUETOTGERAL")->setAsMoney(d.totals.vNF);
    f("DVB_NUMBERPROT")->setAsString(d.protocol);
    f("DVB_MOTIVO")->setAsString(d.protocolReason);
    f("SUP_ID")->setAsString(QString::number(m_supplierId));
    f("SUP_DOC")->setAsString(documentMasked(d.issuer.document));
    f("SUP_NAME")->setAsString(d.issuer.name);
    f("SUP_FANTASY")->setAsString(d.issuer.fantasy);
    f("SUP_INSCESTADUAL")->setAsString(d.issuer.stateRegistration);
    // Two differently spelt fields exist for the state registration, and both receive the same
    // value, so it can be read under either name.
    f("SUP_INSESTADUAL")->setAsString(d.issuer.stateRegistration);
    f("SUP_INSMUNIC")->setAsString(d.issuer.municipalRegistration);
    f("SUP_CNAE")->setAsString(d.issuer.cnae);
    f("SUP_UF")->setAsString(d.issuer.state);
    f("SUP_ADDRESS")->setAsString(d.issuer.street + d.issuer.number);
    f("SUP_NEIGHBOR")->setAsString(d.issuer.district);
    f("SUP_CEP")->setAsString(masked(MaskCep, digitsOf(d.issuer.postalCode)));
    // City and state come from the CITY table, whereas SUP_UF holds the state as the file gives
    // it. Validate takes the issuer's state from CIT_UF, that is, from the table.
    f("CIT_NAME")->setAsString(m_city.name);
    f("CIT_UF")->setAsString(m_city.state);
    f("SUP_TELEPHONE1")->setAsString(masked(kTelephoneMask, digitsOf(d.issuer.telephone)));
    f("COP_DOC")->setAsString(documentMasked(d.recipient.document));
    f("COP_NAME")->setAsString(d.recipient.name);
    f("COP_INSCESTADUAL")->setAsString(d.recipient.stateRegistration);
    f("COP_ADDRESS")->setAsString(d.recipient.street);
    f("COP_NEIGHBOR")->setAsString(d.recipient.district);
    f("COP_TELEPHONE1")->setAsString(masked(kTelephoneMask, digitsOf(d.recipient.telephone)));
    f("COP_CEP")->setAsString(masked(MaskCep, digitsOf(d.recipient.postalCode)));
    f("COP_CIT")->setAsString(d.recipient.city);
    f("COP_UF")->setAsString(d.recipient.state);
    const SupplierNfe::Totals& t = d.totals;
    // Pairs each total with its field so that one loop can write them all. The document's total
    // vNF appears here as DVB_VALUETOTNFE and above as DVB_VALUETOTGERAL.
    const struct {
        const char* field;
        Money value;
    } totals[] = {{"DVB_VALUEBCICMS", t.vBC},     {"DVB_VALUEICMS", t.vICMS},      {"DVB_VALUEBCST", t.vBCST},
                  {"DVB_VALUEST", t.vST},         {"DVB_VALUEFCPST", t.vFCPST},    {"DVB_VALUETOTAL", t.vProd},
                  {"DVB_VALUEFRETE", t.vFrete},   {"DVB_VALUESEGURO", t.vSeg},     {"DVB_VALUEOUTRO", t.vOutro},
                  {"DVB_VALUETOTIPI", t.vIPI},    {"DVB_VALUETOTII", t.vII},       {"DVB_VALUETOTPIS", t.vPIS},
                  {"DVB_VALUETOTCOFINS", t.vCOFINS}, {"DVB_VALUETOTDISC", t.vDesc}, {"DVB_VALUETOTNFE", t.vNF}};
    for (const auto& v : totals)
        f(v.field)->setAsMoney(v.value);
    f("DVB_MODFRETE")->setAsString(d.freightMode == QLatin1String("0") ? QStringLiteral("0 - Por conta do emitente ")
                                                                       : QStringLiteral("1 - Por conta do remetente"));
    // The quantity shown is the sum over the items, whatever their units, and not the number of
    // volumes: items of 2 and 3.5 give 5.5, written with two decimals.
    Money quantity;
    for (const SupplierNfe::Item& item : d.items)
        quantity += item.quantity;
    f("DVB_QUANTIDY")->setAsString(DisplayFormat::FormatMoney(QStringLiteral("0.00"), quantity));
    // A document without volumes may still have its duplicates, and the other way round.
    if (d.volume) {
        f("DVB_ESPECIE")->setAsString(d.volume->species);
        // A weight the document doesn't state leaves its field unset, which keeps it distinct from
        // a stated weight of zero.
        if (d.volume->netWeight)
            f("DVB_PESOLIQ")->setAsMoney(*d.volume->netWeight);
        if (d.volume->grossWeight)
            f("DVB_PESOBRUT")->setAsMoney(*d.volume->grossWeight);
    }
    if (d.netBilled)
        f("DVB_VALUELIG")->setAsMoney(*d.netBilled);
    if (d.duplicate) {
        f("DVB_NRODUP")->setAsString(d.duplicate->number);
        f("DVB_VENCTO")->setAsString(d.duplicate->due.toString(QStringLiteral("dd/MM/yyyy")));
        f("DVB_VALUEDUP")->setAsMoney(d.duplicate->value);
    }
    f("DVB_OBS")->setAsString(d.additionalInfo);
    cdsNFE->Post();
}

// Works in two passes: first each item becomes a row, then the products of all the references are
// asked for together and written into those rows. Only the second pass needs the database.
void XmlPurchaseImport::fillItems()
{
    const Record f{cdsIntemNFE};
    for (const SupplierNfe::Item& item : m_document.items) {
        cdsIntemNFE->Append();
        f("IDB_COD")->setAsString(item.reference);
        f("IDB_EAN")->setAsString(item.ean);
        bool numeric = false;
        const int cfop = item.cfop.toInt(&numeric);
        // A CFOP that isn't a number leaves the field unset instead of storing 0.
        if (numeric)
            f("IDB_CFOP")->setAsInteger(cfop);
        f("IDB_NCM")->setAsString(item.ncm);
        f("IDB_DESCRIPTION")->setAsString(item.description);
        f("IDB_CST")->setAsString(item.cst);
        f("IDB_QTDE")->setAsMoney(item.quantity);
        f("IDB_VLRUNIT")->setAsMoney(item.unitValue);
        f("IDB_VLRDESC")->setAsMoney(item.discount);
        f("IDB_VLRTOT")->setAsMoney(item.total);
        f("IDB_VALUEUNITIPIENTR")->setAsMoney(item.ipi);
        f("IDB_VALUEUNITICMSFONT")->setAsMoney(item.st);
        f("IDB_BCICMS")->setAsMoney(item.icmsBase);
        f("IDB_BCST")->setAsMoney(item.stBase);
        f("IDB_VALUEUNITDESPACES")->setAsMoney(item.otherExpenses);
        f("IDB_UTRIB")->setAsString(item.taxUnit);
        f("IDB_QTRIB")->setAsMoney(item.taxQuantity);
        cdsIntemNFE->Post();
    }
    // The products of the references as the rows hold them, asked for all at once.
    const QList<ReferenceMatch> matches = FindByReferences(m_supplierId, ItemReferences(false));
    int row = 0;
    // The matches are in row order, one per row, so a running counter pairs them. This holds
    // because no sort order is set and the edits neither add nor remove rows.
    for (cdsIntemNFE->First(); !cdsIntemNFE->Eof(); cdsIntemNFE->Next(), ++row) {
        const ReferenceMatch& match = matches.at(row);
        cdsIntemNFE->Edit();
        f("IDB_MARGIN")->setAsMoney(match.margin);
        f("IDB_MARKUP")->setAsMoney(AmountOf(match.markup));
        f("IDB_PRSALE")->setAsMoney(match.salePrice);
        // Left empty when nothing was found, which is how Validate recognises an item without a
        // loaded product.
        if (match.productId > 0)
            f("PRD_ID")->setAsString(QString::number(match.productId));
        cdsIntemNFE->Post();
    }
    cdsIntemNFE->First();
}

// Lists the items in visible row order without moving the cursor. Without the bar code a reference
// matches on its own, as the load wants it; with it, the stored bar code has to agree too, as
// Validate wants it.
QList<std::pair<QString, QString>> XmlPurchaseImport::ItemReferences(bool withEan) const
{
    QList<std::pair<QString, QString>> out;
    const DataField* reference = cdsIntemNFE->FieldByName(QStringLiteral("IDB_COD"));
    const DataField* ean = cdsIntemNFE->FieldByName(QStringLiteral("IDB_EAN"));
    for (int row = 0; row < cdsIntemNFE->VisibleRowCount(); ++row)
        out.append({cdsIntemNFE->ValueAt(row, reference->index()).toString(),
                    withEan ? cdsIntemNFE->ValueAt(row, ean->index()).toString() : QString()});
    return out;
}

// The list version gives exactly one entry per item asked for, found or not, so first() has an
// entry to return.
XmlPurchaseImport::ReferenceMatch XmlPurchaseImport::FindByReference(int supplierId, const QString& reference,
                                                                     const QString& ean)
{
    return FindByReferences(supplierId, {{reference, ean}}).first();
}

// Returns one match per item, in the order given; an item that isn't found keeps a default-made
// match, which callers recognise by its productId. Distinct references are asked for in the exact
// form first, and those that left an item unmatched again in the folded form. The results are then
// handed back to the items, so two items with the same reference cost one question but may still
// get different rows through their bar codes.
QList<XmlPurchaseImport::ReferenceMatch> XmlPurchaseImport::FindByReferences(
    int supplierId, const QList<std::pair<QString, QString>>& items)
{
    struct Candidate {
        ReferenceMatch match;
        QString referenceBarcode;
    };
    using Candidates = QHash<QString, QList<Candidate>>;
    QList<ReferenceMatch> out(items.size());
    // Without a supplier there is nothing to search under, yet the list keeps its full length,
    // because callers index it by row.
    if (supplierId < 1)
        return out;
    QStringList keys;
    QStringList wanted;
    QSet<QString> seen;
    for (const auto& [reference, ean] : items) {
        // The key under which an item and its rows meet. " ab1 " and "AB1" give the same key, and
        // the rows are filed under their stored reference treated in the same way. Empty
        // references keep their place in the list but are never asked for.
        keys << reference.trimmed().toUpper();
        if (!keys.last().isEmpty() && !seen.contains(keys.last())) {
            seen.insert(keys.last());
            wanted << keys.last();
        }
    }
    const auto fetch = [this, supplierId](ReferenceForm form, const QStringList& references) {
        Candidates rows;
        if (references.isEmpty())
            return rows;
        // The statement texts are kept for the whole run of the program and shared by all
        // instances. No lock guards them, so the calls belong on one thread.
        static QHash<int, QString> exactSql;
        static QHash<int, QString> foldedSql;
        const auto sqlFor = [form](int size) -> const QString& {
            return chunkSql(form == ReferenceForm::Exact ? exactSql : foldedSql, size,
                            [form](int n) { return referenceSql(form, n); });
        };
        inChunks(references, "R", {{QStringLiteral("SUP"), supplierId}}, sqlFor, [&](const QString& sql, const QVariantMap& params) {
            const DbResult r = m_dm.Lookup(sql, params);
            for (int row = 0; row < r.rowCount(); ++row) {
                Candidate c;
                ReferenceMatch& m = c.match;
                m.productId = r.value(row, 1).toInt();
                m.referenceId = r.value(row, 2).toInt();
                m.reference = r.value(row, 0).toString();
                m.margin = AmountOf(r.value(row, 3));
                // Kept as the raw value, because a null mark-up and a mark-up of 0 mean different
                // things to Validate.
                m.markup = r.value(row, 4);
                m.salePrice = AmountOf(r.value(row, 5));
                m.unitsPerPackage = AmountOf(r.value(row, 6));
                m.weighed = r.value(row, 7).toString().trimmed() == QLatin1String("S");
                m.barcode = r.value(row, 8).toString().trimmed();
                m.description = r.value(row, 9).toString();
                // The bar code of the supplier's reference, not the product's own in m.barcode.
                // Only this one decides which row an item gets.
                c.referenceBarcode = r.value(row, 10).toString().trimmed();
                m.figureId = r.value(row, 11).toInt();
                QList<Candidate>& list = rows[m.reference.trimmed().toUpper()];
                // A chunk may repeat a reference; its rows count once, by the reference's key.
                bool known = false;
                for (const Candidate& other : list)
                    known = known || other.match.referenceId == m.referenceId;
                if (!known)
                    list << c;
            }
        });
        // The first of each reference by its key, as one question would give it.
        for (QList<Candidate>& list : rows)
            std::stable_sort(list.begin(), list.end(), [](const Candidate& a, const Candidate& b) {
                // Lowest id first, so the choice among several rows doesn't depend on the order in
                // which the engine returned them.
                return a.match.referenceId < b.match.referenceId;
            });
        return rows;
    };
    // The reference row of an item: one carrying the item's bar code when it names one.
    const auto pick = [](const Candidates& rows, const QString& key, const QString& ean) -> const Candidate* {
        // The pointer handed back points into `rows`, so the two result sets below have to stay
        // alive and unchanged while it is used.
        const auto found = rows.constFind(key);
        if (found == rows.constEnd())
            return nullptr;
        // Suppose reference "A1" has row 10 without a bar code and row 12 with "789". An item with
        // "789" gets row 12, one with "SEM GTIN" gets row 10 as the first, and one with "555" gets
        // none.
        for (const Candidate& c : *found)
            if (!IsBarcode(ean) || c.referenceBarcode == ean.trimmed())
                return &c;
        return nullptr;
    };
    const Candidates exact = fetch(ReferenceForm::Exact, wanted);
    QStringList again;
    QSet<QString> missing;
    // A reference is asked for again not only when it had no rows, but also when its rows didn't
    // carry the item's bar code, since an older row in another spelling may. Each reference is
    // asked for only once more.
    for (qsizetype i = 0; i < items.size(); ++i)
        if (!keys[i].isEmpty() && !pick(exact, keys[i], items[i].second) && !missing.contains(keys[i])) {
            missing.insert(keys[i]);
            again << keys[i];
        }
    const Candidates folded = fetch(ReferenceForm::Folded, again);
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (keys[i].isEmpty())
            continue;
        // An exact row wins over a folded one, even if the folded one has a lower id.
        const Candidate* c = pick(exact, keys[i], items[i].second);
        if (!c)
            c = pick(folded, keys[i], items[i].second);
        if (c)
            out[i] = c->match;
    }
    return out;
}

// Checks a typed code and gives the description to show beside it. Text that isn't a number skips
// the database and ends in the same refusal as an unknown id.
OutcomeWith<QString> XmlPurchaseImport::TypeOperationEntered(const QString& code)
{
    const QString typed = code.trimmed();
    bool numeric = false;
    const int id = typed.toInt(&numeric);
    const DbResult r =
        numeric ? m_dm.Lookup(QString::fromLatin1(kTypeOperationKindSql), {{QStringLiteral("ID"), id}}) : DbResult();
    if (r.isEmpty())
        return Outcome::Refusal(QStringLiteral("TPT_ID"), QStringLiteral("Tipo de Operação Inválida!"));
    return {Outcome(), r.value(0, 0).toString()};
}

// Unlike TypeOperationEntered this neither refuses nor checks the kind of operation; an unreadable
// or unknown code simply gives an empty text.
QString XmlPurchaseImport::TypeOperationDescription(const QString& code)
{
    bool numeric = false;
    const int id = code.trimmed().toInt(&numeric);
    if (!numeric)
        return QString();
    const DbResult r = m_dm.Lookup(QString::fromLatin1(kTypeOperationSql), {{QStringLiteral("ID"), id}});
    return r.isEmpty() ? QString() : r.value(0, 0).toString();
}

// A null m_companyState means that the question hasn't been asked yet. clear() doesn't touch it,
// so the answer also serves the documents loaded afterwards.
QString XmlPurchaseImport::companyState()
{
    // The company an invoice is entered for is read once per window, like its state.
    if (m_companyState.isNull()) {
        const int company = m_dm.Parameter(QStringLiteral("COMPANY"), 0).trimmed().toInt();
        const DbResult r = m_dm.Lookup(QString::fromLatin1(kCompanyStateSql), {{QStringLiteral("ID"), company}});
        m_companyState = r.isEmpty() ? QStringLiteral("") : r.value(0, 0).toString().trimmed();
    }
    return m_companyState;
}

// Answers for the issuer's state of the loaded document and the operation type stored by Validate,
// so it needs both to be set. Many products are better asked for in one call of the list version.
bool XmlPurchaseImport::ProductHasFiscalFigure(int productId)
{
    return ProductsWithFiscalFigure({productId}).contains(productId);
}

// First finds the figures that have a rule for these states and this operation type, then keeps
// the products whose own figure is among them. With figures 3 and 7 ruled, a product of figure 7
// is kept, while one of figure 5 or without a figure isn't.
QSet<int> XmlPurchaseImport::ProductsWithFiscalFigure(const QList<int>& productIds)
{
    QSet<int> out;
    if (productIds.isEmpty())
        return out;
    QSet<int> ruled;
    const DbResult figures = m_dm.Lookup(QString::fromLatin1(kRuledFiguresSql),
                                         {{QStringLiteral("UF_HOME"), m_city.state},
                                          {QStringLiteral("UF_DEST"), companyState()},
                                          {QStringLiteral("TPT_ID"), m_typeOperation}});
    for (int row = 0; row < figures.rowCount(); ++row)
        ruled.insert(figures.value(row, 0).toInt());
    // With no ruled figure no product can qualify, so the second question is spared.
    if (ruled.isEmpty())
        return out;
    static QHash<int, QString> made;
    const auto sqlFor = [](int size) -> const QString& { return chunkSql(made, size, productFiguresSql); };
    inChunks(productIds, "P", {}, sqlFor, [&](const QString& sql, const QVariantMap& params) {
        const DbResult r = m_dm.Lookup(sql, params);
        for (int row = 0; row < r.rowCount(); ++row)
            if (!r.value(row, 1).isNull() && ruled.contains(r.value(row, 1).toInt()))
                out.insert(r.value(row, 0).toInt());
    });
    return out;
}

// Maps a figure to the number of its matching rules. A figure without one is absent from the map,
// and reading it gives 0, which Validate refuses. The rule and the figure must be active here,
// whereas ProductsWithFiscalFigure also accepts rules whose status is unset.
QHash<int, int> XmlPurchaseImport::figureCfops(const QString& issuerState, const QString& recipientState)
{
    QHash<int, int> out;
    const DbResult r = m_dm.Lookup(QString::fromLatin1(kFigureCfopsSql),
                                   {{QStringLiteral("UF_HOME"), issuerState},
                                    {QStringLiteral("UF_DEST"), recipientState},
                                    {QStringLiteral("TPT_ID"), m_typeOperation}});
    for (int row = 0; row < r.rowCount(); ++row)
        out.insert(r.value(row, 0).toInt(), r.value(row, 1).toInt());
    return out;
}

// Runs three checks: each loaded product needs a ruled fiscal figure, each item needs a usable
// product for its reference and bar code, and each product's figure needs a CFOP of the operation
// type. The first and the last stop at the first offender; the second collects its items and
// reports them together as Missing. Only a run through all three enables the import.
Outcome XmlPurchaseImport::Validate(const QString& typeOperationCode, const Progress& progress)
{
    if (!HasItems())
        return Outcome::Refusal(QString(), QStringLiteral("XML nao carregado na tela!"));
    if (typeOperationCode.trimmed().isEmpty())
        return Outcome::Refusal(QStringLiteral("TPT_ID"), QStringLiteral("O campo Tipo de Operação deve ser preenchido!"));
    // Withdrawn before the checks begin, so a refusal, missing items or an exception further down
    // leaves the import disabled even if an earlier validation had passed.
    m_importEnabled = false;
    // Kept in the object because the figure questions read it from there. Text that isn't a number
    // becomes 0.
    m_typeOperation = typeOperationCode.trimmed().toInt();
    m_validatedFigures.clear();
    while (!cdsValidateProduct->IsEmpty()) {
        cdsValidateProduct->First();
        cdsValidateProduct->Delete();
    }
    const int count = cdsIntemNFE->RecordCount();
    // The callback is optional, hence the test. Positions run from 0 to the item count twice when
    // nothing is missing, once for the products and once for the CFOPs.
    const auto tell = [&progress, count](int position) {
        if (progress)
            progress(position, count);
    };
    tell(0);
    const Record item{cdsIntemNFE};
    const Record missing{cdsValidateProduct};
    // Names the item at hand in the failure message. It is still empty if one of the questions
    // asked for the whole document fails, as these run before the first item.
    QString current;
    try {
        // What every item needs is asked for the whole document at once; the items
        // are then taken in order, as one by one.
        QList<int> loadedProducts;
        const int loadedColumn = item("PRD_ID")->index();
        for (int row = 0; row < cdsIntemNFE->VisibleRowCount(); ++row)
            if (const int id = cdsIntemNFE->ValueAt(row, loadedColumn).toString().trimmed().toInt(); id > 0)
                loadedProducts << id;
        const QSet<int> figured = ProductsWithFiscalFigure(loadedProducts);
        const QList<ReferenceMatch> matches = FindByReferences(m_supplierId, ItemReferences(true));
        int position = 0;
        for (cdsIntemNFE->First(); !cdsIntemNFE->Eof(); cdsIntemNFE->Next()) {
            current = item("IDB_DESCRIPTION")->asString().toUpper();
            const QString loaded = item("PRD_ID")->asString().trimmed();
            // Concerns the product found at load time, by reference alone. The refusal returns at
            // once and leaves the cursor on the item concerned, along with any missing items
            // already listed.
            if (!loaded.isEmpty() && !figured.contains(loaded.toInt()))
                return Outcome::Refusal(QString(), QStringLiteral("Figura Fiscal inválida para o produto [  %1 - %2 ]")
                                                       .arg(loaded, current));
            const ReferenceMatch& match = matches.at(position);
            // Three conditions make an item importable: a product, a mark-up that is set, and a
            // quantity other than zero. A mark-up of 0 passes, a null one doesn't, so a product
            // that exists can still land in the missing list.
            const bool found = match.productId > 0 && !match.markup.isNull() && !item("IDB_QTDE")->asMoney().isZero();
            // One entry per item, with 0 for those not found, so that the positions stay in step
            // with the rows for the CFOP check.
            m_validatedFigures << (found ? match.figureId : 0);
            if (!found) {
                cdsValidateProduct->Append();
                missing("X")->setAsString(QString());
                missing("IDB_COD")->setAsString(item("IDB_COD")->asString().trimmed());
                missing("IDB_EAN")->setValue(item("IDB_EAN")->value());
                missing("IDB_CFOP")->setValue(item("IDB_CFOP")->value());
                missing("IDB_NCM")->setValue(item("IDB_NCM")->value());
                missing("IDB_DESCRIPTION")->setAsString(current);
                // When a product was found but failed for its mark-up or quantity, its figures are
                // shown; without a product the two columns stay blank.
                if (match.productId > 0) {
                    if (!match.markup.isNull())
                        missing("IDB_MRKP")->setAsString(DisplayFormat::MoneyText(AmountOf(match.markup)));
                    missing("IDB_MARGIN")->setAsString(DisplayFormat::MoneyText(match.margin));
                }
                missing("IDB_VLRUNIT")->setAsMoney(item("IDB_VLRUNIT")->asMoney());
                missing("IDB_QUANTIDY")->setAsMoney(item("IDB_QTDE")->asMoney());
                cdsValidateProduct->Post();
            }
            tell(++position);
        }
        cdsValidateProduct->First();
        // Asked only after the loop, so the user gets the whole list of missing items in one go.
        // The CFOP check waits until none is left.
        if (!cdsValidateProduct->IsEmpty())
            return Outcome::Missing();

        tell(0);
        // Here the states come from the document row, the destination being the recipient's state
        // in the file; the figure check above used the company's registered state instead.
        const QHash<int, int> cfops = figureCfops(cdsNFE->FieldByName(QStringLiteral("CIT_UF"))->asString().trimmed(),
                                                  cdsNFE->FieldByName(QStringLiteral("COP_UF"))->asString().trimmed());
        position = 0;
        for (cdsIntemNFE->First(); !cdsIntemNFE->Eof(); cdsIntemNFE->Next()) {
            current = item("IDB_DESCRIPTION")->asString().toUpper();
            // A figure with 3 matching rules passes; one absent from the map reads as 0 and is
            // refused, and so is a product without a figure, whose id is 0. The cursor stays on
            // the refused item.
            if (cfops.value(m_validatedFigures.value(position)) < 1)
                return Outcome::Refusal(QStringLiteral("TPT_ID"),
                                        QStringLiteral("Produto [%1 - %2 ] com CFOP do Tipo da Operação Inexistente na Figura "
                                                       "Fiscal!")
                                            .arg(item("IDB_COD")->asString().trimmed().toUpper(), current));
            tell(++position);
        }
        cdsIntemNFE->First();
    } catch (const std::exception& e) {
        const TivraError* t = dynamic_cast<const TivraError*>(&e);
        return Outcome::Failure(QStringLiteral("Erro ao Validar Produto (%1)").arg(current),
                                t ? t->message() : QString::fromUtf8(e.what()));
    }
    // The only place that enables the import, reached when each check has passed for each item.
    m_importEnabled = true;
    return {};
}

// Only answers whether the import may start; it changes nothing. The description must be filled
// too, as a code without one hasn't been recognised. NothingToDo means that no validation has
// succeeded for the loaded document.
Outcome XmlPurchaseImport::ImportClicked(const QString& code, const QString& description) const
{
    if (code.trimmed().isEmpty() || description.trimmed().isEmpty())
        return Outcome::Refusal(QStringLiteral("TPT_ID"), QStringLiteral("O campo Tipo de Operação deve ser preenchido!"));
    return m_importEnabled ? Outcome() : Outcome::NothingToDo();
}

// Moves the cursor of the missing list to the first row, in the order shown, whose reference
// begins with the text: "12" stops at "1205" but not at "3120". Case counts, and the cursor stays
// where it was when nothing matches.
bool XmlPurchaseImport::LocateReference(const QString& text)
{
    if (text.isEmpty() || cdsValidateProduct->IsEmpty())
        return false;
    const int reference = cdsValidateProduct->FieldByName(QStringLiteral("IDB_COD"))->index();
    for (int row = 0; row < cdsValidateProduct->VisibleRowCount(); ++row) {
        if (cdsValidateProduct->ValueAt(row, reference).toString().startsWith(text)) {
            // Record numbers start at 1, visible rows at 0.
            cdsValidateProduct->SetRecNo(row + 1);
            return true;
        }
    }
    return false;
}
