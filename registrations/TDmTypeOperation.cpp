/*
 * Declares the operation-type registration as a query, defaults, checks and a last fill before
 * writing, and edits the CFOP rows nested in each type. The constructor hands the declaration to
 * RegistrationModule and then adds the item dataset. A CFOP row goes from StartItemInsert or
 * StartItemEdit, through CheckItemCfop or SetItemCfop, to SaveItem or CancelItem; a posted row
 * waits in memory for the type's own save. Because kind and CFOP must agree in direction,
 * directionMismatch is applied both when a row is saved and when the type is checked.
 */
#include "registrations/TDmTypeOperation.h"

#include "registrations/DetailRows.h"
#include "registrations/FiscalTableRegistrations.h"
#include "registrations/RegistrationChecks.h"

#include "core/base/DayLog.h"
#include "core/query/NamedQuery.h"
#include "core/search/SearchKinds.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetError.h"
#include "platform/dataset/SqlProvider.h"
#include "platform/dataset/SqlQuery.h"

namespace {

// The two values of the stored flags. Flags read back are trimmed before they are compared with
// these, so a space-padded column still matches.
const QString kYes = QStringLiteral("S");
const QString kNo = QStringLiteral("N");

// Active types only; the reserved ones are not kept here.
const char* const kTypeOperationSql =
    "SELECT TPT.TPT_ID, TPT.TPT_DESCRIPTION, TPT.SYS_DATE, TPT.TPT_STATUS, TPT.TPT_GERFINAN, TPT.TPT_GERCONT, "
    "TPT.TPT_GERBOOKFISC, TPT.TPT_GERSINTEG, TPT.TPT_GERECF, TPT.TPT_GERESTOCK, TPT.TPT_PRINTMAT, TPT.TPT_OBS, TPT.TPT_DESCNF, "
    "TPT.TPT_TYPEOPERATION, TPT.OCC_ID, TPT.COP_ID, TPT.TPT_FIELDPRICE, TPT.TPT_FINALITY, OCC.OCC_DESCRIPTION, COP.COP_NAME "
    "FROM TYPEOPERATION TPT LEFT JOIN OPERATIONCOSTCENTER OCC ON OCC.OCC_ID = TPT.OCC_ID "
    "LEFT JOIN COMPANY COP ON COP.COP_ID = TPT.COP_ID "
    "WHERE TPT.TPT_ID = :TPT_ID AND TPT.TPT_STATUS = 'A' AND TPT.TPT_ID NOT IN (777777, 888888, 999999)";

// What a counter sale generates and a quote does not.
const char* const kGenerated[] = {"TPT_GERFINAN", "TPT_GERCONT", "TPT_GERBOOKFISC", "TPT_GERSINTEG", "TPT_GERESTOCK"};
// The five generated flags plus TPT_GERECF and TPT_PRINTMAT. The last two are given 'N' when blank
// but are not forced by the kind, so a flag that the kind should decide belongs in both arrays.
const char* const kSwitches[] = {"TPT_GERFINAN",  "TPT_GERCONT", "TPT_GERBOOKFISC", "TPT_GERSINTEG",
                                 "TPT_GERESTOCK", "TPT_GERECF",  "TPT_PRINTMAT"};

// Codes come from position, starting at "1". Since these codes are what the rows store, a new
// caption belongs at the end; one inserted or moved would change the meaning of rows already
// saved.
QList<FiscalCode> numbered(std::initializer_list<const char*> captions)
{
    QList<FiscalCode> out;
    int code = 1;
    for (const char* caption : captions)
        out.append({QString::number(code++), QString::fromUtf8(caption)});
    return out;
}

// Compares as text after trimming the value: " 2 " matches "2", while "02" and an empty text match
// nothing.
bool inList(const QList<FiscalCode>& list, const QString& value)
{
    for (const FiscalCode& c : list)
        if (c.code == value.trimmed())
            return true;
    return false;
}

RegistrationLookup costCentreLookup()
{
    return CodeLookup(QStringLiteral("OCC_ID"), QStringLiteral("OPERATIONCOSTCENTER"), {QStringLiteral("OCC_DESCRIPTION")},
                      QStringLiteral("O Campo Centro de Custo deve ser preenchido!"), QStringLiteral("O campo Centro de Custo é inválido"),
                      {QStringLiteral("Consulta Centro de Custo"), skOperationCostCenter});
}

// The warning for a CFOP of the other direction; empty when it fits (or the kind
// goes either way, or no kind is chosen yet).
QString directionMismatch(int kind, const QString& cfop)
{
    const CfopDirection wanted = OperationKindDirection(kind);
    const CfopDirection given = CfopDirectionOf(cfop);
    if (wanted == CfopDirection::Unknown || given == CfopDirection::Unknown || wanted == given)
        return QString();
    // Both directions are known and different here, so the wanted one alone picks the message.
    // Kind 1 wants an entry, so CFOP 5102, an exit, gets the first text; kind 2 with CFOP 1102
    // gets the second.
    return wanted == CfopDirection::Entry
        ? QStringLiteral("O CFOP %1 é de saída e não serve a uma operação de entrada!").arg(cfop.trimmed())
        : QStringLiteral("O CFOP %1 é de entrada e não serve a uma operação de saída!").arg(cfop.trimmed());
}

// Called while the base class of TDmTypeOperation is being constructed, before its own members
// exist. The callbacks therefore capture nothing and work on the dataset or module passed to them
// when they run.
RegistrationDeclaration typeOperationRegistration(DbConnection& connection)
{
    RegistrationDeclaration d =
        ModuleRegistration(connection, QString::fromUtf8(kTypeOperationSql), QStringLiteral("TypeOperation"), QStringLiteral("TPT_ID"),
                           QStringLiteral("TPT_ID"), {QStringLiteral("Consulta Tipo de Operação"), skTypeOperation});
    // Five nines, so it does not collide with the reserved type 999999 that the query filters out.
    d.placeholderKey = 99999;
    d.lookups = {CompanyLookup(QStringLiteral("O Campo Empresa deve ser preenchido!")), costCentreLookup()};
    d.defaults = [](ClientDataSet& cds) {
        // The query loads only types with status 'A', so a new type needs this value to be found
        // again after its save.
        cds.FieldByName(QStringLiteral("TPT_STATUS"))->setAsString(QStringLiteral("A"));
        // TPT_GERECF is left blank on a new type; beforeWrite turns it into 'N' if it is still
        // blank at the save.
        for (const char* field : kSwitches)
            if (QLatin1String(field) != QLatin1String("TPT_GERECF"))
                cds.FieldByName(QString::fromLatin1(field))->setAsString(kNo);
        // Position 3 in OperationPriceFields, "Preço de Venda".
        cds.FieldByName(QStringLiteral("TPT_FIELDPRICE"))->setAsInteger(3);
    };
    d.checks = {
        RequireLookup(QStringLiteral("COP_ID")),
        RequireText(QStringLiteral("TPT_DESCRIPTION"), QStringLiteral("O Campo Descrição deve ser preenchido!")),
        RequireText(QStringLiteral("TPT_DESCNF"), QStringLiteral("O Campo Descrição da NF deve ser preenchido!")),
        RequireLookup(QStringLiteral("OCC_ID")),
        Rule(QStringLiteral("TPT_FIELDPRICE"),
             [](RegistrationModule& m) {
                 const DataField* f = m.Field(QStringLiteral("TPT_FIELDPRICE"));
                 // Null is tested apart from the range because 0 is a valid choice, the first
                 // price column. With four columns, 0 to 3 pass and 4 is refused.
                 const bool chosen = !f->isNull() && f->asInteger() >= 0 && f->asInteger() < OperationPriceFields().size();
                 return chosen ? QString() : QStringLiteral("O campo Preço Usado NF é inválido");
             }),
        Rule(QStringLiteral("TPT_TYPEOPERATION"),
             [](RegistrationModule& m) {
                 return inList(OperationKinds(), m.Text(QStringLiteral("TPT_TYPEOPERATION")))
                     ? QString()
                     : QStringLiteral("O Campo Tipo da Operação deve ser preenchido!");
             }),
        Rule(QStringLiteral("TPT_FINALITY"),
             [](RegistrationModule& m) {
                 return inList(OperationFinalities(), m.Text(QStringLiteral("TPT_FINALITY")))
                     ? QString()
                     : QStringLiteral("O Campo Finalidade deve ser preenchido!");
             }),
        // A kind chosen after its CFOPs, or changed, must still fit them.
        Rule(QStringLiteral("TPT_TYPEOPERATION"),
             [](RegistrationModule& m) {
                 // The cast holds because this declaration is local to this source file and is
                 // given only to the TDmTypeOperation constructor.
                 const ClientDataSet* items = static_cast<TDmTypeOperation&>(m).cdsItemTypeOperation;
                 const int kind = m.Field(QStringLiteral("TPT_TYPEOPERATION"))->asInteger();
                 // Column positions are looked up once, and the loop then reads cells by row
                 // number, without making each row the current one.
                 const int status = items->FieldByName(QStringLiteral("ITP_STATUS"))->index();
                 const int code = items->FieldByName(QStringLiteral("CFO_CODE"))->index();
                 for (int row = 0; row < items->VisibleRowCount(); ++row) {
                     // Excluded CFOPs do not count: after a change of kind, a row of the wrong
                     // direction can be excluded and the type then passes.
                     if (items->ValueAt(row, status).toString().trimmed() == QLatin1String("I"))
                         continue;
                     const QString mismatch = directionMismatch(kind, items->ValueAt(row, code).toString());
                     if (!mismatch.isEmpty())
                         return mismatch;
                 }
                 return QString();
             }),
    };
    // Blanks are filled first and the kind has the last word. With kind 8 the five generated flags
    // become 'S' even where the form said 'N', with kind 7 they all become 'N', and with another
    // kind, such as 2, they stay as chosen.
    d.beforeWrite = [](RegistrationModule& m) {
        const int kind = m.Field(QStringLiteral("TPT_TYPEOPERATION"))->asInteger();
        for (const char* field : kSwitches)
            if (m.IsBlank(QString::fromLatin1(field)))
                m.SetValue(QString::fromLatin1(field), kNo);
        if (kind == kKindCounterSale || kind == kKindQuote)
            for (const char* field : kGenerated)
                m.SetValue(QString::fromLatin1(field), kind == kKindCounterSale ? kYes : kNo);
    };
    return d;
}

} // namespace

