/*
 * Keeps the rules of a fiscal figure in a dataset nested in the figure's record and decides
 * whether a rule typed in the dialog may join it. A rule is opened by an insert or edit call,
 * filled through the code checks, searches and CSOSN derivation, and then ends in SaveRule or
 * CancelRule. SaveRule wraps the private saveRule, which runs the checks in a fixed order, fills
 * derived values and posts the row in memory. The methods share one state, the current row of
 * cdsItemFiguraFiscal, so each acts on whichever rule that dataset stands on.
 */
#include "registrations/TDmFiguraFiscal.h"

#include "registrations/CityBankRegistrations.h"
#include "registrations/DetailRows.h"
#include "registrations/FiscalCodes.h"
#include "registrations/FiscalTableRegistrations.h"
#include "registrations/RegistrationChecks.h"

#include "core/base/DayLog.h"
#include "core/query/NamedQuery.h"
#include "core/search/SearchKinds.h"
#include "core/sql/SqlRoutines.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetError.h"
#include "platform/dataset/SqlProvider.h"
#include "platform/dataset/SqlQuery.h"

#include <QDate>

namespace {

const QString kYes = QStringLiteral("S");
// Both AddDetail in the constructor and StartRuleInsert use this value, so a row that still holds
// it is known as new. Several rules added in one edit can carry it together, so it does not tell
// them apart.
constexpr int kPlaceholderRule = 99999;

// The amounts a new rule starts with and an empty one is saved as.
const char* const kZeroAmounts[] = {"IFG_ALIQUOTA", "IFG_SITENTRY", "IFG_ICMSFONT", "IFG_REDUCTION", "IFG_REDCOMM", "IFG_TYPEVALUE"};

// Rates that are percentages of something, with the caption their warning names.
const std::pair<const char*, const char*> kPercentages[] = {
    {"IFG_ALIQUOTA", "Aliquota"},
    {"IFG_SITENTRY", "% Credito ST"},
    {"IFG_REDCOMM", "% Debito ST"},
    {"IFG_REDUCTION", "Redução"},
    {"IFG_ISSQNPERC", "% ISSQN"},
    {"IFG_DIFICMSFCPUFDST", "% Icms FCP UF Dest"},
    {"IFG_DIFICMSUFDEST", "% Icms UF Dest"},
};

// The identity of a rule: a second rule with the same is refused.
const QStringList kIdentity{QStringLiteral("FGA_ID"),   QStringLiteral("IFG_FINALITY"), QStringLiteral("IFG_DESTINATION"),
                            QStringLiteral("IFG_UFHOME"), QStringLiteral("COP_ID"),     QStringLiteral("CFO_ID")};

// %1 takes the caption of the DIFAL rate that is missing; three checks in saveRule share the text.
const QString kDifalPage = QStringLiteral("O campo DIFAL[ %1 ] deve ser preenchido! ");

// The typed-code check, the search and the recheck in saveRule share this lookup, so they agree on
// what a usable company is. The added COP_REGFED matters beyond display, because saveRule reads it
// from the rule's row when it checks the situation codes.
RegistrationLookup ruleCompanyLookup()
{
    RegistrationLookup l = CompanyLookup(QStringLiteral("O Campo Empresa deve ser preenchido!"));
    // The company's regime decides which situation codes its documents carry.
    l.display << QPair<QString, QString>{QStringLiteral("COP_REGFED"), QStringLiteral("COP_REGFED")};
    return l;
}

RegistrationDeclaration figureRegistration(DbConnection& connection)
{
    RegistrationDeclaration d = ModuleRegistration(
        connection,
        QStringLiteral("SELECT FGA_ID, FGA_DESCRIPTION, FGA_STATUS, SYSDATE FROM FIGUREAUDITING "
                       "WHERE FGA_STATUS = 'A' AND FGA_ID = :FGA_ID AND FGA_ID <> 999999"),
        QStringLiteral("FiguraFiscal"), QStringLiteral("FGA_ID"), QStringLiteral("FGA_ID"), {QStringLiteral("Consulta Figura Fiscal"), skFiguraFiscal});
    d.placeholderKey = 99999;
    d.dateField = QStringLiteral("SYSDATE");
    // A new figure has to start as 'A', since the query above loads figures with that status only.
    d.defaults = [](ClientDataSet& cds) { cds.FieldByName(QStringLiteral("FGA_STATUS"))->setAsString(QStringLiteral("A")); };
    d.checks = {RequireText(QStringLiteral("FGA_DESCRIPTION"), QStringLiteral("O Campo Descrição da Figura deve ser preenchido!"))};
    return d;
}

} // namespace

