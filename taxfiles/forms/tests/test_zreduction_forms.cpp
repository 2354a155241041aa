// The Z-reduction windows on a shop database, as the fiscal clerk uses them: the map's
// search with its refusals, company name and totals, the adjustment opened from the
// map (an empty map included), a new reduction refused by its checks with the focus
// on the field at fault and then saved with its rate total typed, and the soft delete
// that asks first.
#include "taxfiles/forms/TFrmAdjustZ.h"
#include "taxfiles/forms/TFrmMapResume.h"
#include "taxfiles/forms/TFrmTotAlqta.h"

#include "core/base/MessageBox.h"
#include "core/forms/testsupport/FormDriver.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/PanelStatusBar.h"
#include "registrations/TDmBasic.h"
#include "registrations/tests/RegistrationsFixture.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QTabWidget>

namespace {

// The seeded reduction's day. RDZ_DATEIMP in SetUp spells the same date as text, and the searches
// from 01/11 to 30/11 have to contain it.
const QDate kDay(2026, 11, 2);

// The tests share one company, one terminal and one active reduction (id 10) with a single rate
// line. SetUp seeds them again for each test, so the delete in one test can't empty the map of
// another.
class ZReductionForms : public RegistrationsFixture
{
protected:
    void SetUp() override
    {
        // The rows go in after the base has set up the shop, each following the rows whose ids it
        // carries: company, terminal, reduction, rate line.
        RegistrationsFixture::SetUp();
        exec(QStringLiteral("INSERT INTO COMPANY (COP_ID, COP_NAME, CIT_ID, COP_STATUS) VALUES (1, 'LOJA CENTRO', 1, 'A')"));
        exec(QStringLiteral("INSERT INTO POSXSETTIGNS (PST_ID, PST_TERMINAL, PST_DESCRIPTION, COP_ID) VALUES (1, 1, 'CAIXA 1', 1)"));
        // Gross 120.50 and net 100 are the figures the map's status bar is compared with.
        // RDZ_EXPORTED starts at 'S' so that the delete can be seen to turn it to 'N'.
        exec(QStringLiteral("INSERT INTO READZDAY (RDZ_ID, PST_ID, COP_ID, SYS_DATE, RDZ_DATEIMP, RDZ_NUMECF, RDZ_NUMSERIE, "
                            "RDZ_NUMLOJA, RDZ_CRZ, RDZ_STATUS, RDZ_EXPORTED, RDZ_SALEBRT, RDZ_SALELIQ) "
                            "VALUES (10, 1, 1, :DAY, '02/11/2026', '001', 'BE0912', '01', '15', 'A', 'S', 120.50, 100)"),
             {{"DAY", kDay}});
        exec(QStringLiteral("INSERT INTO READZALQTA (RDA_ID, RDZ_ID, PST_ID, RDA_SEQUENCE, RDA_INDICE, RDA_TYPE, RDA_ALIQUOTA, "
                            "RDA_TOTALAQTA, RDA_STATUS, RDA_EXPORTED) VALUES (1, 10, 1, 1, 1, 'T', 18, 100, 'A', 'S')"));
        // Sequences are moved past the seeded ids. With RDZ_ID at 20 the next reduction is number
        // 21, the id the saving test looks for.
        setSequence(QStringLiteral("RDZ_ID"), 20);
        setSequence(QStringLiteral("RDA_ID"), 30);
    }

    // Dates are typed as bare digits, day first: "01112026" is 01/11/2026. Boxes are cleared just
    // before the press, so what a test reads afterwards comes from this search alone. The ASSERT
    // leaves only this helper when it fails; the calling test goes on.
    static void search(FormDriver& f, const QString& start, const QString& end)
    {
        f.type(QStringLiteral("dtInicial"), start);
        f.type(QStringLiteral("dtFinal"), end);
        f.boxes().clear();
        ASSERT_TRUE(f.press(QStringLiteral("btnPesquisar")));
    }

