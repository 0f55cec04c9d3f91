// VunColor: one ARGB word, the named-colour table, HSV, text and binary
// forms, and the pen word VunPen.
#pragma once

#include <cctype>

#include "base/vunstring.h"
#include "containers/ugvector.h"

class IBinStream;
class OBinStream;

// How basic a colour name is: the listing keeps names at or above a level.
using NamedColorPriority = int;

class VunColor {
public:
    // The word of "no colour": what a default colour holds and what the
    // parser gives for a text naming none.
    static constexpr unsigned int kNoColor = 0x00010101u;
    // A byte value times this is the component in [0, 1]
    // (0.00392156862745098).
    static constexpr double kComponentScale = 1.0 / 255;

    VunColor() = default;
    constexpr VunColor(unsigned int word) : argbWord(word) {}

    // a·2^24 + r·65536 + g·256 + b without normalising: rgb(1, 1, 1) is the
    // no-colour word. Each argument in 0..255.
    static unsigned int rgb(int r, int g, int b);
    // Red, green, blue, alpha in this order; normalised.
    static unsigned int argb(int r, int g, int b, int a);
    static unsigned int argbOpaque(int r, int g, int b);

    // floor(x·255 + 0.5): a component in [0, 1] as a byte value; −1 for a
    // component outside (so the callers' range check reports it).
    static int componentByte(double x);

    unsigned int word() const { return argbWord; }
    int red() const { return (argbWord >> 16) & 0xFF; }
    int green() const { return (argbWord >> 8) & 0xFF; }
    int blue() const { return argbWord & 0xFF; }
    int alpha() const { return argbWord >> 24; }
    bool isNoColor() const { return argbWord == kNoColor; }

    // Sets red, green and blue (each 0..255), keeps alpha; normalised.
    void setRgb(int r, int g, int b);
    // Replaces alpha (0..255); normalised.
    void setAlpha(int a);

    // Hue in degrees [0, 360) (−1 for black), saturation and value in [0, 1].
    void toHsv(double* h, double* s, double* v) const;
    // Sets red, green, blue from hue in [0, 360), saturation and value in
    // [0, 1]; keeps alpha; normalised.
    void fromHsv(double h, double s, double v);
    // A lighter colour of the same alpha (value × 1.5, the excess taken from
    // the saturation); normalised.
    VunColor light() const;
    // Stretches the components away from the smallest one, which becomes 0;
    // a grey becomes black. Normalised.
    void saturate();
    // Mixes the guest's red, green, blue in with weight `guestColorRatio`
    // in [0, 1]; keeps alpha; normalised.
    void blendOpaqueWith(const VunColor& guest, double guestColorRatio);

    // `prefix` and six upper-case hexadecimal digits of red, green, blue.
    VunString hexName(const VunString& prefix) const;
    VunString niceName() const { return hexName("#"); }

    // The colour of "#RGB", "#RGBx", "#RRGGBB", "#RRGGBBxx" (opaque; the x
    // digits are checked, not used) or of a table name (exact, lower case);
    // the no-colour word for anything else.
    static VunColor fromString(const VunString& text);
    // Table index of `name`, −1 when absent; a null name is searched as "".
    static int namedColorIndex(const VunString& name);
    // The colour of table entry `index` (0..148).
    static VunColor namedColorByIndex(int index);
    // A uniformly drawn table entry (the process random generator).
    static VunColor randomNamedColor();
    // Names of the entries whose priority is at least `minPriority`, in
    // table order; `colors` and `indices`, when given, are replaced by the
    // entries' colours and table indices.
    static GVector<VunString> listNamedColors(GVector<VunColor>* colors,
                                              NamedColorPriority minPriority,
                                              GVector<int>* indices);

    // The word as 4 bytes, read back unchanged.
    bool writeBinary4(OBinStream* o) const;
    bool readBinary4(IBinStream* i);
    // The old form: red, green, blue in the top 24 bits of one word, an
    // alpha code 0..250 in the low byte (251: no colour; 252: a block
    // follows and is skipped; 253..255: opaque).
    bool writeBinary_old(OBinStream* o) const;
    bool readBinary_old(IBinStream* i);

    bool operator==(const VunColor&) const = default;

    unsigned int argbWord = kNoColor;

private:
    // The no-colour word becomes transparent black.
    void normalize() {
        if (argbWord == kNoColor) argbWord = 0;
    }
};

// One entry of the named-colour table.
struct NamedRgba {
    const char* name;
    VunColor rgba;
    NamedColorPriority priority;
};

// The table orders by name as strcmp does; the lookup compares a key name
// with the entries this way.
bool operator<(const NamedRgba& e, const char* key);
bool operator<(const char* key, const NamedRgba& e);

inline constexpr int NamedColorTableSize = 149;
extern const NamedRgba NamedColorTable[NamedColorTableSize];

// ORs the value of the hexadecimal digit `h` shifted by 4·`pos` bits into `v`.
template <class T>
void readHexCharTo(char h, T& v, int pos) {
    VUN_CHECK_TEXT(isxdigit(static_cast<unsigned char>(h)), "isxdigit(h)");
    const int d = h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10;
    v = static_cast<T>(v | (d << (4 * pos)));
}

// The pen record of a cluster tree: one signed word. A written word is not
// negative; a negative word read starts an extended form (a length and a
// block), which the reader skips.
class VunPen {
public:
    VunPen() = default;
    explicit VunPen(int word) : penWord(word) {}

    bool writeBinary(OBinStream* o) const;
    bool readBinary(IBinStream* i);

    bool operator==(const VunPen&) const = default;

    int penWord = 0;
};

extern template class GVector<VunColor>;
extern template class GVector<GVector<VunColor>>;
