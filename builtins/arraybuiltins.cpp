// Constructors, text pictures and element methods of the typed arrays, and
// the constructors and text picture of the matrix.
#include "builtins/arraybuiltins.h"

#include <vector>

#include "arrays/arrayhelpers.h"
#include "arrays/basearrayvalues.h"
#include "arrays/collectionvalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/larrayvalues.h"
#include "arrays/matrixvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "arrays/tablevalues.h"
#include "base/hooks.h"
#include "base/vunmessages.h"
#include "values/callframe.h"
#include "values/classvalues.h"
#include "values/foldervalue.h"
#include "values/logvalues.h"
#include "values/realvalues.h"
#include "values/stringvalues.h"
#include "values/valuecontext.h"

namespace {

// The current text of the system variable "translateString".
VunString systemTranslateString(Interpreter* I) {
    // A missing root folder, variable or value travels down as null to the type test below, so
    // each of these cases, and a value that is not a string, gives the empty text instead of an
    // error.
    FolderValue* root = rootFolder();
    VunObjectValue* variable = root != nullptr ? root->getObj("translateString") : nullptr;
    Value* text = variable != nullptr ? variable->getValue(I) : nullptr;
    if (text == nullptr || text->type() != VTString) return "";
    return static_cast<StringValue*>(text)->text();
}

// The array on which a method of "basearray" runs; null when there is none.
BaseArrayValue* methodArray(Interpreter* I) {
    // The hook may not be installed, and it may answer no object; both end as null, which the
    // callers must test before they use the array.
    const VunHooks& hooks = vunHooks();
    auto* object =
        hooks.methodObject != nullptr ? static_cast<Value*>(hooks.methodObject(I)) : nullptr;
    if (object != nullptr) object = object->getValue(I);
    // The isArray test is what allows the downcast; an object of another kind counts as no array
    // at all.
    return object != nullptr && object->isArray() ? static_cast<BaseArrayValue*>(object) : nullptr;
}

// The no-argument and conversion forms shared by the array constructors.
template <class Array>
Value* emptyOrConverted(int n, Value** arguments, Interpreter* I,
                        Value* (Value::*convert)(Interpreter*)) {
    // An empty array needs a fill value for its constructor although nothing is filled, hence the
    // default-built element.
    if (n == 0) return new Array(0, typename Array::Element());
    Value* source = nullptr;
    if (n != 1 || !gefuar(0, arguments, n, I, "_", &source)) return wrarer("");
    // The conversion is the member function the caller passed, so "iarray" and "rarray" share this
    // body and differ only in the array type and that pointer. Its result, null included, goes
    // back unchanged.
    return (source->*convert)(I);
}

// The text picture form of "string" for an integer or real array.
template <class Array>
Value* picture(int n, Value** arguments, Interpreter* I, const char* codes) {
    Value* array = nullptr;
    VunString translate;
    bool given = false;
    if (gefuar(0, arguments, n, I, codes, &array, &translate)) {
        // A separate flag records whether a translation was passed, because an empty text is a
        // legal one and must not be replaced by the system variable. An argument of unknown type
        // counts as not passed.
        given = n > 1 && arguments[1]->type() != VTUnknown;
    } else {
        return wrarer("");
    }
    if (!given) translate = systemTranslateString(I);
    // The cast relies on the first letter of `codes` having admitted only this array type, so the
    // template argument and the codes of a caller must be changed together.
    return static_cast<Array*>(array)->convertToString(translate);
}

}  // namespace

Value* fIarray_(int n, Value** arguments, Interpreter* I) {
    return emptyOrConverted<IarrayValue>(n, arguments, I, &Value::asIarrayValue);
}

Value* fIarray_ii(int n, Value** arguments, Interpreter* I) {
    int count = 0;
    int value = 0;
    // The code "u" is the one guard against a count below 0, since the constructor gets the number
    // as it stands. The presets above serve when an argument is absent.
    if (!gefuar(0, arguments, n, I, "ui", &count, &value)) return wrarer("");
    return new IarrayValue(count, value);
}

