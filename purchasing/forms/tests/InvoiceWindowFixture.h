#pragma once
// The purchase invoice window open through FormDriver on a seeded shop fixture
// (`Base`: PurchaseFixture or one built on it): the program's connection on the
// fixture's database, the windows registered; closed with the program's modules
// afterwards.

#include "core/base/Config.h"
#include "core/forms/testsupport/FormDriver.h"
#include "core/sql/SqlConnections.h"
#include "purchasing/forms/PurchasingForms.h"
#include "purchasing/forms/TFrmDriveBuy.h"
#include "registrations/TDmProduct.h"
#include "registrations/TDmSupplier.h"

#include <gtest/gtest.h>

#include <memory>

namespace purchasetest {

template <class Base>
class InvoiceWindowFixture : public Base
{
protected:
    static void SetUpTestSuite() { RegisterPurchasingForms(); }

    void SetUp() override
    {
        Base::SetUp();
        Config() = TConfig();
        Config().User_Name = QStringLiteral("SYSDBA");
        ASSERT_TRUE(ConnectDataBase(this->path));
        f = std::make_unique<FormDriver>(QStringLiteral("TFrmDriveBuy"));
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

    TFrmDriveBuy* window() const { return f->as<TFrmDriveBuy>(); }

    std::unique_ptr<FormDriver> f;
};

} // namespace purchasetest
