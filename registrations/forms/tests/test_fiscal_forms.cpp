// The payment, tax-rate, CFOP, document-model, operation-type and fiscal-figure windows
// through the form driver: each one's life as a clerk goes through it, then what each
// shows and asks beyond the common pattern, their detail dialogs included.
#include "registrations/forms/tests/FiscalFormsFixture.h"
#include "registrations/forms/tests/FormLifecycle.h"

#include "registrations/TDmFiguraFiscal.h"
#include "registrations/TDmTypeOperation.h"
#include "registrations/forms/TFrmFiguraFiscalProduct.h"
#include "registrations/forms/TFrmPayment.h"
#include "registrations/forms/TFrmTypeOperation.h"
#include "core/sql/SqlConnections.h"
#include "platform/dataset/ClientDataSet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QTabWidget>

namespace {

using S = FormStep;

// Two kinds of test cover the fiscal windows. The table below feeds one shared lifecycle test, run
// once for each window, with the steps to type, one edit, and the column and value expected
// afterwards. The FiscalForms tests then go through what is particular to a window: fields that
// appear, warnings with the focus they leave, and detail dialogs. A detail dialog is worked by a
// callback queued before the press that opens it, inside f.within, and its rows reach the database
// only when the window itself is saved.
const std::vector<LifecycleCase>& cases()
{
    // Built on the first call and kept for the whole run. Texts are typed in small letters and
    // expected in capitals, such as "tributado 18" stored as TRIBUTADO 18, so each row also checks
    // the conversion. A code field uses TypeEnter, because its code is checked on Return.
    static const std::vector<LifecycleCase> c{
        {"payment", "TFrmPayment", "PAYMENT", "PAY_ID", {{"dbeDescription", S::Type, "dinheiro"}, {"dbeQtdeParcel", S::Type, "1"}},
         {"dbeIntBillet", S::Type, "30"}, "PAY_INTBILLET", "30"},
        {"aliquot", "TFrmAliquot", "ALIQUOT", "ALQ_ID",
         {{"dbeAliquot", S::Type, "18"}, {"dbeName", S::Type, "tributado"}, {"dbeIdCoupom", S::Type, "t01"}},
         {"dbeName", S::Type, "tributado 18"}, "ALQ_NAME", "TRIBUTADO 18"},
        {"cfop", "TFrmCfop", "CODEFISCOOPERATION", "CFO_ID", {{"dbeCode", S::Type, "5152"}, {"dbeDescription", S::Type, "transferencia"}},
         {"dbeDescription", S::Type, "transferencia de mercadoria"}, "CFO_DESCRIPTION", "TRANSFERENCIA DE MERCADORIA", nullptr,
         "Deseja excluir este registro? "},
        {"document_model", "TFrmTemplateNF", "TEMPLATENF", "TNF_ID",
         {{"dbeCompanyId", S::TypeEnter, "1"},
          {"dbeTemplate", S::Type, "55"},
          {"dbeDescription", S::Type, "nf-e"},
          {"dbeSerie", S::Type, "1"},
          {"dbeSeqNfe", S::Type, "0"}},
         {"dbeSeqNfe", S::Type, "10"}, "TNF_SEQNFE", "10", nullptr, "", false},
        {"operation_type", "TFrmTypeOperation", "TYPEOPERATION", "TPT_ID",
         {{"dbeCompanyId", S::TypeEnter, "1"},
          {"dbeDescription", S::Type, "venda"},
          {"dbeDescNf", S::Type, "venda de mercadoria"},
          {"dbeCostCenterId", S::TypeEnter, "6"},
          {"dbcTypeOperation", S::Choose, "SAÍDA - NF-e / NFS-e"},
          {"dbcFinality", S::Choose, "VENDA"}},
         {"dbeDescription", S::Type, "venda a prazo"}, "TPT_DESCRIPTION", "VENDA A PRAZO"},
        {"fiscal_figure", "TFrmFiguraFiscalProduct", "FIGUREAUDITING", "FGA_ID", {{"dbeDescFigura", S::Type, "tributado"}},
         {"dbeDescFigura", S::Type, "isento"}, "FGA_DESCRIPTION", "ISENTO"},
    };
    return c;
}

// TEST_P needs a class name of its own; the behaviour is all in the template, here set on the
// fiscal fixture.
class FiscalFormLifecycle : public FormLifecycleTest<FiscalFormsFixture>
{
};

TEST_P(FiscalFormLifecycle, SavesLoadsSearchesEditsAndDeletes)
{
    runLifecycle();
}

// The case's name becomes the end of the test's name, so it must be unique and made only of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(FiscalForms, FiscalFormLifecycle, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

class FiscalForms : public FiscalFormsFixture
{
protected:
    static void load(FormDriver& f, int code)
    {
        f.type("edtCodigo", QString::number(code));
        // Return is what loads the record; the typed code alone does not.
        f.key("edtCodigo", Qt::Key_Return);
    }
    static bool ticked(FormDriver& f, const char* box)
    {
        return f.control<QAbstractButton>(QString::fromLatin1(box))->isChecked();
    }
    static bool shown(FormDriver& f, const char* control)
    {
        // isVisible is also false when a parent is hidden, for example a page that is not in
        // front.
        return f.control(QString::fromLatin1(control))->isVisible();
    }
    // A rule of company 1 typed into the open rule dialog: its type, states, CFOP key,
    // finality and ICMS situation.
    static void typeRule(FormDriver& f, const char* type, const char* origin, const char* destination, const char* cfop,
                         const char* finality, const char* cst)
    {
        // The CFOP is given by its key in the table, not by its code: key 2 shows as 6102 in the
        // rule dialog. The steps run in the order listed, with Return after the company and the
        // CFOP so that both are checked before the next field.
        for (const FormStep& s : {S{"dbeCompanyId", S::TypeEnter, "1"}, S{"dbcTypeFigure", S::Choose, type},
                                  S{"dbcUfHome", S::Choose, origin}, S{"dbcDestination", S::Choose, destination},
                                  S{"dbeCfopId", S::TypeEnter, cfop}, S{"dbcFinality", S::Choose, finality},
                                  S{"dbcOperation", S::Choose, cst}})
            Apply(f, s);
    }
};

TEST_F(FiscalForms, PaymentShowsTheAccountForBoletosAndTheFeeForCards)
{
    FormDriver f("TFrmPayment");
    f.press("btnInsert");
    EXPECT_EQ(f.focused(), "dbeDescription");
    EXPECT_TRUE(ticked(f, "cbCheckLimit"));
    // The defaults of a new payment method: the limit check is on and these boxes are off, so the
    // three groups tested next start hidden.
    for (const char* box : {"cbGerBillet", "cbInput", "cbOutput", "cbFinancial", "dbDebitCredit", "cbInativo"})
        EXPECT_FALSE(ticked(f, box)) << box;
    EXPECT_FALSE(shown(f, "dbeIdBanco"));
    EXPECT_FALSE(shown(f, "gbCartao"));
    EXPECT_FALSE(shown(f, "pnBillet"));

    f.type("dbeDescription", "boleto 28 dias");
    f.tick("cbGerBillet", true);
    ASSERT_TRUE(shown(f, "dbeIdBanco"));
    f.press("btnPost");
    EXPECT_EQ(f.boxes().texts(), QStringList{"O Campo Banco deve ser preenchido!"});
    EXPECT_EQ(f.focused(), "dbeIdBanco");
    EXPECT_TRUE(f.isEnabled("btnPost")) << "the failed save keeps the form editing";
    // Return looks up the bank account, and its number appears beside the code.
    Apply(f, {"dbeIdBanco", S::TypeEnter, "4"});
    EXPECT_EQ(f.text("dbeAccount"), "12345-6");
    f.tick("cbGerBillet", false);
    EXPECT_FALSE(shown(f, "dbeIdBanco"));
    EXPECT_TRUE(f.text("dbeAccount").isEmpty()) << "unticking forgets the account at once";
    // The account was forgotten when the box was unticked, so the code has to be entered again
    // before the save.
    f.tick("cbGerBillet", true);
    Apply(f, {"dbeIdBanco", S::TypeEnter, "4"});

    f.tick("dbDebitCredit", true);
    ASSERT_TRUE(shown(f, "gbCartao"));
    // The decimal comma is read as the user writes it: 3,5 is stored as 3.50.
    f.type("dbeTaxa", "3,5");
    f.press("btnPost");
    // The list was not cleared, so the one text is still the earlier warning about the bank: the
    // second save added none.
    ASSERT_EQ(f.boxes().texts().size(), 1) << f.boxes().texts().join("|").toStdString();
    EXPECT_EQ(value("SELECT BAN_ID FROM PAYMENT").toInt(), 4);
    EXPECT_EQ(value("SELECT PAY_TAXCREDITDEBIT FROM PAYMENT").value<Money>(), *Money::parse("3,50"));
    EXPECT_TRUE(shown(f, "gbCartao")) << "the saved card keeps showing its fee";
}

TEST_F(FiscalForms, PaymentDetailDialogChangesTheIntervalOfAnInstalmentRow)
{
    exec("INSERT INTO PAYMENT (PAY_ID, PAY_DESCRIPTION, PAY_QTDEPARCEL, PAY_INTBILLET) VALUES (5, 'CHEQUE', 2, 30)");
    exec("INSERT INTO PAYMENTXBILLET (PAY_ID, PAB_ID, PAB_PARCEL, PAB_BILLETINT) VALUES (5, 1, 1, 30)");
    FormDriver f("TFrmPayment");
    auto* form = f.as<registrations::TFrmPayment>();
    load(f, 5);
    // Called directly as the grid's double click would do. While browsing it must open nothing, so
    // no answer is queued.
    form->DBGrid1DblClick();
    EXPECT_TRUE(f.dialogs().isEmpty()) << "only while the method is edited";
    f.press("btnEdit");
    f.modals().then([&](QWidget* dialog) {
        // The dialog and the window behind it both have a btnPost; within the block, names are
        // looked up in the dialog.
        f.within(dialog, [&] {
            f.type("dbeBilletInt", "");
            f.press("btnPost");
            EXPECT_EQ(f.boxes().texts(), QStringList{"O Campo Intervalos deve ser preenchido!"});
            f.type("dbeBilletInt", "45");
            // Return in the last field finishes the dialog, so btnPost is not pressed again here.
            f.key("dbeBilletInt", Qt::Key_Return);
        });
    });
    form->DBGrid1DblClick();
    EXPECT_EQ(f.dialogs(), QStringList{"Detalhe"});
    // Outside the block this is the window's own btnPost, which writes the changed instalment to
    // the database.
    f.press("btnPost");
    EXPECT_EQ(value("SELECT PAB_BILLETINT FROM PAYMENTXBILLET WHERE PAY_ID = 5").toInt(), 45);
}

TEST_F(FiscalForms, CfopCodeIsTypedOnlyWhileNewAndMustBeFourDigitsOfADirection)
{
    FormDriver f("TFrmCfop");
    f.press("btnInsert");
    EXPECT_EQ(f.focused(), "dbeCode");
    // The letter is dropped, leaving 410299, and the field keeps the first four digits, 4102.
    f.type("dbeCode", "41a0299");
    EXPECT_EQ(f.text("dbeCode"), "4102") << "digits only, four of them";
    f.type("dbeDescription", "sem direcao");
    // 4102 has four digits but is still refused: in CFOP codes 1 to 3 open the incoming ones and 5
    // to 7 the outgoing ones, so a leading 4 gives no direction.
    f.press("btnPost");
    EXPECT_EQ(f.boxes().texts(), QStringList{"O campo CFOP é inválido"});
    EXPECT_EQ(f.focused(), "dbeCode");
    f.type("dbeCode", "5405");
    f.press("btnPost");
    // The row just saved is taken as the one with the highest key.
    const int id = value("SELECT MAX(CFO_ID) FROM CODEFISCOOPERATION").toInt();
    EXPECT_EQ(value("SELECT CFO_CODE FROM CODEFISCOOPERATION WHERE CFO_ID = :ID", {{"ID", id}}).toString(), "5405");
    load(f, id);
    f.press("btnEdit");
    EXPECT_FALSE(f.isEnabled("dbeCode"));
    EXPECT_EQ(f.focused(), "dbeDescription");
}

TEST_F(FiscalForms, DocumentModelAsksBeforeItsNumberGoesBackAndDeletesNothing)
{
    exec("INSERT INTO TEMPLATENF (TNF_ID, COP_ID, TNF_TEMPLATE, TNF_DESCRIPTION, TNF_SERIE, TNF_SEQNFE) "
         "VALUES (3, 1, '55', 'NF-E', 1, 120)");
    FormDriver f("TFrmTemplateNF");
    EXPECT_FALSE(f.control("btnDelete")->isVisible());
    f.press("btnInsert");
    EXPECT_EQ(f.focused(), "dbeCompanyId");
    // No company has the code 9 here, so Return brings the message and the focus stays in the
    // field.
    Apply(f, {"dbeCompanyId", S::TypeEnter, "9"});
    EXPECT_EQ(f.boxes().texts(), QStringList{"O campo Empresa é inválido"});
    EXPECT_EQ(f.focused(), "dbeCompanyId");
    f.press("btnCancel");

    load(f, 3);
    EXPECT_EQ(f.text("dbeCompanyName"), "LOJA SP");
    f.press("btnEdit");
    EXPECT_FALSE(f.isEnabled("dbeTemplate")) << "a saved model stays";
    // Going from 120 back to 100 is what makes the save ask first.
    f.type("dbeSeqNfe", "100");
    // Prepared before the press, since the question is asked and answered while btnPost is still
    // running.
    f.boxes().answer(mrNo);
    f.press("btnPost");
    // The first text is the earlier message about the company; the question is the second, hence
    // at(1).
    ASSERT_EQ(f.boxes().texts().size(), 2);
    EXPECT_TRUE(f.boxes().texts().at(1).contains("rejeitadas pela SEFAZ")) << f.boxes().texts().at(1).toStdString();
    EXPECT_TRUE(f.isEnabled("btnPost")) << "No: still editing";
    EXPECT_EQ(f.focused(), "dbeSeqNfe");
    EXPECT_EQ(value("SELECT TNF_SEQNFE FROM TEMPLATENF WHERE TNF_ID = 3").toInt(), 120);
    // No answer is prepared this time, and the question's default lets the save through.
    f.press("btnPost");
    EXPECT_EQ(value("SELECT TNF_SEQNFE FROM TEMPLATENF WHERE TNF_ID = 3").toInt(), 100) << "Yes: saved";
    EXPECT_TRUE(f.isEnabled("btnInsert"));
}

TEST_F(FiscalForms, OperationTypeKeepsItsAllowedCfopsThroughTheDialog)
{
    FormDriver f("TFrmTypeOperation");
    EXPECT_FALSE(f.isEnabled("btnIncluir"));
    f.press("btnInsert");
    // A new operation type starts with a price field already chosen but with no type.
    EXPECT_EQ(f.text("dbcFieldPrice"), "Preço de Venda");
    EXPECT_TRUE(f.text("dbcTypeOperation").isEmpty());
    for (const FormStep& s : {S{"dbeCompanyId", S::TypeEnter, "1"}, S{"dbeDescription", S::Type, "venda"},
                              S{"dbeDescNf", S::Type, "venda"}, S{"dbeCostCenterId", S::TypeEnter, "6"},
                              S{"dbcTypeOperation", S::Choose, "VENDAS ECF"}, S{"dbcFinality", S::Choose, "EMISSOR CUPOM FISCAL"}})
        Apply(f, s);
    // Adds one CFOP through the dialog, given by its key. The callback is queued first and runs
    // inside the press of btnIncluir.
    auto addCfop = [&](const char* cfo, bool st) {
        f.modals().then([&, cfo, st](QWidget* dialog) {
            f.within(dialog, [&] {
                Apply(f, {"dbeCfopId", S::TypeEnter, cfo});
                if (st)
                    f.tick("cbSt", true);
                f.press("btnPost");
                // A refused CFOP leaves the dialog open; it is cancelled here so that the press of
                // btnIncluir can return.
                if (dialog->isVisible())
                    f.press("btnCancel");
            });
        });
        ASSERT_TRUE(f.press("btnIncluir"));
    };
    addCfop("5", true);
    // The ST box differs from the first entry, yet the CFOP alone decides that it is a repeat.
    addCfop("5", false);
    EXPECT_EQ(f.boxes().texts(), QStringList{"O CFOP 5405 já foi incluído neste Tipo de Operação!"});
    addCfop("3", false);
    // value(1) gives an empty text when there is no second message, so the check fails instead of
    // reading past the end.
    EXPECT_EQ(f.boxes().texts().value(1), "O CFOP 1102 é de entrada e não serve a uma operação de saída!");
    EXPECT_EQ(f.dialogs(), (QStringList{"Classificações Fiscais", "Classificações Fiscais", "Classificações Fiscais"}));
    // The pointer is kept for the rest of the test; the same dataset serves again after the record
    // is loaded for editing.
    ClientDataSet* items = f.as<TFrmTypeOperation>()->DmTypeOperation()->cdsItemTypeOperation;
    ASSERT_EQ(items->RecordCount(), 1);
    EXPECT_EQ(items->FieldByName("ITP_ST")->displayText(), "SIM");
    f.press("btnPost");
    EXPECT_FALSE(f.isEnabled("btnIncluir")) << "the CFOP panel rests after the save";
    const int id = value("SELECT MAX(TPT_ID) FROM TYPEOPERATION").toInt();
    // Neither flag was set on the form: both are stored as S for this operation.
    EXPECT_EQ(value("SELECT TPT_GERFINAN || TPT_GERESTOCK FROM TYPEOPERATION WHERE TPT_ID = :ID", {{"ID", id}}).toString(), "SS");

    load(f, id);
    f.press("btnEdit");
    // btnExcluir asks before it acts, so the answer is prepared ahead of the press.
    f.boxes().answer(mrYes);
    f.press("btnExcluir");
    EXPECT_EQ(items->RecordCount(), 1) << "an excluded CFOP stays listed";
    f.press("btnPost");
    EXPECT_EQ(value("SELECT ITP_STATUS FROM ITEMTYPEOPERATION WHERE TPT_ID = :ID", {{"ID", id}}).toString(), "I");
}

TEST_F(FiscalForms, OperationTypeShowsAStoredValueBeyondItsListsAsTheFirstEntry)
{
    // The finality 25 has no entry in the window's list.
    exec("INSERT INTO TYPEOPERATION (TPT_ID, TPT_DESCRIPTION, TPT_STATUS, COP_ID, OCC_ID, TPT_DESCNF, TPT_TYPEOPERATION, "
         "TPT_FINALITY, TPT_FIELDPRICE) VALUES (20, 'ANTIGO', 'A', 1, 6, 'VENDA', 4, '25', 1)");
    FormDriver f("TFrmTypeOperation");
    load(f, 20);
    EXPECT_EQ(f.text("dbcFinality"), "COMPRA");
    EXPECT_EQ(f.text("dbcTypeOperation"), "PEDIDO DE VENDA");
    EXPECT_EQ(f.text("dbcFieldPrice"), "Custo Mercadoria");
    f.press("btnEdit");
    EXPECT_EQ(f.text("dbcFinality"), "COMPRA");
    // Saving without touching the field writes the entry that was shown, so the stored 25 becomes
    // 1.
    f.press("btnPost");
    EXPECT_EQ(value("SELECT TPT_FINALITY FROM TYPEOPERATION WHERE TPT_ID = 20").toString(), "1");
}

TEST_F(FiscalForms, FiscalFigureRulesGridFillsTheWindow)
{
    FormDriver f("TFrmFiguraFiscalProduct");
    // Lets the layout finish; the sizes compared below are not final before that.
    QApplication::processEvents();
    const QWidget* area = f.as<TFrmFiguraFiscalProduct>()->pnDados;
    const QWidget* grid = f.control("DBGrid1");
    // The product is taken before the division, so an area 800 wide asks for at least 720; 9 / 10
    // on its own would be 0 in integers.
    EXPECT_GE(grid->width(), area->width() * 9 / 10) << "the rules' columns are not squeezed beside an empty area";
    EXPECT_GE(grid->height(), area->height() / 2);
}

TEST_F(FiscalForms, FiscalFigureRuleDialogDerivesWarnsOnItsPageAndFixesTheRulesIdentity)
{
    FormDriver f("TFrmFiguraFiscalProduct");
    f.press("btnInsert");
    f.type("dbeDescFigura", "tributado");
    f.key("dbeDescFigura", Qt::Key_Return);
    EXPECT_EQ(f.focused(), "btnInserirItem");
    QString csosn;
    // Starts as true although false is expected, so the check after the dialog also fails if the
    // callback never ran.
    bool printerCodeShown = true;
    f.modals().then([&](QWidget* dialog) {
        f.within(dialog, [&] {
            EXPECT_EQ(f.focused(), "dbeCompanyId");
            // The finality's list entry ends in a space, and choosing needs it exactly; the
            // dataset shows the text without it.
            typeRule(f, "DISTRIBUIDOR", "SP", "RJ", "2", "VENDA CONS. FINAL ", "20 - COM REDUÇÃO DE BASE DE CÁLCULO");
            EXPECT_EQ(f.text("dbeCompanyName"), "LOJA SP");
            EXPECT_EQ(f.text("dbeCfopCode"), "6102");
            // The CSOSN was not typed: the dialog derives it from the ICMS situation. It is read
            // here because the dialog is gone when it is checked.
            csosn = f.text("dbcCsosn");
            printerCodeShown = f.control("dbcTribEcf")->isVisible();
            f.type("dbeAliquota", "12");
            // The rule sells from SP to RJ to a final consumer, so the first post asks for the
            // DIFAL rate of the destination state.
            f.press("btnPost");
            EXPECT_EQ(f.boxes().texts(), QStringList{"O campo DIFAL[ % Icms UF Dest ] deve ser preenchido! "});
            EXPECT_EQ(f.control<QTabWidget>("pcItens")->currentIndex(), 1) << "the DIFAL page comes forward";
            EXPECT_EQ(f.focused(), "dbeIcmsUfDest");
            f.type("dbeIcmsUfDest", "20");
            f.choose("dbIcmsInterestadual", "12");
            f.choose("dbIcmsPartilha", "100");
            f.press("btnPost");
        });
    });
    f.press("btnInserirItem");
    EXPECT_EQ(csosn, "103") << "CST 20 without the credit";
    EXPECT_FALSE(printerCodeShown);
    auto* form = f.as<TFrmFiguraFiscalProduct>();
    ClientDataSet* rules = form->DmFiguraFiscal()->cdsItemFiguraFiscal;
    ASSERT_EQ(rules->RecordCount(), 1);
    EXPECT_EQ(rules->FieldByName("IFG_FINALITY")->displayText(), "VENDA CONS. FINAL");

    // The same rule again is refused; the dialog stays until cancelled.
    f.modals().then([&](QWidget* dialog) {
        f.within(dialog, [&] {
            // Type and ICMS situation differ from the first rule, while company, states, CFOP and
            // finality are equal; that is enough for a refusal.
            typeRule(f, "FABRICANTE", "SP", "RJ", "2", "VENDA CONS. FINAL ", "00 - TRIBUTADA INTEGRALMENTE");
            f.press("btnPost");
            EXPECT_EQ(f.focused(), "dbcDestination");
            f.press("btnCancel");
        });
    });
    f.press("btnInserirItem");
    // The list still holds the DIFAL warning from the first dialog, so the refusal is the second
    // text.
    EXPECT_EQ(f.boxes().texts().value(1), "Destino já existente para essa finalidade!");
    EXPECT_EQ(rules->RecordCount(), 1);

    // A rule that exists keeps its company, states, finality and CFOP.
    bool identityFixed = false;
    f.modals().then([&](QWidget* dialog) {
        f.within(dialog, [&] {
            identityFixed = !f.isEnabled("dbeCompanyId") && !f.isEnabled("dbcUfHome") && !f.isEnabled("dbcDestination")
                && !f.isEnabled("dbeCfopId") && !f.isEnabled("dbcFinality");
            f.type("DBEdit5", "icms partilhado");
            f.press("btnPost");
        });
    });
    f.press("BitBtn3");
    EXPECT_TRUE(identityFixed);
    f.press("btnPost");
    // The message is stored in capitals, and the derived CSOSN and the DIFAL rate have survived
    // the second edit of the rule.
    EXPECT_EQ(value("SELECT IFG_MESSAGE || '|' || IFG_CSOSN || '|' || IFG_DIFICMSUFDEST FROM ITEMFIGUREAUDITING").toString(),
              "ICMS PARTILHADO|103|20.00");
    EXPECT_FALSE(f.isEnabled("btnInserirItem"));
}

TEST_F(FiscalForms, FiscalPrinterRuleShowsItsCodeAndTakesItsRate)
{
    FormDriver f("TFrmFiguraFiscalProduct");
    f.press("btnInsert");
    f.type("dbeDescFigura", "cupom");
    bool codeShown = false;
    f.modals().then([&](QWidget* dialog) {
        f.within(dialog, [&] {
            typeRule(f, "DISTRIBUIDOR", "SP", "SP", "5", "EMISSOR CUPOM FISCAL",
                     "60 - ICMS COBRADO ANTERIORMENTE POR SUBSTITUIÇÃO TRIBUTÁRIA");
            // Read while the dialog is open, as isVisible would be false for both controls once it
            // has closed.
            codeShown = f.control("dbcTribEcf")->isVisible() && f.control("lblTribEcf")->isVisible();
            f.choose("dbcTribEcf", "FF");
            f.press("btnPost");
        });
    });
    f.press("btnInserirItem");
    EXPECT_TRUE(codeShown);
    f.press("btnPost");
    ASSERT_TRUE(f.boxes().isEmpty()) << f.boxes().texts().join("|").toStdString();
    // The rate and the CSOSN were not typed: for situation 60 with the printer code FF they are
    // stored as 0.00 and 500.
    EXPECT_EQ(value("SELECT IFG_TRIBECF || '|' || IFG_ALIQUOTA || '|' || IFG_CSOSN FROM ITEMFIGUREAUDITING").toString(), "FF|0.00|500");
}

TEST_F(FiscalForms, ARuleDialogWhoseSaveFailsShowsTheErrorAndStaysOpen)
{
    FormDriver f("TFrmFiguraFiscalProduct");
    f.press("btnInsert");
    f.type("dbeDescFigura", "tributado");
    bool stayedOpen = false;
    f.modals().then([&](QWidget* dialog) {
        f.within(dialog, [&] {
            typeRule(f, "DISTRIBUIDOR", "SP", "SP", "1", "VENDA", "00 - TRIBUTADA INTEGRALMENTE");
            // The connection is closed only after the rule has been typed, so the post is the
            // first step that meets the failure.
            SqlConection().close();
            f.press("btnPost");
            // Noted before btnCancel, which closes the dialog itself.
            stayedOpen = dialog->isVisible();
            f.press("btnCancel");
        });
    });
    f.press("btnInserirItem");
    ASSERT_EQ(f.boxes().count(), 1);
    EXPECT_EQ(f.boxes().last().kind, mkError);
    EXPECT_TRUE(f.boxes().last().text.startsWith("Erro ao gravar o item da figura fiscal")) << f.boxes().last().text.toStdString();
    EXPECT_TRUE(stayedOpen);
    // Once the dialog is cancelled, the rule that could not be saved is not left behind in the
    // list.
    EXPECT_EQ(f.as<TFrmFiguraFiscalProduct>()->DmFiguraFiscal()->cdsItemFiguraFiscal->RecordCount(), 0);
}

} // namespace
