#include "core/logonforms/LogonEdits.h"

#include "core/logon/PasswordHash.h"

#include <QLineEdit>

void MakeUpperCase(QLineEdit* edit)
{
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        const QString upper = text.toUpper();
        if (upper == text)
            return;
        const int pos = edit->cursorPosition();
        edit->setText(upper);
        edit->setCursorPosition(pos);
    });
}

void MakePasswordEdit(QLineEdit* edit)
{
    MakeUpperCase(edit);
    edit->setEchoMode(QLineEdit::Password);
    edit->setMaxLength(kPasswordMaxLength);
}
