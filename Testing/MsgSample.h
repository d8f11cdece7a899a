// A sample protocol over every field type, for the message layer's tests, benchmarks and fuzz
// target. The client's send rows and receive rows are given here; the loopback peer mirrors them.
#pragma once

#include "Net/Msg/Msg.h"

namespace Testing {

// Describes each sample message as a constant row: the first element is the message id, the rest
// are its fields in order. The helpers pack a field's type and size into one element, the rows are
// gathered into a send table and a receive table, and MsgSampleDef looks an id up in both. Client
// ids are 1 to 5 and server ids 24 to 30, so an id alone settles the direction. The rows are
// constants with static storage, so pointers to them stay valid throughout the program.
constexpr MsgField MSG_SAMPLE_DWORD = MSG_FIELD_MAKE(MSG_FIELD_DWORD, 0, 0);
constexpr MsgField MsgSampleInt(uint32_t bytes) {
    return MSG_FIELD_MAKE(MSG_FIELD_INT, 0, bytes);
}
constexpr MsgField MsgSampleBlob(uint32_t bytes) {
    return MSG_FIELD_MAKE(MSG_FIELD_BLOB, 0, bytes);
}
constexpr MsgField MsgSampleString(uint32_t chars) {
    return MSG_FIELD_MAKE(MSG_FIELD_STRING, 1, chars);
}
// The element size is given as a power of two: log2Bytes 2 means 4-byte elements, so
// MsgSampleVarCount(8, 2) describes 8 elements or 32 bytes.
constexpr MsgField MsgSampleVarCount(uint32_t count, uint32_t log2Bytes) {
    return MSG_FIELD_MAKE(MSG_FIELD_VARCOUNT, log2Bytes, count);
}
constexpr MsgField MSG_SAMPLE_VARBLOB = MSG_FIELD_MAKE(MSG_FIELD_VARBLOB, 0, 0);
// The entry holds the item count but no field count; the fields of one item follow it in the row.
constexpr MsgField MsgSampleStruct(uint32_t items) {
    return MSG_FIELD_MAKE(MSG_FIELD_STRUCT, 0, items);
}

// Client to server.
inline constexpr MsgField MSG_SAMPLE_HEARTBEAT[] = {1, MSG_SAMPLE_DWORD};
inline constexpr MsgField MSG_SAMPLE_MIXED[] = {2, MsgSampleInt(2), MsgSampleInt(1), MsgSampleBlob(8),
                                                MsgSampleString(32)};
inline constexpr MsgField MSG_SAMPLE_ARRAY[] = {3, MsgSampleVarCount(8, 2), MSG_SAMPLE_VARBLOB,
                                                MSG_FIELD_MAKE(MSG_FIELD_VEC3, 0, 0)};
inline constexpr MsgField MSG_SAMPLE_ITEMS[] = {4, MSG_SAMPLE_DWORD, MsgSampleStruct(16), MsgSampleInt(4),
                                                MsgSampleString(16)};
// A row is never shorter than this: the id alone, which gives a count of 1.
inline constexpr MsgField MSG_SAMPLE_EMPTY[] = {5};

// Server to client: the three worked examples of the format, then one of every type, a 4 KB
// string, a structure of 128 items and a message without fields.
inline constexpr MsgField MSG_SAMPLE_EXAMPLE_VAR[] = {24, 0x82B, 0x6};
inline constexpr MsgField MSG_SAMPLE_EXAMPLE_STRUCT[] = {25, 0x204, 0x104, 0x400C, 0x404};
inline constexpr MsgField MSG_SAMPLE_EXAMPLE_STRING[] = {26, 0x10017};
// The last three entries are the fields of one structure item, so they repeat with each item,
// while the entries before the structure occur once.
inline constexpr MsgField MSG_SAMPLE_EVERY[] = {27,
                                                MSG_FIELD_MAKE(MSG_FIELD_DWORD, 0, 0),
                                                MSG_FIELD_MAKE(MSG_FIELD_VEC1, 0, 0),
                                                MSG_FIELD_MAKE(MSG_FIELD_VEC2, 0, 0),
                                                MSG_FIELD_MAKE(MSG_FIELD_VEC3, 0, 0),
                                                MSG_FIELD_MAKE(MSG_FIELD_INT, 0, 3),
                                                MSG_FIELD_MAKE(MSG_FIELD_BLOB, 0, 4),
                                                MSG_FIELD_MAKE(MSG_FIELD_VARCOUNT, 1, 4),
                                                MSG_FIELD_MAKE(MSG_FIELD_VARBLOB_ALT, 0, 0),
                                                MSG_FIELD_MAKE(MSG_FIELD_STRING, 1, 8),
                                                MSG_FIELD_MAKE(MSG_FIELD_INT_ALT, 0, 1),
                                                MSG_FIELD_MAKE(MSG_FIELD_BLOB_ALT, 0, 8),
                                                MSG_FIELD_MAKE(MSG_FIELD_STRUCT, 0, 3),
                                                MSG_FIELD_MAKE(MSG_FIELD_VARCOUNT, 0, 4),
                                                MSG_FIELD_MAKE(MSG_FIELD_VARBLOB, 0, 0),
                                                MSG_FIELD_MAKE(MSG_FIELD_STRING, 1, 4)};
// 2048 characters of two bytes each make the 4096 bytes.
inline constexpr MsgField MSG_SAMPLE_LONG_STRING[] = {28, MsgSampleString(2048)};
inline constexpr MsgField MSG_SAMPLE_MANY_ITEMS[] = {29, MsgSampleStruct(128), MSG_SAMPLE_DWORD};
inline constexpr MsgField MSG_SAMPLE_NOTHING[] = {30};

// Each count includes the id element: MSG_SAMPLE_MIXED has four fields and a count of 5.
inline constexpr MsgSendDef MSG_SAMPLE_CLIENT_SEND[] = {
    {MSG_SAMPLE_HEARTBEAT, arrsize(MSG_SAMPLE_HEARTBEAT)}, {MSG_SAMPLE_MIXED, arrsize(MSG_SAMPLE_MIXED)},
    {MSG_SAMPLE_ARRAY, arrsize(MSG_SAMPLE_ARRAY)},         {MSG_SAMPLE_ITEMS, arrsize(MSG_SAMPLE_ITEMS)},
    {MSG_SAMPLE_EMPTY, arrsize(MSG_SAMPLE_EMPTY)},
};

// The receive rows of the client, all with one dispatch procedure.
struct MsgSampleRecvRows {
    // The size must match the initializer list below: an eighth row does not compile until it is
    // raised, and a spare entry would have no cmds for MsgSampleDef to read.
    MsgRecvDef rows[7];
    explicit constexpr MsgSampleRecvRows(MsgDispatchProc dispatch)
        : rows{{MSG_SAMPLE_EXAMPLE_VAR, arrsize(MSG_SAMPLE_EXAMPLE_VAR), dispatch},
               {MSG_SAMPLE_EXAMPLE_STRUCT, arrsize(MSG_SAMPLE_EXAMPLE_STRUCT), dispatch},
               {MSG_SAMPLE_EXAMPLE_STRING, arrsize(MSG_SAMPLE_EXAMPLE_STRING), dispatch},
               {MSG_SAMPLE_EVERY, arrsize(MSG_SAMPLE_EVERY), dispatch},
               {MSG_SAMPLE_LONG_STRING, arrsize(MSG_SAMPLE_LONG_STRING), dispatch},
               {MSG_SAMPLE_MANY_ITEMS, arrsize(MSG_SAMPLE_MANY_ITEMS), dispatch},
               {MSG_SAMPLE_NOTHING, arrsize(MSG_SAMPLE_NOTHING), dispatch}} {}
};

// The definition of a sample id, either direction; null for others.
inline const MsgField* MsgSampleDef(uint32_t id, uint32_t* count) {
    // Built once, with a null dispatch procedure, because the lookup reads only cmds and count.
    static const MsgSampleRecvRows recv(nullptr);
    // Id 4, for example, returns MSG_SAMPLE_ITEMS and sets count to 5, its id included.
    for (const MsgSendDef& row : MSG_SAMPLE_CLIENT_SEND)
        if (row.cmds[0] == id)
            return *count = row.count, row.cmds;
    // Searched second, so an id added to both directions would always give the client's row.
    for (const MsgRecvDef& row : recv.rows)
        if (row.cmds[0] == id)
            return *count = row.count, row.cmds;
    // count keeps its old value here, so callers must test the pointer before using it.
    return nullptr;
}

}  // namespace Testing
