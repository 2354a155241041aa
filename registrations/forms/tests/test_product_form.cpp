// The product window through the form driver on a shop database: a product typed in,
// saved, found, edited and retired; the checks of Gravar with the control each one
// focuses; the bar-code question; and the product's dialogs — a price row with its
// suggestion, a supplier reference, the taxes and the stock — each reaching the
// database only with the product's save.
#include "registrations/forms/TFrmProduct.h"
#include "registrations/forms/tests/FormLifecycle.h"
#include "registrations/tests/ProductFixture.h"

#include "registrations/ProductService.h"
#include "registrations/forms/RegistrationForms.h"

#include "core/session/Session.h"

namespace {

using S = FormStep;

// Adds two things to the product database fixture: the registered windows, which the driver opens
// by class name, and a logged-on user who may delete without a password.
class ProductForms : public ProductFixture
{
protected:
    static void SetUpTestSuite()
    {
        // This function hides the base one of the same name, so the base has to be called by hand
        // or its suite set-up would not run.
        ProductFixture::SetUpTestSuite();
        RegisterRegistrationForms();
    }
    void SetUp() override
    {
        ProductFixture::SetUp();
        // The logged-on clerk is a supervisor: deleting asks no password.
        exec("INSERT INTO USERS (USU_ID, USU_NAME, USU_LOGIN, USU_PASSWORD, USU_STATUS, USU_TYPEUSER) "
             "VALUES (1, 'ADMINISTRADOR', 'ADMIN', 'x', 'A', 1)");
    }

