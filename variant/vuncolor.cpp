// The colour word, its named-colour table, HSV conversion, colour
// operations, text and binary forms, and the pen word.
#include "variant/vuncolor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/misc.h"
#include "base/ubinstream.h"
#include "containers/vunfind.h"

// The 147 colour keywords of the web plus "transparent" and "void", in strcmp
// order of the names (the lookup is a binary search). Priorities: 3 the
// basic names, 2 the common ones, 0 the "grey" spellings and the two
// transparent words, 1 the rest.
constinit const NamedRgba NamedColorTable[NamedColorTableSize] = {
    {"aliceblue", 0xFFF0F8FFu, 1},
    {"antiquewhite", 0xFFFAEBD7u, 1},
    {"aqua", 0xFF00FFFFu, 1},
    {"aquamarine", 0xFF7FFFD4u, 1},
    {"azure", 0xFFF0FFFFu, 1},
    {"beige", 0xFFF5F5DCu, 1},
    {"bisque", 0xFFFFE4C4u, 1},
    {"black", 0xFF000000u, 3},
    {"blanchedalmond", 0xFFFFEBCDu, 1},
    {"blue", 0xFF0000FFu, 3},
    {"blueviolet", 0xFF8A2BE2u, 1},
    {"brown", 0xFFA52A2Au, 2},
    {"burlywood", 0xFFDEB887u, 1},
    {"cadetblue", 0xFF5F9EA0u, 1},
    {"chartreuse", 0xFF7FFF00u, 1},
    {"chocolate", 0xFFD2691Eu, 1},
    {"coral", 0xFFFF7F50u, 1},
    {"cornflowerblue", 0xFF6495EDu, 1},
    {"cornsilk", 0xFFFFF8DCu, 1},
    {"crimson", 0xFFDC143Cu, 1},
    {"cyan", 0xFF00FFFFu, 3},
    {"darkblue", 0xFF00008Bu, 3},
    {"darkcyan", 0xFF008B8Bu, 3},
    {"darkgoldenrod", 0xFFB8860Bu, 1},
    {"darkgray", 0xFFA9A9A9u, 3},
    {"darkgreen", 0xFF006400u, 3},
    {"darkgrey", 0xFFA9A9A9u, 0},
    {"darkkhaki", 0xFFBDB76Bu, 1},
    {"darkmagenta", 0xFF8B008Bu, 3},
    {"darkolivegreen", 0xFF556B2Fu, 1},
    {"darkorange", 0xFFFF8C00u, 1},
    {"darkorchid", 0xFF9932CCu, 1},
    {"darkred", 0xFF8B0000u, 3},
    {"darksalmon", 0xFFE9967Au, 1},
    {"darkseagreen", 0xFF8FBC8Fu, 1},
    {"darkslateblue", 0xFF483D8Bu, 1},
    {"darkslategray", 0xFF2F4F4Fu, 1},
    {"darkslategrey", 0xFF2F4F4Fu, 0},
    {"darkturquoise", 0xFF00CED1u, 1},
    {"darkviolet", 0xFF9400D3u, 1},
    {"deeppink", 0xFFFF1493u, 1},
    {"deepskyblue", 0xFF00BFFFu, 1},
    {"dimgray", 0xFF696969u, 1},
    {"dimgrey", 0xFF696969u, 0},
    {"dodgerblue", 0xFF1E90FFu, 1},
    {"firebrick", 0xFFB22222u, 1},
    {"floralwhite", 0xFFFFFAF0u, 1},
    {"forestgreen", 0xFF228B22u, 1},
    {"fuchsia", 0xFFFF00FFu, 1},
    {"gainsboro", 0xFFDCDCDCu, 1},
    {"ghostwhite", 0xFFF8F8FFu, 1},
    {"gold", 0xFFFFD700u, 2},
    {"goldenrod", 0xFFDAA520u, 1},
    {"gray", 0xFF808080u, 3},
    {"green", 0xFF008000u, 1},
    {"greenyellow", 0xFFADFF2Fu, 1},
    {"grey", 0xFF808080u, 0},
    {"honeydew", 0xFFF0FFF0u, 1},
    {"hotpink", 0xFFFF69B4u, 1},
    {"indianred", 0xFFCD5C5Cu, 1},
    {"indigo", 0xFF4B0082u, 1},
    {"ivory", 0xFFFFFFF0u, 1},
    {"khaki", 0xFFF0E68Cu, 1},
    {"lavender", 0xFFE6E6FAu, 1},
    {"lavenderblush", 0xFFFFF0F5u, 1},
    {"lawngreen", 0xFF7CFC00u, 1},
    {"lemonchiffon", 0xFFFFFACDu, 1},
    {"lightblue", 0xFFADD8E6u, 1},
    {"lightcoral", 0xFFF08080u, 1},
    {"lightcyan", 0xFFE0FFFFu, 1},
    {"lightgoldenrodyellow", 0xFFFAFAD2u, 1},
    {"lightgray", 0xFFD3D3D3u, 3},
    {"lightgreen", 0xFF90EE90u, 1},
    {"lightgrey", 0xFFD3D3D3u, 0},
    {"lightpink", 0xFFFFB6C1u, 1},
    {"lightsalmon", 0xFFFFA07Au, 1},
    {"lightseagreen", 0xFF20B2AAu, 1},
    {"lightskyblue", 0xFF87CEFAu, 1},
    {"lightslategray", 0xFF778899u, 1},
    {"lightslategrey", 0xFF778899u, 0},
    {"lightsteelblue", 0xFFB0C4DEu, 1},
    {"lightyellow", 0xFFFFFFE0u, 3},
    {"lime", 0xFF00FF00u, 3},
    {"limegreen", 0xFF32CD32u, 1},
    {"linen", 0xFFFAF0E6u, 1},
    {"magenta", 0xFFFF00FFu, 3},
    {"maroon", 0xFF800000u, 2},
    {"mediumaquamarine", 0xFF66CDAAu, 1},
    {"mediumblue", 0xFF0000CDu, 1},
    {"mediumorchid", 0xFFBA55D3u, 1},
    {"mediumpurple", 0xFF9370DBu, 1},
    {"mediumseagreen", 0xFF3CB371u, 1},
    {"mediumslateblue", 0xFF7B68EEu, 1},
    {"mediumspringgreen", 0xFF00FA9Au, 1},
    {"mediumturquoise", 0xFF48D1CCu, 1},
    {"mediumvioletred", 0xFFC71585u, 1},
    {"midnightblue", 0xFF191970u, 1},
    {"mintcream", 0xFFF5FFFAu, 1},
    {"mistyrose", 0xFFFFE4E1u, 1},
    {"moccasin", 0xFFFFE4B5u, 1},
    {"navajowhite", 0xFFFFDEADu, 1},
    {"navy", 0xFF000080u, 1},
    {"oldlace", 0xFFFDF5E6u, 1},
    {"olive", 0xFF808000u, 2},
    {"olivedrab", 0xFF6B8E23u, 1},
    {"orange", 0xFFFFA500u, 2},
    {"orangered", 0xFFFF4500u, 1},
    {"orchid", 0xFFDA70D6u, 1},
    {"palegoldenrod", 0xFFEEE8AAu, 1},
    {"palegreen", 0xFF98FB98u, 1},
    {"paleturquoise", 0xFFAFEEEEu, 1},
    {"palevioletred", 0xFFDB7093u, 1},
    {"papayawhip", 0xFFFFEFD5u, 1},
    {"peachpuff", 0xFFFFDAB9u, 1},
    {"peru", 0xFFCD853Fu, 1},
    {"pink", 0xFFFFC0CBu, 2},
    {"plum", 0xFFDDA0DDu, 1},
    {"powderblue", 0xFFB0E0E6u, 1},
    {"purple", 0xFF800080u, 1},
    {"red", 0xFFFF0000u, 3},
    {"rosybrown", 0xFFBC8F8Fu, 1},
    {"royalblue", 0xFF4169E1u, 1},
    {"saddlebrown", 0xFF8B4513u, 1},
    {"salmon", 0xFFFA8072u, 1},
    {"sandybrown", 0xFFF4A460u, 1},
    {"seagreen", 0xFF2E8B57u, 1},
    {"seashell", 0xFFFFF5EEu, 1},
    {"sienna", 0xFFA0522Du, 1},
    {"silver", 0xFFC0C0C0u, 1},
    {"skyblue", 0xFF87CEEBu, 1},
    {"slateblue", 0xFF6A5ACDu, 1},
    {"slategray", 0xFF708090u, 1},
    {"slategrey", 0xFF708090u, 0},
    {"snow", 0xFFFFFAFAu, 1},
    {"springgreen", 0xFF00FF7Fu, 1},
    {"steelblue", 0xFF4682B4u, 1},
    {"tan", 0xFFD2B48Cu, 1},
    {"teal", 0xFF008080u, 1},
    {"thistle", 0xFFD8BFD8u, 1},
    {"tomato", 0xFFFF6347u, 1},
    {"transparent", 0x00000000u, 0},
    {"turquoise", 0xFF40E0D0u, 2},
    {"violet", 0xFFEE82EEu, 1},
    {"void", 0x00000000u, 0},
    {"wheat", 0xFFF5DEB3u, 1},
    {"white", 0xFFFFFFFFu, 3},
    {"whitesmoke", 0xFFF5F5F5u, 1},
    {"yellow", 0xFFFFFF00u, 3},
    {"yellowgreen", 0xFF9ACD32u, 1},
};

