#pragma once
// The suppliers ("Fornecedor"): type (fixed once saved), name and trade name, address,
// city, document and state registration by type, birth date for a person, Simples,
// telephones, e-mail, notes, and the nested bank accounts and contacts edited in
// their dialogs and written with the supplier. A supplier holding a document no other
// active supplier holds cannot change it while UPDATEDOC is "0". Deleted logically.
// Opened by the menu item frmSupplier.

#include "registrations/forms/TFrmRegistration.h"

class TFrmSupplier final : public TFrmRegistration
{
    Q_OBJECT

public:
    explicit TFrmSupplier(QWidget* parent = nullptr);
    ~TFrmSupplier() override;

    DBRadioGroup* dbrType;
    DBEdit* dbeName;
    DBEdit* dbeFantasy;
    DBEdit* dbeAddress;
    DBEdit* dbeNumber;
    DBEdit* dbeCompletion;
    DBEdit* dbeNeighbor;
    DBEdit* dbeCep;
    DBEdit* dbeCityId;
    BitButton* btnCity;
    DBEdit* dbeCityName;
    DBEdit* dbeUf;
    DBEdit* dbeDoc;
    DBEdit* dbeInsEstadual;
    DBDateEdit* dtNascto;
    DBEdit* dbeInsProdRural;
    DBEdit* dbeTelephone1;
    DBEdit* dbeTelephone2;
    DBEdit* dbeMobile;
    DBEdit* dbeEmail;
    DBEdit* dbeAccountCont;
    DBEdit* dbeSuframa;
    DBCheckBox* cbOptSimples;
    DBMemo* dbmAnot;
    BitButton* BtnBankSup;
    BitButton* BtnContactSup;

public slots:
    void btnInsertClick() override;
    void btnEditClick() override;
    void btnCancelClick() override;
    void dbrTypeClick();
    void BtnBankSupClick();
    void BtnContactSupClick();
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;

protected:
    void RecordShown() override;

private:
    void showType(bool company);
    // The document edit writable in the normal colours, or read-only in silver and blue.
    void lockDocument(bool locked);
    // The supplier in editing for a dialog of its nested rows; false when it is not.
    bool editsForDetail();
};
