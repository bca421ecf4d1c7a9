/*
 * Keeps the hook per thread, so each thread sees only its own.
 */
#include "pending.h"

namespace qnlv {

namespace detail {
thread_local TPendingMessagesHook g_pendingHook = nullptr;
}

void SetPendingMessagesHook(TPendingMessagesHook hook)
{
    detail::g_pendingHook = hook;
}

} // namespace qnlv