// The two overloads let a search test either side of an entry; when neither holds, the names are
// equal.
bool operator<(const NamedRgba& e, const char* key) { return std::strcmp(e.name, key) < 0; }
bool operator<(const char* key, const NamedRgba& e) { return std::strcmp(key, e.name) < 0; }

namespace {

// The -1 that componentByte returns for an unusable component fails here, which is how setRgb
// comes to report it.
bool isGood(int c) { return c >= 0 && c <= 255; }

// The old form's alpha codes.
constexpr int kOldMaxAlphaCode = 250;
// The codes above 250 lie outside the alpha scale, so the same byte can carry markers.
constexpr int kOldNoColor = 251;
constexpr int kOldBlockFollows = 252;

// Reads a 32-bit length and skips that many bytes; a negative length or one
// past the bytes left is refused before anything moves.
bool skipLengthAndBlock(IBinStream* i) {
    // The skip runs only after the length was read; either failure gives false.
    int n = 0;
    return i->read4(n) && i->skip(n);
}

}  // namespace

// The range is tested on the rounded value, so 0.5 gives 128 and 1.001 still gives 255. The test
// precedes the cast because a double too large for int must not be converted, and a NaN fails both
// comparisons and gives -1.
int VunColor::componentByte(double x) {
    const double b = std::floor(x * 255 + 0.5);
    return b >= 0 && b <= 255 ? static_cast<int>(b) : -1;
}

