#pragma once
// The one error of the fiscal web-service layer. Its kind tells the caller what
// happened to the request: refused before it left (configuration, certificate,
// schema, signing, a connection that never carried it) or gone out with no usable
// answer (lost, malformed, a service fault, an answer whose signature fails, an
// answer about other bytes than those sent). In
// the second case the authority may have acted on it, so the caller must ask (the
// protocol query) before it concludes anything. Rejections by the authority are
// not errors: they come back as results with their cStat. Texts are the user's
// (Portuguese) and never hold a password or a security code. Value type.

#include <QByteArray>
#include <QString>

#include <exception>

class FiscalServiceError final : public std::exception
{
public:
    enum class Kind {
        Configuration,   // no address for the service, unknown state, unusable setting
        Certificate,     // expired, not the issuer's CNPJ, unreadable, no private key
        InvalidKey,      // an access key of the wrong length or check digit
        Schema,          // the message failed its schema; field() names the element
        Signature,       // our own request could not be signed
        NotSent,         // the connection failed before the request went out
        AnswerLost,      // the request went out and no answer came back
        MalformedAnswer, // an answer came back that is not the service's message
        ServiceFault,    // the service answered with a SOAP fault or an HTTP error
        ProtocolMismatch, // an answer is about another document (key, digest or range):
                          // the authority acted, on what is yet to be settled
        AnswerSignature, // an answer came back whose signature does not verify
    };

    FiscalServiceError(Kind kind, QString message, QString field = QString());

    Kind kind() const { return m_kind; }
    const QString& message() const { return m_message; }
    // The element a schema failure is about ("NFe/infNFe/ide/cNF"), or empty.
    const QString& field() const { return m_field; }
    // True when the authority may have received (and acted on) the request: the
    // outcome is unknown until the protocol query says what it holds.
    bool outcomeUnknown() const;

    const char* what() const noexcept override { return m_what.constData(); }

    static QString kindName(Kind kind);

private:
    Kind m_kind;
    QString m_message;
    QString m_field;
    QByteArray m_what;
};
