#include "pending.h"

namespace qnlv {

namespace detail {
TPendingMessagesHook g_pendingHook = nullptr;
}

void SetPendingMessagesHook(TPendingMessagesHook hook)
{
    detail::g_pendingHook = hook;
}

} // namespace qnlv
