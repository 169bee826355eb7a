// The filters of the order list, as other screens name them when they open it.
#pragma once

enum class OrderFilter { all, pendingPayment, active, toReview, refund };
