// The manual cash entries window: entries stored from the page "Lançamento", listed
// by date and user with their sums per type and payment form, changed, deleted, and
// refused for a company without a document model or a closed cash day.
#include "finance/forms/TFrmLanceBox.h"
#include "finance/forms/tests/FinanceFormShop.h"

#include "core/forms/testsupport/FormDriver.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataField.h"

#include <QComboBox>

using namespace financetest;

namespace {

class LanceBoxForm : public FinanceFormShop
{
protected:
    void SetUp() override
    {
        FinanceFormShop::SetUp();
        // Company 1 gets a document model and company 2 gets none here, which is the difference
        // the refusal test relies on when it types company 2.
        exec("INSERT INTO TEMPLATENF (TNF_ID, TNF_TEMPLATE, TNF_DESCRIPTION, TNF_SERIE, TNF_SEQNFE, COP_ID) "
             "VALUES (1, '55', 'NFE', 1, 0, 1)");
        exec("UPDATE COMPANY SET TNF_ID = 1 WHERE COP_ID = 1");
    }

    // Enters one complete entry from "Inserir" to "Gravar". Return on the payment form confirms
    // the typed code before the value follows. It leaves any message box for the caller to check.
    static void enter(FormDriver& f, const char* payment, const char* value, const char* type)
    {
        f.press("btnInsert");
        f.type("edtPayId", QString::fromLatin1(payment));
        f.key("edtPayId", Qt::Key_Return);
        f.type("edtValue", QString::fromLatin1(value));
        f.choose("rgType", QString::fromUtf8(type));
        f.press("btnPost");
    }
};

// "Gravar" once switched the buttons and stored nothing.
TEST_F(LanceBoxForm, EntriesAreStoredListedSummedChangedAndDeleted)
{
    FormDriver f("TFrmLanceBox");
    auto* form = f.as<TFrmLanceBox>();
    EXPECT_EQ(form->cbUser->count(), 3) << "all, MARIA and JOSE";
    EXPECT_FALSE(form->tbsLacto->isEnabled());
    f.press("btnInsert");
    EXPECT_TRUE(form->tbsLacto->isEnabled());
    EXPECT_EQ(f.text("edtCopName"), "LOJA MODELO LTDA");
    EXPECT_EQ(f.text("edtUsuLogin"), "MARIA");
    EXPECT_EQ(f.focused(), "edtPayId");
    // Leaves the entry that was opened only to look at its defaults, since enter() presses
    // btnInsert itself.
    f.press("btnCancel");

    enter(f, "1", "100,00", "Venda");
    enter(f, "1", "50,00", "Venda");
    enter(f, "3", "70,00", "Venda");
    enter(f, "1", "20,00", "Sangria");
    EXPECT_TRUE(f.boxes().isEmpty()) << f.boxes().texts().join(" | ").toStdString();
    EXPECT_EQ(count("LANCEBOX"), 4);
    EXPECT_EQ(count("CLOSINGCASH"), 0) << "entries stay in LANCEBOX alone";
    // No search was pressed: the list has to refresh itself after each entry is stored.
    ASSERT_EQ(form->cdsEntries->RecordCount(), 4);
    ClientDataSet* sums = form->cdsSummary;
    // Four entries make three sums because the two cash sales, 100,00 and 50,00, share type and
    // payment form and become 150,00. The withdrawal is also cash but has its own type, so it
    // stays apart, and its 20,00 is shown without a sign.
    ASSERT_EQ(sums->RecordCount(), 3);
    QStringList summary;
    for (sums->First(); !sums->Eof(); sums->Next())
        summary << sums->FieldByName("TIPO")->asString() + "/" + sums->FieldByName("PAY_DESCRIPTION")->asString() + "/"
                       + sums->FieldByName("LCB_VALUE")->asMoney().toPlain(2);
    EXPECT_EQ(summary, (QStringList{"Venda/CARTAO/70.00", "Venda/DINHEIRO/150.00", "Sangria/DINHEIRO/20.00"}));

    f.choose("cbUser", "2 - JOSE");
    f.press("btnSearch");
    EXPECT_EQ(form->cdsEntries->RecordCount(), 0);
    f.choose("cbUser", "Todos");
    f.press("btnSearch");
    form->cdsEntries->Last();
    f.press("btnEdit");
    EXPECT_EQ(f.text("edtValue"), "20,00");
    f.type("edtValue", "25,00");
    f.press("btnPost");
    // LCB_TYPE 1 is the withdrawal. The sum is 25 only if the row was changed in place; a second
    // row beside the old one would give 45.
    EXPECT_EQ(money("SELECT SUM(LCB_VALUE) FROM LANCEBOX WHERE LCB_TYPE = 1"), Money::fromInt(25));
    form->cdsEntries->First();
    f.press("btnDelete");
    EXPECT_EQ(count("LANCEBOX"), 3);
    EXPECT_EQ(form->cdsEntries->RecordCount(), 3);
}

TEST_F(LanceBoxForm, ACompanyWithoutDocumentModelOrAClosedDayIsRefused)
{
    FormDriver f("TFrmLanceBox");
    f.press("btnInsert");
    // The company is checked twice: when Return leaves the field, and again on saving.
    f.type("edtCopId", "2");
    f.key("edtCopId", Qt::Key_Return);
    EXPECT_EQ(f.boxes().texts(), QStringList{"O campo Empresa é inválido"});
    EXPECT_EQ(f.focused(), "edtCopId");
    f.boxes().clear();
    // Payment form and value are filled in properly, so the company is the only reason left for
    // the refusal.
    f.type("edtPayId", "1");
    f.type("edtValue", "10,00");
    f.press("btnPost");
    EXPECT_EQ(f.boxes().texts(), QStringList{"O campo Empresa é inválido"});
    EXPECT_EQ(f.focused(), "edtCopId");
    f.boxes().clear();

    // With the company valid again the save gets as far as the value, and zero is refused as if
    // nothing had been entered.
    f.type("edtCopId", "1");
    f.type("edtValue", "0,00");
    f.press("btnPost");
    EXPECT_EQ(f.boxes().texts(), QStringList{"Informe o valor do lançamento!"});
    EXPECT_EQ(f.focused(), "edtValue");
    f.boxes().clear();

    // The closing row for today, with ACR_ID 1 as the id of this title, makes the day count as
    // closed. The form is already open, so the save has to look at the database at that moment.
    title({.id = 1, .value = "10.00", .received = "10.00", .paidDaysAgo = 0});
    exec("INSERT INTO CLOSINGCASH (CLC_ID, CLC_SYSDATE, CLC_VALUE, USU_ID, ACR_ID, CLC_TYPE, CLC_DESCRIPTION) "
         "VALUES (1, CURRENT_DATE, 10, 1, 1, 'Z', 'CAIXA FECHADO')");
    f.type("edtValue", "10,00");
    f.press("btnPost");
    EXPECT_EQ(f.boxes().texts(), QStringList{"Caixa já Fechado!"});
    EXPECT_EQ(f.focused(), "dtLancto");
    // Covers all the refused saves above, not just the last one.
    EXPECT_EQ(count("LANCEBOX"), 0);
    f.boxes().clear();

    // The search uses the same date field as the entry, so the entry is left first and the empty
    // date then meets the check of the search.
    f.press("btnCancel");
    f.type("dtLancto", "");
    f.press("btnSearch");
    EXPECT_EQ(f.boxes().texts(), QStringList{"A Data deve ser preenchido !"});
}

} // namespace
