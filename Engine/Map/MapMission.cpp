/*
 * Sets up a mission's start lists with its eye and target, and fills them from file data. Creation
 * gives every list one zero entry, and loading appends after it. A bad header or data that ends
 * within the eye and target fails the load and leaves the mission unchanged; past that point, data
 * that ends early still counts as success.
 */
#include "Base/Os/Assert.h"
#include "Engine/Map/MapInt.h"

void MapMissionCreate(MapMission* mission) {
    for (TArray<MapMissionStart>& starts : mission->starts)
        starts.Add(MapMissionStart{0, 0, 0, 0});
    mission->eye = {0.0f, 0.0f, -7000.0f};
    mission->target = {0.0f, 1.0f, 0.0f};
}

bool MapMissionLoad(MapMission* mission, uint32_t bytes, const void* data) {
    using MapRead::Field;
    const uint8_t* cursor = static_cast<const uint8_t*>(data);
    const uint8_t* end = cursor + bytes;
    Vec3 eye, target;
    if (!MapRead::Head(&cursor, end, MAP_MISSION_SIGNATURE, MAP_MISSION_VERSION))
        return false;
    if (!Field(&cursor, end, &eye.x) || !Field(&cursor, end, &eye.y) || !Field(&cursor, end, &eye.z) ||
        !Field(&cursor, end, &target.x) || !Field(&cursor, end, &target.y) || !Field(&cursor, end, &target.z))
        return false;
    mission->eye = eye;
    mission->target = target;

    // Lists 0 and 1: a count that fits is taken; its records are read only when all of them fit.
    constexpr uint32_t SHORT_RECORD = 13;
    // The 13 bytes of a record are two int32 coordinates, one signed angle byte and a uint32
    // value.
    for (uint32_t list = 0; list < 2; ++list) {
        uint16_t count = 0;
        if (!Field(&cursor, end, &count))
            return true;
        TArray<MapMissionStart>& starts = mission->starts[list];
        if (uint64_t(end - cursor) < uint64_t(count) * SHORT_RECORD)
            continue;
        starts.ReserveAdd(count);
        for (uint32_t i = 0; i < count; ++i) {
            int32_t x = 0, y = 0;
            int8_t angle = 0;
            uint32_t value = 0;
            Field(&cursor, end, &x);
            Field(&cursor, end, &y);
            Field(&cursor, end, &angle);
            Field(&cursor, end, &value);
            // The signed byte covers half a turn each way: 127 gives pi, -127 gives -pi and 64
            // gives about 1.583 radians.
            starts.Add(MapMissionStart{float(x), float(y), float(angle) * 3.1415927f / 127.0f, value});
        }
    }
    constexpr uint32_t POINT_RECORD = 8;
    uint16_t count = 0;
    if (!Field(&cursor, end, &count) || uint64_t(end - cursor) < uint64_t(count) * POINT_RECORD)
        return true;
    // These records hold only x and y as floats, so angle and value are stored as zero.
    TArray<MapMissionStart>& points = mission->starts[2];
    points.ReserveAdd(count);
    for (uint32_t i = 0; i < count; ++i) {
        float x = 0, y = 0;
        Field(&cursor, end, &x);
        Field(&cursor, end, &y);
        points.Add(MapMissionStart{x, y, 0.0f, 0});
    }
    return true;
}
