#pragma once
// Supplier NF-e files for the seeded shop (PurchaseFixture): from the supplier
// DISTRIBUIDORA PAULISTA (supplier 10, São Paulo) to the shop's company 1, their
// items as a test lists them (reference, EAN, quantity, unit value and total, the
// ICMS group, the tax unit), totals that add up, with or without volumes and
// duplicates, signed by a test certificate and written as TestSupplierFiles writes
// them; every file is checked against its schema (a failure fails the test).

#include "platform/fiscal/NfeDocument.h"
#include "platform/fiscal/testsupport/TestSupplierFiles.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace purchasetest {

struct XmlItem {
    enum Icms { Cst00, Csosn102, Cst41 };
    QString reference;
    QString ean = QStringLiteral("SEM GTIN");
    const char* quantity = "1";
    const char* unit = "1";         // vUnCom
    const char* total = nullptr;    // vProd; quantity x unit when not given
    Icms icms = Cst00;
    const char* discount = nullptr; // vDesc
    const char* taxUnit = "UN";     // uTrib
    const char* taxQuantity = nullptr; // qTrib; the quantity when not given
    QString description;            // "ITEM " + the reference when not given
    QString ncm = QStringLiteral("10063021");
};

struct XmlDocument {
    QList<XmlItem> items;
    qint64 number = 5001;
    QString issuerCnpj = QStringLiteral("11222333000181");
    QString issuerCpf;              // an issuer by CPF instead
    QString issuerMunicipal = QStringLiteral("98765");
    bool volumes = true;
    bool duplicates = true;
    QString additionalInfo = QStringLiteral("PEDIDO 123");
    SupplierFileOptions file;
};

NfeDocument SupplierDocument(const XmlDocument& wanted);
QByteArray SupplierFile(const XmlDocument& wanted);
// A document of the test's own, written and signed as `options` say.
QByteArray SupplierFile(const NfeDocument& document, const SupplierFileOptions& options = {});
// The same without the schema's check, for a file that breaks the layout on purpose.
QByteArray UncheckedSupplierFile(const XmlDocument& wanted);
// The file written into `folder` as `name`; its path.
QString WriteSupplierFile(const XmlDocument& wanted, const QString& folder, const QString& name);

} // namespace purchasetest
