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

inline void ProcessPendingMessages()
{
    if (detail::g_pendingHook) detail::g_pendingHook();
}

} // namespace qnlv
