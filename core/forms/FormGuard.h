#pragma once
// The one guard every form handler runs behind: buttons, actions, menu items, key
// handlers, timers and whatever signal a form connects to its own code. No exception
// may leave a Qt slot (the event loop cannot unwind through it and the program would
// end), so the guard catches it, writes "Erro em <form>.<handler>: <text>" to the day
// log and shows MsgError "Erro ao executar a operação: <text>"; the form stays open and
// answers the next click. The handler's own catches still decide what its failures
// show; the guard is for what they did not foresee. UI thread only; never throws.
//
//     ConnectGuarded(btnPrint, &QPushButton::clicked, this, &TFrmOrder::btnPrintClick);
//     ConnectGuarded(edtQty, &QLineEdit::textEdited, this, [this](const QString& t) { ... });
//     QTimer::singleShot(0, this, Guarded(this, QStringLiteral("tmrStart"), [this] { ... }));

#include <QObject>
#include <QString>

#include <functional>
#include <type_traits>
#include <utility>

// Runs `body` as the handler `handler` of `form`. True when it ran to its end; false
// when an exception escaped it (logged and shown as above).
bool RunGuarded(const QObject* form, const QString& handler, const std::function<void()>& body) noexcept;

namespace formguard_detail {

// Calls a slot with the signal's arguments, or with none when it takes none. A member
// function is called on `form`; anything else ignores it.
template <typename Slot, typename Form, typename... Args>
void invoke(Slot& slot, Form* form, Args&&... args)
{
    if constexpr (std::is_member_function_pointer_v<Slot>) {
        if constexpr (std::is_invocable_v<Slot&, Form*, Args...>)
            std::invoke(slot, form, std::forward<Args>(args)...);
        else
            std::invoke(slot, form);
    } else {
        if constexpr (std::is_invocable_v<Slot&, Args...>)
            std::invoke(slot, std::forward<Args>(args)...);
        else
            std::invoke(slot);
    }
}

} // namespace formguard_detail

// `fn` wrapped so that every call runs through RunGuarded under the handler name given;
// the arguments of the call are passed on when `fn` takes them.
template <typename Fn>
auto Guarded(const QObject* form, QString handler, Fn fn)
{
    return [form, handler = std::move(handler), fn = std::move(fn)](auto&&... args) mutable {
        RunGuarded(form, handler,
                   [&] { formguard_detail::invoke(fn, form, std::forward<decltype(args)>(args)...); });
    };
}

// Connects `signal` of `sender` to `slot` of `form` (a member function or any callable)
// through the guard. The handler is named after the sender (its object name), which is
// how the day-log line tells which control it was. The connection ends with either.
template <typename Sender, typename Signal, typename Form, typename Slot>
QMetaObject::Connection ConnectGuarded(Sender* sender, Signal signal, Form* form, Slot slot)
{
    const QObject* source = sender;
    return QObject::connect(sender, signal, form, [source, form, slot = std::move(slot)](auto&&... args) mutable {
        RunGuarded(form, source->objectName(),
                   [&] { formguard_detail::invoke(slot, form, std::forward<decltype(args)>(args)...); });
    });
}