// The position is the stored kind: "ORÇAMENTO" is 7 and "VENDAS ECF" is 8, which kKindQuote and
// kKindCounterSale rely on, as do the cases in OperationKindDirection. The list is built on first
// use and the reference stays valid until the program ends.
const QList<FiscalCode>& OperationKinds()
{
    static const QList<FiscalCode> list =
        numbered({"ENTRADA - Nota Fiscal / NF-e", "SAÍDA - NF-e / NFS-e", "PEDIDO DE COMPRA", "PEDIDO DE VENDA", "FINANCEIRO",
                  "ESTOQUE", "ORÇAMENTO", "VENDAS ECF", "PRÉ VENDA", "ORDEM DE SERVIÇO"});
    return list;
}

// Stored by position as text, from "1" for "COMPRA" to "18" for "DEVOLUÇAO DE ENTRADA".
const QList<FiscalCode>& OperationFinalities()
{
    static const QList<FiscalCode> list =
        numbered({"COMPRA", "VENDA", "DEVOLUCAO SAÍDA", "BONIFICACAO", "USO/CONSUMO", "TROCA MERC.", "TRANSFERENCIA",
                  "CONSIGNACAO", "COMODATO", "DEMONSTRACAO", "SIMPLES REMESSA", "INDUSTRIALICACAO", "OUTRAS",
                  "PERDA/CONSUMO INTERNO", "ATIVO IMOBILIZADO", "SERVIÇO", "EMISSOR CUPOM FISCAL", "DEVOLUÇAO DE ENTRADA"});
    return list;
}

