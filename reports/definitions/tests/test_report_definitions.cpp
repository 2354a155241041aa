// The report definitions data module and its registrations on copies of the shared
// shop database, with its seeded catalogue of definitions: a definition created with
// filters of each type and users in one save, above the catalogue's keys, its query
// upper-cased; loaded, edited (an unchanged definition not written), deleted and
// no longer loaded; each filter check in its order with its field; the user rows;
// a failed save left editing; a definition another program deleted meanwhile; and
// the catalogue lists with the table's name bound.

#include "reports/tests/SupplierShop.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataField.h"
#include "platform/testsupport/QtTestPrinters.h"
#include "platform/testsupport/ScratchDbParams.h"
#include "registrations/RegistrationModule.h"
#include "reports/definitions/ReportDefinitionRegistrations.h"
#include "reports/definitions/TDmReport.h"

#include <algorithm>
#include <memory>

using namespace reportstest;

namespace {

// Base of the tests below: one data module on the fixture's connection, with the definition as
// master and its filters and users as details. Rows kept through filters and users reach the
// database only when the definition is saved, so a test starts or loads a definition first and
// saves it last.
class ReportDefinitions : public SupplierShop
{
protected:
    void SetUp() override
    {
        SupplierShop::SetUp();
        reports = std::make_unique<TDmReport>(db);
        definition = std::make_unique<RegistrationModule>(ReportDefinitionRegistration(*reports));
        filters = std::make_unique<RegistrationModule>(ReportFilterRegistration(*reports));
        users = std::make_unique<RegistrationModule>(ReportUserRegistration(*reports));
        // Taken before a test writes anything. The LEFT JOIN keeps a definition without filters in
        // the list, with null in the last two cells, and the fixed order lets two readings be
        // compared as plain lists.
        catalogue = rows(QStringLiteral("SELECT R.RPT_ID, R.RPT_NAME, R.RPT_MENU, R.RPT_STATUS, I.IPT_ID, I.IPT_FILTER "
                                        "FROM REPORT R LEFT JOIN ITEMREPORT I ON I.RPT_ID = R.RPT_ID ORDER BY 1, 5"));
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp: the registrations made from the data module go
        // before it, and the base class with db goes last.
        users.reset();
        filters.reset();
        definition.reset();
        reports.reset();
        SupplierShop::TearDown();
    }

