/*
 * Keeps what() as UTF-8 bytes inside the exception, so the pointer it returns lasts as long as
 * they do.
 */
#include "platform/base/TivraError.h"

TivraError::TivraError(QString message)
    : m_message(std::move(message))
    , m_what(m_message.toUtf8())
{
}

void TivraError::setDetail(const QString& detail)
{
    // Starting again from the message makes a second call replace the earlier detail.
    m_what = m_message.toUtf8();
    if (!detail.isEmpty())
        m_what += '\n' + detail.toUtf8();
}

QString ErrorMessage(const std::exception& e)
{
    if (const auto* t = dynamic_cast<const TivraError*>(&e))
        return t->message();
    return QString::fromUtf8(e.what());
}
