#pragma once
// What goes into the MDF-e of a transport manifest: the values read from the loaded
// manifest tree (company, vehicle, drivers, carried invoices by unloading city,
// route, predominant product) and the one mapping of those values onto the
// document, with the checks the layout makes refused before anything is signed,
// each naming the field the user fixes. QtCore only.

#include "core/base/Outcome.h"
#include "platform/base/Money.h"
#include "platform/fiscal/MdfeDocument.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class TDmDriveManifest;

struct DriveManifestInput {
    // Header.
    qint64 number = 0;
    QString code;          // DVM_NUMBERDFE
    int series = 1;
    QDate date;
    QString hours;         // DVM_HOURS, "HH:mm" or "HH:mm:ss"
    QString emitterType;   // DVM_MFETYPEEMITENTE: 'T' transport company, 'C' own cargo
    QString transportType; // DVM_MFETYPETRANSPORT: 'R' road, 'A', 'Q', 'F'
    QString ufEnd;         // DVM_UFDESC
    QString ciot;
    QString note;
    QString environment;   // COP_MFEWEBENVIRON: 'P' production
    QString emissionMode;  // COP_MFEMODEEMISSION
    QString programVersion;
    int utcOffsetSeconds = -3 * 3600;

    struct Company {
        int cUF = 0;
        QString doc, ie, name, fantasy, address, number, completion, neighbor, cityIbge, cityName, cep, uf, phone;
    } company;

    struct Vehicle {
        int id = 0;
        QString plate, renavam, rntrc;
        Money tara, capKg, capM3;
        int truckType = 0;  // VHC_TYPECAM 0..5
        int bodyType = 0;   // VHC_TYPECAR 0..5
        int ownerType = 3;  // VHC_TYPEPROP: 0, 1 TAC, 2 other, 3 none
        QString ownerDoc, ownerName, ownerIe, ownerUf;
    } vehicle;

    struct Driver {
        int id = 0;
        QString name, cpf, status;
    };
    QList<Driver> drivers;

    struct Item {
        int invoiceId = 0;
        QString key;
        QString invoiceStatus;
        Money value;      // DVS_VALUETOTGERAL
        Money weight;     // IDM_PESO
        QString seal;
        QString cityIbge, cityName;
    };
    QList<Item> items;

    QStringList route; // IMP_UF in order

    // The predominant product: of the last carried invoice.
    QString productDescription, productNcm, productBarcode;
    QString customerCep;
};

// Reads the loaded manifest tree (the module's current manifest) and the predominant
// product of its last carried invoice.
DriveManifestInput ReadDriveManifestInput(TDmDriveManifest& dm);

// The document for these values, or the refusal naming the field; the emission
// setting outside the layout's codes is refused naming COP_MFEMODEEMISSION.
OutcomeWith<MdfeDocument> BuildDriveManifest(const DriveManifestInput& input);
