// The value that stands in for the previous chain hash of the ledger's first day. The
// ledger's publisher starts its chain from the same text, so both must change together.
#pragma once

#include <string_view>

namespace ledger_genesis {

// 64 characters, the width of a hexadecimal SHA-256 digest.
inline constexpr std::string_view kGenesis = "636f7276616e652d6c65646765722d67656e657369732d763100000000000000";

}  // namespace ledger_genesis