unsigned int VunColor::rgb(int r, int g, int b) {
    VUN_CHECK_TEXT(isGood(r) && isGood(g) && isGood(b), "isGood(r)&&isGood(g)&&isGood(b)");
    return static_cast<unsigned int>(r << 16 | g << 8 | b);
}

unsigned int VunColor::argb(int r, int g, int b, int a) {
    VUN_CHECK_TEXT(isGood(r) && isGood(g) && isGood(b) && isGood(a),
                   "isGood(r)&&isGood(g)&&isGood(b)&&isGood(a)");
    // Alpha is made unsigned before the shift, as 255 << 24 does not fit a signed int. The
    // arguments (1, 1, 1, 0) would form the no-colour word, so normalize turns them into 0.
    VunColor c(static_cast<unsigned int>(a) << 24 |
               static_cast<unsigned int>(r << 16 | g << 8 | b));
    c.normalize();
    return c.argbWord;
}

unsigned int VunColor::argbOpaque(int r, int g, int b) {
    VUN_CHECK_TEXT(isGood(r) && isGood(g) && isGood(b), "isGood(r)&&isGood(g)&&isGood(b)");
    // With alpha 255 the result can't equal the no-colour word, so no normalising is needed.
    return 0xFF000000u | static_cast<unsigned int>(r << 16 | g << 8 | b);
}