    // The signal is emitted directly instead of moving a mouse, which lets a test send it on a
    // grid with no rows as well.
    static void doubleClick(FormDriver& f)
    {
        auto* grid = f.control<DBGrid>(QStringLiteral("grdMap"));
        emit grid->doubleClicked(grid->model()->index(0, 0));
    }
};

} // namespace

TEST_F(ZReductionForms, TheMapSearchesRefusesMissingDatesAndShowsTheTotals)
{
    FormDriver f(new TFrmMapResume);
    auto* map = f.as<TFrmMapResume>();

    struct Case {
        const char* start;
        const char* end;
        const char* message;
        const char* focus;
    };
    // Each case leaves exactly one date empty. Both fields are retyped every time, so the start
    // date missing in the first case is there in the second, and only the end date can be refused.
    for (const Case& c : {Case{"", "30112026", "Informe a Data Inicial", "dtInicial"},
                          Case{"01112026", "", "Informe a Data Final", "dtFinal"}}) {
        search(f, QString::fromLatin1(c.start), QString::fromLatin1(c.end));
        EXPECT_EQ(f.boxes().texts(), QStringList{QString::fromLatin1(c.message)});
        EXPECT_EQ(f.focused(), QString::fromLatin1(c.focus));
    }

    f.type(QStringLiteral("edtEmpId"), QStringLiteral("1"));
    // Return is what completes the typed id here; the name is read only after it.
    f.key(QStringLiteral("edtEmpId"), Qt::Key_Return);
    EXPECT_EQ(f.text(QStringLiteral("edtDescEmp")), QStringLiteral("LOJA CENTRO"));
    search(f, QStringLiteral("01112026"), QStringLiteral("30112026"));
    EXPECT_TRUE(f.boxes().isEmpty()) << f.boxes().texts().join('|').toStdString();
    EXPECT_EQ(map->grdMap->model()->rowCount(), 1);
    // The text is compared whole, so the spaces between the two totals count as much as the
    // decimal comma.
    EXPECT_EQ(map->StatusBar1->panelText(1),
              QStringLiteral("  Total Venda Bruta: R$ 120,50          Total Venda Liquida: R$ 100,00"));

    // Another terminal: nothing, and an empty map still opens the adjustment, with no
    // reduction loaded.
    f.type(QStringLiteral("edtTerminal"), QStringLiteral("2"));
    // The same dates found one row a moment ago, so the empty result comes from the terminal
    // filter: the seeded reduction belongs to terminal 1.
    search(f, QStringLiteral("01112026"), QStringLiteral("30112026"));
    EXPECT_EQ(map->grdMap->model()->rowCount(), 0);
    bool opened = false;
    // The hook stands in for showing the dialog, so nothing waits for a user. Returning false
    // reports that the adjustment was not accepted. The flag is needed because the expectations
    // inside would pass unnoticed if the hook were never called.
    map->showAdjustment = [&](TFrmAdjustZ& dialog) {
        opened = true;
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Ajuste Redução Z"));
        // A closed dataset and an open one without rows both count as no reduction loaded.
        EXPECT_FALSE(DmBasic().cdsReadAdZ->Active() && !DmBasic().cdsReadAdZ->IsEmpty());
        return false;
    };
    doubleClick(f);
    EXPECT_TRUE(opened);
    // Emptying the id clears the name at once, without Return.
    f.type(QStringLiteral("edtEmpId"), QString());
    EXPECT_EQ(f.text(QStringLiteral("edtDescEmp")), QString());
}

