// Transparent decompression of input files. A file that starts with the
// signature of a known compressed format (gzip, the first entry of a PKZIP
// archive, pack, compress, LZH, bzip2) is decompressed into a temporary
// copy before its reader reads a byte; the reader then reads the copy.
// Deflate goes through zlib and bzip2 through libbz2, both opened when a
// file first needs them (a library that cannot be opened fails that file
// with the loader's reason after its name); pack, LZW and LZH
// are decoded here (vununzip.cpp: recognition, headers, deflate, stored,
// bzip2; unpack.cpp, unlzw.cpp, unlzh.cpp: the other decoders).
#pragma once

#include "base/vunstring.h"

// The method codes `getMethod` answers.
enum UnzipMethod : int {
    UnzipNone = -1,  // not compressed
    UnzipStored = 0,
    UnzipLzw = 1,
    UnzipPack = 2,
    UnzipLzh = 3,
    UnzipDeflate = 8,
    UnzipBzip2 = 1001,
};

// The descriptor to read `path` from; a descriptor below 1 is returned
// unexamined. A compressed file is decompressed into a new file
// "vun_tmp_files_XXXXXX" in the temporary folder (TMPDIR, else /tmp;
// created exclusively, mode 0600, close-on-exec) that is unlinked as soon
// as it is made, so that nothing is left behind however the process ends;
// `fd` is then closed and the copy's descriptor returned at its start. When
// decompression fails (its message written), a zip header is damaged ("not
// a valid zip file"), the file is refused (an encrypted or multi-part gzip
// file, reserved gzip flags, a gzip method other than deflate, an encrypted
// PKZIP entry or one neither deflated nor stored: its message written) or
// the copy cannot be made, `fd` and the copy are closed and -1 returned.
// Any other file comes back as `fd`, positioned at its start. Messages go
// through the running interpreter's
// error writer; `shell.warn` turns on the verbose notes, `shell.bug` the
// compression ratio. Not re-entrant: the decompressor state is global.
int checkUnzip(const char* path, int fd);

// The cap of a decompressed copy and of a download, when
// misc.max_unpacked_mb is not a positive whole number: 4 GiB.
inline constexpr long kDefaultMaxUnpackedMb = 4096;
// The most bytes that decompressing a file (or a download) may give:
// misc.max_unpacked_mb MiB. Past it the decoder fails with "NAME:
// decompressed data larger than N MiB (misc.max_unpacked_mb)".
long maxUnpackedBytes();

// Resets the decompressor state and takes the settings from the shell
// switches and misc.max_unpacked_mb.
void initGzip();
// Reads the signature and header of the file on `fd` (after `initGzip`),
// selects the decoder and answers its method; -1 when the file is not
// compressed, below -1 when it is refused or its header is damaged (after
// the message).
int getMethod(int fd);
// Runs the decoder `getMethod` selected from `inFd` to `outFd`; true on
// success, false after the failure's message.
[[nodiscard]] bool readOrGunzip(const char* path, int inFd, int outFd);

// The decompressed content of the `length` bytes at `bytes` (named `name`
// in messages) into `out`; -1 when they are not compressed (or refused),
// 0 after a failure's message (a damaged or refused header included), 1 on
// success. The entry point of the
// fuzz target and the replay tests; it shares every decoder with checkUnzip.
int unzipBytes(const char* bytes, long length, const char* name, VunString& out);