void VunColor::setRgb(int r, int g, int b) {
    VUN_CHECK_TEXT(isGood(r) && isGood(g) && isGood(b), "isGood(r)&&isGood(g)&&isGood(b)");
    // The top byte stays as it was. Normalising matters only at alpha 0, where components 1, 1, 1
    // would otherwise read as no colour.
    argbWord = (argbWord & 0xFF000000u) | static_cast<unsigned int>(r << 16 | g << 8 | b);
    normalize();
}

void VunColor::setAlpha(int t) {
    VUN_CHECK(isGood(t));
    // Only the top byte changes, so on a no-colour object setAlpha(255) gives opaque (1, 1, 1),
    // the word 0xFF010101.
    argbWord = (argbWord & 0x00FFFFFFu) | static_cast<unsigned int>(t) << 24;
    normalize();
}

void VunColor::toHsv(double* ph, double* ps, double* pv) const {
    VUN_CHECK(ph && ps && pv);
    const double r = red() * kComponentScale, g = green() * kComponentScale,
                 b = blue() * kComponentScale;
    const double max = std::max(r, std::max(g, b));
    const double min = std::min(r, std::min(g, b));
    *pv = max;
    // Black leaves early because the saturation below divides by max; the hue -1 tells the caller
    // there is none.
    if (max <= 0) {
        *ps = 0;
        *ph = -1;
        return;
    }
    *ps = (max - min) / max;
    // A grey has no hue; 0 is reported, and fromHsv ignores it at
    // saturation 0.
    double h = 0;
    if (max > min) {
        // The largest component picks the centre of the hue range (0, 120 or 240 degrees) and the
        // difference of the other two shifts it by up to 60. For (255, 165, 0) this is 165/255 *
        // 60, about 38.8.
        const double d = max - min;
        if (r == max)
            h = (g - b) / d * 60;
        else if (g == max)
            h = (2 + (b - r) / d) * 60;
        else
            h = (4 + (r - g) / d) * 60;
        // Only the red branch can go negative: (255, 0, 128) gives about -30.1, which becomes
        // 329.9.
        if (h < 0) h += 360;
    }
    *ph = h;
}

void VunColor::fromHsv(double h, double s, double v) {
    // At saturation 0 the hue is not looked at, so the -1 that toHsv gives for black passes here
    // without meeting the sector check.
    if (s == 0) {
        const int c = componentByte(v);
        setRgb(c, c, c);
        return;
    }
    // The circle is cut into six sectors of 60 degrees, and f is the position inside the sector,
    // from 0 up to 1.
    const double sector = std::floor(h / 60);
    const double f = h / 60 - sector;
    // p is the smallest component, q falls and t rises across the sector. For h = 30, s = 1, v = 1
    // the sector is 0 and f is 0.5, so p = 0 and q = t = 0.5; row 0 picks v, t, p, giving (255,
    // 128, 0).
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    // Per sector, which of v, t, p, q red, green and blue take.
    static constexpr int kParts[6][3] = {{0, 1, 2}, {3, 0, 2}, {2, 0, 1},
                                         {2, 3, 0}, {1, 2, 0}, {0, 2, 3}};
    // Tested before the sector becomes an array index. A hue of 360 gives sector 6 and fails, and
    // the negated form catches NaN as well.
    if (!(sector >= 0 && sector <= 5)) VUN_CHECK(0);
    const double parts[4] = {v, t, p, q};
    const int* pick = kParts[static_cast<int>(sector)];
    setRgb(componentByte(parts[pick[0]]), componentByte(parts[pick[1]]),
           componentByte(parts[pick[2]]));
}

VunColor VunColor::light() const {
    double h, s, v;
    toHsv(&h, &s, &v);
    // Value 0.8 with saturation 0.5 becomes 1.2; the excess 0.2 lowers the saturation to 0.3 and
    // the value stops at 1. Black has value 0 and stays black.
    v *= 1.5;
    if (v > 1) {
        // Stops at 0, where the result is white: value 1 with saturation 0.3 would otherwise give
        // -0.2.
        s = std::max(0.0, s - (v - 1));
        v = 1;
    }
    // A default colour has alpha 0 and fromHsv keeps alpha, so this object's alpha has to be put
    // in afterwards.
    VunColor lighter;
    lighter.fromHsv(h, s, v);
    lighter.argbWord = (lighter.argbWord & 0x00FFFFFFu) | (argbWord & 0xFF000000u);
    lighter.normalize();
    return lighter;
}

