// Fiscal figures without a window: the checks of a rule as a table of cases, the codes
// a rule's save derives, duplicates against the rules as they stand in the edit, the
// figure's life (keys, exclusion, cancel, delete), the rule the documents pick, and
// the copy of a company's rules to another one.
#include "registrations/FiscalRules.h"
#include "registrations/TDmFiguraFiscal.h"
#include "registrations/tests/FiscalFixture.h"

#include "core/lookups/BusinessLookups.h"
#include "core/sql/SqlConnections.h"
#include "platform/dataset/ClientDataSet.h"

#include <optional>

namespace {

using R = RegistrationResult;
using Values = QList<QPair<const char*, QVariant>>;

// Empties a field that kValidRule has already filled.
const QVariant kNull;

// A sale inside São Paulo by the Simples shop, CFOP 5102, CST 00, 18 %.
const Values kValidRule{{"COP_ID", 1},          {"IFG_TYPEFIGURE", "D"}, {"IFG_UFHOME", "SP"},     {"IFG_DESTINATION", "SP"},
                        {"CFO_ID", 1},          {"IFG_OPERATION", "00"}, {"IFG_FINALITY", "2"},    {"IFG_ALIQUOTA", "18"}};

// Helpers for two ways of making rules: addRule goes through the module with its checks and
// derived values, while insertRule writes straight to the table, which also allows states the
// module would not produce.
class FiscalFigures : public FiscalFixture
{
protected:
    // A new figure being inserted, with its description.
    void newFigure(TDmFiguraFiscal& m)
    {
        m.StartInsert();
        m.SetValue("FGA_DESCRIPTION", "TRIBUTADO");
    }
    // Adds a rule through the dialog's steps; a refused one is cancelled.
    static R addRule(TDmFiguraFiscal& m, const Values& values)
    {
        // A rule can only be added while the figure is being edited; when the insert does not
        // start, Nothing is returned and no field is touched.
        if (!m.StartRuleInsert())
            return R{R::Nothing, {}, {}, {}};
        // Values are set in list order, so those appended to kValidRule replace the earlier ones:
        // adding {"CFO_ID", 5} overrides the CFOP with key 1.
        for (const auto& [field, v] : values)
            m.cdsItemFiguraFiscal->FieldByName(QString::fromLatin1(field))->setValue(v);
        const R r = m.SaveRule();
        // A refused rule stays in edit, so it is cancelled to let the next addRule start. Tests
        // that look at the open rule after a refusal call SaveRule themselves.
        if (!r.ok())
            m.CancelRule();
        return r;
    }
    // Returns "-" for NULL, so that an empty field and an empty text give different results, and
    // trims the padding of fixed-length columns.
    static QString ruleValue(TDmFiguraFiscal& m, const char* field)
    {
        const DataField* f = m.cdsItemFiguraFiscal->FieldByName(QString::fromLatin1(field));
        if (f->isNull())
            return QStringLiteral("-");
        return f->asString().trimmed();
    }
    // Writes a rule of type 'D' with CST 00 directly, with a key chosen by the test. Status may be
    // NULL or 'I', and no duplicate check stands in the way. The rate must be text that
    // Money::parse accepts, since the result is used without a test.
    void insertRule(int id, int figure, int company, const char* origin, const char* destination, const char* finality, int cfo,
                    const QVariant& status = QStringLiteral("A"), const char* rate = "18")
    {
        exec("INSERT INTO ITEMFIGUREAUDITING (IFG_ID, FGA_ID, COP_ID, IFG_TYPEFIGURE, IFG_UFHOME, IFG_DESTINATION, IFG_FINALITY, "
             "CFO_ID, IFG_OPERATION, IFG_STATUS, IFG_ALIQUOTA) VALUES (:ID, :FGA, :COP, 'D', :H, :D, :F, :CFO, '00', :S, :R)",
             {{"ID", id}, {"FGA", figure}, {"COP", company}, {"H", QString::fromLatin1(origin)},
              {"D", QString::fromLatin1(destination)}, {"F", QString::fromLatin1(finality)}, {"CFO", cfo},
              {"S", status}, {"R", QVariant::fromValue(*Money::parse(QString::fromLatin1(rate)))}});
    }
};

// One rule as typed, given as changes over kValidRule, and the answer expected from SaveRule.
struct RuleCheckCase {
    const char* name;
    Values change;
    const char* message; // empty: the rule is posted
    const char* field;
};

// CFO_ID is a key, not the code: 1 is 5102, 2 is 6102 and 3 is 1102. The CFOP must fit both the
// direction and the states, so 5102 from SP to RJ is refused and 6102 is accepted. The CSOSN is
// tested for company 1 and not for company 2. Each DIFAL row fills one more rate and meets the
// message for the next missing one. Rates must lie within 0 and 100, while a margin need only not
// be negative: 140 is saved.
const RuleCheckCase kRuleChecks[] = {
    {"company_empty", {{"COP_ID", kNull}}, "O Campo Empresa deve ser preenchido!", "COP_ID"},
    {"company_unknown", {{"COP_ID", 9}}, "O campo Empresa é inválido", "COP_ID"},
    {"type_empty", {{"IFG_TYPEFIGURE", kNull}}, "O Campo Tipo da Figura deve ser preenchido!", "IFG_TYPEFIGURE"},
    {"origin_empty", {{"IFG_UFHOME", kNull}}, "O Campo UF Origem deve ser preenchido!", "IFG_UFHOME"},
    {"origin_unknown", {{"IFG_UFHOME", "XX"}}, "O campo UF Origem é inválido", "IFG_UFHOME"},
    {"destination_empty", {{"IFG_DESTINATION", " "}}, "O Campo UF Destino deve ser preenchido!", "IFG_DESTINATION"},
    {"destination_unknown", {{"IFG_DESTINATION", "ZZ"}}, "O campo UF Destino é inválido", "IFG_DESTINATION"},
    {"cfop_empty", {{"CFO_ID", kNull}}, "O Campo CFOP deve ser preenchido!", "CFO_ID"},
    {"cfop_unknown", {{"CFO_ID", 404}}, "O campo CFOP é inválido", "CFO_ID"},
    {"cst_empty", {{"IFG_OPERATION", kNull}}, "O Campo Operação deve ser preenchido!", "IFG_OPERATION"},
    {"cst_unknown", {{"IFG_OPERATION", "15"}}, "O campo Operação é inválido", "IFG_OPERATION"},
    {"finality_empty", {{"IFG_FINALITY", kNull}}, "O Campo Finalidade deve ser preenchido!", "IFG_FINALITY"},
    {"finality_unknown", {{"IFG_FINALITY", "20"}}, "O campo Finalidade é inválido", "IFG_FINALITY"},
    {"purchase_with_an_exit_cfop", {{"IFG_FINALITY", "1"}}, "O CFOP 5102 é de saída e a finalidade é de entrada!", "CFO_ID"},
    {"sale_with_an_entry_cfop", {{"CFO_ID", 3}}, "O CFOP 1102 é de entrada e a finalidade é de saída!", "CFO_ID"},
    {"interstate_sale_with_an_in_state_cfop", {{"IFG_DESTINATION", "RJ"}}, "O CFOP 5102 não é de operação interestadual!",
     "CFO_ID"},
    {"in_state_sale_with_an_interstate_cfop", {{"CFO_ID", 2}}, "O CFOP 6102 não é de operação dentro do estado!", "CFO_ID"},
    {"export_with_an_interstate_cfop", {{"IFG_DESTINATION", "EX"}, {"CFO_ID", 2}}, "O CFOP 6102 não é de operação com o exterior!",
     "CFO_ID"},
    {"interstate_sale_saved", {{"IFG_DESTINATION", "RJ"}, {"CFO_ID", 2}}, "", ""},
    {"transfer_goes_either_way", {{"IFG_FINALITY", "7"}, {"CFO_ID", 3}}, "", ""},
    {"simples_shop_csosn_of_the_credit", {{"IFG_CSOSN", 101}}, "O Csosn 101 não é permitido sem crédito fiscal", "IFG_CSOSN"},
    {"simples_shop_csosn_without_credit", {{"IFG_CREDITFISC", "S"}, {"IFG_CSOSN", 203}},
     "O Csosn 203 não é permitido com crédito fiscal", "IFG_CSOSN"},
    {"normal_regime_shop_csosn_not_checked", {{"COP_ID", 2}, {"IFG_UFHOME", "PR"}, {"IFG_DESTINATION", "PR"}, {"IFG_CSOSN", 101}},
     "", ""},
    {"fiscal_printer_code_unknown", {{"IFG_FINALITY", "17"}, {"IFG_TRIBECF", "21"}}, "O campo Tributação ECF é inválido",
     "IFG_TRIBECF"},
    {"service_without_iss", {{"IFG_FINALITY", "16"}, {"CFO_ID", 7}}, "O Campo ISS deve ser preenchido!", "IFG_SERVISS"},
    {"service_with_iss", {{"IFG_FINALITY", "16"}, {"CFO_ID", 7}, {"IFG_SERVISS", "14,01"}}, "", ""},
    {"final_consumer_elsewhere_without_destination_rate",
     {{"IFG_FINALITY", "14"}, {"IFG_DESTINATION", "RJ"}, {"CFO_ID", 2}},
     "O campo DIFAL[ % Icms UF Dest ] deve ser preenchido! ", "IFG_DIFICMSUFDEST"},
    {"final_consumer_elsewhere_without_interstate_rate",
     {{"IFG_FINALITY", "14"}, {"IFG_DESTINATION", "RJ"}, {"CFO_ID", 2}, {"IFG_DIFICMSUFDEST", "20"}},
     "O campo DIFAL[ % Icms Interestadual ] deve ser preenchido! ", "IFG_ICMSINTEREST"},
    {"final_consumer_elsewhere_without_sharing",
     {{"IFG_FINALITY", "14"}, {"IFG_DESTINATION", "RJ"}, {"CFO_ID", 2}, {"IFG_DIFICMSUFDEST", "20"}, {"IFG_ICMSINTEREST", "12"}},
     "O campo DIFAL[ % Icms Partilha ] deve ser preenchido! ", "IFG_ICMSPARTILHA"},
    {"final_consumer_elsewhere_with_difal",
     {{"IFG_FINALITY", "14"}, {"IFG_DESTINATION", "RJ"}, {"CFO_ID", 2}, {"IFG_DIFICMSUFDEST", "20"}, {"IFG_ICMSINTEREST", "12"},
      {"IFG_ICMSPARTILHA", "100"}},
     "", ""},
    {"final_consumer_at_home_needs_no_difal", {{"IFG_FINALITY", "14"}}, "", ""},
    {"rate_above_100", {{"IFG_ALIQUOTA", "100,01"}}, "O campo Aliquota deve estar entre 0 e 100!", "IFG_ALIQUOTA"},
    {"reduction_negative", {{"IFG_REDUCTION", "-10"}}, "O campo Redução deve estar entre 0 e 100!", "IFG_REDUCTION"},
    {"destination_fcp_above_100", {{"IFG_DIFICMSFCPUFDST", "150"}}, "O campo % Icms FCP UF Dest deve estar entre 0 e 100!",
     "IFG_DIFICMSFCPUFDST"},
    {"margin_negative", {{"IFG_TYPEVALUE", "-1"}}, "O campo MVA não pode ser negativo!", "IFG_TYPEVALUE"},
    {"margin_above_100_saved", {{"IFG_TYPEVALUE", "140"}}, "", ""},
};

// Adds the table row to the fixture; the single tests keep using FiscalFigures, which has no
// parameter.
class RuleChecks : public FiscalFigures, public ::testing::WithParamInterface<RuleCheckCase>
{
};

TEST_P(RuleChecks, WarnInTheirOrderOrPost)
{
    const RuleCheckCase& c = GetParam();
    TDmFiguraFiscal m(SqlConection());
    newFigure(m);
    ASSERT_TRUE(m.StartRuleInsert());
    // The changes come after the valid values, so they are what SaveRule sees. The rule is saved
    // directly, not through addRule, because addRule would cancel a refused rule and hide that it
    // stays open.
    for (const auto& [field, v] : kValidRule + c.change)
        m.cdsItemFiguraFiscal->FieldByName(QString::fromLatin1(field))->setValue(v);
    const R r = m.SaveRule();
    if (*c.message == 0) {
        ASSERT_EQ(r.kind, R::Done) << r.text().toStdString();
        EXPECT_FALSE(m.IsRuleEditing());
        // Saving a rule only posts it to the figure's dataset; the figure itself is not saved in
        // this test.
        EXPECT_EQ(m.cdsItemFiguraFiscal->RecordCount(), 1);
        return;
    }
    EXPECT_EQ(r.kind, R::Refused);
    EXPECT_EQ(r.message, QString::fromUtf8(c.message));
    EXPECT_EQ(r.field, QString::fromLatin1(c.field));
    EXPECT_TRUE(m.IsRuleEditing()) << "the dialog stays open with what was typed";
}

// Each row's name ends the name of its test, so it has to be unique within the table.
INSTANTIATE_TEST_SUITE_P(FiscalFigures, RuleChecks, ::testing::ValuesIn(kRuleChecks),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FiscalFigures, RuleDerivesItsSimplesCodeAndItsPrinterRate)
{
    // Each case lists the changes over kValidRule, the CSOSN the save must derive and the rate it
    // must leave. The credit mark picks the code within a CST: 20 gives 103 without credit and 101
    // with it, while 60 gives 500 even with it. A CSOSN typed by the user is kept. For finality 17
    // the printer code replaces the typed 18 %: "8,4" gives 8.40, and both "FF" and no code at all
    // give 0.00.
    const struct {
        const char* name;
        Values typed;
        const char* csosn;
        const char* rate;
    } cases[] = {
        {"cst_20_without_credit", {{"IFG_OPERATION", "20"}}, "103", "18.00"},
        {"cst_20_with_credit", {{"IFG_OPERATION", "20"}, {"IFG_CREDITFISC", "S"}}, "101", "18.00"},
        {"cst_30_without_credit", {{"IFG_OPERATION", "30"}}, "203", "18.00"},
        {"cst_60", {{"IFG_OPERATION", "60"}, {"IFG_CREDITFISC", "S"}}, "500", "18.00"},
        {"chosen_csosn_kept", {{"IFG_OPERATION", "00"}, {"IFG_CSOSN", 900}}, "900", "18.00"},
        {"printer_code_18", {{"IFG_FINALITY", "17"}, {"IFG_TRIBECF", "18"}}, "103", "18.00"},
        {"printer_code_8_4", {{"IFG_FINALITY", "17"}, {"IFG_TRIBECF", "8,4"}}, "103", "8.40"},
        {"printer_code_ff", {{"IFG_FINALITY", "17"}, {"IFG_TRIBECF", "FF"}}, "103", "0.00"},
        {"printer_without_code", {{"IFG_FINALITY", "17"}}, "103", "0.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new module for each case keeps the rules apart; in one figure, cases that share
        // company, states, finality and CFOP would be refused as duplicates.
        TDmFiguraFiscal m(SqlConection());
        newFigure(m);
        const R r = addRule(m, kValidRule + c.typed);
        ASSERT_EQ(r.kind, R::Done) << r.text().toStdString();
        EXPECT_EQ(ruleValue(m, "IFG_CSOSN"), QString::fromLatin1(c.csosn));
        // Compared as text with two decimals, so 8,4 must come out as 8.40.
        EXPECT_EQ(m.cdsItemFiguraFiscal->FieldByName("IFG_ALIQUOTA")->asMoney().toPlain(2), QString::fromLatin1(c.rate));
        // None of the cases types these fields, so the amounts must read as zero after the save.
        for (const char* zero : {"IFG_SITENTRY", "IFG_ICMSFONT", "IFG_REDUCTION", "IFG_REDCOMM", "IFG_TYPEVALUE"})
            EXPECT_EQ(m.cdsItemFiguraFiscal->FieldByName(QString::fromLatin1(zero))->asMoney(), Money()) << zero;
    }
    // Choosing the CST (or the credit) fills the CSOSN at once, for the dialog to show.
    TDmFiguraFiscal m(SqlConection());
    newFigure(m);
    ASSERT_TRUE(m.StartRuleInsert());
    m.cdsItemFiguraFiscal->FieldByName("IFG_OPERATION")->setValue("10");
    m.DeriveCsosn();
    EXPECT_EQ(ruleValue(m, "IFG_CSOSN"), "202");
    // A code that was derived is derived again when its source changes: CST 10 gives 202, and
    // turning the credit on makes it 201. Only DeriveCsosn runs here, so the result does not
    // depend on SaveRule.
    m.cdsItemFiguraFiscal->FieldByName("IFG_CREDITFISC")->setValue("S");
    m.DeriveCsosn();
    EXPECT_EQ(ruleValue(m, "IFG_CSOSN"), "201");
}

TEST_F(FiscalFigures, ARuleWhoseSaveFailsSaysSoInTheLogAndInItsAnswer)
{
    TDmFiguraFiscal m(SqlConection());
    newFigure(m);
    ASSERT_TRUE(m.StartRuleInsert());
    for (const auto& [field, v] : kValidRule)
        m.cdsItemFiguraFiscal->FieldByName(QString::fromLatin1(field))->setValue(v);
    // The connection is closed after the fields are filled, so it is SaveRule, and not the
    // preparation, that runs into the failure.
    SqlConection().close();
    const R r = m.SaveRule();
    EXPECT_EQ(r.kind, R::Failed);
    EXPECT_EQ(r.message, "Erro ao gravar o item da figura fiscal");
    EXPECT_FALSE(r.reason.isEmpty());
    EXPECT_TRUE(m.IsRuleEditing()) << "the rule waits for another try or a cancel";
    bool logged = false;
    // Only the start of the line is compared, because the database's own text follows it.
    for (const QString& line : logLines())
        logged = logged || line.startsWith("Erro ao Gravar Intem da Figura Fiscal: ");
    EXPECT_TRUE(logged);
}

TEST_F(FiscalFigures, DuplicateRulesAreRefusedAgainstTheFigureAsItStandsNow)
{
    exec("INSERT INTO FIGUREAUDITING (FGA_ID, FGA_DESCRIPTION, FGA_STATUS) VALUES (3, 'TRIBUTADO', 'A')");
    // The same company, states, finality and CFOP as kValidRule, so adding kValidRule to the
    // loaded figure must be refused.
    insertRule(1, 3, 1, "SP", "SP", "2", 1);
    TDmFiguraFiscal m(SqlConection());
    ASSERT_EQ(m.Load(3).kind, R::Done);
    ASSERT_TRUE(m.StartEdit());
    const QString duplicate = QStringLiteral("Destino já existente para essa finalidade!");

    // The duplicate test looks at the rules in the dataset, not only at the stored ones: the rule
    // with CFOP 5 is refused the second time although neither was saved. A different CFOP, company
    // with its states, or finality makes a different rule.
    const R stored = addRule(m, kValidRule);
    EXPECT_EQ(stored.message, duplicate) << "a rule of the figure as loaded";
    EXPECT_EQ(stored.field, "IFG_DESTINATION");
    EXPECT_EQ(addRule(m, kValidRule + Values{{"CFO_ID", 5}}).kind, R::Done) << "another CFOP is another rule";
    EXPECT_EQ(addRule(m, kValidRule + Values{{"CFO_ID", 5}}).message, duplicate) << "a rule added earlier in this edit";
    EXPECT_EQ(addRule(m, kValidRule + Values{{"COP_ID", 2}, {"IFG_UFHOME", "PR"}, {"IFG_DESTINATION", "PR"}}).kind, R::Done);
    EXPECT_EQ(addRule(m, kValidRule + Values{{"IFG_FINALITY", "14"}}).kind, R::Done);

    // The rule excluded in this edit no longer stands in the way; a changed rule is
    // no duplicate of itself.
    ASSERT_TRUE(m.cdsItemFiguraFiscal->Locate("IFG_ID", 1));
    // Excluding marks the rule as inactive and leaves it in the dataset; the duplicate test passes
    // over it, so the same rule can be added again.
    ASSERT_TRUE(m.ExcludeRule());
    EXPECT_EQ(addRule(m, kValidRule).kind, R::Done);
    // Changing only the rate leaves the rule with the same company, states, finality and CFOP as
    // itself, and that must not count as a duplicate.
    ASSERT_TRUE(m.cdsItemFiguraFiscal->Locate("IFG_FINALITY", "14"));
    ASSERT_TRUE(m.StartRuleEdit());
    m.cdsItemFiguraFiscal->FieldByName("IFG_ALIQUOTA")->setValue("12");
    EXPECT_EQ(m.SaveRule().kind, R::Done);

    ASSERT_EQ(m.Save().kind, R::Done);
    // Four active rules remain: the one with CFOP 5, the one of company 2, the one with finality
    // 14 and the one added again after the exclusion. The excluded rule is the single inactive
    // row.
    EXPECT_EQ(count("ITEMFIGUREAUDITING", "FGA_ID = 3 AND IFG_STATUS = 'A'"), 4);
    EXPECT_EQ(count("ITEMFIGUREAUDITING", "FGA_ID = 3 AND IFG_STATUS = 'I'"), 1);
}

TEST_F(FiscalFigures, FigureSavesItsRulesWithKeysLoadsThemAndPricesByThem)
{
    TDmFiguraFiscal m(SqlConection());
    // Nothing is being edited yet, so the save answers Nothing and not Done or Refused.
    EXPECT_EQ(m.Save().kind, R::Nothing);
    m.StartInsert();
    // Until the save, a new figure's key reads 99999; the real key, 11, is drawn only when the
    // figure is written.
    EXPECT_EQ(m.Field("FGA_ID")->asInteger(), 99999);
    EXPECT_EQ(m.Save().message, "O Campo Descrição da Figura deve ser preenchido!");
    m.SetValue("FGA_DESCRIPTION", "TRIBUTADO");
    ASSERT_EQ(addRule(m, kValidRule).kind, R::Done);
    EXPECT_EQ(ruleValue(m, "IFG_ID"), "99999") << "the rule's key waits for the figure's save";
    // A purchase needs an entry CFOP, hence key 3 (1102). Its rate of 12 differs from the sale's
    // 18, so the lookups below can tell the two rules apart.
    ASSERT_EQ(addRule(m, kValidRule + Values{{"IFG_FINALITY", "1"}, {"CFO_ID", 3}, {"IFG_ALIQUOTA", "12"}}).kind, R::Done);
    ASSERT_EQ(m.Save().kind, R::Done);
    EXPECT_EQ(m.Field("FGA_ID")->asInteger(), 11);
    const DbResult rules = db.query("SELECT IFG_ID, FGA_ID, IFG_STATUS, IFG_CREDITFISC, IFG_TYPEMARGIN, IFG_BASEREDUCTION, "
                                    "IIF(SYSDATE = CURRENT_DATE, 1, 0) FROM ITEMFIGUREAUDITING ORDER BY IFG_ID");
    ASSERT_EQ(rules.rowCount(), 2);
    // The figure's save gives the rules the keys 11 and 12 in the order they were added, and
    // replaces 99999 with 11 in their reference to the figure.
    for (int r = 0; r < 2; ++r) {
        EXPECT_EQ(rules.value(r, 0).toInt(), 11 + r);
        EXPECT_EQ(rules.value(r, 1).toInt(), 11);
        // Four one-letter columns joined into one text: status A, credit N, margin type P and base
        // reduction N. None of them was typed.
        EXPECT_EQ(rules.value(r, 2).toString() + rules.value(r, 3).toString() + rules.value(r, 4).toString()
                      + rules.value(r, 5).toString(),
                  "ANPN");
        EXPECT_EQ(rules.value(r, 6).toInt(), 1) << "the rule's date";
    }
    EXPECT_EQ(value("SELECT IIF(SYSDATE = CURRENT_DATE, 1, 0) FROM FIGUREAUDITING WHERE FGA_ID = 11").toInt(), 1);
    // The rate follows the finality: 2, the sale, gives 18 and 1, the purchase, gives 12.
    EXPECT_EQ(GetIcmsRate(db, 11, 2, "SP"), Money::fromInt(18));
    EXPECT_EQ(GetIcmsRate(db, 11, 1, "SP"), Money::fromInt(12));

    // Excluded, the sale rule no longer loads and no longer prices.
    ASSERT_EQ(m.Load(11).kind, R::Done);
    ASSERT_EQ(m.cdsItemFiguraFiscal->RecordCount(), 2);
    EXPECT_EQ(m.cdsItemFiguraFiscal->FieldByName("IFG_FINALITY")->displayText(), "VENDA");
    EXPECT_FALSE(m.ExcludeRule()) << "only while the figure is edited";
    ASSERT_TRUE(m.StartEdit());
    ASSERT_TRUE(m.cdsItemFiguraFiscal->Locate("IFG_FINALITY", "2"));
    ASSERT_TRUE(m.ExcludeRule());
    // The excluded rule is still in the dataset, shown as inactive, until the figure is saved and
    // loaded again.
    EXPECT_EQ(m.cdsItemFiguraFiscal->FieldByName("IFG_STATUS")->displayText(), "INATIVO");
    ASSERT_EQ(m.Save().kind, R::Done);
    // With no active sale rule left, the lookup answers zero and not an error.
    EXPECT_EQ(GetIcmsRate(db, 11, 2, "SP"), Money());
    ASSERT_EQ(m.Load(11).kind, R::Done);
    EXPECT_EQ(m.cdsItemFiguraFiscal->RecordCount(), 1);

    // A cancelled edit drops the rules it added.
    ASSERT_TRUE(m.StartEdit());
    ASSERT_EQ(addRule(m, kValidRule + Values{{"IFG_FINALITY", "13"}}).kind, R::Done);
    m.Cancel();
    // The two rows are the excluded sale rule, which keeps its row, and the purchase rule; the one
    // added in the cancelled edit never reached the table.
    EXPECT_EQ(count("ITEMFIGUREAUDITING"), 2);
}

TEST_F(FiscalFigures, DeletingAFigureDeletesItsRulesUnlessAProductCarriesIt)
{
    exec("INSERT INTO FIGUREAUDITING (FGA_ID, FGA_DESCRIPTION, FGA_STATUS) VALUES (3, 'ISENTO', 'A')");
    exec("INSERT INTO FIGUREAUDITING (FGA_ID, FGA_DESCRIPTION, FGA_STATUS) VALUES (4, 'USADO', 'A')");
    exec("INSERT INTO FIGUREAUDITING (FGA_ID, FGA_DESCRIPTION, FGA_STATUS) VALUES (999999, 'RESERVADO', 'A')");
    insertRule(1, 3, 1, "SP", "SP", "2", 1);
    insertRule(2, 3, 1, "SP", "RJ", "2", 2);
    insertRule(3, 4, 1, "SP", "SP", "2", 1);
    exec("INSERT INTO SESSIONPRODUCT (SSP_ID, SSP_DESCRIPTION) VALUES (1, 'MERCEARIA')");
    exec("INSERT INTO GROUPPRODUCT (GRP_ID, GRP_DESCRIPTION, SSP_ID) VALUES (1, 'GRAOS', 1)");
    // Product 1 refers to figure 4, which is what blocks that figure's deletion. Its group and the
    // group's section are inserted first because each row refers to the one before.
    exec("INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRD_DESCRIPTION, PRD_STATUS, FGA_ID) VALUES (1, 1, 'ARROZ', 'A', 4)");
    TDmFiguraFiscal m(SqlConection());
    // Figure 999999 is active, so its reserved key alone keeps it from loading.
    EXPECT_EQ(m.Load(999999).kind, R::NotFound);
    ASSERT_EQ(m.Load(3).kind, R::Done);
    ASSERT_EQ(m.Delete().kind, R::Done);
    // Unlike the exclusion of a rule, deleting a figure removes its row and the rows of its rules.
    EXPECT_EQ(count("FIGUREAUDITING", "FGA_ID = 3"), 0);
    EXPECT_EQ(count("ITEMFIGUREAUDITING", "FGA_ID = 3"), 0);
    ASSERT_EQ(m.Load(4).kind, R::Done);
    const R refused = m.Delete();
    EXPECT_EQ(refused.message, "Esse registro não pode ser excluido!");
    EXPECT_EQ(count("ITEMFIGUREAUDITING", "FGA_ID = 4"), 1) << "nothing of it went";
}

TEST_F(FiscalFigures, DocumentsPickTheOldestUsableRuleOfTheirCompanyStatesAndFinality)
{
    exec("INSERT INTO FIGUREAUDITING (FGA_ID, FGA_DESCRIPTION, FGA_STATUS) VALUES (3, 'TRIBUTADO', 'A')");
    // Rules 21 and 28 differ only in their CFOP, which lets the operation type choose between
    // them. Rule 20, inserted last with the lowest key, is inactive and must not win over 21. Rule
    // 24 is inactive, but rule 25, whose status is NULL, counts as usable.
    insertRule(21, 3, 1, "SP", "SP", "2", 1);
    insertRule(22, 3, 1, "SP", "RJ", "2", 2, QStringLiteral("A"), "12");
    insertRule(23, 3, 2, "PR", "PR", "2", 1, QStringLiteral("A"), "19");
    insertRule(24, 3, 1, "SP", "SP", "14", 1, QStringLiteral("I"));
    insertRule(25, 3, 1, "SP", "SP", "14", 5, kNull, "0");
    insertRule(26, 3, 1, "SP", "SP", "17", 5);
    insertRule(27, 3, 1, "RJ", "SP", "1", 4, QStringLiteral("A"), "12");
    insertRule(28, 3, 1, "SP", "SP", "2", 5);
    insertRule(20, 3, 1, "SP", "SP", "2", 1, QStringLiteral("I"));
    exec("INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, COP_ID) VALUES (30, 'VENDA ST', 'A', 1)");
    exec("INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, COP_ID) VALUES (31, 'VENDA', 'A', 1)");
    // Operation type 30 allows CFOP 5 alone. Type 31 has CFOP 1 excluded with 'I' and CFOP 2 with
    // no status, which counts as allowed.
    exec("INSERT INTO ITEMTYPEOPERATION (TPT_ID, CFO_ID, ITP_STATUS) VALUES (30, 5, 'A')");
    exec("INSERT INTO ITEMTYPEOPERATION (TPT_ID, CFO_ID, ITP_STATUS) VALUES (31, 1, 'I')");
    exec("INSERT INTO ITEMTYPEOPERATION (TPT_ID, CFO_ID, ITP_STATUS) VALUES (31, 2, NULL)");

    // The criteria give the figure, company, origin, destination, wanted finalities, finalities to
    // leave out and operation type. Company 0 means any company, and operation type 0 applies no
    // CFOP filter. With type 30, the sale at home moves from rule 21 to 28, as 21 has CFOP 1. With
    // type 31 it finds nothing: CFOP 1 is excluded and CFOP 5 is not listed.
    const struct {
        const char* name;
        FiscalRuleCriteria criteria;
        int rule; // 0: none applies
    } cases[] = {
        {"sale_at_home_oldest_active_rule", {3, 1, "SP", "SP", {2}, {}, 0}, 21},
        {"sale_to_another_state", {3, 1, "SP", "RJ", {2}, {}, 0}, 22},
        {"sale_of_the_other_company", {3, 2, "PR", "PR", {2}, {}, 0}, 23},
        {"no_rule_of_this_company_for_those_states", {3, 1, "PR", "PR", {2}, {}, 0}, 0},
        {"any_company", {3, 0, "PR", "PR", {2}, {}, 0}, 23},
        {"cfop_the_operation_type_allows", {3, 1, "SP", "SP", {2}, {}, 30}, 28},
        {"cfop_excluded_from_the_operation_type", {3, 1, "SP", "SP", {2}, {}, 31}, 0},
        {"cfop_allowed_without_a_status", {3, 1, "SP", "RJ", {2}, {}, 31}, 22},
        {"final_consumer_past_the_inactive_rule", {3, 1, "SP", "SP", {14}, {}, 0}, 25},
        {"other_customers_leave_out_their_finalities", {3, 1, "SP", "SP", {}, {14, 17, 19}, 0}, 21},
        {"fiscal_printer", {3, 1, "SP", "SP", {17}, {}, 0}, 26},
        {"purchase_from_another_state", {3, 1, "RJ", "SP", {1, 15}, {}, 0}, 27},
        {"no_purchase_at_home", {3, 1, "SP", "SP", {1, 15}, {}, 0}, 0},
        {"another_figure", {4, 1, "SP", "SP", {2}, {}, 0}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<FiscalRule> rule = FindFiscalRule(db, c.criteria);
        // No rule found is compared as 0, a key that none of the inserted rules has.
        EXPECT_EQ(rule ? rule->id : 0, c.rule);
    }
    // Lower-case states must find rule 22 as well. The result carries the CFOP's code, 6102, and
    // not its key, 2.
    const std::optional<FiscalRule> interstate = FindFiscalRule(db, {3, 1, "sp", "rj", {2}, {}, 0});
    ASSERT_TRUE(interstate);
    EXPECT_EQ(interstate->cfopCode, "6102");
    EXPECT_EQ(interstate->cst, "00");
    EXPECT_EQ(interstate->icmsRate, Money::fromInt(12));
}

TEST_F(FiscalFigures, CopyingACompanysRulesCopiesEachOnceAndAFailureSaysSo)
{
    exec("INSERT INTO FIGUREAUDITING (FGA_ID, FGA_DESCRIPTION, FGA_STATUS) VALUES (3, 'TRIBUTADO', 'A')");
    insertRule(1, 3, 1, "SP", "SP", "2", 1);
    insertRule(2, 3, 1, "SP", "RJ", "2", 2);
    insertRule(3, 3, 1, "SP", "SP", "14", 1, QStringLiteral("I"));
    // Company 2 already has the counterpart of rule 1, with the same states, finality and CFOP, so
    // that rule must not be copied again.
    insertRule(4, 3, 2, "SP", "SP", "2", 1);
    QString error;
    // Of the three rules of company 1, rule 1 already exists in company 2 and rule 3 is inactive,
    // so only rule 2 is copied. The second run then finds nothing left and answers 0.
    EXPECT_EQ(CloneFiscalFigure(db, 1, 2, &error), 1) << error.toStdString();
    EXPECT_EQ(CloneFiscalFigure(db, 1, 2, &error), 0);
    EXPECT_EQ(count("ITEMFIGUREAUDITING", "COP_ID = 2"), 2);
    // Keys above 4 belong to copies, since the inserted rules end at 4. The one copy must be rule
    // 2, whose destination is RJ.
    EXPECT_EQ(value("SELECT IFG_DESTINATION FROM ITEMFIGUREAUDITING WHERE COP_ID = 2 AND IFG_ID > 4").toString(), "RJ");

    // Without its procedure the copy cannot run. The answer is -1, which keeps a failure apart
    // from 0, where there was simply nothing to copy.
    exec("DROP PROCEDURE SP_FIGURECLONE");
    EXPECT_EQ(CloneFiscalFigure(db, 2, 1, &error), -1);
    EXPECT_FALSE(error.isEmpty());
    bool logged = false;
    for (const QString& line : logLines())
        logged = logged || line.startsWith("ERRO AO EXECUTAR SP_FIGURECLONE( ");
    EXPECT_TRUE(logged);
}

} // namespace
