// The installation as a list of actions, each able to apply and to undo itself. Installing applies
// the list in order and undoes what was done, in reverse, when an action fails that must not;
// uninstalling builds the same list for the recorded installation and undoes all of it. Every
// action that belongs to one account or to all of them exists twice, and the first of them that
// succeeds or fails decides which half applies (the scope mask).
//
// Folder ids keep their Windows numbers and map onto this platform's folders (InstallGetFolderPath).
// Shortcuts are freedesktop desktop entries: a program shortcut is an application entry, a web
// link a link entry, each "<name>.desktop". The Game Explorer and the media centre do not exist
// here: their actions report them absent and change nothing. Files and folders are made with the
// usual modes (0755 for folders, programs and launchers, 0644 for the rest), never writable by
// every account.
#pragma once

#include "Base/Os/Reg.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Str.h"

#include <cstdint>

// Action flags.
constexpr uint32_t INSTALL_MACHINE = 1;   // for every account (HKEY_LOCAL_MACHINE)
constexpr uint32_t INSTALL_USER = 2;      // for the current account (HKEY_CURRENT_USER)
constexpr uint32_t INSTALL_OPTIONAL = 4;  // a failure does not stop the installation
constexpr uint32_t INSTALL_NOTIFY = 8;    // after a shortcut, tell the desktop its folder changed
constexpr uint32_t INSTALL_SCOPE = INSTALL_MACHINE | INSTALL_USER;

class InstallAction {
public:
    explicit InstallAction(uint32_t flags) : m_flags(flags) {}
    virtual ~InstallAction() = default;
    InstallAction(const InstallAction&) = delete;
    InstallAction& operator=(const InstallAction&) = delete;

    virtual bool Apply() = 0;
    // True when what the action stands for is gone afterwards (or is meant to stay).
    virtual bool Undo() = 0;

    uint32_t m_flags;
    TLink<InstallAction> m_link;
};

class InstallActionList : public TList<InstallAction> {
public:
    InstallActionList() : TList<InstallAction>(&InstallAction::m_link) {}
    ~InstallActionList();  // destroys the actions still listed
};

// A desktop entry folder\name.desktop.
class InstallEntryAction : public InstallAction {
public:
    InstallEntryAction(uint32_t flags, const char16_t* folder, const char16_t* name);
    bool Undo() override;
    char16_t m_linkPath[MAX_PATH];

protected:
    // Writes the entry (see InstallFormatDesktopEntry); a failure empties the link path.
    bool WriteEntry(const char16_t* target, const char16_t* arguments, const char* address, uint32_t mode);
};

class InstallShortcutAction : public InstallEntryAction {
public:
    // An application entry starting target with arguments (may be null).
    InstallShortcutAction(uint32_t flags, const char16_t* folder, const char16_t* name,
                          const char16_t* target, const char16_t* arguments);
    bool Apply() override;
    char16_t m_target[MAX_PATH];
    char16_t m_arguments[MAX_PATH];
};

class InstallUrlAction : public InstallEntryAction {
public:
    // A link entry opening address.
    InstallUrlAction(uint32_t flags, const char16_t* folder, const char16_t* name, const char* address);
    ~InstallUrlAction() override;
    bool Apply() override;
    char* m_address;
};

class InstallFileAction : public InstallAction {
public:
    // Keeps a copy of the bytes.
    InstallFileAction(uint32_t flags, const char16_t* path, const void* data, uint32_t bytes);
    ~InstallFileAction() override;
    bool Apply() override;
    bool Undo() override;
    char16_t m_path[MAX_PATH];
    uint8_t* m_data;
    uint32_t m_bytes;
};

class InstallDirAction : public InstallAction {
public:
    InstallDirAction(uint32_t flags, const char16_t* path);
    // Creates the folder and its missing parents, counting the levels it made.
    bool Apply() override;
    // After Apply in this run: removes the levels Apply made, deepest first, each only when
    // empty. Without it (an uninstall): the folder alone when empty, never a parent.
    bool Undo() override;
    char16_t m_path[MAX_PATH];
    uint32_t m_createdLevels = 0;
    bool m_applied = false;
};

// A folder that stays when the installation goes (shortcut folders other programs may share).
class InstallKeptDirAction : public InstallDirAction {
public:
    using InstallDirAction::InstallDirAction;
    bool Undo() override { return true; }
};

class InstallDeleteFilesAction : public InstallAction {
public:
    InstallDeleteFilesAction(uint32_t flags, const char16_t* pattern);
    bool Apply() override { return true; }
    // Deletes every file that matches the pattern.
    bool Undo() override;
    char16_t m_pattern[MAX_PATH];
};

class InstallGameExplorerAction : public InstallAction {
public:
    InstallGameExplorerAction(uint32_t flags, const Guid& game, const char16_t* programPath);
    bool Apply() override;
    bool Undo() override;
    Guid m_game;
    char16_t m_programPath[MAX_PATH];
};

