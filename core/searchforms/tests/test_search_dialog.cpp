// The search dialog as its callers and users meet it: criteria of the kind, keys,
// the result handed back or not, the failure box, sorting, printing and the
// spreadsheet copy, all on the seeded shop database.
#include "core/base/MessageRecorder.h"
#include "core/search/tests/SearchFixture.h"
#include "core/searchforms/TFrmSearch.h"
#include "core/searchforms/TFrmTypeReport.h"
#include "core/sql/SqlConnections.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/textprint/TextPrintPreview.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/ModalDriver.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Opens the shared connection on the fixture's database, because TFrmSearch builds its session on
// SqlConection(). The tests queue their steps on a ModalDriver before opening a dialog: exec()
// blocks the test body, so a step has to act on the dialog, copy out what is checked later and
// close it.
class SearchDialog : public SearchFixture
{
protected:
    void SetUp() override
    {
        SearchFixture::SetUp();
        Config().User_Name = QStringLiteral("SYSDBA");
        // A fatal failure in SetUp keeps the test body from running without a connection.
        ASSERT_TRUE(ConnectDataBase(SearchDatabase::path()));
    }
    void TearDown() override
    {
        // Closed before the base fixture cleans up, the reverse of the order in SetUp.
        SqlConection().close();
        SearchFixture::TearDown();
    }
    // The dialog, active so that keys reach the focused control as a user's would.
    static TFrmSearch* dialogOf(QWidget* modal)
    {
        auto* d = qobject_cast<TFrmSearch*>(modal);
        d->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(d));
        return d;
    }
    // The focus is set first because SearchDialogKey goes by the focused widget. Return there runs
    // the search and moves on to the grid.
    static void typeAndEnter(TFrmSearch* d, const QString& text)
    {
        d->edtSearch->setFocus();
        QTest::keyClicks(d->edtSearch, text);
        QTest::keyClick(d->edtSearch, Qt::Key_Return);
    }
};

TEST_F(SearchDialog, ShowsTheKindsCriteriaAndSearchesNothingYet)
{
    ModalDriver driver;
    QStringList criteria;
    // Both flags start opposite to what is expected, so a step that never ran fails the test too.
    bool printVisible = true;
    bool searched = true;
    driver.then([&](QWidget* modal) {
        TFrmSearch* d = dialogOf(modal);
        for (int i = 0; i < d->cbTypeSearch->count(); ++i)
            criteria << d->cbTypeSearch->itemText(i);
        printVisible = d->sBtnPrint->isVisible();
        searched = d->CdsSearch()->Active();
        d->reject();
    });
    EXPECT_TRUE(RunSearchDialog(nullptr, QStringLiteral("Consulta Usuário"), skUsers).isEmpty());
    EXPECT_EQ(driver.titles(), QStringList{QStringLiteral("Consulta Usuário")});
    EXPECT_EQ(criteria, (QStringList{QStringLiteral("Nome"), QStringLiteral("Login")}));
    EXPECT_FALSE(printVisible);
    EXPECT_FALSE(searched);

    // The second dialog has a printable kind and no caption, which covers the visible print button
    // and the fallback title. Closing the window counts as cancel.
    driver.then([&](QWidget* modal) {
        printVisible = dialogOf(modal)->sBtnPrint->isVisible();
        modal->close();
    });
    RunSearchDialog(nullptr, QString(), skCity);
    EXPECT_TRUE(printVisible);
    EXPECT_EQ(driver.titles().last(), QStringLiteral("Consulta"));
}