// The base class is built first, so declaration() is ready when sqqFiguraFiscal takes its query,
// and sqqItemFiguraFiscal must stay declared before cdsItemFiguraFiscal, which is made from it.
// FGA_ID ties the rules to their figure. The inner joins leave out a rule whose CFOP or company
// row does not exist, while a null status counts as usable.
TDmFiguraFiscal::TDmFiguraFiscal(DbConnection& connection, QObject* parent)
    : RegistrationModule(figureRegistration(connection), parent)
    , sqqFiguraFiscal(declaration().query)
    , sqqItemFiguraFiscal(ModuleQuery(
          connection, QStringLiteral("sqqItemFiguraFiscal"),
          QStringLiteral(
              "SELECT IFG.IFG_ID, IFG.FGA_ID, IFG.COP_ID, IFG.IFG_TYPEFIGURE, IFG.IFG_UFHOME, IFG.IFG_DESTINATION, IFG.CFO_ID, "
              "IFG.IFG_FINALITY, IFG.IFG_OPERATION, IFG.IFG_CSOSN, IFG.IFG_CREDITFISC, IFG.IFG_ALIQUOTA, IFG.IFG_SITENTRY, "
              "IFG.IFG_REDCOMM, IFG.IFG_ICMSFONT, IFG.IFG_REDUCTION, IFG.IFG_BASEREDUCTION, IFG.IFG_TYPEMARGIN, "
              "IFG.IFG_TYPEVALUE, IFG.IFG_ISSQNPERC, IFG.IFG_SERVISS, IFG.IFG_TRIBECF, IFG.IFG_MESSAGE, IFG.IFG_SUMFRETE, "
              "IFG.IFG_DIFICMSFCPUFDST, IFG.IFG_DIFICMSUFDEST, IFG.IFG_ICMSINTEREST, IFG.IFG_ICMSPARTILHA, IFG.IFG_STATUS, "
              "IFG.SYSDATE, CFO.CFO_CODE, CFO.CFO_DESCRIPTION, COP.COP_NAME, COP.COP_REGFED "
              "FROM ITEMFIGUREAUDITING IFG INNER JOIN CODEFISCOOPERATION CFO ON CFO.CFO_ID = IFG.CFO_ID "
              "INNER JOIN COMPANY COP ON COP.COP_ID = IFG.COP_ID "
              "WHERE IFG.FGA_ID = :FGA_ID AND (IFG.IFG_STATUS IS NULL OR IFG.IFG_STATUS = 'A') ORDER BY IFG.IFG_ID")))
    , cdsItemFiguraFiscal(NestedDataSet(sqqItemFiguraFiscal, QStringLiteral("cdsItemFiguraFiscal"), QStringLiteral("FGA_ID")))
{
    setObjectName(QStringLiteral("DmFiguraFiscal"));
    SkipUnchangedRecords(provider());
    ClientDataSet* rules = cdsItemFiguraFiscal;
    AddDetail({rules, QStringLiteral("IFG_ID"), QStringLiteral("IFG_ID"), kPlaceholderRule});
    // The format affects how amounts are shown, with two decimals; it does not round what the row
    // stores.
    for (const char* field : {"IFG_ALIQUOTA", "IFG_SITENTRY", "IFG_REDCOMM", "IFG_ICMSFONT", "IFG_REDUCTION", "IFG_TYPEVALUE",
                              "IFG_ISSQNPERC", "IFG_SERVISS", "IFG_DIFICMSFCPUFDST", "IFG_DIFICMSUFDEST", "IFG_ICMSINTEREST",
                              "IFG_ICMSPARTILHA"})
        rules->DeclareField(QString::fromLatin1(field))->setDisplayFormat(QStringLiteral(",0.00"));
    // The grid shows the finality's text while the field keeps its code, which saveRule validates
    // and converts to a number.
    rules->DeclareField(QStringLiteral("IFG_FINALITY"))->setOnGetText([](const DataField& f) {
        return FinalityGridText(f.asString());
    });
    // Only 'I' reads as INATIVO. A null status shows as ATIVO, in line with the query, which loads
    // such rules as usable.
    rules->DeclareField(QStringLiteral("IFG_STATUS"))->setOnGetText([](const DataField& f) {
        return f.asString().trimmed() == QLatin1String("I") ? QStringLiteral("INATIVO") : QStringLiteral("ATIVO");
    });
}

