// Least form of the item client's context: made and destroyed with each property context.
#include "Game/Item/ItemCli.h"

#include "Game/Item/ItemNameInt.h"

namespace {

void* ItemCliCreateContext() {
    ItemCliContext* context = new ItemCliContext;
    context->nameComposer = new CItemNameComposer;
    context->fileTableTracking = false;
    return context;
}

void ItemCliDestroyContext(void* value) {
    ItemCliContext* context = static_cast<ItemCliContext*>(value);
    delete context->nameComposer;
    delete context;
}

[[maybe_unused]] const unsigned s_itemCliRegistered =
    (PropRegisterCreate(PROP_SLOT_ITEM, ItemCliCreateContext),
     PropRegisterDestroy(PROP_SLOT_ITEM, ItemCliDestroyContext));

}  // namespace

ItemCliContext* ItemCliGetContext() {
    auto* context = static_cast<ItemCliContext*>(PropGet(PROP_SLOT_ITEM));
    if (!context) {
        context = static_cast<ItemCliContext*>(ItemCliCreateContext());
        PropSet(PROP_SLOT_ITEM, context);
    }
    return context;
}

CItemNameComposer* ItemNameGetComposer() {
    return ItemCliGetContext()->nameComposer;
}

void ItemCliFileTableEnableTracking() {
    ItemCliGetContext()->fileTableTracking = true;
}

bool ItemCliFileTableIsTracking() {
    return ItemCliGetContext()->fileTableTracking;
}
