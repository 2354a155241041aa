// The registration framework without a window, on an upgraded shop database: load by
// code, new and edit, the save with its key, server date and one all-or-nothing
// apply, what a refused or failed save and delete leave behind, look-ups with bound
// codes, nested rows' keys, and passwords kept out of the day log.
#include "registrations/CityBankRegistrations.h"
#include "registrations/ClassificationRegistrations.h"
#include "registrations/RegistrationModule.h"
#include "registrations/SalesManRegistrations.h"
#include "registrations/TDmBasic.h"
#include "registrations/TDmUsers.h"
#include "registrations/TransportRegistrations.h"
#include "registrations/tests/RegistrationsFixture.h"

#include "core/base/Config.h"
#include "core/logon/PasswordHash.h"
#include "core/sql/SqlConnections.h"
#include "platform/base/TivraError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/testsupport/ScratchDbParams.h"

#include <QDate>

namespace {

using R = RegistrationResult;

// Adds two sections and one group under section 1 to the base fixture. The tests lean on these
// exact rows: GROUPPRODUCT starts with the single key 5, and no group refers to section 2.
class RegistrationModuleTest : public RegistrationsFixture
{
protected:
    void SetUp() override
    {
        // The base set-up goes first because the inserts below need its database.
        RegistrationsFixture::SetUp();
        exec("INSERT INTO SESSIONPRODUCT (SSP_ID, SSP_DESCRIPTION, SSP_STATUS) VALUES (1, 'BEBIDAS', 'A')");
        exec("INSERT INTO SESSIONPRODUCT (SSP_ID, SSP_DESCRIPTION, SSP_STATUS) VALUES (2, 'LIMPEZA', 'A')");
        // The group comes after the sections because it refers to section 1. That reference is
        // what later makes the delete of section 1 fail, while section 2 can go.
        exec("INSERT INTO GROUPPRODUCT (GRP_ID, GRP_DESCRIPTION, SSP_ID) VALUES (5, 'REFRIGERANTES', 1)");
    }
};

TEST_F(RegistrationModuleTest, CodeBoxLoadsByKeyAndRefusesWhatIsNoNumber)
{
    RegistrationModule m(GroupProductRegistration(DmBasic()));
    // An empty box is no mistake: the result is Nothing, without a warning.
    EXPECT_EQ(m.LoadByCode("").kind, R::Nothing);
    EXPECT_EQ(m.LoadByCode("77").kind, R::NotFound);
    EXPECT_FALSE(m.HasRecord());
    // Blanks around the code are ignored, so a padded 5 still finds key 5.
    ASSERT_EQ(m.LoadByCode(" 5 ").kind, R::Done);
    EXPECT_EQ(m.Text("GRP_DESCRIPTION"), "REFRIGERANTES");
    // The insert of the group gave no section text, so this description is fetched through SSP_ID
    // 1 when the group loads.
    EXPECT_EQ(m.Text("SSP_DESCRIPTION"), "BEBIDAS");
    // Pasted texts that are no key: a clear message, the record stays.
    for (const char* pasted : {"5 OR 1=1", "abc", "99999999999", "5;"}) {
        // Two of these texts begin with the valid key 5, so reading only the leading digits would
        // wrongly load it. 99999999999 is all digits but exceeds 2147483647, the largest 32-bit
        // integer, and must be refused instead of wrapping round to some other key.
        const R r = m.LoadByCode(pasted);
        EXPECT_EQ(r.kind, R::Refused) << pasted;
        EXPECT_EQ(r.message, "O campo Código é inválido") << pasted;
    }
    EXPECT_EQ(m.Text("GRP_DESCRIPTION"), "REFRIGERANTES");
    // While editing a code loads nothing.
    ASSERT_TRUE(m.StartEdit());
    // Key 5 exists and loaded above, so Nothing can only come from the editing state. A reload
    // here would throw away what the user has typed.
    EXPECT_EQ(m.LoadByCode("5").kind, R::Nothing);
    EXPECT_TRUE(m.IsEditing());
}

TEST_F(RegistrationModuleTest, NewRecordTakesItsKeyFromItsSequenceRowAndTheServerDate)
{
    // The two counters are set far apart to show which one is used. Sections draw from SPP_ID,
    // although their key column is SSP_ID: 40 gives key 41, and the 900 must still stand at the
    // end.
    setSequence("SPP_ID", 40);
    setSequence("SSP_ID", 900);
    RegistrationModule m(SessionProductRegistration(DmBasic()));
    m.StartInsert();
    EXPECT_TRUE(m.IsEditing());
    EXPECT_TRUE(m.IsNew());
    // The key stays blank while the user types; the number appears only once Save has gone
    // through.
    EXPECT_TRUE(m.IsBlank("SSP_ID"));
    m.SetValue("SSP_DESCRIPTION", "PADARIA");
    const R r = m.Save();
    ASSERT_EQ(r.kind, R::Done) << r.text().toStdString();
    EXPECT_FALSE(m.IsEditing());
    // The drawn key is put back into the open record, so callers can read it without loading
    // again.
    EXPECT_EQ(m.Field("SSP_ID")->asInteger(), 41);
    EXPECT_EQ(value("SELECT SSP_DESCRIPTION FROM SESSIONPRODUCT WHERE SSP_ID = 41").toString(), "PADARIA");
    // The date is compared with the database's own CURRENT_DATE, not with the clock of the machine
    // running the test.
    EXPECT_EQ(value("SELECT SYS_DATE FROM SESSIONPRODUCT WHERE SSP_ID = 41").toDate(),
              value("SELECT CURRENT_DATE FROM RDB$DATABASE").toDate());
    EXPECT_EQ(value("SELECT SEQ_VALUE FROM SEQUENCES WHERE SEQ_NAME = 'SSP_ID'").toInt(), 900);
}

TEST_F(RegistrationModuleTest, ARealRowWhoseKeyIsThePlaceholderIsUpdatedNotReKeyed)
{
    // The salesman counter reached the placeholder: row 99999 is a real salesman.
    exec("INSERT INTO SALESMAN (SLM_ID, SLM_NAME, SLM_ADDRESS, SLM_CEP, CIT_ID, SLM_STATUS) "
         "VALUES (99999, 'ANTIGO', 'RUA A', '01001000', 1, 'A')");
    setSequence("SLM_ID", 99999);
    RegistrationModule m(SalesManRegistration(DmBasic()));
    ASSERT_EQ(m.Load(99999).kind, R::Done);
    ASSERT_TRUE(m.StartEdit());
    // Whether a record is new depends on how it was opened, not on its key. Judged by the value
    // 99999, this row would be given key 100000 on save.
    EXPECT_FALSE(m.IsNew());
    m.SetValue("SLM_NAME", "RENOMEADO");
    ASSERT_EQ(m.Save().kind, R::Done);
    EXPECT_EQ(count("SALESMAN"), 1);
    EXPECT_EQ(value("SELECT SLM_NAME FROM SALESMAN WHERE SLM_ID = 99999").toString(), "RENOMEADO");
    // The counter has not moved, so saving an edit draws no number.
    EXPECT_EQ(value("SELECT SEQ_VALUE FROM SEQUENCES WHERE SEQ_NAME = 'SLM_ID'").toInt(), 99999);

    // A new one shows the placeholder until it is saved under a drawn key.
    m.StartInsert();
    // The placeholder now equals the key of a stored row. That does no harm as long as Save
    // replaces it before writing.
    EXPECT_EQ(m.Field("SLM_ID")->asInteger(), 99999);
    // Only the first element names std::pair. It fixes the element type of the list, and the other
    // braces are converted to it.
    for (const auto& [f, v] : {std::pair{"SLM_NAME", "NOVO"}, {"SLM_ADDRESS", "RUA B"}, {"SLM_CEP", "01001000"}})
        m.SetValue(f, QString::fromLatin1(v));
    m.SetValue("CIT_ID", 1);
    ASSERT_EQ(m.Save().kind, R::Done);
    // The counter stood at 99999, so the next key is 100000, and the old salesman is not
    // overwritten.
    EXPECT_EQ(m.Field("SLM_ID")->asInteger(), 100000);
    EXPECT_EQ(count("SALESMAN"), 2);
}

TEST_F(RegistrationModuleTest, KeyClashIsShownKeepsTheRecordAndTheNextTrySucceeds)
{
    // A counter that lags behind the table's keys.
    exec("INSERT INTO GROUPPRODUCT (GRP_ID, GRP_DESCRIPTION, SSP_ID) VALUES (6, 'SUCOS', 1)");
    // The next number is 5 + 1 = 6, which SUCOS already holds, so the first save must clash.
    setSequence("GRP_ID", 5);
    RegistrationModule m(GroupProductRegistration(DmBasic()));
    m.StartInsert();
    m.SetValue("SSP_ID", 1);
    m.SetValue("GRP_DESCRIPTION", "AGUAS");
    const R first = m.Save();
    // Failed means that the database turned the write down. Refused, seen with bad codes, comes
    // from the module's own checks.
    EXPECT_EQ(first.kind, R::Failed);
    EXPECT_EQ(first.message, "Erro ao grava registro");
    EXPECT_EQ(first.reason, "Já existe um registro com esta chave.");
    // After a failure the record is still new and still open with its typed values, so the user
    // can simply save again.
    EXPECT_TRUE(m.IsEditing());
    EXPECT_TRUE(m.IsNew());
    EXPECT_EQ(m.Text("GRP_DESCRIPTION"), "AGUAS");
    EXPECT_EQ(count("GROUPPRODUCT", "GRP_DESCRIPTION = 'AGUAS'"), 0);
    EXPECT_TRUE(logLines().contains("Erro ao grava registro [GroupProduct] Já existe um registro com esta chave."));

    // The number drawn by the failed try is not given back. If the counter fell back to 5 with the
    // lost row, this save would draw 6 again and clash every time; instead it draws 7.
    ASSERT_EQ(m.Save().kind, R::Done);
    EXPECT_EQ(value("SELECT GRP_ID FROM GROUPPRODUCT WHERE GRP_DESCRIPTION = 'AGUAS'").toInt(), 7);
    EXPECT_EQ(count("GROUPPRODUCT"), 3);
}

TEST_F(RegistrationModuleTest, LockTimeOutIsShownAndNothingIsWrittenUntilTheRowIsFree)
{
    SqlConection().open(ScratchDbParams(path, 1));
    RegistrationModule m(GroupProductRegistration(DmBasic()));
    ASSERT_EQ(m.Load(5).kind, R::Done);
    ASSERT_TRUE(m.StartEdit());
    m.SetValue("GRP_DESCRIPTION", "REFRESCOS");

    // This second transaction changes row 5 and stays open, so it holds the row while the module
    // tries to save. It has to outlive the Save below.
    DbTransaction other = db.begin();
    other.execute(QStringLiteral("UPDATE GROUPPRODUCT SET GRP_STATUS = 'A' WHERE GRP_ID = 5"));
    const R r = m.Save();
    EXPECT_EQ(r.kind, R::Failed);
    EXPECT_EQ(r.reason, "O registro está em uso por outro usuário; tente novamente.");
    EXPECT_TRUE(m.IsEditing());
    // The rollback frees the row for the second try. The old description read next shows that the
    // failed save left nothing behind.
    other.rollback();
    EXPECT_EQ(value("SELECT GRP_DESCRIPTION FROM GROUPPRODUCT WHERE GRP_ID = 5").toString(), "REFRIGERANTES");

    ASSERT_EQ(m.Save().kind, R::Done);
    EXPECT_EQ(value("SELECT GRP_DESCRIPTION FROM GROUPPRODUCT WHERE GRP_ID = 5").toString(), "REFRESCOS");
}

TEST_F(RegistrationModuleTest, LostConnectionIsShownAndTheChangeWaitsForTheReconnection)
{
    RegistrationModule m(GroupProductRegistration(DmBasic()));
    ASSERT_EQ(m.Load(5).kind, R::Done);
    ASSERT_TRUE(m.StartEdit());
    m.SetValue("GRP_DESCRIPTION", "REFRESCOS");
    // The connection is closed behind the module's back, after the record was loaded and changed.
    // The typed text must survive because it lives in the client dataset.
    SqlConection().close();
    const R r = m.Save();
    EXPECT_EQ(r.kind, R::Failed);
    EXPECT_EQ(r.reason, "A conexão com o banco de dados foi perdida.");
    EXPECT_TRUE(m.IsEditing());
    EXPECT_EQ(m.Text("GRP_DESCRIPTION"), "REFRESCOS");

    // The module is neither rebuilt nor loaded again: the change still pending in it is written by
    // the next Save over the reopened connection.
    ASSERT_TRUE(ConnectDataBase(path));
    ASSERT_EQ(m.Save().kind, R::Done);
    EXPECT_EQ(value("SELECT GRP_DESCRIPTION FROM GROUPPRODUCT WHERE GRP_ID = 5").toString(), "REFRESCOS");
}

TEST_F(RegistrationModuleTest, CancelAfterAFailedSaveDropsTheChangeAndCloses)
{
    setSequence("GRP_ID", 4); // the next key, 5, is taken
    RegistrationModule m(GroupProductRegistration(DmBasic()));
    m.StartInsert();
    m.SetValue("SSP_ID", 1);
    m.SetValue("GRP_DESCRIPTION", "AGUAS");
    ASSERT_EQ(m.Save().kind, R::Failed);
    m.Cancel();
    EXPECT_FALSE(m.IsEditing());
    // Cancelling a new record closes the dataset; there is no earlier record to fall back to.
    EXPECT_FALSE(m.dataSet()->Active());
    EXPECT_EQ(count("GROUPPRODUCT"), 1);
    ASSERT_EQ(m.Load(5).kind, R::Done);
    // The dropped row must not linger in the change log, or the next Save would try to write it
    // along with group 5.
    EXPECT_EQ(m.dataSet()->ChangeCount(), 0);
}

TEST_F(RegistrationModuleTest, RefusedDeleteIsShownAndLeavesTheRowAndABrowsingModule)
{
    RegistrationModule sections(SessionProductRegistration(DmBasic()));
    // With no record loaded there is nothing to delete, and this is not reported as an error.
    EXPECT_EQ(sections.Delete().kind, R::Nothing);
    ASSERT_EQ(sections.Load(1).kind, R::Done);
    const R refused = sections.Delete();
    EXPECT_EQ(refused.kind, R::Failed);
    EXPECT_EQ(refused.message, "Esse registro não pode ser excluido!");
    EXPECT_EQ(refused.reason, "O registro é usado por outro cadastro.");
    EXPECT_FALSE(sections.IsEditing());
    // The dataset is closed after a failed delete too, although the row is still stored, so the
    // record has to be loaded again before further work.
    EXPECT_FALSE(sections.dataSet()->Active());
    EXPECT_EQ(count("SESSIONPRODUCT", "SSP_ID = 1"), 1);

    ASSERT_EQ(sections.Load(2).kind, R::Done);
    EXPECT_EQ(sections.Delete().kind, R::Done);
    EXPECT_EQ(count("SESSIONPRODUCT", "SSP_ID = 2"), 0);
    EXPECT_FALSE(sections.dataSet()->Active());
}

// What follows a save or a delete that went through may fail: the user is told that
// the row was written (or deleted) and what failed after, never that nothing was.
TEST_F(RegistrationModuleTest, AFailureAfterTheWriteSaysTheRowWasWrittenAndWhatFailed)
{
    // The real declaration is copied and just its two hooks are replaced, so the write and the
    // delete themselves run as usual.
    RegistrationDeclaration d = GroupProductRegistration(DmBasic());
    d.afterWrite = [](RegistrationModule&) { throw TivraError(QStringLiteral("sem espaço para a cópia")); };
    d.afterDelete = [](RegistrationModule&) { throw TivraError(QStringLiteral("sem espaço para o histórico")); };
    RegistrationModule m(d);
    ASSERT_EQ(m.Load(5).kind, R::Done);
    ASSERT_TRUE(m.StartEdit());
    m.SetValue("GRP_DESCRIPTION", "SUCOS");
    const R saved = m.Save();
    // The result has to be Done with a warning. Failed tells the user that nothing was written,
    // which would be untrue here and would invite a second save.
    EXPECT_EQ(saved.kind, R::Done);
    EXPECT_TRUE(saved.warns);
    EXPECT_EQ(saved.message, "O registro foi gravado, mas a gravação não foi concluída: sem espaço para a cópia");
    EXPECT_EQ(value("SELECT GRP_DESCRIPTION FROM GROUPPRODUCT WHERE GRP_ID = 5").toString(), "SUCOS");

    const R deleted = m.Delete();
    EXPECT_EQ(deleted.kind, R::Done);
    EXPECT_EQ(deleted.message, "O registro foi excluído, mas a exclusão não foi concluída: sem espaço para o histórico");
    // Counting active rows works whether a delete removes the row or marks it inactive. COALESCE
    // counts an empty status as active, which matters because group 5 was inserted without one.
    EXPECT_EQ(count("GROUPPRODUCT", "GRP_ID = 5 AND COALESCE(GRP_STATUS, 'A') = 'A'"), 0);
    EXPECT_TRUE(logLines().filter("Erro após excluir").size() == 1) << logLines().join(" | ").toStdString();
}

TEST_F(RegistrationModuleTest, LookupsBindTheTypedCodeAndShowOrClearTheDescription)
{
    exec("INSERT INTO TRANSPORT (TPR_ID, TPR_NAME, CIT_ID) VALUES (1, 'TRANSP', 2)");
    RegistrationModule m(TransportRegistration(DmBasic()));
    ASSERT_EQ(m.Load(1).kind, R::Done);
    ASSERT_TRUE(m.StartEdit());
    EXPECT_EQ(m.Text("CIT_NAME"), "CURITIBA");
    // An empty code is not checked against the table and gives no warning.
    EXPECT_EQ(m.CheckLookup("CIT_ID", "").kind, R::Nothing);
    ASSERT_EQ(m.CheckLookup("CIT_ID", "1").kind, R::Done);
    EXPECT_EQ(m.Field("CIT_ID")->asInteger(), 1);
    EXPECT_EQ(m.Text("CIT_NAME"), "SAO PAULO");
    EXPECT_EQ(m.Text("CIT_UF").trimmed(), "SP");
    // 77 is a number without a city, and x is no number. 1 OR 1=1 would match every city if it
    // were pasted into the statement, so its refusal shows that the code is not used as SQL text.
    for (const char* typed : {"77", "1 OR 1=1", "x"}) {
        const R r = m.CheckLookup("CIT_ID", typed);
        EXPECT_EQ(r.kind, R::Refused) << typed;
        EXPECT_EQ(r.message, "O campo cidade é inválido") << typed;
        EXPECT_EQ(r.field, "CIT_ID");
        EXPECT_TRUE(m.IsBlank("CIT_NAME")) << "a city's name is emptied first: " << typed;
    }
}

TEST_F(RegistrationModuleTest, ACodeOfAnotherParentIsInvalidAndTheSearchWaitsForTheParent)
{
    exec("INSERT INTO GROUPPRODUCT (GRP_ID, GRP_DESCRIPTION, SSP_ID) VALUES (6, 'DETERGENTES', 2)");
    RegistrationModule m(SubGroupRegistration(DmBasic()));
    m.StartInsert();
    // The group search stays shut while the section is empty, since it could not be narrowed yet.
    // The section has no parent and can be searched at once.
    EXPECT_FALSE(m.LookupSearchRequest("GRP_ID").open);
    EXPECT_TRUE(m.LookupSearchRequest("SSP_ID").open);
    m.SetValue("SSP_ID", 1);
    const RegistrationSearchRequest groups = m.LookupSearchRequest("GRP_ID");
    EXPECT_TRUE(groups.open);
    EXPECT_EQ(groups.caption, "Consulta Grupo");
    // The section's code becomes the key filter, which limits the search to groups of section 1.
    EXPECT_EQ(groups.filters.KeyFilter, "1");
    // Group 6 exists, but under section 2. With SSP_ID 1 it gets the same warning as an unknown
    // code.
    EXPECT_EQ(m.CheckLookup("GRP_ID", "6").message, "O campo Grupo é inválido");
    EXPECT_EQ(m.CheckLookup("GRP_ID", "5").kind, R::Done);
    EXPECT_EQ(m.Text("GRP_DESCRIPTION"), "REFRIGERANTES");
}

TEST_F(RegistrationModuleTest, NestedRowsDrawKeysOnlyWhenNewAndStillUnkeyed)
{
    // Accounts nested under their bank, as a registration with details declares them.
    exec("INSERT INTO AGENCYABANK (AGB_ID, AGB_NUMBER, AGB_DESCRIPTION) VALUES (1, '001', 'BANCO')");
    // This stored account already has the placeholder as its key, so the save must tell it apart
    // from new rows.
    exec("INSERT INTO BANK (BAN_ID, BAN_NUMBERBANK, AGB_ID) VALUES (99999, 1, 1)");
    setSequence("BAN_ID", 10);
    RegistrationDeclaration d = AgencyBankRegistration(DmBasic());
    ClientDataSet accounts;
    accounts.SetCommandText(QStringLiteral("SELECT BAN_ID, BAN_NUMBERBANK, AGB_ID FROM BANK WHERE AGB_ID = :AGB_ID"));
    // The declaration keeps a pointer to the dataset, so accounts is declared before the module
    // and outlives it.
    d.details = {{&accounts, QStringLiteral("BAN_ID"), QStringLiteral("BAN_ID"), 99999}};
    RegistrationModule m(d);
    // The link needs the module's dataset, so it is made after the module, and before Load so that
    // the accounts follow bank 1.
    accounts.SetMasterLink(m.dataSet(), {{QStringLiteral("AGB_ID"), QStringLiteral("AGB_ID")}});
    ASSERT_EQ(m.Load(1).kind, R::Done);
    ASSERT_EQ(accounts.RecordCount(), 1);
    ASSERT_TRUE(m.StartEdit());
    // Of the new rows, 99999 and 0 count as unkeyed and draw 11 and 12 from the counter at 10. The
    // 55 is a key already given and is kept.
    for (int key : {99999, 0, 55}) {
        accounts.Append();
        accounts.FieldByName("BAN_ID")->setAsInteger(key);
        accounts.FieldByName("BAN_NUMBERBANK")->setAsInteger(2);
        accounts.Post();
    }
    ASSERT_EQ(m.Save().kind, R::Done);
    EXPECT_EQ(value("SELECT LIST(BAN_ID, ',') FROM (SELECT BAN_ID FROM BANK ORDER BY BAN_ID)").toString(), "11,12,55,99999");
}

TEST_F(RegistrationModuleTest, PasswordsNeverReachTheDayLogNorAStatementsText)
{
    // With the SQL log on, statements are written to the day log as well, which is where a
    // password could slip through.
    Config().SQLLog = true;
    exec("INSERT INTO USERS (USU_ID, USU_NAME, USU_LOGIN, USU_PASSWORD, USU_STATUS) VALUES (1, 'ANA', 'ANA', 'x', 'A')");
    TDmUsers m(DmBasic());
    ASSERT_EQ(m.Load(1).kind, R::Done);
    ASSERT_TRUE(m.StartEdit());
    m.SetTypedPassword("SEGRED");
    // Another user changed the row meanwhile: the update, which compares the stored
    // password, finds nothing and fails.
    exec("UPDATE USERS SET USU_PASSWORD = 'y' WHERE USU_ID = 1");
    const R r = m.Save();
    ASSERT_EQ(r.kind, R::Failed);
    // The save failed, but the field already holds the hash, so the log can be searched for it as
    // well as for the typed text.
    const QString hash = m.Text("USU_PASSWORD");
    ASSERT_TRUE(IsPasswordHash(hash));
    const QStringList log = logLines();
    // Without this check an empty log would let the loop below pass without testing a line.
    EXPECT_FALSE(log.isEmpty());
    for (const QString& line : log) {
        EXPECT_FALSE(line.contains("SEGRED")) << line.toStdString();
        EXPECT_FALSE(line.contains(hash)) << line.toStdString();
    }
    EXPECT_FALSE(r.text().contains("SEGRED"));
    // The other user's value stands: the failed update did not overwrite it.
    EXPECT_EQ(value("SELECT USU_PASSWORD FROM USERS WHERE USU_ID = 1").toString(), "y");
}

} // namespace
