// The report windows worked through the form driver on a copy of the shop database,
// as a clerk works them: the company from the system parameter, the lookup fields
// (search, Enter, a cleared code), the checks before printing, the preview saved as
// PDF and read back, and the company selection and cursor put back after a failure.

#include "reports/forms/tests/ReportWindows.h"

#include "core/base/testsupport/DayLogMark.h"
#include "core/searchforms/TFrmSearch.h"
#include "platform/testsupport/QtTestPrinters.h"
#include "platform/ui/DBDateEdit.h"
#include "reports/forms/TFrmReportSales.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

using namespace reportstest;

namespace {

using ReportForms = ReportWindows<ReportShop>;

// Each case sets the parameter row, opens three windows and checks that the company fields are
// filled without a message box.
TEST_F(ReportForms, theCompanyComesFromTheSystemParameterWhenTheWindowShows)
{
    struct Case {
        const char* name;
        const char* parameter; // nullptr: no row at all
        const char* code;
        const char* description;
    };
    // Code and description are filled separately: company 2 gives both, while the unknown 9 keeps
    // its code and gets an empty description. An empty parameter and an absent row look the same
    // in the window.
    const Case cases[] = {
        {"set", "2", "2", "FILIAL NORTE LTDA"},
        {"empty", "", "", ""},
        {"absent", nullptr, "", ""},
        {"unknownCompany", "9", "9", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // companyParameter only inserts, so the row of the previous case has to go first; this
        // also produces the case with no row.
        exec(QStringLiteral("DELETE FROM SYSTEMPARAMETERSXCOMP"));
        if (c.parameter)
            companyParameter(c.parameter);
        for (const char* form : {"TFrmReportSales", "TFrmReportCfop", "TFrmReportSaleNfe"}) {
            SCOPED_TRACE(form);
            // Replaces the previous driver, so the text and box checks below concern this window
            // alone.
            open(form);
            EXPECT_EQ(f->text("edtEmpId"), QString::fromLatin1(c.code));
            EXPECT_EQ(f->text("edtDescEmp"), QString::fromLatin1(c.description));
            EXPECT_TRUE(f->boxes().isEmpty()) << f->boxes().texts().join('|').toStdString();
        }
    }
}

// Each step fills one more field than the last until the checks pass, which fixes their order:
// company, start date, end date. After each message the company filter and the cursor must be back
// to normal.
TEST_F(ReportForms, printWarnsOfAnEmptyCompanyOrDateInOrderAndFocusesIt)
{
    open("TFrmReportSales");
    struct Step {
        const char* company;
        const char* start;
        const char* end;
        const char* message;
        const char* focus;
    };
    // The last two rows pass the checks but find nothing: April has no sales in the shop, and a
    // period from 31 to 1 March is not refused but simply matches no record. A null focus means
    // that the focus isn't checked.
    const Step steps[] = {
        {"", "", "", "A empresa deve ser preenchido!", "edtEmpId"},
        {"1", "", "", "A Data Inicial deve ser preenchido!", "dtEmitionStart"},
        {"1", "01032024", "", "A Data Final deve ser preenchido!", "dtEmitionEnd"},
        {"1", "01042024", "30042024", "Nenhum registro encontrado para esse período", nullptr},
        {"1", "31032024", "01032024", "Nenhum registro encontrado para esse período", nullptr},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.message);
        // No Enter here, so the print click meets the code just as typed.
        typeCode("edtEmpId", s.company, false);
        period(s.start, s.end);
        // Drops the previous step's message, since the comparison below expects exactly one.
        f->boxes().clear();
        ASSERT_TRUE(f->press(QStringLiteral("sBtnPrint")));
        EXPECT_EQ(f->boxes().texts(), QStringList{QString::fromUtf8(s.message)});
        EXPECT_EQ(f->boxes().last().caption, QStringLiteral("AVISO"));
        if (s.focus) {
            EXPECT_EQ(f->focused(), QString::fromLatin1(s.focus));
        }
        EXPECT_FALSE(conexao->cdsCompany->Filtered());
        EXPECT_FALSE(QApplication::overrideCursor());
    }
    EXPECT_EQ(f->modals().shownCount(), 0) << "no preview, not even an empty one";
}

// Walks one window through its lookup fields in sequence, so later checks rely on earlier ones:
// the customer found at the start is the one whose description is cleared near the end.
TEST_F(ReportForms, lookupFieldsSearchCheckAndClearTheirDescriptions)
{
    open("TFrmReportSaleNfe");
    // F9 and the button search; a second F9 behind the open dialog does nothing.
    f->modals().then([this](QWidget* modal) {
        // This step runs while the F9 press below is still waiting on the modal dialog, which is
        // why it has to be queued before the key is sent.
        auto* search = qobject_cast<TFrmSearch*>(modal);
        ASSERT_TRUE(search);
        EXPECT_EQ(modal->windowTitle(), QStringLiteral("Consulta Clientes"));
        QTest::keyClick(f->control<QLineEdit>(QStringLiteral("edtCodPeople")), Qt::Key_F9);
        // Still one dialog shown, so the second F9 opened nothing.
        EXPECT_EQ(f->modals().shownCount(), 1);
        // The customer 2 picked, as the clerk does.
        search->btnSearchClick();
        // Makes customer 2 the current row, whose code ends up in the field when the dialog
        // closes.
        ASSERT_TRUE(search->CdsSearch()->Locate(QStringLiteral("Codigo"), 2));
        search->btnSairClick();
    });
    f->key(QStringLiteral("edtCodPeople"), Qt::Key_F9);
    // No step left means that the dialog did open; without this check the expectations inside the
    // queued step could be skipped unnoticed.
    EXPECT_EQ(f->modals().pendingSteps(), 0);
    EXPECT_EQ(f->text("edtCodPeople"), "2");
    EXPECT_EQ(f->focused(), "edtCodPeople");
    // Enter looks up the code, and the description is compared after it. The customer's name has
    // an apostrophe, an ampersand and a percent sign, so it also shows that these come through
    // unchanged.
    f->key(QStringLiteral("edtCodPeople"), Qt::Key_Return);
    EXPECT_EQ(f->text("edtDescPeople"), QStringLiteral("BRUNO D'ÁVILA & CIA 100%"));
    EXPECT_EQ(f->focused(), "edtDescPeople") << "a found code moves on to its description";

    // Queues the answer to the search that the button opens next; the product chosen has code 3.
    f->answerSearch(kSoap);
    ASSERT_TRUE(f->press(QStringLiteral("btnProduct")));
    EXPECT_EQ(f->text("edtIdProduct"), "3");
    EXPECT_EQ(f->modals().titles().last(), "Consulta Produto");

    // A plain field's unknown code: no box, no description, the focus stays.
    typeCode("edtCodVend", "77");
    EXPECT_TRUE(f->boxes().isEmpty());
    EXPECT_EQ(f->text("edtDescVend"), "");
    EXPECT_EQ(f->focused(), "edtCodVend");
    // A validated one warns and keeps the focus.
    typeCode("edtIdProduct", "30");
    EXPECT_EQ(f->boxes().texts(), QStringList{"O campo Product é inválido"});
    EXPECT_EQ(f->focused(), "edtIdProduct");
    // Letters never get into a code, pasted or typed.
    f->paste(QStringLiteral("edtCodVend"), QStringLiteral("1a"));
    // Only asks that the pasted text isn't taken over whole; what remains in the field is left
    // open.
    EXPECT_NE(f->text("edtCodVend"), "1a");

    // Emptying a code and leaving the field clears its description.
    EXPECT_FALSE(f->text("edtDescPeople").isEmpty());
    // Typed without Enter, so it is the move to the date field on the next line that makes the
    // window notice the empty code.
    typeCode("edtCodPeople", "", false);
    f->type(QStringLiteral("dtEmitionStart"), QStringLiteral("01032024"));
    EXPECT_EQ(f->text("edtDescPeople"), "");

    // Enter elsewhere goes to the next control; Escape closes nothing.
    f->key(QStringLiteral("dtEmitionStart"), Qt::Key_Return);
    EXPECT_EQ(f->focused(), "dtEmitionEnd");
    f->key(QStringLiteral("dtEmitionEnd"), Qt::Key_Escape);
    EXPECT_TRUE(f->form()->isVisible());
}

// Prints the same data twice, by date of sale and by date of payment. The sale is of 1 March and
// its cash part was received on 2 April, so the March period finds it the first way and not the
// second.
TEST_F(ReportForms, theSalesReportPreviewsItsPagesAndPutsTheSelectionAndCursorBack)
{
    companyParameter("1");
    // One sale of 100 with 3 pieces, split into payments of 60 and 40. The summary must therefore
    // count 1 sale, not 2: the average ticket is 100 / 1 = 100,00 and the pieces per sale are 3 /
    // 1 = 3,00.
    order({.id = 110, .date = QDate(2024, 3, 1), .payment = kCash, .total = "100", .pieces = "3"});
    orderPayment(110, kCash, "60");
    orderPayment(110, kBillet, "40");
    receivable({.order = 110, .payment = kCash, .paid = "60", .paidOn = QDate(2024, 4, 2)});
    open("TFrmReportSales");
    period();
    // Switches to payments and back, so the print must follow the last choice and not merely the
    // default.
    f->choose(QStringLiteral("rgDate"), QStringLiteral("Pagamento(s)"));
    f->choose(QStringLiteral("rgDate"), QStringLiteral("Venda(s)"));
    PdfText pdf;
    // Queued before the click because the press doesn't return until the modal preview is closed.
    queuePreview(pdf);
    ASSERT_TRUE(f->press(QStringLiteral("sBtnPrint")));
    EXPECT_EQ(f->modals().pendingSteps(), 0);
    EXPECT_TRUE(f->boxes().isEmpty()) << f->boxes().texts().join('|').toStdString();
    EXPECT_TRUE(pdf.inOrder({"Saída - Cliente / Vendedor / Tipo Operação", "Vendedor 1 JOAO VENDEDOR", "Total Vendedor 100,00 100,00",
                             "Qtde Vendas [1,00] Qtde Peças [3,00] Ticket Médio [100,00] P.A [3,00]"}))
        << pdf.allLines().join('\n').toStdString();
    EXPECT_TRUE(filteredWhilePreviewed) << "the company row is selected while the report is shown";
    // The fixture records BlankCursor when no override is set, so an arrow here proves that one
    // was in force during the preview.
    EXPECT_EQ(cursorWhilePreviewed, Qt::ArrowCursor);
    EXPECT_FALSE(conexao->cdsCompany->Filtered());
    EXPECT_FALSE(QApplication::overrideCursor());

    // The period of payments: received in April, so March has nothing.
    f->choose(QStringLiteral("rgDate"), QStringLiteral("Pagamento(s)"));
    ASSERT_TRUE(f->press(QStringLiteral("sBtnPrint")));
    EXPECT_EQ(f->boxes().texts(), QStringList{"Nenhum registro encontrado para esse período"});
    // Still the one preview of the first print; the second ended with the message.
    EXPECT_EQ(f->modals().shownCount(), 1);
}

// One seeded invoice feeds both windows, so their figures can be checked against each other: 3
// units at 8.50 make 25.50, printed as 25,50 in each report.
TEST_F(ReportForms, theOtherTwoReportsPreviewThroughTheirWindows)
{
    companyParameter("1");
    invoice({.id = 701, .date = QDate(2024, 3, 2), .number = 1001, .total = "25.50"});
    invoiceItem(701, kRice, kCfop5102, kRule5102, "3", "8.50", "25.50", "4.59");
    struct Case {
        const char* form;
        QStringList texts;
    };
    // The texts must turn up in the PDF in this order, so a case also checks that headings come
    // before rows and rows before totals.
    const Case cases[] = {
        {"TFrmReportCfop", {"Saída por Operação Fiscal", "NF-E", "5102 25,50 4,59", "Total Geral Saídas 25,50 4,59",
                            "Receita vendas do período 25,50"}},
        {"TFrmReportSaleNfe", {"Saída - Cliente / Nota Fiscal", "Nro Nota 1001", "A1 ARROZ TIPO 1 5KG UN 3,00 8,50 0,00 25,50",
                               "Total 25,50"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        open(c.form);
        period();
        PdfText pdf;
        queuePreview(pdf);
        ASSERT_TRUE(f->press(QStringLiteral("sBtnPrint")));
        EXPECT_EQ(f->modals().pendingSteps(), 0);
        EXPECT_TRUE(pdf.inOrder(c.texts)) << pdf.allLines().join('\n').toStdString();
        EXPECT_FALSE(conexao->cdsCompany->Filtered());
    }
}

// The failure comes after the field checks have passed: company and period are filled in while the
// database is still open, and the connection is closed just before printing.
TEST_F(ReportForms, aReportThatFailsToOpenShowsTheErrorLogsItAndPutsEverythingBack)
{
    open("TFrmReportSales");
    typeCode("edtEmpId", "1");
    period();
    SqlConection().close(); // the database went away
    DayLogMark log;
    ASSERT_TRUE(f->press(QStringLiteral("sBtnPrint")));
    // An assertion rather than an expectation, because the next lines read the last box and need
    // one to exist.
    ASSERT_EQ(f->boxes().count(), 1);
    EXPECT_EQ(f->boxes().last().caption, QStringLiteral("ERRO"));
    // Only the fixed beginning is compared, as the rest of the message depends on the error
    // raised.
    EXPECT_TRUE(f->boxes().last().text.startsWith(QStringLiteral("Erro ao executar a operação: "))) << f->boxes().last().text.toStdString();
    // Exactly one line, so an error logged twice on its way up would fail here as well.
    EXPECT_EQ(log.grep(QStringLiteral("Erro em TFrmReportSales.sBtnPrint")).size(), 1) << log.lines().join('\n').toStdString();
    EXPECT_EQ(f->modals().shownCount(), 0) << "no preview";
    EXPECT_FALSE(conexao->cdsCompany->Filtered());
    EXPECT_FALSE(QApplication::overrideCursor());
    EXPECT_TRUE(f->form()->isVisible()) << "the window answers the next click";
}

} // namespace
