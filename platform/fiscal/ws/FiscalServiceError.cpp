#include "platform/fiscal/ws/FiscalServiceError.h"

FiscalServiceError::FiscalServiceError(Kind kind, QString message, QString field)
    : m_kind(kind), m_message(std::move(message)), m_field(std::move(field)), m_what(m_message.toUtf8())
{
}

bool FiscalServiceError::outcomeUnknown() const
{
    switch (m_kind) {
    case Kind::AnswerLost:
    case Kind::MalformedAnswer:
    case Kind::ServiceFault:
    case Kind::AnswerSignature:
    // The authority decided on that key or range, only not on these bytes: what
    // it holds (and whether the number is spent) is still to be settled.
    case Kind::ProtocolMismatch:
        return true;
    default:
        return false;
    }
}

QString FiscalServiceError::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Configuration: return QStringLiteral("configuration");
    case Kind::Certificate: return QStringLiteral("certificate");
    case Kind::Schema: return QStringLiteral("schema");
    case Kind::Signature: return QStringLiteral("signature");
    case Kind::NotSent: return QStringLiteral("not-sent");
    case Kind::AnswerLost: return QStringLiteral("answer-lost");
    case Kind::MalformedAnswer: return QStringLiteral("malformed-answer");
    case Kind::ServiceFault: return QStringLiteral("service-fault");
    case Kind::AnswerSignature: return QStringLiteral("answer-signature");
    case Kind::ProtocolMismatch: return QStringLiteral("protocol-mismatch");
    case Kind::InvalidKey: return QStringLiteral("invalid-key");
    }
    return QString();
}
