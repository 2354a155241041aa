/*
 * Builds select lists, and the matching lists of result names, from three static tables. A table
 * row pairs a select term with its result name, so columns() and fields() walk the same rows and
 * their outputs line up index by index. The public functions only pick the table and pass the
 * aliases on.
 */
#include "core/lookups/ReadShapes.h"

namespace {

// One column of a shape: its select term (%1 the table's alias, %2 its city's) and
// the name it comes back as.
struct ShapeColumn {
    // When the term has an AS alias, name must repeat that alias; otherwise it must be the bare
    // column name. Nothing checks this, and a mismatch would make a copy by name miss the column.
    const char* term;
    const char* name;
};

// N is deduced from the array, so a row added to a table is picked up without a count to maintain.
// With city "CIT", the term "%2.CIT_UF AS UFPEOPLE" becomes "CIT.CIT_UF AS UFPEOPLE". The city may
// stay empty only for a table without %2 terms, such as kProduct.
template <std::size_t N>
QString columns(const ShapeColumn (&shape)[N], QStringView table, QStringView city = {})
{
    const QString t = table.toString();
    const QString c = city.toString();
    QStringList terms;
    terms.reserve(int(N));
    for (const ShapeColumn& column : shape)
        terms << QString::fromLatin1(column.term).replace(QLatin1String("%1"), t).replace(QLatin1String("%2"), c);
    return terms.join(QStringLiteral(", "));
}

template <std::size_t N>
QStringList fields(const ShapeColumn (&shape)[N])
{
    QStringList names;
    names.reserve(int(N));
    for (const ShapeColumn& c : shape)
        names << QString::fromLatin1(c.name);
    return names;
}

const ShapeColumn kProduct[] = {
    {"%1.PRD_BARCODE", "PRD_BARCODE"},
    {"%1.PRD_DESCRIPTION", "PRD_DESCRIPTION"},
    {"%1.PRD_DESCRIPRED", "PRD_DESCRIPRED"},
    {"%1.PRD_CODFISCAL", "PRD_CODFISCAL"},
    {"%1.PRD_NCM", "PRD_NCM"},
    {"%1.PRD_EMBSALE", "PRD_EMBSALE"},
    {"%1.PRD_GARANTIA", "PRD_GARANTIA"},
    {"%1.PRD_SERVICE", "PRD_SERVICE"},
    {"%1.PRD_PESADO", "PRD_PESADO"},
    {"%1.PRD_CONTROLSTOCK", "PRD_CONTROLSTOCK"},
    {"%1.PRD_TYPEDISCOUNT", "PRD_TYPEDISCOUNT"},
    {"%1.PRD_VALUEDISCOUNT", "PRD_VALUEDISCOUNT"},
    {"%1.PRD_PRICESALE", "PRD_PRICESALE"},
    {"%1.PRD_PRPROMOTION", "PRD_PRPROMOTION"},
    {"%1.PRD_DTPROMOTION", "PRD_DTPROMOTION"},
};

// The city columns are renamed here and in kCompany to different names, so one statement can
// select both shapes without their cities clashing.
const ShapeColumn kCustomer[] = {
    {"%1.PEO_NAME", "PEO_NAME"},
    {"%1.PEO_FANTASY", "PEO_FANTASY"},
    {"%1.PEO_TYPE", "PEO_TYPE"},
    {"%1.PEO_ADDRESS", "PEO_ADDRESS"},
    {"%1.PEO_NUMBER", "PEO_NUMBER"},
    {"%1.PEO_NEIGHBOR", "PEO_NEIGHBOR"},
    {"%1.PEO_CEP", "PEO_CEP"},
    {"%1.PEO_DOC", "PEO_DOC"},
    {"%1.PEO_INSESTADUAL", "PEO_INSESTADUAL"},
    {"%1.PEO_TELEPHONE1", "PEO_TELEPHONE1"},
    {"%1.PEO_EMAIL", "PEO_EMAIL"},
    {"%1.PEO_DATENASC", "PEO_DATENASC"},
    {"%2.CIT_NAME AS CITPEOPLE", "CITPEOPLE"},
    {"%2.CIT_UF AS UFPEOPLE", "UFPEOPLE"},
    {"COALESCE(%1.PEO_LIMITCREDIT, 0) AS LIMITE", "LIMITE"},
    {"%1.PEO_ACRESCIMO", "PEO_ACRESCIMO"},
    {"%1.PEO_DISCOUNT", "PEO_DISCOUNT"},
};

const ShapeColumn kCompany[] = {
    {"%1.COP_NAME", "COP_NAME"},
    {"%1.COP_FANTASY", "COP_FANTASY"},
    {"%1.COP_TYPE", "COP_TYPE"},
    {"%1.COP_ADDRESS", "COP_ADDRESS"},
    {"%1.COP_NUMBER", "COP_NUMBER"},
    {"%1.COP_COMPLETION", "COP_COMPLETION"},
    {"%1.COP_NEIGHBOR", "COP_NEIGHBOR"},
    {"%1.COP_CEP", "COP_CEP"},
    {"%2.CIT_NAME AS CITCOMPANY", "CITCOMPANY"},
    {"%2.CIT_UF AS CITUF", "CITUF"},
    {"%1.COP_DOC", "COP_DOC"},
    {"%1.COP_INSESTADUAL", "COP_INSESTADUAL"},
    {"%1.COP_TELEPHONE1", "COP_TELEPHONE1"},
    {"%1.COP_PICTURE", "COP_PICTURE"},
};

} // namespace

QString ProductForSaleColumns(QStringView product)
{
    return columns(kProduct, product);
}

const QStringList& ProductForSaleFields()
{
    // Built on the first call and kept for the life of the program, which is why a reference can
    // be returned.
    static const QStringList names = fields(kProduct);
    return names;
}

QString CustomerForDocumentColumns(QStringView people, QStringView city)
{
    return columns(kCustomer, people, city);
}

const QStringList& CustomerForDocumentFields()
{
    static const QStringList names = fields(kCustomer);
    return names;
}

QString CompanyForDocumentColumns(QStringView company, QStringView city)
{
    return columns(kCompany, company, city);
}

const QStringList& CompanyForDocumentFields()
{
    static const QStringList names = fields(kCompany);
    return names;
}
