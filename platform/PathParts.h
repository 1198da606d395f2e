// SPDX-License-Identifier: MIT
#pragma once
// The parts of a path with '/' between them, the same whether the path is the toolkit's text
// (QString) or the system's bytes (QByteArray): the folder part ("." for a bare name, "/" for a
// name in the root) and the name part.

#include <QtGlobal>
#include <algorithm>

namespace platform {

template <class Path> Path folderOf(const Path& path) {
    using Unit = typename Path::value_type;
    const qsizetype slash = path.lastIndexOf(Unit(u'/'));
    if (slash < 0)
        return Path(1, Unit(u'.'));
    return path.left(std::max<qsizetype>(slash, 1));
}

template <class Path> Path nameOf(const Path& path) {
    using Unit = typename Path::value_type;
    return path.mid(path.lastIndexOf(Unit(u'/')) + 1);
}

} // namespace platform
