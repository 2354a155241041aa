/*
 * Defines the lookup fields of report windows as data and checks a typed code against the table
 * its field names. The helpers in the unnamed namespace build a field step by step, and each
 * ReportLookups function keeps one finished field in a static and returns it by reference. For a
 * search, canSearch tells whether the parent field is filled and searchFilters gathers the filters
 * from the window's current codes. LookUpCode follows another path: it reads the field's
 * condition, sameAs and check, and not the search filters. A rule meant for both the search and
 * the typed code must therefore be set in both places.
 */
#include "reports/ReportLookupFields.h"

#include "core/base/DayLog.h"
#include "core/lookups/BulkPosting.h"
#include "core/search/SearchKinds.h"
#include "core/sql/SqlRoutines.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbError.h"

SearchFilters ReportLookupField::searchFilters(const ReportFilterValues& window) const
{
    SearchFilters f;
    // A field named in keyFilterFrom replaces the fixed keyFilter entirely, even when that field
    // is empty in the window.
    f.KeyFilter = keyFilterFrom.isEmpty() ? keyFilter : window.code(keyFilterFrom);
    f.FinanFilter = finanFilter;
    if (!companyFilterFrom.isEmpty())
        f.CompanyFilter = window.code(companyFilterFrom);
    return f;
}

bool ReportLookupField::canSearch(const ReportFilterValues& window) const
{
    // A field that needs no other one can be searched at any time.
    return needs.isEmpty() || window.has(needs);
}

OutcomeWith<QString> LookUpCode(DbConnection& connection, const ReportLookupField& field, const ReportFilterValues& window)
{
    const QString typed = window.code(field.name);
    if (typed.isEmpty())
        return Outcome::NothingToDo();
    const bool validated = field.check == LookupCheck::Validated || field.check == LookupCheck::ValidatedSyncingStock;
    // Prepared once because two exits share it: a code that cannot be a key, and a code whose
    // lookup finds no description.
    const Outcome unknown =
        validated ? Outcome::Refusal(field.name, field.invalidMessage) : Outcome::Missing(QString(), field.name);
    // A failed sync is only logged and the lookup goes on. The sync comes before the code is
    // parsed, so it also runs for a code that turns out to be no key.
    if (field.check == LookupCheck::ValidatedSyncingStock && !UpdatePointSaleStock(connection))
        WriteLog(kStockSyncFailed);
    const std::optional<int> code = ReportCode(typed);
    if (!code)
        return unknown;

    QString condition;
    QVariantMap params;
    // Each extra condition brings its own leading AND, because the text is appended right after
    // the key comparison in the WHERE clause.
    if (!field.condition.isEmpty())
        condition += QStringLiteral(" AND ") + field.condition;
    if (!field.sameAs.isEmpty()) {
        // The group belongs to the section typed beside it; no section, no group.
        condition += QStringLiteral(" AND %1 = :SAME_AS").arg(field.sameAs);
        // A missing or unreadable parent code is bound as null. In SQL an equality with null is
        // not true, so no row matches and the code counts as unknown.
        const std::optional<int> other = ReportCode(window.code(field.sameAsFrom));
        params.insert(QStringLiteral("SAME_AS"), other ? QVariant(*other) : QVariant());
    }
    QString found;
    // This check runs its own query so that a database error can be told from a code without a
    // row: the first is logged and refused with the warning, the second is Missing without a
    // message.
    if (field.check == LookupCheck::PlainWarningOnFailure) {
        // Table and columns are the table's constants; the code is bound.
        params.insert(QStringLiteral("CODE"), *code);
        try {
            found = connection
                        .queryValue(QStringLiteral("SELECT FIRST 1 %1 FROM %2 WHERE %3 = :CODE%4")
                                        .arg(field.column, field.table, field.keyColumn, condition),
                                    params)
                        .toString();
        } catch (const DbError& e) {
            WriteLog(field.failureLog + e.message());
            return Outcome::Refusal(field.name, field.invalidMessage);
        }
        // A row whose description is empty is treated like no row at all.
        if (found.isEmpty())
            return Outcome::Missing(QString(), field.name);
        return {Outcome::Success(), found};
    }
    // Both routes leave their result in found, so the single test below covers them; what differs
    // is the answer, a refusal with the warning or a silent Missing.
    if (validated)
        DescriptionIfFound(connection, field.table, field.column, field.keyColumn, *code, condition, params, found);
    else
        found = Description(connection, field.table, field.column, field.keyColumn, *code, condition, params);
    if (found.isEmpty())
        return unknown;
    return {Outcome::Success(), found};
}

