// The service-document frame: registered and opened by class name, the company of
// the COMPANY parameter with its name, and buttons that change nothing.

#include "core/base/Config.h"
#include "core/forms/testsupport/FormDriver.h"
#include "core/session/Session.h"
#include "core/sql/SqlConnections.h"
#include "invoicing/forms/InvoicingForms.h"
#include "invoicing/forms/TFrmDriveService.h"
#include "invoicing/tests/InvoiceFixture.h"

#include <gtest/gtest.h>

namespace invoicetest {
namespace {

class DriveServiceTest : public InvoiceFixture
{
protected:
    static void SetUpTestSuite() { RegisterInvoicingForms(); }
    void SetUp() override
    {
        InvoiceFixture::SetUp();
        Config() = TConfig();
        Config().User_Name = QStringLiteral("SYSDBA");
        ASSERT_TRUE(ConnectDataBase(path));
        CurrentSession().logOn(path, {kUser, QStringLiteral("MARIA"), QStringLiteral("MARIA"), 1},
                               {kCompany, QStringLiteral("11222333000181")});
    }
    void TearDown() override
    {
        CurrentSession().clear();
        SqlConection().close();
        Config() = TConfig();
        InvoiceFixture::TearDown();
    }
};

TEST_F(DriveServiceTest, theFrameOpensWithTheShopsCompanyAndItsButtonsDoNothing)
{
    FormDriver f(QStringLiteral("TFrmDriveService"));
    ASSERT_NE(f.form(), nullptr);
    EXPECT_EQ(f.form()->windowTitle(), QStringLiteral("Movimentação Serviço-> NFS-e"));
    EXPECT_EQ(f.text(QStringLiteral("edtEmpId")), QStringLiteral("1"));
    EXPECT_FALSE(f.text(QStringLiteral("edtDescEmp")).isEmpty());
    EXPECT_EQ(f.focused(), QStringLiteral("dtStart"));
    for (const char* button : {"btnSeach", "btnNfe", "btnSendEmail"})
        EXPECT_TRUE(f.press(QString::fromLatin1(button))) << button;
    EXPECT_TRUE(f.boxes().texts().isEmpty());
}

} // namespace
} // namespace invoicetest
