// What single registration windows do beyond the common pattern: labels and masks by
// person type, lists stored by position, searches that wait for their parent code,
// fields that take only so many characters, and the city's codes.
#include "registrations/forms/tests/FormSteps.h"
#include "registrations/forms/tests/RegistrationFormsFixture.h"

#include "registrations/RegistrationModule.h"
#include "registrations/forms/TFrmRegistration.h"

#include "core/search/SearchKinds.h"
#include "core/search/SearchSession.h"
#include "core/searchforms/TFrmSearch.h"
#include "core/sql/SqlConnections.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/DBEdit.h"
#include "platform/dataset/EditMask.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QTest>

namespace {

// Drives real registration windows through FormDriver by control name, then compares what the
// window shows with what the module and the database hold. Rows are either inserted by SQL and
// opened by code, or typed into the form and read back by query. The helpers reach the parts a
// user sees only indirectly: the module behind the form, the label tied to a control and the input
// mask in force. Each test builds its own driver and relies on the fixture's connection and on
// parent rows such as city 1, section 2 and bank 3 being there.
class FormBehaviour : public RegistrationFormsFixture
{
protected:
    // Goes through the common base TFrmRegistration, so it serves every window here without
    // knowing the concrete form class.
    static RegistrationModule* moduleOf(FormDriver& f) { return f.as<TFrmRegistration>()->module(); }
    static QString labelOf(FormDriver& f, const char* control)
    {
        // A control without a label gives an empty string, so a wrong link fails as a text
        // comparison instead of dereferencing null.
        QLabel* l = f.as<TFrmRegistration>()->labelFor(f.control(QString::fromLatin1(control)));
        return l ? l->text() : QString();
    }
    static QString maskOf(FormDriver& f, const char* control)
    {
        // Reads the mask in Qt's input mask form, so expected values must pass through EditMask
        // too before they are compared.
        return f.control<DBEdit>(QString::fromLatin1(control))->editMask().inputMask();
    }
    void load(FormDriver& f, int code)
    {
        // Typing alone does not open a record; the Return key in the code field triggers the load.
        f.type("edtCodigo", QString::number(code));
        f.key("edtCodigo", Qt::Key_Return);
    }
};

TEST_F(FormBehaviour, PersonTypeSetsTheDocumentsLabelsAndMaskOnClickAndOnLoad)
{
    // Type '1' is the company type, and the twelve plain digits of TPR_INSC let the load below
    // show that the mask is applied on display only.
    exec("INSERT INTO TRANSPORT (TPR_ID, TPR_NAME, CIT_ID, TPR_TYPE, TPR_INSC) VALUES (1, 'EMPRESA', 1, '1', '110042490114')");
    // The expected masks are built with the same EditMask conversion the edits use, so the
    // comparison does not depend on how Qt spells a mask.
    const QString cpf = EditMask(QString::fromLatin1(MaskCpf)).inputMask();
    const QString cnpj = EditMask(QString::fromLatin1(MaskCnpj)).inputMask();
    FormDriver f("TFrmTransport");
    f.press("btnInsert");
    // A new row starts as a person, type 0, and labels, mask and focus must already agree with
    // that before anything is clicked.
    EXPECT_EQ(moduleOf(f)->Text("TPR_TYPE"), "0");
    EXPECT_EQ(labelOf(f, "dbeDoc"), "CPF");
    EXPECT_EQ(labelOf(f, "dbeInsc"), "R.G");
    EXPECT_EQ(maskOf(f, "dbeDoc"), cpf);
    EXPECT_EQ(f.focused(), "dbeName");
    // The click has to change the stored type as well as the look: 0 becomes 1, CPF becomes CNPJ
    // and R.G becomes I.E.
    f.choose("dbrType", "Pessoa Jurídica");
    EXPECT_EQ(moduleOf(f)->Text("TPR_TYPE"), "1");
    EXPECT_EQ(labelOf(f, "dbeDoc"), "CNPJ");
    EXPECT_EQ(labelOf(f, "dbeInsc"), "I.E");
    EXPECT_EQ(maskOf(f, "dbeDoc"), cnpj);
    // Drops the unsaved row so that the code typed next opens a record from a form that is no
    // longer inserting.
    f.press("btnCancel");

    load(f, 1);
    EXPECT_EQ(labelOf(f, "dbeDoc"), "CNPJ");
    EXPECT_EQ(f.text("dbeInsc"), "110.042.490.114") << "a company's registration in its state's mask";

    // The vehicle's owner and the salesman work the same way.
    FormDriver v("TFrmVehicle");
    v.press("btnInsert");
    EXPECT_EQ(labelOf(v, "dbeDocProp"), "CPF");
    v.choose("dbrType", "Pessoa Jurídica");
    EXPECT_EQ(labelOf(v, "dbeIestProp"), "I.E");
    // The owner's document takes the same company mask as the carrier's, which is why the string
    // computed above is reused.
    EXPECT_EQ(maskOf(v, "dbeDocProp"), cnpj);
}

TEST_F(FormBehaviour, SalesmansBirthDateIsForPersonsAndTheTypeIsFixedOnceSaved)
{
    FormDriver f("TFrmSalesMan");
    f.press("btnInsert");
    EXPECT_EQ(moduleOf(f)->Field("SLM_ID")->asInteger(), 99999) << "the placeholder until the first save";
    // The birth date shows only while the type is person; choosing the company type below hides
    // it.
    EXPECT_TRUE(f.control("dbdDateNasc")->isVisible());
    EXPECT_TRUE(f.isEnabled("dbrType"));
    f.choose("dbrType", "Pessoa Jurídica");
    EXPECT_FALSE(f.control("dbdDateNasc")->isVisible());
    EXPECT_EQ(labelOf(f, "dbeDoc"), "CNPJ");
    // These four fields are enough for a company to save. The city goes in with Enter, which runs
    // its code lookup as a user would.
    for (const FormStep& s : {FormStep{"dbeName", FormStep::Type, "vendas ltda"}, FormStep{"dbeAddress", FormStep::Type, "rua c"},
                              FormStep{"dbeCep", FormStep::Type, "01001000"}, FormStep{"dbeCityId", FormStep::TypeEnter, "1"}})
        Apply(f, s);
    f.press("btnPost");
    ASSERT_TRUE(f.boxes().isEmpty()) << f.boxes().texts().join("|").toStdString();
    // Read from the module after saving, because the final code replaces 99999 only then; the
    // later loads need this value.
    const int id = moduleOf(f)->Field("SLM_ID")->asInteger();
    EXPECT_NE(id, 99999);
    // The type could be chosen during the insert, but editing the saved row must keep it locked.
    f.press("btnEdit");
    EXPECT_FALSE(f.isEnabled("dbrType"));
    f.press("btnCancel");

    // Deleted: the row stays inactive, and loads with "Inativo" ticked, the form browsing.
    load(f, id);
    f.press("btnDelete");
    // Insert enabled together with Post disabled is how the test recognises a form that is
    // browsing and not editing.
    EXPECT_TRUE(f.isEnabled("btnInsert"));
    EXPECT_FALSE(f.isEnabled("btnPost"));
    // Loading the same code again shows that deletion only marks the row: it can still be opened,
    // with its inactive box ticked.
    load(f, id);
    EXPECT_TRUE(f.control<QAbstractButton>("cbInativo")->isChecked());
}

TEST_F(FormBehaviour, ADateIsTypedIntoAnEmptyDateFieldAndTabLeavesIt)
{
    struct Case {
        const char* form;
        const char* date;
        const char* next;
    };
    // Each case pairs a date control with the control that follows it in tab order, so both
    // windows run through the same steps.
    for (const Case& c : {Case{"TFrmSalesMan", "dbdDateNasc", "dbeTelephone1"}, Case{"TFrmCertifyEletronic", "dbdValidate", "dbcStatus"}}) {
        FormDriver f(QString::fromLatin1(c.form));
        ASSERT_TRUE(f.press("btnInsert"));
        const QString date = QString::fromLatin1(c.date);
        // With no date entered, a single Tab must leave the field at once and not stop at day,
        // month and year.
        f.key(date, Qt::Key_Tab);
        EXPECT_EQ(f.focused(), QString::fromLatin1(c.next)) << c.form << ": an empty date";
        // Keys reach the date editor itself, as they do from the keyboard.
        QTest::keyClicks(f.control(date), "15032020");
        // The digits are read day first: 15, 03 and 2020 give 15 March 2020.
        EXPECT_EQ(f.control<QDateEdit>(date)->date(), QDate(2020, 3, 15));
        // Tab may step through the day, month and year sections before leaving. The loop stops as
        // soon as the focus moves on, and its limit of three keeps a field that holds the focus
        // from hanging the test.
        for (int section = 0; section < 3 && f.focused() == date; ++section)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(f.focused(), QString::fromLatin1(c.next)) << c.form << ": a date typed, after its day, month and year";
        f.press("btnCancel");
    }
}

TEST_F(FormBehaviour, VehicleListsStartEmptyTakeTheirFirstEntryAndLogAPositionBeyondThem)
{
    // The lists are stored as positions counted from zero: 4 and 1 lie within their lists, while 9
    // lies beyond the end of cbTypeCar.
    exec("INSERT INTO VEHICLE (VHC_ID, VHC_PLAQUE, CIT_ID, VHC_TYPE, VHC_TYPECAM, VHC_TYPECAR, VHC_TYPEPROP) "
         "VALUES (1, 'XYZ9A99', 1, 0, 4, 9, 1)");
    FormDriver f("TFrmVehicle");
    for (const char* list : {"cbTypeCam", "cbTypeCar", "cbTypeProp"})
        EXPECT_EQ(f.control<QComboBox>(QString::fromLatin1(list))->currentIndex(), -1) << list;
    // Inserting moves the lists from no selection to their first entries, so a new vehicle has a
    // choice in each of them.
    f.press("btnInsert");
    EXPECT_EQ(f.text("cbTypeCam"), "TRUCK");
    EXPECT_EQ(f.text("cbTypeCar"), "NAO APLICÁVEL");
    EXPECT_EQ(f.text("cbTypeProp"), "TAC Agregado");
    EXPECT_EQ(f.focused(), "dbeNameProp");
    // Nine characters are typed; the field keeps the first seven and turns them to upper case, so
    // abc1d234x becomes ABC1D23.
    f.type("dbePlaque", "abc1d234x");
    EXPECT_EQ(f.text("dbePlaque"), "ABC1D23") << "seven characters";
    // Thirteen digits are typed and the last two are dropped.
    f.type("dbeRenavam", "1234567890123");
    EXPECT_EQ(f.text("dbeRenavam"), "12345678901") << "eleven characters";
    f.press("btnCancel");

    load(f, 1);
    EXPECT_EQ(f.text("dbePlaque"), "XYZ9A99") << "the record is shown";
    EXPECT_EQ(f.text("cbTypeCam"), "UTILITÁRIOS");
    // Position 9 has no entry, so the list stays unselected. The lists around it are still filled,
    // which shows that one bad position does not stop the load.
    EXPECT_EQ(f.control<QComboBox>("cbTypeCar")->currentIndex(), -1);
    EXPECT_EQ(f.text("cbTypeProp"), "TAC Independente");
    EXPECT_TRUE(logLines().contains("Erro ao setar combo"));
}

TEST_F(FormBehaviour, GroupSearchOfTheSubgroupWaitsForTheSectionAndListsOnlyItsGroups)
{
    FormDriver f("TFrmSubGroup");
    f.press("btnInsert");
    // The group list depends on the section code, so without one the press must open no window at
    // all.
    f.press("btnGroupProduct");
    EXPECT_TRUE(f.dialogs().isEmpty()) << "no section yet: the button does nothing";
    Apply(f, {"dbeSessionId", FormStep::TypeEnter, "2"});
    QStringList codes;
    // The handler is queued before the press that opens the search, since it has to act while that
    // modal window is up. It runs the search, collects the codes and closes the window; codes is
    // captured by reference so the test can check them afterwards.
    f.modals().then([&](QWidget* modal) {
        auto* search = qobject_cast<TFrmSearch*>(modal);
        ASSERT_NE(search, nullptr);
        search->btnSearchClick();
        ClientDataSet* rows = search->CdsSearch();
        for (rows->First(); !rows->Eof(); rows->Next())
            codes << rows->FieldByName("Codigo")->asString();
        search->btnSairClick();
    });
    f.press("btnGroupProduct");
    EXPECT_EQ(f.dialogs(), QStringList{"Consulta Grupo"});
    EXPECT_EQ(codes, QStringList{"6"}) << "the groups of section 2 only";
    // Leaving the search brings the found group into the field without any typing.
    EXPECT_EQ(f.text("dbeGroupId"), "6");
}

TEST_F(FormBehaviour, BankAccountForgetsTheShownBankOfAnUnknownCode)
{
    FormDriver f("TFrmBank");
    f.press("btnInsert");
    EXPECT_EQ(f.focused(), "dbeNumberBank");
    // A known code fills in the bank's number and name, giving the next lookup something to clear.
    Apply(f, {"dbeBankId", FormStep::TypeEnter, "3"});
    EXPECT_EQ(f.text("dbeBankNumber"), "341");
    EXPECT_EQ(f.text("dbeBankName"), "ITAU");
    // Code 44 has no bank. Number and name must go blank, or the form would show bank 3's details
    // beside a code that is not its own, and the focus returns to the code for correction.
    Apply(f, {"dbeBankId", FormStep::TypeEnter, "44"});
    EXPECT_EQ(f.boxes().texts(), QStringList{"O campo banco é inválido"});
    EXPECT_TRUE(f.text("dbeBankNumber").isEmpty());
    EXPECT_TRUE(f.text("dbeBankName").isEmpty());
    EXPECT_EQ(f.focused(), "dbeBankId");
}

TEST_F(FormBehaviour, CityOfAStateIsInBrazilAndOneAbroadKeepsItsCountry)
{
    FormDriver f("TFrmCity");
    f.press("btnInsert");
    EXPECT_EQ(f.control<QComboBox>("dbcUf")->count(), 28);
    // A foreign country, 249 and eua, is typed on purpose next to a Brazilian state, so the saved
    // values show which of the two wins.
    for (const FormStep& s : {FormStep{"dbeName", FormStep::Type, "santos"}, FormStep{"dbcUf", FormStep::Choose, "SP"},
                              FormStep{"dbeIbge", FormStep::Type, "3548500"}, FormStep{"dbeRecFed", FormStep::Type, "7071"},
                              FormStep{"dbeCodPais", FormStep::Type, "249"}, FormStep{"dbeNamePais", FormStep::Type, "eua"}})
        Apply(f, s);
    f.press("btnPost");
    ASSERT_TRUE(f.boxes().isEmpty()) << f.boxes().texts().join("|").toStdString();
    const DbResult row = db.query("SELECT CIT_UF, CIT_IDUF, CIT_CODPAIS, CIT_NAMEPAIS FROM CITY WHERE CIT_NAME = 'SANTOS'");
    // Guards the reads below, which need a row; the filter uses SANTOS because the typed name is
    // stored in upper case.
    ASSERT_EQ(row.rowCount(), 1);
    EXPECT_EQ(row.value(0, 1).toInt(), 35);
    // The state decides: the typed 249 is replaced by 1058 and eua by BRASIL, both in the row and
    // on the form.
    EXPECT_EQ(row.value(0, 2).toInt(), 1058);
    EXPECT_EQ(row.value(0, 3).toString(), "BRASIL");
    EXPECT_EQ(f.text("dbeNamePais"), "BRASIL");
}

TEST_F(FormBehaviour, NcmCodeTakesEightDigitsAndAnInactiveRowNoLongerLoads)
{
    FormDriver f("TFrmNcm");
    f.press("btnInsert");
    // The letter is dropped, leaving the nine digits 010121009, and the field keeps the first
    // eight, 01012100.
    f.type("dbeNcm", "0101a21009");
    EXPECT_EQ(f.text("dbeNcm"), "01012100");
    f.type("dbeDesc", "cavalos");
    f.type("rxDbAlqta", "4,5");
    f.tick("cbInativo", true);
    f.press("btnPost");
    ASSERT_TRUE(f.boxes().isEmpty()) << f.boxes().texts().join("|").toStdString();
    // The query has no filter, so it relies on this being the table's only row.
    const int id = value("SELECT TBT_ID FROM TRIBUTEXPRODUCT").toInt();
    EXPECT_EQ(value("SELECT TBT_STATUS FROM TRIBUTEXPRODUCT").toString(), "I");
    load(f, id);
    // Unlike an inactive salesman, an inactive row here does not open: no record is loaded and the
    // focus stays on the code.
    EXPECT_FALSE(moduleOf(f)->HasRecord());
    EXPECT_EQ(f.focused(), "edtCodigo");
}

// A code that has an active row already is refused, naming the row to edit; the
// row itself saves again.
TEST_F(FormBehaviour, NcmWindowRefusesASecondRowOfACode)
{
    FormDriver f("TFrmNcm");
    // Both inserts share the code and rate and differ only in description, so the refusal can come
    // only from the repeated code.
    const auto fill = [&f](const char* description) {
        f.type("dbeNcm", "01012100");
        f.type("dbeDesc", description);
        f.type("rxDbAlqta", "4,5");
    };
    f.press("btnInsert");
    fill("cavalos");
    f.press("btnPost");
    ASSERT_TRUE(f.boxes().isEmpty()) << f.boxes().texts().join("|").toStdString();
    const int id = value("SELECT TBT_ID FROM TRIBUTEXPRODUCT WHERE TBT_NCM = '01012100'").toInt();

    f.press("btnInsert");
    fill("cavalos outra vez");
    f.press("btnPost");
    EXPECT_EQ(f.boxes().texts(), QStringList{QStringLiteral("NCM 01012100 já cadastrado com o código %1: altere esse registro.").arg(id)});
    EXPECT_EQ(f.focused(), "dbeNcm");
    f.press("btnCancel");
    // Neither the refused save nor the cancel may leave a second row behind.
    EXPECT_EQ(count("TRIBUTEXPRODUCT", "TBT_NCM = '01012100'"), 1);

    // The refusal's message is still recorded; without clearing it the final check for no boxes
    // would fail.
    f.boxes().clear();
    load(f, id);
    // The row's own code is already in the table, so the duplicate check must leave out the row
    // being edited.
    f.press("btnEdit");
    f.type("dbeDesc", "cavalos de raca");
    f.press("btnPost");
    EXPECT_TRUE(f.boxes().isEmpty()) << f.boxes().texts().join("|").toStdString();
}

TEST_F(FormBehaviour, NewClassificationRowsSavedFromTheFormsLoadAgain)
{
    FormDriver f("TFrmSubGroup");
    f.press("btnInsert");
    // The section is entered before the group, because a group is valid only within its section.
    for (const FormStep& s : {FormStep{"dbeSessionId", FormStep::TypeEnter, "1"}, FormStep{"dbeGroupId", FormStep::TypeEnter, "5"},
                              FormStep{"dbeDescription", FormStep::Type, "colas"}})
        Apply(f, s);
    f.press("btnPost");
    const int id = value("SELECT SBG_ID FROM SUBGROUP").toInt();
    EXPECT_EQ(value("SELECT SBG_STATUS FROM SUBGROUP").toString(), "A");
    load(f, id);
    EXPECT_EQ(f.text("dbeDescription"), "COLAS");
    // The group's description was not typed; it comes from group 5 when the row is loaded.
    EXPECT_EQ(f.text("dbeGroupDescription"), "REFRIGERANTES");
}

} // namespace