Value* fRarray_(int n, Value** arguments, Interpreter* I) {
    return emptyOrConverted<RarrayValue>(n, arguments, I, &Value::asRarrayValue);
}

Value* fRarray_ir(int n, Value** arguments, Interpreter* I) {
    int count = 0;
    double value = 0.0;
    if (!gefuar(0, arguments, n, I, "ur", &count, &value)) return wrarer("");
    return new RarrayValue(count, value);
}

Value* fRarray_irr(int n, Value** arguments, Interpreter* I) {
    int count = 0;
    double from = 0.0;
    double to = 0.0;
    if (!gefuar(0, arguments, n, I, "urr", &count, &from, &to)) return wrarer("");
    return new RarrayValue(count, from, to, kOrdinaryFlags);
}

// The second bound is a limit and not a promised element: from 0 to 1 with step 0.25 gives 0,
// 0.25, 0.5, 0.75 and 1, while step 0.4 gives 0, 0.4 and 0.8. Equal bounds give one element.
Value* fRarray_rrr(int n, Value** arguments, Interpreter* I) {
    double from = 0.0;
    double to = 0.0;
    double step = 0.0;
    if (!gefuar(0, arguments, n, I, "rrr", &from, &to, &step)) return wrarer("");
    // A step not above 0 would never reach the second bound.
    if (from > to || !(step > 0.0)) return wrarer("");
    std::vector<double> values;
    for (double v = from; v <= to; v += step) {
        values.push_back(v);
        // The test stands after the push, so the current value is kept before the loop ends. From
        // 1e16 with step 1 the sum rounds back to 1e16; without the break the loop would push that
        // value forever.
        if (v + step == v) break;  // a step lost in the rounding of `v`
    }
    return new RarrayValue(values.data(), static_cast<int>(values.size()));
}

Value* fSarray_(int n, Value** arguments, Interpreter* I) {
    if (n == 0) return new SarrayValue(0, "");
    Value* source = nullptr;
    if (n != 1 || !gefuar(0, arguments, n, I, "_", &source)) return wrarer("");
    return source->asSarrayValue(I);
}

Value* fSarray_is(int n, Value** arguments, Interpreter* I) {
    int count = 0;
    VunString text("");
    if (!gefuar(0, arguments, n, I, "us", &count, &text)) return wrarer("");
    return new SarrayValue(count, text.cs());
}

Value* fString_I(int n, Value** arguments, Interpreter* I) {
    return picture<IarrayValue>(n, arguments, I, "Is");
}

Value* fString_R(int n, Value** arguments, Interpreter* I) {
    return picture<RarrayValue>(n, arguments, I, "Rs");
}

Value* fString_M(int n, Value** arguments, Interpreter* I) {
    return picture<MatrixValue>(n, arguments, I, "Ms");
}

// The argument is tried as text first and as a general value second. A failed match with "s" is
// therefore no error yet, and only the second reading reports wrong arguments.
Value* fMatrix_(int n, Value** arguments, Interpreter* I) {
    if (n == 0) return new MatrixValue(0, 0);
    VunString text;
    if (n == 1 && gefuar(0, arguments, n, I, "s", &text)) {
        // The text reader of matrix files reads the rows of the text.
        ValueRef read(new MatrixValue(0, 0));
        // The matrix is held by a ValueRef, so a text that can not be read releases it on this
        // return; handOver passes it out on success.
        if (!read->fromString(text, nullptr)) return wrarer("");
        return handOver(read);
    }
    Value* source = nullptr;
    if (n != 1 || !gefuar(0, arguments, n, I, "_", &source)) return wrarer("");
    // A matrix gives a copy of its own, as the other constructors do.
    if (source->type() == VTMatrix) return source->makeCopy();
    return source->asMatrixValue(I);
}

