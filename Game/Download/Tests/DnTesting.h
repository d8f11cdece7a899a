// A dialog without a window for the toolkit's tests: its design size is set directly, and painting
// goes into the test's own buffer.
#pragma once

#include "Game/Download/DnDialog.h"

#include <vector>

class DnTestDialog : public DnDialog {
public:
    DnTestDialog(uint32_t width, uint32_t height) {
        m_designWidth = width;
        m_designHeight = height;
    }
    void OnCommand(uint32_t id) override { commands.push_back(id); }
    void OnDeviceArrival() override { ++arrivals; }
    std::vector<uint32_t> commands;
    uint32_t arrivals = 0;
};
