#include "host/record/recording.h"

#include <cstdio>
#include <cstring>

#include "emu/timer.h"

namespace recording {

emu::Picture shaped(const emu::Picture& p, Aspect a) {
    bool stretch = a == Aspect::FourThree &&
                   ((p.width == 320 && p.height == 200) || (p.width == 640 && p.height == 400));
    if (!stretch || p.rgb.size() != size_t(p.width) * p.height) return p;
    emu::Picture out;
    out.width = p.width;
    out.height = uint16_t(p.height * 6 / 5);
    out.graphics = p.graphics;
    out.rgb.resize(size_t(out.width) * out.height);
    for (uint32_t y = 0; y < out.height; ++y)
        std::memcpy(&out.rgb[size_t(y) * out.width], &p.rgb[size_t(y * 5 / 6) * p.width],
                    p.width * sizeof(uint32_t));
    return out;
}

uint64_t unitsAt(uint64_t cycles, uint64_t unitsPerSecond) {
    const uint64_t hz = emu::Timer::kHz;
    // Split so that days of cycles times a million still fit in 64 bits.
    return cycles / hz * unitsPerSecond + ((cycles % hz) * unitsPerSecond + hz / 2) / hz;
}

uint64_t Timeline::end(size_t i, uint64_t playEnd) const {
    if (i + 1 < times_.size()) return start(i + 1);
    if (i > 0) return start(i) + (times_[i] - times_[i - 1]);
    return playEnd > times_[0] ? playEnd - times_[0] : 0;
}

void Output::fail(const std::string& message) {
    std::fprintf(stderr, "zantor: %s\n", message.c_str());
    failed_ = true;
}

bool Recorder::start(const Options& o, std::string& error) {
    outputs_.clear();
    if (!o.captureDir.empty()) {
        std::unique_ptr<Output> capture = openCapture(o, error);
        if (!capture) return false;
        outputs_.push_back(std::move(capture));
    }
    if (!o.exportPath.empty()) {
        std::unique_ptr<Output> exported = openExport(o, error);
        if (!exported) return false;
        outputs_.push_back(std::move(exported));
    }
    return true;
}

void Recorder::frame(const emu::Picture& p, uint64_t cycles, uint32_t framesPerPass, int passes) {
    if (finished_) return;
    Shown s{p, cycles, ++shown_, framesPerPass, passes};
    for (auto& out : outputs_)
        if (!out->failed()) out->frame(s);
}

bool Recorder::finish(uint64_t cycles, End end) {
    if (finished_) return result_;
    finished_ = true;
    for (auto& out : outputs_) out->finish(cycles, end);
    result_ = !failed();
    return result_;
}

bool Recorder::failed() const {
    for (const auto& out : outputs_)
        if (out->failed()) return true;
    return false;
}

}  // namespace recording