// Stored by position from 0, unlike the two lists above, which start at 1.
const QStringList& OperationPriceFields()
{
    static const QStringList list{QStringLiteral("Custo Fornecedor"), QStringLiteral("Custo Mercadoria"),
                                  QStringLiteral("Preço Sug. de Venda"), QStringLiteral("Preço de Venda")};
    return list;
}

CfopDirection OperationKindDirection(int kind)
{
    switch (kind) {
    case 1:
    case 3:
        return CfopDirection::Entry;
    case 2:
    case 4:
    case 7:
    case 8:
    case 9:
    case 10:
        return CfopDirection::Exit;
    // Covers finance and stock, and also values outside the list such as 0 or 11.
    // directionMismatch takes Unknown as no restriction, so a new kind has no direction test until
    // it gets a case here.
    default:
        return CfopDirection::Unknown;
    }
}

// The order of initialisation matters: the base first, since declaration() belongs to it, then the
// item query, then the nested dataset that is built from that query. The members follow their
// order in the class declaration, which must keep the query ahead of the dataset.
TDmTypeOperation::TDmTypeOperation(DbConnection& connection, QObject* parent)
    : RegistrationModule(typeOperationRegistration(connection), parent)
    , sqqTypeOperation(declaration().query)
    , sqqItemTypeOperation(ModuleQuery(connection, QStringLiteral("sqqItemTypeOperation"),
                                       QStringLiteral("SELECT ITP.TPT_ID, ITP.CFO_ID, ITP.ITP_ST, ITP.ITP_STATUS, CFO.CFO_CODE, "
                                                      "CFO.CFO_DESCRIPTION FROM ITEMTYPEOPERATION ITP "
                                                      "INNER JOIN CODEFISCOOPERATION CFO ON CFO.CFO_ID = ITP.CFO_ID "
                                                      "WHERE ITP.TPT_ID = :TPT_ID")))
    , cdsItemTypeOperation(NestedDataSet(sqqItemTypeOperation, QStringLiteral("cdsItemTypeOperation"), QStringLiteral("TPT_ID")))
{
    setObjectName(QStringLiteral("DmTypeOperation"));
    SkipUnchangedRecords(provider());
    // The table has no key of its own: its rows are found by the type and the CFOP.
    for (const char* key : {"TPT_ID", "CFO_ID"})
        cdsItemTypeOperation->DeclareField(QString::fromLatin1(key))->setProviderFlags(ProviderFlag::InUpdate | ProviderFlag::InWhere);
    // Changes only the displayed text; the field still holds 'S' or 'N'. Null or another value
    // shows as "NÃO", in line with SaveItem, which stores 'N' for whatever is not 'S'.
    cdsItemTypeOperation->DeclareField(QStringLiteral("ITP_ST"))->setOnGetText([](const DataField& f) {
        return f.asString().trimmed() == kYes ? QStringLiteral("SIM") : QStringLiteral("NÃO");
    });
}

