#pragma once
// The purchasing windows through FormDriver on a seeded shop fixture (`Base`:
// PurchaseFixture or one built on it): the program's connection on the fixture's
// database, the windows registered, closed with the program's modules afterwards;
// InvoiceWindowFixture opens the purchase invoice window on it. PreviewedPdf reads a
// report the window previews back from its PDF.

#include "core/base/Config.h"
#include "core/forms/testsupport/FormDriver.h"
#include "core/sql/SqlConnections.h"
#include "platform/report/testsupport/PdfText.h"
#include "platform/report/widgets/ReportPreview.h"
#include "platform/testsupport/TestEnv.h"
#include "purchasing/forms/PurchasingForms.h"
#include "purchasing/forms/TFrmDriveBuy.h"
#include "registrations/TDmProduct.h"
#include "registrations/TDmSupplier.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace purchasetest {

template <class Base>
class ProgramConnectionFixture : public Base
{
protected:
    static void SetUpTestSuite() { RegisterPurchasingForms(); }

    void SetUp() override
    {
        Base::SetUp();
        Config() = TConfig();
        Config().User_Name = QStringLiteral("SYSDBA");
        ASSERT_TRUE(ConnectDataBase(this->path));
    }
    void TearDown() override
    {
        f.reset();
        // The program's modules go with the test's connection.
        delete &DmSupplier();
        delete &DmProduct();
        SqlConection().close();
        Config() = TConfig();
        Base::TearDown();
    }

    std::unique_ptr<FormDriver> f;
};

template <class Base>
class InvoiceWindowFixture : public ProgramConnectionFixture<Base>
{
protected:
    void SetUp() override
    {
        ProgramConnectionFixture<Base>::SetUp();
        this->f = std::make_unique<FormDriver>(QStringLiteral("TFrmDriveBuy"));
    }

    TFrmDriveBuy* window() const { return this->f->template as<TFrmDriveBuy>(); }
};

// The pages of the preview `action` opens; the test fails when none opens.
inline PdfText PreviewedPdf(FormDriver& f, const std::function<void()>& action)
{
    PdfText out;
    f.modals().then([&out](QWidget* modal) {
        auto* preview = qobject_cast<ReportPreview*>(modal);
        ASSERT_TRUE(preview) << modal->windowTitle().toStdString();
        const QString pdf = TestEnv::newDir(QStringLiteral("purchase-preview")) + QStringLiteral("/preview.pdf");
        EXPECT_TRUE(preview->savePdfTo(pdf));
        out = ReadPdfText(pdf);
        ModalDriver::dismiss(modal);
    });
    action();
    EXPECT_EQ(f.modals().pendingSteps(), 0) << "no preview";
    return out;
}

} // namespace purchasetest
