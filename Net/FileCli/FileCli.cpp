#include "Net/FileCli/FileCli.h"

// The client's initial data: no file server has named another port yet.
uint32_t FcGetServerPort() {
    return FC_DEFAULT_SERVER_PORT;
}