bool TDmFiguraFiscal::IsRuleEditing() const
{
    return IsRowEditing(*cdsItemFiguraFiscal);
}

// Insert state is what separates a new rule from an existing one. saveRule runs the CFOP agreement
// and duplicate checks for new rules only, because the fields they compare are fixed afterwards.
bool TDmFiguraFiscal::IsRuleNew() const
{
    return cdsItemFiguraFiscal->State() == DataSetState::Insert;
}

bool TDmFiguraFiscal::StartRuleInsert()
{
    ClientDataSet& r = *cdsItemFiguraFiscal;
    // Nothing may be written to the row before this succeeds; on false there is no new row, and
    // the defaults below would land on another rule.
    if (!StartRowInsert(r))
        return false;
    // The amounts start at zero rather than null, so the dialog opens with figures in them;
    // saveRule repeats this for any the user empties.
    for (const char* field : kZeroAmounts)
        r.FieldByName(QString::fromLatin1(field))->setAsMoney(Money());
    r.FieldByName(QStringLiteral("IFG_CREDITFISC"))->setAsString(QStringLiteral("N"));
    r.FieldByName(QStringLiteral("IFG_TYPEMARGIN"))->setAsString(QStringLiteral("P"));
    r.FieldByName(QStringLiteral("IFG_BASEREDUCTION"))->setAsString(QStringLiteral("N"));
    r.FieldByName(QStringLiteral("IFG_STATUS"))->setAsString(QStringLiteral("A"));
    r.FieldByName(QStringLiteral("IFG_ID"))->setAsInteger(kPlaceholderRule);
    return true;
}

bool TDmFiguraFiscal::StartRuleEdit()
{
    return StartRowEdit(*cdsItemFiguraFiscal);
}

// The row stays in the dataset with status 'I' instead of being removed. The duplicate check in
// saveRule skips such rows, so a rule with the same company, states, finality and CFOP can be
// added again in the same edit.
bool TDmFiguraFiscal::ExcludeRule()
{
    return MarkRowInactive(*cdsItemFiguraFiscal, QStringLiteral("IFG_STATUS"));
}

RegistrationResult TDmFiguraFiscal::CheckRuleCompany(const QString& typed)
{
    return CheckDetailLookup(*cdsItemFiguraFiscal, ruleCompanyLookup(), typed);
}

RegistrationResult TDmFiguraFiscal::CheckRuleCfop(const QString& typed)
{
    return CheckDetailLookup(*cdsItemFiguraFiscal, CfopLookup(), typed);
}

RegistrationSearchRequest TDmFiguraFiscal::RuleSearchRequest(const QString& field) const
{
    RegistrationSearchRequest q;
    // Any name other than COP_ID falls to the CFOP lookup, so the comparison below is needed: for
    // a field that neither lookup serves, the names differ and the request stays closed. Caption
    // and kind are filled in either case, so callers must look at open first.
    const RegistrationLookup l = field.compare(QLatin1String("COP_ID"), Qt::CaseInsensitive) == 0 ? ruleCompanyLookup()
                                                                                                   : CfopLookup();
    q.open = IsRuleEditing() && l.field.compare(field, Qt::CaseInsensitive) == 0;
    q.caption = l.search.caption;
    q.kind = l.search.kind;
    return q;
}

