#include "Game/Const/Const.h"

#include "Base/Os/Assert.h"

namespace {

// English, the first column of the embedded texts.
const char* const s_textEmb[TEXTEMBS] = {
    "Varnholt is currently installed at this location:",  // 0
    "What would you like to do?",                         // 1
    "Internet Cafe Setup",                                // 2
    "> Run Varnholt from its current location",           // 3
    "> Reinstall Varnholt to its current location",       // 4
    "> Uninstall Varnholt",                               // 5
    "> Patch Varnholt",                                   // 6
    "Repairing data archive...",                          // 7
    // 8
    "Unable To Connect\n\nVarnholt is unable to connect to the Halvane network. Please verify that your "
    "Internet connection is working, or try again in a few minutes.",
    // 9
    "Unable To Install\n\nThe installer could not write Varnholt to the specified directory. Please check "
    "that you have administrative access, that you have permission to install programs in the specified "
    "directory, and that there is sufficient space available on the drive.",
    // 10
    "Unable To Open Archive File\n\nVarnholt is unable to access its archive file %S. Please verify that "
    "this file is accessible and writeable, and that no other program is currently using it.",
    // 11
    "Already Running\n\nVarnholt is unable to start because another copy is already running on this "
    "computer, or because the application has insufficient rights to successfully detect whether another "
    "copy is already running on this computer.",
    "Change...",                                                     // 12
    "OK",                                                            // 13
    "Connecting to Halvane",                                         // 14
    "Connecting to Halvane...",                                      // 15
    "Downloading...",                                                // 16
    "Downloading %u.%uMB (%uKB/sec)",                                // 17
    "Downloading %uKB (%uKB/sec)",                                   // 18
    "Decompressing",                                                 // 19
    "Loading",                                                       // 20
    "Download failed!",                                              // 21
    "%u file remaining",                                             // 22
    "%u files remaining",                                            // 23
    "Installing data archive...",                                    // 24
    "Please insert disc %u.",                                        // 25
    "Disable virus scanner if you experience installation issues.",  // 26
    "Varnholt",                                                      // 27
    "&Location",                                                     // 28
    "&Folders",                                                      // 29
    "Select installation folder",                                    // 30
    "Invalid folder name",                                           // 31
    "Error: unable to create folder.",                               // 32
    "OK",                                                            // 33
    "Cancel",                                                        // 34
    "C:\\Program Files",                                             // 35
    "Varnholt Web Site",                                             // 36
    "Varnholt Support Web Site",                                     // 37
    "https://www.halvane.example/",                                  // 38
    "https://help.halvane.example/",                                 // 39
    // 40
    "The location you've chosen to install Varnholt is on a disk that doesn't have enough free space.\n    "
    "Required:  %u MB\n    Available: %u MB\n\nPlease choose an alternate location or free additional disk "
    "space to proceed with installation.",
    "Uninstall Successful",     // 41
    "&Send report to Halvane",  // 42
    "Don't send",               // 43
    // 44
    "A serious error has occurred that prevents the program from continuing to run; however, your help can "
    "help prevent this error from occurring in the future by reporting the error to Halvane. Please press "
    "the send button to report this error.",
    // 45
    "Your assistance in tracking this error is greatly appreciated, and your email address will not be used "
    "for any purpose other than in relation to this error report.",
    "&Please enter any notes you think might be helpful to solving this problem.",  // 46
    "&Include email reply address",                                                 // 47
    "Your error log has been sent to Halvane. Your help is appreciated!",           // 48
    "An error prevented your email from being sent to Halvane!",                    // 49
    "Cancel send:%u",                                                               // 50
    "Sho&w details >>",                                                             // 51
    "Varnholt",                                                                     // 52
    "Yes",                                                                          // 53
    "No",                                                                           // 54
    "OK",                                                                           // 55
    "Do you want to continue?",                                                     // 56
    // 57
    "Varnholt has detected that your System\xE2\x80\x99s Video Card is an unsupported hardware device. "
    "Please be certain that your Video Card meets the minimum system requirements to play Varnholt as "
    "intended.",
    // 58
    "Varnholt has encountered an unrecoverable graphics driver error and must terminate.\n\nClicking on the "
    "URL below will open a web page with more information.",
    // 59
    "Unable to initialize 3D output. Please verify that you have installed DirectX 9 and an updated video "
    "driver.\n\nClick the URL below to open a web page with more information.",
    // 60
    "Unable to revert to previous video settings. Please verify that you have installed DirectX 9 and an "
    "updated video driver.\n\nClick the URL below to open a web page with more information.",
    "Gathering adapter settings",     // 61
    "Detecting network connections",  // 62
    "Discovering external address",   // 63
    "Checking server connectivity",   // 64
    "Tracing network routes",         // 65
    "Running DirectX diagnostic",     // 66
    "Testing",                        // 67
    "Complete",                       // 68
    "&Cancel",                        // 69
    "Canceling",                      // 70
    "&View results",                  // 71
};

// No text is marked yet: the string files that need a security value come with the data tables.
uint32_t s_encryptedMask[(TEXT_STRING_COUNT + 31) / 32];

}  // namespace

const char* ConstTxtEmbGet(uint32_t textEmb) {
    if (textEmb >= TEXTEMBS)
        AssertFailed("textEmb < TEXTEMBS", __FILE__, __LINE__);
    return s_textEmb[textEmb];
}

// Every key keeps its own action until the data tables bring the game's bindings.
const uint32_t* ConstKeyGetDefaultBindings() {
    static const struct Table {
        uint32_t keys[CONST_KEY_BINDINGS];
        Table() {
            for (uint32_t i = 0; i < CONST_KEY_BINDINGS; ++i)
                keys[i] = i;
        }
    } s_bindings;
    return s_bindings.keys;
}

const uint32_t* ConstTextGetEncryptedMask() {
    return s_encryptedMask;
}
