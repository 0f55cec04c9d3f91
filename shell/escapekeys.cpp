// The escape-sequence decoder of the line editor.
#include "shell/escapekeys.h"

namespace {

// The key of a final byte that names one without parameters (CSI or SS3).
EscapeKey letterKey(char final) {
    switch (final) {
    case 'A': return EscapeKey::Up;
    case 'B': return EscapeKey::Down;
    case 'C': return EscapeKey::Right;
    case 'D': return EscapeKey::Left;
    case 'H': return EscapeKey::Home;
    case 'F': return EscapeKey::End;
    default: return EscapeKey::Unknown;
    }
}

}  // namespace

// Only a lone parameter byte can name a key: ESC [ 1 ; 5 C stores three, so its final C gives
// Unknown, not Right.
EscapeKey EscapeKeys::csiKey(char final) const {
    if (intermediate_ || overlong_) return EscapeKey::Unknown;
    if (paramCount_ == 0) return letterKey(final);
    if (final != '~' || paramCount_ != 1) return EscapeKey::Unknown;
    switch (params_[0]) {
    case '1':
    case '7': return EscapeKey::Home;
    case '4':
    case '8': return EscapeKey::End;
    case '3': return EscapeKey::Delete;
    default: return EscapeKey::Unknown;
    }
}

EscapeKey EscapeKeys::feed(char c) {
    // Unsigned, so that bytes from 0x80 up compare above 0x7e even where char is signed.
    const auto byte = static_cast<unsigned char>(c);
    switch (state_) {
    case State::Idle: return EscapeKey::Broken;
    case State::AfterEscape:
        if (c == '[') {
            state_ = State::Csi;
            // Neither start() nor finish() clears these, so a count left by an earlier Delete
            // would turn a plain ESC [ A into Unknown.
            paramCount_ = 0;
            intermediate_ = false;
            overlong_ = false;
            return EscapeKey::Pending;
        }
        if (c == 'O') {
            state_ = State::Ss3;
            return EscapeKey::Pending;
        }
        // This byte is not kept: for ESC x y, x answers Pending and y Dropped, whatever y is.
        state_ = State::DropNext;
        return EscapeKey::Pending;
    case State::DropNext: return finish(EscapeKey::Dropped);
    case State::Ss3:
        // The decoder is already idle when the caller gets Broken, so an ESC arriving here can
        // start a new sequence.
        if (byte < 0x20 || byte > 0x7e) return finish(EscapeKey::Broken);
        return finish(letterKey(c));
    case State::Csi:
        // A parameter byte after an intermediate one fails this test and the next two, and ends as
        // Broken.
        if (byte >= 0x30 && byte <= 0x3f && !intermediate_) {
            if (paramCount_ < kParamRoom)
                params_[paramCount_++] = c;
            else
                overlong_ = true;
            // Excess bytes are still consumed, so the sequence runs on to its final byte.
            return EscapeKey::Pending;
        }
        if (byte >= 0x20 && byte <= 0x2f) {
            intermediate_ = true;
            return EscapeKey::Pending;
        }
        if (byte >= 0x40 && byte <= 0x7e) return finish(csiKey(c));
        return finish(EscapeKey::Broken);
    }
    return finish(EscapeKey::Broken);
}
