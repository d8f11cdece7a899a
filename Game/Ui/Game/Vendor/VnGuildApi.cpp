// Puts the guild pages into the vendor window's table.
#include "Game/Ui/Game/Vendor/Vendor.h"
#include "Game/Ui/Game/Vendor/VnGuild.h"

// Ties each guild service number to the procedure that runs its page, while the second function
// registers null under the same numbers, so a page added to one list belongs in both.
void VnGuildPagesRegister() {
    VnPageRegister(VN_SERVICE_GUILD_ADD_SERVICE, VnGuildAddServiceProc);
    VnPageRegister(VN_SERVICE_GUILD_ADJUST_FACTION, VnGuildAdjustFactionProc);
    VnPageRegister(VN_SERVICE_GUILD_REGISTER, VnGuildRegisterProc);
    VnPageRegister(VN_SERVICE_GUILD_TABARD, VnGuildTabardProc);
}

void VnGuildPagesUnregister() {
    for (uint32_t service : {VN_SERVICE_GUILD_ADD_SERVICE, VN_SERVICE_GUILD_ADJUST_FACTION,
                             VN_SERVICE_GUILD_REGISTER, VN_SERVICE_GUILD_TABARD})
        VnPageRegister(service, nullptr);
}
