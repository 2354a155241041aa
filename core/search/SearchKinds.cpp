/*
 * Builds the table of search definitions once and hands it out by reference. A block in build()
 * gives one kind its SELECT without an outer WHERE or ORDER BY, the conditions that hold for its
 * searches, the criteria and filters a caller may add, and its grid and print settings. Column
 * aliases tie these parts together: print columns, amount columns and the key name refer to them
 * by their exact text, while criteria and filters use the table columns. The blocks append ids 1
 * to 51 in order, and FindSearchKind depends on that, because it uses the id as a position in the
 * list.
 */
#include "core/search/SearchKinds.h"

// The catalogue. Column titles are the aliases callers and the printed lists read;
// every kind names its key "Codigo" (the NCM kind hands back "NCM"). Reserved rows
// (999999, 888888, 777777) are left out kind by kind, as each kind says.

namespace {

using M = SearchMatch;
using F = SearchFilterField;
using S = SearchFilterShape;
using P = SearchPrintColumn;

// The caption is shown text and need not equal a column alias; the match decides how the typed
// value is compared with the column. The second column is for the period match, which skTablePrice
// uses with a start and an end column.
SearchCriterion crit(const char* caption, M match, const char* column, const char* column2 = "")
{
    return {QString::fromUtf8(caption), match, QString::fromUtf8(column), QString::fromUtf8(column2)};
}

// Option filters pass an empty column here and get their list of options set on the result
// afterwards, because each option carries its whole condition. A filter marked required is one the
// search cannot do without.
SearchFilter filter(F field, S shape, const char* column, bool required = false)
{
    return {field, shape, QString::fromUtf8(column), {}, required};
}

// The literals hold accented aliases such as "Endereço", so they have to be decoded as UTF-8;
// otherwise the alias in the SQL and the name looked up later could differ.
QString u(const char* text)
{
    return QString::fromUtf8(text);
}

QStringList list(std::initializer_list<const char*> items)
{
    QStringList out;
    for (const char* i : items)
        out << QString::fromUtf8(i);
    return out;
}

// The status texts shared by the document kinds.
const char* const kDriveBuyStatus = "CASE DVB.DVB_STATUS WHEN 'O' THEN 'Aberto' WHEN 'P' THEN 'Processado' "
                                    "WHEN 'C' THEN 'Cancelado' WHEN 'W' THEN 'Aguardando Processamento' END";
// Covers the seven codes that skDriveSale lets through. There is no ELSE, so a code missing here
// would come back as null: a status added to that kind's condition needs its text here too.
const char* const kDriveSaleStatus = "CASE DVS.DVS_STATUS WHEN 'O' THEN 'Aberto' WHEN 'P' THEN 'Processado' "
                                     "WHEN 'C' THEN 'Cancelado' WHEN 'Z' THEN 'Baixado' WHEN 'D' THEN 'Aguardando Canc.' "
                                     "WHEN 'N' THEN 'Denegada' WHEN 'W' THEN 'Aguardando Processamento' END";
// The letters are not shared between documents: 'C' reads "Fechado" for an order but "Cancelado"
// for purchase and sale invoices. The three texts therefore cannot be merged into one.
const char* const kOrderSaleStatus = "CASE ODS.ODS_STATUS WHEN 'O' THEN 'Aberto' WHEN 'P' THEN 'Processado' "
                                     "WHEN 'C' THEN 'Fechado' WHEN 'Z' THEN 'Baixado' END";

// The joins decide which orders can be found at all. One without a payment form stays, with an
// empty "Forma Pagto", thanks to the LEFT JOIN, while one without a customer, salesman or
// operation type drops out. The test on 999999 sits in an inner join, so it removes the order as
// well. The leading space matters, because this text is pasted straight behind a column list.
QString orderSaleFrom()
{
    return u(" FROM ORDERSALE ODS"
             " INNER JOIN PEOPLE PEO ON PEO.PEO_ID = ODS.PEO_ID AND PEO.PEO_ID <> 999999"
             " LEFT JOIN PAYMENT PAY ON PAY.PAY_ID = ODS.PAY_ID"
             " INNER JOIN SALESMAN SLM ON SLM.SLM_ID = ODS.SLM_ID"
             " INNER JOIN TYPEOPERATION TPT ON TPT.TPT_ID = ODS.TPT_ID");
}

// Ends without a FROM, so it has to be followed by orderSaleFrom(), whose table aliases it uses.
// The status CASE is spliced in between two literals; the comma before it and the alias after it
// belong to those literals.
QString orderSaleColumns()
{
    return u("SELECT ODS.ODS_ID AS \"Codigo\", PEO.PEO_NAME AS \"Cliente\", PEO.PEO_ADDRESS AS \"Endereço\","
             " ODS.ODS_DESCRIPTION AS \"Descrição\", ODS.ODS_NUMBER AS \"Numero\", ODS.ODS_VALUETOTGERAL AS \"Valor Total\", ")
        + u(kOrderSaleStatus)
        + u(" AS \"Situação\", PEO.PEO_DOC AS \"CNPJ/CPF\", ODS.ODS_DATE AS \"Data Venda\", PAY.PAY_DESCRIPTION AS \"Forma Pagto\","
            " SLM.SLM_NAME AS \"Vendedor\", ODS.COP_ID AS \"Empresa\", TPT.TPT_DESCRIPTION AS \"Tipo de Operação\"");
}

// Shared by the order and pre-sale kinds. The columns use the table aliases of orderSaleFrom(), so
// these criteria work only with a SELECT built on it.
QList<SearchCriterion> orderSaleCriteria()
{
    return {crit("Cliente", M::Contains, "PEO.PEO_NAME"),
            crit("Endereço", M::Contains, "PEO.PEO_ADDRESS"),
            crit("Nro Pedido", M::ContainsDigits, "ODS.ODS_ID"),
            crit("Data Pedido", M::DateRange, "ODS.ODS_DATE"),
            crit("Número", M::EqualsNumber, "ODS.ODS_NUMBER"),
            crit("Tipo de Operação", M::Contains, "TPT.TPT_DESCRIPTION"),
            crit("Descrição", M::Contains, "ODS.ODS_DESCRIPTION")};
}

// Serves both supplier kinds, which differ in how the document is matched. The inner join means
// that a supplier without a valid city is not found by either.
QString supplierSelect()
{
    return u("SELECT SUP.SUP_ID AS \"Codigo\", SUP.SUP_NAME AS \"Razão Social\", SUP.SUP_FANTASY AS \"Fantasia\","
             " SUP.SUP_DOC AS \"CNPJ/CPF\", CIT.CIT_NAME AS \"Cidade\", CIT.CIT_UF AS \"Estado\""
             " FROM SUPPLIER SUP INNER JOIN CITY CIT ON CIT.CIT_ID = SUP.CIT_ID");
}

SearchPrintLayout supplierLayout()
{
    SearchPrintLayout l;
    l.title = u("Listagem de Fornecedores");
    l.pageLength = 47;
    l.ruleWidth = l.closingRuleWidth = 170;
    // Names must equal the aliases of supplierSelect(), and the numbers are rising positions on
    // the line. The last column starts at 165 of a rule 170 wide, which leaves room for the two
    // letters of a state but not for a longer column.
    l.columns = {{u("Codigo"), 0}, {u("Razão Social"), 10}, {u("Fantasia"), 75}, {u("CNPJ/CPF"), 115},
                 {u("Cidade"), 135}, {u("Estado"), 165}};
    return l;
}

// The invoice and order lists share their shape: title, 47 rows a page, a rule of 170.
SearchPrintLayout documentLayout(const char* title, int pageLength, QList<SearchPrintColumn> columns, int amountWidth)
{
    SearchPrintLayout l;
    l.title = u(title);
    // Passed in because it differs by list: the invoice lists and purchase orders give 47, the
    // sales orders 46.
    l.pageLength = pageLength;
    l.ruleWidth = l.closingRuleWidth = 170;
    l.columns = std::move(columns);
    l.totals = SearchPrintLayout::PageAndGrand;
    // Callers pass the same width they give their Amount column, 12 for purchases and 10 for
    // sales, so that totals and rows are laid out alike. Change the two together.
    l.amountWidth = amountWidth;
    return l;
}

// Starts behind the key and already ends with the FROM. That lets one kind use it as it is, with
// the NCM as key, and another put TBT_ID in front; nothing can be added behind it as a further
// column.
QString tributeColumns()
{
    return u("TBT_NCM AS \"NCM\", UPPER(TBT_DESC) AS \"Descrição\", TBT_ALQTA AS \"Alqta\", TBT_PISSAIREAL AS \"Pis Saída Real\","
             " TBT_COFSAIREAL AS \"Cofins Saída Real\", TBT_PISSAIPRES AS \"Pis Saída Pres.\", TBT_COFSAIPRES AS \"Cofins Saída Pres.\","
             " TBT_PISENT AS \"Pis Entrada\", TBT_COFENT AS \"Cofins Entrada\" FROM TRIBUTEXPRODUCT");
}

// The order of the blocks is part of the contract: a new kind goes at the end with the next id.
// Inserting or removing one in the middle would shift the kinds behind it away from their ids.
QList<SearchKindDef> build()
{
    QList<SearchKindDef> k;
    // Returns a reference to the element inside the list. A later append may move the elements, so
    // the reference is good only until the next add(); each block has its own scope and finishes
    // its kind before the next one starts.
    auto add = [&k](int id, const char* name) -> SearchKindDef& {
        SearchKindDef d;
        d.id = id;
        d.name = u(name);
        k.append(d);
        return k.last();
    };

    {
        // No fixed conditions, so the search covers the whole table. The state is compared for
        // equality, so "S" does not find "SP", while part of a city's name is enough.
        SearchKindDef& d = add(1, "skCity");
        d.select = u("SELECT CIT_ID AS \"Codigo\", CIT_NAME AS \"Cidade\", CIT_UF AS \"Estado\", CIT_IBGE AS \"Ibge\","
                     " CIT_RECFED AS \"Receita Federal\" FROM CITY");
        d.criteria = {crit("Cidade", M::Contains, "CIT_NAME"), crit("UF", M::EqualsText, "CIT_UF")};
        d.printable = true;
        d.layout.title = u("Listagem de Cidade(s)");
        // Portrait goes with 70 rows and a rule of 80, where the lists that leave this setting
        // alone use 46 or 47 rows and wider rules. Changing the orientation alone would leave
        // lengths and positions that do not fit the page.
        d.layout.landscape = false;
        d.layout.pageLength = 70;
        d.layout.ruleWidth = d.layout.closingRuleWidth = 80;
        d.layout.columns = {{u("Codigo"), 0}, {u("Cidade"), 10}, {u("Estado"), 46}, {u("Ibge"), 56}, {u("Receita Federal"), 65}};
    }
    {
        // The inner join supplies the bank's description, so an account whose AGB_ID has no row in
        // AGENCYABANK is not listed.
        SearchKindDef& d = add(2, "skBankAccount");
        d.select = u("SELECT BAN.BAN_ID AS \"Codigo\", BAN.BAN_AGEN AS \"Agência\", BAN.BAN_ACCOUNT AS \"Conta Corrente\","
                     " AGB.AGB_DESCRIPTION AS \"Descrição\" FROM BANK BAN INNER JOIN AGENCYABANK AGB ON AGB.AGB_ID = BAN.AGB_ID");
        d.criteria = {crit("Agência", M::Contains, "BAN.BAN_AGEN"), crit("Conta Corrente", M::Contains, "BAN.BAN_ACCOUNT")};
        d.printable = true;
        d.layout.title = u("Listagem de Banco(s)");
        d.layout.landscape = false;
        d.layout.pageLength = 70;
        d.layout.ruleWidth = d.layout.closingRuleWidth = 80;
        d.layout.columns = {{u("Codigo"), 0}, {u("Agência"), 10}, {u("Conta Corrente"), 46}, {u("Descrição"), 56}};
    }
    {
        SearchKindDef& d = add(3, "skPayment");
        d.select = u("SELECT PAY_ID AS \"Codigo\", PAY_DESCRIPTION AS \"Forma de Pagamento\", PAY_QTDEPARCEL AS \"Parcelas\","
                     " PAY_ECF AS \"Cod. ECF\" FROM PAYMENT");
        // In SQL a comparison with null is not true, so a row with a null description or status is
        // left out too. Testing <> 'I' lets through any other status letter, where kinds that test
        // = 'A' accept just that one.
        d.always = list({"PAY_ID <> 999999", "PAY_DESCRIPTION <> 'INUTILIZAÇÃO NFE'", "PAY_STATUS <> 'I'"});
        d.criteria = {crit("Forma de Pagamento", M::Contains, "PAY_DESCRIPTION")};
        SearchFilter option = filter(F::OptionFilter, S::Option, "");
        // Maps the caller's letter to a complete condition. For example, option "E" adds PAY_INPUT
        // = 'S', so only payment forms flagged for input remain; "S" tests PAY_OUTPUT and "F"
        // tests PAY_FINANCIAL.
        option.options = {{u("E"), u("PAY_INPUT = 'S'")}, {u("S"), u("PAY_OUTPUT = 'S'")}, {u("F"), u("PAY_FINANCIAL = 'S'")}};
        d.filters = {option};
        d.printable = true;
        d.layout.title = u("Listagem de Forma de Pagamento(s)");
        d.layout.landscape = false;
        d.layout.pageLength = 70;
        d.layout.ruleWidth = d.layout.closingRuleWidth = 80;
        d.layout.columns = {{u("Codigo"), 0}, {u("Forma de Pagamento"), 10}, {u("Parcelas"), 46}, {u("Cod. ECF"), 56}};
    }
    {
        SearchKindDef& d = add(4, "skSupplier");
        d.select = supplierSelect();
        d.always = list({"SUP.SUP_ID <> 999999", "SUP.SUP_STATUS = 'A'"});
        // Part of a document is enough here; skSupplierDoc is the variant that wants the whole
        // one.
        d.criteria = {crit("Nome", M::Contains, "SUP.SUP_NAME"), crit("Fantasia", M::Contains, "SUP.SUP_FANTASY"),
                      crit("CPF/CNPJ", M::Contains, "SUP.SUP_DOC")};
        d.printable = true;
        d.layout = supplierLayout();
    }
    {
        SearchKindDef& d = add(5, "skPeople");
        // Concatenating with || gives null as soon as one part is null, so an address without a
        // number comes back empty as a whole. The document's alias is "CPF/CNPJ" here but
        // "CNPJ/CPF" in the supplier kinds, and the print columns have to follow the spelling of
        // their own SELECT.
        d.select = u("SELECT PEO.PEO_ID AS \"Codigo\", PEO.PEO_NAME AS \"Nome\", PEO.PEO_FANTASY AS \"Fantasia\","
                     " PEO.PEO_ADDRESS || ', ' || PEO.PEO_NUMBER AS \"Endereço\", PEO.PEO_NEIGHBOR AS \"Bairro\","
                     " PEO.PEO_DOC AS \"CPF/CNPJ\", PEO.PEO_INSESTADUAL AS \"RG/I.E\", CIT.CIT_NAME || ' - ' || CIT.CIT_UF AS \"Cidade\","
                     " PEO.PEO_CEP AS \"Cep\", PEO.PEO_TELEPHONE1 AS \"Telefone\", PEO.PEO_EMAIL AS \"E-mail\""
                     " FROM PEOPLE PEO INNER JOIN CITY CIT ON CIT.CIT_ID = PEO.CIT_ID");
        d.always = list({"PEO.PEO_STATUS = 'A'", "PEO.PEO_ID NOT IN (999999, 888888)"});
        d.criteria = {crit("Nome", M::Contains, "PEO.PEO_NAME"), crit("Fantasia", M::Contains, "PEO.PEO_FANTASY"),
                      crit("CPF/CNPJ", M::Contains, "PEO.PEO_DOC"), crit("Cidade", M::Contains, "CIT.CIT_NAME"),
                      crit("Bairro", M::Contains, "PEO.PEO_NEIGHBOR")};
        // Widths go by column position, so these four belong to Codigo, Nome, Fantasia and
        // Endereço. Moving a column in the SELECT means moving its width as well.
        d.widths = {50, 200, 150, 160};
        d.printable = true;
        d.layout.title = u("Listagem de Cliente(s)");
        d.layout.pageLength = 47;
        // The one layout whose two rules differ: 200 for the normal rule, 180 for the closing one.
        // The last column starts at 175, so the wider rule reaches past it.
        d.layout.ruleWidth = 200;
        d.layout.closingRuleWidth = 180;
        d.layout.columns = {{u("Codigo"), 0},   {u("Nome"), 15},     {u("Fantasia"), 48}, {u("Endereço"), 68},
                            {u("Bairro"), 88},  {u("CPF/CNPJ"), 98}, {u("RG/I.E"), 115},  {u("Cidade"), 133},
                            {u("Cep"), 154},    {u("Telefone"), 163}, {u("E-mail"), 175}};
    }
    {
        // Not marked printable and given no layout, so this kind only serves to pick a company
        // that is active.
        SearchKindDef& d = add(6, "skCompany");
        d.select = u("SELECT COP_ID AS \"Codigo\", COP_NAME AS \"Nome\", COP_FANTASY AS \"Fantasia\" FROM COMPANY");
        d.always = list({"COP_STATUS = 'A'"});
        d.criteria = {crit("Nome", M::Contains, "COP_NAME"), crit("Fantasia", M::Contains, "COP_FANTASY")};
    }
    {
        SearchKindDef& d = add(7, "skGroupProduct");
        // The LEFT JOIN keeps groups that have no section; their "Descrição Sessão" is then null.
        d.select = u("SELECT GRP.GRP_ID AS \"Codigo\", GRP.GRP_DESCRIPTION AS \"Descrição\", GRP.SSP_ID AS \"Cod. Sessão\","
                     " SSP.SSP_DESCRIPTION AS \"Descrição Sessão\""
                     " FROM GROUPPRODUCT GRP LEFT JOIN SESSIONPRODUCT SSP ON SSP.SSP_ID = GRP.SSP_ID");
        d.criteria = {crit("Grupo de Produto", M::Contains, "GRP.GRP_DESCRIPTION")};
        // Optional: with key 5 only groups whose SSP_ID is 5 remain, and without a key groups of
        // all sections are listed, including those that have none.
        d.filters = {filter(F::KeyFilter, S::EqualsNumber, "GRP.SSP_ID")};
        d.widths = {50, 200, 150, 160};
    }
    {
        // The stock is the sum of the product's active stock rows, read per product
        // so that no grouping over the whole catalogue is needed.
        SearchKindDef& d = add(8, "skProduct");
        // COALESCE turns the null sum of a product without active stock rows into 0. The discount
        // type has an ELSE, so anything but 'P', null included, reads "Valor".
        d.select = u("SELECT PRD.PRD_ID AS \"Codigo\", PRD.PRD_DESCREFERENCE AS \"Produto\", PRD.PRD_CODFISCAL AS \"Codigo Fiscal\","
                     " PRD.PRD_NCM AS \"NCM\", PRD.PRD_BARCODE AS \"EAN\", PRD.PRD_PRICESALE AS \"Pço de Venda\","
                     " COALESCE((SELECT SUM(PRS.PRS_QTDE) FROM PRODUCTXSTOCK PRS WHERE PRS.PRD_ID = PRD.PRD_ID"
                     " AND PRS.PRS_STATUS = 'A'), 0) AS \"Estoque\", PRD.PRD_EMBSALE AS \"Embalagem\","
                     " CASE WHEN PRD.PRD_TYPEDISCOUNT = 'P' THEN 'Porcentagem' ELSE 'Valor' END AS \"Tipo de Desc\","
                     " COALESCE(PRD.PRD_VALUEDISCOUNT, 0) AS \"Vlr Max. Desc\" FROM PRODUCT PRD");
        d.always = list({"PRD.PRD_STATUS = 'A'", "PRD.PRD_ID IS NOT NULL"});
        // The caption "Descrição" searches the column shown as "Produto". The bar code has a match
        // of its own, while product number and fiscal code are compared for equality, so part of
        // them finds nothing.
        d.criteria = {crit("Descrição", M::TrimmedContains, "PRD.PRD_DESCREFERENCE"), crit("Codigo", M::EqualsNumber, "PRD.PRD_ID"),
                      crit("EAN", M::Ean, "PRD.PRD_BARCODE"), crit("Codigo Fiscal", M::EqualsText, "PRD.PRD_CODFISCAL")};
        SearchFilter option = filter(F::OptionFilter, S::Option, "");
        // The single option narrows the list to services; without it the condition is not added,
        // and goods and services appear together.
        option.options = {{u("S"), u("PRD.PRD_SERVICE = 'S'")}};
        d.filters = {option};
        d.widths = {45, 300, 70, 55, 90, 80, 60, 70};
        d.amountColumns = list({"Pço de Venda", "Estoque"});
        d.printable = true;
        d.layout.title = u("Listagem de Produto(s)");
        d.layout.pageLength = 47;
        d.layout.ruleWidth = d.layout.closingRuleWidth = 170;
        // The printed order differs from the SELECT, with the stock ahead of the price; that works
        // because columns are found by alias. A width has to end before the next start: the stock
        // runs from 99 to 109 and the price starts at 111, runs to 123, and the packaging starts
        // at 124.
        d.layout.columns = {{u("Codigo"), 0},
                            {u("Produto"), 7},
                            {u("Codigo Fiscal"), 59},
                            {u("NCM"), 74},
                            {u("EAN"), 84},
                            {u("Estoque"), 99, P::Decimal, 10},
                            {u("Pço de Venda"), 111, P::Decimal, 12},
                            {u("Embalagem"), 124},
                            {u("Tipo de Desc"), 137},
                            {u("Vlr Max. Desc"), 156, P::Decimal, 12}};
    }
    {
        SearchKindDef& d = add(9, "skDriveBuy");
        // Built from three pieces around the shared status CASE. Supplier and payment form are
        // inner joins, so a purchase without either is not listed, nor is one of supplier 999999.
        // An origin code other than 'T' or 'P' gives a null "Tipo NF-E".
        d.select = u("SELECT DVB.DVB_ID AS \"Codigo\", SUP.SUP_NAME AS \"Fornecedor\", DVB.DVB_NUMBER AS \"NF-E\","
                     " DVB.DVB_VALUETOTGERAL AS \"Valor Total\","
                     " CASE DVB.DVB_THIRD WHEN 'T' THEN 'Terceiro' WHEN 'P' THEN 'Propria' END AS \"Tipo NF-E\", ")
            + u(kDriveBuyStatus)
            + u(" AS \"Situação\", SUP.SUP_DOC AS \"CNPJ/CPF\", DVB.DVB_DATE AS \"Data Compra\", PAY.PAY_DESCRIPTION AS \"Forma Pagto\","
                " DVB.COP_ID AS \"Empresa\" FROM DRIVEBUY DVB"
                " INNER JOIN SUPPLIER SUP ON SUP.SUP_ID = DVB.SUP_ID AND SUP.SUP_ID <> 999999"
                " INNER JOIN PAYMENT PAY ON PAY.PAY_ID = DVB.PAY_ID");
        // These are the same four codes that kDriveBuyStatus has texts for, so "Situação" is
        // filled in on each listed row. Extend the two together.
        d.always = list({"DVB.DVB_STATUS IN ('O', 'P', 'C', 'W')"});
        d.criteria = {crit("Fornecedor", M::Contains, "SUP.SUP_NAME"), crit("Nº Documento", M::EqualsNumber, "DVB.DVB_NUMBER"),
                      crit("Data Compra", M::DateRange, "DVB.DVB_DATEDELIVERY")};
        d.widths = {45, 250, 50, 80};
        d.amountColumns = list({"Valor Total"});
        d.printable = true;
        // The supplier's name is limited to 45: starting at 7 it ends at 52, clear of the number
        // at 55. The amount runs from 65 to 77, clear of the status at 80.
        d.layout = documentLayout("Listagem de Nota(s) - Entrada", 47,
                                  {{u("Codigo"), 0},
                                   {u("Fornecedor"), 7, P::Text, 0, 45},
                                   {u("NF-E"), 55},
                                   {u("Valor Total"), 65, P::Amount, 12},
                                   {u("Situação"), 80},
                                   {u("CNPJ/CPF"), 94},
                                   {u("Data Compra"), 111},
                                   {u("Forma Pagto"), 124, P::Text, 0, 15},
                                   {u("Empresa"), 165}},
                                  12);
    }
    {
        SearchKindDef& d = add(10, "skTablePrice");
        d.select = u("SELECT TBL_ID AS \"Codigo\", TBL_START AS \"Inicio\", TBL_END AS \"Final\", TBL_STATUS AS \"Status\""
                     " FROM TABLEPRICEPRODUCT");
        d.always = list({"TBL_STATUS = 'A'"});
        // The only criterion with two columns, because the period asked for has to be compared
        // with both the start and the end of a price table.
        d.criteria = {crit("Data", M::PeriodWithin, "TBL_START", "TBL_END")};
    }
    {
        SearchKindDef& d = add(11, "skDriveSale");
        // Payment form and salesman are inner joins, so an invoice missing either is not listed.
        // Sales orders differ here: they use a LEFT JOIN for the payment form and stay visible
        // without one.
        d.select = u("SELECT DVS.DVS_ID AS \"Codigo\", PEO.PEO_NAME AS \"Cliente\", DVS.DVS_NUMBER AS \"NF-E\","
                     " DVS.DVS_VALUETOTGERAL AS \"Valor Total\", ")
            + u(kDriveSaleStatus)
            + u(" AS \"Situação\", PEO.PEO_DOC AS \"CNPJ/CPF\", DVS.DVS_DATE AS \"Data Venda\", PAY.PAY_DESCRIPTION AS \"Forma Pagto\","
                " SLM.SLM_NAME AS \"Vendedor\", DVS.COP_ID AS \"Empresa\" FROM DRIVESALE DVS"
                " INNER JOIN PEOPLE PEO ON PEO.PEO_ID = DVS.PEO_ID AND PEO.PEO_ID <> 999999"
                " INNER JOIN PAYMENT PAY ON PAY.PAY_ID = DVS.PAY_ID"
                " INNER JOIN SALESMAN SLM ON SLM.SLM_ID = DVS.SLM_ID");
        // Lists the same seven codes as kDriveSaleStatus; a code added here alone would show a
        // null "Situação".
        d.always = list({"DVS.DVS_STATUS IN ('O', 'P', 'C', 'Z', 'D', 'N', 'W')"});
        d.criteria = {crit("Cliente", M::Contains, "PEO.PEO_NAME"), crit("NF-E", M::EqualsNumber, "DVS.DVS_NUMBER"),
                      crit("Data Venda", M::DateRange, "DVS.DVS_DATE")};
        d.widths = {45, 250, 50, 80};
        d.amountColumns = list({"Valor Total"});
        d.printable = true;
        // The amount is 10 wide here, not 12 as in the purchase list: it runs from 65 to 75, and
        // the status starts at 78. The columns behind it are shifted to match, so these positions
        // cannot be copied between the two lists.
        d.layout = documentLayout("Listagem de Nota(s) - Saída", 47,
                                  {{u("Codigo"), 0},
                                   {u("Cliente"), 7, P::Text, 0, 45},
                                   {u("NF-E"), 55},
                                   {u("Valor Total"), 65, P::Amount, 10},
                                   {u("Situação"), 78},
                                   {u("CNPJ/CPF"), 85},
                                   {u("Data Venda"), 102},
                                   {u("Forma Pagto"), 115, P::Text, 0, 15},
                                   {u("Vendedor"), 132},
                                   {u("Empresa"), 155}},
                                  10);
    }
    {
        SearchKindDef& d = add(12, "skUsers");
        d.select = u("SELECT USU_ID AS \"Codigo\", USU_NAME AS \"Nome\", USU_LOGIN AS \"Login\","
                     " CASE USU_STATUS WHEN 'A' THEN 'ATIVO' WHEN 'I' THEN 'INATIVO' END AS \"Status\" FROM USERS");
        // The reserved number differs by table: users leave out 888888, where suppliers leave out
        // 999999.
        d.always = list({"USU_ID <> 888888", "USU_STATUS = 'A'"});
        d.criteria = {crit("Nome", M::Contains, "USU_NAME"), crit("Login", M::Contains, "USU_LOGIN")};
    }
    {
        SearchKindDef& d = add(13, "skSupplierDoc");
        d.select = supplierSelect();
        d.always = list({"SUP.SUP_ID <> 999999", "SUP.SUP_STATUS = 'A'"});
        // Same rows and columns as skSupplier, but the document must be equal. Typing the first
        // digits of a CNPJ finds the supplier there and nothing here, which suits a caller that
        // already holds the complete document.
        d.criteria = {crit("Nome", M::Contains, "SUP.SUP_NAME"), crit("Fantasia", M::Contains, "SUP.SUP_FANTASY"),
                      crit("CPF/CNPJ", M::EqualsText, "SUP.SUP_DOC")};
        d.printable = true;
        d.layout = supplierLayout();
    }
    {
        SearchKindDef& d = add(14, "skAliquot");
        // The rate is matched by digits, the name as text; there is no status condition, so the
        // whole table can be searched.
        d.select = u("SELECT ALQ_ID AS \"Codigo\", ALQ_ALIQUOT AS \"Aliquota\", ALQ_NAME AS \"Descrição\","
                     " ALQ_IDCOUPOM AS \"Posição ECF\" FROM ALIQUOT");
        d.criteria = {crit("Aliquota", M::ContainsDigits, "ALQ_ALIQUOT"), crit("Descrição", M::Contains, "ALQ_NAME")};
    }
    {
        SearchKindDef& d = add(15, "skRecordEcf");
        // The join to COMPANY is what makes the "Empresa" criterion possible; being an inner join,
        // it also hides records without a company.
        d.select = u("SELECT REC.REC_ID AS \"Codigo\", REC.REC_LAUDO AS \"Nro Laudo\", COP.COP_NAME AS \"Empresa\""
                     " FROM RECORDECF REC INNER JOIN COMPANY COP ON COP.COP_ID = REC.COP_ID");
        d.criteria = {crit("Nro Laudo", M::Contains, "REC.REC_LAUDO"), crit("Empresa", M::Contains, "COP.COP_NAME")};
    }
    {
        SearchKindDef& d = add(16, "skCfop");
        // "Codigo" is the table's own key, while "CFOP" is the fiscal code a user knows. A caller
        // that stores the result gets CFO_ID, not the CFOP.
        d.select = u("SELECT CFO_ID AS \"Codigo\", CFO_CODE AS \"CFOP\", CFO_DESCRIPTION AS \"Descrição\" FROM CODEFISCOOPERATION");
        d.criteria = {crit("CFOP", M::Contains, "CFO_CODE"), crit("Descrição", M::Contains, "CFO_DESCRIPTION")};
    }
    {
        SearchKindDef& d = add(17, "skTemplateNF");
        // The LEFT JOIN keeps templates that belong to no company; their "Empresa" is null.
        d.select = u("SELECT TNF.TNF_ID AS \"Codigo\", TNF.TNF_TEMPLATE AS \"Modelo\", TNF.TNF_DESCRIPTION AS \"Descrição\","
                     " TNF.TNF_SERIE AS \"Série\", TNF.TNF_SEQNFE AS \"Nro da NF-E\", COP.COP_NAME AS \"Empresa\""
                     " FROM TEMPLATENF TNF LEFT JOIN COMPANY COP ON COP.COP_ID = TNF.COP_ID");
        d.criteria = {crit("Modelo", M::Contains, "TNF.TNF_TEMPLATE"), crit("Descrição", M::Contains, "TNF.TNF_DESCRIPTION")};
        // Once a company is given, templates without one drop out, because a null COP_ID equals no
        // number.
        d.filters = {filter(F::KeyFilter, S::EqualsNumber, "TNF.COP_ID")};
    }
    {
        SearchKindDef& d = add(18, "skFiguraFiscal");
        // The second criterion goes to the key itself by digits, so a figure can be found by
        // number as well as by description.
        d.select = u("SELECT FGA_ID AS \"Codigo\", FGA_DESCRIPTION AS \"Descrição\" FROM FIGUREAUDITING");
        d.always = list({"FGA_STATUS = 'A'"});
        d.criteria = {crit("Descrição", M::Contains, "FGA_DESCRIPTION"), crit("Código", M::ContainsDigits, "FGA_ID")};
    }
    {
        SearchKindDef& d = add(19, "skSubGroup");
        // The section comes from the subgroup's own SSP_ID, not by way of its group. Both joins
        // are inner, so a subgroup needs an existing group and an existing section to be listed.
        d.select = u("SELECT SBG.SBG_ID AS \"Codigo\", SBG.SBG_DESCRIPTION AS \"Descrição\", SBG.GRP_ID AS \"Cod. Grupo\","
                     " GRP.GRP_DESCRIPTION AS \"Descrição Grupo\", SBG.SSP_ID AS \"Cod. Sessão\", SSP.SSP_DESCRIPTION AS \"Descrição Sessão\""
                     " FROM SUBGROUP SBG INNER JOIN GROUPPRODUCT GRP ON GRP.GRP_ID = SBG.GRP_ID"
                     " INNER JOIN SESSIONPRODUCT SSP ON SSP.SSP_ID = SBG.SSP_ID");
        d.criteria = {crit("Descrição", M::Contains, "SBG.SBG_DESCRIPTION"), crit("Código", M::ContainsDigits, "SBG.SBG_ID")};
        // Filtering on GRP.GRP_ID equals filtering on SBG.GRP_ID, since the join makes the two the
        // same. It narrows the list to the subgroups of one group.
        d.filters = {filter(F::KeyFilter, S::EqualsNumber, "GRP.GRP_ID")};
        // Six widths for six columns: the codes are narrow and the descriptions 160 each.
        d.widths = {50, 160, 70, 160, 70, 160};
    }
    {
        SearchKindDef& d = add(20, "skSessionProduct");
        // This table also supplies the section names that skGroupProduct and skSubGroup join in.
        d.select = u("SELECT SSP_ID AS \"Codigo\", SSP_DESCRIPTION AS \"Descrição\" FROM SESSIONPRODUCT");
        d.criteria = {crit("Descrição", M::Contains, "SSP_DESCRIPTION"), crit("Código", M::ContainsDigits, "SSP_ID")};
    }
    {
        SearchKindDef& d = add(21, "skCertify");
        d.select = u("SELECT CET_ID AS \"Codigo\", CET_SERIE AS \"Série\" FROM CERTIFYELETRONIC");
        // Only certificates with status 'A' can be picked; one with a null status is left out as
        // well.
        d.always = list({"CET_STATUS = 'A'"});
        d.criteria = {crit("Código", M::ContainsDigits, "CET_ID"), crit("Série", M::Contains, "CET_SERIE")};
    }
    {
        SearchKindDef& d = add(22, "skTypeOperation");
        // The first four flags treat anything but 'N' as "SIM", null included. The stock flag is
        // stricter: only 'S' reads "SIM", and an unknown or null value gives an empty text. Types
        // 1 to 9 have a name and any other number gives null; 9, "Pré Venda", is the value that
        // separates sales orders from pre-sales in the order kinds below.
        d.select = u("SELECT TPT_ID AS \"Codigo\", TPT_DESCRIPTION AS \"Descrição\","
                     " CASE WHEN TPT_GERFINAN = 'N' THEN 'NÃO' ELSE 'SIM' END AS \"Financeiro\","
                     " CASE WHEN TPT_GERCONT = 'N' THEN 'NÃO' ELSE 'SIM' END AS \"Contábil\","
                     " CASE WHEN TPT_GERBOOKFISC = 'N' THEN 'NÃO' ELSE 'SIM' END AS \"Livro Fiscal\","
                     " CASE WHEN TPT_GERSINTEG = 'N' THEN 'NÃO' ELSE 'SIM' END AS \"Sintegra\","
                     " CASE TPT_GERESTOCK WHEN 'N' THEN 'NÃO' WHEN 'S' THEN 'SIM' ELSE '' END AS \"Estoque\","
                     " CASE TPT_TYPEOPERATION WHEN 1 THEN 'ENTRADA' WHEN 2 THEN 'SAÍDA' WHEN 3 THEN 'Ped. de Compra'"
                     " WHEN 4 THEN 'Ped. de Venda' WHEN 5 THEN 'Financeiro' WHEN 6 THEN 'Estoque' WHEN 7 THEN 'Orçamento'"
                     " WHEN 8 THEN 'ECF' WHEN 9 THEN 'Pré Venda' END AS \"Tipo da Operação       \","
                     " COP_ID AS \"Empresa\" FROM TYPEOPERATION");
        // Three reserved numbers are left out here, more than in the other kinds.
        d.always = list({"TPT_ID NOT IN (999999, 888888, 777777)", "TPT_STATUS <> 'I'"});
        d.criteria = {crit("Descrição", M::Contains, "TPT_DESCRIPTION"), crit("Código", M::ContainsDigits, "TPT_ID")};
        // The key filter takes a list of types, so a caller can ask for 1 and 2 together to get
        // "ENTRADA" and "SAÍDA" operations. The financial filter compares the stored letter of
        // TPT_GERFINAN, not the "SIM" or "NÃO" shown in the grid.
        d.filters = {filter(F::CompanyFilter, S::EqualsNumber, "COP_ID"), filter(F::KeyFilter, S::InNumbers, "TPT_TYPEOPERATION"),
                     filter(F::FinanFilter, S::EqualsText, "TPT_GERFINAN")};
        d.widths = {50, 300, 60, 60, 60, 60, 100};
    }
    {
        SearchKindDef& d = add(23, "skCfopTypeOperation");
        // Reaches the fiscal codes through the items of an operation type, so a code used by two
        // types has a row for each of them.
        d.select = u("SELECT CFO.CFO_ID AS \"Codigo\", CFO.CFO_CODE AS \"CFOP\", CFO.CFO_DESCRIPTION AS \"Descrição\""
                     " FROM TYPEOPERATION TPT INNER JOIN ITEMTYPEOPERATION ITP ON ITP.TPT_ID = TPT.TPT_ID"
                     " INNER JOIN CODEFISCOOPERATION CFO ON CFO.CFO_ID = ITP.CFO_ID");
        d.criteria = {crit("CFOP", M::Contains, "CFO.CFO_CODE"), crit("Descrição", M::Contains, "CFO.CFO_DESCRIPTION")};
        // Required, because only with one operation type fixed does the list mean "the codes
        // allowed for this operation" instead of repeating codes across types.
        d.filters = {filter(F::KeyFilter, S::EqualsNumber, "ITP.TPT_ID", true)};
    }
    {
        SearchKindDef& d = add(24, "skPeopleDelivery");
        // "Codigo" is the key of the delivery address, not the customer's. An address without a
        // valid city drops out through the inner join.
        d.select = u("SELECT PPD.PPD_ID AS \"Codigo\", PPD.PPD_ADDRESS AS \"Endereço Entrega\", PPD.PPD_NUMBER AS \"Nro\","
                     " PPD.PPD_COMP AS \"Complemento\", PPD.PPD_NEIGHBOR AS \"Bairro\", PPD.PPD_CEP AS \"Cep\","
                     " PPD.PPD_TELEPHONE AS \"Telefone\", CIT.CIT_NAME AS \"Cidade\", CIT.CIT_UF AS \"UF\""
                     " FROM PEOPLE PEO INNER JOIN PEOPLEDELIVERY PPD ON PPD.PEO_ID = PEO.PEO_ID"
                     " INNER JOIN CITY CIT ON CIT.CIT_ID = PPD.CIT_ID");
        // The conditions test the customer, not the address: once the customer is no longer
        // active, none of the delivery addresses can be picked.
        d.always = list({"PEO.PEO_ID <> 999999", "PEO.PEO_STATUS = 'A'"});
        d.criteria = {crit("Endereço de Entrega", M::Contains, "PPD.PPD_ADDRESS")};
        // Required, so the addresses of different customers never appear in one list.
        d.filters = {filter(F::KeyFilter, S::EqualsNumber, "PEO.PEO_ID", true)};
    }
    {
        SearchKindDef& d = add(25, "skTransport");
        d.select = u("SELECT TPR.TPR_ID AS \"Codigo\", TPR.TPR_NAME AS \"Nome\", TPR.TPR_ADDRESS AS \"Endereço\","
                     " TPR.TPR_CONTACT AS \"Contato\", CIT.CIT_NAME AS \"Cidade\", CIT.CIT_UF AS \"UF\""
                     " FROM TRANSPORT TPR INNER JOIN CITY CIT ON CIT.CIT_ID = TPR.CIT_ID");
        // The caption "Descrição" searches the carrier's name, shown in the grid as "Nome".
        d.criteria = {crit("Descrição", M::Contains, "TPR.TPR_NAME"), crit("Código", M::ContainsDigits, "TPR.TPR_ID")};
    }
    {
        SearchKindDef& d = add(26, "skVehicle");
        // The city shown is the one the vehicle's CIT_ID points to; without a matching city row
        // the vehicle is not listed.
        d.select = u("SELECT VHC.VHC_ID AS \"Codigo\", VHC.VHC_PLAQUE AS \"Placa\", VHC.VHC_RENAVAM AS \"Renavam\","
                     " CIT.CIT_NAME AS \"Cidade\", CIT.CIT_UF AS \"UF\" FROM VEHICLE VHC INNER JOIN CITY CIT ON CIT.CIT_ID = VHC.CIT_ID");
        d.criteria = {crit("Placa", M::Contains, "VHC.VHC_PLAQUE"), crit("Renavam", M::Contains, "VHC.VHC_RENAVAM")};
    }
    {
        SearchKindDef& d = add(27, "skGenero");
        d.select = u("SELECT PRG_ID AS \"Codigo\", PRG_CLASS AS \"Classe\", PRG_DESCRIPTION AS \"Descrição\" FROM PRODUCTGENERO");
        // Class and key are both matched by digits, so the user has to choose the right criterion:
        // the same number can mean a class in one and a record in the other.
        d.criteria = {crit("Descrição", M::Contains, "PRG_DESCRIPTION"), crit("Classe", M::ContainsDigits, "PRG_CLASS"),
                      crit("Código", M::ContainsDigits, "PRG_ID")};
    }
    {
        SearchKindDef& d = add(28, "skAgencyBank");
        // The bank table itself, which skBankAccount joins for its descriptions; "Nro Banco" is
        // the bank's number and "Codigo" the record's key.
        d.select = u("SELECT AGB_ID AS \"Codigo\", AGB_NUMBER AS \"Nro Banco\", AGB_DESCRIPTION AS \"Banco\" FROM AGENCYABANK");
        d.criteria = {crit("Nro Banco", M::Contains, "AGB_NUMBER"), crit("Banco", M::Contains, "AGB_DESCRIPTION")};
    }
    {
        // Offered under its criterion but without a query: searching it fails.
        SearchKindDef& d = add(29, "skReference");
        // The block also has to stay for its place in the list: without it skOrderSale, id 30,
        // would no longer be at index 29.
        d.criteria = {crit("Referência", M::NoQuery, "")};
    }
    {
        SearchKindDef& d = add(30, "skOrderSale");
        d.select = orderSaleColumns() + orderSaleFrom();
        // Type 9 belongs to skPreSale, which uses the same SELECT with = 9, so an order with a
        // type number appears in exactly one of the two kinds.
        d.always = list({"ODS.ODS_STATUS IN ('O', 'P', 'C', 'Z')", "TPT.TPT_TYPEOPERATION <> 9"});
        d.criteria = orderSaleCriteria();
        // Only the column and direction, without the ORDER BY words. The highest order number
        // comes first.
        d.orderBy = u("ODS.ODS_ID DESC");
        d.widths = {45, 220, 130, 70, 80};
        d.amountColumns = list({"Valor Total"});
        d.printable = true;
        // Same positions as the sales invoice list, except that "Numero" stands where "NF-E" does.
        // Rows per page are 46, one fewer than there.
        d.layout = documentLayout("Listagem de Pedido(s) - Saída", 46,
                                  {{u("Codigo"), 0},
                                   {u("Cliente"), 7, P::Text, 0, 45},
                                   {u("Numero"), 55},
                                   {u("Valor Total"), 65, P::Amount, 10},
                                   {u("Situação"), 78},
                                   {u("CNPJ/CPF"), 85},
                                   {u("Data Venda"), 102},
                                   {u("Forma Pagto"), 115, P::Text, 0, 15},
                                   {u("Vendedor"), 132},
                                   {u("Empresa"), 155}},
                                  10);
    }
    {
        SearchKindDef& d = add(31, "skSalesMan");
        d.select = u("SELECT SLM.SLM_ID AS \"Codigo\", SLM.SLM_NAME AS \"Nome\", SLM.SLM_ADDRESS AS \"Endereço\","
                     " SLM.SLM_DATENASC AS \"Data Nascto\", CIT.CIT_NAME AS \"Cidade\", CIT.CIT_UF AS \"UF\""
                     " FROM SALESMAN SLM INNER JOIN CITY CIT ON CIT.CIT_ID = SLM.CIT_ID");
        // Tests for not being 'I' instead of being 'A', so a salesman with some other status
        // letter can still be picked; a null status cannot.
        d.always = list({"SLM.SLM_STATUS <> 'I'"});
        d.criteria = {crit("Nome", M::Contains, "SLM.SLM_NAME"), crit("Código", M::ContainsDigits, "SLM.SLM_ID")};
    }
    {
        SearchKindDef& d = add(32, "skGroupCostCenter");
        // Top of the three cost centre levels: group, subgroup, operation. The caption "Conta"
        // searches the column shown as "Descrição".
        d.select = u("SELECT GCC_ID AS \"Codigo\", GCC_DESCRIPTION AS \"Descrição\" FROM GROUPCOSTCENTER");
        d.criteria = {crit("Conta", M::Contains, "GCC_DESCRIPTION"), crit("Código", M::ContainsDigits, "GCC_ID")};
    }
    {
        SearchKindDef& d = add(33, "skSubGroupCostCenter");
        d.select = u("SELECT SCC.SCC_ID AS \"Codigo\", SCC.SCC_DESCRIPTION AS \"Sub Conta\", SCC.GCC_ID AS \"Cod Conta\","
                     " GCC.GCC_DESCRIPTION AS \"Conta\" FROM SUBGROUPCOSTCENTER SCC INNER JOIN GROUPCOSTCENTER GCC ON GCC.GCC_ID = SCC.GCC_ID");
        d.criteria = {crit("Sub Conta", M::Contains, "SCC.SCC_DESCRIPTION"), crit("Código", M::ContainsDigits, "SCC.SCC_ID")};
        // Narrows the subgroups to one group, for a caller that has already chosen the level
        // above; without a key the subgroups of all groups are listed.
        d.filters = {filter(F::KeyFilter, S::EqualsNumber, "SCC.GCC_ID")};
        d.widths = {50, 200, 90, 160};
    }
    {
        SearchKindDef& d = add(34, "skOperationCostCenter");
        // Group and subgroup are both read from the operation's own columns, each through its own
        // join. Nothing here checks that the subgroup belongs to that group, and an operation
        // lacking either one is not listed.
        d.select = u("SELECT OCC.OCC_ID AS \"Codigo\", OCC.OCC_DESCRIPTION AS \"Operação\", OCC.SCC_ID AS \"Cod Sub Conta\","
                     " SCC.SCC_DESCRIPTION AS \"Sub Conta\", OCC.GCC_ID AS \"Cod Conta\", GCC.GCC_DESCRIPTION AS \"Conta\""
                     " FROM OPERATIONCOSTCENTER OCC INNER JOIN GROUPCOSTCENTER GCC ON GCC.GCC_ID = OCC.GCC_ID"
                     " INNER JOIN SUBGROUPCOSTCENTER SCC ON SCC.SCC_ID = OCC.SCC_ID");
        d.criteria = {crit("Operação", M::Contains, "OCC.OCC_DESCRIPTION"), crit("Código", M::ContainsDigits, "OCC.OCC_ID")};
        d.widths = {40, 180, 60, 180, 80, 180};
    }
    {
        SearchKindDef& d = add(35, "skDriveSalePeople");
        d.select = u("SELECT DVS.DVS_ID AS \"Codigo\", PEO.PEO_NAME AS \"Cliente\", DVS.DVS_NUMBER AS \"NF-E\","
                     " DVS.DVS_VALUETOTGERAL AS \"Valor Total\", CASE DVS.DVS_STATUS WHEN 'O' THEN 'Aberto'"
                     " WHEN 'P' THEN 'Processado' WHEN 'C' THEN 'Cancelado' END AS \"Situação\", PEO.PEO_DOC AS \"CNPJ/CPF\","
                     " DVS.DVS_DATE AS \"Data Venda\", DVS.COP_ID AS \"Empresa\" FROM DRIVESALE DVS"
                     " INNER JOIN PEOPLE PEO ON PEO.PEO_ID = DVS.PEO_ID AND PEO.PEO_ID <> 999999");
        // Leaves the invoices that are not yet linked to an order. NOT EXISTS is used instead of a
        // join so that the link table cannot multiply the rows.
        d.always = list({"DVS.DVS_STATUS IN ('O', 'P')",
                         "NOT EXISTS (SELECT 1 FROM ORDERXDRIVESALE OXD WHERE OXD.DVS_ID = DVS.DVS_ID)"});
        d.criteria = {crit("Cliente", M::Contains, "PEO.PEO_NAME"), crit("NF-E", M::EqualsNumber, "DVS.DVS_NUMBER"),
                      crit("Data Venda", M::DateRange, "DVS.DVS_DATE")};
        // The option filter carries a customer number here, not an option letter as in skPayment
        // and skProduct, and the search needs it. The second filter takes invoice numbers to leave
        // out: 12 and 15 remove those two from the customer's list.
        d.filters = {filter(F::OptionFilter, S::EqualsNumber, "DVS.PEO_ID", true),
                     filter(F::ExcludeIds, S::NotInNumbers, "DVS.DVS_ID")};
        d.widths = {45, 250, 50, 80};
        d.amountColumns = list({"Valor Total"});
        d.printable = true;
    }
    {
        SearchKindDef& d = add(36, "skAccountPayable");
        // No column is taken from COMPANY or USERS, yet their inner joins still count: a title
        // without a valid company or user is not listed. "Status" is the raw letter here, not a
        // text as in the document kinds.
        d.select = u("SELECT ACP.ACP_ID AS \"Codigo\", SUP.SUP_NAME AS \"Fornecedor\", ACP.ACP_NUMBERTIT AS \"Titulo\","
                     " ACP.ACP_NUMBERPARC AS \"Parcela\", TPT.TPT_DESCRIPTION AS \"Operação\", ACP.ACP_DATEEMITION AS \"Data Emissão\","
                     " ACP.ACP_DATEVENCTO AS \"Data Vencto\", ACP.ACP_DATEPAYMENT AS \"Data Pagto\", ACP.ACP_VALUE AS \"Valor Titulo\","
                     " ACP.ACP_VALUEACRESC AS \"Acréscimo\", ACP.ACP_VALUEDISCOUNT AS \"Desconto\", ACP.ACP_STATUS AS \"Status\","
                     " ACP.COP_ID AS \"Empresa\" FROM ACCOUNTPAYABLE ACP"
                     " INNER JOIN COMPANY COP ON COP.COP_ID = ACP.COP_ID"
                     " INNER JOIN TYPEOPERATION TPT ON TPT.TPT_ID = ACP.TPT_ID"
                     " INNER JOIN SUPPLIER SUP ON SUP.SUP_ID = ACP.SUP_ID"
                     " INNER JOIN USERS USU ON USU.USU_ID = ACP.USU_ID");
        // Keeps only titles that point to neither a DVB_ID nor an ODB_ID; those that come from a
        // purchase invoice or a purchase order are left out.
        d.always = list({"ACP.DVB_ID IS NULL", "ACP.ODB_ID IS NULL"});
        d.criteria = {crit("Fornecedor", M::Contains, "SUP.SUP_NAME"), crit("Titulo", M::EqualsText, "ACP.ACP_NUMBERTIT"),
                      crit("Operação", M::Contains, "TPT.TPT_DESCRIPTION"), crit("Data Vencto", M::DateRange, "ACP.ACP_DATEVENCTO")};
        // Widths go by position, so the five -1 entries hold the places of the first columns, and
        // the 80s fall on the three dates.
        d.widths = {-1, -1, -1, -1, -1, 80, 80, 80};
        d.amountColumns = list({"Valor Titulo", "Acréscimo", "Desconto"});
    }
    {
        SearchKindDef& d = add(37, "skOrderBuy");
        d.select = u("SELECT ODB.ODB_ID AS \"Codigo\", ODB.ODB_NUMBER AS \"Nro Pedido\", SUP.SUP_NAME AS \"Fornecedor\","
                     " ODB.ODB_VALUETOTGERAL AS \"Valor Total\", CASE ODB.ODB_STATUS WHEN 'O' THEN 'Aberto' WHEN 'P' THEN 'Processado'"
                     " WHEN 'C' THEN 'Cancelado' WHEN 'Z' THEN 'Baixado' END AS \"Situação\", SUP.SUP_DOC AS \"CNPJ/CPF\","
                     " ODB.ODB_DATE AS \"Data Compra\", PAY.PAY_DESCRIPTION AS \"Forma Pagto\", ODB.COP_ID AS \"Empresa\""
                     " FROM ORDERBUY ODB INNER JOIN SUPPLIER SUP ON SUP.SUP_ID = ODB.SUP_ID AND SUP.SUP_ID <> 999999"
                     " INNER JOIN PAYMENT PAY ON PAY.PAY_ID = ODB.PAY_ID"
                     " LEFT JOIN TYPEOPERATION TPT ON TPT.TPT_ID = ODB.TPT_ID");
        // Firebird reads a literal with dots as day.month.year, while slashes would put the month
        // first, so keep the dots when changing this date. The comparison is strict: orders of
        // that very day are left out.
        d.always = list({"ODB.ODB_STATUS IN ('O', 'P', 'C')", "ODB.ODB_DATE > '05.12.2014'"});
        d.criteria = {crit("Fornecedor", M::Contains, "SUP.SUP_NAME"), crit("Código", M::ContainsDigits, "ODB.ODB_ID"),
                      crit("Nro Pedido", M::ContainsDigits, "ODB.ODB_NUMBER"), crit("Data Compra", M::DateRange, "ODB.ODB_DATE")};
        d.filters = {filter(F::CompanyFilter, S::EqualsNumber, "ODB.COP_ID")};
        d.amountColumns = list({"Valor Total"});
        d.printable = true;
        // The order number comes before the supplier here, which pushes the supplier to 20 and the
        // amount to 67. The amount then runs to 79, one short of the status at 80.
        d.layout = documentLayout("Listagem de Pedido(s) - Entrada", 47,
                                  {{u("Codigo"), 0},
                                   {u("Nro Pedido"), 7},
                                   {u("Fornecedor"), 20, P::Text, 0, 45},
                                   {u("Valor Total"), 67, P::Amount, 12},
                                   {u("Situação"), 80},
                                   {u("CNPJ/CPF"), 94},
                                   {u("Data Compra"), 111},
                                   {u("Forma Pagto"), 126, P::Text, 0, 15},
                                   {u("Empresa"), 155}},
                                  12);
        // Has to follow the call above, because that assigns the whole layout and would overwrite
        // both values. The totals need positions of their own since the amount column stands
        // further right than in the other document lists.
        d.layout.totalColumn = 60;
        d.layout.grandColumn = 54;
    }
    {
        SearchKindDef& d = add(38, "skReport");
        // The menu codes are texts with a leading zero, so '01' has to be compared as a string. A
        // code not listed gives a null "Menu".
        d.select = u("SELECT RPT_ID AS \"Codigo\", RPT_NAME AS \"Descrição\","
                     " CASE RPT_STATUS WHEN 'A' THEN 'ATIVO' WHEN 'I' THEN 'INATIVO' END AS \"Status\","
                     " CASE RPT_MENU WHEN '00' THEN 'CADASTRO' WHEN '01' THEN 'ENTRADA' WHEN '02' THEN 'ESTOQUE'"
                     " WHEN '03' THEN 'SAÍDA' WHEN '04' THEN 'FINANCEIRO' WHEN '05' THEN 'ESCRITA FISCAL' END AS \"Menu\" FROM REPORT");
        d.always = list({"RPT_STATUS = 'A'"});
        d.criteria = {crit("Descrição", M::Contains, "RPT_NAME"), crit("Código", M::ContainsDigits, "RPT_ID")};
    }
    {
        // The caller names the table and its two columns; {KEY}, {DESC} and {TABLE}
        // are replaced by them once they are known to be plain names.
        SearchKindDef& d = add(39, "skGeneric");
        d.select = u("SELECT {KEY} AS \"Codigo\", {DESC} AS \"Descrição\" FROM {TABLE}");
        // The placeholders also appear here and in the criteria, so the replacement has to cover
        // these texts and not just the SELECT. The numbers are quoted so that the same condition
        // works for a text key; for a numeric key Firebird converts the literal.
        d.always = list({"{KEY} <> '999999'", "{KEY} <> '888888'"});
        d.criteria = {crit("Descrição", M::Contains, "{DESC}"), crit("Código", M::ContainsDigits, "{KEY}")};
    }
    {
        SearchKindDef& d = add(40, "skPeoplePointSale");
        // Reuses the aliases PEO and CIT for the point-of-sale tables, not for PEOPLE and CITY.
        // Numbers found here are keys of PEOPLEXPOINTSALE and must not be looked up in PEOPLE.
        d.select = u("SELECT PEO.PEO_ID AS \"Codigo\", PEO.PEO_NAME AS \"Nome\", PEO.PEO_FANTASY AS \"Fantasia\","
                     " PEO.PEO_DOC AS \"CPF/CNPJ\", CIT.CIT_NAME AS \"Cidade\", CIT.CIT_UF AS \"Estado\", PEO.PEO_EMAIL AS \"e-mail\""
                     " FROM PEOPLEXPOINTSALE PEO INNER JOIN CITYXPOINTSALE CIT ON CIT.CIT_ID = PEO.CIT_ID");
        d.always = list({"PEO.PEO_ID NOT IN (999999, 888888)"});
        d.criteria = {crit("Nome", M::Contains, "PEO.PEO_NAME"), crit("Fantasia", M::Contains, "PEO.PEO_FANTASY"),
                      crit("CPF/CNPJ", M::Contains, "PEO.PEO_DOC"), crit("Cidade", M::Contains, "CIT.CIT_NAME")};
        d.printable = true;
    }
    {
        SearchKindDef& d = add(41, "skPaymentPointSale");
        // Reads the point-of-sale copy of the payment forms, with the interval added; skPayment
        // reads the main table and has its own, different conditions.
        d.select = u("SELECT PAY_ID AS \"Codigo\", PAY_DESCRIPTION AS \"Descrição\", PAY_QTDEPARCEL AS \"Parcelas\","
                     " PAY_INTBILLET AS \"Intervalo\", PAY_ECF AS \"ECF\" FROM PAYMENTXPOINTSALE");
        d.always = list({"PAY_STATUS = 'A'"});
        d.criteria = {crit("Código", M::EqualsNumber, "PAY_ID"), crit("Descrição", M::Contains, "PAY_DESCRIPTION")};
    }
    {
        SearchKindDef& d = add(42, "skPointSale");
        d.select = u("SELECT PST_ID AS \"Codigo\", PST_DESCRIPTION AS \"Descrição\" FROM POSXSETTIGNS");
        // The number is compared for equality here, not by digits as in most of the catalogue's
        // "Código" criteria, so 1 finds only point of sale 1.
        d.criteria = {crit("Descrição", M::Contains, "PST_DESCRIPTION"), crit("Código", M::EqualsNumber, "PST_ID")};
    }
    {
        SearchKindDef& d = add(43, "skUsersPointSale");
        d.select = u("SELECT UPS_ID AS \"Codigo\", UPS_NAME AS \"Operador\" FROM USERSXPOINTSALE");
        // Operators come from a table of their own with their own status, so being active in USERS
        // has no effect on this list.
        d.always = list({"UPS_STATUS = 'A'"});
        d.criteria = {crit("Operador", M::Contains, "UPS_NAME"), crit("Código", M::EqualsNumber, "UPS_ID")};
    }
    {
        SearchKindDef& d = add(44, "skNcm");
        d.select = u("SELECT ") + tributeColumns();
        d.always = list({"TBT_STATUS = 'A'"});
        // An NCM is typed from the left, so "2203" finds the codes that begin with it. The
        // description is compared in upper case, as it is shown.
        d.criteria = {crit("NCM", M::StartsWith, "TBT_NCM"), crit("Descrição", M::Contains, "UPPER(TBT_DESC)")};
        d.widths = {70, 350, 60, 90, 90, 90, 90};
        d.amountColumns = list({"Alqta", "Pis Saída Real", "Cofins Saída Real", "Pis Saída Pres.", "Cofins Saída Pres."});
        // Needed because this SELECT has no "Codigo" column. The caller gets the NCM itself, not
        // the record's number.
        d.keyColumn = u("NCM");
    }
    {
        SearchKindDef& d = add(45, "skProductReference");
        // "Codigo" is the bar code here, not the product number. DISTINCT folds the equal rows
        // that arise when several suppliers carry a product under the same reference. The
        // replacement cost is the highest price among purchases on the product's latest purchase
        // date: with 15 on an earlier day and 10 and 12 on the last one, it shows 12, and without
        // a purchase 0. Both levels skip status 'I'; testing it only in the outer one could pick a
        // date that has no valid purchase.
        d.select = u("SELECT DISTINCT PRD.PRD_BARCODE AS \"Codigo\", PDS.PDS_IDSUP AS \"Referencia\","
                     " PRD.PRD_DESCRIPTION AS \"Descrição\", PRD.PRD_PRICESALE AS \"Valor Venda\","
                     " COALESCE((SELECT SUM(PRS.PRS_QTDE) FROM PRODUCTXSTOCK PRS WHERE PRS.PRD_ID = PRD.PRD_ID"
                     " AND PRS.PRS_STATUS <> 'I'), 0) AS \"Estoque\","
                     " COALESCE((SELECT MAX(IDB.IDB_PRICEREP) FROM ITEMDRIVEBUY IDB INNER JOIN DRIVEBUY DVB ON DVB.DVB_ID = IDB.DVB_ID"
                     " WHERE IDB.PRD_ID = PRD.PRD_ID AND DVB.DVB_STATUS <> 'I' AND DVB.DVB_DATE = (SELECT MAX(DVB2.DVB_DATE)"
                     " FROM ITEMDRIVEBUY IDB2 INNER JOIN DRIVEBUY DVB2 ON DVB2.DVB_ID = IDB2.DVB_ID"
                     " WHERE IDB2.PRD_ID = PRD.PRD_ID AND DVB2.DVB_STATUS <> 'I')), 0) AS \"Custo Rep\""
                     " FROM PRODUCTXSUPPLIER PDS INNER JOIN PRODUCT PRD ON PRD.PRD_ID = PDS.PRD_ID AND PRD.PRD_STATUS = 'A'"
                     " INNER JOIN SUPPLIER SUP ON SUP.SUP_ID = PDS.SUP_ID INNER JOIN CITY CIT ON CIT.CIT_ID = SUP.CIT_ID");
        d.always = list({"PDS.PDS_STATUS = 'A'"});
        d.criteria = {crit("Referencia", M::StartsWith, "PDS.PDS_IDSUP"), crit("Fornecedor", M::StartsWith, "SUP.SUP_NAME")};
        // The key is the supplier's document, compared as text, so leading zeros and any
        // punctuation have to be given as stored.
        d.filters = {filter(F::KeyFilter, S::EqualsText, "SUP.SUP_DOC")};
        d.widths = {100, 150, 300, 80, 80, 80};
        d.amountColumns = list({"Estoque", "Custo Rep"});
        d.printable = true;
        d.layout.title = u("Listagem por Referência");
        d.layout.pageLength = 47;
        d.layout.ruleWidth = d.layout.closingRuleWidth = 170;
        // The description is limited to 25: from 35 it ends at 60, well before the price at 75.
        // The price and the stock, each 10 wide, end at 85 and 100, before the columns at 90 and
        // 104.
        d.layout.columns = {{u("Codigo"), 0},
                            {u("Referencia"), 15},
                            {u("Descrição"), 35, P::Text, 0, 25},
                            {u("Valor Venda"), 75, P::Decimal, 10},
                            {u("Estoque"), 90, P::Decimal, 10},
                            {u("Custo Rep"), 104, P::Decimal, 10}};
        // Closes with stock totals instead of the page and grand totals of documents, as a sum of
        // sale prices would say nothing.
        d.layout.totals = SearchPrintLayout::Stock;
        d.layout.amountWidth = 12;
    }
    {
        SearchKindDef& d = add(46, "skPreSale");
        d.select = orderSaleColumns() + orderSaleFrom();
        // The counterpart of skOrderSale: same SELECT, criteria and order, with only type 9 let
        // through. A change to the shared helpers reaches both kinds.
        d.always = list({"ODS.ODS_STATUS IN ('O', 'P', 'C', 'Z')", "TPT.TPT_TYPEOPERATION = 9"});
        d.criteria = orderSaleCriteria();
        d.orderBy = u("ODS.ODS_ID DESC");
        d.widths = {45, 220, 130, 70, 80};
        d.amountColumns = list({"Valor Total"});
        d.printable = true;
    }
    {
        SearchKindDef& d = add(47, "skConductor");
        d.select = u("SELECT CND.CND_ID AS \"Codigo\", CND.CND_NAME AS \"Nome\", CND.CND_ADDRESS AS \"Endereço\","
                     " CIT.CIT_NAME AS \"Cidade\", CIT.CIT_UF AS \"UF\", CND.CND_CEP AS \"Cep\", CND.CND_TELEPHONE1 AS \"Telefone\","
                     " CND.CND_MOBILE AS \"Celular\", CND.CND_DOC AS \"CPF\" FROM CONDUCTOR CND INNER JOIN CITY CIT ON CIT.CIT_ID = CND.CIT_ID");
        d.always = list({"CND.CND_STATUS = 'A'"});
        // A driver's CPF must match as a whole, while part of the name is enough.
        d.criteria = {crit("Nome", M::Contains, "CND.CND_NAME"), crit("CPF", M::EqualsText, "CND.CND_DOC")};
    }
    {
        SearchKindDef& d = add(48, "skDriveManifest");
        // Status 'E' has a branch of its own that gives an empty text, so those manifests show a
        // blank "Situação" instead of a null. The condition below lets 'E' through, so the branch
        // is used.
        d.select = u("SELECT DVM.DVM_ID AS \"Codigo\", PEO.PEO_NAME AS \"Cliente\", DVM.DVM_NUMBER AS \"Nro MNF-E\","
                     " DVM.DVM_VALUETOTGERAL AS \"Valor Total\", CASE DVM.DVM_STATUS WHEN 'O' THEN 'Aberto' WHEN 'P' THEN 'Processado'"
                     " WHEN 'C' THEN 'Cancelado' WHEN 'Z' THEN 'Baixado' WHEN 'D' THEN 'Aguardando Canc.' WHEN 'N' THEN 'Denegada'"
                     " WHEN 'E' THEN '' END AS \"Situação\", PEO.PEO_DOC AS \"CNPJ/CPF\", DVM.DVM_DATE AS \"Data Venda\","
                     " DVM.COP_ID AS \"Empresa\" FROM DRIVEMANIFEST DVM"
                     " INNER JOIN PEOPLE PEO ON PEO.PEO_ID = DVM.PEO_ID AND PEO.PEO_ID <> 999999");
        d.always = list({"DVM.DVM_STATUS IN ('O', 'P', 'C', 'E')"});
        // The caption "Data Emissão" filters the column that the grid shows as "Data Venda".
        d.criteria = {crit("Cliente", M::Contains, "PEO.PEO_NAME"), crit("Nro MNF-E", M::EqualsNumber, "DVM.DVM_NUMBER"),
                      crit("Data Emissão", M::DateRange, "DVM.DVM_DATE")};
        d.printable = true;
    }
    {
        SearchKindDef& d = add(49, "skProviderCity");
        // The city and state are joined into one text for display; the inner join leaves out
        // providers whose city row does not exist.
        d.select = u("SELECT PVC.PVC_ID AS \"Codigo\", PVC.PVC_NUMBER AS \"Numero\", PVC.PVC_NAME AS \"Provedor\","
                     " CIT.CIT_NAME || ' - ' || CIT.CIT_UF AS \"Cidade\" FROM PROVIDERXCITY PVC INNER JOIN CITY CIT ON CIT.CIT_ID = PVC.CIT_ID");
        d.criteria = {crit("Provedor", M::Contains, "CIT.CIT_NAME")};
    }
    {
        SearchKindDef& d = add(50, "skTributeProduct");
        // Same table and active rows as skNcm, but keyed by the record's number: TBT_ID goes in
        // front as "Codigo", so no key column has to be named. The NCM may match anywhere in the
        // code here, not just at its start.
        d.select = u("SELECT TBT_ID AS \"Codigo\", ") + tributeColumns();
        d.always = list({"TBT_STATUS = 'A'"});
        d.criteria = {crit("NCM", M::Contains, "TBT_NCM"), crit("Descrição", M::Contains, "UPPER(TBT_DESC)")};
    }
    {
        SearchKindDef& d = add(51, "skComanda");
        // Lists the columns itself instead of using orderSaleColumns(), because the tab number has
        // to come first, as "Comanda". The order's key is still there as "Codigo" in the last
        // column, where callers read it by name.
        d.select = u("SELECT ODS.ODS_NUMBER AS \"Comanda\", PEO.PEO_NAME AS \"Cliente\", PEO.PEO_ADDRESS AS \"Endereço\","
                     " ODS.ODS_DESCRIPTION AS \"Descrição\", ODS.ODS_VALUETOTGERAL AS \"Valor Total\", ")
            + u(kOrderSaleStatus)
            + u(" AS \"Situação\", PEO.PEO_DOC AS \"CNPJ/CPF\", ODS.ODS_DATE AS \"Data Venda\", PAY.PAY_DESCRIPTION AS \"Forma Pagto\","
                " SLM.SLM_NAME AS \"Vendedor\", ODS.COP_ID AS \"Empresa\", TPT.TPT_DESCRIPTION AS \"Tipo de Operação\","
                " ODS.ODS_ID AS \"Codigo\"")
            + orderSaleFrom();
        // The same rows as skPreSale; the two differ in columns and criteria, not in which orders
        // they can find.
        d.always = list({"ODS.ODS_STATUS IN ('O', 'P', 'C', 'Z')", "TPT.TPT_TYPEOPERATION = 9"});
        // "Comanda" must equal ODS_NUMBER, while "Codigo" goes to the order's key by digits, so
        // the same typed number can find different orders.
        d.criteria = {crit("Comanda", M::EqualsNumber, "ODS.ODS_NUMBER"), crit("Cliente", M::Contains, "PEO.PEO_NAME"),
                      crit("Endereço", M::Contains, "PEO.PEO_ADDRESS"), crit("Codigo", M::ContainsDigits, "ODS.ODS_ID"),
                      crit("Data", M::DateRange, "ODS.ODS_DATE")};
        d.orderBy = u("ODS.ODS_ID DESC");
        d.amountColumns = list({"Valor Total"});
    }
    return k;
}

} // namespace

const QList<SearchKindDef>& SearchKinds()
{
    // Built on the first call and kept until the program ends, so the pointers FindSearchKind
    // gives out stay valid and nobody has to free them.
    static const QList<SearchKindDef> kinds = build();
    return kinds;
}

const SearchKindDef* FindSearchKind(int kind)
{
    const QList<SearchKindDef>& all = SearchKinds();
    // The id is used as a position, not searched for: 1 gives index 0 and 51 gives index 50. Ids
    // such as 0 or 52 give nullptr, so the caller has to check the result before using it.
    if (kind < 1 || kind > all.size())
        return nullptr;
    return &all[kind - 1];
}
