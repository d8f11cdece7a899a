// Least form: the default key bindings, every key bound to itself, until the key tables come.
#include "Game/Const/Const.h"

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