    // Turns each row into one string, its cells joined by |, so that a whole result compares with
    // a QStringList. A null comes out as the word null, a boolean as true or false.
    QStringList rows(const QString& sql)
    {
        QStringList out;
        const DbResult r = db.query(sql);
        for (int i = 0; i < r.rowCount(); ++i) {
            QStringList cells;
            for (int c = 0; c < r.columnCount(); ++c) {
                const QVariant v = r.value(i, c);
                cells << (v.isValid() ? v.toString() : QStringLiteral("null"));
            }
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }

    void startDefinition(const char* name = "VENDAS DO DIA", const char* menu = "03")
    {
        definition->StartInsert();
        definition->SetValue(QStringLiteral("RPT_NAME"), QString::fromUtf8(name));
        definition->SetValue(QStringLiteral("RPT_MENU"), QString::fromLatin1(menu));
    }
    // A filter row typed and kept as the dialog does.
    Outcome addFilter(const char* name, const char* column, const char* type, const char* table, const char* field = nullptr)
    {
        filters->StartInsert();
        // A null pointer leaves the field as StartInsert made it, while an empty string is typed
        // into it.
        const auto set = [this](const char* f, const char* v) {
            if (v)
                filters->SetValue(QString::fromLatin1(f), QString::fromUtf8(v));
        };
        set("IPT_NAME", name);
        set("IPT_FILTER", column);
        // The type is the exception: null is set as an empty value, so a case without a type does
        // not depend on what a new row starts with.
        filters->SetValue(QStringLiteral("IPT_DATATYPE"), type ? QVariant(QString::fromLatin1(type)) : QVariant());
        set("IPT_TABLE", table);
        set("IPT_FIELD", field);
        const Outcome r = filters->Save();
        // A refused row is still being edited; Cancel drops it, so the next call can start its own
        // row and the record count holds kept rows only.
        if (!r.ok())
            filters->Cancel();
        return r;
    }
    // The lookup runs first, as for a typed code, and its refusal is returned without trying Save.
    // Any other result goes on to Save, whose outcome the caller gets.
    Outcome addUser(const char* code)
    {
        users->StartInsert();
        const Outcome looked = users->CheckLookup(QStringLiteral("USU_ID"), QString::fromLatin1(code));
        const Outcome r = looked.kind == Outcome::Refused ? looked : users->Save();
        if (!r.ok())
            users->Cancel();
        return r;
    }
    // A definition with a filter of each type and two users, saved.
    int saveFullDefinition()
    {
        startDefinition();
        definition->SetValue(QStringLiteral("RPT_QUERY"), QStringLiteral("select * from drivesale where dvs_date = :data"));
        // EXPECT and not ASSERT, because the ASSERT macros cannot be used in a function that
        // returns a value. Filter keys rise in the order of these calls, so Chave is the last one.
        EXPECT_TRUE(addFilter("Cliente", "PEO_ID", "SER", "PEOPLE", "PEO_NAME").ok());
        EXPECT_TRUE(addFilter("Data da Venda", "DVS_DATE", "DAT", "DRIVESALE").ok());
        EXPECT_TRUE(addFilter("Nota", "DVS_NUMBER", "INT", "DRIVESALE").ok());
        EXPECT_TRUE(addFilter("Chave", "DVS_KEYACCESS", "STR", "DRIVESALE").ok());
        EXPECT_TRUE(addUser("1").ok());
        EXPECT_TRUE(addUser("2").ok());
        const Outcome saved = definition->Save();
        EXPECT_TRUE(saved.ok()) << saved.text().toStdString();
        return definition->Value(QStringLiteral("RPT_ID")).toInt();
    }
    // The same columns and order as the list taken in SetUp, cut to keys up to 14, so a definition
    // a test added as 15 or 16 does not disturb the comparison.
    QStringList catalogueNow()
    {
        return rows(QStringLiteral("SELECT R.RPT_ID, R.RPT_NAME, R.RPT_MENU, R.RPT_STATUS, I.IPT_ID, I.IPT_FILTER "
                                   "FROM REPORT R LEFT JOIN ITEMREPORT I ON I.RPT_ID = R.RPT_ID WHERE R.RPT_ID <= 14 ORDER BY 1, 5"));
    }

    std::unique_ptr<TDmReport> reports;
    std::unique_ptr<RegistrationModule> definition;
    std::unique_ptr<RegistrationModule> filters;
    std::unique_ptr<RegistrationModule> users;
    QStringList catalogue; // the seeded definitions as the copy came
};

TEST_F(ReportDefinitions, aNewDefinitionIsSavedWithItsFiltersAndUsersAboveTheCatalogue)
{
    ASSERT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM REPORT")).toInt(), 14) << "the shop copy holds the catalogue";
    startDefinition();
    EXPECT_EQ(definition->Value(QStringLiteral("RPT_ID")).toInt(), 99999) << "the placeholder until the save";
    // Starts the insert over again; the one begun above uses up no key, which is why 15 is still
    // the result.
    const int key = saveFullDefinition();
    EXPECT_EQ(key, 15);
    EXPECT_FALSE(definition->IsEditing());
    // The status A and the date were not typed by the test but filled in on the way to the table.
    // The database compares the date itself and answers true.
    EXPECT_EQ(rows(QStringLiteral("SELECT RPT_NAME, RPT_MENU, RPT_STATUS, SYS_DATE = CURRENT_DATE FROM REPORT WHERE RPT_ID = 15")),
              QStringList{"VENDAS DO DIA|03|A|true"});
    EXPECT_EQ(rows(QStringLiteral("SELECT IPT_NAME, IPT_FILTER, IPT_DATATYPE, IPT_TABLE, IPT_FIELD FROM ITEMREPORT "
                                  "WHERE RPT_ID = 15 ORDER BY IPT_ID")),
              (QStringList{"Cliente|PEO_ID|SER|PEOPLE|PEO_NAME", "Data da Venda|DVS_DATE|DAT|DRIVESALE|null",
                           "Nota|DVS_NUMBER|INT|DRIVESALE|null", "Chave|DVS_KEYACCESS|STR|DRIVESALE|null"}));
    EXPECT_GT(value(QStringLiteral("SELECT MIN(IPT_ID) FROM ITEMREPORT WHERE RPT_ID = 15")).toInt(),
              value(QStringLiteral("SELECT MAX(IPT_ID) FROM ITEMREPORT WHERE RPT_ID <= 14")).toInt());
    EXPECT_EQ(rows(QStringLiteral("SELECT USU_ID FROM REPORTXUSERS WHERE RPT_ID = 15 ORDER BY 1")), (QStringList{"1", "2"}));
    // The column is read as bytes and decoded as UTF-8. Upper-casing also reaches the parameter,
    // so :data is stored as :DATA.
    EXPECT_EQ(QString::fromUtf8(value(QStringLiteral("SELECT RPT_QUERY FROM REPORT WHERE RPT_ID = 15")).toByteArray()),
              QStringLiteral("SELECT * FROM DRIVESALE WHERE DVS_DATE = :DATA"));
    EXPECT_EQ(catalogueNow(), catalogue) << "the seeded definitions are untouched";

    // The next one takes the next key.
    startDefinition("OUTRO");
    ASSERT_TRUE(definition->Save().ok());
    EXPECT_EQ(definition->Value(QStringLiteral("RPT_ID")).toInt(), 16);
}

// Only a to z change case on the way to the table; accented letters, quotes, line ends and length
// have to survive, also in a long text.
TEST_F(ReportDefinitions, theQueryKeepsEverythingButTheLettersAToZAsTyped)
{
    // 64 KB of a query with accents, quotes and a literal of its own.
    QString text = QStringLiteral("select \"Razão\" from people where peo_name like 'joão%' and x = 'ç'\n");
    while (text.size() < 64 * 1024)
        text += QStringLiteral("  or peo_city = 'São Paulo d''Oeste ÁÉÍ áéí ñ'\n");
    startDefinition();
    definition->SetValue(QStringLiteral("RPT_QUERY"), text);
    ASSERT_TRUE(definition->Save().ok());
    const QString stored = QString::fromUtf8(value(QStringLiteral("SELECT RPT_QUERY FROM REPORT WHERE RPT_ID = 15")).toByteArray());
    // Holds because the conversion maps one letter to one letter; a general upper-casing can
    // lengthen some texts.
    EXPECT_EQ(stored.size(), text.size());
    // This compares with the module's own conversion, so the literals below spell the result out
    // as well: São Paulo becomes SãO PAULO, the ã staying small and the o after it not.
    EXPECT_EQ(stored, UpperCaseQueryText(text));
    EXPECT_TRUE(stored.startsWith(QStringLiteral("SELECT \"RAZãO\" FROM PEOPLE WHERE PEO_NAME LIKE 'JOãO%' AND X = 'ç'")))
        << stored.left(80).toStdString();
    EXPECT_TRUE(stored.contains(QStringLiteral("'SãO PAULO D''OESTE ÁÉÍ áéí ñ'")));
    ASSERT_TRUE(definition->LoadByCode(QStringLiteral("15")).ok());
    EXPECT_EQ(definition->Text(QStringLiteral("RPT_QUERY")), stored);
}

TEST_F(ReportDefinitions, aDefinitionIsRefusedWithoutItsNameOrMenu)
{
    struct Case {
        const char* name;
        const char* description;
        const char* menu;
        const char* field;
        const char* message;
    };
    // A name of blanks counts as empty, and a menu code outside the known ones, 09, gets the same
    // message as no menu at all.
    const Case cases[] = {
        {"noName", "  ", "00", "RPT_NAME", "O Campo descrição deve ser preenchido!"},
        {"noMenu", "VENDAS", "", "RPT_MENU", "O Campo Menu deve ser preenchido!"},
        {"unknownMenu", "VENDAS", "09", "RPT_MENU", "O Campo Menu deve ser preenchido!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startDefinition(c.description, c.menu);
        const Outcome r = definition->Save();
        EXPECT_EQ(r.kind, Outcome::Refused);
        EXPECT_EQ(r.field, QString::fromLatin1(c.field));
        EXPECT_EQ(r.message, QString::fromUtf8(c.message));
        // A refusal keeps the insert open with what was typed, so each pass has to cancel before
        // the next startDefinition.
        EXPECT_TRUE(definition->IsEditing());
        definition->Cancel();
    }
    // A name longer than its column is cut to the column, as the edit cuts it.
    startDefinition(QString(60, QLatin1Char('N')).toLatin1().constData());
    ASSERT_TRUE(definition->Save().ok());
    // 60 letters go in and 50 are stored. The key is 15, so the three refused saves drew none.
    EXPECT_EQ(value(QStringLiteral("SELECT CHAR_LENGTH(RPT_NAME) FROM REPORT WHERE RPT_ID = 15")).toInt(), 50);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM REPORT")).toInt(), 15);
}

// The first cases leave the later fields empty as well, so the field in the outcome shows which
// check ran first: name, column, type, then table. The cases after them fill these four and fail
// on something else.
TEST_F(ReportDefinitions, eachFilterCheckRefusesInItsOrderWithItsField)
{
    startDefinition();
    ASSERT_TRUE(addFilter("Produto", "PRD_ID", "SER", "PRODUCT", "PRD_DESCRIPTION").ok());
    struct Case {
        const char* name;
        const char* caption;
        const char* column;
        const char* type;
        const char* table;
        const char* field;
        const char* refusedField; // null: kept
        const char* message;
    };
    // A table that does not exist is reported on IPT_FILTER, because the check asks whether the
    // column is in that table. Blanks are cut only at the ends, so GRP ID fails while the padded
    // grp_id passes. A SER filter also needs a return field naming a whole column: PRD_DESC fails
    // although PRD_DESCRIPTION exists.
    const Case cases[] = {
        {"everythingEmpty", "", "", nullptr, "", nullptr, "IPT_NAME", "O Campo nome deve ser preenchido!"},
        {"noColumn", "Grupo", " ", nullptr, "", nullptr, "IPT_FILTER", "O Campo filtro deve ser preenchido!"},
        {"noType", "Grupo", "GRP_ID", nullptr, "", nullptr, "IPT_DATATYPE", "O Campo tipo deve ser preenchido!"},
        {"unknownType", "Grupo", "GRP_ID", "XYZ", "PRODUCT", nullptr, "IPT_DATATYPE", "O Campo tipo deve ser preenchido!"},
        {"noTable", "Grupo", "GRP_ID", "INT", "", nullptr, "IPT_TABLE", "O Campo tabela deve ser preenchido!"},
        {"sameColumnTwice", "Outro", "prd_id", "INT", "PRODUCT", nullptr, "IPT_FILTER", "filtro já existente para esse relatorio!"},
        {"noSuchColumn", "Grupo", "PRD_NOPE", "INT", "PRODUCT", nullptr, "IPT_FILTER", "filtro inválido nessa tabela"},
        {"blankInside", "Grupo", "GRP ID", "INT", "PRODUCT", nullptr, "IPT_FILTER", "filtro inválido nessa tabela"},
        {"noSuchTable", "Grupo", "GRP_ID", "INT", "NO_SUCH_TABLE", nullptr, "IPT_FILTER", "filtro inválido nessa tabela"},
        {"quotedTable", "Grupo", "GRP_ID", "INT", "PRODUCT' OR '1'='1", nullptr, "IPT_FILTER", "filtro inválido nessa tabela"},
        {"searchWithoutReturn", "Grupo", "GRP_ID", "SER", "PRODUCT", nullptr, "IPT_FIELD",
         "O Campo Retorno da Pesquisa deve ser preenchido!"},
        {"returnNamingNoColumn", "Grupo", "GRP_ID", "SER", "PRODUCT", "PRD_DESC", "IPT_FIELD", "Campo inexsistente na tabela do Sistema!"},
        {"lowerCaseWithBlanks", "Grupo", "  grp_id ", "INT", "PRODUCT", nullptr, nullptr, nullptr},
        {"searchOnItsTable", "Seção", "SSP_ID", "SER", "SESSIONPRODUCT", "ssp_description", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = addFilter(c.caption, c.column, c.type, c.table, c.field);
        if (!c.refusedField) {
            // GRP_ID was typed in several refused cases before; it passes here only because none
            // of those rows stayed to count as a duplicate.
            EXPECT_TRUE(r.ok()) << r.text().toStdString();
            continue;
        }
        EXPECT_EQ(r.kind, Outcome::Refused);
        EXPECT_EQ(r.field, QString::fromLatin1(c.refusedField));
        EXPECT_EQ(r.message, QString::fromUtf8(c.message));
    }
    // Produto from the start and the two cases without a refusedField make 3.
    EXPECT_EQ(reports->cdsItemReport->RecordCount(), 3) << "refused rows are dropped";
    ASSERT_TRUE(definition->Save().ok());
    EXPECT_EQ(rows(QStringLiteral("SELECT IPT_FILTER FROM ITEMREPORT WHERE RPT_ID = 15 ORDER BY IPT_ID")),
              (QStringList{"PRD_ID", "GRP_ID", "SSP_ID"}))
        << "kept in upper case without the blanks around";
}

// The duplicate check has to look at the other rows when an existing filter is edited, yet not
// count the row itself.
TEST_F(ReportDefinitions, aFilterEditedToAnotherFiltersColumnIsRefused)
{
    startDefinition();
    ASSERT_TRUE(addFilter("Produto", "PRD_ID", "INT", "PRODUCT").ok());
    ASSERT_TRUE(addFilter("Grupo", "GRP_ID", "INT", "PRODUCT").ok());
    ASSERT_TRUE(definition->Save().ok());
    ASSERT_TRUE(definition->StartEdit());
    ASSERT_TRUE(filters->StartEdit()); // the current row: the last one
    EXPECT_EQ(filters->Text(QStringLiteral("IPT_FILTER")), "GRP_ID");
    filters->SetValue(QStringLiteral("IPT_FILTER"), QStringLiteral("PRD_ID"));
    const Outcome r = filters->Save();
    EXPECT_EQ(r.message, QStringLiteral("filtro já existente para esse relatorio!"));
    filters->Cancel();
    // Kept under its own column it passes.
    ASSERT_TRUE(filters->StartEdit());
    filters->SetValue(QStringLiteral("IPT_NAME"), QStringLiteral("Grupo de Produto"));
    // GRP_ID is still in this row; comparing it with itself would refuse every edit that keeps the
    // column.
    EXPECT_TRUE(filters->Save().ok());
}

TEST_F(ReportDefinitions, aUserIsAnActiveOneAndOnlyOnce)
{
    startDefinition();
    struct Case {
        const char* name;
        const char* code;
        Outcome::Kind kind;
        const char* text; // the login shown, or the warning
    };
    // 2a must not be read as 2, which would give the message for a repeated user. Unknown,
    // inactive and reserved codes share one warning. The repeated 2 is found among rows not yet
    // saved.
    const Case cases[] = {
        {"active", "2", Outcome::Done, "JOAO"},
        {"again", "2", Outcome::Refused, "Usuário já incluído nesse relatório!"},
        {"inactive", "3", Outcome::Refused, "O campo usuário é inválido"},
        {"unknown", "77", Outcome::Refused, "O campo usuário é inválido"},
        {"letters", "2a", Outcome::Refused, "O campo usuário é inválido"},
        {"reserved", "888888", Outcome::Refused, "O campo usuário é inválido"},
        {"empty", "", Outcome::Refused, "O Campo usuário deve ser preenchido!"},
    };
    // The user is added as an active one, so its refusal comes from the code itself and not from a
    // missing row or the status.
    exec(QStringLiteral("INSERT INTO USERS (USU_ID, USU_NAME, USU_LOGIN, USU_STATUS) VALUES (888888, 'PDV', 'PDV', 'A')"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = addUser(c.code);
        EXPECT_EQ(r.kind, c.kind) << r.text().toStdString();
        if (c.kind == Outcome::Done) {
            EXPECT_EQ(reports->cdsReportUsers->FieldByName(QStringLiteral("USU_NAME"))->asString(), QString::fromUtf8(c.text));
        } else {
            EXPECT_EQ(r.message, QString::fromUtf8(c.text));
            EXPECT_EQ(r.field, QStringLiteral("USU_ID"));
        }
    }
    EXPECT_EQ(reports->cdsReportUsers->RecordCount(), 1);
    ASSERT_TRUE(definition->Save().ok());
    EXPECT_EQ(rows(QStringLiteral("SELECT RPT_ID, USU_ID FROM REPORTXUSERS")), QStringList{"15|2"});
}

TEST_F(ReportDefinitions, editingWritesOnlyWhatChangedAndDeletingHidesTheDefinition)
{
    ASSERT_EQ(saveFullDefinition(), 15);
    ASSERT_TRUE(definition->LoadByCode(QStringLiteral("15")).ok());
    EXPECT_EQ(reports->cdsItemReport->RecordCount(), 4);
    EXPECT_EQ(reports->cdsReportUsers->FieldByName(QStringLiteral("USU_NAME"))->asString(), "MARIA SILVA");

    // The definition's own row refuses any update: a save that changed only its
    // filters and users must not send one.
    exec(QStringLiteral("CREATE EXCEPTION NO_REPORT_UPDATE 'definição alterada'"));
    // With this trigger an UPDATE of REPORT raises the exception and the save would fail, so a
    // save that succeeds proves none was sent.
    exec(QStringLiteral("CREATE TRIGGER REPORT_NO_UPDATE FOR REPORT BEFORE UPDATE AS BEGIN EXCEPTION NO_REPORT_UPDATE; END"));
    ASSERT_TRUE(definition->StartEdit());
    reports->cdsItemReport->First();
    ASSERT_TRUE(filters->StartEdit());
    filters->SetValue(QStringLiteral("IPT_NAME"), QStringLiteral("Cliente da Venda"));
    ASSERT_TRUE(filters->Save().ok());
    reports->cdsItemReport->Last();
    filters->Delete();
    reports->cdsReportUsers->First();
    users->Delete();
    const Outcome saved = definition->Save();
    ASSERT_TRUE(saved.ok()) << saved.text().toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT IPT_NAME FROM ITEMREPORT WHERE RPT_ID = 15 ORDER BY IPT_ID")),
              (QStringList{"Cliente da Venda", "Data da Venda", "Nota"}));
    EXPECT_EQ(rows(QStringLiteral("SELECT USU_ID FROM REPORTXUSERS WHERE RPT_ID = 15")), QStringList{"2"});
    // Both the edit and the delete that follow update the REPORT row and would be stopped by the
    // trigger.
    exec(QStringLiteral("DROP TRIGGER REPORT_NO_UPDATE"));

    ASSERT_TRUE(definition->StartEdit());
    definition->SetValue(QStringLiteral("RPT_NAME"), QStringLiteral("VENDAS DA SEMANA"));
    ASSERT_TRUE(definition->Save().ok());
    EXPECT_EQ(rows(QStringLiteral("SELECT RPT_NAME FROM REPORT WHERE RPT_ID = 15")), QStringList{"VENDAS DA SEMANA"});

    ASSERT_TRUE(definition->Delete().ok());
    EXPECT_EQ(rows(QStringLiteral("SELECT RPT_STATUS FROM REPORT WHERE RPT_ID = 15")), QStringList{"I"});
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM ITEMREPORT WHERE RPT_ID = 15")).toInt(), 3) << "its rows stay";
    EXPECT_EQ(definition->LoadByCode(QStringLiteral("15")).kind, Outcome::NotFound);
    EXPECT_EQ(catalogueNow(), catalogue);
}

// The key drawn is one above the counter: 0 gives 1, which the catalogue holds, and 14 gives 15,
// which is free.
TEST_F(ReportDefinitions, aSaveTheDatabaseRefusesStaysInEditingWithTheReason)
{
    // A counter behind the catalogue: the key drawn is a seeded one.
    exec(QStringLiteral("UPDATE SEQUENCES SET SEQ_VALUE = 0 WHERE SEQ_NAME = 'RPT_ID'"));
    startDefinition();
    ASSERT_TRUE(addFilter("Produto", "PRD_ID", "INT", "PRODUCT").ok());
    const Outcome r = definition->Save();
    EXPECT_EQ(r.kind, Outcome::Failed);
    EXPECT_EQ(r.message, QStringLiteral("Erro ao grava registro"));
    EXPECT_EQ(r.reason, QStringLiteral("Já existe um registro com esta chave."));
    EXPECT_TRUE(definition->IsEditing()) << "what was typed stays for another try";
    EXPECT_EQ(catalogueNow(), catalogue);
    // 46 filters are the catalogue's own, so the typed filter was not left behind without its
    // definition.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM ITEMREPORT")).toInt(), 46);

    exec(QStringLiteral("UPDATE SEQUENCES SET SEQ_VALUE = 14 WHERE SEQ_NAME = 'RPT_ID'"));
    // The same insert is saved again without typing anything; a new key is drawn, and the filter
    // follows it to 15.
    ASSERT_TRUE(definition->Save().ok());
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM ITEMREPORT WHERE RPT_ID = 15")).toInt(), 1);
}

// Two data modules on two connections play two programs on one database. A definition loaded while
// active and deleted by the other meanwhile must not come back, whichever part of it was edited.
TEST_F(ReportDefinitions, aDefinitionAnotherProgramDeletedIsNotWrittenAgain)
{
    ASSERT_EQ(saveFullDefinition(), 15);
    DbConnection other(ScratchDbParams(path));
    TDmReport theirs(other);
    RegistrationModule theirDefinition(ReportDefinitionRegistration(theirs));
    const QStringList filtersBefore = rows(QStringLiteral("SELECT * FROM ITEMREPORT WHERE RPT_ID = 15 ORDER BY IPT_ID"));
    // The second pass changes no field of the definition's own row. Such a save sends no UPDATE of
    // REPORT, as the trigger in the editing test shows, so the deletion has to be noticed by other
    // means.
    for (bool ownFields : {true, false}) {
        SCOPED_TRACE(ownFields ? "its name" : "a filter only");
        exec(QStringLiteral("UPDATE REPORT SET RPT_STATUS = 'A' WHERE RPT_ID = 15"));
        ASSERT_TRUE(definition->LoadByCode(QStringLiteral("15")).ok());
        // The other program deletes it while this one shows it.
        ASSERT_TRUE(theirDefinition.LoadByCode(QStringLiteral("15")).ok());
        ASSERT_TRUE(theirDefinition.Delete().ok());
        // Editing still starts, because the row was loaded before the delete; the deletion only
        // comes to light at the save.
        ASSERT_TRUE(definition->StartEdit());
        if (ownFields)
            definition->SetValue(QStringLiteral("RPT_NAME"), QStringLiteral("DE VOLTA"));
        else
            ASSERT_TRUE(addFilter("Vendedor", "SLM_ID", "INT", "DRIVESALE").ok());
        const Outcome r = definition->Save();
        EXPECT_EQ(r.kind, Outcome::Refused);
        EXPECT_EQ(r.message, QStringLiteral("Este relatório foi excluído e não pode mais ser gravado!"));
        EXPECT_TRUE(definition->IsEditing());
        definition->Cancel();
        // The name is still the old one and the status still I, so neither DE VOLTA nor a revived
        // definition was written.
        EXPECT_EQ(rows(QStringLiteral("SELECT RPT_NAME, RPT_STATUS FROM REPORT WHERE RPT_ID = 15")), QStringList{"VENDAS DO DIA|I"});
        EXPECT_EQ(rows(QStringLiteral("SELECT * FROM ITEMREPORT WHERE RPT_ID = 15 ORDER BY IPT_ID")), filtersBefore);
    }
    // Deleting it again fails like any delete the database refuses.
    exec(QStringLiteral("UPDATE REPORT SET RPT_STATUS = 'A' WHERE RPT_ID = 15"));
    ASSERT_TRUE(definition->LoadByCode(QStringLiteral("15")).ok());
    ASSERT_TRUE(theirDefinition.LoadByCode(QStringLiteral("15")).ok());
    ASSERT_TRUE(theirDefinition.Delete().ok());
    const Outcome again = definition->Delete();
    // A second delete ends as Failed, while saving a deleted definition ends as Refused.
    EXPECT_EQ(again.kind, Outcome::Failed);
    EXPECT_EQ(again.message, QStringLiteral("Esse registro não pode ser excluido!"));
}

TEST_F(ReportDefinitions, theCatalogueListsUserTablesAndATablesColumnsInOrder)
{
    reports->ListTables();
    QStringList tables;
    for (reports->cdsTableSystem->First(); !reports->cdsTableSystem->Eof(); reports->cdsTableSystem->Next())
        tables << reports->cdsTableSystem->FieldByName(QStringLiteral("TABLE"))->asString();
    EXPECT_TRUE(tables.contains(QStringLiteral("PRODUCT")));
    EXPECT_TRUE(tables.contains(QStringLiteral("REPORTXUSERS")));
    EXPECT_FALSE(tables.contains(QStringLiteral("RDB$RELATIONS"))) << "no system table";
    EXPECT_FALSE(tables.contains(QStringLiteral("PRODUCTXSTOCKACCOUNT"))) << "no view";
    QStringList sorted = tables;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(tables, sorted);

    struct Case {
        const char* name;
        const char* table;
        QStringList first; // the first columns, in their order; empty: none at all
    };
    // SYS_DATE before RPT_ID shows that the columns do not come sorted by name. Blanks around the
    // table's name and its case do not matter. The name is bound as a value, so one with quotes in
    // it is just a table that does not exist and gives an empty list.
    const Case cases[] = {
        {"table", "REPORTXUSERS", {"SYS_DATE", "RPT_ID", "USU_ID"}},
        {"lowerCaseWithBlanks", " reportxusers ", {"SYS_DATE", "RPT_ID", "USU_ID"}},
        {"noSuchTable", "NO_SUCH_TABLE", {}},
        {"quoted", "REPORT' OR '1'='1", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports->ListColumns(QString::fromLatin1(c.table));
        QStringList columns;
        for (reports->cdsFilterSystem->First(); !reports->cdsFilterSystem->Eof(); reports->cdsFilterSystem->Next())
            columns << reports->cdsFilterSystem->FieldByName(QStringLiteral("FIELD"))->asString();
        EXPECT_EQ(columns, c.first);
        EXPECT_EQ(reports->ColumnsOf(QString::fromLatin1(c.table)), c.first);
    }
    // The last table asked for is kept as it was given, even though it listed nothing.
    EXPECT_EQ(reports->ListedTable(), QStringLiteral("REPORT' OR '1'='1"));
}

} // namespace
