#pragma once

#include <concepts>
#include <functional>
#include <type_traits>
#include <utility>

#include <QString>

namespace klusvel {

/// Shows `text` in the standard error box (or hands it to the sink set below).
void showStandardError(const QString &text);
/// Routes the standard error box elsewhere (tests record the texts); an empty function restores the box.
void setStandardErrorSink(std::function<void(const QString &)> sink);

/// Runs `work` and shows what it throws as an event handler's error would be shown: the silent
/// abort quietly, anything else in the standard error box. Returns false when it threw.
bool runGuarded(const std::function<void()> &work);

/// Wraps a slot for `connect`, so that what it throws stops at the slot (runGuarded) and never
/// travels through Qt's signal dispatch: `connect(b, &QPushButton::clicked, this, guard([this] { ... }))`.
/// The wrapper takes the signal's arguments the slot can use, as a plain slot would.
template <typename Slot>
auto guard(Slot slot)
{
    return [slot = std::move(slot)](auto &&...args) requires std::invocable<const Slot &, decltype(args)...>
    {
        runGuarded([&] { std::invoke(slot, std::forward<decltype(args)>(args)...); });
    };
}

/// guard for a member function of `object` as slot: `connect(b, &QPushButton::clicked, this,
/// guard(this, &TFMain::Click))`. Any other callable is guarded as it is.
template <typename Object, typename Method>
auto guard(Object *object, Method method)
{
    if constexpr (std::is_member_function_pointer_v<Method>)
        return guard([ object, method ](auto &&...args) requires std::invocable<Method, Object *, decltype(args)...> {
            std::invoke(method, object, std::forward<decltype(args)>(args)...);
        });
    else
        return guard(std::move(method));
}

/// Shows `text` in the standard error box without holding the caller: the box stands beside the
/// windows and the event loop goes on, so timers keep firing while it is open. While one such box
/// is open, a further text joins it, unless it holds that text already (or hands it to the sink set
/// above).
void showStandardErrorBeside(const QString &text);

/// runGuarded for work that runs from a timer: an error is shown with showStandardErrorBeside, so
/// the box never holds the timer that failed.
bool runGuardedBeside(const std::function<void()> &work);

} // namespace klusvel
