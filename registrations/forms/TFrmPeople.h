#pragma once
// The customers ("Cliente"): type (fixed once saved), identity and tax data, address,
// city, contacts, usual salesman and payment, credit limit with the open balance
// ("Devedor") and what is left of it ("Disponível"), addition and discount, notes,
// and for a person the birth date, parents, rural registration and a photograph taken
// with the camera or read from an image file. Editing and deleting need a
// supervisor's consent; deleting makes the customer inactive. From its buttons the
// delivery addresses, commercial references and access list are edited (posted into
// the customer and written with it) and the credit statement is shown.
// A photograph waits in the user's work folder until the customer is saved, cancelled
// or the window left. Opened by the menu item frmPeople.

#include "registrations/forms/TFrmRegistration.h"

class QLabel;
class QLineEdit;
class TDmPeople;

class TFrmPeople final : public TFrmRegistration
{
    Q_OBJECT

public:
    explicit TFrmPeople(QWidget* parent = nullptr);
    ~TFrmPeople() override;

    TDmPeople* people() const;

    DBRadioGroup* dbrType;
    DBCheckBox* cbOptSimples;
    DBCheckBox* cbConsCont;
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
    QLabel* lblDoc;
    DBEdit* dbeDoc;
    QLabel* lblInscEst;
    DBEdit* dbeInsEstadual;
    DBEdit* dbeInsProdRural;
    DBDateEdit* dtNascto;
    DBEdit* dbeFather;
    DBEdit* dbeMother;
    DBEdit* dbeTelephone1;
    DBEdit* dbeTelephone2;
    DBEdit* dbeMobile;
    DBEdit* dbeEmail;
    DBEdit* dbeAccountCont;
    DBEdit* dbeSuframa;
    DBEdit* dbeVendedorId;
    BitButton* btnVendedor;
    DBEdit* dbeVendedorName;
    DBEdit* dbePaymentId;
    BitButton* btnPagamento;
    DBEdit* dbePaymentDesc;
    DBCurrencyEdit* rxLimitCredit;
    DBCurrencyEdit* rxAcrescimo;
    DBCurrencyEdit* rxDiscount;
    QLineEdit* rcDevedor;
    QLineEdit* rcLimiteDisponivel;
    DBMemo* dbmNote;
    QWidget* pnImagem;
    QLabel* PeopleImagem;
    BitButton* spbStartCam;
    BitButton* btnCredito;
    BitButton* btnRefComercial;
    BitButton* BitBtn1;
    BitButton* btnControlAcess;

    // The photograph captured and not saved yet; empty when none.
    QString pendingPhoto() const { return m_pendingPhoto; }

public slots:
    void btnInsertClick() override;
    void btnEditClick() override;
    void btnCancelClick() override;
    void btnDeleteClick() override;
    void btnSearchClick() override;
    void FormCloseQuery(bool& canClose) override;
    void dbrTypeClick();
    void rxLimitCreditExit();
    void spbStartCamClick();
    void btnCreditoClick();
    void btnRefComercialClick();
    void BitBtn1Click();
    void btnControlAcessClick();

protected:
    void RecordShown() override;
    void AfterSave() override;

private:
    bool supervisorAgrees();
    void showType(bool company);
    void lockDocument(bool locked);
    void showPhoto();
    void showCredit(bool read);
    // The photograph captured and its work files go.
    void dropPhoto();
    // The customer in editing with its checks passed, for a dialog of its nested rows.
    bool readyForDetail();

    QString m_pendingPhoto;
};