TEST_F(ZReductionForms, ANewReductionIsRefusedByItsChecksUntilItsRateTotalIsTyped)
{
    // The dialog is built without the map, from the terminal's data. "001" has to come back in the
    // ECF number once a new reduction is started.
    FormDriver f(new TFrmAdjustZ(DmBasic().connection(), DmBasic(), {1, "001", "BE0912", "", "01"}, QString()));
    auto* dialog = f.as<TFrmAdjustZ>();
    bool closedOk = false;
    // Connected before any button is pressed; the flag tells a post that closed the dialog from
    // one that merely showed no box.
    QObject::connect(dialog, &TFrmAdjustZ::closedWithOk, [&closedOk] { closedOk = true; });
    ASSERT_TRUE(f.press(QStringLiteral("btnInsert")));
    EXPECT_EQ(f.focused(), QStringLiteral("dbeSYS_DATE"));
    EXPECT_EQ(f.text(QStringLiteral("dbeRDZ_NUMECF")), QStringLiteral("001"));

    // Each step fills what the previous refusal asked for; the next refusal shows.
    struct Step {
        std::function<void()> fill;
        QString message;
        QString focus; // empty: the balances focus nothing of their own
    };
    // An amount is typed on its page, the page brought forward first.
    const auto type = [&f, dialog](const char* name, const char* text) {
        const QString control = QString::fromLatin1(name);
        // The child search goes down through nested widgets, so a control inside a group box is
        // still found. A control that is on no page leaves the current page as it is.
        for (int page = 0; page < dialog->pgcDados->count(); ++page)
            if (dialog->pgcDados->widget(page)->findChild<QWidget*>(control))
                dialog->pgcDados->setCurrentIndex(page);
        f.type(control, QString::fromLatin1(text));
    };
    // The order of the steps is the order of the dialog's checks, and the values add up: no step
    // undoes an earlier one except to correct the net sale.
    const QList<Step> steps{
        {[] {}, QStringLiteral("A Data Movto deve ser preenchido!"), QStringLiteral("dbeSYS_DATE")},
        {[&] { type("dbeSYS_DATE", "03112026"); }, QStringLiteral("A Data Ecf deve ser preenchido!"),
         QStringLiteral("edtDataEcf")},
        {[&] { type("edtDataEcf", "03112026"); }, QStringLiteral("O COO Inicial deve ser preenchido!"),
         QStringLiteral("dbeRDZ_COOINI")},
        {[&] {
             // All counters are filled together with the amounts, so that the next refusal is
             // about the balance and not about another empty field.
             type("dbeRDZ_COOINI", "100");
             type("dbeRDZ_COOFIM", "180");
             type("dbeRDZ_COO", "181");
             type("dbeRDZ_CRO", "1");
             type("dbeRDZ_CRZ", "16");
             type("dbeRDZ_SALEBRT", "200,00");
             type("dbeRDZ_DSCTICMS", "10,00");
             type("dbeRDZ_SALELIQ", "190,01"); // one centavo off
         },
         QString::fromUtf8("Valor Venda Liquida não confere com o calculo dos campos \r [ Valor Venda Bruta - Desconto "
                           "ICMS - Valor Cancel ICMS + Acresimo ICMS ]!"),
         QString()},
        {[&] {
             // Gross 200,00 less discount 10,00, with no cancellation or surcharge typed, gives
             // 190,00, so the first balance now holds. The ICMS total of 190,00 then meets a rate
             // total nobody has typed yet, which is the second balance.
             type("dbeRDZ_SALELIQ", "190,00");
             type("dbeRDZ_TOTICMS", "190,00");
         },
         QStringLiteral("Valor Total Alquota difere Total ICMS"), QString()},
    };
    for (const Step& s : steps) {
        s.fill();
        f.boxes().clear();
        ASSERT_TRUE(f.press(QStringLiteral("btnPost")));
        // Comparing with a list of one also proves that a post stops at its first failed check
        // instead of reporting several.
        EXPECT_EQ(f.boxes().texts(), QStringList{s.message});
        if (!s.focus.isEmpty()) {
            EXPECT_EQ(f.focused(), s.focus) << s.message.toStdString();
        }
        // A refusal must keep the record in edit; otherwise the next step would have nothing to
        // type into.
        EXPECT_TRUE(dialog->isEditing());
    }
    EXPECT_EQ(count("READZDAY", "SYS_DATE = '2026-11-03'"), 0);

    // The rate total typed in its own dialog; closed without OK it changes nothing.
    dialog->pgcDados->setCurrentIndex(0);
    // The handler is registered before the press, because the press opens the modal window and
    // does not return until it is closed.
    f.modals().then([&f](QWidget* modal) {
        f.within(modal, [&f] { f.press(QStringLiteral("btnClose")); });
    });
    ASSERT_TRUE(f.press(QStringLiteral("btnAlterarAlqta")));
    f.modals().then([&f](QWidget* modal) {
        EXPECT_EQ(modal->windowTitle(), QStringLiteral("Total Aliquota"));
        f.within(modal, [&f] {
            // The same 190,00 as the ICMS total, which settles the last refusal.
            f.type(QStringLiteral("edtTotal"), QStringLiteral("190,00"));
            f.press(QStringLiteral("btnOk"));
        });
    });
    ASSERT_TRUE(f.press(QStringLiteral("btnAlterarAlqta")));
    f.boxes().clear();
    ASSERT_TRUE(f.press(QStringLiteral("btnPost")));
    EXPECT_TRUE(f.boxes().isEmpty()) << f.boxes().texts().join('|').toStdString();
    EXPECT_TRUE(closedOk);
    // Id 21 follows the sequence set to 20. The typed digits 03112026 must reach both the date
    // column and the text column, and a new row starts active and not exported.
    EXPECT_EQ(count("READZDAY", "RDZ_ID = 21 AND SYS_DATE = '2026-11-03' AND COP_ID = 1 AND RDZ_DATEIMP = '03/11/2026' "
                                "AND RDZ_STATUS = 'A' AND RDZ_EXPORTED = 'N'"),
              1);
    EXPECT_EQ(count("READZALQTA", "RDZ_ID = 21 AND RDA_TOTALAQTA = 190 AND RDA_ALIQUOTA = 18 AND RDA_STATUS = 'A'"), 1);
}

