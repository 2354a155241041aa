// The company registration without a window: the checks of a save in their order,
// the accountant and scale rows, the tax-regime and PRODUTOECF side effects (and what
// a failed one tells the user), the secrets, and the fiscal-figure copy.
#include "registrations/tests/CompanyFixture.h"

#include "core/base/Config.h"
#include "core/conexao/SecretProtection.h"
#include "core/conexao/TDmConexao.h"
#include "core/params/SystemParameters.h"
#include "core/session/Session.h"
#include "core/sql/SqlConnections.h"

namespace {

using R = RegistrationResult;

// Fixture for the company tests, which drive TDmCompany as the window would: Load and StartEdit,
// or newCompany for an insert, then field changes, Save, and a look at both the database and
// SaveNotices. A save has two stages that the tests keep apart: checks that refuse and write
// nothing, and follow-up work on other tables whose failure becomes a notice while the company
// stays stored.
class Company : public CompanyFixture
{
protected:
    // Trimmed, because fixed-width columns come back padded with blanks. A null reads as an empty
    // string.
    QString stored(const QString& sql, const QVariantMap& params = {}) { return value(sql, params).toString().trimmed(); }
};

// One refused save. The three value sets are laid over an otherwise valid new company, its
// accountant and its scale row; an empty set leaves that dataset untouched. An empty field means
// the refusal names no field.
struct CompanyCheckCase {
    const char* name;
    FieldValues company;
    FieldValues counter;
    FieldValues balance;
    const char* message;
    const char* field;
};

// A null value for the tables' "left empty" cases. It has to stand before kCompanyChecks: objects
// in one source file are initialised from top to bottom, and the table copies it.
const QVariant kNull;

// Each case breaks one thing and keeps valid whatever is checked before it, so the state
// registration case also brings a valid CNPJ. COP_TYPE 1 switches the document check from CPF to
// CNPJ and the next one from R.G to I.E. The wrong numbers differ only in the last check digit:
// for 529982247 the weighted sums 295 and 347 leave 9 and 6 modulo 11, giving 11-9=2 and 11-6=5,
// so 52998224725 is valid and ...26 is not. Messages are compared whole, including the trailing
// blank of the two scale ones.
const CompanyCheckCase kCompanyChecks[] = {
    {"name_empty", {{"COP_NAME", kNull}}, {}, {}, "O Campo nome deve ser preenchido!", "COP_NAME"},
    {"trade_name_blank", {{"COP_FANTASY", "  "}}, {}, {}, "O Campo fantasia deve ser preenchido!", "COP_FANTASY"},
    {"city_empty", {{"CIT_ID", kNull}}, {}, {}, "O Campo cidade deve ser preenchido!", "CIT_ID"},
    {"city_unknown", {{"CIT_ID", 99}}, {}, {}, "O campo cidade é inválido", "CIT_ID"},
    {"cpf_empty", {{"COP_DOC", kNull}}, {}, {}, "O Campo C.P.F deve ser preenchido!", "COP_DOC"},
    {"cnpj_empty", {{"COP_TYPE", 1}, {"COP_DOC", kNull}}, {}, {}, "O Campo CNPJ deve ser preenchido!", "COP_DOC"},
    {"cpf_wrong_digit", {{"COP_DOC", "52998224726"}}, {}, {}, "C.P.F inválido", "COP_DOC"},
    {"cnpj_wrong_digit", {{"COP_TYPE", 1}, {"COP_DOC", "11222333000182"}}, {}, {}, "C.N.P.J inválido", "COP_DOC"},
    {"identity_card_empty", {{"COP_INSESTADUAL", kNull}}, {}, {}, "O Campo R.G deve ser preenchido!", "COP_INSESTADUAL"},
    {"state_registration_empty", {{"COP_TYPE", 1}, {"COP_DOC", "11222333000181"}, {"COP_INSESTADUAL", kNull}}, {}, {},
     "O Campo I.E deve ser preenchido!", "COP_INSESTADUAL"},
    {"nfse_provider_without_environment", {{"PVC_ID", 7}}, {}, {}, "O campo Ambiente da NFS-e deve ser preenchido!", ""},
    {"accountant_without_city", {}, {{"COU_NAME", "CONTABIL"}, {"COU_CPF", "52998224725"}, {"COU_CRC", "SP1234"}}, {},
     "O Campo Cidade do Contador deve ser preenchido!", "COUNTER.CIT_ID"},
    {"accountant_city_unknown", {}, {{"COU_NAME", "CONTABIL"}, {"CIT_ID", 99}, {"COU_CPF", "52998224725"}, {"COU_CRC", "SP1"}}, {},
     "O campo cidade é inválido", "COUNTER.CIT_ID"},
    {"accountant_without_cpf", {}, {{"COU_NAME", "CONTABIL"}, {"CIT_ID", 1}, {"COU_CRC", "SP1234"}}, {},
     "O Campo CPF do Contador deve ser preenchido!", "COU_CPF"},
    {"accountant_without_crc", {}, {{"COU_NAME", "CONTABIL"}, {"CIT_ID", 1}, {"COU_CPF", "52998224725"}}, {},
     "O Campo CRC do Contador deve ser preenchido!", "COU_CRC"},
    {"scale_folder_without_file", {}, {}, {{"CBL_PATHEXPORT", "/balanca"}},
     "O campo Nome do Arquivo Texto de Produto deve ser preenchido! ", ""},
    {"scale_file_without_folder", {}, {}, {{"CBL_NAMEFILEXPORT", "ITENS.TXT"}},
     "Selecione o caminho para a pasta de origem dos arquivos textos a serem exportados! ", ""},
    {"state_regime_empty", {{"COP_REGEST", kNull}}, {}, {}, "O campo Regime Estadual deve ser preenchido!", "COP_REGEST"},
    {"federal_regime_empty", {{"COP_REGFED", kNull}}, {}, {}, "O campo Regime Federal deve ser preenchido!", "COP_REGFED"},
};

class CompanyChecks : public Company, public ::testing::WithParamInterface<CompanyCheckCase>
{
protected:
    // The cases can share one database because each of them is refused. A case that did write
    // would upset the row counts checked by those after it.
    bool sharesDatabase() const override { return true; }
};

// Builds a valid new company, applies the changes of the case and expects the save to stop at its
// message, with the record still open for correction and no row added.
TEST_P(CompanyChecks, RefusesWithTheMessageOfTheFirstFailingCheckAndWritesNothing)
{
    const CompanyCheckCase& c = GetParam();
    TDmCompany m(SqlConection());
    newCompany(m, c.company);
    // The datasets are paired with pointers to the value sets, so the loop does not copy them.
    for (auto [cds, values] : {std::pair{m.cdsContador, &c.counter}, std::pair{m.cdsBalance, &c.balance}}) {
        // Without changes the dataset is not even put in edit, so the accountant or scale row
        // counts as left empty and its checks do not get in the way of the case.
        if (values->isEmpty())
            continue;
        cds->Edit();
        set(*cds, *values);
    }
    const R r = m.Save();
    EXPECT_EQ(r.kind, R::Refused);
    EXPECT_EQ(r.message, QString::fromUtf8(c.message));
    EXPECT_EQ(r.field, QString::fromLatin1(c.field));
    EXPECT_TRUE(m.IsEditing());
    // The two companies are the ones the database starts with.
    EXPECT_EQ(count("COMPANY"), 2);
    EXPECT_EQ(count("COUNTER"), 0);
}

// The case name becomes part of the test name, so it must be unique in the table and made of
// letters, digits and underscores; GoogleTest rejects anything else.
INSTANTIATE_TEST_SUITE_P(Save, CompanyChecks, ::testing::ValuesIn(kCompanyChecks),
                         [](const auto& info) { return std::string(info.param.name); });

// Follows a new company from its placeholder key to the stored rows. The real key is drawn during
// Save, which must then also reach the accountant, the scale row and the parameters.
TEST_F(Company, ANewCompanyIsSavedActiveUnderItsDrawnKeyWithItsAccountantAndScaleRow)
{
    TDmCompany m(SqlConection());
    newCompany(m);
    EXPECT_EQ(m.Field("COP_ID")->asInteger(), TDmCompany::kPlaceholderKey);
    m.cdsContador->Edit();
    set(*m.cdsContador, {{"COU_NAME", "ESCRITORIO CONTABIL"}, {"CIT_ID", 1}, {"COU_CPF", "52998224725"}, {"COU_CRC", "1SP123456"}});
    m.cdsBalance->Edit();
    set(*m.cdsBalance, {{"CBL_PATHEXPORT", "/balanca"}, {"CBL_NAMEFILEXPORT", "ITENS.TXT"}, {"CBL_PREFIXBAL", "2"}});
    const R r = m.Save();
    ASSERT_TRUE(r.ok()) << r.text().toStdString();
    EXPECT_EQ(stored("SELECT COP_STATUS || '/' || COP_ID FROM COMPANY WHERE COP_NAME = 'JOAO DA SILVA'"), "A/11");
    // The first number is the row's own key and the second the company's. A placeholder left in
    // either place would show here, as it would in the scale row below.
    EXPECT_EQ(stored("SELECT COU_ID || '/' || COP_ID || '/' || COU_STATUS FROM COUNTER"), "11/11/A");
    EXPECT_EQ(stored("SELECT CBL_ID || '/' || COP_ID || '/' || CBL_PREFIXBAL FROM COMPANYXBALANCE"), "11/11/2");
    EXPECT_EQ(stored("SELECT SP_VALUE FROM SYSTEMPARAMETERSXCOMP WHERE COP_ID = 11 AND SP_CODE = 'TYPEOPERATION'"), "0")
        << "the new company has its parameters at once, with their defaults";
    EXPECT_TRUE(m.SaveNotices().isEmpty());
    EXPECT_EQ(m.Load(11).kind, R::Done) << "only active companies load";
}

// A new shop logs on before it has a company; its first one is the shop's as soon as it
// is saved (the bar codes are made from its document). A shop that has its company
// keeps it when another is added.
TEST_F(Company, TheFirstCompanyOfAShopThatLoggedOnWithoutOneIsTheShopsAtOnce)
{
    struct Case {
        const char* name;
        int loggedOnAs;
        int companyAfter;
        const char* documentAfter;
    };
    // First round: logged on with company 0, the session takes over company 11 and the document
    // newCompany typed. Second round: logged on with company 1, it keeps 1 and its CNPJ although
    // company 11 was added.
    const Case cases[] = {{"a_new_shop", 0, 11, "52998224725"}, {"a_shop_with_its_company", 1, 1, "11222333000181"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the previous round, parameters first and then the company, and sets the sequence
        // back to 10 so that both rounds draw 11. In the first round there is nothing to delete.
        exec("DELETE FROM SYSTEMPARAMETERSXCOMP WHERE COP_ID = 11");
        exec("DELETE FROM COMPANY WHERE COP_ID = 11");
        setSequence("COP_ID", 10);
        CurrentSession().logOn(QStringLiteral("shop"), SessionUser{1, QStringLiteral("ADMIN"), QStringLiteral("ADMIN"), 1},
                               SessionCompany{c.loggedOnAs, c.loggedOnAs ? QStringLiteral("11222333000181") : QString()});
        TDmCompany m(SqlConection());
        newCompany(m);
        const R r = m.Save();
        ASSERT_TRUE(r.ok()) << r.text().toStdString();
        EXPECT_EQ(CurrentSession().company().id, c.companyAfter);
        EXPECT_EQ(CurrentSession().company().document, QString::fromLatin1(c.documentAfter));
        // The session is shared by whatever calls CurrentSession(), so a logged-on company left
        // behind would reach the tests that run later.
        CurrentSession().clear();
    }
}

// Editing a company without an accountant opens an empty new row. The save has to drop such a row
// instead of storing it, and must do so before a key is drawn.
TEST_F(Company, AnAccountantOrScaleRowLeftEmptyIsNoRowAndDrawsNoKey)
{
    TDmCompany m(SqlConection());
    ASSERT_EQ(m.Load(1).kind, R::Done);
    ASSERT_TRUE(m.StartEdit());
    EXPECT_EQ(m.cdsContador->State(), DataSetState::Insert) << "an empty accountant is a new row to type into";
    const R r = m.Save();
    ASSERT_TRUE(r.ok()) << r.text().toStdString();
    EXPECT_EQ(count("COUNTER"), 0);
    EXPECT_EQ(count("COMPANYXBALANCE"), 0);
    // The sequence still stands at its starting value of 10.
    EXPECT_EQ(value("SELECT SEQ_VALUE FROM SEQUENCES WHERE SEQ_NAME = 'COU_ID'").toInt(), 10);
}

// Each regime is saved on the same company in turn: LR gives A, LP gives S, and both SI and II
// give N.
TEST_F(Company, TheFederalRegimeSetsThePriceIncidenceOfTheCompanysRowsOnly)
{
    const struct {
        const char* regime;
        const char* incidence;
    } cases[] = {{"LR", "A"}, {"LP", "S"}, {"SI", "N"}, {"II", "N"}};
    TDmCompany m(SqlConection());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.regime);
        // 'X' is none of the expected letters, so a letter found afterwards was written by this
        // round's save and not left by the one before.
        exec("UPDATE PRICEPRODUCT SET PRP_INCIDE = 'X' WHERE COP_ID = 1");
        ASSERT_EQ(m.Load(1).kind, R::Done);
        ASSERT_TRUE(m.StartEdit());
        m.SetValue("COP_REGFED", c.regime);
        ASSERT_TRUE(m.Save().ok());
        // LIST(DISTINCT ...) yields a single letter only when the company's priced rows agree.
        EXPECT_EQ(stored("SELECT LIST(DISTINCT PRP_INCIDE) FROM PRICEPRODUCT WHERE COP_ID = 1"), QString::fromLatin1(c.incidence));
        // The other company's rows hold X from the start and must keep it.
        EXPECT_EQ(stored("SELECT PRP_INCIDE FROM PRICEPRODUCT WHERE COP_ID = 2"), "X");
    }
}

