// The supplier window through the form driver: a supplier saved with the accounts
// and contacts typed in their dialogs, the dialogs' own checks, an edit opened by
// the accounts button and dropped by Cancelar, the state registration the user may
// keep, and the document that a supplier holding it alone cannot change.
#include "registrations/forms/tests/FormSteps.h"
#include "registrations/forms/tests/RegistrationFormsFixture.h"

#include "registrations/forms/TFrmSupplier.h"

#include "platform/ui/DBEdit.h"
#include "platform/ui/FieldDataLink.h"

#include <QLabel>
#include <QTabWidget>

namespace {

using S = FormStep;

// Steps and seed data shared by the supplier tests. The helpers are static and work through the
// driver they are given, so they act on whichever window it currently addresses, the supplier form
// or a dialog opened from it.
class SupplierForm : public RegistrationFormsFixture
{
protected:
    void SetUp() override
    {
        RegistrationFormsFixture::SetUp();
        prepareCustomers();
        // A counter holds the last key handed out, so the first supplier saved gets 21, its first
        // account 31 and its first contact 41. The ranges are kept apart so that a key written to
        // the wrong column shows in the comparisons.
        setSequence("SUP_ID", 20);
        setSequence("ACC_ID", 30);
        setSequence("CTS_ID", 40);
    }
    // Fills what a save needs apart from the document and the type, which a test sets itself. The
    // city is typed with Enter, and the lower-case texts are expected in capitals in the database.
    static void fillNew(FormDriver& f)
    {
        for (const FormStep& s : {S{"dbeName", S::Type, "distribuidora sul"}, S{"dbeAddress", S::Type, "rua a"},
                                  S{"dbeCep", S::Type, "01001000"}, S{"dbeCityId", S::TypeEnter, "1"}})
            Apply(f, s);
    }
    static void load(FormDriver& f, int id)
    {
        f.type("edtCodigo", QString::number(id));
        f.key("edtCodigo", Qt::Key_Return);
    }
    // The caption is compared with its padding blanks. Inside within() the page control found is
    // the dialog's own; when there is none the empty result fails the comparison instead of
    // crashing.
    static QString pageOf(FormDriver& f)
    {
        auto* tabs = f.control<QTabWidget>("PageControl1");
        return tabs ? tabs->tabText(tabs->currentIndex()) : QString();
    }
};

TEST_F(SupplierForm, IsSavedWithTheAccountsAndContactsTypedInTheirDialogs)
{
    FormDriver f("TFrmSupplier");
    f.press("btnInsert");
    fillNew(f);
    // The handler is queued before the button is pressed because its steps must run while the
    // modal dialog is open. It ends with btnSair, which closes the dialog and lets the press
    // return.
    f.modals().then([&](QWidget* dialog) {
        // The dialog has a btnInsert and a btnPost as the supplier window does, so within() is
        // what makes these names mean the dialog's controls.
        f.within(dialog, [&] {
            EXPECT_EQ(dialog->windowTitle(), "Conta Corrente(s)");
            EXPECT_EQ(pageOf(f), "  Consulta   ");
            f.press("btnInsert");
            EXPECT_EQ(pageOf(f), "   Dados    ");
            EXPECT_EQ(f.focused(), "dbeBankId");
            // Enter makes the dialog look the bank up: 9 is refused and the focus comes back, 3 is
            // accepted and brings its name.
            Apply(f, {"dbeBankId", S::TypeEnter, "9"});
            EXPECT_EQ(f.boxes().texts(), QStringList{"O campo banco é inválido"});
            EXPECT_EQ(f.focused(), "dbeBankId");
            // Messages pile up in boxes(), and the checks compare the whole list, so it is emptied
            // before the next expected message.
            f.boxes().clear();
            Apply(f, {"dbeBankId", S::TypeEnter, "3"});
            EXPECT_EQ(f.text("dbeBankName"), "ITAU");
            f.press("btnPost");
            EXPECT_EQ(f.boxes().texts(), QStringList{"O Campo C/Corrente deve ser preenchido!"});
            EXPECT_EQ(f.focused(), "dbeAccount");
            f.boxes().clear();
            f.type("dbeAccount", "12345-6");
            f.type("dbeAgency", "0123");
            f.press("btnPost");
            EXPECT_TRUE(f.boxes().isEmpty()) << f.boxes().texts().join(" | ").toStdString();
            EXPECT_EQ(pageOf(f), "  Consulta   ");
            f.press("btnSair");
        });
    });
    f.press("BtnBankSup");
    f.modals().then([&](QWidget* dialog) {
        f.within(dialog, [&] {
            f.press("btnInsert");
            // The required fields are reported one per post, in this order. Each pass posts, reads
            // the message and fills the field that received the focus, so the next pass reaches
            // the next check: name, then sector, then telephone.
            for (const char* expected : {"O Campo Nome deve ser preenchido!", "O campo Setor deve ser preenchido!",
                                         "O campo Telefone deve ser preenchido!"}) {
                f.boxes().clear();
                f.press("btnPost");
                EXPECT_EQ(f.boxes().texts(), QStringList{QString::fromUtf8(expected)});
                if (f.focused() == "dbeName")
                    f.type("dbeName", "ana");
                else if (f.focused() == "dbeSector")
                    f.type("dbeSector", "compras");
                else
                    f.type("dbeTelephone", "1133334444");
            }
            f.boxes().clear();
            // The last pass typed the telephone after its post, so one more post is needed to
            // accept the contact.
            f.press("btnPost");
            EXPECT_TRUE(f.boxes().isEmpty()) << f.boxes().texts().join(" | ").toStdString();
            f.press("btnSair");
        });
    });
    f.press("BtnContactSup");
    EXPECT_EQ(f.dialogs(), (QStringList{"Conta Corrente(s)", "Contato (s) "}));
    EXPECT_EQ(count("ACCOUNTSUPPLIER"), 0) << "nothing written before the supplier is saved";
    f.boxes().clear();
    f.press("btnPost");
    ASSERT_TRUE(f.boxes().isEmpty()) << f.boxes().texts().join(" | ").toStdString();
    // Joining the columns checks them in one comparison, and a null in one of them would make the
    // whole result null. N and 0 were not typed here; the form supplies them.
    EXPECT_EQ(value("SELECT SUP_NAME || '/' || SUP_OPTSIMPLES || '/' || SUP_TYPE FROM SUPPLIER WHERE SUP_ID = 21").toString(),
              "DISTRIBUIDORA SUL/N/0");
    // The account was entered before the supplier was saved, yet it must carry the supplier's key
    // 21. The agency keeps its leading zero because it is text.
    EXPECT_EQ(value("SELECT ACC_ID || '/' || SUP_ID || '/' || ACC_ACCOUNT || '/' || ACC_AGENCY FROM ACCOUNTSUPPLIER").toString(),
              "31/21/12345-6/0123");
    EXPECT_EQ(value("SELECT CTS_ID || '/' || SUP_ID || '/' || CTS_NAME || '/' || CTS_SECTOR FROM CONTACTXSUPPLIER").toString(),
              "41/21/ANA/COMPRAS");
}

TEST_F(SupplierForm, TheAccountsOfABrowsingSupplierPutItInEditingAndItsCancelDropsThem)
{
    // Key 5 lies below the counter's 20, so it cannot clash with a key the form hands out.
    exec("INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, SUP_ADDRESS, SUP_CEP, CIT_ID, SUP_STATUS, SUP_TYPE) "
         "VALUES (5, 'ATACADO', 'RUA', '01001000', 1, 'A', 0)");
    FormDriver f("TFrmSupplier");
    load(f, 5);
    // An enabled btnInsert is the sign that the supplier is only being browsed; the same button is
    // checked again after the dialog.
    EXPECT_TRUE(f.isEnabled("btnInsert"));
    f.modals().then([&](QWidget* dialog) {
        f.within(dialog, [&] {
            f.press("btnInsert");
            Apply(f, {"dbeBankId", S::TypeEnter, "3"});
            f.type("dbeAccount", "999");
            f.press("btnPost");
            f.press("btnSair");
        });
    });
    f.press("BtnBankSup");
    EXPECT_FALSE(f.isEnabled("btnInsert")) << "the supplier is being edited";
    EXPECT_FALSE(f.isEnabled("dbrType")) << "the type of a saved supplier stays";
    // The account was posted inside its dialog, but that only holds it for the supplier's own
    // save, so cancelling the supplier discards it.
    f.press("btnCancel");
    EXPECT_EQ(count("ACCOUNTSUPPLIER"), 0);
    // A dialog closed with a row half-typed does not post it either.
    load(f, 5);
    f.modals().then([&](QWidget* dialog) {
        f.within(dialog, [&] {
            f.press("btnInsert");
            Apply(f, {"dbeBankId", S::TypeEnter, "3"});
            f.type("dbeAccount", "777");
        });
        ModalDriver::dismiss(dialog);
    });
    f.press("BtnBankSup");
    // This save would write a pending account, so the zero count below shows that the half-typed
    // row was dropped when the dialog closed.
    f.press("btnPost");
    EXPECT_TRUE(f.boxes().isEmpty()) << f.boxes().texts().join(" | ").toStdString();
    EXPECT_EQ(count("ACCOUNTSUPPLIER"), 0);
}

TEST_F(SupplierForm, AStateRegistrationThatDoesNotFitIsAskedAndKeptOnlyOnYes)
{
    FormDriver f("TFrmSupplier");
    f.press("btnInsert");
    // The type comes first because it decides the label of the document field and whether the
    // birth date is shown.
    f.choose("dbrType", "Pessoa Jurídica");
    EXPECT_EQ(f.as<TFrmSupplier>()->labelFor(f.control("dbeDoc"))->text(), "CNPJ");
    EXPECT_FALSE(f.control("dtNascto")->isVisible()) << "a company has no birth date";
    fillNew(f);
    f.type("dbeDoc", "11222333000181");
    f.type("dbeInsEstadual", "110042490115");
    // The answer serves one box only. The first post is refused and stays in editing; the second
    // asks again, gets the driver's default answer and saves the number as typed.
    f.boxes().answer(mrNo);
    f.press("btnPost");
    EXPECT_EQ(f.boxes().texts(), QStringList{"Insc. Estadual inválida, deseja continuar ? "});
    EXPECT_EQ(f.focused(), "dbeInsEstadual");
    EXPECT_FALSE(f.isEnabled("btnInsert"));
    EXPECT_EQ(count("SUPPLIER"), 0);
    f.press("btnPost");
    EXPECT_EQ(f.boxes().count(), 2);
    EXPECT_TRUE(f.isEnabled("btnInsert"));
    EXPECT_EQ(value("SELECT SUP_INSESTADUAL FROM SUPPLIER WHERE SUP_DOC = '11222333000181'").toString(), "110042490115");
}

TEST_F(SupplierForm, ADocumentHeldByOneSupplierAloneCannotChangeWhileUpdateDocIsZero)
{
    // Supplier 5 is the only holder of its document, while 6 and 7 share one; these are the two
    // cases the edit tells apart.
    exec("INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, SUP_ADDRESS, SUP_CEP, CIT_ID, SUP_STATUS, SUP_TYPE, SUP_DOC) "
         "VALUES (5, 'UNICO', 'RUA', '01001000', 1, 'A', 1, '11222333000181')");
    exec("INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, SUP_ADDRESS, SUP_CEP, CIT_ID, SUP_STATUS, SUP_TYPE, SUP_DOC) "
         "VALUES (6, 'COPIA A', 'RUA', '01001000', 1, 'A', 0, '52998224725')");
    exec("INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, SUP_ADDRESS, SUP_CEP, CIT_ID, SUP_STATUS, SUP_TYPE, SUP_DOC) "
         "VALUES (7, 'COPIA B', 'RUA', '01001000', 1, 'A', 0, '52998224725')");
    FormDriver f("TFrmSupplier");
    auto* doc = f.control<DBEdit>("dbeDoc");
    load(f, 5);
    EXPECT_EQ(f.as<TFrmSupplier>()->labelFor(doc)->text(), "CNPJ");
    f.press("btnEdit");
    EXPECT_TRUE(doc->isReadOnly());
    f.press("btnCancel");
    // The same control serves the next supplier loaded, so a lock left on its data link would also
    // block supplier 6 below.
    EXPECT_FALSE(doc->dataLink()->readOnly()) << "the lock goes with the edit";

    // A shared document stays writable so that it can be corrected; the save says why.
    load(f, 6);
    f.press("btnEdit");
    EXPECT_FALSE(doc->isReadOnly());
    f.press("btnPost");
    EXPECT_EQ(f.boxes().texts(), QStringList{"Fornecedor já existente no sistema com esse CPF/CNPJ [52998224725]"});
    // No seeded supplier holds this document, so the duplicate check passes and the correction is
    // saved.
    f.type("dbeDoc", "11144477735");
    f.boxes().clear();
    f.press("btnPost");
    EXPECT_TRUE(f.boxes().isEmpty()) << f.boxes().texts().join(" | ").toStdString();

    // The form is already open here, so the parameter has to take effect on a later load or edit.
    // Supplier 5 is still the only holder of its document, yet the field is now writable.
    setParameter("UPDATEDOC", "1");
    load(f, 5);
    f.press("btnEdit");
    EXPECT_FALSE(doc->isReadOnly());
}

} // namespace