// Follows one lookup by keyboard alone: "curi" becomes "CURI" in the edit, Return searches and
// focuses the grid, and a second Return there accepts with the current row.
TEST_F(SearchDialog, EnterSearchesInUpperCaseAndASecondEnterHandsTheRowBack)
{
    ModalDriver driver;
    QString typed;
    bool gridFocused = false;
    driver.then([&](QWidget* modal) {
        TFrmSearch* d = dialogOf(modal);
        typeAndEnter(d, QStringLiteral("curi"));
        typed = d->edtSearch->text();
        gridFocused = d->dbgDados->hasFocus();
        QTest::keyClick(d->dbgDados, Qt::Key_Return);
        // Should the second Return not close the dialog, this ends exec() with an empty result,
        // and the checks below fail instead of the test hanging.
        if (d->isVisible())
            d->reject();
    });
    const QVariantMap row = RunSearchDialog(nullptr, QStringLiteral("Consulta Cidades"), skCity);
    EXPECT_EQ(typed, QStringLiteral("CURI"));
    EXPECT_TRUE(gridFocused);
    EXPECT_EQ(row.value(QStringLiteral("Codigo")).toInt(), 1);
    EXPECT_EQ(row.value(QStringLiteral("Cidade")).toString(), QStringLiteral("CURITIBA"));
}

TEST_F(SearchDialog, SairHandsTheCurrentRowBackAndEscNothing)
{
    ModalDriver driver;
    driver.then([](QWidget* modal) {
        TFrmSearch* d = dialogOf(modal);
        d->btnSearchClick();
        // Moves off the first row, so that code 3 shows the current row is returned and not simply
        // the first.
        d->CdsSearch()->Last();
        d->btnSair->click();
    });
    const QVariantMap row = RunSearchDialog(nullptr, QString(), skPeople);
    EXPECT_EQ(row.value(QStringLiteral("Codigo")).toInt(), 3);

    driver.then([](QWidget* modal) {
        TFrmSearch* d = dialogOf(modal);
        d->btnSearchClick();
        QTest::keyClick(d->dbgDados, Qt::Key_Escape);
        // If Esc did not close the dialog, accepting it here would hand a row back and fail the
        // emptiness check.
        if (d->isVisible())
            d->accept();
    });
    EXPECT_TRUE(RunSearchDialog(nullptr, QString(), skPeople).isEmpty());

    // Sair before any search: nothing to hand back.
    driver.then([](QWidget* modal) { dialogOf(modal)->btnSair->click(); });
    EXPECT_TRUE(RunSearchDialog(nullptr, QString(), skPeople).isEmpty());
}

// The inner call is made from within the open dialog. It has to return empty without showing
// anything, which the driver's count of one confirms, and FrmSearch has to be null once the outer
// dialog is gone.
TEST_F(SearchDialog, OnlyOneSearchAtATime)
{
    ModalDriver driver;
    bool innerEmpty = false;
    int shown = 0;
    driver.then([&](QWidget* modal) {
        ++shown;
        innerEmpty = RunSearchDialog(modal, QString(), skCity).isEmpty();
        dialogOf(modal)->reject();
    });
    RunSearchDialog(nullptr, QString(), skCity);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(driver.shownCount(), 1);
    EXPECT_TRUE(innerEmpty);
    EXPECT_TRUE(FrmSearch.isNull());
}