void VunColor::saturate() {
    // Subtracting the smallest component takes out the grey share; at least one of the three
    // differences is 0.
    const int m = std::min(red(), std::min(green(), blue()));
    const int dr = red() - m, dg = green() - m, db = blue() - m;
    const int c = std::max(dr, std::max(dg, db));
    // The largest difference c ends at (c + 255) / 2, halfway to full, so nothing passes 255. For
    // (100, 140, 185) c is 85 and the factor 2, giving (0, 80, 170). For a grey c is 0, and the
    // fixed factor avoids the division; its size has no effect on differences of 0.
    const double factor = c == 0 ? 128 : (c + 255.0) / (2.0 * c);
    auto stretched = [factor](int d) { return static_cast<int>(std::floor(d * factor + 0.5)); };
    setRgb(stretched(dr), stretched(dg), stretched(db));
}

void VunColor::blendOpaqueWith(const VunColor& guest, double x) {
    VUN_CHECK_TEXT(x >= 0. && x <= 1., "guestColorRatio>=0. && guestColorRatio<=1.");
    auto mixed = [x](int own, int other) {
        // The weights add up to 1, so the result stays between the two inputs and passes the check
        // in setRgb. With own 200, other 100 and x = 0.25 it is 150 + 25 = 175. The guest's alpha
        // plays no part.
        return static_cast<int>(std::floor(own * (1 - x) + other * x + 0.5));
    };
    setRgb(mixed(red(), guest.red()), mixed(green(), guest.green()), mixed(blue(), guest.blue()));
}

VunString VunColor::hexName(const VunString& prefix) const {
    // The mask drops alpha, so colours differing only in alpha give the same text, and no colour
    // prints as 010101.
    return VunString::printf("%s%06X", prefix.cs(), argbWord & 0x00FFFFFFu);
}

VunColor VunColor::fromString(const VunString& text) {
    // The null and length tests come before the first character is read. Text without a leading #
    // is looked up as a name.
    if (text.isNull() || text.length() == 0 || text.cs()[0] != '#') {
        const int k = namedColorIndex(text);
        // The entries "transparent" and "void" give the word 0, which differs from the no-colour
        // word returned for an unknown name.
        return k >= 0 ? NamedColorTable[k].rgba : VunColor();
    }
    const char* s = text.cs();
    const int n = text.length();
    // Each character after the # is checked here, so the digit check inside readHexCharTo can't
    // fail on user text. A lone # passes the loop and is turned down by its length.
    for (int k = 1; k < n; ++k)
        if (!isxdigit(static_cast<unsigned char>(s[k]))) return VunColor();
    unsigned char r = 0, g = 0, b = 0;
    if (n == 4 || n == 5) {  // one digit per component: the high nibble
        // The low nibble stays 0: "#F80" gives F0, 80, 00, that is (240, 128, 0). A fifth
        // character is not used.
        readHexCharTo(s[1], r, 1);
        readHexCharTo(s[2], g, 1);
        readHexCharTo(s[3], b, 1);
    } else if (n == 7 || n == 9) {
        // readHexCharTo ORs its digit in, which is why the components start at 0. For the digits
        // 1E it adds 0x10, then 0x0E, making 30.
        readHexCharTo(s[1], r, 1), readHexCharTo(s[2], r, 0);
        readHexCharTo(s[3], g, 1), readHexCharTo(s[4], g, 0);
        readHexCharTo(s[5], b, 1), readHexCharTo(s[6], b, 0);
    } else {
        return VunColor();
    }
    return VunColor(argbOpaque(r, g, b));
}

int VunColor::namedColorIndex(const VunString& name) {
    // Both bounds are inclusive, 0 to 148. The search relies on the strcmp order of the table, so
    // an entry added out of place could make names unfindable.
    return vunBinarySearch(NamedColorTable, name.cs(), 0, NamedColorTableSize - 1);
}

VunColor VunColor::namedColorByIndex(int index) {
    VUN_CHECK(index>=0 && index<NamedColorTableSize);
    return NamedColorTable[index].rgba;
}