class InstallRegStringAction : public InstallAction {
public:
    // valueName null or empty: only the key.
    InstallRegStringAction(uint32_t flags, HOsRegKey root, const char16_t* subkey, const char16_t* valueName,
                           const char16_t* data);
    ~InstallRegStringAction() override;
    bool Apply() override;
    // Deletes the value, then the key unless other keys remain below it.
    bool Undo() override;

    HOsRegKey m_root;
    HOsRegKey m_key = nullptr;
    char16_t m_subkey[MAX_PATH];
    char16_t m_valueName[MAX_PATH];
    char16_t* m_data;

protected:
    virtual uint32_t WriteValue();
};

class InstallRegDwordAction : public InstallRegStringAction {
public:
    InstallRegDwordAction(uint32_t flags, HOsRegKey root, const char16_t* subkey, const char16_t* valueName,
                          uint32_t data);
    uint32_t m_number;

protected:
    uint32_t WriteValue() override;
};

class InstallProgramFileAction : public InstallAction {
public:
    // data null and bytes 0 when uninstalling.
    InstallProgramFileAction(uint32_t flags, const void* data, uint32_t bytes, const char16_t* path);
    bool Apply() override;
    bool Undo() override;
    const void* m_data;
    uint32_t m_bytes;
    char16_t m_path[MAX_PATH];
};

// Installs the program file (bytes of data) as target with everything around it, then hands over
// to it (the self-patching write-and-run, start as its image flag). 1 installed, 0 failed and
// undone.
int InstallProgram(const void* data, uint32_t bytes, const char16_t* target, bool start);
// Appends the installation's actions. data null when uninstalling.
void InstallBuildActions(InstallActionList* list, const char16_t* programPath, const char16_t* pathToWrite,
                         const void* data, uint32_t bytes);
void InstallAddGameExplorer(InstallActionList* list, const char16_t* programPath, bool beforeVista);
// Applies the actions in order under the scope mask; the action that failed and stopped the
// installation, or null when it went through. *scopeMask receives the mask.
InstallAction* InstallApplyActions(InstallActionList* list, uint32_t* scopeMask);
// Undoes from first back to the list's head, skipping what the scope mask excludes, then destroys
// every action. True when every undone action succeeded.
bool InstallUndoActions(InstallActionList* list, InstallAction* first, uint32_t scopeMask);
// Whether the scope mask excludes an action with these flags.
bool InstallScopeSkips(uint32_t scopeMask, uint32_t flags);

// Folder ids (CSIDL numbers) and their folders here.
constexpr uint32_t CSIDL_PROGRAMS = 0x02;                 // $XDG_DATA_HOME/applications
constexpr uint32_t CSIDL_PERSONAL = 0x05;                 // the XDG documents folder
constexpr uint32_t CSIDL_DESKTOPDIRECTORY = 0x10;         // the XDG desktop folder
constexpr uint32_t CSIDL_COMMON_STARTMENU = 0x16;         // none
constexpr uint32_t CSIDL_COMMON_PROGRAMS = 0x17;          // <shared data>/applications
constexpr uint32_t CSIDL_COMMON_DESKTOPDIRECTORY = 0x19;  // none: there is no shared desktop
constexpr uint32_t CSIDL_LOCAL_APPDATA = 0x1C;            // $XDG_DATA_HOME
constexpr uint32_t CSIDL_COMMON_APPDATA = 0x23;           // <shared data>
constexpr uint32_t CSIDL_PROGRAM_FILES = 0x26;            // <program files>
constexpr uint32_t CSIDL_FLAG_CREATE = 0x8000;            // create the folder when missing
// With CSIDL_FLAG_CREATE the folder is created when missing; without, it must exist. 1 / 0.
int InstallGetFolderPath(uint32_t csidl, uint32_t chars, char16_t* out);
// The roots of the folders for every account, native paths: program files ("/opt" unless set)
// and shared data ("/usr/local/share" unless set). null restores a default.
void InstallSetSystemFolders(const char* programFiles, const char* sharedData);

// Writes the script that waits for process pid to end, then deletes the program file, its folder
// when empty, and itself ("_uninvh$.sh" in the temporary folder, its path to script).
bool InstallWriteDeletionScript(const char16_t* programPath, uint32_t pid, char16_t* script, uint32_t chars);

// The hand-over after a successful installation; OsPatchWriteAndRun unless replaced (tests).
using InstallRunProc = bool (*)(const void* data, uint32_t bytes, const char16_t* path, bool start);
void InstallSetRunProc(InstallRunProc proc);  // null restores the default

// The text of a desktop entry ("[Desktop Entry]" and its keys), for the shortcut actions.
// target null: a link entry to address; else an application entry.
void InstallFormatDesktopEntry(TArray<char>* text, const char16_t* name, const char16_t* target,
                               const char16_t* arguments, const char* address);
