// The texts of the matrix value: its display forms, its text writer and its
// character picture.
#include <climits>

#include "arrays/arraytexts.h"
#include "arrays/matrixvalues.h"
#include "base/hooks.h"
#include "base/validformat.h"
#include "base/vunmessages.h"
#include "containers/vunmatrix.h"
#include "values/classformats.h"
#include "values/valuemakers.h"

namespace {

constexpr const char* kDefaultElementFormat = "%f";
// The text writer hands its buffer on when less than this much is free.
constexpr int kWriteBufferBytes = 10240;
constexpr int kWriteBufferReserve = 256;

bool isEmptyText(const char* text) { return text == nullptr || *text == '\0'; }

bool pagerQuit() {
    const VunHooks& hooks = vunHooks();
    return hooks.pagerQuit != nullptr && hooks.pagerQuit();
}

// The element format of `show`: the one given, else the matrix class's
// display format, else the real class's; formatNumber falls back to "%f"
// for one that is still missing or does not fit a real.
const char* showFormat(const char* format) {
    if (!isEmptyText(format)) return format;
    const char* own = _getClassFormat(VTMatrix, nullptr);
    if (!isEmptyText(own)) return own;
    return _getClassFormat(VTReal, nullptr);
}

// Row `r` of `m`: each element by `format`, separated by `separator`.
VunString rowText(const FloatMatrix& m, int r, const char* format, const char* separator) {
    VunString text = VunString::reserved(m.sizeCol * 10);
    for (int j = 0; j < m.sizeCol; ++j) {
        if (j > 0) text += separator;
        text += formatNumber(m.data[r][j], format, VTReal, kDefaultElementFormat);
    }
    return text;
}

// The rows on the session output, separated by "\n" (none after the last);
// stops when the user quits the pager.
void showRows(const FloatMatrix& m, const char* format, const char* separator) {
    for (int i = 0; i < m.sizeRow; ++i) {
        VunString line = rowText(m, i, format, separator);
        if (i + 1 < m.sizeRow) line += "\n";
        vunOutWrite(line.cs(), static_cast<size_t>(line.length()));
        if (pagerQuit()) break;
    }
}

}  // namespace

VunString MatrixValue::asShortString(char*) {
    return VunString::printf("matrix(%d,%d)", matrix->sizeRow, matrix->sizeCol);
}

VunString MatrixValue::asString(const char* format, const char* separator) {
    const char* between = isEmptyText(separator) ? "," : separator;
    VunString text;
    for (int j = 0; j < matrix->sizeCol; ++j) {
        if (j > 0) text += "///";
        text += "{";
        for (int i = 0; i < matrix->sizeRow; ++i) {
            if (i > 0) text += between;
            text += formatNumber(matrix->data[i][j], format, VTReal, kDefaultElementFormat);
        }
        text += "}";
    }
    return text;
}

void MatrixValue::print() { showRows(*matrix, kDefaultElementFormat, " "); }

void MatrixValue::show(const char* name, const char* format, const char* separator, bool header) {
    if (header) {
        VunString head = getTypePrefix();
        head += " ";
        head += name != nullptr ? name : "";
        head += "\n";
        vunOutWrite(head.cs(), static_cast<size_t>(head.length()));
    }
    showRows(*matrix, showFormat(format), isEmptyText(separator) ? " " : separator);
}

bool MatrixValue::write(VunOut& out, const char* name, const char* format, const char* separator,
                        bool header, RWStyle) {
    const char* delimiter = isEmptyText(separator) ? " " : separator;
    // Without a format of its own an element is written as the real
    // class says: the user's format, else every digit when going to a file.
    const bool own = !isEmptyText(format) && validFormat(format, VTReal, nullptr);
    const RealWriting how = own ? RealWriting{format, false} : realWriting();
    const long perElement = 10L * matrix->sizeRow * matrix->sizeCol;
    const int capacity = perElement > kWriteBufferBytes && perElement < INT_MAX / 2
                             ? static_cast<int>(perElement)
                             : kWriteBufferBytes;
    VunString buffer = VunString::reserved(capacity);
    auto handOn = [&] {
        writePiece(out, buffer);
        buffer = VunString::reserved(capacity);
    };
    if (header) {
        buffer += getTypePrefix();
        buffer += " ";
        buffer += name != nullptr ? name : "";
        buffer += "\n";
    }
    for (int i = 0; i < matrix->sizeRow; ++i) {
        for (int j = 0; j < matrix->sizeCol; ++j) {
            buffer += realText(matrix->data[i][j], how, kDefaultElementFormat);
            buffer += delimiter;
            if (capacity - buffer.length() < kWriteBufferReserve) handOn();
        }
        buffer += "\n";
        if (pagerQuit()) break;
    }
    handOn();
    return true;
}

Value* MatrixValue::convertToString(const VunString& translate) {
    if (translate.length() == 0) {
        vun_wrer("empty s_translateString\n");
        return nullptr;
    }
    const FloatMatrix& m = *matrix;
    if (m.sizeRow == 0 || m.sizeCol == 0) return makeStringValue("");
    const long bytes = static_cast<long>(m.sizeRow) * (m.sizeCol + 1L);
    if (bytes > INT_MAX) {
        vun_wrer("not enougth memory\n");
        return nullptr;
    }
    PictureScale scale(translate.length());
    for (int i = 0; i < m.sizeRow; ++i)
        for (int j = 0; j < m.sizeCol; ++j) scale.include(m.data[i][j]);
    scale.fix();
    VunString picture = VunString::reserved(static_cast<int>(bytes));
    for (int i = 0; i < m.sizeRow; ++i) {
        if (i > 0) picture.append('\n');
        for (int j = 0; j < m.sizeCol; ++j)
            picture.append(translate.cs()[scale.position(m.data[i][j])]);
    }
    return makeStringValue(picture);
}
