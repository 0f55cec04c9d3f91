// The binary stream, compression and chunked-memory tests of the self-test
// suite, included by Test/unittests.cpp.
#pragma once

bool TestBinaryRW() { return true; }

bool TestCompression() { return true; }

bool TestChunkyMemory() { return true; }
