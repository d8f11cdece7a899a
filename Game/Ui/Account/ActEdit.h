// The account screens that the interface's state driver opens beside the login screen: the account
// menu (whose choices lead to the account web page) with its password-reset notice, the account
// creation screen, and the one-time offer of concise skill texts.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// ---- Account edit frame ----
// Created with style 0 (the menu) or ACT_EDIT_STYLE_RESET_NOTICE (the password-reset notice).
constexpr uint32_t ACT_EDIT_STYLE_RESET_NOTICE = 0x2000;
constexpr uint32_t ACT_EDIT_STATES = 25;
enum : uint32_t {
    ACT_EDIT_STATE_CHANGE_ADDRESS = 2,
    ACT_EDIT_STATE_CHANGE_PASSWORD = 3,
    ACT_EDIT_STATE_CHANGE_NAME = 11,
    ACT_EDIT_STATE_RESET_NOTICE = 13,
    ACT_EDIT_STATE_MENU = 15,
    ACT_EDIT_STATE_MENU_PROVIDER = 21,
};
enum : uint32_t {
    ACT_EDIT_CHILD_BOTTOM_BAR = 2,
    ACT_EDIT_CHILD_BACK = 8,
    ACT_EDIT_CHILD_NEXT = 9,
    ACT_EDIT_CHILD_RESET = 11,
    ACT_EDIT_CHILD_TITLE = 12,
    ACT_EDIT_CHILD_RESET_NOTICE = 15,
    ACT_EDIT_CHILD_EXPLAIN = 16,
    ACT_EDIT_CHILD_NAME = 17,
    ACT_EDIT_CHILD_PASSWORD = 19,
    ACT_EDIT_CHILD_ADDRESS = 20,
    ACT_EDIT_CHILD_PORTAL_EXPLAIN = 22,
};
// The web notice page's notifications to the frame: 87 asks the current state (out: uint32_t), 86
// its text was clicked.
enum : uint32_t {
    ACT_EDIT_WEB_NOTIFY_CLICKED = 86,
    ACT_EDIT_WEB_NOTIFY_STATE = 87,
};
// The web link ids the frame opens.
enum : uint32_t {
    ACT_EDIT_URL_ACCOUNT = 17,
    ACT_EDIT_URL_PORTAL = 34,
};
uint32_t ActEditProc(const FrameMsgHdr& hdr, void* data, void* out);
// The frame's way back: its back button notifies the state driver, which closes it.
constexpr uint32_t ACT_EDIT_NOTIFY_BACK = 7;

// ---- Account creation screen ----
// The portal's account page as a link, and the way back (notification 7) to the login screen.
enum : uint32_t {
    ACT_CREATE_CHILD_BOTTOM_BAR = 0,
    ACT_CREATE_CHILD_PORTAL = 1,
    ACT_CREATE_CHILD_BACK = 2,
};
constexpr uint32_t ACT_CREATE_NOTIFY_BACK = 7;
uint32_t ActCreateProc(const FrameMsgHdr& hdr, void* data, void* out);
// The current state of an account edit frame (CInterfaceState::NONE before creation ends) and its
// chosen next state.
uint32_t ActEditGetState(HFrame frame);
uint32_t ActEditGetNextState(HFrame frame);
// The account page background class (added with FrameSubclass and an option word: bit 0 the
// second art, bit 2 and bit 3 the hue variants) and its art and colour by option.
uint32_t ActEditBackgroundProc(const FrameMsgHdr& hdr, void* data, void* out);
struct ActEditBackgroundLook {
    uint32_t fileId;
    float hue;
    float saturation;
};
ActEditBackgroundLook ActEditBackgroundLookOf(uint32_t option);

// ---- Skill text offer ----
enum : uint32_t {
    ACT_SKILL_OFFER_CHILD_CONCISE = 0,
    ACT_SKILL_OFFER_CHILD_FULL = 1,
    ACT_SKILL_OFFER_CHILD_QUESTION = 2,
    ACT_SKILL_OFFER_CHILD_CONCISE_SAMPLE = 3,
    ACT_SKILL_OFFER_CHILD_FULL_SAMPLE = 4,
};
enum : uint32_t {
    ACT_SKILL_OFFER_NOTIFY_CONCISE = 7,
    ACT_SKILL_OFFER_NOTIFY_FULL = 8,
};
// The preference flags it reads and writes: the pending offer and the concise skill texts.
enum : uint32_t {
    ACT_PREF_FLAG_SKILL_TEXT_OFFER = 37,
    ACT_PREF_FLAG_CONCISE_SKILL_TEXT = 50,
};
// The sample skill whose two descriptions it shows.
constexpr uint32_t ACT_SKILL_OFFER_SAMPLE_SKILL = 345;
uint32_t ActDlgConciseSkillTextOfferProc(const FrameMsgHdr& hdr, void* data, void* out);
