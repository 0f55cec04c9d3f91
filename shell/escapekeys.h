// The decoder of the escape sequences a terminal sends for its special
// keys: the line editor feeds it every byte after ESC and acts on the key it
// names once the sequence is whole.
#pragma once

// The keys the line editor knows by their sequences. `Pending`: the
// sequence goes on; `Dropped`: ESC and one byte of no sequence, swallowed
// without a sound; `Unknown`: a whole sequence of another key, ignored
// with the bell; `Broken`: a byte that cannot be part of the sequence
// ended it, and is itself a key to handle.
enum class EscapeKey {
    Pending,
    Dropped,
    Unknown,
    Broken,
    Up,
    Down,
    Right,
    Left,
    Home,
    End,
    Delete
};

// Reads ESC '[' sequences (CSI: parameter bytes '0' to '?', intermediate
// bytes ' ' to '/', one final byte '@' to '~') and ESC 'O' sequences (SS3:
// one final byte) whole, so that no byte of a key reaches the line as text.
// Home is CSI H, CSI 1~, CSI 7~ or SS3 H; End is CSI F, CSI 4~, CSI 8~ or
// SS3 F; Delete is CSI 3~; the arrows are CSI or SS3 A to D without
// parameters. ESC and any other byte drop the byte after it as well.
class EscapeKeys {
public:
    // Starts a sequence: the ESC byte was read.
    void start() { state_ = State::AfterEscape; }
    // True while a sequence is being read.
    bool active() const { return state_ != State::Idle; }
    // The next byte `c` of the sequence; the decoder is idle again after
    // any answer but `Pending`.
    EscapeKey feed(char c);

private:
    enum class State { Idle, AfterEscape, DropNext, Csi, Ss3 };
    // Parameter bytes kept to name the key; a longer sequence names none.
    static constexpr int kParamRoom = 8;

    EscapeKey finish(EscapeKey key) {
        state_ = State::Idle;
        return key;
    }
    EscapeKey csiKey(char final) const;

    State state_ = State::Idle;
    char params_[kParamRoom] = {};
    int paramCount_ = 0;
    bool intermediate_ = false;
    bool overlong_ = false;
};
