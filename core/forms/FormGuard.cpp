#include "core/forms/FormGuard.h"

#include "core/base/DayLog.h"
#include "core/base/MessageBox.h"
#include "platform/base/TivraError.h"

#include <exception>

namespace {

void reportOrThrow(const QObject* form, const QString& handler, const QString& shown, const QString& logged)
{
    const QString where = (form ? QString::fromLatin1(form->metaObject()->className()) : QStringLiteral("?"))
        + (handler.isEmpty() ? QString() : QLatin1Char('.') + handler);
    WriteLog(QStringLiteral("Erro em ") + where + QStringLiteral(": ") + logged);
    MsgError(QStringLiteral("Erro ao executar a operação: ") + shown);
}

void report(const QObject* form, const QString& handler, const QString& shown, const QString& logged) noexcept
{
    try {
        reportOrThrow(form, handler, shown, logged);
    } catch (...) {
        // Nothing is left to tell the user with; the handler's failure stays unseen
        // rather than end the program.
    }
}

} // namespace

bool RunGuarded(const QObject* form, const QString& handler, const std::function<void()>& body) noexcept
{
    try {
        body();
        return true;
    } catch (const TivraError& e) {
        // The user reads the message; the day log also gets the detail (a statement).
        report(form, handler, e.message(), QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        report(form, handler, text, text);
    } catch (...) {
        report(form, handler, QStringLiteral("erro desconhecido"), QStringLiteral("erro desconhecido"));
    }
    return false;
}