// Works on the record itself, so a corrected value is saved with the type. A stored price column
// of 7 becomes 0, and a stored kind of 12 becomes 1.
void TDmTypeOperation::SetListsFromRecord()
{
    if (!IsEditing())
        return;
    const DataField* price = Field(QStringLiteral("TPT_FIELDPRICE"));
    if (price->isNull() || price->asInteger() < 0 || price->asInteger() >= OperationPriceFields().size())
        SetValue(QStringLiteral("TPT_FIELDPRICE"), 0);
    // A new type keeps its kind and finality blank, so that the checks make the user choose them
    // instead of saving the first entry unnoticed.
    if (!IsNew()) {
        if (!inList(OperationKinds(), Text(QStringLiteral("TPT_TYPEOPERATION"))))
            SetValue(QStringLiteral("TPT_TYPEOPERATION"), 1);
        if (!inList(OperationFinalities(), Text(QStringLiteral("TPT_FINALITY"))))
            SetValue(QStringLiteral("TPT_FINALITY"), QStringLiteral("1"));
    }
}

bool TDmTypeOperation::IsItemEditing() const
{
    return IsRowEditing(*cdsItemTypeOperation);
}

bool TDmTypeOperation::StartItemInsert()
{
    // False leaves the dataset without a row in insertion, so the default below must not be set
    // then.
    if (!StartRowInsert(*cdsItemTypeOperation))
        return false;
    cdsItemTypeOperation->FieldByName(QStringLiteral("ITP_ST"))->setAsString(kNo);
    return true;
}

