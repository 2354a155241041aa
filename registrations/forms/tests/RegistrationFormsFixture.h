#pragma once
// The registration windows on a fresh copy of the shop database: the forms are
// registered for the menu once per program, and every test starts from the parent
// rows of RegistrationsFixture::addParentRows.

#include "registrations/forms/RegistrationForms.h"
#include "registrations/tests/RegistrationsFixture.h"

class RegistrationFormsFixture : public RegistrationsFixture
{
protected:
    static void SetUpTestSuite()
    {
        RegistrationsFixture::SetUpTestSuite();
        RegisterRegistrationForms();
    }

    void SetUp() override
    {
        RegistrationsFixture::SetUp();
        addParentRows();
    }
};
