// Keys out of the bytes a terminal sends: printable characters, control
// keys and the escape sequences of the cursor and function keys.
#include "host/display/terminal.h"

#include "host/display/session.h"

namespace display {

// --- keys ------------------------------------------------------------------

namespace {

uint16_t keyOfTilde(int n) {
    switch (n) {
        case 1:
        case 7: return key::kHome;
        case 2: return key::kInsert;
        case 3: return key::kDelete;
        case 4:
        case 8: return key::kEnd;
        case 5: return key::kPageUp;
        case 6: return key::kPageDown;
        case 11: case 12: case 13: case 14: case 15: return uint16_t(key::kF1 + ((n - 11) << 8));
        case 17: case 18: case 19: case 20: case 21: return uint16_t(key::kF1 + ((n - 12) << 8));
        case 23: return key::kF11;
        case 24: return key::kF12;
        default: return 0;
    }
}

uint16_t keyOfFinal(char c) {
    switch (c) {
        case 'A': return key::kUp;
        case 'B': return key::kDown;
        case 'C': return key::kRight;
        case 'D': return key::kLeft;
        case 'H': return key::kHome;
        case 'F': return key::kEnd;
        case 'P': return key::kF1;
        case 'Q': return uint16_t(key::kF1 + 0x100);
        case 'R': return uint16_t(key::kF1 + 0x200);
        case 'S': return uint16_t(key::kF1 + 0x300);
        default: return 0;
    }
}

}  // namespace

size_t parseTerminalKeys(const char* s, size_t n, bool more, std::vector<uint16_t>& out) {
    size_t i = 0;
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c != 0x1B) {
            if (uint16_t k = pcKeyOfChar(c)) out.push_back(k);
            ++i;  // bytes of other characters (UTF-8 and such) have no PC key
            continue;
        }
        if (i + 1 >= n) {
            if (more) return i;  // the rest of a sequence may follow
            out.push_back(key::kEsc);
            return n;
        }
        char kind = s[i + 1];
        if (kind != '[' && kind != 'O') {
            out.push_back(key::kEsc);  // Escape, then what came after it
            ++i;
            continue;
        }
        // CSI or SS3: parameters, then one final byte 40h..7Eh.
        size_t j = i + 2;
        int first = -1;
        while (j < n && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';')) {
            if (s[j] >= '0' && s[j] <= '9') {
                if (first < 0) first = 0;
                if (first < 1000) first = first * 10 + (s[j] - '0');
            } else if (first >= 0) {
                first = -first - 2;  // only the first parameter counts
            }
            ++j;
        }
        if (j >= n) {
            if (more) return i;
            out.push_back(key::kEsc);  // a sequence that never ended
            return n;
        }
        int param = first < -1 ? -first - 2 : first;
        char fin = s[j];
        uint16_t k = fin == '~' ? keyOfTilde(param) : keyOfFinal(fin);
        if (k) out.push_back(k);
        i = j + 1;
    }
    return n;
}

}  // namespace display
