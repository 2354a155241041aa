#pragma once
// The customer registration: TDmBasic's customer chain (cdsPeople with its nested
// delivery addresses, commercial references, access list and credit rows) run as a
// registration. Its checks follow the shop's parameters CHECKDOCPEOPLE (a customer
// without or with an unchecked document and identity) and CHECKLIMITPEOPLE (a zero
// credit limit); a document another active customer holds is refused, the document
// bound as a value. A save also makes what every customer row carries: 'S'/'N' for
// Simples, a person of another state than the company marked final consumer, "S/N"
// for no number, a new customer's first delivery address from its own, the pending
// photograph, PEO_EXPORTED 'N', and the terminals' copies of the customer removed
// once it is written. Deleting makes it inactive.
// Owned by its parent (the customer form); UI thread only.

#include "registrations/RegistrationModule.h"

#include <QByteArray>

class TDmBasic;

class TDmPeople final : public RegistrationModule
{
    Q_OBJECT

public:
    explicit TDmPeople(TDmBasic& basic, QObject* parent = nullptr);

    // A photograph (JPEG bytes) captured but not saved yet: the next save stores it.
    void SetPendingPhoto(const QByteArray& jpeg) { m_photo = jpeg; }
    void ClearPendingPhoto() { m_photo.clear(); }
    bool HasPendingPhoto() const { return !m_photo.isEmpty(); }

    // A shop parameter as the customer rules read it (the logged-on company's row,
    // any company's when none is logged on).
    QString Parameter(const QString& code) const;
    // The state of the company the back office runs as; empty when unknown.
    QString CompanyState() const;

private:
    static RegistrationDeclaration declaration(TDmBasic& basic, TDmPeople* self);
    void prepareRecord();
    void firstDeliveryAddress();

    TDmBasic& m_basic;
    QByteArray m_photo;
    int m_firstDeliveryKey = 0;
};