TEST_F(FormBehaviour, DeletedDriverLeavesTheSearchButStillOpensByItsCode)
{
    // The two drivers share city and document; the status, A against I, is what should separate
    // them in the search.
    exec("INSERT INTO CONDUCTOR (CND_ID, CIT_ID, CND_NAME, CND_ADDRESS, CND_DOC, CND_STATUS) VALUES (1, 1, 'ATIVO', 'RUA A', "
         "'52998224725', 'A')");
    exec("INSERT INTO CONDUCTOR (CND_ID, CIT_ID, CND_NAME, CND_ADDRESS, CND_DOC, CND_STATUS) VALUES (2, 1, 'EXCLUIDO', 'RUA B', "
         "'52998224725', 'I')");
    SearchSession search(SqlConection());
    search.SetSearchKind(skConductor);
    // No criteria are given, so the missing second driver is due to its status and not to a filter
    // set here.
    ASSERT_TRUE(search.Search({}));
    EXPECT_EQ(search.CdsSearch()->RecordCount(), 1);
    EXPECT_EQ(search.CdsSearch()->FieldByName("Nome")->asString(), "ATIVO");

    FormDriver f("TFrmConductor");
    // Opening by code skips the search's status rule, so the inactive driver loads with its name
    // and its city's name.
    load(f, 2);
    ASSERT_TRUE(moduleOf(f)->HasRecord());
    EXPECT_EQ(f.text("dbeName"), "EXCLUIDO");
    EXPECT_EQ(f.text("dbeCityName"), moduleOf(f)->Text("CIT_NAME"));
}
