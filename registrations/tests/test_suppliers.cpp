// Suppliers without a window: the registration's checks in their order, the
// duplicate document, the state registration the user may keep, the accounts and
// contacts written with their supplier, and the service that the purchasing
// subsystem inserts suppliers through.
#include "registrations/RegistrationModule.h"
#include "registrations/SupplierRegistrations.h"
#include "registrations/TDmSupplier.h"
#include "registrations/tests/RegistrationsFixture.h"

#include "platform/dataset/ClientDataSet.h"

namespace {

using R = RegistrationResult;

// Both numbers pass the check-digit test. The CPF goes with SUP_TYPE 0 and the CNPJ with SUP_TYPE
// 1, and the refused cases below change only the last digit of each, so nothing but the check
// digit can be at fault.
const char* const kCpfOk = "52998224725";
const char* const kCnpjOk = "11222333000181";

// Seeds one active company and one inactive person, so that a test can tell a document still in
// use from one that is free again. Tests that expect literal counts, such as 2 or 3 suppliers,
// rely on exactly these two rows.
class SupplierFixture : public RegistrationsFixture
{
protected:
    void SetUp() override
    {
        RegistrationsFixture::SetUp();
        // The seed rows have fixed keys, so they are written only into a fresh database; a test
        // that goes on with a shared one finds them already there.
        if (!freshDatabase())
            return;
        exec("INSERT INTO AGENCYABANK (AGB_ID, AGB_NUMBER, AGB_DESCRIPTION) VALUES (3, '341', 'ITAU')");
        exec("INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, CIT_ID, SUP_DOC, SUP_STATUS, SUP_TYPE) VALUES (1, 'ATIVO', 1, :DOC, 'A', 1)",
             {{"DOC", kCnpjOk}});
        exec("INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, CIT_ID, SUP_DOC, SUP_STATUS, SUP_TYPE) VALUES (2, 'INATIVO', 1, :DOC, 'I', 0)",
             {{"DOC", kCpfOk}});
        // The next supplier saved gets key 11, which later tests expect literally and which stays
        // clear of the keys 1, 2 and 3 inserted by hand.
        setSequence("SUP_ID", 10);
    }