TEST_F(Company, ProductTaxesAreRebuiltOnlyWhenTheFederalRegimeChanges)
{
    TDmCompany m(SqlConection());
    // Loads afresh before each edit, so the regime is compared with the stored one. A failing
    // ASSERT in here leaves only the lambda; the test itself goes on.
    auto save = [&](const char* regime) {
        ASSERT_EQ(m.Load(1).kind, R::Done);
        ASSERT_TRUE(m.StartEdit());
        m.SetValue("COP_REGFED", regime);
        ASSERT_TRUE(m.Save().ok());
    };
    // Gives "rows/types", for example "2/MB". LIST over no rows is null and would make the whole
    // concatenation null, so COALESCE turns that case into "0/".
    auto taxes = [&] {
        return stored("SELECT COUNT(*) || '/' || COALESCE(LIST(DISTINCT PRI_TYPEITEM), '') FROM PRODUCTXIMPOST WHERE COP_ID = 1");
    };
    save("LR");
    EXPECT_EQ(taxes(), "2/MB") << "real profit: a row per product with an NCM";
    // Marks one row by hand. A rebuild would replace the mark with MB, so finding it after the
    // next save proves that the row was left alone.
    exec("UPDATE PRODUCTXIMPOST SET PRI_TYPEITEM = 'XX' WHERE PRD_ID = 10");
    save("LR");
    EXPECT_EQ(stored("SELECT PRI_TYPEITEM FROM PRODUCTXIMPOST WHERE PRD_ID = 10 AND COP_ID = 1"), "XX")
        << "the same regime leaves the rows alone";
    save("SI");
    EXPECT_EQ(taxes(), "0/") << "the Simples regime keeps none";

    // A new company always gets its rows.
    newCompany(m, {{"COP_REGFED", "LP"}});
    ASSERT_TRUE(m.Save().ok());
    // There is no earlier regime to compare with here, so the rows are made for LP at the first
    // save: one for each of the two products, under the drawn key 11.
    EXPECT_EQ(count("PRODUCTXIMPOST", "COP_ID = 11"), 2);
}

