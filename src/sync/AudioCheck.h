#pragma once

#include <QByteArray>

namespace quivel {

// What the first bytes of a body say: an ID3 tag or an MPEG audio frame header, something else, or
// too few bytes to tell yet.
enum class AudioHead { Audio, NotAudio, Undecided };

AudioHead classifyAudioHead(const QByteArray &head);
// The number of leading bytes that classifyAudioHead needs at most.
inline constexpr qsizetype audioHeadSize = 3;

// A text/* answer is an error page, whatever its bytes.
bool isTextContentType(const QByteArray &contentType);

} // namespace quivel
