#pragma once
// The customer service: what sales, invoicing and the point of sale read of a
// customer without a window, and the document look-ups the customer registration's
// duplicate test runs. Every value travels bound. Functions on the caller's
// connection; UI thread (or the connection's one thread). A failed query leaves its
// day-log line and answers as if nothing was found.

#include "platform/base/Money.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

class DbConnection;

// One customer as the other subsystems read it (PEOPLE with its city).
struct CustomerRecord {
    int id = 0;
    QString name;
    QString fantasy;
    int type = 0;            // 0 person, 1 company
    QString document;        // CPF or CNPJ digits
    QString stateRegistration;
    QString ruralRegistration;
    QString address, number, completion, neighbourhood, cep;
    QString telephone1, telephone2, mobile, email;
    bool finalConsumer = false; // PEO_CONSCONT 'S'
    bool simples = false;       // PEO_OPTSIMPLES 'S'
    bool active = false;        // PEO_STATUS 'A'
    Money creditLimit, discount, surcharge;
    int salesmanId = 0, paymentId = 0; // 0: none
    int cityId = 0;
    QString cityName, state;
    int cityIbge = 0;
};

// A delivery address of a customer (PEOPLEDELIVERY with its city).
struct CustomerDeliveryAddress {
    int id = 0;
    QString address, number, completion, neighbourhood, cep, telephone;
    int cityId = 0;
    QString cityName, state;
};

// The customer of that key, active or not; nullopt when there is none.
std::optional<CustomerRecord> FindCustomer(DbConnection& connection, int customerId);
// Active customers whose PEO_DOC is `document` as given; 0 for an empty text.
int CountActiveCustomersByDocument(DbConnection& connection, const QString& document);
// The key of an active customer with that document; 0 when none.
int FindActiveCustomerByDocument(DbConnection& connection, const QString& document);
// The customer's delivery addresses, by key.
QList<CustomerDeliveryAddress> CustomerDeliveryAddresses(DbConnection& connection, int customerId);
