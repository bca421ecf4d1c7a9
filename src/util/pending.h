#pragma once

namespace qnlv {

// Long file operations let the host's user interface breathe at fixed points.
// The host installs a hook (the viewer passes its event processing); without
// one the call is a single test of a null pointer.
using TPendingMessagesHook = void (*)();

void SetPendingMessagesHook(TPendingMessagesHook hook);

namespace detail {
extern TPendingMessagesHook g_pendingHook;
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
