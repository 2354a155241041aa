/*
 * Maps each request kind to its XSD file and checks a message against it. An event code goes
 * through EventSchema to a MessageSchema, MessageSchemaFile turns that into a file name, and both
 * ValidateMessage overloads end in the one that takes the name. Success is silent; failure is an
 * exception.
 */
#include "platform/fiscal/ws/MessageSchemas.h"

#include "platform/fiscal/FiscalError.h"
#include "platform/fiscal/SchemaValidator.h"
#include "platform/fiscal/ws/FiscalServiceError.h"

QString MessageSchemaFile(MessageSchema schema)
{
    switch (schema) {
    case MessageSchema::Status: return QStringLiteral("consStatServ_v4.00.xsd");
    case MessageSchema::Authorisation: return QStringLiteral("enviNFe_v4.00.xsd");
    case MessageSchema::Receipt: return QStringLiteral("consReciNFe_v4.00.xsd");
    case MessageSchema::ProtocolQuery: return QStringLiteral("consSitNFe_v4.00.xsd");
    case MessageSchema::Voiding: return QStringLiteral("inutNFe_v4.00.xsd");
    case MessageSchema::Distribution: return QStringLiteral("distDFeInt_v1.01.xsd");
    case MessageSchema::EventCancellation: return QStringLiteral("envEventoCancNFe_v1.00.xsd");
    case MessageSchema::EventCorrection: return QStringLiteral("envCCe_v1.00.xsd");
    case MessageSchema::EventManifestation: return QStringLiteral("envConfRecebto_v1.00.xsd");
    case MessageSchema::Event: return QStringLiteral("envEvento_v1.00.xsd");
    }
    // Reached only by a value outside the enumerators; a new one needs its own case above.
    return QString();
}

MessageSchema EventSchema(int eventType)
{
    switch (eventType) {
    case 110111: return MessageSchema::EventCancellation;
    case 110110: return MessageSchema::EventCorrection;
    case 210200:
    case 210210:
    case 210220:
    case 210240: return MessageSchema::EventManifestation;
    default: return MessageSchema::Event;
    }
}

void ValidateMessage(const QByteArray& xml, MessageSchema schema)
{
    ValidateMessage(xml, MessageSchemaFile(schema));
}

void ValidateMessage(const QByteArray& xml, const QString& schemaFile)
{
    QList<SchemaFailure> failures;
    try {
        failures = SchemaValidator::validate(xml, schemaFile);
    } catch (const FiscalError& e) {
        // Rethrown so that a FiscalError from the validator and a failed check reach the caller as
        // one type and kind.
        throw FiscalServiceError(FiscalServiceError::Kind::Schema, e.message(), e.field());
    }
    if (failures.isEmpty())
        return;
    const SchemaFailure& first = failures.first();
    // Both arguments go in with one call, so a "%1" inside the validator's message is not taken
    // for a placeholder.
    QString text = QStringLiteral("Falha na validação dos dados (%1): %2").arg(schemaFile, first.message);
    // Three failures give the first one's text plus "(e mais 2 falha(s))".
    if (failures.size() > 1)
        text += QStringLiteral(" (e mais %1 falha(s))").arg(failures.size() - 1);
    throw FiscalServiceError(FiscalServiceError::Kind::Schema, text, first.path);
}
