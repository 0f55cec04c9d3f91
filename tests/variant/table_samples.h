// A table file with a column of every kind and numeric type, and rows that
// leave different columns null: the shared sample of the table file tests
// and of their damaged-input replay.
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "base/ubinstream.h"
#include "base/vunstringvector.h"
#include "containers/uvector.h"
#include "variant/idb.h"
#include "variant/variant_samples.h"

// A table with the plain types 1 to 10, a plain text-typed column, a text
// column and variant columns of Real, String, Date, Map, Collection and
// IVector values, with table data in all four lists.
inline void addEveryColumnKind(TableEssence& t) {
    const RESS_FIELD_TYPE numeric[] = {RESS_UINT8, RESS_UINT16, RESS_UINT32, RESS_UINT64,
                                       RESS_INT8,  RESS_INT16,  RESS_INT32,  RESS_INT64,
                                       RESS_FLOAT, RESS_DOUBLE};
    for (RESS_FIELD_TYPE type : numeric)
        t.addColumn(new ColumnPack(type), RawEssence::fieldTypeAsString(type));
    t.addColumn(new ColumnPack(RESS_VARSTR4), "raw");
    auto* text = new ColumnPack_String();
    text->headerTextA_ = "first";
    text->tag_ = 77;
    t.addColumn(text, "text");
    const struct {
        VunVariantType type;
        uint16_t version;
    } variants[] = {{vvReal, 2}, {vvString, 1},  {vvDate, 1},
                    {vvMap, 1},  {vvVVector, 1}, {vvIVector, 1}};
    for (const auto& v : variants)
        t.addColumn(new ColumnPack_Object(v.type, v.version),
                    VunString(VunVariant::typeName(v.type)));
    t.extraBits_ = VunBitSet::mask("1011");
    t.extraInts_ = GVector<int>::make(1, -2);
    t.extraReals_ = GVector<double>::make(0.5, 1e300);
    t.extraTexts_ = GVector<VunString>::make("a", VunString(), "");
}

// Sets row `r` (0, 1 or 2) of a table made by addEveryColumnKind.
inline void setSampleRow(TableEssence& t, int r) {
    t.clearRowData();
    for (int i = 0; i < 10; ++i) {
        if ((i + r) % 3 == 2) continue;  // a different third of them null in each row
        ColumnPack* c = t.column(i);
        // Values every type of its class holds exactly.
        if (c->memType_ == ColumnPack::MemReal)
            c->setReal(r == 0 ? 0.5 : -1024.0 * r);
        else if (c->memType_ == ColumnPack::MemSigned)
            c->setInt(-(10 * r + i));
        else
            c->setInt(100 + 10 * r + i);
    }
    // The plain text-typed column stays null: it cannot write a value.
    if (r != 2) static_cast<ColumnPack_String*>(t.column(11))->setText(r == 0 ? "abc" : "");
    VunVariantMap map;
    map.insert("k", VunVariant(long(r)));
    VunVariantVector items;
    items.append(VunVariant(1.5));
    items.append(VunVariant("x"));
    const VunVariant values[] = {VunVariant(2.5 * r),      VunVariant(r == 1 ? "" : "text"),
                                 VunVariant(sampleDate()), VunVariant(map),
                                 VunVariant(items),        VunVariant(NumVector<int>(3, r))};
    for (int k = 0; k < 6; ++k) {
        if (r == 2 && k % 2 == 1) continue;
        EXPECT_TRUE(static_cast<ColumnPack_Object*>(t.column(12 + k))->setValue(values[k]));
    }
}

// The whole sample file: header and three rows.
inline VunString sampleTableFile() {
    TableEssence t;
    addEveryColumnKind(t);
    OBinStream o;
    EXPECT_TRUE(t.writeHeader(&o));
    for (int r = 0; r < 3; ++r) {
        setSampleRow(t, r);
        EXPECT_TRUE(t.writeRow(&o));
    }
    return o.data();
}