bool TDmTypeOperation::StartItemEdit()
{
    return StartRowEdit(*cdsItemTypeOperation);
}

bool TDmTypeOperation::ExcludeItem()
{
    return MarkRowInactive(*cdsItemTypeOperation, QStringLiteral("ITP_STATUS"));
}

RegistrationResult TDmTypeOperation::CheckItemCfop(const QString& typed)
{
    // Passes on the text just typed; SaveItem calls the same check without a text, for what the
    // row already holds.
    return CheckDetailLookup(*cdsItemTypeOperation, CfopLookup(), typed);
}

RegistrationSearchRequest TDmTypeOperation::ItemSearchRequest() const
{
    RegistrationSearchRequest q;
    // Caption and kind are filled in either way, so the caller has to look at open before showing
    // the search.
    q.open = IsItemEditing();
    q.caption = CfopLookup().search.caption;
    q.kind = CfopLookup().search.kind;
    return q;
}

// The value goes into CFO_ID, the key that links to the CFOP table, not into CFO_CODE, the code
// shown in messages. Nothing is verified here; SaveItem does that. Without a row being edited the
// call has no effect.
void TDmTypeOperation::SetItemCfop(const QVariant& code)
{
    if (IsItemEditing())
        cdsItemTypeOperation->FieldByName(QStringLiteral("CFO_ID"))->setValue(code);
}

// Checks in order that the CFOP exists, is not repeated and fits the direction, and only then
// posts. A refusal returns before Post with the field and message set, so the dialog can stay open
// on the row for correction.
RegistrationResult TDmTypeOperation::SaveItem()
{
    RegistrationResult r;
    if (!IsItemEditing()) {
        r.kind = RegistrationResult::Nothing;
        return r;
    }
    // Must come first: the duplicate test compares CFO_ID and the direction test reads CFO_CODE,
    // and both need a CFOP that is known.
    r = CheckDetailLookup(*cdsItemTypeOperation, CfopLookup());
    if (!r.ok())
        return r;
    ClientDataSet& items = *cdsItemTypeOperation;
    // The type and the CFOP are the row's key: a CFOP is allowed once, inactive or not.
    if (OtherRowMatches(items, {QStringLiteral("CFO_ID")})) {
        r.kind = RegistrationResult::Refused;
        r.field = QStringLiteral("CFO_ID");
        r.message = QStringLiteral("O CFOP %1 já foi incluído neste Tipo de Operação!")
                        .arg(items.FieldByName(QStringLiteral("CFO_CODE"))->asString().trimmed());
        return r;
    }
    // While the type has no kind yet, this lets any CFOP pass; the direction rule among the type's
    // checks then catches a mismatch once the kind is chosen.
    const QString mismatch = directionMismatch(Field(QStringLiteral("TPT_TYPEOPERATION"))->asInteger(),
                                               items.FieldByName(QStringLiteral("CFO_CODE"))->asString());
    if (!mismatch.isEmpty()) {
        r.kind = RegistrationResult::Refused;
        r.field = QStringLiteral("CFO_ID");
        r.message = mismatch;
        return r;
    }
    try {
        DataField* st = items.FieldByName(QStringLiteral("ITP_ST"));
        // Makes null, blank or any other value a plain 'N', so the stored flag is 'S' or 'N'.
        if (st->asString().trimmed() != kYes)
            st->setAsString(kNo);
        // Written on each save, so an excluded row that is edited and saved becomes active again.
        items.FieldByName(QStringLiteral("ITP_STATUS"))->setAsString(QStringLiteral("A"));
        items.Post();
    } catch (const DataSetError& e) {
        // The message for the user stays general; the dataset's own text goes to the log and into
        // reason.
        WriteLog(QStringLiteral("Erro a salvar registro: ") + e.message());
        r.kind = RegistrationResult::Failed;
        r.message = QStringLiteral("Erro ao gravar o CFOP");
        r.reason = e.message();
    }
    return r;
}

// The way out of an insert or edit without SaveItem's checks, so an incomplete row can be left.
void TDmTypeOperation::CancelItem()
{
    CancelRow(*cdsItemTypeOperation);
}
