#pragma once

namespace qnlv {

// Long file operations let the host's user interface breathe at fixed points.
// The host installs a hook (the viewer passes its event processing); without
// one the call is a single test of a null pointer. The hook belongs to the
// thread that installs it, the user interface's: the same work on another
// thread runs as in a host without one.
using TPendingMessagesHook = void (*)();

void SetPendingMessagesHook(TPendingMessagesHook hook);

namespace detail {
extern thread_local TPendingMessagesHook g_pendingHook;
}

// Scans that skip over many bytes at once only stop at the hook's points when
// there is a hook to call.
inline bool HasPendingMessagesHook()
{
    return detail::g_pendingHook != nullptr;
}

inline void ProcessPendingMessages()
{
    if (detail::g_pendingHook) detail::g_pendingHook();
}

} // namespace qnlv
