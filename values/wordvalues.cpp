// Plural entries and reserved-word values.
#include "values/wordvalues.h"

#include "values/packetbytes.h"
#include "values/valuemakers.h"

PluralValue::PluralValue(const VunString& name, VunObjectValue* target)
    : VunObjectValue(name, VTUnknown), target(target) {}

bool PluralValue::isPlural() { return true; }
bool PluralValue::showInList() { return false; }

RWordValue::RWordValue(const VunString& name, int id, unsigned flags)
    : VunObjectValue(name, VTRword, flags), id(id) {}

Value* RWordValue::makeDeepCopy() { return new RWordValue(name, id, flags()); }

Value* RWordValue::eq(Value* x) {
    if (x == nullptr) return sharedLogical(false);
    return sharedLogical(x->type() == type() && static_cast<RWordValue*>(x)->id == id);
}

int RWordValue::get_packet_size() { return 8; }

void RWordValue::get_as_packet(char* out) {
    putPacket16(out, type());
    putPacket16(out + 2, subtype());
    putPacket32(out + 4, id);
}

int RWordValue::from_bin_packet(char* in, int left, int, int) {
    PacketReader r(in, left);
    r.take(4);
    int word = r.get32();
    if (r.ok()) id = word;
    return r.used();
}

bool RWordValue::showInList() { return false; }