VunColor VunColor::randomNamedColor() {
    // The draw is over entries, not distinct colours: a grey with two spellings has two entries,
    // and the two transparent words can come up too.
    return NamedColorTable[iirnnu_(0, NamedColorTableSize)].rgba;
}

GVector<VunString> VunColor::listNamedColors(GVector<VunColor>* colors,
                                             NamedColorPriority minPriority,
                                             GVector<int>* indices) {
    GVector<VunString> names(0);
    // The output vectors are emptied up front and grow together with names, so position j in each
    // of them means the same entry.
    if (colors) *colors = GVector<VunColor>(0);
    if (indices) *indices = GVector<int>(0);
    for (int k = 0; k < NamedColorTableSize; ++k) {
        const NamedRgba& e = NamedColorTable[k];
        // A minPriority of 0 lists the whole table, including the "grey" spellings and the
        // transparent words; 3 leaves just the basic names.
        if (e.priority < minPriority) continue;
        names.append(VunString(e.name));
        if (colors) colors->append(e.rgba);
        // k is the position in the table, not in the result, so it can be passed to
        // namedColorByIndex.
        if (indices) indices->append(k);
    }
    return names;
}

bool VunColor::writeBinary4(OBinStream* o) const { return o->write4(argbWord); }

// The word is not normalised, so no colour survives a write and a read.
bool VunColor::readBinary4(IBinStream* i) { return i->read4(argbWord); }

bool VunColor::writeBinary_old(OBinStream* o) const {
    // No colour has a code of its own: written by its alpha (0) it would be
    // read back as transparent black, a different colour.
    if (isNoColor()) return o->write4(argbWord << 8 | kOldNoColor);
    // Scales alpha 0..255 to code 0..250: alpha 128 becomes 125, which readBinary_old turns back
    // into 128. There are fewer codes than alphas, so some neighbours merge; 25 and 26 both take
    // code 25.
    const double code = std::floor(alpha() * kComponentScale * kOldMaxAlphaCode + 0.5);
    const unsigned int c =
        static_cast<unsigned int>(std::clamp(code, 0.0, double(kOldMaxAlphaCode)));
    // The shift pushes alpha out at the top and frees the low byte for the code.
    return o->write4(argbWord << 8 | c);
}

bool VunColor::readBinary_old(IBinStream* i) {
    unsigned int w = 0;
    if (!i->read4(w)) return false;
    const int code = static_cast<int>(w & 0xFF);
    if (code == kOldNoColor) {
        // Assigned directly and returned, since normalize would turn this word into transparent
        // black.
        argbWord = kNoColor;
        return true;
    }
    // The block has to be passed over even though the colour is already known, or the next read
    // would start inside it. On failure argbWord keeps its old value.
    if (code == kOldBlockFollows && !skipLengthAndBlock(i)) return false;
    // Code 252 arrives here too once its block is skipped, so it also yields an opaque colour.
    if (code > kOldMaxAlphaCode) {
        argbWord = 0xFF000000u | w >> 8;
        return true;
    }
    const int a = static_cast<int>(std::floor(code / 250.0 * 255 + 0.5));
    argbWord = static_cast<unsigned int>(a) << 24 | w >> 8;
    // Code 0 with components 1, 1, 1 would form the no-colour word; here it becomes transparent
    // black, as code 251 is what stands for no colour.
    normalize();
    return true;
}

// A negative word starts the extended form on reading: one read from such a
// form is written with an empty block, so that it reads back as the same pen.
bool VunPen::writeBinary(OBinStream* o) const {
    // The second write, a block length of 0, happens only for a negative word; a word of 0 or more
    // takes 4 bytes in all.
    return o->write4(penWord) && (penWord >= 0 || o->write4(0));
}

bool VunPen::readBinary(IBinStream* i) {
    if (!i->read4(penWord)) return false;
    // penWord already holds the new word at this point, so a failed skip returns false with the
    // pen changed, unlike VunColor::readBinary_old.
    return penWord >= 0 || skipLengthAndBlock(i);
}

// These match the extern template declarations at the end of the header, which leave the
// instantiation of both vectors to this file.
template class GVector<VunColor>;
template class GVector<GVector<VunColor>>;
