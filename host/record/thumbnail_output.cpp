/*
 * Holds at most two frames during the play, and scales and writes just one at the end.
 */
#include "host/record/capture.h"
#include "host/record/thumbnail.h"

namespace thumbnail {

void Output::frame(const recording::Shown& s) {
    if (chosen()) return;
    if (first_.rgb.empty()) first_ = s.picture;
    // A picture without graphics set is passed over, whatever its colours.
    if (s.picture.graphics && !oneColour(s.picture)) chosen_ = s.picture;
}

void Output::finish(uint64_t, recording::End) {
    const emu::Picture& p = chosen() ? chosen_ : first_;
    if (p.rgb.empty()) return;
    int e = 0;
    std::string error;
    // A failed write returns before the commit.
    if (!writePng(file_.path(), fitted(p, size_), &e, true)) return fail("cannot write " + files::failure(path_, e));
    if (!file_.commit(error)) return fail(error);
    written_ = 1;
}

}  // namespace thumbnail
