// The host's one core interface.
#include "host/core.h"

Interface* GetCOREInterface() {
    static Interface core;
    return &core;
}
