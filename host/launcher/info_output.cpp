// The facts of --info as text and as JSON.
#include <cstdio>
#include <string>

#include "anim/format.h"
#include "host/launcher/info.h"
#include "host/launcher/info_words.h"

namespace info {

namespace {

// The length of the UTF-8 sequence at s[i], 0 when it is not one (a
// stray continuation byte, an overlong form, a surrogate, past U+10FFFF or
// cut short).
size_t utf8Length(const std::string& s, size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The top bits of the lead byte give the length: C3h masked with E0h is C0h, so 2. A
    // continuation byte (80h to BFh) or F8h and above fits no pattern and gives 0.
    size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    // Must come before the loop below, which reads up to s[i + n - 1].
    if (n == 0 || i + n > s.size()) return 0;
    // Keeps the payload bits of the lead byte; each continuation byte then adds six. C3h A9h: 03h,
    // shifted left by 6 and joined with 29h, is E9h.
    uint32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
    for (size_t k = 1; k < n; ++k) {
        unsigned char d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (d & 0x3F);
    }
    // The least code point that needs n bytes, indexed by n. C0h AFh decodes to 2Fh, below 80h, so
    // it is refused as overlong.
    static const uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

// n is set in the body before the loop's i += n uses it, and a zero leaves at once, so the walk
// always moves on. An empty string is valid.
bool validUtf8(const std::string& s) {
    for (size_t i = 0, n; i < s.size(); i += n)
        if ((n = utf8Length(s, i)) == 0) return false;
    return true;
}

}  // namespace

// Walks s by whole UTF-8 sequences and returns it with its quotes, so callers put the result
// straight into the document.
std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = utf8Length(s, i);
        // Only one byte is skipped, so reading picks up again at the very next one: E9h followed
        // by "A" gives U+FFFD and then "A". A three-byte sequence cut after two bytes gives two
        // U+FFFD.
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            char b[8];
            std::snprintf(b, sizeof b, "\\u%04x", unsigned(c));
            out += b;
            ++i;
        } else {
            out.append(s, i, n);
            i += n;
        }
    }
    return out + "\"";
}

