#pragma once
// Which official schema each request message of the web services answers to, and
// the check against it that every request passes before it leaves (and that the
// simulated authority makes on arrival). A failure throws FiscalServiceError
// (Schema) whose message and field name the element at fault.

#include <QByteArray>
#include <QString>

enum class MessageSchema {
    Status,             // consStatServ_v4.00.xsd
    Authorisation,      // enviNFe_v4.00.xsd
    Receipt,            // consReciNFe_v4.00.xsd
    ProtocolQuery,      // consSitNFe_v4.00.xsd
    Voiding,            // inutNFe_v4.00.xsd
    Distribution,       // distDFeInt_v1.01.xsd
    EventCancellation,  // envEventoCancNFe_v1.00.xsd
    EventCorrection,    // envCCe_v1.00.xsd
    EventManifestation, // envConfRecebto_v1.00.xsd
    Event,              // envEvento_v1.00.xsd, any other event
};

QString MessageSchemaFile(MessageSchema schema);
// The schema of an envEvento holding events of that type (110110, 110111, 2102xx).
MessageSchema EventSchema(int eventType);

void ValidateMessage(const QByteArray& xml, MessageSchema schema);
// The same against a schema file the layer carries ("mdfe/consSitMDFe_v3.00.xsd").
void ValidateMessage(const QByteArray& xml, const QString& schemaFile);
