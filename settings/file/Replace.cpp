// SPDX-License-Identifier: MIT
#include "Replace.h"

namespace settings::file {

std::optional<Digest> replaceFile(const QString& target, const Text& text,
                                  const platform::FileInfo* old, QString* reason,
                                  bool* overwriteRefused) {
    DigestBuilder digest;
    // The digest is of the attempt that went through: a second attempt writes the text anew.
    const bool done = platform::replaceFile(
        target,
        [&](const Sink& sink) {
            digest = DigestBuilder();
            return text([&](const char* data, qsizetype size) {
                digest.add(data, size);
                return sink(data, size);
            });
        },
        old, reason, overwriteRefused);
    if (!done)
        return std::nullopt;
    return digest.value();
}

} // namespace settings::file