TEST_F(Company, ChangingProdutoEcfEmptiesTheTerminalsProductsAndSaysToPressF5)
{
    SeedSystemParameters(db);
    // The terminal belongs to company 2 while company 1 is the one edited below. The change must
    // empty its product list all the same, so the clearing is not limited to the edited company.
    exec("INSERT INTO POSXSETTIGNS (PST_ID, COP_ID, PST_TERMINAL, PST_KEYHARDDISK, PEO_ID) VALUES (1, 2, 1, 'CAIXA-PR', 5)");
    exec("INSERT INTO PRODUCTXTERMINAL (PRD_ID, PST_ID) VALUES (10, 1)");
    TDmCompany m(SqlConection());
    ASSERT_EQ(m.Load(1).kind, R::Done);
    ASSERT_TRUE(m.StartEdit());
    // A save with nothing changed comes first, to show that the clearing depends on the parameter
    // and not on saving.
    ASSERT_TRUE(m.Save().ok());
    EXPECT_EQ(count("PRODUCTXTERMINAL"), 1) << "an unchanged parameter leaves the terminals' products";
    EXPECT_TRUE(m.SaveNotices().isEmpty());

    ASSERT_EQ(m.Load(1).kind, R::Done);
    ASSERT_TRUE(m.StartEdit());
    // SetParameterValue works on the current row of cdsParameters, so the parameter has to be
    // located first.
    ASSERT_TRUE(m.cdsParameters->Locate("SP_CODE", "PRODUTOECF"));
    const QString before = m.cdsParameters->FieldByName("SP_VALUE")->asString();
    EXPECT_FALSE(m.SetParameterValue(before)) << "the same value changes nothing";
    // Appending a digit gives a value that differs from the stored one, whatever that is.
    ASSERT_TRUE(m.SetParameterValue(before + QStringLiteral("1")));
    ASSERT_TRUE(m.Save().ok());
    EXPECT_EQ(count("PRODUCTXTERMINAL"), 0);
    ASSERT_EQ(m.SaveNotices().size(), 1);
    // This notice is information and not an error;
    // AFailedFollowUpIsToldToTheUserAndTheCompanyStaysSaved covers the other kind.
    EXPECT_FALSE(m.SaveNotices()[0].error);
    EXPECT_EQ(m.SaveNotices()[0].text, "Parametro de produto(s) enviados ao ECF modificado, aperte F5 no ECF para atualizar!");
    EXPECT_EQ(GetSystemParameter(db, "PRODUTOECF", "1"), before + QStringLiteral("1"));
}

