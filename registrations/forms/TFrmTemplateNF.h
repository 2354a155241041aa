#pragma once
// The fiscal document models ("Modelo de Documento Fiscal"): company, model (typed
// only while the model is new), description, series and the last number used, from
// which the next NF-e or MDF-e takes its number. Moving the number backwards asks
// first; a model is never deleted here, so its numbering is never lost. Opened by the
// menu item FrmTemplateNF.

#include "registrations/forms/TFrmRegistration.h"

class TFrmTemplateNF final : public TFrmRegistration
{
    Q_OBJECT

public:
    explicit TFrmTemplateNF(QWidget* parent = nullptr);

    DBEdit* dbeCompanyId;
    BitButton* btnCompany;
    DBEdit* dbeCompanyName;
    DBEdit* dbeTemplate;
    DBEdit* dbeDescription;
    DBEdit* dbeSerie;
    DBEdit* dbeSeqNfe;

public slots:
    void btnInsertClick() override;
    void btnEditClick() override;
    void btnDeleteClick() override;
};
