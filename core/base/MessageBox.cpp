/*
 * Sends each message box through one replaceable handler and falls back to standard error when
 * none is installed. The four Msg functions only choose caption and kind and meet in
 * ShowMessageBox.
 */
#include "core/base/MessageBox.h"

#include <cstdio>

namespace {
MessageBoxHandler& handler()
{
    static MessageBoxHandler h;
    return h;
}
} // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler h)
{
    MessageBoxHandler old = std::move(handler());
    handler() = std::move(h);
    return old;
}

int ShowMessageBox(const QString& message, const QString& caption, int kind)
{
    // Relies on the kinds being consecutive, 1 to 4: 0 or 5 returns mrNone before the handler is
    // asked.
    if (kind < mkQuestion || kind > mkInformation)
        return mrNone;
    if (handler())
        return handler()(message, caption, kind);
    std::fprintf(stderr, "[%s] %s\n", caption.toUtf8().constData(), message.toUtf8().constData());
    return kind == mkQuestion ? mrNo : mrOk;
}

bool MsgConfirm(const QString& message)
{
    return ShowMessageBox(message, QStringLiteral("CONFIRMA"), mkQuestion) == mrYes;
}

void MsgWarning(const QString& message)
{
    ShowMessageBox(message, QStringLiteral("AVISO"), mkWarning);
}

void MsgError(const QString& message)
{
    ShowMessageBox(message, QStringLiteral("ERRO"), mkError);
}

void MsgInformation(const QString& message)
{
    ShowMessageBox(message, QStringLiteral("INFORMAÇÃO"), mkInformation);
}
