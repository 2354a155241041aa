// The registration windows from the main menu: a user whose rights name the item (or
// the submenu holding it) opens the form by its item; a user without the right does
// not even see the item, and triggering it opens nothing.
#include "registrations/forms/tests/RegistrationFormsFixture.h"

#include "core/logon/UserRights.h"
#include "core/shell/ShellServices.h"
#include "core/shell/TFrmMenu.h"
#include "core/sql/SqlConnections.h"
#include "platform/ui/FormRegistry.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>

namespace {

struct MenuItemCase {
    const char* item;   // the menu item
    const char* right;  // the item directly under its top menu that the rights name
    const char* formClass;
};

const MenuItemCase kItems[] = {
    {"frmCity", "frmCity", "TFrmCity"},
    {"FrmAgencyBank", "FrmAgencyBank", "TFrmAgencyBank"},
    {"frmBank", "frmBank", "TFrmBank"},
    {"FrmGroupCostCenter", "GrupodeReceitas", "TFrmGroupCostCenter"},
    {"FrmSubGroupCostCenter", "GrupodeReceitas", "TFrmSubGroupCostCenter"},
    {"FrmOperationCostCenter", "GrupodeReceitas", "TFrmOperationCostCenter"},
    {"FrmSalesMan", "FrmSalesMan", "TFrmSalesMan"},
    {"FrmTransport", "FrmTransport", "TFrmTransport"},
    {"FrmVehicle", "FrmVehicle", "TFrmVehicle"},
    {"FrmConductor", "FrmConductor", "TFrmConductor"},
    {"FrmSessionProduct", "Departamentos", "TFrmSessionProduct"},
    {"FrmGroupProduct", "Departamentos", "TFrmGroupProduct"},
    {"FrmSubGroup", "Departamentos", "TFrmSubGroup"},
    {"FrmGenero", "FrmGenero", "TFrmGenero"},
    {"FrmNcm", "FrmNcm", "TFrmNcm"},
    {"frmUsers", "frmUsers", "TFrmUsers"},
    {"frmPayment", "frmPayment", "TFrmPayment"},
    {"frmCfop", "frmCfop", "TFrmCfop"},
    {"FrmTemplateNF", "FrmTemplateNF", "TFrmTemplateNF"},
    {"FrmTypeOperation", "FrmTypeOperation", "TFrmTypeOperation"},
    {"FrmFiguraFiscalProduct", "FrmFiguraFiscalProduct", "TFrmFiguraFiscalProduct"},
    {"frmCompany", "frmCompany", "TFrmCompany"},
    {"FrmCertifyEletronic", "FrmCertifyEletronic", "TFrmCertifyEletronic"},
    {"frmSupplier", "frmSupplier", "TFrmSupplier"},
    {"frmPeople", "frmPeople", "TFrmPeople"},
    {"FrmImportXls", "FrmImportXls", "TFrmImportXls"},
};

class RegistrationsMenu : public RegistrationFormsFixture, public ::testing::WithParamInterface<MenuItemCase>
{
protected:
    void SetUp() override
    {
        RegistrationFormsFixture::SetUp();
        exec("INSERT INTO USERS (USU_ID, USU_NAME, USU_LOGIN, USU_STATUS) VALUES (1, 'COM DIREITO', 'SIM', 'A')");
        exec("INSERT INTO USERS (USU_ID, USU_NAME, USU_LOGIN, USU_STATUS) VALUES (2, 'SEM DIREITO', 'NAO', 'A')");
        exec("INSERT INTO USERSXOPTIONS (USO_ID, USU_ID, USO_LONGDESC) VALUES (1, 1, :ITEM)", {{"ITEM", GetParam().right}});
    }
    // What a user can reach: the item itself shown, inside a shown submenu when it
    // sits in one.
    static bool reachable(TFrmMenu& menu, const MenuItemCase& c)
    {
        QAction* item = menu.menuItem(QString::fromLatin1(c.item));
        QAction* right = menu.menuItem(QString::fromLatin1(c.right));
        return item && right && item->isVisible() && right->isVisible() && item->isEnabled();
    }
};

TEST_P(RegistrationsMenu, OpensTheFormForAUserWithTheRightOnly)
{
    const MenuItemCase& c = GetParam();
    ASSERT_EQ(FormRegistry::find(QStringLiteral("T") + QString::fromLatin1(c.item)), QString::fromLatin1(c.formClass));
    TFrmMenu::Services services = DefaultMenuServices();
    services.menuOptions = [](int userId) { return UserMenuOptions(SqlConection(), userId); };
    TFrmMenu menu(services);
    QAction* item = menu.menuItem(QString::fromLatin1(c.item));
    ASSERT_NE(item, nullptr);

    menu.MontaMenu(2);
    EXPECT_FALSE(reachable(menu, c));
    item->trigger();
    EXPECT_EQ(menu.findOpenForm(QString::fromLatin1(c.item)), nullptr);

    menu.MontaMenu(1);
    ASSERT_TRUE(reachable(menu, c));
    item->trigger();
    QWidget* form = menu.findOpenForm(QString::fromLatin1(c.item));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(FormRegistry::classOf(form), QString::fromLatin1(c.formClass));
    EXPECT_EQ(menu.mdiArea->subWindowList().size(), 1);
    // A second click brings the same window forward.
    item->trigger();
    EXPECT_EQ(menu.mdiArea->subWindowList().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Registrations, RegistrationsMenu, ::testing::ValuesIn(kItems),
                         [](const auto& info) { return std::string(info.param.item); });

} // namespace
