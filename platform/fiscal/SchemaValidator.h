#pragma once
// Validation of fiscal documents against the official schemas (NF-e 4.00 and, under
// "mdfe/", MDF-e 3.00, whose modal and event details are checked against their own
// schemas too), compiled into the layer as resources, so no folder has to be
// installed, with libxml2. Every
// failure names the element path and the field in a Portuguese message. Schemas are
// compiled once per process and shared; safe from any thread. Throws FiscalError
// (XmlMalformed, SchemaUnavailable; SchemaInvalid from validateOrThrow).

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct SchemaFailure {
    QString path;     // "/NFe/infNFe/det[2]/prod/NCM"
    QString field;    // "prod/NCM"
    QString message;  // "Campo prod/NCM: valor '123' fora do formato exigido"
    QString detail;   // libxml2's own text
    int line = 0;
};

class SchemaValidator final
{
public:
    // The schema file for a document, by its root element (NFe, nfeProc, enviNFe,
    // inutNFe, envEvento by event type, consSitNFe, ..., MDFe, mdfeProc, eventoMDFe,
    // ...); empty when unknown.
    static QString schemaFor(const QByteArray& xml);

    // The failures of the document against the named schema file
    // ("nfe_v4.00.xsd"); empty when it is valid.
    static QList<SchemaFailure> validate(const QByteArray& xml, const QString& schemaFile);
    // The same with the schema chosen by schemaFor; an unknown document is one failure.
    static QList<SchemaFailure> validate(const QByteArray& xml);

    // Throws SchemaInvalid with the first failure's message (and its path as the
    // field); the message lists how many more there are.
    static void validateOrThrow(const QByteArray& xml, const QString& schemaFile = {});

    // Schema files the layer carries.
    static QStringList schemaFiles();
};
