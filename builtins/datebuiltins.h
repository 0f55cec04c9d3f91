// The built-ins of dates: the constructor of "date", the date forms of the
// "string" constructor, and the change function of the date class's
// options, which keeps the shell's current date format.
#pragma once

class Interpreter;
class Value;

// date(): the current local date and time; date(x): an array's elements
// each as a date (an array of element type date), any other value its
// asDateValue (a text read with the current date format); more arguments
// are wrong arguments.
Value* fDate(int n, Value** arguments, Interpreter* I);
// string(d, s_format): the date written by the format text;
// string(d, w_format): "%Y-%MM-%DD %HH:%UU:%SS" for the word "standard",
// "%Y-%MM-%DD" for any other word. A new string.
Value* fString_ds(int n, Value** arguments, Interpreter* I);
// The option-change function of the date class: (options, new value,
// option name). A change of "format" to a string parses it into the
// shell's current date format; to anything else it is refused with
// "date.format should be of type string\n". The shared logical true lets a
// change happen, false refuses it.
Value* fDateClassItemChange(int n, Value** arguments, Interpreter* I);
// The item-change function of the date class's options collection: the
// same judgement as fDateClassItemChange.
Value* fDateOptionsItemChange(int n, Value** arguments, Interpreter* I);
