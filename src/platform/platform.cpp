// The platform layer grows here as the viewer needs it.
namespace qnlv::platform {
}
