// The service-document frame: registered and opened by class name, the company of
// the COMPANY parameter with its name, and buttons that change nothing.

#include "invoicing/forms/TFrmDriveService.h"
#include "invoicing/forms/tests/BrowserFixture.h"

#include <gtest/gtest.h>

namespace invoicetest {
namespace {

using DriveServiceTest = BrowserFixture;

TEST_F(DriveServiceTest, theFrameOpensWithTheShopsCompanyAndItsButtonsDoNothing)
{
    f = std::make_unique<FormDriver>(QStringLiteral("TFrmDriveService"));
    ASSERT_NE(f->form(), nullptr);
    EXPECT_EQ(f->form()->windowTitle(), QStringLiteral("Movimentação Serviço-> NFS-e"));
    EXPECT_EQ(f->text(QStringLiteral("edtEmpId")), QStringLiteral("1"));
    EXPECT_FALSE(f->text(QStringLiteral("edtDescEmp")).isEmpty());
    EXPECT_EQ(f->focused(), QStringLiteral("dtStart"));
    for (const char* button : {"btnSeach", "btnNfe", "btnSendEmail"})
        EXPECT_TRUE(f->press(QString::fromLatin1(button))) << button;
    EXPECT_TRUE(f->boxes().texts().isEmpty());
}

} // namespace
} // namespace invoicetest