// Only the name is changed, yet the update of the price rows runs and meets the trigger: unlike
// the product taxes, it does not wait for a new regime. Its failure must not undo the company.
TEST_F(Company, AFailedFollowUpIsToldToTheUserAndTheCompanyStaysSaved)
{
    // The exception has to exist before the trigger that raises it. From then on an update of a
    // PRICEPRODUCT row fails in the database.
    exec("CREATE EXCEPTION E_PRECO_BLOQUEADO 'tabela de precos bloqueada'");
    exec("CREATE TRIGGER PRICEPRODUCT_LOCK FOR PRICEPRODUCT BEFORE UPDATE AS BEGIN EXCEPTION E_PRECO_BLOQUEADO; END");
    TDmCompany m(SqlConection());
    ASSERT_EQ(m.Load(1).kind, R::Done);
    ASSERT_TRUE(m.StartEdit());
    m.SetValue("COP_NAME", "LOJA SP NOVA");
    // ok() speaks for the company alone. A caller has to read SaveNotices as well to learn that a
    // follow-up failed.
    ASSERT_TRUE(m.Save().ok());
    EXPECT_EQ(stored("SELECT COP_NAME FROM COMPANY WHERE COP_ID = 1"), "LOJA SP NOVA");
    ASSERT_EQ(m.SaveNotices().size(), 1);
    EXPECT_TRUE(m.SaveNotices()[0].error);
    EXPECT_EQ(m.SaveNotices()[0].text, "Erro ao Atualizar Produtos INCIDE / ENTRADA / SAIDA");
    EXPECT_TRUE(logLines().contains("Erro ao Atualizar Produtos INCIDE / ENTRADA / SAIDA")) << logLines().join('\n').toStdString();
}