    // Loads a product the way a clerk does. Typing the code is not enough: it is Return in the
    // code box that fetches the record.
    static void load(FormDriver& f, int id)
    {
        f.type("edtCodigo", QString::number(id));
        f.key("edtCodigo", Qt::Key_Return);
    }
    // A dialog the next button opens, worked by `steps`.
    static void inDialog(FormDriver& f, const std::function<void()>& steps)
    {
        // Call this before the press that opens the dialog: a modal dialog keeps that press from
        // returning, so its steps must already be queued. `steps` is copied because it runs after
        // this function has returned, while `f` is held by reference and must still exist then.
        f.modals().then([&f, steps](QWidget* dialog) { f.within(dialog, steps); });
    }
};

// What a clerk types for a product that passes every check.
const std::vector<FormStep>& validProduct()
{
    // The section comes before its group and the group before its subgroup, since each is checked
    // against the one above it. The list is built once and shared, so a test that needs a
    // different value types over it after applying the steps.
    static const std::vector<FormStep> steps{
        {"dbeBarCode", S::Type, "7891000000038"},  {"dbeNumNcm", S::Type, "22011000"},
        {"dbeDescription", S::Type, "refrigerante 2l"}, {"dbeSessionId", S::TypeEnter, "1"},
        {"dbeGroupId", S::TypeEnter, "5"},          {"dbeSubGroupId", S::TypeEnter, "7"},
        {"dbeFigureId", S::TypeEnter, "3"},         {"dbeGeneroId", S::TypeEnter, "22"},
        {"dbeMarkup", S::Type, "30"},               {"dbeMargem", S::Type, "40"},
        {"dbePriceSale", S::Type, "4,99"},
    };
    return steps;
}

class ProductFormLifecycle : public FormLifecycleTest<ProductForms>
{
};

TEST_P(ProductFormLifecycle, SavesLoadsSearchesEditsAndRetires)
{
    runLifecycle();
}

// The edit is typed in small letters and expected in capitals, so the case also covers the
// conversion. The last argument turns the case name into the test's name, which googletest limits
// to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Forms, ProductFormLifecycle,
                         ::testing::Values(LifecycleCase{"product", "TFrmProduct", "PRODUCT", "PRD_ID", validProduct(),
                                                         {"dbeDescription", S::Type, "refrigerante 3l"}, "PRD_DESCRIPTION",
                                                         "REFRIGERANTE 3L", "PRD_STATUS"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each press of btnPost must show exactly one message, that of the first check that fails. The
// row's fix then lets the next press get as far as the following check, so the table proves the
// order as well as the texts.
TEST_F(ProductForms, GravarWarnsInOrderAndFocusesTheControlOfEachCheck)
{
    struct Step {
        const char* message;
        const char* focus;
        FormStep fix;
    };
    // Rows depend on the ones before them, so they can't be reordered or dropped singly. Several
    // fixes are wrong on purpose to set up the next row: "2201" fills the NCM but is too short,
    // "99999999" has the length but is not in the database, and only "22011000" passes.
    const std::vector<Step> steps{
        {"O campo NCM deve ser preenchido!", "dbeNumNcm", {"dbeNumNcm", S::Type, "2201"}},
        {"Numero do NCM fora do Padão", "dbeNumNcm", {"dbeNumNcm", S::Type, "99999999"}},
        {"NCM não encontrado na base de dados, favor validar!", "dbeNumNcm", {"dbeNumNcm", S::Type, "22011000"}},
        {"O campo Descrição deve ser preenchido!", "dbeDescription", {"dbeDescription", S::Type, "suco: uva \"1l\""}},
        {"O Campo Grupo deve ser preenchido!", "dbeGroupId", {"dbeGroupId", S::Type, "6"}},
        // group 6 belongs to another section
        {"O campo grupo é inválido", "dbeGroupId", {"dbeSessionId", S::Type, "2"}},
        {"O Campo Sub Grupo deve ser preenchido!", "dbeSubGroupId", {"dbeSubGroupId", S::Type, "7"}},
        {"O campo Sub Grupo é inválido", "dbeSubGroupId", {"dbeSubGroupId", S::Type, "8"}},
        {"O Campo Figura Fiscal deve ser preenchido!", "dbeFigureId", {"dbeFigureId", S::Type, "9"}},
        {"O campo Figura Fiscal é inválido", "dbeFigureId", {"dbeFigureId", S::Type, "3"}},
        {"O campo Markup deve ser preenchido", "dbeMarkup", {"dbeMarkup", S::Type, "30"}},
        {"O campo Margem deve ser preenchido", "dbeMargem", {"dbeMargem", S::Type, "40"}},
        {"O Campo Genero deve ser preenchido!", "dbeGeneroId", {"dbeGeneroId", S::Type, "34"}},
        {"A Validade da Oferta deve ser preenchido!", "dtValidatePromotion", {"dbePrPromotion", S::Type, "0"}},
        {"O campo Preço Venda não pode ser negativo!", "dbePriceSale", {"dbePriceSale", S::Type, "3,50"}},
        {"EAN inválido [7891000000039]", "dbeBarCode", {"dbeBarCode", S::Type, "7891000000038"}},
    };
    FormDriver f("TFrmProduct");
    f.press("btnInsert");
    EXPECT_EQ(f.focused(), "dbeBarCode");
    // A promotion price with no validity date is what raises the date check. Its row clears it by
    // setting this price to 0, not by typing a date.
    f.type("dbePrPromotion", "2,00");
    // The negative price and the bad bar code are there from the start but reported last, which
    // shows that the other checks run first.
    f.type("dbePriceSale", "-1");
    // With EAN-13 weights 1 and 3 the first twelve digits add up to 7+24+9+3+9 = 52, so the check
    // digit must be 8 and this 9 is refused.
    f.type("dbeBarCode", "7891000000039");
    for (const Step& step : steps) {
        SCOPED_TRACE(step.message);
        f.boxes().clear();
        f.press("btnPost");
        EXPECT_EQ(f.boxes().texts(), QStringList{QString::fromUtf8(step.message)});
        EXPECT_EQ(f.focused(), QString::fromLatin1(step.focus));
        // The fix comes after the focus is read, because typing into a control can move the focus.
        Apply(f, step.fix);
    }
    EXPECT_EQ(count("PRODUCT"), 2) << "nothing was written while a check refused";
    f.boxes().clear();
    f.press("btnPost");
    ASSERT_TRUE(f.boxes().isEmpty()) << f.boxes().texts().join(" | ").toStdString();
    const int id = f.text("edtCodigo").toInt();
    // The typed text was suco: uva "1l". The colon and each quote become one blank and the letters
    // capitals, hence the double blanks and the one at the end.
    EXPECT_EQ(value("SELECT PRD_DESCRIPTION FROM PRODUCT WHERE PRD_ID = :ID", {{"ID", id}}).toString(), "SUCO  UVA  1L ");
    // Section 2 was typed only to make group 6 valid, and it must be saved with the product.
    EXPECT_EQ(value("SELECT SSP_ID FROM PRODUCT WHERE PRD_ID = :ID", {{"ID", id}}).toInt(), 2);
}

TEST_F(ProductForms, ALabelledProductWithoutABarCodeAsksAndTheAnswerDecides)
{
    FormDriver f("TFrmProduct");
    // Both answers run on the same window, so the second round also shows that a new insert starts
    // properly after a save.
    for (const bool generate : {false, true}) {
        SCOPED_TRACE(generate ? "yes" : "no");
        f.boxes().clear();
        f.press("btnInsert");
        for (const FormStep& step : validProduct())
            Apply(f, step);
        // Emptied after the valid steps, so that no other check fails and the question is the only
        // box.
        f.type("dbeBarCode", "");
        // The answer is queued first because the box opens and closes within the press.
        f.boxes().answer(generate ? mrYes : mrNo);
        f.press("btnPost");
        EXPECT_EQ(f.boxes().texts(), QStringList{"Deseja gerar Código de Barra ?"});
        const int id = f.text("edtCodigo").toInt();
        ASSERT_GT(id, 2) << "saved and shown by its new key";
        const QString ean = value("SELECT PRD_BARCODE FROM PRODUCT WHERE PRD_ID = :ID", {{"ID", id}}).toString();
        if (generate) {
            // characters 8 to 14 of the company's CNPJ, the fiscal code, the check digit
            const QString fiscal = value("SELECT PRD_CODFISCAL FROM PRODUCT WHERE PRD_ID = :ID", {{"ID", id}}).toString();
            EXPECT_EQ(ean.size(), 13);
            // Zeros fill the left up to 12 digits: a fiscal code of 3 would give 000089012343, and
            // the check digit follows. Only the first 12 are compared here; the length is checked
            // above.
            EXPECT_TRUE(ean.startsWith((QStringLiteral("8901234") + fiscal).rightJustified(12, u'0'))) << ean.toStdString();
            EXPECT_EQ(f.text("dbeBarCode"), ean);
        } else {
            EXPECT_TRUE(ean.isEmpty());
        }
    }
}

TEST_F(ProductForms, APriceRowIsSuggestedInTheDialogAndWrittenWithTheProduct)
{
    FormDriver f("TFrmProduct");
    load(f, 1);
    f.press("btnEdit");
    // Queued here, but run by the press of btnInserirItem below.
    inDialog(f, [&] {
        EXPECT_EQ(f.text("dbeIdCompany"), "1") << "the shop's company";
        EXPECT_EQ(f.text("dbeCompanyName"), "LOJA MATRIZ");
        f.type("dbeSupId", "10");
        f.key("dbeSupId", Qt::Key_Return);
        EXPECT_EQ(f.text("dbeSupName"), "DISTRIBUIDORA PAULISTA");
        f.choose("dbcUfOrigem", "SP");
        f.choose("dbcUfDestino", "SP");
        f.type("dbePriceCust", "10,00");
        f.type("dbeFrete", "1,00");
        f.press("btnCalculaPrice");
        EXPECT_TRUE(f.boxes().isEmpty()) << f.boxes().texts().join(" | ").toStdString();
        // Cost 10,00 plus freight 1,00.
        EXPECT_EQ(f.text("dbePriceRep"), "11,00");
        EXPECT_EQ(f.text("dbeCustMer"), "9,80");
        EXPECT_EQ(f.text("dbeMarkupSug"), "18,85");
        EXPECT_EQ(f.text("dbePriceMargZero"), "11,95");
        EXPECT_EQ(f.text("dbeMarginSug"), "15,40");
        // (2,50 - 9,80) / 2,50
        EXPECT_EQ(f.text("edtMarkupReal"), "-292,0000");
        // Within the dialog this name means the dialog's own button. It keeps the row in memory,
        // and the product's save writes it.
        f.press("btnPost");
    });
    f.press("btnInserirItem");
    EXPECT_EQ(f.dialogs(), QStringList{"Tabela de Preço"});
    EXPECT_EQ(count("PRICEPRODUCT"), 0) << "the row waits for the product";

    // A second row left with Sair is dropped, not written unchecked.
    inDialog(f, [&] {
        f.type("dbePriceCust", "7,00");
        f.press("btnSair");
    });
    f.press("btnInserirItem");
    f.press("btnPost");
    ASSERT_TRUE(f.boxes().isEmpty()) << f.boxes().texts().join(" | ").toStdString();
    EXPECT_EQ(count("PRICEPRODUCT"), 1);
    // Read as text, so the stored decimal is compared digit by digit with the 18,85 suggested in
    // the dialog.
    EXPECT_EQ(value("SELECT CAST(PRP_MARKUP AS VARCHAR(20)) FROM PRICEPRODUCT WHERE PRD_ID = 1").toString(), "18.85");
    EXPECT_EQ(value("SELECT PRP_INCIDE FROM PRICEPRODUCT WHERE PRD_ID = 1").toString(), "A") << "company 1 is in Lucro Real";
}

TEST_F(ProductForms, ASupplierReferenceIsCheckedStoredWithoutBlanksAndSavedWithTheProduct)
{
    FormDriver f("TFrmProduct");
    load(f, 1);
    inDialog(f, [&] {
        EXPECT_FALSE(f.isEnabled("dbeSupId")) << "the list is shown until Novo";
        f.press("btnInsert");
        f.press("btnPost");
        EXPECT_EQ(f.boxes().texts(), QStringList{"O campo Fornecedor deve ser preenchido!"});
        EXPECT_EQ(f.focused(), "dbeSupId");
        f.type("dbeSupId", "12");
        f.key("dbeSupId", Qt::Key_Return);
        // The first message is still in the list, so this is the second one. If it were missing,
        // value(1) would give an empty string and the test would fail without a crash.
        EXPECT_EQ(f.boxes().texts().value(1), "O campo Fornecedor  é inválido") << "the supplier is inactive";
        f.type("dbeSupId", "10");
        f.key("dbeSupId", Qt::Key_Return);
        EXPECT_EQ(f.focused(), "dbeReference");
        f.type("dbeReference", "ab 12 3");
        f.press("btnPost");
    });
    f.press("BitBtn1");
    EXPECT_EQ(f.dialogs(), QStringList{"Referência Fornecedor"});
    ASSERT_TRUE(f.isEnabled("btnPost")) << "opening the references puts the product into edit";
    // Drops the two warnings from the dialog, so the check below sees only what the product's save
    // shows.
    f.boxes().clear();
    f.press("btnPost");
    ASSERT_TRUE(f.boxes().isEmpty()) << f.boxes().texts().join(" | ").toStdString();
    // One text covers three columns, and a NULL in any of them makes the whole result NULL. The
    // blanks typed in the reference are gone, and the bar code was not typed in the dialog.
    EXPECT_EQ(value("SELECT PDS_IDSUP || '/' || PDS_STATUS || '/' || PDS_BARCODE FROM PRODUCTXSUPPLIER WHERE PRD_ID = 1").toString(),
              "AB123/A/7891000000014");
    EXPECT_EQ(value("SELECT PRD_DESCREFERENCE FROM PRODUCT WHERE PRD_ID = 1").toString(), "AGUA MINERAL 500ML - AB123");
}

TEST_F(ProductForms, TheTaxDialogCancelsARowsChangesAndKeepsWhatGravarKept)
{
    // The row starts without an item type. That is why the first round expects "-", and why the
    // second is refused until a type is chosen.
    exec("INSERT INTO PRODUCTXIMPOST (PRD_ID, COP_ID, PRI_PISSAIDA) VALUES (1, 1, 0.65)");
    const QString stored = QStringLiteral("SELECT TRIM(COALESCE(PRI_TYPEITEM, '-')) || ':' || CAST(PRI_PISSAIDA AS VARCHAR(20)) "
                                          "FROM PRODUCTXIMPOST WHERE PRD_ID = 1 AND COP_ID = 1");
    FormDriver f("TFrmProduct");
    ASSERT_TRUE(f.isEnabled("btnImposto")) << "the shop's company is in Lucro Real";
    load(f, 1);
    inDialog(f, [&] {
        f.press("btnEdit");
        f.type("dbePisSaida", "9,99");
        f.press("btnCancel");
        EXPECT_FALSE(f.isEnabled("btnPost"));
        f.press("btnSair");
    });
    f.press("btnImposto");
    // The product is saved after the cancelled change, to prove that the save does not carry 9,99
    // along.
    f.press("btnPost");
    EXPECT_EQ(value(stored).toString(), "-:0.65") << "Cancelar took the change back";

    inDialog(f, [&] {
        f.press("btnEdit");
        f.press("btnPost");
        EXPECT_EQ(f.boxes().texts(), QStringList{"O Campo Tipo do Item é inválido"});
        f.choose("dbcTypeItem", "MERCADORIA PARA REVENDA");
        f.type("dbePisSaida", "1,65");
        f.press("btnPost");
    });
    f.press("btnImposto");
    f.press("btnPost");
    EXPECT_EQ(value(stored).toString(), "MB:1.65");
}

TEST_F(ProductForms, StockIsShownAndAProductInStockIsNotRetired)
{
    // The two quantities add up, 8 - 3 = 5, and the dialog shows the sum padded to six digits.
    insertStock(1, 1, 1, 8);
    insertStock(2, 1, 1, -3);
    FormDriver f("TFrmProduct");
    load(f, 1);
    // inDialog is not used because the dialog also has to be dismissed after the balance is read.
    f.modals().then([&f](QWidget* dialog) {
        f.within(dialog, [&] { EXPECT_EQ(f.text("edtSaldo"), "000005"); });
        ModalDriver::dismiss(dialog);
    });
    f.press("BitBtn3");
    EXPECT_EQ(f.dialogs(), QStringList{"Movimentações de Estoque"});
    f.press("btnDelete");
    EXPECT_EQ(f.boxes().texts(),
              (QStringList{"Deseja excluir este Registro? ", "Produto com quantidade em estoque, não permitido a exclusão"}));
    EXPECT_EQ(value("SELECT PRD_STATUS FROM PRODUCT WHERE PRD_ID = 1").toString(), "A");

    // A clerk who is no supervisor needs one's password; without it nothing is asked.
    exec("INSERT INTO USERS (USU_ID, USU_NAME, USU_LOGIN, USU_PASSWORD, USU_STATUS, USU_TYPEUSER) "
         "VALUES (2, 'CAIXA', 'CAIXA', 'x', 'A', 0)");
    // The user changes while the window is open, so the delete must look at the current session
    // and not at the user it was opened with.
    CurrentSession().logOn(QStringLiteral("shop"), SessionUser{2, QStringLiteral("CAIXA"), QStringLiteral("CAIXA"), 0},
                           SessionCompany{1, QStringLiteral("12345678901234")});
    f.boxes().clear();
    f.press("btnDelete");
    // The stock dialog was the first, so the second can only come from this delete.
    EXPECT_EQ(f.dialogs().size(), 2) << "the supervisor's password was asked";
    EXPECT_TRUE(f.boxes().isEmpty());
}

} // namespace