Value* fMatrix_i(int n, Value** arguments, Interpreter* I) {
    int size = 0;
    if (!gefuar(0, arguments, n, I, "u", &size)) return wrarer("");
    // The flags argument selects the identity constructor. Two plain integers, as in fMatrix_,
    // would be taken as rows and columns.
    return new MatrixValue(size, kOrdinaryFlags);
}

Value* fMatrix_RR(int n, Value** arguments, Interpreter* I) {
    Value* a = nullptr;
    Value* b = nullptr;
    if (!gefuar(0, arguments, n, I, "RR", &a, &b)) return wrarer("");
    // Both casts rest on the codes "RR". For a = {1, 2} and b = {3, 4, 5} the result has 2 rows
    // and 3 columns: 3 4 5 and 6 8 10.
    return new MatrixValue(static_cast<RarrayValue*>(a), static_cast<RarrayValue*>(b));
}

Value* fMatrix_iir(int n, Value** arguments, Interpreter* I) {
    int rows = 0;
    int cols = 0;
    double value = 0.0;
    if (!gefuar(0, arguments, n, I, "uur", &rows, &cols, &value)) return wrarer("");
    return new MatrixValue(rows, cols, value);
}

Value* fArrayEach(int n, Value** arguments, Interpreter* I) {
    BaseArrayValue* array = methodArray(I);
    Value* fn = nullptr;
    // The array is tested first, so a call without an array object is refused before its arguments
    // are read. The three methods below keep the same order.
    if (array == nullptr || !gefuar(0, arguments, n, I, "f", &fn)) return wrarer("");
    // The answer of Each serves only as a sign of success and does not reach the script, whereas
    // Collect and Filter hand their results on.
    return array->Each(fn, I) != nullptr ? untypedEmpty(I) : nullptr;
}

Value* fArrayCollect(int n, Value** arguments, Interpreter* I) {
    BaseArrayValue* array = methodArray(I);
    Value* fn = nullptr;
    if (array == nullptr || !gefuar(0, arguments, n, I, "f", &fn)) return wrarer("");
    return array->Collect(fn, I);
}

Value* fArrayFilter(int n, Value** arguments, Interpreter* I) {
    BaseArrayValue* array = methodArray(I);
    Value* fn = nullptr;
    if (array == nullptr || !gefuar(0, arguments, n, I, "f", &fn)) return wrarer("");
    return array->Filter(fn, I);
}

Value* fArrayInsert(int n, Value** arguments, Interpreter* I) {
    BaseArrayValue* array = methodArray(I);
    Value* item = nullptr;
    int pos = 0;
    if (array == nullptr || !gefuar(0, arguments, n, I, "_i", &item, &pos)) return wrarer("");
    // The size is taken before the insertion because it is needed twice: for the table message and
    // to see afterwards whether the array grew.
    const int before = array->size(0, -1);
    // A column grows only with its table, whose rows pair their cells.
    if (Value* table = array->OfTable(); table != nullptr && table->type() == VTTable) {
        // Nothing has been changed at this point. The message gives the size the column would have
        // had against the rows of the table: for 5 rows, "6 vs 5".
        vun_wrer("column size mismatch %d vs %d\n", before + 1,
                 static_cast<TableValue*>(table)->numRows());
        return nullptr;
    }
    // Script positions count from 1 and those of Insert from 0, so position 3 becomes 2. The
    // default 0 becomes -1, which appends.
    array->Insert(item, "", pos - 1, false);
    // An unchanged size means that the item was not taken in, and the script gets null instead of
    // the empty value.
    if (array->size(0, -1) == before) return nullptr;
    return untypedEmpty(I);
}

Value* fCloseConsole(int, Value**, Interpreter* I) { return untypedEmpty(I); }

// ---- array ----------------------------------------------------------------------------------