namespace {

// The bytes of s as lower-case hexadecimal digits.
std::string hexBytes(const std::string& s) {
    // The loop takes each byte as unsigned char: a negative char from F0h would index before the
    // table.
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

// Three decimals at most, without trailing zeros: 69.750 gives "69.75", 100.000 gives "100", 0
// gives "0". The zeros of a whole number survive because stripping stops at the dot, which is
// removed last.
std::string number(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.3f", v);
    std::string s = b;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

std::string seconds(double ms) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f s", ms / 1000.0);
    return b;
}

// What a play meets, in words: how the play is named, its frames a pass.
std::string playText(const PlayEnd& p, const char* play, uint32_t perPass) {
    // The order of the tests matters: error has a meaning only for a play that ends, and an end
    // without an error is the normal one of /N=1. On an error the frame at fault is the one after
    // those shown. With 20 frames a pass and 20 shown it is frame 21, the ring frame; a perPass of
    // 0 is kept out, or frame 1 would be called that.
    std::string s = play;
    if (!p.ends) return s + ": goes on until a key (every frame of a pass and the ring frame read whole)";
    if (!p.error) return s + ": ends after " + plural(p.framesShown, "frame", "frames");
    const uint32_t frame = p.framesShown + 1;
    return s + ": ends at frame " + std::to_string(frame) + (perPass && frame == perPass + 1 ? " (the ring frame)" : "") +
           " with \"" + p.message + "\"";
}

// message and frame are null together when there is no error, so a script can test either;
// frames_shown is given in both cases.
std::string playJson(const PlayEnd& p) {
    return std::string("{\"ends\": ") + (p.ends ? "true" : "false") + ", \"message\": " +
           (p.error ? jsonString(p.message) : std::string("null")) + ", \"frames_shown\": " +
           std::to_string(p.framesShown) + ", \"frame\": " + (p.error ? std::to_string(p.framesShown + 1) : "null") + "}";
}


}  // namespace


// A type without a name here keeps its number in the result, so no chunk drops out of the listing.
std::string chunkName(uint16_t type) {
    switch (type) {
        case COLOR_256: return "COLOR_256";
        case DELTA_FLC: return "DELTA_FLC";
        case COLOR_64: return "COLOR_64";
        case DELTA_FLI: return "DELTA_FLI";
        case BLACK: return "BLACK";
        case BYTE_RUN: return "BYTE_RUN";
        case FLI_COPY: return "FLI_COPY";
        case FLH_BYTE_RUN: return "FLH_BYTE_RUN";
        case FLH_COPY: return "FLH_COPY";
        case FLH_DELTA: return "FLH_DELTA";
        case POSTAGE_STAMP: return "POSTAGE_STAMP";
        default: return "type " + std::to_string(type);
    }
}

// Builds one paragraph: the path, then indented lines of a label and a value. What is not an
// animation gets its error line alone, since the other fields hold only defaults then.
std::string asText(const Facts& f) {
    std::string s = (f.path == "-" ? std::string("standard input") : f.path) + "\n";
    // The label is padded to 11 columns, so the values line up at column 15. Only the label passes
    // through the fixed buffer (28 characters at most); the text is appended apart and may have
    // any length.
    auto line = [&s](const char* label, const std::string& text) {
        char b[32];
        std::snprintf(b, sizeof b, "  %-11s ", label);
        s += b + text + "\n";
    };
    if (!f.isAnimation) {
        line("error", f.error);
        return s;
    }
    line("size", std::to_string(f.sizeBytes) + " bytes");
    char flags[16];
    std::snprintf(flags, sizeof flags, "%04Xh", unsigned(f.flags));
    line("kind", f.kind + " (magic " + hex4(f.magic) + "h), " + std::to_string(f.width) + "x" +
                     std::to_string(f.height) + ", depth " + std::to_string(f.depth) + ", flags " + flags);
    // The screen's pixels are named only when a card set a mode; without one there is nothing to
    // compare the file's pixels with.
    if (f.deepFormat != PF_INDEXED) {
        std::string colour = "deep colour (" + f.kind + "): " + f.filePixels + " pixels";
        if (!f.screen.empty())
            colour += f.screenPixels == f.filePixels ? ", shown as they are"
                                                     : ", shown converted to " + f.screenPixels;
        line("colour", colour);
    }
    // The ring frame is counted among the frame records, so their number can be one above what a
    // pass plays.
    std::string frames = std::to_string(f.headerFrames) + " in the header, " +
                         plural(f.frameRecords, "frame record", "frame records") + " (" +
                         (f.ringFrame ? "the last a ring frame" : "no ring frame") + "); a pass plays " +
                         std::to_string(f.framesPerPass);
    line("frames", frames);
    if (!f.families.empty()) {
        std::string names;
        for (const std::string& n : f.families) names += (names.empty() ? "" : ", ") + n;
        line("family", names);
    }
    // The missing field is tested first, so its 0 is not shown as a field of the file. "No wait"
    // needs both paces to be 0: where only one is, the FLC branch still prints the two side by
    // side. For the other kinds the DOS pace stays 0 and frameMs alone decides. A step is 65/256
    // of a BIOS tick of about 54.93 ms, hence 13.95 ms.
    if (!f.hasSpeedField) {
        line("speed", "no field (a 12-byte header): " + plural(f.steps, "step", "steps") + " of 13.95 ms, " +
                          number(f.frameMs) + " ms a frame");
        line("one pass", seconds(f.passMs));
    } else if (f.frameMs == 0 && f.dosFrameMs == 0) {
        line("speed", "field " + std::to_string(f.speedField) + ": no wait");
        line("one pass", "no wait");
    } else if (speedInMilliseconds(f)) {
        line("speed", "field " + std::to_string(f.speedField) + ": " + std::to_string(f.speedField) +
                          " ms a frame, played as " + plural(f.steps, "step", "steps") + " of 13.95 ms, " +
                          number(f.frameMs) + " ms; ZANTOR.EXE (--flc-speed=steps): " +
                          plural(f.dosSteps, "step", "steps") + ", " + number(f.dosFrameMs) + " ms");
        line("one pass", seconds(f.passMs) + " (ZANTOR.EXE: " + seconds(f.dosPassMs) + ")");
    } else {
        line("speed", "field " + std::to_string(f.speedField) + ": " + plural(f.steps, "step", "steps") +
                          " of 13.95 ms, " + number(f.frameMs) + " ms a frame");
        line("one pass", seconds(f.passMs));
    }
    line("records", (f.prefixRecords ? plural(f.prefixRecords, "prefix record", "prefix records") : std::string("no prefix")) +
                        ", " + plural(f.otherRecords, "other non-frame record", "other non-frame records"));
    if (f.audioRecords)
        line("sound", std::to_string(f.audioRate) + " Hz, 1 channel, unsigned 8-bit, " +
                          std::to_string(f.audioBytes) + " bytes in " +
                          plural(f.audioRecords, "audio record", "audio records") + ", " +
                          (f.audioRate ? seconds(f.audioBytes * 1000.0 / f.audioRate) : std::string("0 s")) +
                          "; it paces the frames");
    else
        line("sound", "none");
    // Frames are numbered from 1, so 0 stands for a file without frames.
    line("largest", f.largestFrame ? "frame " + std::to_string(f.largestFrame) + ", " +
                                         std::to_string(f.largestFrameBytes) + " bytes"
                                   : std::string("no frame"));
    // The map is ordered by type, so chunks are listed by rising type number, whatever their order
    // in the file.
    std::string chunks;
    for (const auto& c : f.chunks) chunks += (chunks.empty() ? "" : ", ") + chunkName(c.first) + " " + std::to_string(c.second);
    line("chunks", chunks.empty() ? "none" : chunks);
    if (f.oddities.empty()) line("oddities", "none");
    // The first oddity carries the label; the rest pass an empty one and line up beneath it.
    for (size_t i = 0; i < f.oddities.size(); ++i) line(i ? "" : "oddities", f.oddities[i].text);
    if (f.deepFormat != PF_INDEXED)
        line("mode", f.screen.empty() ? f.modeKind + " for " + f.filePixels + " pixels, which no card sets"
                                      : f.screen + " (" + f.modeKind + ", VESA mode " + hex4(f.modeIndex) + "h)");
    else
        line("mode", f.screen.empty() ? f.modeKind + " mode " + std::to_string(f.modeIndex) + ", which no card sets"
                                      : f.screen + " (" + f.modeKind + ", mode " + std::to_string(f.modeIndex) + ")");
    // The underscore is needed: "not" is an operator word in C++ and can't name a variable. A card
    // that shows the file only with an option has that option after its name.
    std::string shows, not_;
    for (const CardAnswer& c : f.cards) {
        if (c.shows) shows += (shows.empty() ? "" : ", ") + c.card + (c.needs.empty() ? "" : " " + c.needs);
        else not_ += (not_.empty() ? "" : ", ") + c.card;
    }
    line("a play", playText(f.looping, "looping", f.framesPerPass) + "; " + playText(f.once, "/N=1", f.framesPerPass));
    line("shown by", shows.empty() ? "no card" : shows);
    if (!not_.empty()) line("not by", not_);
    return s;
}

// Writes the document by hand, so each piece must keep it valid: text goes through jsonString, and
// commas are placed by position. Numbers and keys go in as they are.
std::string asJson(const std::vector<Facts>& files) {
    std::string s = "{\n  \"files\": [";
    for (size_t i = 0; i < files.size(); ++i) {
        const Facts& f = files[i];
        s += i ? ",\n    {" : "\n    {";
        // value is inserted raw: the caller quotes strings and closes arrays and objects. The
        // final field of an object must pass last = true, or a comma is left before the closing
        // brace, which JSON forbids.
        auto field = [&s](const char* name, const std::string& value, bool last = false) {
            s += std::string("\n      \"") + name + "\": " + value + (last ? "" : ",");
        };
        field("path", jsonString(f.path));
        // A name that is not UTF-8 keeps its exact bytes beside the text.
        if (!validUtf8(f.path)) field("path_bytes", jsonString(hexBytes(f.path)));
        // The short form for what is not an animation. Scripts should look at "animation" first,
        // since kind, frames and the other keys are absent here.
        if (!f.isAnimation) {
            field("animation", "false");
            field("size_bytes", std::to_string(f.sizeBytes));
            field("error", jsonString(f.error), true);
            s += "\n    }";
            continue;
        }
        field("animation", "true");
        field("size_bytes", std::to_string(f.sizeBytes));
        field("kind", jsonString(f.kind));
        // A string of hexadecimal digits, while flags below is a plain decimal number; the text
        // form shows both in hexadecimal.
        field("magic", jsonString(hex4(f.magic)));
        field("width", std::to_string(f.width));
        field("height", std::to_string(f.height));
        field("depth", std::to_string(f.depth));
        field("deep_colour", f.deepFormat == PF_INDEXED
                                 ? std::string("null")
                                 : "{\"family\": " + jsonString(f.kind) + ", \"pixels\": " + jsonString(f.filePixels) +
                                       ", \"screen_pixels\": " +
                                       (f.screen.empty() ? std::string("null") : jsonString(f.screenPixels)) + "}");
        field("flags", std::to_string(f.flags));
        field("frames", "{\"header\": " + std::to_string(f.headerFrames) + ", \"records\": " +
                            std::to_string(f.frameRecords) + ", \"per_pass\": " + std::to_string(f.framesPerPass) + "}");
        field("ring_frame", f.ringFrame ? "true" : "false");
        std::string families;
        for (const std::string& n : f.families) families += (families.empty() ? "" : ", ") + jsonString(n);
        field("families", "[" + families + "]");
        // The object stays open until the FLC keys are added. Those are left out for other kinds,
        // not set to null; a header without the field gives "field": null but still has steps and
        // times.
        std::string speed = "{\"field\": " + (f.hasSpeedField ? std::to_string(f.speedField) : std::string("null")) +
                            ", \"steps\": " + std::to_string(f.steps) + ", \"frame_ms\": " + number(f.frameMs) +
                            ", \"pass_ms\": " + number(f.passMs);
        if (speedInMilliseconds(f) && f.hasSpeedField)
            speed += ", \"field_ms\": " + std::to_string(f.speedField) + ", \"dos_steps\": " + std::to_string(f.dosSteps) +
                     ", \"dos_frame_ms\": " + number(f.dosFrameMs) + ", \"dos_pass_ms\": " + number(f.dosPassMs);
        field("speed", speed + "}");
        field("records", "{\"prefix\": " + std::to_string(f.prefixRecords) + ", \"other\": " +
                             std::to_string(f.otherRecords) + ", \"stop\": " +
                             (f.walkStop ? jsonString(f.walkStopMessage) : std::string("null")) + "}");
        field("play", "{\"looping\": " + playJson(f.looping) + ", \"once\": " + playJson(f.once) + "}");
        // Without frames this is frame 0 with 0 bytes, not null.
        field("largest_frame", "{\"frame\": " + std::to_string(f.largestFrame) + ", \"bytes\": " +
                                   std::to_string(f.largestFrameBytes) + "}");
        // One byte is one sample, so bytes over rate is the length: 22050 bytes at 11025 Hz give
        // 2000 ms. The factor 1000.0 makes it floating-point, as a 32-bit product would overflow
        // past about 4.29 million bytes. A rate of 0 gives 0 instead of a division by zero.
        field("sound", f.audioRecords ? "{\"records\": " + std::to_string(f.audioRecords) + ", \"rate\": " +
                                            std::to_string(f.audioRate) + ", \"channels\": 1, \"bits\": 8, \"bytes\": " +
                                            std::to_string(f.audioBytes) + ", \"duration_ms\": " +
                                            number(f.audioRate ? f.audioBytes * 1000.0 / f.audioRate : 0) + "}"
                                      : std::string("null"));
        std::string chunks;
        for (const auto& c : f.chunks)
            chunks += std::string(chunks.empty() ? "" : ", ") + "{\"type\": " + std::to_string(c.first) +
                      ", \"name\": " + jsonString(chunkName(c.first)) + ", \"count\": " + std::to_string(c.second) + "}";
        field("chunks", "[" + chunks + "]");
        std::string odd;
        for (const Oddity& o : f.oddities)
            odd += std::string(odd.empty() ? "" : ",") + "\n        {\"code\": " + jsonString(o.code) +
                   ", \"text\": " + jsonString(o.text) + "}";
        // An empty list closes on the same line as [], a filled one on a line of its own.
        field("oddities", "[" + odd + (odd.empty() ? "]" : "\n      ]"));
        field("mode", "{\"colours\": " + jsonString(f.modeKind) + ", \"index\": " + std::to_string(f.modeIndex) +
                          ", \"screen\": " + (f.screen.empty() ? std::string("null") : jsonString(f.screen)) + "}");
        // needs is null both for a card that shows the file as it is and for one without such an
        // option, so read it together with shows.
        std::string cards;
        for (const CardAnswer& c : f.cards)
            cards += std::string(cards.empty() ? "" : ",") + "\n        {\"card\": " + jsonString(c.card) +
                     ", \"shows\": " + (c.shows ? "true" : "false") + ", \"needs\": " +
                     (c.needs.empty() ? std::string("null") : jsonString(c.needs)) + ", \"screen\": " +
                     (c.screen.empty() ? std::string("null") : jsonString(c.screen)) + "}";
        field("cards", "[" + cards + "\n      ]", true);
        s += "\n    }";
    }
    // With no files the bracket closes at once, giving "files": [].
    return s + (files.empty() ? "]\n}\n" : "\n  ]\n}\n");
}

}  // namespace info
