#pragma once

namespace quivel {

// The name every saved file is also published under, for the playout system.
inline constexpr char publishedFileName[] = "DORVENTILA.MP3";

} // namespace quivel
