// SPDX-License-Identifier: MIT
#pragma once
// What the store last read or saved at its file's name, and the changes made to it since. The
// file's text is told by its content alone (its digest); when someone else changed the file, the
// changes are made again on the new text, so that theirs stay.

#include <settings/file/Digest.h>
#include <settings/file/Save.h>
#include <settings/ini/Document.h>

#include <QString>
#include <functional>
#include <vector>

namespace settings {

// A write, kept so that it can be made again on a text the file holds later.
using Change = std::function<void(settings::ini::Document&)>;

struct Session {
    using Found = settings::file::Found;
    QString path;
    settings::ini::Document doc;
    Found found = Found::Missing;
    settings::file::Digest digest; // of the text read or saved last, when found is Regular
    // Whether this session has seen the file hold that text: a session taken from the cache has
    // not, until a read or a save looks.
    bool confirmed = false;
    QString problem; // why the file was not read, when it was not
    // The writes made to doc since it was the file's text, to be made again on a new text.
    std::vector<Change> changes;

    // Reads what stands at path now, finishing first a save a kill cut short.
    void read();
    // Whether the file holds what doc was read from or saved as, told by its content alone.
    bool holdsText() const;
    // Whether the file read or saved last has gone from its name since: the values written
    // go to the file again then, changed or not, so that a close never leaves no settings.
    bool vanished() const;
    // Makes doc the file's text as it is now, with this session's changes made again on it when
    // someone else changed the file.
    void confirm();
    // Confirms the file's text, then writes doc when it differs from it. False, with the reason
    // logged, when the file could not be written; the file is then as it was or, for a save in
    // place that a failure cut short, left for its recovery copy to finish.
    bool save();
};

} // namespace settings
