// The share file's text form, shared by the writer (EVALUATE) and the reader (merge_shards).
#pragma once

namespace sweeps {

// The first line of a share file; its number is the format's version.
constexpr const char* kShardMagic = "TARNIX98 SHARD 3";
// Format 4: format 3 whose records may also hold the per-mode table's rows waiting for their
// identities (Track operations, OUTPUT MODEID=1).
constexpr const char* kShardMagicTracked = "TARNIX98 SHARD 4";

// A contiguous share [lo, hi) of `total` points.
inline void share_range(long total, int k, int n, long& lo, long& hi) {
  lo = static_cast<long>(static_cast<long long>(total) * (k - 1) / n);
  hi = static_cast<long>(static_cast<long long>(total) * k / n);
}

}  // namespace sweeps
