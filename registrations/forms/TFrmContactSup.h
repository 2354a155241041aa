#pragma once
// The supplier's contacts ("Contato (s) "): name, sector, telephone, e-mail and
// extension, on two pages, the list while browsing. Made by the supplier window,
// whose record is being edited, for one modal showing.

#include "registrations/forms/TFrmRegistrationDetail.h"

class TFrmContactSup final : public TFrmRegistrationDetail
{
    Q_OBJECT

public:
    explicit TFrmContactSup(QWidget* parent = nullptr);

    DBEdit* dbeName;
    DBEdit* dbeSector;
    DBEdit* dbeTelephone;
    DBEdit* dbeEmail;
    DBEdit* dbeRamal;
};