// Follows the seeded reduction from the map into the dialog, through a declined and a confirmed
// delete, and back to the map.
TEST_F(ZReductionForms, TheMapOpensItsReductionWhoseDeleteAsksFirstAndSearchesAgain)
{
    FormDriver f(new TFrmMapResume);
    auto* map = f.as<TFrmMapResume>();
    search(f, QStringLiteral("01112026"), QStringLiteral("30112026"));
    ASSERT_EQ(map->grdMap->model()->rowCount(), 1);

    map->showAdjustment = [&](TFrmAdjustZ& dialog) {
        // Shown without a modal loop, so the presses below run inside the hook before it returns.
        dialog.show();
        f.within(&dialog, [&] {
            EXPECT_EQ(f.text(QStringLiteral("edtDataEcf")), QStringLiteral("02/11/2026"));
            EXPECT_EQ(f.text(QStringLiteral("dbeRDZ_CRZ")), QStringLiteral("15"));
            f.boxes().clear();
            // The answer is set before the press, since the question is asked and answered during
            // it. After No the row must still be active.
            f.boxes().answer(mrNo);
            ASSERT_TRUE(f.press(QStringLiteral("btnDelete")));
            EXPECT_EQ(f.boxes().texts(), QStringList{QStringLiteral("Deseja excluir o registro selecionado ?")});
            EXPECT_EQ(count("READZDAY", "RDZ_ID = 10 AND RDZ_STATUS = 'A'"), 1);
            f.boxes().answer(mrYes);
            ASSERT_TRUE(f.press(QStringLiteral("btnDelete")));
        });
        // The dialog's own result goes back to the map, as it would after a real showing.
        return dialog.accepted();
    };
    doubleClick(f);
    // Both rows stay in their tables: the status goes from 'A' to 'I' and the exported mark from
    // 'S' back to 'N', on the rate line as on its reduction.
    EXPECT_EQ(count("READZDAY", "RDZ_ID = 10 AND RDZ_STATUS = 'I' AND RDZ_EXPORTED = 'N'"), 1);
    EXPECT_EQ(count("READZALQTA", "RDZ_ID = 10 AND RDA_STATUS = 'I' AND RDA_EXPORTED = 'N'"), 1);
    // Searched again: the inactive reduction left the map.
    EXPECT_EQ(map->grdMap->model()->rowCount(), 0);
}
