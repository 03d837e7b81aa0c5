#pragma once
// The messages the windows post to themselves so that work runs after the current event
// handler has returned. The numbers are fixed; they lie above QEvent::User and are used as
// QEvent types as they stand.

#include <QEvent>

namespace velquin {

inline constexpr int MSG_CONFIG_EDIT_CELL = 1802;
inline constexpr int MSG_DAY_EDIT_CELL = 1803;
inline constexpr int MSG_SESSIONINFO_EDIT_CELL = 1804;
inline constexpr int MSG_DEVICE_STATUS = 1805;
inline constexpr int MSG_UPDATE_INFO_READY = 3164;
inline constexpr int MSG_UPDATE_DOWNLOADED = 3165;

static_assert(MSG_CONFIG_EDIT_CELL > QEvent::User, "posted codes must not collide with Qt's own");

/// A posted message with the two parameters some of them carry (a node and a tree).
class TPostedMessage : public QEvent {
public:
    explicit TPostedMessage(int code, void* node = nullptr, void* tree = nullptr)
        : QEvent(static_cast<QEvent::Type>(code)), Node(node), Tree(tree) {}
    void* Node;
    void* Tree;
};

}  // namespace velquin
