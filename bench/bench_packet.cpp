// Speed of the value packet, each way: a collection of 10 000 integers
// written with packet_from_value and read back with value_from_packet, and
// the reading of a 50-field class instance (instances have no writer of
// their own). Bytes processed are the packet's size.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "arrays/collectionvalues.h"
#include "base/hooks.h"
#include "values/classinstancevalues.h"
#include "values/classtable.h"
#include "values/classvalues.h"
#include "values/intvalues.h"
#include "values/packetbytes.h"
#include "values/userclassvalues.h"
#include "values/valuemakers.h"
#include "values/valuepacket.h"

namespace {

ClassValue* classTable[kClassTableSize] = {};

// The class table of the built-in types the packets name, reached through
// the hooks as the shell would install it.
void installClasses() {
    static bool done = false;
    if (done) return;
    done = true;
    InitLogicalValues();
    VunHooks& hooks = vunHooks();
    installClassHooks(hooks);
    hooks.classTable = [](void*) { return reinterpret_cast<void**>(classTable); };
    hooks.shellClassTable = [] { return reinterpret_cast<void**>(classTable); };
    new ClassValue("integer", "int", VTInteger, classTable);
    new ClassValue("collection", "c", VTCollection, classTable);
}

Value* integerCollection(int n) {
    auto* c = new CollectionValue(0, nullptr);
    for (int i = 0; i < n; ++i) {
        ValueRef item(new IntValue(i));
        c->Insert(item.get(), "", -1, false);
    }
    return c;
}

void collectionWrite(benchmark::State& state) {
    installClasses();
    ValueRef collection(integerCollection(10000));
    int size = 0;
    for (auto _ : state) {
        char* out = nullptr;
        size = packet_from_value(out, collection.get());
        benchmark::DoNotOptimize(out);
        std::free(out);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}

void collectionRead(benchmark::State& state) {
    installClasses();
    ValueRef collection(integerCollection(10000));
    char* bytes = nullptr;
    int size = packet_from_value(bytes, collection.get());
    for (auto _ : state) {
        int used = 0;
        ValueRef read(value_from_packet(bytes, size, used, nullptr, kPacketMagic, kPacketVersion));
        if (used != size) state.SkipWithError("packet not read whole");
    }
    std::free(bytes);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}

// The frame of an instance of `cls` with its 50 fields f0..f49 as integers.
std::vector<char> instanceFrame(const UserClassValue* cls, int fields) {
    std::vector<char> frame(8);
    putPacket16(frame.data(), cls->typeCode);
    putPacket16(frame.data() + 2, 0);
    putPacket32(frame.data() + 4, fields);
    for (int i = 0; i < fields; ++i) {
        const std::string name = "f" + std::to_string(i);
        frame.insert(frame.end(), name.begin(), name.end());
        frame.push_back(0);
        char packet[9] = {0};
        putPacket16(packet + 1, VTInteger);
        putPacket32(packet + 5, i);
        frame.insert(frame.end(), packet, packet + sizeof packet);
    }
    return frame;
}

void instanceRead(benchmark::State& state) {
    installClasses();
    constexpr int kFields = 50;
    static UserClassValue* cls = nullptr;
    if (cls == nullptr) {
        cls = UserClassValue::create("Wide", nullptr, classTable);
        for (int i = 0; i < kFields; ++i)
            cls->addField(new IntValue(0), ("f" + std::to_string(i)).c_str(), 0, false);
    }
    std::vector<char> frame = instanceFrame(cls, kFields);
    const int size = static_cast<int>(frame.size());
    for (auto _ : state) {
        ValueRef instance(new ClassInstanceValue(cls, kOrdinaryFlags));
        if (instance.get()->from_bin_packet(frame.data(), size, kPacketMagic, kPacketVersion) !=
            size)
            state.SkipWithError("instance not read whole");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}
// One benchmark name for the packet's way each direction and shape.
void BM_PacketRoundTrip(benchmark::State& state, void (*run)(benchmark::State&)) { run(state); }

}  // namespace

BENCHMARK_CAPTURE(BM_PacketRoundTrip, collection10000_write, collectionWrite);
BENCHMARK_CAPTURE(BM_PacketRoundTrip, collection10000_read, collectionRead);
BENCHMARK_CAPTURE(BM_PacketRoundTrip, instance50_read, instanceRead);
