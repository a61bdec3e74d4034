// The loader's plan: how the values of each field go into the open table,
// settled once when the table is open and read for every line.
#ifndef TABLOAD_LOAD_H
#define TABLOAD_LOAD_H

#include <cstdint>

namespace tabload {

// The form a value is put in, by the type letter of the field it reaches.
enum class Put : uint8_t { Text, Date, Number, Logical };

// Where the puts of one field go.  A put by name finds its field again for
// every value; the number that name finds is looked up once instead and the
// puts go by it, reaching the very field the name would: the first of that
// name, should the table repeat one.  The value then takes the form of the
// field it reaches, so that a repeated name whose fields differ in type
// never hands a field a value of another form (a character read as a
// double, a double read as a text).  A name that finds no field keeps its
// puts by name, which fail as they always did.
struct FieldPuts {
    const char *name;  // the field's own name, for puts by name
    int16_t number;    // the field the puts reach; -1: by name
    Put put;           // the form of the field they reach
    bool stops;        // the field is a memo field: a line that reaches it ends the load
};

}  // namespace tabload

#endif
