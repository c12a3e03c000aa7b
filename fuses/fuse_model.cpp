#include "fuses/fuse_slots.h"