// Takes snapshots inside the dialog, since its widgets no longer exist after RunSearchDialog
// returns. The first is taken on criterion 0, a text one, and the second after the switch to a
// date.
TEST_F(SearchDialog, DateCriteriaShowTheDateEdits)
{
    ModalDriver driver;
    struct Seen {
        bool edit, dates;
        QDate start, end;
    } atText{}, atDate{}, prices{};
    driver.then([&](QWidget* modal) {
        TFrmSearch* d = dialogOf(modal);
        atText = {d->edtSearch->isVisible(), d->dtDataIni->isVisible(), {}, {}};
        d->cbTypeSearch->setCurrentIndex(3); // "Data Pedido"
        // setCurrentIndex does not emit `activated`, so the slot is called directly, as in the
        // other tests that change the criterion.
        d->cbTypeSearchClick();
        atDate = {d->edtSearch->isVisible(), d->dtDataIni->isVisible(), d->dtDataIni->date(), d->dtFinal->date()};
        // The dates are left at today on both ends, so the search covers one day, and accepting
        // hands back its first row.
        d->btnSearchClick();
        d->accept();
    });
    const QVariantMap order = RunSearchDialog(nullptr, QString(), skOrderSale);
    EXPECT_TRUE(atText.edit);
    EXPECT_FALSE(atText.dates);
    EXPECT_FALSE(atDate.edit);
    EXPECT_TRUE(atDate.dates);
    EXPECT_EQ(atDate.start, QDate::currentDate());
    EXPECT_EQ(atDate.end, QDate::currentDate());
    EXPECT_EQ(order.value(QStringLiteral("Codigo")).toInt(), 2) << "today's orders, newest first";

    // The first criterion of this kind is already a period, so the date edits show without a
    // choice being made.
    driver.then([&](QWidget* modal) {
        TFrmSearch* d = dialogOf(modal);
        prices = {d->edtSearch->isVisible(), d->dtDataIni->isVisible(), d->dtDataIni->date(), d->dtFinal->date()};
        d->reject();
    });
    RunSearchDialog(nullptr, QString(), skTablePrice);
    const QDate today = QDate::currentDate();
    EXPECT_TRUE(prices.dates);
    EXPECT_EQ(prices.start, QDate(today.year(), today.month(), 1).addMonths(-1));
    EXPECT_EQ(prices.end, today.addMonths(3));
}

// Letters given for a numeric code make the search return false, not throw. That leads to the
// error box, and the dialog remains open for another try.
TEST_F(SearchDialog, FailingSearchShowsItsBoxOnceAndTheDialogStaysOpen)
{
    MessageRecorder boxes;
    ModalDriver driver;
    bool open = false;
    driver.then([&](QWidget* modal) {
        TFrmSearch* d = dialogOf(modal);
        d->cbTypeSearch->setCurrentIndex(1); // "Codigo": a number
        d->cbTypeSearchClick();
        typeAndEnter(d, QStringLiteral("abc"));
        open = d->isVisible();
        d->reject();
    });
    RunSearchDialog(nullptr, QString(), skProduct);
    EXPECT_TRUE(open);
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("Não foi possivel executa esta pesquisa")});
    EXPECT_EQ(boxes.last().kind, mkError);
    // RunSearchShowingFailure logs just for an exception, and the box shows that there was none,
    // so neither line was written by it.
    EXPECT_EQ(logLines().size(), 2);
}

// A text longer than the column it is compared with finds nothing; it is no failure.
TEST_F(SearchDialog, ATextLongerThanTheColumnFindsNoRowAndShowsNoBox)
{
    const struct {
        const char* name;
        int kind;
        int criterion;
        const char* text;
    } cases[] = {
        {"contains_in_a_login_of_ten", skUsers, 1, "MARIAMARIAMARIAMARIA"},
        {"equals_a_document_of_fourteen", skSupplierDoc, 2, "998887770001669988877700016699888777"},
    };
    // The recorder and the driver are created anew for each case, so the boxes counted belong to
    // that case alone.
    for (const auto& c : cases) {
        MessageRecorder boxes;
        ModalDriver driver;
        // -1 stands for a dataset that is not open, which keeps a search that failed apart from
        // one that ran and found 0 rows.
        int rows = -1;
        driver.then([&](QWidget* modal) {
            TFrmSearch* d = dialogOf(modal);
            d->cbTypeSearch->setCurrentIndex(c.criterion);
            d->cbTypeSearchClick();
            typeAndEnter(d, QString::fromLatin1(c.text));
            rows = d->CdsSearch()->Active() ? d->CdsSearch()->RecordCount() : -1;
            d->reject();
        });
        RunSearchDialog(nullptr, QString(), c.kind);
        EXPECT_EQ(rows, 0) << c.name;
        EXPECT_TRUE(boxes.isEmpty()) << c.name << ": " << boxes.texts().join(QLatin1Char('\n')).toStdString();
    }
}

