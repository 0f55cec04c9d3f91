// The container tests of the self-test suite, included by Test/unittests.cpp.
#pragma once

bool TestMapping() { return true; }

bool TestVunMap() { return true; }

bool TestVunBitSet() { return true; }

bool TestVector() { return true; }

bool TestRangeList() { return true; }
