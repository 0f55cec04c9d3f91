// The image value: type tables, setting and describing, the data URL, the
// binary form, and the replay of damaged forms of images, colours and pens.
#include "variant/vunimage.h"

#include <gtest/gtest.h>

#include <string>

#include "base/ubinstream.h"
#include "failed_check_pattern.h"
#include "variant/vuncolor.h"
#include "base/vundir.h"
#include "hex_bytes.h"
#include "mutation_replay.h"

namespace {

// The PNG signature and the start of an IHDR chunk.
VunString pngBytes() {
    // The length is given because the literal holds zero bytes. It adds up to 24: 8 of signature,
    // 4 of chunk length, 4 of "IHDR", then width 0x280 = 640 and height 0x1E0 = 480, big-endian.
    return VunString("\x89PNG\r\n\x1A\n\x00\x00\x00\x0DIHDR\x00\x00\x02\x80\x00\x00\x01\xE0", 24);
}
VunString jfifBytes() { return VunString("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11); }
VunString exifBytes() {
    // The literal is split after \x10 because a hex escape takes every hex digit that follows, so
    // the E of "Exif" would be drawn into it. "JFIF" above needs no split, as J is no hex digit.
    return VunString(
        "\xFF\xD8\xFF\xE1\x00\x10"
        "Exif\x00",
        11);
}

// A PNG image named "photo", 640 × 480, with a preview and an offset.
VunImage photo() {
    VunImage img;
    img.setImage(VunImagePNG, 640, 480, pngBytes());
    img.setPreviewPng(64, 48, pngBytes());
    img.setOffset(1.5, -2.25);
    return img;
}

VunString written(const VunImage& img) {
    // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and so work
    // only in void functions.
    OBinStream o;
    EXPECT_TRUE(img.writeBinary(&o));
    return o.data();
}

// The form of `img` with its name slot set to `name`: the string vector is
// the last item, so the form is rebuilt from its parts.
VunString formWithName(const VunImage& img, const VunString& name) {
    OBinStream o;
    BinSizeTag size;
    o.write4(1);
    // The eight bytes for the size are put down here and get their value in update8EndChunk, so
    // everything the size counts must be written between the two calls, in the order readBinary
    // expects: type, bytes, reals, ints, strings.
    size.write8BeginChunk(&o);
    o.write4(int(img.type()));
    img.bytes().writeBinary(&o);
    img.reals().writeBinary(&o);
    img.ints().writeBinary(&o);
    GVector<VunString> strings = img.strings();
    strings.setAt(0, name);
    writeBinaryGVector(&o, strings);
    size.update8EndChunk(&o);
    return o.data();
}

}  // namespace

TEST(VunImage, TypeTables) {
    const struct {
        int type;
        const char *name, *ext, *alt;
    } rows[] = {{0, "Unknown image", "", ""},
                {1, "PNG image", "png", ""},
                {2, "JPEG image", "jpeg", "jpg"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.type);
        EXPECT_EQ(VunImage::typeName(VunImageType(r.type)), VunString(r.name));
        EXPECT_EQ(VunImage::stdExtension(VunImageType(r.type)), VunString(r.ext));
        EXPECT_EQ(VunImage::altExtension(VunImageType(r.type)), VunString(r.alt));
    }
    // A type past the end of the table gives a null string. That differs from a known type with no
    // text, such as the PNG alternative extension below, which is empty but not null. A negative
    // type is a failed check.
    EXPECT_TRUE(VunImage::typeName(VunImageType(3)).isNull());
    EXPECT_TRUE(VunImage::stdExtension(VunImageType(7)).isNull());
    EXPECT_FALSE(VunImage::altExtension(VunImagePNG).isNull());
    EXPECT_DEATH(VunImage::typeName(VunImageType(-1)), failedCheck("isGoodPos(i)", "tableText"));

    const struct {
        const char* name;
        // 3, one past the JPEG type, is the answer for a name that is not matched. Matching is
        // case sensitive, so "PNG" gives 3, and the alternative extension "jpg" gives 3 as well.
        int type;
    } names[] = {{"", 0}, {"png", 1}, {"jpeg", 2}, {"jpg", 3}, {"PNG", 3}, {"gif", 3}};
    for (const auto& n : names) {
        SCOPED_TRACE(n.name);
        EXPECT_EQ(VunImage::name2type(n.name), n.type);
    }
    EXPECT_EQ(VunImage::imageType(FormatPng), VunImagePNG);
    EXPECT_EQ(VunImage::imageType(FormatJpeg), VunImageJPEG);
    EXPECT_EQ(VunImage::imageType(FormatJpegExif), VunImageJPEG);
    EXPECT_EQ(VunImage::imageType(FormatGif), VunImageUnknown);
}

TEST(VunImage, ImageTypeAsString) {
    const struct {
        int bits;
        // As the rows show, 1 adds alpha, 2 is colour, 4 is palette and wins over colour, 16 is
        // interlaced and 32 non-interlaced. With neither interlace bit the separator is left out
        // too, as in "1-bit gray".
        unsigned typeBits;
        const char* text;
    } cases[] = {{8, 2 + 1 + 32, "8-bit color-alpha, non-interlaced"},
                 {1, 0, "1-bit gray"},
                 {4, 4 + 2, "4-bit palette"},
                 {16, 1 + 16, "16-bit gray-alpha, interlaced"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(imageTypeAsString(c.bits, c.typeBits, ", "), VunString(c.text));
    }
    // 16 and 32 exclude each other, so setting both must fail the check.
    EXPECT_DEATH(imageTypeAsString(8, 16 + 32, ", "),
                 failedCheck("!(typeBits&VunImageInterlaced)", "imageTypeAsString"));
}

TEST(VunImage, SetImageAndDescribe) {
    VunImage none;
    EXPECT_TRUE(none.isNull());
    EXPECT_EQ(none.describe(), VunString(",,0x0"));
    EXPECT_EQ(none.imageFormatName(), nullptr);
    // Bytes of no recognised format are refused by the return value, and the image stays null. The
    // overload that takes a type stops on a failed check instead.
    EXPECT_FALSE(none.setImage(VunString("anything")));
    EXPECT_TRUE(none.isNull());

    VunImage img;
    // photo() sets no name, so the name gets in by way of the binary form: slot 0 of the strings
    // is what describe() prints first.
    const VunString named = formWithName(photo(), "photo");
    IBinStream in(named);
    ASSERT_TRUE(img.readBinary(&in));
    EXPECT_EQ(img.describe(), VunString("photo,png,640x480"));
    EXPECT_STREQ(img.imageFormatName(), "PNG");

    VunImage jpeg;
    jpeg.setImage(VunImageJPEG, 3, 2, exifBytes());
    EXPECT_EQ(jpeg.describe(), VunString(",jpeg,3x2"));
    EXPECT_EQ(jpeg.bytes().size(), 1);
    // The vectors get their full sizes even though neither preview nor offset was set, so fixed
    // indexes into them are valid after setImage.
    EXPECT_EQ(jpeg.reals().size(), 6);
    EXPECT_EQ(jpeg.ints().size(), 4);
    EXPECT_EQ(jpeg.strings().size(), 4);
    EXPECT_EQ(jpeg.strings()[2], exifBytes());
    jpeg.setImage(VunImageJPEG, 3, 2, jfifBytes());
    EXPECT_STREQ(jpeg.imageFormatName(), "JPEG");

    // The type guessed from the first bytes must equal the type passed in; here PNG bytes come
    // with the JPEG type. EXPECT_DEATH runs the statement in a child process, so img is unchanged
    // for the next check.
    EXPECT_DEATH(
        img.setImage(VunImageJPEG, 1, 1, pngBytes()),
        failedCheck("imageType (VunDir::guessTypeByFirstBytes (bytes)) == type_", "setImage"));
    // The bytes would also fail the comparison with the guessed type, so the expected text shows
    // that the test for the unknown type comes first.
    EXPECT_DEATH(img.setImage(VunImageUnknown, 1, 1, pngBytes()),
                 failedCheck("ty!=VunImageUnknown", "setImage"));
}

TEST(VunImage, FieldsResetAndNullify) {
    VunImage img = photo();
    EXPECT_EQ(img.ints()[2], 64);
    EXPECT_EQ(img.reals()[1], 1.5);
    EXPECT_EQ(img.reals()[2], -2.25);
    // resetImage clears the type and the preview but keeps the vectors, while nullify below drops
    // the vectors themselves. Code that runs after a reset can therefore still find old sizes and
    // bytes.
    img.resetImage();
    EXPECT_TRUE(img.isNull());
    EXPECT_EQ(img.ints()[0], 640);  // sizes and encoded bytes stay
    EXPECT_EQ(img.ints()[2], 0);
    EXPECT_EQ(img.strings()[2], pngBytes());
    EXPECT_TRUE(img.strings()[3].isNull());
    img.nullify();
    EXPECT_TRUE(img.ints().isNull());
    EXPECT_TRUE(img.strings().isNull());

    VunImage partial;
    // On an empty image a setter grows only the vector it needs, and only as far as its last
    // index: the offset sits at reals 1 and 2, so the size becomes 3, not the 6 that setImage
    // gives. The type stays unknown.
    partial.setOffset(3, 4);
    EXPECT_EQ(partial.reals().size(), 3);
    EXPECT_EQ(partial.describe(), VunString(",,0x0"));
    VunImage widthOnly;
    widthOnly.setPreviewPng(1, 2, VunString());
    EXPECT_EQ(widthOnly.ints().size(), 4);
}

TEST(VunImage, HtmlInlineImage) {
    // A PNG image whose encoded bytes are empty.
    OBinStream o;
    BinSizeTag size;
    // The form is written by hand because setImage compares the type with one guessed from the
    // bytes, and here there are none. The four packed nulls stand for the bytes, reals, ints and
    // strings vectors, in that order.
    o.write4(1);
    size.write8BeginChunk(&o);
    o.write4(1);
    o.writePackedNull();
    o.writePackedNull();
    o.writePackedNull();
    o.writePackedNull();
    size.update8EndChunk(&o);
    VunImage bare;
    IBinStream bareIn(o.data());
    ASSERT_TRUE(bare.readBinary(&bareIn));
    EXPECT_EQ(bare.toHtmlInlineImage(), VunString("<img src=\"data:image/png;base64,\">"));

    VunImage jpeg;
    // Four bytes make one full base64 group and one byte left over: FF D8 FF becomes "/9j/" and E0
    // becomes "4A==".
    jpeg.setImage(VunImageJPEG, 1, 1, VunString("\xFF\xD8\xFF\xE0", 4));
    EXPECT_EQ(jpeg.toHtmlInlineImage(), VunString("<img src=\"data:image/jpeg;base64,/9j/4A==\">"));
    EXPECT_DEATH(
        VunImage().toHtmlInlineImage(),
        failedCheck("type() == VunImagePNG || type() == VunImageJPEG", "toHtmlInlineImage"));
}

// The base64 text has no line breaks, however long.
TEST(VunImage, Base64OfTheEncodedBytes) {
    // The inputs run through lengths that leave 1, 2 and 0 bytes in the last group, giving two,
    // one and no padding signs. The 24 bytes in front are a multiple of 3, so they always encode
    // to the same 32 characters and the tail encodes as if it stood alone.
    const struct {
        const char *in, *out;
    } vectors[] = {{"", ""},
                   {"f", "Zg=="},
                   {"fo", "Zm8="},
                   {"foo", "Zm9v"},
                   {"foob", "Zm9vYg=="},
                   {"fooba", "Zm9vYmE="},
                   {"foobar", "Zm9vYmFy"}};
    for (const auto& v : vectors) {
        SCOPED_TRACE(v.in);
        VunImage img;
        img.setImage(VunImagePNG, 1, 1, pngBytes() + VunString(v.in));
        const VunString html = img.toHtmlInlineImage();
        const std::string text(html.cs());
        const std::string pngPart = "iVBORw0KGgoAAAANSUhEUgAAAoAAAAHg";  // the 24 fixture bytes
        EXPECT_EQ(text, "<img src=\"data:image/png;base64," + pngPart + v.out + "\">");
    }
    // 324 bytes give 432 characters, far more than the 76 at which MIME base64 breaks its lines.
    VunImage big;
    big.setImage(VunImagePNG, 1, 1, pngBytes() + VunString(std::string(300, 'a').c_str()));
    EXPECT_EQ(std::string(big.toHtmlInlineImage().cs()).find('\n'), std::string::npos);
}

TEST(VunImage, BinaryRoundTrip) {
    const VunImage img = photo();
    const VunString form = written(img);
    unsigned long s = 0;
    IBinStream peek(form);
    int version = 0;
    ASSERT_TRUE(peek.read4(version) && peek.read8(s));
    EXPECT_EQ(version, 1);
    // The size counts what follows it: the form less 4 bytes of version and 8 of size.
    EXPECT_EQ(long(s), form.length() - 12);
    VunImage back;
    IBinStream in(form);
    ASSERT_TRUE(back.readBinary(&in));
    EXPECT_EQ(in.nofReadBytes(), form.length());
    EXPECT_EQ(back.type(), VunImagePNG);
    EXPECT_EQ(back.bytes().size(), 1);
    EXPECT_EQ(back.reals().size(), 6);
    EXPECT_EQ(back.ints().size(), 4);
    EXPECT_EQ(back.strings().size(), 4);
    EXPECT_TRUE(back == img);

    // An untyped image keeps its vectors as stored, null ones included.
    VunImage untyped;
    untyped.setOffset(1, 2);
    VunImage u;
    const VunString untypedForm = written(untyped);
    IBinStream uin(untypedForm);
    ASSERT_TRUE(u.readBinary(&uin));
    EXPECT_EQ(u.reals().size(), 3);
    EXPECT_TRUE(u.bytes().isNull());
    EXPECT_TRUE(u.ints().isNull());
}

TEST(VunImage, BinaryFormFailures) {
    const VunString form = written(photo());
    // The explicit length keeps the zero bytes of the form, and the std::string gives each case
    // below its own copy to damage.
    const std::string whole(form.cs(), size_t(form.length()));
    auto read = [](const std::string& bytes, VunImage& img, long* consumed = nullptr) {
        IBinStream in(bytes.data(), long(bytes.size()));
        const bool ok = img.readBinary(&in);
        if (consumed) *consumed = in.nofReadBytes();
        return ok;
    };
    // Puts s into bytes 4 to 11, lowest byte first, and leaves the rest of the form alone. For s =
    // 0x0102, b[4] becomes 2 and b[5] becomes 1. The tail goes behind the form and is counted only
    // if s says so.
    auto withSize = [&](unsigned long s, const std::string& tail = "") {
        std::string b = whole + tail;
        for (int k = 0; k < 8; ++k) b[size_t(4 + k)] = char((s >> (8 * k)) & 0xFF);
        return b;
    };
    {
        SCOPED_TRACE("version 2");
        std::string b = whole;
        b[0] = 2;
        VunImage img = photo();
        EXPECT_FALSE(read(b, img));
        EXPECT_TRUE(img.isNull());
        EXPECT_EQ(img.ints()[2], 0);  // reset before the version was read
    }
    {
        SCOPED_TRACE("type 4");
        std::string b = whole;
        // Offset 12 is the low byte of the type, right after the version and the size.
        b[12] = 4;
        VunImage img;
        EXPECT_FALSE(read(b, img));
    }
    {
        SCOPED_TRACE("S past the buffer");
        VunImage img;
        // The size claims one byte more than there is. The vectors themselves are whole and get
        // read before the failure shows, so a false result can leave a partly or wholly filled
        // image.
        EXPECT_FALSE(read(withSize(whole.size() - 12 + 1), img));
        EXPECT_EQ(img.type(), VunImagePNG);  // what was read stays
        EXPECT_EQ(img.ints()[0], 640);
    }
    {
        SCOPED_TRACE("S beyond the vectors, inside the buffer");
        VunImage img;
        long consumed = 0;
        // The size covers five extra bytes, so the reader skips "12345" after the vectors and
        // stops before "tail". A stream that holds further items thus stays in step.
        EXPECT_TRUE(read(withSize(whole.size() - 12 + 5, "12345tail"), img, &consumed));
        EXPECT_EQ(consumed, long(whole.size()) + 5);
        EXPECT_TRUE(img == photo());
    }
    {
        SCOPED_TRACE("S of 2^63");
        VunImage img;
        // 2^63 does not fit a signed 64-bit length and would turn negative if converted, so it has
        // to be refused as it stands.
        EXPECT_FALSE(read(withSize(1UL << 63), img));
    }
}

// Sound reading of damaged forms: every cut, seeded byte flips and the
// counts and lengths set to damaged values give false or a value, never a
// read past the input, a crash or an allocation beyond the input's size.
TEST(GraphicsBinaryMutations, Images) {
    const VunString form = written(photo());
    const Reader reader = [](IBinStream& in, long length) {
        VunImage img;
        if (!img.readBinary(&in)) return;
        for (int k = 0; k < img.strings().size(); ++k) EXPECT_LE(img.strings()[k].length(), length);
        // The extra 48 bytes are six doubles, the size a typed image's reals have after setImage,
        // so a vector filled up to that size passes even when the input is shorter.
        EXPECT_LE(img.reals().size() * 8L, length + 48);
    };
    replayMutations(form, reader);
    // Offsets: the version, S, the type, then the packed counts of the four
    // vectors (bytes_ 1 element, reals_ 6 doubles, ints_ 4 ints).
    const long bytesCount = 16, realsCount = bytesCount + 2, intsCount = realsCount + 1 + 48;
    // With the sizes above, the counts lie at 16, 18, 67 and 84. Any change to the vectors photo()
    // fills moves them. The last field, at 87, is the length of strings()[2] when the count and
    // the two slots before it take one byte each.
    const long stringsCount = intsCount + 1 + 16;
    replayCountValues(form,
                      {{CountField::Int32, 0},
                       {CountField::Int64, 4},
                       {CountField::Int32, 12},
                       {CountField::Packed, bytesCount},
                       {CountField::Packed, realsCount},
                       {CountField::Packed, intsCount},
                       {CountField::Packed, stringsCount},
                       {CountField::Packed, stringsCount + 3}},
                      reader);
}

TEST(GraphicsBinaryMutations, ColoursAndPens) {
    OBinStream colors;
    VunColor(0x80123456u).writeBinary_old(&colors);
    colors.write4(0x123456FCu);  // code 252: a block of 3 follows
    colors.write4(3);
    colors.writeBytes(3, "abc");
    colors.write4(0x123456FBu);
    const Reader colorReader = [](IBinStream& in, long) {
        VunColor c;
        // The loop ends only when a read returns false, at the end of the input or at damage. Each
        // successful read must therefore move the stream on, or the replay would hang.
        while (c.readBinary_old(&in)) {
        }
    };
    replayMutations(colors.data(), colorReader);
    // Offset 8 is the block length: 4 bytes of the first colour and 4 of the word with code 252
    // come before it.
    replayCountValues(colors.data(), {{CountField::Int32, 8}}, colorReader);

    OBinStream pens;
    VunPen(5).writeBinary(&pens);
    pens.write4(-7);  // an extended pen: a length and a block
    pens.write4(2);
    pens.writeBytes(2, "xy");
    VunPen(9).writeBinary(&pens);
    const Reader penReader = [](IBinStream& in, long) {
        VunPen p;
        while (p.readBinary(&in)) {
        }
    };
    replayMutations(pens.data(), penReader);
    // Here too the block length is at offset 8, after the first pen and the -7.
    replayCountValues(pens.data(), {{CountField::Int32, 8}}, penReader);
}