    // A new supplier that saves as it stands.
    static std::unique_ptr<RegistrationModule> newSupplier()
    {
        // StartInsert comes before the values because they go into the record it opens. SUP_DOC
        // and SUP_TYPE are left unset: an absent document passes, and the person cases below count
        // on a new supplier being a person until SUP_TYPE is set to 1.
        auto m = std::make_unique<RegistrationModule>(SupplierRegistration(DmSupplier()));
        m->StartInsert();
        m->SetValue("SUP_NAME", "DISTRIBUIDORA");
        m->SetValue("SUP_ADDRESS", "RUA A");
        m->SetValue("SUP_CEP", "01001000");
        m->SetValue("CIT_ID", 1);
        return m;
    }
};

struct SupplierCheck {
    const char* name;
    // Applied in list order over the values of newSupplier, so a case states only what differs
    // from a supplier that would save.
    QList<QPair<const char*, QVariant>> change;
    const char* message; // empty: saved
    // The field the refusal points at; empty when the case saves, and also for the duplicate
    // document, whose refusal names no field.
    const char* field;
};

// An invalid QVariant, which clears a field. It is defined above the table because objects of one
// source file are initialized in the order they are written, and the table copies it.
const QVariant kNull;

// Each refused case breaks one rule, so its message can come from that rule alone. The saved ones
// mark the limits: a document held only by an inactive supplier is free, a person's
// SUP_INSESTADUAL may hold any text such as MG-12.345, and a document of two blanks counts as
// none, even for a company.
const SupplierCheck kSupplierChecks[] = {
    {"name_empty", {{"SUP_NAME", kNull}}, "O Campo nome deve ser preenchido!", "SUP_NAME"},
    {"address_blank", {{"SUP_ADDRESS", " "}}, "O Campo Endereço deve ser preenchido!", "SUP_ADDRESS"},
    {"cep_empty", {{"SUP_CEP", kNull}}, "O Campo Cep deve ser preenchido!", "SUP_CEP"},
    {"cep_short", {{"SUP_CEP", "0100100"}}, "O Campo Cep é inválido !", "SUP_CEP"},
    {"city_empty", {{"CIT_ID", kNull}}, "O campo cidade deve ser preenchido!", "CIT_ID"},
    {"city_unknown", {{"CIT_ID", 77}}, "O campo cidade é inválido!", "CIT_ID"},
    {"document_of_an_active_supplier", {{"SUP_TYPE", 1}, {"SUP_DOC", kCnpjOk}},
     "Fornecedor já existente no sistema com esse CPF/CNPJ [11222333000181]", ""},
    {"document_of_an_inactive_supplier", {{"SUP_DOC", kCpfOk}}, "", ""},
    {"person_wrong_cpf", {{"SUP_DOC", "52998224724"}}, "C.P.F inválido", "SUP_DOC"},
    {"company_wrong_cnpj", {{"SUP_TYPE", 1}, {"SUP_DOC", "11222333000182"}}, "C.N.P.J inválido", "SUP_DOC"},
    {"mail_without_at", {{"SUP_EMAIL", "compras.loja.com"}}, "O campo e-mail é inválido", "SUP_EMAIL"},
    {"person_identity_card_not_checked", {{"SUP_INSESTADUAL", "MG-12.345"}}, "", ""},
    {"empty_document", {{"SUP_TYPE", 1}, {"SUP_DOC", "  "}}, "", ""},
};

class SupplierChecks : public SupplierFixture, public ::testing::WithParamInterface<SupplierCheck>
{
protected:
    // The cases run against one database instead of a new one each, so suppliers saved by earlier
    // cases are still there in later ones.
    bool sharesDatabase() const override { return true; }
};

TEST_P(SupplierChecks, WarnInTheirOrderOrSave)
{
    const SupplierCheck& c = GetParam();
    // Counted per case, since earlier saved cases have added rows; a fixed number would depend on
    // which cases ran before.
    const int before = count("SUPPLIER");
    auto m = newSupplier();
    for (const auto& [field, v] : c.change)
        m->SetValue(QString::fromLatin1(field), v);
    const R r = m->Save();
    // The message is a C string, so an empty one is known by its first character being the
    // terminator.
    if (*c.message == 0) {
        ASSERT_EQ(r.kind, R::Done) << r.text().toStdString();
        EXPECT_EQ(count("SUPPLIER"), before + 1);
        return;
    }
    EXPECT_EQ(r.kind, R::Refused);
    // The messages carry accented letters and are decoded as UTF-8; the field names are plain
    // ASCII, for which Latin-1 is enough.
    EXPECT_EQ(r.message, QString::fromUtf8(c.message));
    EXPECT_EQ(r.field, QString::fromLatin1(c.field));
    // A refusal must leave the record open, so that the user can correct the field and save again.
    EXPECT_TRUE(m->IsEditing());
    EXPECT_EQ(count("SUPPLIER"), before);
}

// The case name becomes part of the test's name, so each must be unique and made of letters,
// digits and underscores only; GoogleTest rejects spaces and punctuation there.
INSTANTIATE_TEST_SUITE_P(Suppliers, SupplierChecks, ::testing::ValuesIn(kSupplierChecks),
                         [](const auto& info) { return std::string(info.param.name); });

class Suppliers : public SupplierFixture
{
};

TEST_F(Suppliers, AStateRegistrationThatDoesNotFitTheStateIsAskedAndKeptOnlyWhenAccepted)
{
    auto m = newSupplier();
    m->SetValue("SUP_TYPE", 1);
    // A valid CNPJ that no seeded supplier holds, so neither the document check nor the duplicate
    // check can answer before the state registration is reached.
    m->SetValue("SUP_DOC", "11444777000161");
    m->SetValue("SUP_INSESTADUAL", "110042490115");
    R r = m->Save();
    ASSERT_EQ(r.kind, R::Confirm);
    EXPECT_EQ(r.message, "Insc. Estadual inválida, deseja continuar ? ");
    EXPECT_EQ(r.field, "SUP_INSESTADUAL");
    EXPECT_EQ(count("SUPPLIER"), 2) << "nothing written while the question is open";
    // Passing true is the user's yes to the open question: the same record is saved again, and the
    // number is stored as typed.
    r = m->Save(true);
    ASSERT_EQ(r.kind, R::Done) << r.text().toStdString();
    EXPECT_EQ(value("SELECT SUP_INSESTADUAL FROM SUPPLIER WHERE SUP_DOC = '11444777000161'").toString(), "110042490115");
}

TEST_F(Suppliers, ASavedSupplierIsRefusedOnlyWhileAnotherActiveOneSharesItsDocument)
{
    // Written by SQL because the registration itself would refuse a second active supplier with
    // this document.
    exec("INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, SUP_ADDRESS, SUP_CEP, CIT_ID, SUP_DOC, SUP_STATUS, SUP_TYPE) "
         "VALUES (3, 'COPIA', 'RUA', '01001000', 1, :DOC, 'A', 1)",
         {{"DOC", kCnpjOk}});
    RegistrationModule m(SupplierRegistration(DmSupplier()));
    ASSERT_EQ(m.Load(3).kind, R::Done);
    ASSERT_TRUE(m.StartEdit());
    // The edit leaves the document alone, which shows that the duplicate check runs on every save
    // and not just when SUP_DOC changes.
    m.SetValue("SUP_FANTASY", "COPIA");
    const R r = m.Save();
    EXPECT_EQ(r.kind, R::Refused);
    EXPECT_EQ(r.message, "Fornecedor já existente no sistema com esse CPF/CNPJ [11222333000181]");
    m.Cancel();
    // With supplier 1 inactive, the only active holder of the document is supplier 3 itself. The
    // save must then pass, so the check has to leave out the record being saved.
    exec("UPDATE SUPPLIER SET SUP_STATUS = 'I' WHERE SUP_ID = 1");
    ASSERT_EQ(m.Load(3).kind, R::Done);
    ASSERT_TRUE(m.StartEdit());
    m.SetValue("SUP_FANTASY", "UNICA");
    EXPECT_EQ(m.Save().kind, R::Done);
    EXPECT_EQ(value("SELECT SUP_FANTASY FROM SUPPLIER WHERE SUP_ID = 3").toString(), "UNICA");
}

TEST_F(Suppliers, AccountsAndContactsAreCheckedKeyedAndWrittenWithTheirNewSupplier)
{
    // Each sequence starts in its own range, so the keys 11, 21 and 31 cannot be mistaken for one
    // another in the rows read back.
    setSequence("ACC_ID", 20);
    setSequence("CTS_ID", 30);
    // The supplier is opened for insert first, because the account and contact registrations work
    // on the same DmSupplier() and post into its open record.
    auto supplier = newSupplier();
    RegistrationModule account(SupplierAccountRegistration(DmSupplier()));
    RegistrationModule contact(SupplierContactRegistration(DmSupplier()));

    account.StartInsert();
    struct Step {
        QVariant bank;
        QVariant number;
        const char* message;
        const char* field;
    };
    // Each step repairs the fault before it and leaves the next one. An empty bank is reported on
    // AGB_ID but an unknown one, 9, on AGB_NUMBER; the last step leaves the valid bank 3 in place,
    // so only the account number is still needed afterwards.
    for (const Step& s : {Step{kNull, "123", "O Campo banco deve ser preenchido!", "AGB_ID"},
                          Step{9, "123", "O campo banco é inválido", "AGB_NUMBER"},
                          Step{3, kNull, "O Campo C/Corrente deve ser preenchido!", "ACC_ACCOUNT"}}) {
        account.SetValue("AGB_ID", s.bank);
        account.SetValue("ACC_ACCOUNT", s.number);
        const R r = account.Save();
        EXPECT_EQ(r.kind, R::Refused) << s.message;
        EXPECT_EQ(r.message, QString::fromUtf8(s.message));
        EXPECT_EQ(r.field, QString::fromLatin1(s.field));
    }
    account.SetValue("ACC_ACCOUNT", "12345-6");
    ASSERT_EQ(account.Save().kind, R::Done);
    EXPECT_EQ(account.Text("AGB_DESCRIPTION"), "ITAU");
    // The key is taken when the account is posted, before the supplier reaches the database.
    EXPECT_EQ(account.Field("ACC_ID")->asInteger(), 21);
    EXPECT_EQ(count("ACCOUNTSUPPLIER"), 0) << "posted into the supplier's record only";

    contact.StartInsert();
    contact.SetValue("CTS_NAME", "ANA");
    EXPECT_EQ(contact.Save().message, "O campo Setor deve ser preenchido!");
    contact.SetValue("CTS_SECTOR", "COMPRAS");
    EXPECT_EQ(contact.Save().message, "O campo Telefone deve ser preenchido!");
    contact.SetValue("CTS_TELEPHONE", "1133334444");
    ASSERT_EQ(contact.Save().kind, R::Done);

    // This one save writes all three tables. The rows read back must carry the supplier's key 11
    // beside their own keys, 21 for the account and 31 for the contact.
    ASSERT_EQ(supplier->Save().kind, R::Done);
    const int id = supplier->Field("SUP_ID")->asInteger();
    EXPECT_EQ(id, 11);
    EXPECT_EQ(value("SELECT ACC_ID || '/' || SUP_ID || '/' || ACC_ACCOUNT FROM ACCOUNTSUPPLIER").toString(), "21/11/12345-6");
    EXPECT_EQ(value("SELECT CTS_ID || '/' || SUP_ID || '/' || CTS_NAME FROM CONTACTXSUPPLIER").toString(), "31/11/ANA");

    // An account added on an edit and then cancelled with the supplier is dropped.
    ASSERT_TRUE(supplier->StartEdit());
    account.StartInsert();
    account.SetValue("AGB_ID", 3);
    account.SetValue("ACC_ACCOUNT", "999");
    ASSERT_EQ(account.Save().kind, R::Done);
    supplier->Cancel();
    // The one row left is the account saved with the insert; 999 had only been posted into the
    // record that was cancelled.
    EXPECT_EQ(count("ACCOUNTSUPPLIER"), 1);
}

TEST_F(Suppliers, DeleteLeavesTheRowInactiveAndItNoLongerLoads)
{
    RegistrationModule m(SupplierRegistration(DmSupplier()));
    ASSERT_EQ(m.Load(1).kind, R::Done);
    ASSERT_EQ(m.Delete().kind, R::Done);
    EXPECT_EQ(value("SELECT SUP_STATUS FROM SUPPLIER WHERE SUP_ID = 1").toString(), "I");
    // The row still exists, but Load treats an inactive supplier like a missing one.
    EXPECT_EQ(m.Load(1).kind, R::NotFound);
    EXPECT_EQ(m.Load(999999).kind, R::NotFound) << "the stock-adjustment supplier never loads";
}

TEST_F(Suppliers, ServiceInsertsWithWhatEverySupplierCarriesAndFindsItByItsBoundDocument)
{
    TDmSupplier& s = DmSupplier();
    // SUP_TYPE, SUP_OPTSIMPLES, SUP_STATUS and SYS_DATE are not passed, so the values read back
    // below are the ones the service fills in.
    const SupplierInsert added = s.AddSupplier({{"SUP_NAME", "XML LTDA"}, {"SUP_DOC", "11444777000161"}, {"CIT_ID", 2},
                                                {"SUP_ADDRESS", "RUA DAS NOTAS"}, {"SUP_CEP", "01001000"}});
    ASSERT_TRUE(added.ok()) << added.error.toStdString();
    EXPECT_EQ(added.id, 11);
    const DbResult r = db.query("SELECT SUP_TYPE, SUP_OPTSIMPLES, SUP_STATUS, SYS_DATE FROM SUPPLIER WHERE SUP_ID = 11");
    EXPECT_EQ(r.value(0, "SUP_TYPE").toInt(), 1);
    EXPECT_EQ(r.value(0, "SUP_OPTSIMPLES").toString(), "N");
    EXPECT_EQ(r.value(0, "SUP_STATUS").toString(), "A");
    // Compared with the server's own date, read through Firebird's one-row table RDB$DATABASE, so
    // the clock of the test machine plays no part.
    EXPECT_EQ(r.value(0, "SYS_DATE").toDate(), value("SELECT CURRENT_DATE FROM RDB$DATABASE").toDate());
    EXPECT_EQ(s.FindActiveByDocument("11444777000161"), 11);
    EXPECT_EQ(s.FindActiveByDocument(kCpfOk), 0) << "inactive";
    EXPECT_EQ(s.CountActiveByDocument(kCnpjOk), 1);
    // Pasted between quotes into the SQL, the first text would match every row and the second
    // would find supplier 1 by cutting off the rest of the statement. As bound values they are
    // plain text that equals no document, hence 0.
    for (const char* typed : {"1' OR '1'='1", "11222333000181' --"}) {
        EXPECT_EQ(s.FindActiveByDocument(typed), 0) << typed;
        EXPECT_EQ(s.CountActiveByDocument(typed), 0) << typed;
    }
    EXPECT_TRUE(logLines().isEmpty()) << logLines().join(" | ").toStdString();

    // The registration's checks hold for the service as for the window: a row
    // without a name, with an invalid document, with one another active supplier
    // holds, or an unknown column, writes nothing.
    const QVariantMap complete{{"SUP_NAME", "OUTRO LTDA"}, {"CIT_ID", 2}, {"SUP_ADDRESS", "RUA B"}, {"SUP_CEP", "01001000"}};
    // Copies the complete row and lays the change over it; insert replaces the value of a key
    // already present, so {SUP_NAME, ""} empties the name and keeps the rest.
    const auto with = [&complete](const QVariantMap& change) {
        QVariantMap v = complete;
        for (auto it = change.constBegin(); it != change.constEnd(); ++it)
            v.insert(it.key(), it.value());
        return v;
    };
    // The duplicate case relies on the supplier added at the start of this test, the active holder
    // of 11444777000161.
    const struct {
        const char* name;
        QVariantMap values;
        const char* error; // the start of the reason; empty: any
    } refusals[] = {
        {"no name", with({{"SUP_NAME", ""}}), "O Campo nome deve ser preenchido!"},
        {"invalid document", with({{"SUP_DOC", "11444777000162"}}), ""},
        {"document of another active supplier", with({{"SUP_DOC", "11444777000161"}}),
         "Fornecedor já existente no sistema com esse CPF/CNPJ [11444777000161]"},
        {"unknown column", QVariantMap{{"SUP_NOME", "X"}}, ""},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.name);
        const SupplierInsert refused = s.AddSupplier(c.values);
        EXPECT_FALSE(refused.ok());
        EXPECT_FALSE(refused.error.isEmpty());
        // Every text starts with the empty string, so a case without an expected reason passes
        // here with any error; the check above still demands that there is one.
        EXPECT_TRUE(refused.error.startsWith(QString::fromUtf8(c.error))) << refused.error.toStdString();
    }
    // The two seeded suppliers and XML LTDA; none of the four refusals added a row.
    EXPECT_EQ(count("SUPPLIER"), 3);
}

} // namespace
