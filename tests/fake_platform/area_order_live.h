// The order socket: /ws/orders/{no}?token=… for the order's owner only, with a frame on
// every status change and rider assignment; hooks for tests move orders on and push
// frames of any kind.
#pragma once

#include <string>

#include "fake_platform.h"

namespace area_order_live {

// Moves the order to `status` (with its event) and tells its sockets "order_status".
void setStatus(fake::FakePlatform& p, const std::string& orderNo, const std::string& status);
// The next status of an open order (paid → … → completed); false when none.
bool advance(fake::FakePlatform& p, const std::string& orderNo);
// Sets the rider and tells the order's sockets "rider_assigned".
void assignRider(fake::FakePlatform& p, const std::string& orderNo, int64_t riderId, const std::string& phone);
// Sets eta_at to now plus `minutes` (no frame: the client reads it on its next refresh).
void setEta(fake::FakePlatform& p, const std::string& orderNo, int minutes);
// Sends `text` as is to every open socket of the order; returns how many got it.
int push(fake::FakePlatform& p, const std::string& orderNo, const std::string& text);
// Open sockets of the order.
int openSockets(fake::FakePlatform& p, const std::string& orderNo);

}  // namespace area_order_live