namespace ReportLookups {

namespace {

// A field named by the key column of its table.
ReportLookupField field(const char* label, const char* caption, int kind, const char* table, const char* column,
                        const char* key)
{
    // The key column doubles as the field's name, so the code the window stores under "SLM_ID" is
    // the one compared with SALESMAN.SLM_ID. The label and caption are read as UTF-8 because they
    // hold accented letters.
    ReportLookupField f;
    f.name = QString::fromLatin1(key);
    f.label = QString::fromUtf8(label);
    f.caption = QString::fromUtf8(caption);
    f.searchKind = kind;
    f.table = QString::fromLatin1(table);
    f.column = QString::fromLatin1(column);
    f.keyColumn = QString::fromLatin1(key);
    return f;
}

ReportLookupField validated(ReportLookupField f, const char* message, LookupCheck check = LookupCheck::Validated)
{
    // The field came in by value, so this changes the copy that is returned and not the caller's.
    f.check = check;
    f.invalidMessage = QString::fromUtf8(message);
    return f;
}

ReportLookupField typeOperation()
{
    ReportLookupField f = field("Tipo Operação", "Consulta Tipo de Operação", skTypeOperation, "TYPEOPERATION",
                                "TPT_DESCRIPTION", "TPT_ID");
    // Applies to the typed code in LookUpCode; searchFilters does not pass it on to the search.
    f.condition = QStringLiteral("TPT_STATUS = 'A'");
    return f;
}

ReportLookupField group()
{
    return validated(field("Grupo", "Consulta Grupo", skGroupProduct, "GROUPPRODUCT", "GRP_DESCRIPTION", "GRP_ID"),
                     "O campo Grupo é inválido");
}

// The sub-group's warning names the group, as the window always said.
ReportLookupField subGroup()
{
    return validated(field("Sub Grupo", "Consulta Sub Grupo", skSubGroup, "SUBGROUP", "SBG_DESCRIPTION", "SBG_ID"),
                     "O campo Grupo é inválido");
}

// A field searched and checked within the code of the field above it (a group within
// its section): no search while that one is empty. The field's table carries the
// parent's key column under the parent's name.
ReportLookupField within(ReportLookupField f, const ReportLookupField& parent)
{
    // For a group within its section all three become "SSP_ID": the section's code filters the
    // search, must be filled before the search opens, and is the value the check compares.
    f.keyFilterFrom = f.needs = f.sameAsFrom = parent.name;
    // In the same case LookUpCode adds " AND SSP_ID = :SAME_AS" to the group's lookup.
    f.sameAs = parent.name;
    return f;
}

ReportLookupField product()
{
    ReportLookupField f = field("Produto", "Consulta Produto", skProduct, "PRODUCT", "PRD_DESCRIPTION", "PRD_ID");
    // The company's code goes to the search as its key filter; the check of a typed code does not
    // use it.
    f.keyFilterFrom = kCompanyField;
    f.clearsOnSearch = true;
    return f;
}

} // namespace

const ReportLookupField& Company()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const ReportLookupField f = field("Empresa", "Consulta Empresa", skCompany, "COMPANY", "COP_NAME", "COP_ID");
    return f;
}

const ReportLookupField& SalesTypeOperation()
{
    static const ReportLookupField f = [] {
        ReportLookupField t = typeOperation();
        // This and the finance filter narrow the search only; a typed code is checked for an
        // active row whatever its kind.
        t.keyFilter = QStringLiteral("2,4,8");
        t.finanFilter = QStringLiteral("S");
        return t;
    }();
    return f;
}

const ReportLookupField& InvoiceTypeOperation()
{
    static const ReportLookupField f = [] {
        ReportLookupField t = typeOperation();
        t.keyFilter = QStringLiteral("2");
        // Names the field and not a code, so each search picks up the company chosen at that
        // moment.
        t.companyFilterFrom = kCompanyField;
        return t;
    }();
    return f;
}

