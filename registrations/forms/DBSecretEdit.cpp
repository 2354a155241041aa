#include "registrations/forms/DBSecretEdit.h"

#include "core/conexao/SecretProtection.h"
#include "platform/dataset/DataField.h"

#include <algorithm>

DBSecretEdit::DBSecretEdit(QWidget* parent)
    : QLineEdit(parent)
    , m_link(new FieldDataLink(this, [this] { showField(); }))
{
    setEchoMode(QLineEdit::Password);
    connect(this, &QLineEdit::textEdited, this, &DBSecretEdit::userEdited);
    showField();
}

void DBSecretEdit::showField()
{
    const DataField* f = m_link->field();
    setReadOnly(!m_link->canModify());
    // A value that does not open (another installation's key) shows empty; typing a
    // new one replaces it.
    const QString clear = f && !f->isNull() ? UnprotectSecret(f->asString()) : QString();
    int limit = 32767;
    if (f && f->size() > 0) {
        limit = 0;
        while (ProtectedSecretLength(limit + 1) <= f->size())
            ++limit;
    }
    // A character takes up to three bytes once encoded.
    setMaxLength(std::max(1, limit / 3));
    if (clear == text())
        return;
    m_showing = true;
    setText(clear);
    m_showing = false;
}

void DBSecretEdit::userEdited(const QString& text)
{
    if (m_showing)
        return;
    const int cursor = cursorPosition();
    if (m_link->write(text.isEmpty() ? QVariant() : QVariant(ProtectSecret(text)), false))
        setCursorPosition(cursor);
}
