// The report definition editor worked through the form driver, as a clerk works it,
// on a copy of the shop database with its seeded catalogue: a definition created
// with filters and users through their dialogs, saved above the catalogue's keys
// with its query in upper case, searched, loaded, edited and deleted; the pages'
// buttons and the query following the definition's state; each filter warning in
// its order with the control it focuses; the user dialog's lookup; a failed save.

#include "reports/forms/tests/ReportWindows.h"
#include "reports/tests/SupplierShop.h"

#include "platform/testsupport/QtTestPrinters.h"
#include "platform/ui/DBMemo.h"
#include "reports/definitions/TDmReport.h"

#include <QPlainTextEdit>
#include <QTabWidget>

using namespace reportstest;

namespace {

// Opens the editor afresh for each test, with no definition left in the shared data module and
// with the seeded definitions noted in `catalogue` for comparing afterwards.
class DefinitionEditor : public ReportWindows<SupplierShop>
{
protected:
    void SetUp() override
    {
        ReportWindows<SupplierShop>::SetUp();
        // The program's data module outlives the windows: nothing of the last test.
        DmReport().cdsReport->Close();
        // Taken before the window opens, so it shows the definitions as seeded.
        catalogue = definitions();
        open("TFrmReport");
    }
    // One line per definition and filter, as id, name, status, filter id and column joined by "|".
    // The left join keeps a definition without filters, which ends in "|0|"; COALESCE is needed
    // because a NULL operand would make the whole joined text NULL. Ids above 14 are left out: the
    // tests' own definitions start at 15.
    QStringList definitions()
    {
        QStringList out;
        const DbResult r = db.query(QStringLiteral("SELECT R.RPT_ID || '|' || R.RPT_NAME || '|' || R.RPT_STATUS || '|' || "
                                                   "COALESCE(I.IPT_ID, 0) || '|' || COALESCE(I.IPT_FILTER, '') FROM REPORT R "
                                                   "LEFT JOIN ITEMREPORT I ON I.RPT_ID = R.RPT_ID WHERE R.RPT_ID <= 14 ORDER BY R.RPT_ID, I.IPT_ID"));
        for (int i = 0; i < r.rowCount(); ++i)
            out << r.value(i, 0).toString();
        return out;
    }
    // The filter dialog comes up next: `steps` work it (and must close it).
    void inFilterDialog(const std::function<void()>& steps)
    {
        // Only queues the steps, so it has to be called before the button that opens the dialog is
        // pressed: that press returns only when the modal dialog has closed. The lambda holds its
        // own copy of `steps`, since the caller's temporary is gone by then.
        f->modals().then([this, steps](QWidget* dialog) {
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Filtro"));
            f->within(dialog, steps);
        });
    }
    void inUserDialog(const std::function<void()>& steps)
    {
        // Queued ahead of the button press in the same way as the filter dialog's steps.
        f->modals().then([this, steps](QWidget* dialog) {
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Usuários"));
            f->within(dialog, steps);
        });
    }
    // The order matters: the return column is shown only for PESQUISA, and choosing a table clears
    // it, so type and table come first. Pass `field` with PESQUISA only.
    void typeFilter(const char* name, const char* column, const char* type, const char* table, const char* field = nullptr)
    {
        f->type(QStringLiteral("dbeName"), QString::fromUtf8(name));
        f->type(QStringLiteral("dbeFilter"), QString::fromLatin1(column));
        f->choose(QStringLiteral("dbcDataType"), QString::fromLatin1(type));
        f->choose(QStringLiteral("dbltable"), QString::fromLatin1(table));
        if (field)
            f->choose(QStringLiteral("dblReturnLockup"), QString::fromLatin1(field));
    }
    // The page of that caption in front, as a click on its tab brings it.
    void page(int index) { f->control<QTabWidget>(QStringLiteral("pgcReport"))->setCurrentIndex(index); }
    // A closed data set counts as 0 rows and is not asked for its record count.
    int rowsOf(ClientDataSet* cds) { return cds->Active() ? cds->RecordCount() : 0; }
    // The rows of a query, each row's values joined by "|" (NULL as nothing).
    QStringList rows(const char* sql)
    {
        QStringList out;
        const DbResult r = db.query(QString::fromLatin1(sql));
        for (int i = 0; i < r.rowCount(); ++i) {
            QStringList cells;
            for (int c = 0; c < r.columnCount(); ++c)
                cells << r.value(i, c).toString();
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }

    QStringList catalogue;
};

// One definition goes through its whole life here, and the later parts rely on the key 15 that the
// first save gives it.
TEST_F(DefinitionEditor, aDefinitionIsCreatedWithFiltersAndUsersThenLoadedEditedAndDeleted)
{
    // Nothing is being edited yet, so both button panels are off and the query is read-only.
    EXPECT_FALSE(f->isEnabled(QStringLiteral("pnFilters")));
    EXPECT_FALSE(f->isEnabled(QStringLiteral("pnPermition")));
    EXPECT_TRUE(f->control<QPlainTextEdit>(QStringLiteral("dbrQuery"))->isReadOnly());
    EXPECT_EQ(f->control<QTabWidget>(QStringLiteral("pgcReport"))->tabText(0), QStringLiteral("   Filtros    "));

    ASSERT_TRUE(f->press(QStringLiteral("btnInsert")));
    EXPECT_EQ(f->focused(), "dbeDescription");
    EXPECT_EQ(f->text("dbcTag"), "CADASTRO");
    EXPECT_TRUE(f->isEnabled(QStringLiteral("pnFilters")));
    EXPECT_FALSE(f->control<QPlainTextEdit>(QStringLiteral("dbrQuery"))->isReadOnly());
    f->type(QStringLiteral("dbeDescription"), QStringLiteral("vendas por cliente"));
    f->choose(QStringLiteral("dbcTag"), QStringLiteral("SAÍDA"));
    page(1);
    // Typed in lower case throughout, the quoted 'sao' included, so that the saved text shows the
    // conversion reaching string literals and parameter names too.
    f->type(QStringLiteral("dbrQuery"), QStringLiteral("select * from drivesale where peo_id = :cliente and x = 'sao'"));
    page(0);

    // The steps are queued first; the press of btnInsertFilter below then runs them inside the
    // dialog. A failing ASSERT in the lambda leaves only the lambda, not the test.
    inFilterDialog([this] {
        typeFilter("Cliente", "peo_id", "PESQUISA", "PEOPLE", "PEO_NAME");
        EXPECT_TRUE(f->control(QStringLiteral("dblReturnLockup"))->isVisible());
        ASSERT_TRUE(f->press(QStringLiteral("btnPost")));
    });
    ASSERT_TRUE(f->press(QStringLiteral("btnInsertFilter")));
    inFilterDialog([this] {
        // No return column is given, as a date filter has none to choose.
        typeFilter("Data", "DVS_DATE", "DATA", "DRIVESALE");
        EXPECT_FALSE(f->control(QStringLiteral("dblReturnLockup"))->isVisible()) << "only a search returns a column";
        ASSERT_TRUE(f->press(QStringLiteral("btnPost")));
    });
    ASSERT_TRUE(f->press(QStringLiteral("btnInsertFilter")));
    page(2);
    inUserDialog([this] {
        f->type(QStringLiteral("dbeUsuId"), QStringLiteral("2"));
        // Enter looks up the typed code and fills in the login; the code alone is what gets
        // stored.
        f->key(QStringLiteral("dbeUsuId"), Qt::Key_Return);
        EXPECT_EQ(f->text("dbeUsuName"), "JOAO");
        ASSERT_TRUE(f->press(QStringLiteral("btnPost")));
    });
    ASSERT_TRUE(f->press(QStringLiteral("btnInsertUser")));
    // Queued steps that never ran would take their expectations with them unnoticed; zero pending
    // proves that all three dialogs came up.
    EXPECT_EQ(f->modals().pendingSteps(), 0);
    EXPECT_TRUE(f->boxes().isEmpty()) << f->boxes().texts().join('|').toStdString();
    // The rows are counted in the data module, where they wait; the definition itself has not been
    // saved yet.
    EXPECT_EQ(rowsOf(DmReport().cdsItemReport), 2);
    EXPECT_EQ(rowsOf(DmReport().cdsReportUsers), 1);

    ASSERT_TRUE(f->press(QStringLiteral("btnPost")));
    EXPECT_TRUE(f->boxes().isEmpty()) << f->boxes().texts().join('|').toStdString();
    EXPECT_FALSE(f->isEnabled(QStringLiteral("pnFilters")));
    // The save was made from the users page, so index 0 shows that saving brings the filters page
    // back to the front.
    EXPECT_EQ(f->control<QTabWidget>(QStringLiteral("pgcReport"))->currentIndex(), 0);
    // The new key follows the 14 seeded ones, and the menu is stored by its code 03 rather than by
    // the caption SAÍDA.
    EXPECT_EQ(rows("SELECT RPT_ID, RPT_NAME, RPT_MENU FROM REPORT WHERE RPT_ID > 14"), QStringList{"15|VENDAS POR CLIENTE|03"});
    EXPECT_EQ(QString::fromUtf8(value(QStringLiteral("SELECT RPT_QUERY FROM REPORT WHERE RPT_ID = 15")).toByteArray()),
              QStringLiteral("SELECT * FROM DRIVESALE WHERE PEO_ID = :CLIENTE AND X = 'SAO'"));
    // Captions have become codes, PESQUISA as SER and DATA as DAT, and the typed peo_id is in
    // upper case while the filter's name keeps its case. The bar at the end of the second row is
    // its empty return column.
    EXPECT_EQ(rows("SELECT IPT_NAME, IPT_FILTER, IPT_DATATYPE, IPT_TABLE, IPT_FIELD FROM ITEMREPORT WHERE RPT_ID = 15 ORDER BY IPT_ID"),
              (QStringList{"Cliente|PEO_ID|SER|PEOPLE|PEO_NAME", "Data|DVS_DATE|DAT|DRIVESALE|"}));
    EXPECT_EQ(rows("SELECT USU_ID FROM REPORTXUSERS WHERE RPT_ID = 15"), QStringList{"2"});

    // Searched and loaded by its code.
    f->answerSearch(15);
    f->key(QStringLiteral("edtCodigo"), Qt::Key_F9);
    EXPECT_EQ(f->modals().titles().last(), "Consulta Relatório");
    EXPECT_EQ(f->text("edtCodigo"), "15");
    EXPECT_EQ(f->focused(), "edtCodigo");
    f->key(QStringLiteral("edtCodigo"), Qt::Key_Return);
    EXPECT_EQ(f->text("dbeDescription"), "VENDAS POR CLIENTE");
    EXPECT_EQ(f->text("dbcTag"), "SAÍDA");
    EXPECT_EQ(rowsOf(DmReport().cdsItemReport), 2);
    // The field holds the code SER; displayText gives the caption that belongs to it.
    EXPECT_EQ(DmReport().cdsItemReport->FieldByName(QStringLiteral("IPT_DATATYPE"))->displayText(), "PESQUISA")
        << "the grid shows the type's caption";

    ASSERT_TRUE(f->press(QStringLiteral("btnEdit")));
    f->type(QStringLiteral("dbeDescription"), QStringLiteral("VENDAS POR CLIENTE E DATA"));
    page(2);
    // The deletion happens in the data module and reaches the table with the btnPost below,
    // together with the new name.
    ASSERT_TRUE(f->press(QStringLiteral("btnDeleteUser")));
    ASSERT_TRUE(f->press(QStringLiteral("btnPost")));
    EXPECT_EQ(rows("SELECT RPT_NAME FROM REPORT WHERE RPT_ID = 15"), QStringList{"VENDAS POR CLIENTE E DATA"});
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM REPORTXUSERS WHERE RPT_ID = 15")).toInt(), 0);

    f->type(QStringLiteral("edtCodigo"), QStringLiteral("15"));
    f->key(QStringLiteral("edtCodigo"), Qt::Key_Return);
    ASSERT_TRUE(f->press(QStringLiteral("btnDelete")));
    EXPECT_EQ(f->boxes().texts(), QStringList{"Deseja excluir este Registro? "});
    EXPECT_EQ(f->boxes().last().caption, QStringLiteral("CONFIRMA"));
    // Deleting keeps the row and sets its status to I, which is why code 15 loads nothing
    // afterwards.
    EXPECT_EQ(rows("SELECT RPT_STATUS FROM REPORT WHERE RPT_ID = 15"), QStringList{"I"});
    f->type(QStringLiteral("edtCodigo"), QStringLiteral("15"));
    f->key(QStringLiteral("edtCodigo"), Qt::Key_Return);
    EXPECT_EQ(f->text("dbeDescription"), "") << "a deleted definition no longer loads";
    EXPECT_EQ(f->focused(), "edtCodigo");
    // definitions() stops at id 14, so the row left behind under 15 does not disturb the
    // comparison.
    EXPECT_EQ(definitions(), catalogue) << "the seeded definitions are untouched";

    // A seeded definition is loaded last so that the data set is open when the window closes.
    f->type(QStringLiteral("edtCodigo"), QStringLiteral("1"));
    f->key(QStringLiteral("edtCodigo"), Qt::Key_Return);
    EXPECT_EQ(f->text("dbeDescription"), "RECEBER -> TITULOS A VENCER");
    EXPECT_TRUE(f->close());
    f.reset();
    // The data module outlives the window, so its data set can still be asked; the window's
    // destructor is what closed it.
    EXPECT_FALSE(DmReport().cdsReport->Active()) << "closing the window lets the definition go";
}

// Covers the filter checks, then a repeated column, then the ways out of the dialog that drop the
// row.
TEST_F(DefinitionEditor, theFilterDialogWarnsInItsOrderAndFocusesEachField)
{
    ASSERT_TRUE(f->press(QStringLiteral("btnInsert")));
    // The press itself succeeds, because the button is enabled while editing; the handler returns
    // without a dialog, which the count of 0 shows.
    ASSERT_TRUE(f->press(QStringLiteral("btnInsertFilter"))) << "no dialog before the definition has a name";
    EXPECT_EQ(f->modals().shownCount(), 0);
    f->type(QStringLiteral("dbeDescription"), QStringLiteral("PRODUTOS"));

    // One round in the same open dialog: `type` changes some controls, btnPost is pressed, then
    // message and focus are compared. What earlier rounds entered stays, so each round mends one
    // fault and meets the next check.
    struct Step {
        std::function<void(FormDriver&)> type;
        const char* message; // null: kept, the dialog closes
        const char* focus;
    };
    // The column prd_nope goes in at the third round but is refused only at the fourth, once a
    // table is chosen: it cannot be checked against a table before that.
    const std::vector<Step> steps = {
        {[](FormDriver&) {}, "O Campo nome deve ser preenchido!", "dbeName"},
        {[](FormDriver& d) { d.type(QStringLiteral("dbeName"), QStringLiteral("Produto")); }, "O Campo filtro deve ser preenchido!",
         "dbeFilter"},
        {[](FormDriver& d) { d.type(QStringLiteral("dbeFilter"), QStringLiteral("prd_nope")); }, "O Campo tabela deve ser preenchido!",
         "dbltable"},
        {[](FormDriver& d) { d.choose(QStringLiteral("dbltable"), QStringLiteral("PRODUCT")); }, "filtro inválido nessa tabela", "dbeFilter"},
        {[](FormDriver& d) {
             // Mending the column and choosing PESQUISA together makes the return column visible
             // and required, so that is the next warning.
             d.type(QStringLiteral("dbeFilter"), QStringLiteral("prd_id"));
             d.choose(QStringLiteral("dbcDataType"), QStringLiteral("PESQUISA"));
         },
         "O Campo Retorno da Pesquisa deve ser preenchido!", "dblReturnLockup"},
        {[](FormDriver& d) { d.choose(QStringLiteral("dblReturnLockup"), QStringLiteral("PRD_DESCRIPTION")); }, nullptr, nullptr},
    };
    inFilterDialog([this, &steps] {
        // A new filter starts as CARACTER, so the first four rounds are not asked for a return
        // column.
        EXPECT_EQ(f->text("dbcDataType"), "CARACTER");
        EXPECT_EQ(f->focused(), "dbeName");
        for (const Step& s : steps) {
            SCOPED_TRACE(s.message ? s.message : "kept");
            // Cleared each round, so the comparison below sees only this round's message.
            f->boxes().clear();
            s.type(*f);
            ASSERT_TRUE(f->press(QStringLiteral("btnPost")));
            // The last round is kept and closes the dialog, so there is no message or focus left
            // to compare.
            if (!s.message)
                return;
            EXPECT_EQ(f->boxes().texts(), QStringList{QString::fromUtf8(s.message)});
            EXPECT_EQ(f->boxes().last().caption, QStringLiteral("AVISO"));
            EXPECT_EQ(f->focused(), QString::fromLatin1(s.focus));
        }
    });
    ASSERT_TRUE(f->press(QStringLiteral("btnInsertFilter")));
    EXPECT_EQ(f->modals().pendingSteps(), 0);
    EXPECT_EQ(rowsOf(DmReport().cdsItemReport), 1);

    // The same column again is refused; Cancelar and Escape leave the list as it was.
    inFilterDialog([this] {
        // Name and type differ from the first filter; the column alone, stored as PRD_ID from the
        // typed prd_id, makes it a repeat.
        typeFilter("De novo", "PRD_ID", "NUMERICO", "PRODUCT");
        f->boxes().clear();
        ASSERT_TRUE(f->press(QStringLiteral("btnPost")));
        EXPECT_EQ(f->boxes().texts(), QStringList{"filtro já existente para esse relatorio!"});
        EXPECT_EQ(f->focused(), "dbeFilter");
        // The refusal leaves the dialog open, so the steps must close it or the press that opened
        // it would not return.
        ASSERT_TRUE(f->press(QStringLiteral("btnCancel")));
    });
    ASSERT_TRUE(f->press(QStringLiteral("btnInsertFilter")));
    inFilterDialog([this] {
        typeFilter("Grupo", "GRP_ID", "NUMERICO", "PRODUCT");
        // All fields are filled in and would pass on their own, so the count staying at 1 is due
        // to Escape.
        f->key(QStringLiteral("dbeName"), Qt::Key_Escape);
    });
    ASSERT_TRUE(f->press(QStringLiteral("btnInsertFilter")));
    EXPECT_EQ(f->modals().pendingSteps(), 0);
    EXPECT_EQ(rowsOf(DmReport().cdsItemReport), 1);

    // Altering the search lists its table's columns for the return column.
    inFilterDialog([this] {
        // The row reopens with its stored values; the return column can be shown because the
        // editor listed PRODUCT's columns first.
        EXPECT_EQ(f->text("dbeFilter"), "PRD_ID");
        EXPECT_EQ(f->text("dbcDataType"), "PESQUISA");
        EXPECT_TRUE(f->control(QStringLiteral("dblReturnLockup"))->isVisible());
        EXPECT_EQ(f->text("dblReturnLockup"), "PRD_DESCRIPTION");
        f->choose(QStringLiteral("dbltable"), QStringLiteral("SESSIONPRODUCT"));
        EXPECT_EQ(f->text("dblReturnLockup"), "") << "another table clears the return column";
        // Leaves after the table was changed and the return column cleared, so the checks after
        // the dialog show both back at their old values.
        ASSERT_TRUE(f->press(QStringLiteral("btnSair")));
    });
    ASSERT_TRUE(f->press(QStringLiteral("btnEditFilter")));
    EXPECT_EQ(DmReport().cdsItemReport->FieldByName(QStringLiteral("IPT_TABLE"))->asString(), "PRODUCT");
    // The definition's save then writes the filter as it was first kept, return column included.
    ASSERT_TRUE(f->press(QStringLiteral("btnPost")));
    EXPECT_EQ(rows("SELECT IPT_FILTER, IPT_TABLE, IPT_FIELD FROM ITEMREPORT WHERE RPT_ID = 15"),
              QStringList{"PRD_ID|PRODUCT|PRD_DESCRIPTION"});
}

// The four ways to finish are taken in turn: refused, kept, dropped by either button, and refused
// as a repeat.
TEST_F(DefinitionEditor, theUserDialogLooksUpActiveUsersAndItsButtonsDropTheRow)
{
    ASSERT_TRUE(f->press(QStringLiteral("btnInsert")));
    f->type(QStringLiteral("dbeDescription"), QStringLiteral("COMPRAS"));
    page(2);
    inUserDialog([this] {
        f->boxes().clear();
        ASSERT_TRUE(f->press(QStringLiteral("btnPost")));
        EXPECT_EQ(f->boxes().texts(), QStringList{"O Campo usuário deve ser preenchido!"});
        EXPECT_EQ(f->focused(), "dbeUsuId");
        // Pasted rather than typed, since pasted text comes in as a whole; the letter must not get
        // through this way either.
        f->paste(QStringLiteral("dbeUsuId"), QStringLiteral("3a"));
        EXPECT_NE(f->text("dbeUsuId"), "3a") << "digits only";
        f->type(QStringLiteral("dbeUsuId"), QStringLiteral("3"));
        f->boxes().clear();
        // User 3 exists but is inactive, so Enter gives the warning and the focus stays on the
        // code.
        f->key(QStringLiteral("dbeUsuId"), Qt::Key_Return);
        EXPECT_EQ(f->boxes().texts(), QStringList{"O campo usuário é inválido"}) << "an inactive user";
        EXPECT_EQ(f->focused(), "dbeUsuId");
        // The search puts in the code 1 only; Enter then checks it and shows MARIA.
        f->answerSearch(1);
        f->key(QStringLiteral("dbeUsuId"), Qt::Key_F9);
        EXPECT_EQ(f->dialogs().last(), "Consulta Usuário");
        EXPECT_EQ(f->text("dbeUsuId"), "1");
        f->key(QStringLiteral("dbeUsuId"), Qt::Key_Return);
        EXPECT_EQ(f->text("dbeUsuName"), "MARIA");
        ASSERT_TRUE(f->press(QStringLiteral("btnPost")));
    });
    ASSERT_TRUE(f->press(QStringLiteral("btnInsertUser")));
    EXPECT_EQ(rowsOf(DmReport().cdsReportUsers), 1);
    // User 2 is valid and not in the list, so only the button pressed can be the reason that the
    // row is missing afterwards.
    for (const char* button : {"btnSair", "btnCancel"}) {
        SCOPED_TRACE(button);
        inUserDialog([this, button] {
            f->type(QStringLiteral("dbeUsuId"), QStringLiteral("2"));
            ASSERT_TRUE(f->press(QString::fromLatin1(button)));
        });
        ASSERT_TRUE(f->press(QStringLiteral("btnInsertUser")));
        EXPECT_EQ(rowsOf(DmReport().cdsReportUsers), 1) << "the row is dropped";
    }
    inUserDialog([this] {
        // User 1 is so far only in the data module, not in the table, so the repeat is found among
        // the unsaved rows.
        f->type(QStringLiteral("dbeUsuId"), QStringLiteral("1"));
        f->boxes().clear();
        ASSERT_TRUE(f->press(QStringLiteral("btnPost")));
        EXPECT_EQ(f->boxes().texts(), QStringList{"Usuário já incluído nesse relatório!"});
        ASSERT_TRUE(f->press(QStringLiteral("btnCancel")));
    });
    ASSERT_TRUE(f->press(QStringLiteral("btnInsertUser")));
    f->boxes().clear();
    ASSERT_TRUE(f->press(QStringLiteral("btnPost")));
    EXPECT_TRUE(f->boxes().isEmpty()) << f->boxes().texts().join('|').toStdString();
    // Read without a condition on the definition: the whole table holds this one row, so the
    // dropped entries for user 2 were never written.
    EXPECT_EQ(rows("SELECT RPT_ID, USU_ID FROM REPORTXUSERS"), QStringList{"15|1"});
}

TEST_F(DefinitionEditor, aSaveTheDatabaseRefusesShowsWhyAndStaysInEditing)
{
    // Winds the key sequence back so that the key drawn for the new definition is already held by
    // a seeded one and the database refuses the insert.
    exec(QStringLiteral("UPDATE SEQUENCES SET SEQ_VALUE = 0 WHERE SEQ_NAME = 'RPT_ID'"));
    ASSERT_TRUE(f->press(QStringLiteral("btnInsert")));
    ASSERT_TRUE(f->press(QStringLiteral("btnPost")));
    // The missing name is caught first and gives a plain warning; the key clash shows up only in
    // the second attempt.
    EXPECT_EQ(f->boxes().texts(), QStringList{"O Campo descrição deve ser preenchido!"});
    EXPECT_EQ(f->focused(), "dbeDescription");
    // Ten characters more than the box takes, so the last ten are cut off.
    f->type(QStringLiteral("dbeDescription"), QString(60, QLatin1Char('x')));
    EXPECT_EQ(f->text("dbeDescription").size(), 50) << "the column's size";
    f->boxes().clear();
    ASSERT_TRUE(f->press(QStringLiteral("btnPost")));
    ASSERT_EQ(f->boxes().count(), 1);
    EXPECT_EQ(f->boxes().last().caption, QStringLiteral("ERRO"));
    // Only part of the text is compared, as the error box may say more than the reason.
    EXPECT_TRUE(f->boxes().last().text.contains(QStringLiteral("Já existe um registro com esta chave."))) << f->boxes().last().text.toStdString();
    EXPECT_TRUE(f->isEnabled(QStringLiteral("btnPost"))) << "still editing";
    EXPECT_TRUE(f->isEnabled(QStringLiteral("pnFilters")));
    EXPECT_EQ(definitions(), catalogue);
    // Closing is refused while the edit is open; btnCancel ends it and the panels go back to
    // disabled.
    EXPECT_FALSE(f->close()) << "an edit in progress keeps the window";
    ASSERT_TRUE(f->press(QStringLiteral("btnCancel")));
    EXPECT_FALSE(f->isEnabled(QStringLiteral("pnFilters")));
}

} // namespace