TEST_F(Company, SecretsAreWrittenProtectedAndAnEarlierClearOneIsProtectedAtTheNextSave)
{
    // One password is stored in clear and the other protected. The save below sets no field, so
    // protecting the clear one cannot depend on the user typing it again.
    exec("UPDATE COMPANY SET COP_PASSWORD = 'proxy-antiga', COP_PASSWORDEMAIL = :MAIL WHERE COP_ID = 1",
         {{"MAIL", ProtectSecret("smtp-segredo")}});
    TDmCompany m(SqlConection());
    ASSERT_EQ(m.Load(1).kind, R::Done);
    ASSERT_TRUE(m.StartEdit());
    ASSERT_TRUE(m.Save().ok());
    const QString proxy = stored("SELECT COP_PASSWORD FROM COMPANY WHERE COP_ID = 1");
    EXPECT_TRUE(IsProtectedSecret(proxy));
    EXPECT_EQ(UnprotectSecret(proxy), "proxy-antiga");
    EXPECT_FALSE(logLines().join('\n').contains("proxy-antiga"));

    TDmConexao conexao;
    NfeSettings nfe;
    // Reads the company back through the connection module, which must hand out clear passwords.
    ASSERT_TRUE(conexao.LoadNfeConfig("1", nfe, QString()));
    EXPECT_EQ(nfe.proxyPassword, "proxy-antiga");
    // This one was protected before the save. It still reads correctly, so the save did not
    // protect it twice.
    EXPECT_EQ(conexao.AcbrSend.password, "smtp-segredo");
}