Value* fArray_(int, Value**, Interpreter*) { return new ArrayValue(VTNull); }

Value* fArray_v(int n, Value** arguments, Interpreter* I) {
    Value* source = nullptr;
    if (!gefuar(0, arguments, n, I, "_", &source)) return wrarer("");
    return source->asArrayValue(I, VTUnknown);
}

Value* fArray_vi(int n, Value** arguments, Interpreter* I) {
    Value* value = nullptr;
    int count = 0;
    if (!gefuar(0, arguments, n, I, "_u", &value, &count)) return wrarer("");
    // These four kinds have compact arrays of their own, which store plain values. Every other
    // type leaves the switch for the general array below.
    switch (value->type()) {
    case VTInteger: return new IarrayValue(count, static_cast<int>(integerOperand(value)));
    case VTLogical: return new LarrayValue(count, static_cast<LogicalValue*>(value));
    case VTReal: return new RarrayValue(count, static_cast<RealValue*>(value)->value());
    case VTString: return new SarrayValue(count, static_cast<StringValue*>(value)->text().cs());
    default: break;
    }
    // The element type comes from the value and not from the copies, so a count of 0 still gives
    // an array with a known type.
    auto* copies = new ArrayValue(value->type());
    copies->appendCopies(value, count);
    return copies;
}

Value* fArray_ci(int n, Value** arguments, Interpreter* I) {
    Value* cls = nullptr;
    int count = 0;
    if (!gefuar(0, arguments, n, I, "xu", &cls, &count)) return wrarer("");
    auto* classObject = static_cast<ClassValue*>(cls);
    // The instance is made even for a count of 0, because the type of the result is read from it.
    // A class that can not be instantiated therefore fails for any count.
    ValueRef instance(classObject->makeInstance(I, 0, 0));
    if (!instance) {
        vun_wrer("can not create instance of '%s'\n", classObject->name.cs());
        return nullptr;
    }
    auto* result = new ArrayValue(instance->type());
    // The instance itself is the first element and the rest are copies: a count of 3 means one
    // Insert and two copies. The guard keeps a count of 0 from asking for -1 copies.
    if (count > 0) {
        result->Insert(instance.get(), "", -1, false);
        result->appendCopies(instance.get(), count - 1);
    }
    return result;
}

Value* fArray_c_(int n, Value** arguments, Interpreter* I) {
    Value* cls = nullptr;
    Value* source = nullptr;
    if (!gefuar(0, arguments, n, I, "xN", &cls, &source)) return wrarer("");
    auto* classObject = static_cast<ClassValue*>(cls);
    // The constructor is looked up once, before the loop, so a class without one is refused even
    // when there are no elements to convert.
    Value* constructor = classObject->getConstructor();
    if (constructor == nullptr) {
        vun_wrer("can not find any suitable constructor");
        return nullptr;
    }
    // The type comes from the class and not from the first result, so an empty source still gives
    // an array of that type. The ValueRef releases a partly filled array on the error returns
    // below.
    ValueRef result(new ArrayValue(static_cast<VType>(classObject->typeCode)));
    const int count = source->size(0, -1);
    // Elements are read from 1 up to and including `count`, and the same number appears in the
    // error messages.
    for (int k = 1; k <= count; ++k) {
        ValueRef element = ValueRef::adopt(source->at(k, I));
        Value* args[] = {element.get()};
        // The constructor is not run for an element that could not be read; that case and a failed
        // constructor share one message. A single failure gives up the whole array, so the script
        // never sees part of it.
        ValueRef made = element ? ValueRef::adopt(constructor->run(1, args, I)) : ValueRef();
        if (!made) {
            vun_wrer("can not convert element number '%d'", k);
            return nullptr;
        }
        if (result->appendAssign(made.get(), false, I) == nullptr) {
            vun_wrer("can not add element number '%d'", k);
            return nullptr;
        }
    }
    return handOver(result);
}
