/*
 * Translates between the core's message box constants and the Qt box's enums in a single handler.
 * A kind it does not list is shown as information, and an answer other than Yes or No returns
 * mrOk.
 */
#include "core/forms/QtMessageBoxes.h"

#include "core/base/MessageBox.h"
#include "platform/ui/QtMessageBox.h"

void UseQtMessageBoxes()
{
    SetMessageBoxHandler([](const QString& message, const QString& caption, int kind) {
        BoxKind k = BoxKind::Information;
        switch (kind) {
        case mkQuestion: k = BoxKind::Question; break;
        case mkWarning: k = BoxKind::Warning; break;
        case mkError: k = BoxKind::Error; break;
        default: break;
        }
        switch (ShowQtMessageBox(message, caption, k)) {
        case BoxAnswer::Yes: return int(mrYes);
        case BoxAnswer::No: return int(mrNo);
        case BoxAnswer::Ok: break;
        }
        return int(mrOk);
    });
}