TEST_F(Company, FiguresAreClonedOnlyFromAChosenCompanyIntoASavedOne)
{
    exec("INSERT INTO CODEFISCOOPERATION (CFO_ID, CFO_CODE, CFO_DESCRIPTION) VALUES (1, '5102', 'VENDA')");
    exec("INSERT INTO FIGUREAUDITING (FGA_ID, FGA_DESCRIPTION, FGA_STATUS) VALUES (1, 'TRIBUTADO', 'A')");
    exec("INSERT INTO ITEMFIGUREAUDITING (IFG_ID, FGA_ID, COP_ID, IFG_TYPEFIGURE, IFG_UFHOME, IFG_DESTINATION, IFG_FINALITY, "
         "CFO_ID, IFG_OPERATION, IFG_STATUS) VALUES (1, 1, 2, 'D', 'PR', 'PR', '2', 1, '00', 'A')");
    // Keys drawn from here on start at 11, clear of the rule inserted with key 1.
    setSequence("IFG_ID", 10);
    TDmCompany m(SqlConection());
    ASSERT_EQ(m.Load(1).kind, R::Done);
    // The loaded company is left out of its own list of sources.
    EXPECT_EQ(m.CloneSourceCompanies(), QList<int>{2});
    R r = m.CloneFigures(QString());
    EXPECT_EQ(r.kind, R::Refused);
    EXPECT_EQ(r.message, "Selecione a empresa de origem da Figura Fiscal!");

    r = m.CloneFigures("2");
    ASSERT_TRUE(r.ok()) << r.text().toStdString();
    EXPECT_EQ(r.message, "Figura Fiscal clonada: 1 regra(s) copiada(s) da empresa 2.");
    EXPECT_EQ(count("ITEMFIGUREAUDITING", "COP_ID = 1"), 1);

    // Without the procedure the copy fails in the database. That is Failed, with a reason beside
    // the message, and not Refused, which stands for a check that stopped the action beforehand.
    exec("DROP PROCEDURE SP_FIGURECLONE");
    r = m.CloneFigures("2");
    EXPECT_EQ(r.kind, R::Failed);
    EXPECT_EQ(r.message, "Erro ao executar SP_FIGURECLONE");
    EXPECT_FALSE(r.reason.isEmpty());

    newCompany(m);
    // An unsaved company has no key of its own to leave out, so both are offered. The parentheses
    // are needed: the preprocessor does not see braces as grouping, and the comma would split the
    // macro's arguments.
    EXPECT_EQ(m.CloneSourceCompanies(), (QList<int>{1, 2}));
    // The procedure is already dropped, and the answer is still Refused: the unsaved company is
    // noticed before the database is called.
    r = m.CloneFigures("2");
    EXPECT_EQ(r.kind, R::Refused);
    EXPECT_EQ(r.message, "Grave a empresa antes de clonar a Figura Fiscal!");
}

TEST_F(Company, TheScaleFolderPicksMgv5WhenNoFormatIsSet)
{
    TDmCompany m(SqlConection());
    ASSERT_EQ(m.Load(1).kind, R::Done);
    EXPECT_FALSE(m.SetScaleFolder("/balanca")) << "only while editing";
    ASSERT_TRUE(m.StartEdit());
    ASSERT_TRUE(m.SetScaleFolder("/balanca"));
    // The row had no format, so choosing a folder set it to 2. Below, a 3 set by hand survives the
    // next choice of folder.
    EXPECT_EQ(m.cdsBalance->FieldByName("CBL_TYPE")->asInteger(), 2);
    m.cdsBalance->FieldByName("CBL_TYPE")->setAsInteger(3);
    ASSERT_TRUE(m.SetScaleFolder("/outra"));
    EXPECT_EQ(m.cdsBalance->FieldByName("CBL_TYPE")->asInteger(), 3) << "a chosen format stays";
}

} // namespace