// Writes the code as given, without looking it up. A wrong company or CFOP is caught later, when
// saveRule checks both codes again.
void TDmFiguraFiscal::SetRuleCode(const QString& field, const QVariant& code)
{
    if (IsRuleEditing())
        cdsItemFiguraFiscal->FieldByName(field)->setValue(code);
}

bool TDmFiguraFiscal::RuleGivesCredit() const
{
    return ruleText("IFG_CREDITFISC") == kYes;
}

// Overwrites the CSOSN only when the table gives one. A result of 0 means that the operation and
// credit switch lead to no code, and the value already in the row then stays.
void TDmFiguraFiscal::DeriveCsosn()
{
    if (!IsRuleEditing())
        return;
    const int csosn = DerivedCsosn(ruleText("IFG_OPERATION"), RuleGivesCredit());
    if (csosn)
        cdsItemFiguraFiscal->FieldByName(QStringLiteral("IFG_CSOSN"))->setAsInteger(csosn);
}

// Trimming lets codes be compared exactly even when the column pads them with spaces, and makes a
// field of spaces only read as empty.
QString TDmFiguraFiscal::ruleText(const char* field) const
{
    return cdsItemFiguraFiscal->FieldByName(QString::fromLatin1(field))->asString().trimmed();
}

RegistrationResult TDmFiguraFiscal::refuse(const QString& field, const QString& message) const
{
    RegistrationResult r;
    r.kind = RegistrationResult::Refused;
    r.field = field;
    r.message = message;
    return r;
}

// The boundary for exceptions: errors of the database and of the dataset both become a Failed
// result here, so the dialog need not catch them. Refusals from saveRule pass through unchanged.
RegistrationResult TDmFiguraFiscal::SaveRule()
{
    if (!IsRuleEditing()) {
        RegistrationResult r;
        r.kind = RegistrationResult::Nothing;
        return r;
    }
    // Declared outside the try so that both handlers can fill it and share the logging and result
    // below.
    QString error;
    try {
        return saveRule();
    } catch (const DbError& e) {
        error = e.message();
    } catch (const DataSetError& e) {
        error = e.message();
    }
    WriteLog(QStringLiteral("Erro ao Gravar Intem da Figura Fiscal: ") + error);
    RegistrationResult r;
    r.kind = RegistrationResult::Failed;
    // The user gets a fixed sentence in message, while the technical words travel separately in
    // reason.
    r.message = QStringLiteral("Erro ao gravar o item da figura fiscal");
    r.reason = error;
    return r;
}