// The price is read through displayText, which goes through the display format ShapeSearchGrid put
// on the field: hence "25,90" with both decimals.
TEST_F(SearchDialog, AmountColumnsShowTwoDecimalsAndTitlesSortAlternately)
{
    ModalDriver driver;
    QString price;
    QStringList order;
    driver.then([&](QWidget* modal) {
        TFrmSearch* d = dialogOf(modal);
        d->btnSearchClick();
        price = d->CdsSearch()->FieldByName(QStringLiteral("Pço de Venda"))->displayText();
        // Two clicks on the same title sort in opposite directions, so the current row's code is 2
        // after the first and 1 after the second.
        d->dbgDadosTitleClick(0);
        order << d->CdsSearch()->FieldByName(QStringLiteral("Codigo"))->asString();
        d->dbgDadosTitleClick(0);
        order << d->CdsSearch()->FieldByName(QStringLiteral("Codigo"))->asString();
        d->reject();
    });
    RunSearchDialog(nullptr, QString(), skProduct);
    EXPECT_EQ(price, QStringLiteral("25,90"));
    EXPECT_EQ(order, (QStringList{QStringLiteral("2"), QStringLiteral("1")}));
}

// Presses the print button three times from one step. Each press blocks in its own choice dialog,
// so the steps queued below are used up in order: choice, preview, choice, choice. The list of
// titles at the end confirms that sequence and that the cancelled press opened nothing more.
TEST_F(SearchDialog, PrintOffersScreenOrSpreadsheet)
{
    ModalDriver driver;
    QStringList printed;
    QString sheet;
    // Catches the path instead of starting a spreadsheet program. The lambda refers to a local
    // variable, so the previous opener has to be back before the test ends.
    const auto previous = TFrmSearch::SetSheetOpener([&](const QString& path) { sheet = path; });
    driver.then([&](QWidget* modal) {
        TFrmSearch* d = dialogOf(modal);
        d->btnSearchClick();
        d->sBtnPrint->click();      // "Tela"
        d->sBtnPrint->click();      // "Excel"
        d->sBtnPrint->click();      // cancelled
        d->reject();
    });
    // Leaves the preselected "Tela" as it is, which leads to the preview handled by the next step.
    driver.then([](QWidget* modal) { qobject_cast<TFrmTypeReport*>(modal)->sBtnPrint->click(); });
    driver.then([&](QWidget* modal) {
        auto* preview = qobject_cast<TextPrintPreview*>(modal);
        // Copied before accept, as the preview is gone by the time of the checks.
        printed = preview->document().pageText(0);
        preview->accept();
    });
    driver.then([](QWidget* modal) {
        auto* choice = qobject_cast<TFrmTypeReport*>(modal);
        choice->setItemIndex(1);
        choice->sBtnPrint->click();
    });
    driver.then([](QWidget* modal) { qobject_cast<TFrmTypeReport*>(modal)->btnSair->click(); });
    RunSearchDialog(nullptr, QString(), skCity);
    TFrmSearch::SetSheetOpener(previous);

    EXPECT_EQ(driver.titles(), (QStringList{QStringLiteral("Consulta"), QStringLiteral("Tipo"), QStringLiteral("Visualização"),
                                            QStringLiteral("Tipo"), QStringLiteral("Tipo")}));
    ASSERT_FALSE(printed.isEmpty());
    EXPECT_EQ(printed.first(), QStringLiteral("Listagem de Cidade(s)"));
    // The page number comes last because this layout prints no total after it.
    EXPECT_EQ(printed.last(), QStringLiteral("Página 001"));
    EXPECT_TRUE(sheet.endsWith(QStringLiteral(".xlsx")));
    EXPECT_TRUE(QFile::exists(sheet));
    // The export writes a real file into the temporary folder, so the test removes it.
    QFile::remove(sheet);
}

} // namespace