const ReportLookupField& Salesman()
{
    static const ReportLookupField f = field("Vendedor", "Consulta Vendedor", skSalesMan, "SALESMAN", "SLM_NAME", "SLM_ID");
    return f;
}

const ReportLookupField& Customer()
{
    static const ReportLookupField f = field("Cliente", "Consulta Clientes", skPeople, "PEOPLE", "PEO_NAME", "PEO_ID");
    return f;
}

const ReportLookupField& Cfop()
{
    static const ReportLookupField f = field("CFOP", "Consulta CFOP - Natureza Operação", skCfop, "CODEFISCOOPERATION",
                                             "CFO_DESCRIPTION", "CFO_ID");
    return f;
}

const ReportLookupField& Section()
{
    static const ReportLookupField f =
        validated(field("Sessão", "Consulta Sessão", skSessionProduct, "SESSIONPRODUCT", "SSP_DESCRIPTION", "SSP_ID"),
                  "O campo Sessão é inválido");
    return f;
}

const ReportLookupField& GroupOfSection()
{
    // Section() is built first if it was not yet, and within copies its name, so no reference to
    // it is kept.
    static const ReportLookupField f = within(group(), Section());
    return f;
}

const ReportLookupField& Group()
{
    static const ReportLookupField f = group();
    return f;
}

const ReportLookupField& SubGroupOfGroup()
{
    // The parent is Group(), whose name is "GRP_ID", so the window has to hold the group's code
    // under that name.
    static const ReportLookupField f = within(subGroup(), Group());
    return f;
}

const ReportLookupField& SubGroup()
{
    static const ReportLookupField f = subGroup();
    return f;
}

const ReportLookupField& Product()
{
    static const ReportLookupField f = validated(product(), "O campo Product é inválido", LookupCheck::ValidatedSyncingStock);
    return f;
}

const ReportLookupField& SelectedProduct()
{
    static const ReportLookupField f = [] {
        // Works on a copy; the field shared through Product() keeps its company filter and its
        // plain search.
        ReportLookupField p = Product();
        p.marking = true;
        // With no source field, searchFilters falls back to the fixed keyFilter, which is empty
        // here.
        p.keyFilterFrom.clear();
        return p;
    }();
    return f;
}

const ReportLookupField& Supplier()
{
    static const ReportLookupField f = field("Fornecedor", "Consulta Fornecedores", skSupplier, "SUPPLIER", "SUP_NAME", "SUP_ID");
    return f;
}

const ReportLookupField& PurchasedProduct()
{
    static const ReportLookupField f = [] {
        // Starts from the product() helper and not from Product(), so the check stays Plain: no
        // warning for an unknown code and no stock sync.
        ReportLookupField p = product();
        p.caption = QStringLiteral("Consulta Produtos");
        p.clearsOnSearch = false;
        return p;
    }();
    return f;
}

const ReportLookupField& ValidatedSupplier()
{
    static const ReportLookupField f = [] {
        ReportLookupField s = validated(field("Fornecedor", "Consulta Fornecedores", skSupplier, "SUPPLIER", "SUP_NAME", "SUP_ID"),
                                        "O campo Forencedor é inválido");
        // A validated field does not empty its description on Enter; this empties it when a code
        // is chosen in the search.
        s.clearsOnSearch = true;
        return s;
    }();
    return f;
}

const ReportLookupField& CostCenter()
{
    static const ReportLookupField f = [] {
        ReportLookupField c = field("Centro Custo", "Consulta Centro de Custo", skOperationCostCenter, "OPERATIONCOSTCENTER",
                                    "OCC_DESCRIPTION", "OCC_ID");
        c.condition = QStringLiteral("OCC_STATUS = 'A'");
        // The only check for which LookUpCode reads failureLog. The message set below appears when
        // the query fails, not when the code is unknown.
        c.check = LookupCheck::PlainWarningOnFailure;
        c.invalidMessage = QStringLiteral("O campo Centro de Custo é inválido");
        c.failureLog = QStringLiteral("Erro ao validar conta/centro de custo");
        return c;
    }();
    return f;
}

} // namespace ReportLookups