// Stops at the first refusal, and the row then stays in edit for the user to correct. Values
// derived before that point, such as the CSOSN or the printer's rate, remain in the row. The order
// matters: later steps rely on codes that earlier ones have validated.
RegistrationResult TDmFiguraFiscal::saveRule()
{
    RegistrationResult r;
    ClientDataSet& rule = *cdsItemFiguraFiscal;
    auto field = [&](const char* name) { return rule.FieldByName(QString::fromLatin1(name)); };
    // Null and spaces only are treated alike, so neither gets past a required field.
    auto blank = [&](const char* name) { return field(name)->isNull() || ruleText(name).isEmpty(); };

    // Called without typed text, this checks the code the row already holds, which also covers
    // codes set by SetRuleCode.
    r = CheckDetailLookup(rule, ruleCompanyLookup());
    if (!r.ok())
        return r;
    // An empty type fails this test too, so it needs no separate check.
    if (ruleText("IFG_TYPEFIGURE") != QLatin1String("F") && ruleText("IFG_TYPEFIGURE") != QLatin1String("D"))
        return refuse(QStringLiteral("IFG_TYPEFIGURE"), QStringLiteral("O Campo Tipo da Figura deve ser preenchido!"));
    const QStringList states = CityStates();
    if (blank("IFG_UFHOME"))
        return refuse(QStringLiteral("IFG_UFHOME"), QStringLiteral("O Campo UF Origem deve ser preenchido!"));
    if (!states.contains(ruleText("IFG_UFHOME").toUpper()))
        return refuse(QStringLiteral("IFG_UFHOME"), QStringLiteral("O campo UF Origem é inválido"));
    if (blank("IFG_DESTINATION"))
        return refuse(QStringLiteral("IFG_DESTINATION"), QStringLiteral("O Campo UF Destino deve ser preenchido!"));
    if (!states.contains(ruleText("IFG_DESTINATION").toUpper()))
        return refuse(QStringLiteral("IFG_DESTINATION"), QStringLiteral("O campo UF Destino é inválido"));
    r = CheckDetailLookup(rule, CfopLookup());
    if (!r.ok())
        return r;
    if (blank("IFG_OPERATION"))
        return refuse(QStringLiteral("IFG_OPERATION"), QStringLiteral("O Campo Operação deve ser preenchido!"));
    if (blank("IFG_FINALITY"))
        return refuse(QStringLiteral("IFG_FINALITY"), QStringLiteral("O Campo Finalidade deve ser preenchido!"));
    if (!IsRuleFinality(ruleText("IFG_FINALITY")))
        return refuse(QStringLiteral("IFG_FINALITY"), QStringLiteral("O campo Finalidade é inválido"));
    // The conversion is meaningful only after IsRuleFinality has accepted the text; toInt would
    // give 0 for text that is not a number.
    const int finality = ruleText("IFG_FINALITY").toInt();
    const QString cfop = ruleText("CFO_CODE");
    // Upper case is used for the comparisons only, so "sp" and "SP" count as the same state below;
    // the row keeps what was typed.
    const QString origin = ruleText("IFG_UFHOME").toUpper();
    const QString destination = ruleText("IFG_DESTINATION").toUpper();

    // A new rule's CFOP must say what the rule says: the direction of its finality and
    // whether the goods stay in the state, cross to another or leave the country.
    if (IsRuleNew()) {
        // A mismatch is refused only when both sides are known. If either the finality or the CFOP
        // gives no direction, the check passes, since there is nothing to contradict.
        const CfopDirection wanted = FinalityDirection(finality);
        if (wanted != CfopDirection::Unknown && CfopDirectionOf(cfop) != CfopDirection::Unknown
            && CfopDirectionOf(cfop) != wanted)
            return refuse(QStringLiteral("CFO_ID"), wanted == CfopDirection::Entry
                                                         ? QStringLiteral("O CFOP %1 é de saída e a finalidade é de entrada!").arg(cfop)
                                                         : QStringLiteral("O CFOP %1 é de entrada e a finalidade é de saída!").arg(cfop));
        // Works like the direction check: the states give the expected scope and the CFOP must not
        // state another. From SP to SP, for example, a CFOP for interstate operations is refused.
        const CfopScope scope = OperationScope(origin, destination);
        if (scope != CfopScope::Unknown && CfopScopeOf(cfop) != CfopScope::Unknown && CfopScopeOf(cfop) != scope)
            return refuse(QStringLiteral("CFO_ID"), scope == CfopScope::InState
                                                         ? QStringLiteral("O CFOP %1 não é de operação dentro do estado!").arg(cfop)
                                                     : scope == CfopScope::Interstate
                                                         ? QStringLiteral("O CFOP %1 não é de operação interestadual!").arg(cfop)
                                                         : QStringLiteral("O CFOP %1 não é de operação com o exterior!").arg(cfop));
    }

    // A CSOSN the user chose is kept; only an empty or zero one is derived. The derivation may
    // itself give 0, so the situation check has to come after it.
    if (blank("IFG_CSOSN") || field("IFG_CSOSN")->asInteger() == 0)
        field("IFG_CSOSN")->setAsInteger(DerivedCsosn(ruleText("IFG_OPERATION"), RuleGivesCredit()));
    const QString situations =
        CheckRuleSituations(ruleText("COP_REGFED"), ruleText("IFG_OPERATION"), field("IFG_CSOSN")->asInteger(), RuleGivesCredit());
    // The message belongs to one of two controls: with an ICMS situation in IFG_OPERATION the
    // focus goes to the CSOSN, otherwise to the operation itself.
    if (!situations.isEmpty())
        return refuse(IsIcmsSituation(ruleText("IFG_OPERATION")) ? QStringLiteral("IFG_CSOSN") : QStringLiteral("IFG_OPERATION"),
                      situations);

    // A fiscal-printer rule's rate is the one its printer code stands for.
    if (finality == kFinalityFiscalPrinter) {
        // An unknown printer code is refused, but an empty one is allowed and sets the rate to
        // null. The zero-filling loop further down then turns that null into 0, so it must run
        // after this step.
        const std::optional<Money> rate = EcfTaxRate(ruleText("IFG_TRIBECF"));
        if (!rate && !blank("IFG_TRIBECF"))
            return refuse(QStringLiteral("IFG_TRIBECF"), QStringLiteral("O campo Tributação ECF é inválido"));
        field("IFG_ALIQUOTA")->setValue(rate ? QVariant::fromValue(*rate) : QVariant());
    }
    if (finality == kFinalityService && field("IFG_SERVISS")->asMoney().isZero())
        return refuse(QStringLiteral("IFG_SERVISS"), QStringLiteral("O Campo ISS deve ser preenchido!"));
    // Rules marked 'I' are left out of the comparison, while those with a null status still count.
    if (IsRuleNew()
        && OtherRowMatches(rule, kIdentity, [](const DetailRowValue& at) { return at(QStringLiteral("IFG_STATUS")) != QLatin1String("I"); }))
        return refuse(QStringLiteral("IFG_DESTINATION"), QStringLiteral("Destino já existente para essa finalidade!"));
    // DIFAL rates are required only when the goods cross states: SP to RJ needs all three, SP to
    // SP none.
    if (finality == kFinalityFinalConsumer && origin != destination) {
        if (field("IFG_DIFICMSUFDEST")->asMoney().isZero())
            return refuse(QStringLiteral("IFG_DIFICMSUFDEST"), kDifalPage.arg(QStringLiteral("% Icms UF Dest")));
        if (field("IFG_ICMSINTEREST")->asMoney().isZero())
            return refuse(QStringLiteral("IFG_ICMSINTEREST"), kDifalPage.arg(QStringLiteral("% Icms Interestadual")));
        if (field("IFG_ICMSPARTILHA")->asMoney().isZero())
            return refuse(QStringLiteral("IFG_ICMSPARTILHA"), kDifalPage.arg(QStringLiteral("% Icms Partilha")));
    }
    for (const char* name : kZeroAmounts)
        if (field(name)->isNull())
            field(name)->setAsMoney(Money());
    // Fields outside kZeroAmounts, such as IFG_ISSQNPERC, may still be null here and are skipped.
    // A rate taken from the printer code is checked as well, because it was set above.
    for (const auto& [name, caption] : kPercentages)
        if (!field(name)->isNull() && !IsPercentage(field(name)->asMoney()))
            return refuse(QString::fromLatin1(name),
                          QStringLiteral("O campo %1 deve estar entre 0 e 100!").arg(QString::fromUtf8(caption)));
    // These two have no upper limit, so an MVA of 140 passes. Both are in kZeroAmounts, so neither
    // is null by now.
    for (const auto& [name, caption] : {std::pair{"IFG_TYPEVALUE", "MVA"}, std::pair{"IFG_ICMSFONT", "Icms Fonte"}})
        if (field(name)->asMoney().isNegative())
            return refuse(QString::fromLatin1(name), QStringLiteral("O campo %1 não pode ser negativo!").arg(QString::fromLatin1(caption)));

    // The date comes from the server as text. If it does not parse as dd/MM/yyyy, SYSDATE keeps
    // its value and the rule is still posted.
    const QDate today = QDate::fromString(DateTimeServer(connection(), QStringLiteral("D")), QStringLiteral("dd/MM/yyyy"));
    if (today.isValid())
        field("SYSDATE")->setAsDate(today);
    rule.Post();
    return RegistrationResult();
}

void TDmFiguraFiscal::CancelRule()
{
    CancelRow(*cdsItemFiguraFiscal);
}
