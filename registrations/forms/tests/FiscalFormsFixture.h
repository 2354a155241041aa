#pragma once
// The fiscal registration windows on the database of FiscalFixture, registered for the
// menu once per program.

#include "registrations/forms/RegistrationForms.h"
#include "registrations/tests/FiscalFixture.h"

class FiscalFormsFixture : public FiscalFixture
{
protected:
    static void SetUpTestSuite()
    {
        FiscalFixture::SetUpTestSuite();
        RegisterRegistrationForms();
    }
};
